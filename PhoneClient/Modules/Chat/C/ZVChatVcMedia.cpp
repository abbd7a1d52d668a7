// The chat screen's photos and videos: what the picker hands over becomes
// image messages, one a second, or one video message; a video the server
// does not have yet goes to the cloud video service and comes back as the
// server's push, one it has is sent at once with its file key.
#include <cinttypes>
#include <cmath>
#include <memory>

#include "Component/HUD/RXHUD.h"
#include "Core/Runtime.h"
#include "Foundation/NSFileManager.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/VODUpload/VODUploadClient.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRecords.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Path/KBFileManage.h"
#include "ui/Image/UIImageCompression.h"
#include "ui/Image/UIImageSaving.h"

namespace {

// The logged-in user's model is preferred and the account data is the fallback. The result can
// still be null, so callers test it before reading user_id and otherwise leave the id empty or
// untouched.
Ref<KBAccountGetModel> sender() {
    if (auto user = RXLogonSingleton::shared()->userModel()) return user;
    return KBAccountGetModel::getData();
}

// The format must take exactly one double. With "%.0f" a time of 1700000000123 prints as
// "1700000000123", without exponent or decimals, which lets it serve as part of an id. Longer
// output would be cut at 63 characters.
std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Hears one upload. Events come on the upload client's queue: the two that
// decide move to the main thread, the others are only logged.
class ChatVideoUploadListener : public kits::VODUploadListener {
  public:
    // The screen is held weakly, so a running upload does not keep a closed chat alive. The
    // message is held strongly, so a failure can still be written to it after the screen has gone.
    ChatVideoUploadListener(Weak<ZVChatVc> screen, Ref<KBChatBaseMessage> message)
        : screen_(std::move(screen)), message_(std::move(message)) {}

    void onStarted(const kits::VodUploadFile&) override { LOG_INFO("upload started ."); }
    void onProgress(const kits::VodUploadFile&, uint64_t uploaded, uint64_t total) override {
        LOG_INFO("progress uploadedSize : %" PRIu64 ", totalSize : %" PRIu64, uploaded, total);
    }
    // Success leaves the message's state alone; of the outcomes heard here, just the failing ones
    // write to it.
    void onSucceed(const kits::VodUploadFile& file) override {
        LOG_INFO("upload success! %s", file.path.c_str());
        // The block gets its own copy of the weak pointer instead of this: a new upload may
        // replace the listener before the main thread runs the block.
        auto screen = screen_;
        Dispatch::ui([screen] {
            // Taking down the overlay needs the screen's view, while the notice after it is shown
            // even when the chat has been closed.
            if (auto self = screen.lock()) RXHUD::hideHUDForView(self->view(), false);
            RXHUD::showMessage(std::string(ZVChatVc::kUploadDone));
        });
    }
    void onFailed(const kits::VodUploadFile&, const std::string& code,
                  const std::string& message) override {
        LOG_WARNING("failed code = %s, error message = %s", code.c_str(), message.c_str());
        failed();
    }
    // The credentials are not renewed, so the upload ends here: without
    // this the overlay would stay up for good.
    void onTokenExpired(const kits::VodUploadFile&) override {
        LOG_WARNING("token expired.");
        failed();
    }
    void onRetry(const kits::VodUploadFile&) override { LOG_INFO("manager: retry begin."); }
    void onRetryResume(const kits::VodUploadFile&) override { LOG_INFO("manager: retry begin."); }

  private:
    // Shared end of a failed upload and of expired credentials. State and substate are set on the
    // main thread together with the overlay's removal, from copies, so the block does not depend
    // on the listener still existing.
    void failed() {
        auto screen = screen_;
        auto sent = message_;
        Dispatch::ui([screen, sent] {
            if (auto self = screen.lock()) RXHUD::hideHUDForView(self->view(), false);
            RXHUD::showMessage(std::string(ZVChatVc::kUploadFailed));
            sent->setState(KBChatMessageStateFailed);
            sent->setSubstate(KBChatMessageSubstateSendFailed);
        });
    }

    Weak<ZVChatVc> screen_;
    Ref<KBChatBaseMessage> message_;
};

// The one upload of the process: a new upload replaces the earlier client.
struct ChatVideoUploadSlot {
    std::shared_ptr<kits::VODUploadClient> client;
    // The slot keeps its own reference, so the listener lives at least until the next upload puts
    // another in its place.
    std::shared_ptr<kits::VODUploadListener> listener;
    // The client is null until the first upload, and then there is nothing to stop.
    void stopWork() {
        if (client) client->stop();
    }
};

}  // namespace

// ---- The picker's result ----

void ZVChatVc::selectPickerSelectedPhotos(const std::vector<UIImageRef>& photos,
                                          const std::vector<Ref<PHAsset>>&, bool,
                                          const Ref<KBData>& data, const std::string& outPutPath,
                                          int64_t kind) {
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    // The arguments are references that may be gone when the block runs, so it captures copies.
    Dispatch::ui([weakSelf, photos, data, outPutPath, kind] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Kind 3 means photos and kind 2 a video; other values end without sending.
        if (kind == 3) {
            // One a second, each through the gate with its own overlay.
            for (size_t i = 0; i < photos.size(); ++i) {
                const UIImageRef photo = photos[i];
                // The timers are all set at once, photo 0 for 0 s and photo 3 for 3 s, but
                // compression waits for each photo's turn. Closing the chat drops those still
                // waiting. A null photo is skipped, though its second still passes.
                Dispatch::after(double(i), [weakSelf, photo] {
                    auto screen = weakSelf.lock();
                    if (!screen || !photo) return;
                    // A photo that cannot be compressed yields null and is left out; the ones
                    // after it still go.
                    if (auto message = screen->imageMessageFor(photo))
                        screen->getsendMessage(message);
                });
            }
            return;
        }
        if (kind != 2) return;
        const uint64_t size = KBFileManage::sharedManager().fileSizeAtPath(outPutPath);
        // A file of exactly kMaxVideoBytes passes. Too large a video is told to the user, whereas
        // an empty export is just logged.
        if (size > kMaxVideoBytes) {
            RXHUD::showMessage(std::string(kVideoTooBig));
            return;
        }
        if (size == 0) {
            LOG_WARNING("视频：导出的文件不可用，未发送");
            return;
        }
        auto message = KBChatBaseMessage::initWithtype(
            KBChatMessageTypeVideo, KBChatMessageStateSending, KBChatMessageOwnerSelf);
        // The video stays on disk: only its path travels with the message.
        message->localaddress = outPutPath;
        // The first photo serves as the video's cover. Without one, width, height and thumburl
        // keep their initial values and the video is still sent.
        const UIImageRef cover = photos.empty() ? nullptr : photos.front();
        if (cover) {
            message->width = double(cover->size().width);
            message->height = double(cover->size().height);
            message->thumburl = saveImage(cover).value_or("");
        }
        // Adding a half and cutting the fraction rounds to whole units: 12.4 becomes 12 and 12.5
        // becomes 13. Missing data gives 0.
        message->vtime = double(int64_t((data ? data->time : 0) + 0.5));
        if (auto user = sender()) message->fromuid = user->user_id.value_or("");
        // For a video this field carries the file size in bytes; the playing time is in vtime.
        message->voiceLength = int64_t(size);
        self->getsendMessage(message);
    });
}

Ref<KBChatBaseMessage> ZVChatVc::imageMessageFor(const UIImageRef& photo) {
    auto jpeg = compressQualityWithMaxLength(photo, KBImagePickerManage::kMaxJpegBytes);
    if (!jpeg) {
        LOG_WARNING("图片：无法压缩，未发送");
        return nullptr;
    }
    auto message = KBChatBaseMessage::initWithtype(
        KBChatMessageTypeImage, KBChatMessageStateSending, KBChatMessageOwnerSelf);
    // Unlike a video, a photo travels inside its message as the compressed bytes.
    message->filedata = jpeg->vector();
    // The dimensions are those of the picked photo, not read back from the JPEG.
    message->width = double(photo->size().width);
    message->height = double(photo->size().height);
    if (auto user = sender()) message->fromuid = user->user_id.value_or("");
    return message;
}

// ---- The video after the gate ----

void ZVChatVc::sendDataForkeyMessage(const Ref<KBChatBaseMessage>& message) {
    auto& files = KBFileManage::sharedManager();
    const std::string temp = DGVideoStrFileHandle::tempFilePath();
    // The temporary file is a condition here and is not what gets sent: digest, size and upload
    // all read message->localaddress. Testing for null first keeps the later reads of the message
    // valid.
    if (!message || files.fileSizeAtPath(temp) == 0) {
        RXHUD::hideHUDForView(view(), false);
        LOG_WARNING("视频：临时文件不存在，未发送");
        return;
    }
    // The digest names the file that is uploaded, so the server can check
    // the body against it and know the same video when it comes again.
    const auto md5 = files.getFileMD5WithPath(message->localaddress);
    // Without a digest the size is not read. The size limit is applied here as well as in the
    // picker's path.
    if (!md5 || files.fileSizeAtPath(message->localaddress) > kMaxVideoBytes) {
        RXHUD::hideHUDForView(view(), false);
        DGVideoStrFileHandle::deleleTempFile();
        LOG_WARNING("视频：导出的文件不可用，未发送");
        return;
    }
    auto user = sender();
    const std::string ownId = user ? user->user_id.value_or("") : std::string();
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    const std::string digest = *md5;
    // The reply's s decides what follows: "1" leads to an upload, "2" means the server already has
    // the file and names its key, and anything else fails the message.
    alloc<KBfileStsGet>()->postNoD(
        KBFileParams::fileStsGet(chatRoom(), digest, ownId, message->time),
        [weakSelf, message, digest](const Ref<VSAResult>& result) {
            // The temporary file goes first, before the branches, so it is removed whatever the
            // reply says and even if the screen has closed.
            DGVideoStrFileHandle::deleleTempFile();
            auto self = weakSelf.lock();
            // The pointer form of any_cast gives null on another type instead of throwing. A
            // missing result, a wrong type or an absent s therefore all end as an empty s and
            // reach the failure at the bottom.
            const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
            auto reply = value ? std::dynamic_pointer_cast<KBfileStsGetData>(*value) : nullptr;
            const std::string s = reply ? reply->s.value_or("") : std::string();
            auto data = reply ? reply->data : nullptr;
            // Token and ossinfo are both required because sendForVideoMessage dereferences them
            // unchecked.
            if (s == "1" && data && data->token && data->ossinfo) {
                if (self) {
                    // The overlay stays up on this path; the upload's listener takes it down when
                    // the outcome is known.
                    self->sendForVideoMessage(message, data->token, data->ossinfo, digest);
                    return;
                }
            }
            if (self) RXHUD::hideHUDForView(self->view(), false);
            if (s == "2" && data && data->src && !data->src->empty() && self) {
                const std::string key = *data->src;
                auto cache = JTCache::sharedCache();
                const auto cached = cache->containsObjectForKey(key)
                                        ? cache->objectForKey(key).string()
                                        : std::nullopt;
                if (cached) {
                    message->localaddress = *cached;
                } else if (DGVideoStrFileHandle::cacheFileAtPath(message->localaddress, key)) {
                    // The cache holds the copy now; the export is not needed.
                    (void)NSFileManager::defaultManager()->removeItemAtPath(message->localaddress);
                    // The path may change only after the removal above, which still reads it; the
                    // other order would delete the cached copy. If caching fails, the message
                    // keeps the exported path.
                    message->localaddress = DGVideoStrFileHandle::getMyCacheFile(key);
                }
                // The server's dimensions replace the cover's where present.
                if (data->w) message->width = *data->w;
                if (data->h) message->height = *data->h;
                message->fileKey = key;
                message->vTimeStr = data->d.value_or("");
                // The key, size and duration are set before this call, since it hands the message
                // on for sending.
                self->sendMessage(message);
                return;
            }
            // Never listed: nothing shows of it.
            message->setState(KBChatMessageStateFailed);
            message->setSubstate(KBChatMessageSubstateSendFailed);
            LOG_WARNING("视频：上传凭证请求未成功 (%s)", s.c_str());
        });
}

void ZVChatVc::sendForVideoMessage(const Ref<KBChatBaseMessage>& message,
                                   const Ref<KBfileStsGetDataTokenModel>& token,
                                   const Ref<KBfileStsGetDataOssinfoModel>& oss,
                                   const std::string& dataMd5) {
    // Absent credential fields become empty strings; they do not stop the upload from being
    // started.
    kits::VodCredentials credentials;
    credentials.accessKeyId = token->access_key_id.value_or("");
    credentials.accessKeySecret = token->access_key_secret.value_or("");
    credentials.securityToken = token->security_token.value_or("");
    credentials.expiration = token->expiration.value_or("");

    // The slot belongs to the runtime and not to the screen, so closing the chat does not release
    // the client.
    auto& slot = platform::Runtime::current().slot<ChatVideoUploadSlot>();
    if (slot.client) slot.client->stop();
    slot.client = kits::VODUploadClient::initWithCredentials(std::move(credentials));
    slot.listener = std::make_shared<ChatVideoUploadListener>(weakFrom(this).lock(), message);
    // The listener is attached before the file is added and the client started, so early events
    // have a receiver.
    slot.client->setListener(slot.listener);

    auto user = sender();
    const std::string ownId = user ? user->user_id.value_or("") : std::string();
    const uint64_t size = KBFileManage::sharedManager().fileSizeAtPath(message->localaddress);
    // Here r joins user id and time without a separator: id "42" at 1700000000123 gives
    // "421700000000123". The title below puts a hyphen between them.
    const JsonValue userData{
        {"verification_code", token->verification_code.value_or("")},
        {"r", ownId + printed("%.0f", message->time)},
        {"room_id", chatRoom()},
        {"size", size},
        {"user_name", user ? user->user_name.value_or("") : std::string()},
        {"user_id", ownId},
        {"timestamp", message->time},
    };
    kits::VodUploadInfo info;
    info.title = message->fromuid + "-" + printed("%.0f", message->time);
    info.description = printed("%.0f", message->time);
    info.cateId = 19;
    info.tags = "ios";
    info.userData = userData.dump();
    // The object is named by the digest, so the same content gets the same name whatever the local
    // file is called.
    slot.client->addFile(message->localaddress, oss->endpoint.value_or(""),
                         oss->bucket.value_or(""), "input/" + dataMd5 + ".mp4", info);
    slot.client->start();
}
