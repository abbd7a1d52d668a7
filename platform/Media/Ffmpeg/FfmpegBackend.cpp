/*
 * Probes media held in a file or in memory and decodes the one video frame that best fits a
 * requested time, using FFmpeg. Each call opens its own input and reads the media information
 * under the caller's limits before doing more, so calls share no decoding state. Failures fill the
 * error and come back as an empty optional. Callers can reach these functions, along with the
 * video export, through a constant table returned by a C-linkage function.
 */
#include "Media/Ffmpeg/FfmpegCodecs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Media/Ffmpeg/FfmpegInput.h"
#include "Media/Ffmpeg/FfmpegProbe.h"
#include "Media/Ffmpeg/FrameConvert.h"
#include "Media/MediaErrors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {

using detail::FfmpegInput;

namespace {

NSError mediaError(int64_t code, const std::string& what) {
    return NSError::make(AVFoundationErrorDomain, code, what);
}

// FFmpeg's free functions take the address of a pointer and null it. Here that only nulls the
// deleter's own parameter, which is enough because unique_ptr drops its copy itself.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

std::optional<MediaInfo> ffmpegProbeFile(const std::string& path, NSError* error,
                                         const MediaLimits& limits) {
    FfmpegInput input;
    std::string why;
    if (!input.openFile(path, why)) {
        setError(error, mediaError(AVErrorFileFormatNotRecognized, "cannot open media: " + why));
        return std::nullopt;
    }
    auto info = detail::readMediaInfo(input.format(), limits, why);
    // Both failures carry the same code; only the text tells an input that did not open from one
    // whose information was refused.
    if (!info) setError(error, mediaError(AVErrorFileFormatNotRecognized, why));
    return info;
}

std::optional<MediaInfo> ffmpegProbeBytes(const uint8_t* data, size_t size, NSError* error,
                                          const MediaLimits& limits) {
    FfmpegInput input;
    std::string why;
    if (!input.openBytes(data, size, why)) {
        setError(error, mediaError(AVErrorFileFormatNotRecognized, "cannot read media: " + why));
        return std::nullopt;
    }
    auto info = detail::readMediaInfo(input.format(), limits, why);
    if (!info) setError(error, mediaError(AVErrorFileFormatNotRecognized, why));
    return info;
}

std::optional<MediaFrame> ffmpegFrameAtTime(const std::string& path, const FrameRequest& request,
                                            NSError* error, const MediaLimits& limits) {
    FfmpegInput input;
    std::string why;
    if (!input.openFile(path, why)) {
        setError(error, mediaError(AVErrorFileFormatNotRecognized, "cannot open media: " + why));
        return std::nullopt;
    }
    AVFormatContext* fmt = input.format();
    auto info = detail::readMediaInfo(fmt, limits, why);
    if (!info) {
        setError(error, mediaError(AVErrorFileFormatNotRecognized, why));
        return std::nullopt;
    }
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        setError(error, mediaError(AVErrorDecodeFailed, "no decodable video track"));
        return std::nullopt;
    }
    AVStream* st = fmt->streams[index];
    std::unique_ptr<AVCodecContext, CodecDeleter> dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) {
        setError(error, mediaError(AVErrorDecodeFailed, "cannot set up the decoder"));
        return std::nullopt;
    }
    // One thread: thumbnails are single frames, and the result stays the
    // same from run to run.
    dec->thread_count = 1;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) {
        setError(error, mediaError(AVErrorDecodeFailed, "cannot open the decoder"));
        return std::nullopt;
    }

    // Negative times become 0, and so does NaN, as its comparison with 0 is false.
    const double target = std::max(0.0, request.seconds);
    int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    // Stream timestamps need not begin at zero, so the start is added. With a time base of
    // 1/90000, a start of 3000 and a target of 2 s, ts is 3000 + 180000 = 183000.
    int64_t ts = start + int64_t(std::llround(target / av_q2d(st->time_base)));
    // Seeking backward lands at or before ts, so the decoder can run forward to the target. If
    // that fails, the search falls back to the stream's start.
    if (av_seek_frame(fmt, index, ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(fmt, index, start, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketDeleter> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> best(av_frame_alloc());
    bool haveBest = false, done = false, eof = false;
    int decoded = 0;
    // Keeps the last frame starting at or before the target; the first
    // frame past it ends the search.
    auto drain = [&]() -> bool {
        while (true) {
            int rc = avcodec_receive_frame(dec.get(), frame.get());
            // Neither code is a failure: the decoder wants another packet, or it has been flushed
            // dry.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The count runs across all packets of this call, including frames decoded only to get
            // from the seek point to the target.
            if (++decoded > limits.maxFramesPerSeek) return false;
            int64_t pts = frame->best_effort_timestamp;
            double at = pts == AV_NOPTS_VALUE ? 0 : detail::streamSeconds(st, pts);
            // For a target of 0.1 s, frames at 0, 0.04 and 0.08 replace one another and the one at
            // 0.12 ends the search, leaving 0.08. A first frame is kept even when it lies past the
            // target. The 1e-9 absorbs rounding.
            if (at <= target + 1e-9 || !haveBest) {
                // Moving a reference overwrites the destination without releasing it, so the
                // earlier best frame must be released first or it leaks.
                av_frame_unref(best.get());
                av_frame_move_ref(best.get(), frame.get());
                haveBest = true;
                if (at >= target - 1e-9) done = true;
            } else {
                done = true;
            }
            av_frame_unref(frame.get());
            if (done) return true;
        }
    };
    while (!done && !eof) {
        int rc = av_read_frame(fmt, pkt.get());
        if (rc < 0) {
            eof = true;
            // A null packet starts the flush, so the drain below still gets frames the decoder
            // held back for reordering.
            avcodec_send_packet(dec.get(), nullptr);
        } else if (pkt->stream_index != index) {
            av_packet_unref(pkt.get());
            continue;
        } else {
            rc = avcodec_send_packet(dec.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (rc < 0 && rc != AVERROR(EAGAIN)) continue;  // a damaged packet: skip it
        }
        if (!drain()) {
            setError(error,
                     mediaError(AVErrorDecodeFailed, decoded > limits.maxFramesPerSeek
                                                         ? "too many frames to reach the time"
                                                         : "decoding failed"));
            return std::nullopt;
        }
    }
    // A target past the end is no error, since best then holds the last frame decoded.
    if (!haveBest) {
        setError(error, mediaError(AVErrorDecodeFailed, "no frame decoded"));
        return std::nullopt;
    }
    MediaFrame out;
    int64_t pts = best->best_effort_timestamp;
    out.actualSeconds = pts == AV_NOPTS_VALUE ? 0 : std::max(0.0, detail::streamSeconds(st, pts));
    detail::FrameLayout layout;
    layout.rotationDegrees = request.applyTransform ? info->rotationDegrees : 0;
    // A zero numerator means the ratio is unknown; the layout then keeps its default.
    if (request.applyAspectRatio && best->sample_aspect_ratio.num > 0 &&
        best->sample_aspect_ratio.den > 0)
        layout.pixelAspect = av_q2d(best->sample_aspect_ratio);
    layout.maximumSize = request.maximumSize;
    out.image = detail::convertFrame(best.get(), layout);
    if (!out.image) {
        setError(error, mediaError(AVErrorDecodeFailed, "cannot convert the frame"));
        return std::nullopt;
    }
    return out;
}

}  // namespace platform

// The table is built on the first call and lives until the program ends, so callers must not free
// it. Its entries are positional and must follow the field order of MediaCodecs.
extern "C" const platform::MediaCodecs* pc_media_codecs() {
    static const platform::MediaCodecs codecs{platform::ffmpegProbeFile, platform::ffmpegProbeBytes,
                                              platform::ffmpegFrameAtTime,
                                              platform::ffmpegExportVideo};
    return &codecs;
}
