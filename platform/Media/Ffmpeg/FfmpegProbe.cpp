/*
 * Turns an opened demuxer into a MediaInfo, refusing media whose picture size, frame count or
 * duration is outside the given limits. readMediaInfo picks the best video and audio tracks and
 * takes the turn from streamRotation and the keyframe times from streamSeconds. The demuxer must
 * already have read its stream details.
 */
#include "Media/Ffmpeg/FfmpegProbe.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace platform::detail {

namespace {

// Enough keyframes for a long clip's seek points; a hostile index could
// list millions.
constexpr int kMaxKeyframes = 100000;

}  // namespace

int streamRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A rotation matrix has nine 32-bit entries; without a complete one the picture counts as
    // unturned.
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // The result is NaN for a matrix that cannot be read as a turn, and that could not be rounded.
    if (std::isnan(ccw)) return 0;
    // The matrix turns counter-clockwise; round to the nearest quarter turn.
    long quarter = std::lround(-ccw / 90.0);
    // The remainder can be negative in C++, so 4 is added to bring it into 0 to 3. An angle of 90
    // gives quarter -1, then 3, so 270 degrees clockwise; -90 gives 90.
    int degrees = int(((quarter % 4) + 4) % 4) * 90;
    return degrees;
}

double streamSeconds(const AVStream* stream, int64_t pts) {
    // A stream without a known start counts from 0. At a time base of 1/90000 with start 3000, a
    // pts of 93000 is 1.0 second.
    int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return double(pts - start) * av_q2d(stream->time_base);
}

std::optional<MediaInfo> readMediaInfo(AVFormatContext* fmt, const MediaLimits& limits,
                                       std::string& why) {
    MediaInfo info;
    int videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    info.hasVideo = videoIndex >= 0;
    info.hasAudio = audioIndex >= 0;
    if (!info.hasVideo && !info.hasAudio) {
        why = "no audio or video track";
        return std::nullopt;
    }
    // Stays 0 when neither the container nor the video stream gives a length, and 0 passes the
    // check below.
    double duration = 0;
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        duration = double(fmt->duration) / AV_TIME_BASE;
    if (info.hasVideo) {
        const AVStream* st = fmt->streams[videoIndex];
        info.width = st->codecpar->width;
        info.height = st->codecpar->height;
        if (info.width <= 0 || info.height <= 0 || info.width > limits.maxDimension ||
            info.height > limits.maxDimension) {
            why = "picture size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                  " outside the limits";
            return std::nullopt;
        }
        info.rotationDegrees = streamRotation(st);
        // The average rate counts the last frame's start as the end, which
        // skews short clips; the base rate is the one the stream declares.
        AVRational rate = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
        info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        info.frameCount = st->nb_frames;
        // Zero passes too: containers that store no frame count report it that way.
        if (info.frameCount < 0 || info.frameCount > limits.maxFrameCount) {
            why = "frame count outside the limits";
            return std::nullopt;
        }
        if (duration <= 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0)
            duration = double(st->duration) * av_q2d(st->time_base);
        int entries = avformat_index_get_entries_count(st);
        // The cap counts the keyframes collected, not the index entries looked at.
        for (int i = 0; i < entries && int(info.keyframeTimes.size()) < kMaxKeyframes; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(st), i);
            if (e && (e->flags & AVINDEX_KEYFRAME))
                info.keyframeTimes.push_back(streamSeconds(st, e->timestamp));
        }
    }
    // Written as a negated comparison so that NaN is refused as well.
    if (!(duration >= 0) || duration > limits.maxDurationSeconds) {
        why = "duration outside the limits";
        return std::nullopt;
    }
    info.durationSeconds = duration;
    return info;
}

}  // namespace platform::detail
