/*
 * Supplies the audio bytes of a voice clip, either read whole from disk or downloaded into memory
 * while playback may already be reading them. A factory picks the kind of provider by URL, and a
 * shared hint lets the next clip start downloading once the current download is over. For a
 * download, the response handler sets the length and cache path, the data handler stores, hashes
 * and parses chunks, and the completion handler writes the cache file and digest before it marks
 * the request complete. The buffer, path and digest are guarded by the provider's mutex, so code
 * holding it must not call the locking getters.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "AudioToolbox/AudioFileRead.h"
#include "Core/Runtime.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"
#include "MobileCoreServices/UTType.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELHTTPRequest.h"

namespace {

// The hint: the next file the engine will likely play, and the provider
// already downloading it. Touched from callers and download queues alike.
struct QELProviderHint {
    // Guards the three fields below; the provider's own mutex is a separate one.
    std::mutex mutex;
    std::shared_ptr<QELAudioFile> file;
    // Null while the hinted file is still waiting for another download to end; the completion
    // handler fills it in then.
    Ref<QELAudioFileProvider> provider;
    // Whether the provider last taken from the hint was already finished at that moment, in which
    // case setHintWithAudioFile need not wait for a completion before it makes the next one.
    bool lastProviderFinished = false;
};

QELProviderHint& qelHint() {
    return platform::Runtime::current().slot<QELProviderHint>();
}

// Two distinct objects count as the same file when their absolute URLs match. A null on either
// side never matches, so an empty hint is not mistaken for a hit.
bool qelSameAudioFile(const std::shared_ptr<QELAudioFile>& a,
                      const std::shared_ptr<QELAudioFile>& b) {
    if (!a || !b) return false;
    if (a == b) return true;
    const auto ua = a->audioFileURL(), ub = b->audioFileURL();
    return ua && ub && ua->absoluteString() == ub->absoluteString();
}

std::string qelHex(const unsigned char* bytes, size_t n) {
    std::string out;
    // Two hex digits and the terminating NUL; a byte of 10 becomes "0a", so the digest text keeps
    // a fixed width.
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

std::string qelDigest(const uint8_t* bytes, size_t n) {
    unsigned char md[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256(bytes, n, md);
    return qelHex(md, sizeof md);
}

// A provider made without a hint: none, local or remote by the URL.
Ref<QELAudioFileProvider> qelMakeProvider(const std::shared_ptr<QELAudioFile>& file) {
    if (!file) return nullptr;
    const auto url = file->audioFileURL();
    if (!url) return nullptr;
    if (url->isFileURL()) return QELAudioLocalFileProvider::make(file);
    if (url->scheme() == "ipod-library") return nullptr;
    // An earlier download of the same URL is served from disk. Its presence is enough to go by,
    // because storeCacheFile puts a file under this name only once it is whole.
    const std::string cached = QELAudioRemoteFileProvider::cachedPathForAudioFileURL(*url);
    struct stat st {};
    if (::stat(cached.c_str(), &st) == 0) return QELAudioLocalFileProvider::make(file, cached);
    return QELAudioRemoteFileProvider::make(file);
}

}  // namespace

// ---- base ----

QELAudioFileProvider::QELAudioFileProvider(std::shared_ptr<QELAudioFile> audioFile)
    : audioFile_(std::move(audioFile)) {}

QELAudioFileProvider::~QELAudioFileProvider() = default;

// Hands over the hinted provider if it is for this file, so a download already under way is
// continued rather than begun again. A request for a different file discards the hint. The
// fallback provider is made after the lock is released, since that can read a whole file from
// disk.
Ref<QELAudioFileProvider> QELAudioFileProvider::fileProviderWithAudioFile(
    const std::shared_ptr<QELAudioFile>& audioFile) {
    auto& hint = qelHint();
    {
        std::lock_guard lock(hint.mutex);
        if (hint.provider && qelSameAudioFile(audioFile, hint.file)) {
            // Ownership moves to the caller and the hint is emptied, so one provider is not handed
            // out twice.
            Ref<QELAudioFileProvider> taken = std::move(hint.provider);
            hint.provider.reset();
            hint.file.reset();
            hint.lastProviderFinished = taken->isFinished();
            return taken;
        }
        hint.file.reset();
        hint.provider.reset();
        hint.lastProviderFinished = false;
    }
    return qelMakeProvider(audioFile);
}

// Only web URLs are worth hinting, as local files need no download. Repeating the current hint
// changes nothing, which keeps its running download alive. Unless the last provider taken had
// finished, only the file is remembered here, and handleRequestCompletedWithError makes its
// provider later.
void QELAudioFileProvider::setHintWithAudioFile(const std::shared_ptr<QELAudioFile>& audioFile) {
    if (!audioFile) return;
    const auto url = audioFile->audioFileURL();
    if (!url || url->scheme() == "ipod-library" || url->isFileURL()) return;
    auto& hint = qelHint();
    std::unique_lock lock(hint.mutex);
    if (qelSameAudioFile(audioFile, hint.file)) return;
    hint.file = audioFile;
    Ref<QELAudioFileProvider> dropped = std::move(hint.provider);
    hint.provider.reset();
    if (hint.lastProviderFinished) hint.provider = qelMakeProvider(audioFile);
    lock.unlock();
    dropped.reset();  // its release cancels its download, outside the lock
}

QELAudioFileProvider::EventBlock QELAudioFileProvider::eventBlock() const {
    std::lock_guard lock(mutex_);
    return eventBlock_;
}

void QELAudioFileProvider::setEventBlock(EventBlock block) {
    std::lock_guard lock(mutex_);
    eventBlock_ = std::move(block);
}

// Works on a copy with the mutex released, so the block may call this provider's locking getters
// or replace itself without deadlock.
void QELAudioFileProvider::callEventBlock() {
    EventBlock block = eventBlock();
    if (block) block();
}

std::string QELAudioFileProvider::cachedPath() const {
    std::lock_guard lock(mutex_);
    return cachedPath_;
}

std::optional<NSURL> QELAudioFileProvider::cachedURL() const {
    std::lock_guard lock(mutex_);
    return cachedURL_;
}

std::string QELAudioFileProvider::mimeType() const {
    std::lock_guard lock(mutex_);
    return mimeType_.value_or("");
}

std::string QELAudioFileProvider::fileExtension() const {
    std::lock_guard lock(mutex_);
    return fileExtension_.value_or("");
}

std::string QELAudioFileProvider::sha256() const {
    std::lock_guard lock(mutex_);
    return sha256_;
}

// Copies the whole buffer; readMappedData copies just the range that is asked for.
std::vector<uint8_t> QELAudioFileProvider::mappedData() const {
    std::lock_guard lock(mutex_);
    return mappedData_;
}

// Copies what is available from `position` and returns that count. With 1000 bytes stored, a
// request for 200 at 900 yields 100, and one at 1000 yields 0. During a download 0 can also mean
// that the bytes have not arrived yet, so it does not by itself signal the end of the file.
size_t QELAudioFileProvider::readMappedData(uint64_t position, size_t count,
                                            uint8_t* destination) const {
    std::lock_guard lock(mutex_);
    if (position >= mappedData_.size()) return 0;
    const size_t n = size_t(std::min<uint64_t>(count, mappedData_.size() - position));
    std::memcpy(destination, mappedData_.data() + position, n);
    return n;
}

uint64_t QELAudioFileProvider::mappedLength() const {
    std::lock_guard lock(mutex_);
    return mappedData_.size();
}

// ---- local ----

Ref<QELAudioLocalFileProvider> QELAudioLocalFileProvider::make(
    const std::shared_ptr<QELAudioFile>& audioFile) {
    const auto url = audioFile ? audioFile->audioFileURL() : std::nullopt;
    if (!url) return nullptr;
    return make(audioFile, url->path());
}

// Takes the path apart from the audio file because a cached download lives elsewhere than its URL
// says. Gives nullptr for an empty path, a missing or unreadable file, or a directory. The whole
// file is loaded here, so both lengths are final from the start.
Ref<QELAudioLocalFileProvider> QELAudioLocalFileProvider::make(
    const std::shared_ptr<QELAudioFile>& audioFile, const std::string& cachePath) {
    struct stat st {};
    if (cachePath.empty() || ::stat(cachePath.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return nullptr;
    std::ifstream in(cachePath, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto provider = alloc<QELAudioLocalFileProvider>(audioFile);
    std::lock_guard lock(provider->mutex_);
    // For a clip served from the download cache this is still the web URL, while cachedPath_ names
    // the file on disk.
    provider->cachedURL_ = audioFile->audioFileURL();
    provider->cachedPath_ = cachePath;
    provider->expectedLength_ = bytes.size();
    provider->receivedLength_ = bytes.size();
    provider->mappedData_ = std::move(bytes);
    return provider;
}

std::string QELAudioLocalFileProvider::mimeType() const {
    std::lock_guard lock(mutex_);
    // An unset optional means "not worked out yet", while an empty string is a remembered
    // "unknown", so the lookup runs once. The extension comes from the URL, as a cache path would
    // end in ".tmp".
    if (!mimeType_) {
        const auto url = audioFile_->audioFileURL();
        const std::string ext = url ? url->pathExtension() : std::string();
        std::string mime;
        if (!ext.empty()) {
            const std::string uti =
                UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, ext);
            if (!uti.empty()) mime = UTTypeCopyPreferredTagWithClass(uti, kUTTagClassMIMEType);
        }
        mimeType_ = mime;
    }
    return *mimeType_;
}

std::string QELAudioLocalFileProvider::fileExtension() const {
    std::lock_guard lock(mutex_);
    if (!fileExtension_) {
        const auto url = audioFile_->audioFileURL();
        fileExtension_ = url ? url->pathExtension() : std::string();
    }
    return *fileExtension_;
}

std::string QELAudioLocalFileProvider::sha256() const {
    std::lock_guard lock(mutex_);
    // Computed on first request and then kept; an empty file leaves the digest string empty.
    if (sha256_.empty() && !mappedData_.empty())
        sha256_ = qelDigest(mappedData_.data(), mappedData_.size());
    return sha256_;
}

// ---- remote ----

QELAudioRemoteFileProvider::QELAudioRemoteFileProvider(std::shared_ptr<QELAudioFile> audioFile)
    : QELAudioFileProvider(std::move(audioFile)) {
    audioFileURL_ = audioFile_->audioFileURL();
    // The host value of a chat message is a flag ("1" local, "3" …), never
    // a server name: it is kept but not sent as the "Host" header.
    audioFileHost_ = audioFile_->audioFileHost().value_or("");
    sha256Ctx_ = std::make_unique<CC_SHA256_CTX>();
    CC_SHA256_Init(sha256Ctx_.get());
    // The parser holds a plain pointer to this object, so the destructor has to close it. If the
    // type hint is refused the ID stays null, and the first data chunk goes on to try other types.
    if (AudioFileStreamOpen(this, &propertyCallback, &packetsCallback, audioFile_->fileTypeID(),
                            &audioFileStreamID_) != noErr)
        audioFileStreamID_ = nullptr;
}

Ref<QELAudioRemoteFileProvider> QELAudioRemoteFileProvider::make(
    const std::shared_ptr<QELAudioFile>& audioFile) {
    if (!audioFile || !audioFile->audioFileURL()) return nullptr;
    auto provider = alloc<QELAudioRemoteFileProvider>(audioFile);
    // Started after construction, because startRequest needs weak references to an object that
    // already has an owner.
    provider->startRequest();
    return provider;
}

QELAudioRemoteFileProvider::~QELAudioRemoteFileProvider() {
    if (request_) {
        // The blocks are removed first so that cancelling cannot report back to an object being
        // destroyed.
        request_->clearBlocks();
        request_->cancel();
    }
    if (audioFileStreamID_) AudioFileStreamClose(audioFileStreamID_);
    std::fprintf(stderr, "%s  dealloc\n", "QELAudioRemoteFileProvider");
}

// Digests the text of the URL, not the audio; the digest of the content is sha256_.
std::string QELAudioRemoteFileProvider::sha256ForAudioFileURL(const NSURL& url) {
    const std::string& s = url.absoluteString();
    return qelDigest(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The name depends on the URL alone, so a later provider for the same URL finds the file. Any
// difference in the URL's text, even in its query, leads to another cache file.
std::string QELAudioRemoteFileProvider::cachedPathForAudioFileURL(const NSURL& url) {
    return stringByAppendingPathComponent(NSTemporaryDirectory(),
                                          "QELAudioPlayer-" + sha256ForAudioFileURL(url) + ".tmp");
}

void QELAudioRemoteFileProvider::startRequest() {
    request_ = alloc<QELHTTPRequest>(*audioFileURL_);
    // The provider owns the request and the request holds these blocks, so a strong capture would
    // form a cycle and the destructor would not run. The blocks are set before start() so that no
    // early event is missed.
    Weak<QELAudioRemoteFileProvider> weak = weakFrom(this);
    request_->setCompletedBlock([weak](const NSError* error) {
        if (auto self = weak.lock()) self->handleRequestCompletedWithError(error);
    });
    request_->setProgressBlock([weak](double progress) {
        if (auto self = weak.lock()) self->handleRequestProgressChanged(progress);
    });
    request_->setDidReceiveResponseBlock([weak] {
        if (auto self = weak.lock()) self->handleRequestReceivedResponse();
    });
    request_->setDidReceiveDataBlock([weak](const NSData& data) {
        if (auto self = weak.lock()) self->handleRequestReceivedData(data);
    });
    request_->start();
}

void QELAudioRemoteFileProvider::fail() {
    failed_ = true;
}

void QELAudioRemoteFileProvider::handleRequestReceivedResponse() {
    const uint64_t announced = request_->responseContentLength();
    auto headers = request_->responseHeaders();
    std::unique_lock lock(mutex_);
    haveResponse_ = true;
    cachedPath_ = cachedPathForAudioFileURL(*audioFileURL_);
    cachedURL_ = NSURL::fileURLWithPath(cachedPath_);
    if (auto it = headers.find("Content-Type"); it != headers.end()) mimeType_ = it->second;
    // The announced length only bounds what is kept; the buffer grows as
    // bytes arrive, so a false length costs no memory.
    expectedLength_ = announced;
    mappedData_.clear();
    // An oversized body is refused before any of it is stored. The lock is released before
    // cancel(), in case cancelling runs the completion handler, which takes the same mutex.
    if (announced > kMaxRemoteBytes) {
        failed_ = true;
        lock.unlock();
        request_->cancel();
    }
}

void QELAudioRemoteFileProvider::handleRequestReceivedData(const NSData& data) {
    std::unique_lock lock(mutex_);
    if (!haveResponse_ || failed_) return;
    const uint64_t expected = expectedLength_.load();
    const uint64_t received = receivedLength_.load();
    uint64_t n = data.length();
    // Drops bytes beyond the announced length: with 1000 announced and 900 received, a chunk of
    // 300 adds 100 and later ones add 0. An expected length of 0 means none was announced, and
    // then only the size limit below applies.
    if (expected > 0) n = std::min<uint64_t>(n, expected > received ? expected - received : 0);
    if (received + n > kMaxRemoteBytes) {
        failed_ = true;
        lock.unlock();
        request_->cancel();
        return;
    }
    mappedData_.insert(mappedData_.end(), data.bytes(), data.bytes() + n);
    receivedLength_ = received + n;
    // The digest names the stored bytes, which the cache file will hold.
    if (sha256Ctx_) CC_SHA256_Update(sha256Ctx_.get(), data.bytes(), size_t(n));
    // Parsing serves only to learn when playback can begin, so it stops once that is known;
    // storing and hashing above go on for later chunks.
    if (readyToProducePackets_ || failed_ || requiresCompleteFile_) return;
    // Starting from an error sends a missing parser straight to the retry below, while an empty
    // chunk with a parser counts as success.
    OSStatus status = kAudioFileStreamError_UnsupportedFileType;
    if (audioFileStreamID_ && n > 0)
        status = AudioFileStreamParseBytes(audioFileStreamID_, UInt32(n), data.bytes(), 0);
    else if (audioFileStreamID_)
        status = noErr;
    if (status != noErr && status != kAudioFileStreamError_NotOptimized) {
        // fetchTypeIDs calls getters that take this mutex, so it must run unlocked.
        lock.unlock();
        const auto types = fetchTypeIDs();
        lock.lock();
        for (AudioFileTypeID type : types) {
            if (audioFileStreamID_) AudioFileStreamClose(audioFileStreamID_);
            audioFileStreamID_ = nullptr;
            if (AudioFileStreamOpen(this, &propertyCallback, &packetsCallback, type,
                                    &audioFileStreamID_) != noErr) {
                audioFileStreamID_ = nullptr;
                continue;
            }
            // A new parser has seen nothing, so it gets everything stored so far and not just the
            // latest chunk. The first type that accepts the bytes stays open for later chunks.
            status = AudioFileStreamParseBytes(audioFileStreamID_, UInt32(mappedData_.size()),
                                               mappedData_.data(), 0);
            if (status == noErr || status == kAudioFileStreamError_NotOptimized) break;
        }
        // Also reached when there were no candidate types, as the status then still holds the
        // first error.
        if (status != noErr && status != kAudioFileStreamError_NotOptimized) failed_ = true;
    }
    if (status == kAudioFileStreamError_NotOptimized) {
        if (audioFileStreamID_) AudioFileStreamClose(audioFileStreamID_);
        audioFileStreamID_ = nullptr;
        // The format cannot be parsed as a stream, which is no failure: isReady now waits for the
        // whole download instead.
        requiresCompleteFile_ = true;
    }
}

void QELAudioRemoteFileProvider::handleRequestProgressChanged(double) {
    callEventBlock();
}

bool QELAudioRemoteFileProvider::storeCacheFile(const std::vector<uint8_t>& bytes) {
    // cachedPath() takes the mutex, so the caller must not hold it. The path is empty until a
    // response has arrived.
    const std::string target = cachedPath();
    if (target.empty()) return false;
    // Written under a name of its own and renamed only when whole, so a
    // partial file never counts as a finished download; the user's voice
    // clips are readable by the user alone.
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return platform::writeFileAtomically(target, data, {.mode = 0600}) == 0;
}

void QELAudioRemoteFileProvider::handleRequestCompletedWithError(const NSError* error) {
    const int status = request_->statusCode();
    bool failed = error || request_->isFailed() || status < 200 || status > 299 || failed_;
    std::vector<uint8_t> bytes;
    {
        std::lock_guard lock(mutex_);
        const uint64_t announced = expectedLength_.load();
        // A body shorter than announced is a broken download, not a file.
        if (!haveResponse_ || (announced > 0 && receivedLength_.load() != announced)) failed = true;
        if (!failed) {
            if (announced == 0) expectedLength_ = receivedLength_.load();
            // Copied so that the disk write below runs without blocking readers of the buffer.
            bytes = mappedData_;
        }
    }
    if (failed) {
        failed_ = true;
    } else {
        storeCacheFile(bytes);
        if (sha256Ctx_) {
            unsigned char md[CC_SHA256_DIGEST_LENGTH];
            CC_SHA256_Final(md, sha256Ctx_.get());
            std::lock_guard lock(mutex_);
            sha256_ = qelHex(md, sizeof md);
        }
        // Set after the cache file and digest steps, so whoever sees the request as complete does
        // not get ahead of them.
        requestCompleted_ = true;
    }
    {
        auto& hint = qelHint();
        std::lock_guard lock(hint.mutex);
        // Runs after failure as well as success, so a broken download does not hold up the hinted
        // one.
        if (hint.file && !hint.provider) hint.provider = qelMakeProvider(hint.file);
    }
    callEventBlock();
}

// Lists the types to try, those for the MIME type first and then those for the extension, without
// duplicates. Must be called without the mutex, which both getters take.
std::vector<AudioFileTypeID> QELAudioRemoteFileProvider::fetchTypeIDs() const {
    std::vector<AudioFileTypeID> out;
    auto add = [&out](AudioFilePropertyID selector, const std::string& spec) {
        if (spec.empty()) return;
        UInt32 size = 0;
        if (AudioFileGetGlobalInfoSize(selector, UInt32(spec.size()), spec.data(), &size) !=
                noErr ||
            size == 0)
            return;
        std::vector<AudioFileTypeID> types(size / sizeof(AudioFileTypeID));
        if (AudioFileGetGlobalInfo(selector, UInt32(spec.size()), spec.data(), &size,
                                   types.data()) != noErr)
            return;
        // The second call may return less than the size first reported, so the list is cut to what
        // was filled in; 8 bytes make two four-byte types.
        types.resize(size / sizeof(AudioFileTypeID));
        for (AudioFileTypeID t : types)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    add(kAudioFileGlobalInfo_TypesForMIMEType, mimeType());
    add(kAudioFileGlobalInfo_TypesForExtension, fileExtension());
    return out;
}

std::string QELAudioRemoteFileProvider::fileExtension() const {
    std::lock_guard lock(mutex_);
    if (!fileExtension_) fileExtension_ = audioFileURL_ ? audioFileURL_->pathExtension() : "";
    return *fileExtension_;
}

uint64_t QELAudioRemoteFileProvider::downloadSpeed() const {
    return request_ ? uint64_t(request_->downloadSpeed()) : 0;
}

// A streamable file is ready as soon as the parser has read enough of its header; one that is not
// has to be downloaded completely.
bool QELAudioRemoteFileProvider::isReady() const {
    return requiresCompleteFile_ ? requestCompleted_.load() : readyToProducePackets_.load();
}

void QELAudioRemoteFileProvider::propertyCallback(void* client, AudioFileStreamID,
                                                  AudioFileStreamPropertyID property,
                                                  AudioFileStreamPropertyFlags*) {
    // Runs inside AudioFileStreamParseBytes while the data handler holds the mutex, so it may set
    // this flag but must not lock.
    if (property == kAudioFileStreamProperty_ReadyToProducePackets)
        static_cast<QELAudioRemoteFileProvider*>(client)->readyToProducePackets_ = true;
}

// Packets are dropped here, since the parser is used only to detect readiness and readers take
// their bytes from the buffer.
void QELAudioRemoteFileProvider::packetsCallback(void*, UInt32, UInt32, const void*,
                                                 AudioStreamPacketDescription*) {}
