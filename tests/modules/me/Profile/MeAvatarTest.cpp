// The avatar screen: the JPEG size rule with a stand-in encoder, the upload
// against the local service host (owner, fields, file part, the picture the
// host then serves), its failure roads, and the permission and camera
// prompts.
#include "AVFoundation/CaptureDevice.h"
#include "Photos/Permissions.h"
#include "UIKit/UIApplication.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "modules/me/Profile/ZVUserHeaderImageVc.h"
#include "modules/me/ZVMeInstall.h"
#include "modules/me/ZVMeProfile.h"
#include "tests/modules/me/MeFixture.h"

namespace metest {
namespace {

// Drives the avatar screen through a fixture that starts the host and the window, then installs
// the screens. Uploads finish asynchronously, so a test polls the host log or the visible text,
// then checks the stored picture, the navigation stack and the picture handed to the callback. The
// JPEG rule runs apart from the screen, with a lambda as encoder. Permission and camera settings
// carry over from step to step within a test, so the order of its steps matters.
constexpr const char* kPut = "/api/file/v2/put";

class MeAvatarTest : public MeTest {
  protected:
    void SetUp() override {
        startHost();
        startWindow();
        ZVMeScreens::install();
    }
    // Without a record the screen gets one holding only Dave's id and name. The callback stores
    // its picture in `returned`, so a null `returned` means no upload has completed.
    Ref<ZVUserHeaderImageVc> open(Ref<KBAccountGetModel> record = nullptr) {
        if (!record) {
            record = alloc<KBAccountGetModel>();
            record->user_id = kDaveId;
            record->user_name = "Dave";
        }
        auto screen = ZVUserHeaderImageVc::pushFromVC(
            home, record, nullptr, [this](const UIImageRef& i) { returned = i; });
        settle();
        return screen;
    }
    // Waits for at least n logged uploads, as a retry can add entries. An entry proves that the
    // request arrived, not that the screen has handled the reply; drain() allows time for that.
    bool uploads(size_t n) {
        return waitUntil([&] {
            settle(0.05);
            return hostLog(kPut).size() >= n;
        });
    }
    // The predicate never holds, so the wait ends at its 0.4 limit while settle() keeps the screen
    // running. The result is ignored for that reason.
    void drain() {
        waitUntil(
            [&] {
                settle(0.05);
                return false;
            },
            0.4);
    }
    // Copies the key out inside withState. The user is dereferenced unchecked, so the host must
    // already know kDaveId.
    std::string hostImage() {
        std::string key;
        server_->withState([&](devhost::State& st) { key = st.userById(kDaveId)->user_image; });
        return key;
    }
    // Tests compare pictures against a fresh call, so two calls must give references that compare
    // equal.
    static UIImageRef photo() { return UIImage::imageNamed("icon_Me_MoreSetting"); }

    UIImageRef returned;
};

TEST_F(MeAvatarTest, JpegSizeRuleEncodesOnceMoreOnlyAbove300KiB) {
    struct Row {
        size_t first;  // bytes of the quality-1.0 encoding
        std::vector<CGFloat> qualities;
    };
    // The upper bounds are inclusive: 307200 (300 x 1024) needs one encoding, 524288 (512 x 1024)
    // still gets 0.9 and 1048576 (1024 x 1024) still gets 0.5. Anything larger drops to 0.01.
    const Row rows[] = {
        {200000, {1.0}},      {307200, {1.0}},       {400000, {1.0, 0.9}},   {524288, {1.0, 0.9}},
        {600000, {1.0, 0.5}}, {1048576, {1.0, 0.5}}, {2000000, {1.0, 0.01}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        std::vector<CGFloat> asked;
        // The returned length shows which encoding was kept. For 400000 the encoder is asked for
        // 1.0 and then 0.9, and the result must have the second call's 5 bytes.
        auto data = ZVUserHeaderImageVc::imageCompressToData(
            photo(), [&](const UIImageRef&, CGFloat q) -> std::optional<NSData> {
                asked.push_back(q);
                // The second result is used whatever its size.
                const size_t n = asked.size() == 1 ? row.first : 5;
                return NSData(std::vector<uint8_t>(n, 0xFF));
            });
        EXPECT_EQ(asked, row.qualities);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->length(), row.qualities.size() == 1 ? row.first : 5u);
    }
}

TEST_F(MeAvatarTest, UploadFetchesTheSessionsOwnerFirstAndTheHostServesTheNewPicture) {
    // The cache holds another account's profile: it must not be the owner.
    auto stale = alloc<KBAccountGetModel>();
    stale->user_id = "10000009";
    stale->zv_id = "M000000009";
    stale->saveData();
    // Saving the record must not make it the session's profile; otherwise the upload would have no
    // reason to fetch the account, and the count of one below would fail.
    ASSERT_FALSE(zvme::sessionProfile());
    auto screen = open();
    screenshot("me-avatar.png");
    screen->uploadImage(photo());
    ASSERT_TRUE(uploads(1));
    drain();
    EXPECT_EQ(hostLog(kAccountGet).size(), 1u);
    const auto entry = hostLog(kPut).front();
    std::vector<std::string> fields;
    for (const auto& f : entry.body["fields"]) fields.push_back(f.get<std::string>());
    // Sorted so that the order of the form fields does not matter to the comparison.
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"owner", "owners", "type"}));
    ASSERT_EQ(entry.body["files"].size(), 1u);
    EXPECT_EQ(entry.body["files"][0]["name"], "file");
    EXPECT_EQ(entry.body["files"][0]["filename"], "photo.jpg");
    EXPECT_EQ(entry.body["files"][0]["type"], "image/jpg");
    EXPECT_EQ(entry.userId, kDaveId);
    EXPECT_FALSE(hostImage().empty());
    EXPECT_EQ(returned, photo());
    EXPECT_EQ(nav->topViewController(), home);
    // The session's profile is now Dave's, so the next upload asks nothing first.
    ASSERT_TRUE(zvme::sessionProfile());
    EXPECT_EQ(zvme::sessionProfile()->user_id, kDaveId);
}

TEST_F(MeAvatarTest, UploadFailuresKeepTheScreenAndTheServersPicture) {
    struct Row {
        const char* name;
        const char* path;
        devhost::Json action;
        const char* told;
        bool uploaded;
    };
    // The refused profile has to come first. A later row's successful fetch gives the session its
    // profile, after which an upload no longer asks for the account and this fault would never be
    // met.
    const Row rows[] = {
        {"profile refused",
         kAccountGet,
         {{"reply", {{"s", "0"}, {"m", "资料获取失败"}}}},
         "资料获取失败",
         false},
        {"upload refused", kPut, {{"reply", {{"s", "0"}, {"m", "上传失败"}}}}, "上传失败", true},
        {"no reply", kPut, {{"drop", "before_reply"}}, "网络异常，请稍后重试", true},
    };
    auto screen = open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log grows across rows, so each row compares with its own starting size. The check is
        // "more than" and not "one more" because a dropped reply may be retried.
        const size_t before = hostLog(kPut).size();
        fault(row.path, row.action, -1);
        screen->uploadImage(photo());
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return shows(row.told);
        }));
        EXPECT_EQ(hostLog(kPut).size() > before, row.uploaded);
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(screen->headImageView()->image(), photo());
        if (row.uploaded) screenshot("me-avatar-refused.png");
        clearFaults();
        // Gives the message time to leave before the next row looks for its own.
        settle(2.5);
    }
    EXPECT_TRUE(hostImage().empty());
    EXPECT_FALSE(returned);
}

TEST_F(MeAvatarTest, DeniedAlbumOrCameraPromptsAndNoCameraSaysSo) {
    auto screen = open();
    platform::Permissions::setStatus(platform::PermissionKind::Photos,
                                     platform::PermissionStatus::Denied);
    // The menu still opens with the album denied; the permission matters only once the album entry
    // is tapped.
    screen->moreClicked();
    settle(0.3);
    EXPECT_TRUE(shows("相册上传新头像"));
    EXPECT_TRUE(shows("拍照上传新头像"));
    ASSERT_TRUE(tapText("相册上传新头像"));
    EXPECT_TRUE(shows(ZVUserHeaderImageVc::kAlbumDenied));
    EXPECT_FALSE(nav->presentedViewController());
    ASSERT_TRUE(tapText("确认"));

    AVCaptureDevice::setCameraAttached(false);
    // Index 1 takes the camera road directly, without opening the menu again.
    screen->chengHeaderImage(1);
    settle(0.3);
    EXPECT_TRUE(shows(ZVUserHeaderImageVc::kNoCamera));
    EXPECT_FALSE(nav->presentedViewController());
    settle(2.5);

    AVCaptureDevice::setCameraAttached(true);
    // Both statuses must lead to the same prompt. Cancelling it leaves nothing in front for the
    // next round.
    for (auto status :
         {platform::PermissionStatus::Denied, platform::PermissionStatus::Restricted}) {
        platform::Permissions::setStatus(platform::PermissionKind::Camera, status);
        screen->chengHeaderImage(1);
        EXPECT_TRUE(shows(ZVUserHeaderImageVc::kCameraDenied));
        EXPECT_FALSE(nav->presentedViewController());
        ASSERT_TRUE(tapText("取消"));
    }
    // The camera is still Restricted from the loop's last round, so the next call prompts again.
    // The count is taken first, so that exactly one new URL can be checked.
    const size_t opened = platform::testing::openedURLs().size();
    screen->chengHeaderImage(1);
    screenshot("me-avatar-camera-denied.png");
    ASSERT_TRUE(tapText("前往设置"));
    ASSERT_EQ(platform::testing::openedURLs().size(), opened + 1);
    EXPECT_EQ(platform::testing::openedURLs().back(), UIApplicationOpenSettingsURLString);

    platform::Permissions::setStatus(platform::PermissionKind::Camera,
                                     platform::PermissionStatus::Authorized);
    screen->chengHeaderImage(1);
    settle();
    // The cast gives null both when nothing is presented and when another controller is, so the
    // assertion covers both.
    auto picker =
        std::dynamic_pointer_cast<UIImagePickerController>(nav->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceType::Camera);
    EXPECT_TRUE(picker->allowsEditing());
}

}  // namespace
}  // namespace metest
