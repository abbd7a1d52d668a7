// How an item loads: a file is probed at once; a streamed asset is fetched
// through its resource loader in the request pattern of the device.
#include <algorithm>
#include <cstring>

#include "AVFoundation/AVAssetResourceLoader.h"
#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVURLAsset.h"
#include "Dispatch/Dispatch.h"
#include "Media/MediaBackend.h"
#include "Media/MediaErrors.h"

namespace {

// A streamed chat video is held in memory while it plays; anything claiming
// to be larger is refused rather than allocated.
constexpr int64_t kMaxStreamBytes = 512ll * 1024 * 1024;
// The first request only asks what the resource is.
constexpr int64_t kContentInformationLength = 2;

NSError loadError(const std::string& what) {
    return NSError::make(AVFoundationErrorDomain, AVErrorUnknown, what);
}

}  // namespace

// An item without a URL asset counts as not streaming, so a caller must not read false as proof
// that there is a file.
bool AVPlayerItem::isStreaming() const {
    auto asset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    return asset && !asset->isFileURL();
}

// For a stream the length must be positive first: before the content information has set it, a
// zero prefix against a zero length would otherwise pass as complete.
bool AVPlayerItem::isFullyBuffered() const {
    if (!isStreaming()) return status_ == AVPlayerItemStatus::ReadyToPlay;
    return contentLength_ > 0 && prefixBytes_ >= contentLength_;
}

// The work is put on the main queue, so the caller returns before any of it runs. The block holds
// the item weakly; an item released in the meantime is simply not loaded.
void AVPlayerItem::startLoading() {
    Weak<AVPlayerItem> weak = weakFrom(this);
    dispatch_async(dispatch_get_main_queue(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto asset = std::dynamic_pointer_cast<AVURLAsset>(self->asset_);
        if (!asset) {
            self->fail(loadError("the item has no URL asset"));
            return;
        }
        if (!asset->isFileURL()) {
            self->startStreaming();
            return;
        }
        NSError error;
        self->info_ = asset->mediaInfo(&error);
        if (!self->info_) {
            self->fail(error);
            return;
        }
        self->becomeReady(self->info_->durationSeconds);
    });
}

void AVPlayerItem::startStreaming() {
    requestContentInformation();
}

// Hands the request to the delegate on the loader's own queue; the block holds both loader and
// request until then. With no delegate, or one that declines, the request is finished with an
// error here, since nobody else would end it. Needs a URL asset, because the cast is not checked.
void AVPlayerItem::issue(const Ref<AVAssetResourceLoadingRequest>& request) {
    auto asset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    Ref<AVAssetResourceLoader> loader = asset->resourceLoader();
    dispatch_async(loader->delegateQueue(), [loader, request] {
        auto delegate = loader->delegate();
        if (!delegate || !delegate->shouldWaitForLoadingOfRequestedResource(*loader, request))
            request->finishLoadingWithError(loadError("nobody loads the resource"));
    });
}

void AVPlayerItem::requestContentInformation() {
    // Information and data requests draw their ids from one counter. The id travels with the
    // completion, so an answer to a superseded request can be told from the current one.
    const uint64_t id = infoRequestId_ = nextRequestId_++;
    Weak<AVPlayerItem> weak = weakFrom(this);
    auto asset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    // Its bytes come again with the data request; only the answer matters.
    auto data = alloc<AVAssetResourceLoadingDataRequest>(0, kContentInformationLength, false,
                                                         [](int64_t, const NSData&) {});
    auto request = alloc<AVAssetResourceLoadingRequest>(
        NSURLRequest::requestWithURL(asset->URL()), true, data,
        [weak, id](std::optional<NSError> error) {
            // The completion may run on the delegate's queue. Item state is touched on the main
            // queue only, so the answer hops there first.
            dispatch_async(dispatch_get_main_queue(), [weak, id, error] {
                if (auto self = weak.lock()) self->contentInformationArrived(id, error);
            });
        });
    infoRequest_ = request;
    issue(request);
}

void AVPlayerItem::contentInformationArrived(uint64_t id, std::optional<NSError> error) {
    if (id != infoRequestId_ || status_ == AVPlayerItemStatus::Failed) return;
    auto info = infoRequest_ ? infoRequest_->contentInformationRequest() : nullptr;
    infoRequest_ = nullptr;
    if (error) {
        fail(*error);
        return;
    }
    // An answer that carries no information object gives a length of 0 and is refused below like
    // any other unusable length.
    const int64_t length = info ? info->contentLength() : 0;
    if (length <= 0 || length > kMaxStreamBytes) {
        fail(NSError::make(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized,
                           "unusable content length " + std::to_string(length)));
        return;
    }
    contentLength_ = length;
    // The whole buffer exists before the first data request, so a chunk can be copied to its own
    // offset in whatever order ranges are asked for. The zeros are no data: prefixBytes_ and the
    // received range say which bytes are real.
    bytes_.assign(size_t(length), 0);
    requestData(0);
}

// Clears the id along with the request, so chunks and completions of the old request still waiting
// on the main queue fail the id check and are dropped. A request that already finished is
// forgotten without telling the delegate.
void AVPlayerItem::cancelDataRequest() {
    if (!dataRequest_) return;
    auto request = dataRequest_;
    dataRequest_ = nullptr;
    dataRequestId_ = 0;
    if (request->isFinished()) return;
    request->cancel();
    auto asset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    Ref<AVAssetResourceLoader> loader = asset->resourceLoader();
    dispatch_async(loader->delegateQueue(), [loader, request] {
        if (auto delegate = loader->delegate()) delegate->didCancelLoadingRequest(*loader, request);
    });
}

// Replaces the current data request with one that runs from the offset to the end of the resource.
// The clamp needs a positive contentLength_; with a length of 1000, an offset of 1500 becomes 999
// and asks for one byte.
void AVPlayerItem::requestData(int64_t offset) {
    cancelDataRequest();
    offset = std::clamp<int64_t>(offset, 0, contentLength_ - 1);
    const uint64_t id = dataRequestId_ = nextRequestId_++;
    rangeStart_ = offset;
    // Only the run of this request starts over. Bytes from earlier requests stay in the buffer,
    // and prefixBytes_ still counts those that join up from the start.
    rangeReceived_ = 0;
    Weak<AVPlayerItem> weak = weakFrom(this);
    auto asset = std::dynamic_pointer_cast<AVURLAsset>(asset_);
    auto data = alloc<AVAssetResourceLoadingDataRequest>(
        offset, contentLength_ - offset, true, [weak, id](int64_t at, const NSData& bytes) {
            // The block runs after this callback has returned, so it takes its own copy of the
            // bytes and doesn't point into the delegate's data.
            std::vector<uint8_t> copy(bytes.bytes(), bytes.bytes() + bytes.length());
            dispatch_async(dispatch_get_main_queue(),
                           [weak, id, at, copy = std::move(copy)]() mutable {
                               if (auto self = weak.lock())
                                   self->dataArrived(id, at, std::move(copy));
                           });
        });
    auto request = alloc<AVAssetResourceLoadingRequest>(
        NSURLRequest::requestWithURL(asset->URL()), false, data,
        [weak, id](std::optional<NSError> error) {
            dispatch_async(dispatch_get_main_queue(), [weak, id, error] {
                if (auto self = weak.lock()) self->dataFinished(id, error);
            });
        });
    dataRequest_ = request;
    issue(request);
    updateStreamRanges();
}

void AVPlayerItem::dataArrived(uint64_t id, int64_t offset, std::vector<uint8_t> bytes) {
    if (id != dataRequestId_ || status_ == AVPlayerItemStatus::Failed) return;
    // A chunk that doesn't fit wholly inside the resource is dropped, which keeps the copy below
    // within bytes_.
    if (offset < 0 || offset + int64_t(bytes.size()) > contentLength_) return;
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    const int64_t end = offset + int64_t(bytes.size());
    // The data request delivers in order, so its run grows from its start.
    if (offset <= rangeStart_ + rangeReceived_)
        rangeReceived_ = std::max(rangeReceived_, end - rangeStart_);
    // The prefix grows only by chunks that touch or overlap it. With a prefix of 1000, a chunk
    // covering 800 to 1500 moves it to 1500, while one starting at 2000 leaves a gap and changes
    // nothing.
    if (offset <= prefixBytes_) prefixBytes_ = std::max(prefixBytes_, end);
    // The probe comes first because it can make the item ready; the ranges are then published in
    // the same call.
    if (status_ != AVPlayerItemStatus::ReadyToPlay) tryProbeStream(false);
    if (status_ == AVPlayerItemStatus::ReadyToPlay) updateStreamRanges();
}

void AVPlayerItem::dataFinished(uint64_t id, std::optional<NSError> error) {
    if (id != dataRequestId_) return;
    if (error) {
        fail(*error);
        return;
    }
    if (status_ != AVPlayerItemStatus::ReadyToPlay) tryProbeStream(true);
}

void AVPlayerItem::tryProbeStream(bool force) {
    if (prefixBytes_ <= 0) return;
    const bool complete = prefixBytes_ >= contentLength_;
    // Probing again costs a demuxer open: wait for the prefix to double.
    if (!force && !complete && prefixBytes_ < 2 * std::max<int64_t>(lastProbeAt_, 256)) return;
    // Sets the next threshold: after a probe at 600 bytes, the next unforced one waits for 1200.
    // The floor of 256 holds the first one back until 512 bytes are there.
    lastProbeAt_ = prefixBytes_;
    NSError error;
    info_ = platform::MediaBackend::probeBytes(bytes_.data(), size_t(prefixBytes_), &error);
    // A probe that opens but finds no positive duration counts as not readable yet, and its info
    // is discarded.
    if (info_ && info_->durationSeconds > 0) {
        becomeReady(info_->durationSeconds);
    } else if (complete || force) {
        info_.reset();
        // A failed probe is final only when every byte was there, since a shorter prefix may just
        // lack what the demuxer needs.
        if (complete) fail(error);
    } else {
        info_.reset();
    }
}

void AVPlayerItem::updateStreamRanges() {
    if (status_ != AVPlayerItemStatus::ReadyToPlay || contentLength_ <= 0) return;
    const double d = CMTimeGetSeconds(duration_);
    // Time is spread evenly over the bytes, an estimate. For 60 s in 6,000,000 bytes, a run of
    // 1,500,000 bytes from offset 3,000,000 is reported as 15 s starting at 30 s.
    const double perByte = d / double(contentLength_);
    std::vector<CMTimeRange> ranges;
    if (isFullyBuffered()) {
        ranges.push_back(CMTimeRangeMake(kCMTimeZero, duration_));
    } else if (rangeReceived_ > 0) {
        ranges.push_back(
            CMTimeRangeMake(CMTimeMakeWithSeconds(double(rangeStart_) * perByte, 600),
                            CMTimeMakeWithSeconds(double(rangeReceived_) * perByte, 600)));
    }
    // Observers are told only of a real change. There is at most one range, and equal sizes are
    // checked first, so index 0 exists on both sides when it is compared.
    if (ranges.size() != loadedTimeRanges_.size() ||
        (!ranges.empty() &&
         (CMTimeCompare(ranges[0].start, loadedTimeRanges_[0].start) != 0 ||
          CMTimeCompare(ranges[0].duration, loadedTimeRanges_[0].duration) != 0)))
        kvoSet("loadedTimeRanges", loadedTimeRanges_, std::move(ranges));
    updateBufferFlags();
}
