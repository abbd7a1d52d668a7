/*
 * Opens a media file or a byte buffer as an FFmpeg demuxer and reads enough of it to know its
 * streams. openFile and openBytes prepare the context and both end in finishOpen, which applies
 * the format and protocol restrictions. For bytes, FFmpeg calls readMemory and seekMemory, which
 * share the position kept in Memory. An object is meant for one open call; the destructor releases
 * what that call left behind, even if it failed halfway.
 */
#include "Media/Ffmpeg/FfmpegInput.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace platform::detail {

namespace {

// ISO base media (MP4, MOV, 3GP) is what phones record; Matroska/WebM is the
// one other container a shared clip arrives in.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
constexpr int kIoBufferSize = 32 * 1024;

// Copies at most what is left and reports the end with AVERROR_EOF, as FFmpeg expects, not with 0.
// With 100000 bytes, position 98304 and a 32768-byte request, it returns 1696; the next call
// reports the end.
int readMemory(void* opaque, uint8_t* buf, int bufSize) {
    auto* m = static_cast<FfmpegInput::Memory*>(opaque);
    size_t left = m->size - m->pos;
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, size_t(bufSize));
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return int(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<FfmpegInput::Memory*>(opaque);
    // With this flag FFmpeg only asks for the total size, so the position must not move.
    if (whence & AVSEEK_SIZE) return int64_t(m->size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = int64_t(m->pos);
            break;
        case SEEK_END:
            base = int64_t(m->size);
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Bounding the offset before the addition keeps `base + offset` from overflowing.
    if (offset > int64_t(m->size) || offset < -int64_t(m->size)) return AVERROR(EINVAL);
    int64_t target = base + offset;
    // A target equal to the size is allowed, and the next read then reports the end. With size 100
    // and position 40, a relative seek of -50 gives -10 and is refused, leaving the position at
    // 40.
    if (target < 0 || target > int64_t(m->size)) return AVERROR(EINVAL);
    m->pos = size_t(target);
    return target;
}

}  // namespace

std::string ffmpegErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

void quietFfmpegLog() {
    // The initialiser of a static local runs once, even when several threads get here together.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

FfmpegInput::~FfmpegInput() {
    // The demuxer goes first because it still refers to `io_`. Closing it does not free I/O
    // supplied by the caller, so that is done next.
    if (fmt_) avformat_close_input(&fmt_);
    if (io_) {
        // Freed through the context, since FFmpeg may have replaced the buffer it was first given.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

bool FfmpegInput::openFile(const std::string& path, std::string& why) {
    quietFfmpegLog();
    fmt_ = avformat_alloc_context();
    if (!fmt_) {
        why = "out of memory";
        return false;
    }
    return finishOpen(path.c_str(), why);
}

bool FfmpegInput::openBytes(const uint8_t* data, size_t size, std::string& why) {
    quietFfmpegLog();
    if (!data || size == 0) {
        why = "no data";
        return false;
    }
    // Held on the heap so that the address given to the callbacks stays valid for as long as this
    // object lives.
    memory_ = std::make_unique<Memory>(Memory{data, size, 0});
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        why = "out of memory";
        return false;
    }
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, memory_.get(), readMemory, nullptr,
                             seekMemory);
    if (!io_) {
        // Without a context to own it, the buffer still has to be freed here.
        av_free(buffer);
        why = "out of memory";
        return false;
    }
    fmt_ = avformat_alloc_context();
    if (!fmt_) {
        why = "out of memory";
        return false;
    }
    fmt_->pb = io_;
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return finishOpen(nullptr, why);
}

bool FfmpegInput::finishOpen(const char* url, std::string& why) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    // Reading a byte buffer needs no protocol at all.
    av_dict_set(&options, "protocol_whitelist", url ? "file" : "", 0);
    int rc = avformat_open_input(&fmt_, url ? url : "", nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        fmt_ = nullptr;
        why = ffmpegErrorText(rc);
        return false;
    }
    // Reads some packets to fill in stream details the header may lack. If this fails, `fmt_`
    // stays set and the destructor closes it.
    rc = avformat_find_stream_info(fmt_, nullptr);
    if (rc < 0) {
        why = ffmpegErrorText(rc);
        return false;
    }
    return true;
}

}  // namespace platform::detail
