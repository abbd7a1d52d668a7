/*
 * Generates a short MP4 clip for the media tests: three colour bars with a white square crossing
 * them, and optionally a sine tone. After setting up the muxer and encoders, writeTestVideo draws,
 * converts and encodes one picture at a time, each followed by the sound that belongs to it, while
 * drain moves finished packets into the file. Both encoders share one frame and one packet, so
 * each use must finish before the next begins. The header has to precede the first packet, and the
 * trailer has to follow the flushing of the encoders.
 */
#include "platform/Media/TestVideo.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform::testing {

namespace {

// Owns the FFmpeg objects, so that any early return releases them. It must not be copied, as both
// copies would free the same pointers. The two streams belong to fmt and are freed with it.
struct Output {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    ~Output() {
        // These calls accept null, so the destructor also works when setup stopped halfway.
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) {
            // The file handle is reached through fmt, so it must be closed before the context is
            // freed.
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

// Has to run after each frame sent, and after the flush, to pass on whatever packets the encoder
// has ready.
bool drain(Output& o, AVCodecContext* enc, AVStream* st, std::string& why) {
    while (true) {
        int rc = avcodec_receive_packet(enc, o.pkt);
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both are a
        // normal end.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            why = "encoding failed";
            return false;
        }
        // Each video frame lasts one tick, so the last one counts too.
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO && o.pkt->duration == 0) o.pkt->duration = 1;
        // Timestamps go from encoder ticks to stream ticks, since the muxer may change the
        // stream's time base when it writes the header. Tick 3 at 1/30 becomes 1536 at 1/15360.
        // The duration is filled in before this because it is counted in encoder ticks.
        av_packet_rescale_ts(o.pkt, enc->time_base, st->time_base);
        o.pkt->stream_index = st->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be reused
        // without an unref.
        if (av_interleaved_write_frame(o.fmt, o.pkt) < 0) {
            why = "writing failed";
            return false;
        }
    }
}

// The bars and the moving square for frame `i` of `count`, as BGRA.
void drawPattern(std::vector<uint8_t>& bgra, int w, int h, int i, int count) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
            // Integer division splits the width in thirds: at 320, columns 0 to 106 are band 0,
            // 107 to 213 band 1 and the rest band 2.
            int band = x * 3 / w;
            // Bytes are in the order blue, green, red, alpha, so band 0 is red and band 2 is blue.
            p[0] = band == 2 ? 255 : 0;
            p[1] = band == 1 ? 255 : 0;
            p[2] = band == 0 ? 255 : 0;
            p[3] = 255;
        }
    }
    // For 320x240 the side is 30. The picture must be at least as large as the square in both
    // directions, or the writes below leave the buffer.
    int side = std::max(4, h / 8);
    // The square starts at the left edge and touches the right one in the last frame: with 60
    // frames at width 320, frame 59 gives 290 * 59 / 59 = 290. A single frame would divide by
    // zero, hence the test.
    int x0 = count > 1 ? (w - side) * i / (count - 1) : 0;
    int y0 = (h - side) / 2;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) std::memset(&bgra[(size_t(y) * w + x) * 4], 255, 4);
}

}  // namespace

bool writeTestVideo(const std::string& path, const TestVideoSpec& spec, std::string& why) {
    // This level applies to FFmpeg logging in the whole process, not just to this call.
    av_log_set_level(AV_LOG_QUIET);
    Output o;
    if (avformat_alloc_output_context2(&o.fmt, nullptr, "mp4", path.c_str()) < 0) {
        why = "no mp4 muxer";
        return false;
    }
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!vcodec) {
        why = "no H.264 encoder";
        return false;
    }
    o.video = avcodec_alloc_context3(vcodec);
    o.video->width = spec.width;
    o.video->height = spec.height;
    o.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a tick of one frame, the loop can use the frame number as the timestamp.
    o.video->time_base = AVRational{1, spec.fps};
    o.video->framerate = AVRational{spec.fps, 1};
    o.video->gop_size = spec.gop;
    // Without B-frames the packets leave the encoder in display order.
    o.video->max_b_frames = 0;
    o.video->thread_count = 1;
    // MP4 keeps the codec setup data in its header instead of in the stream. The flag only works
    // if set before the encoder is opened.
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(o.video->priv_data, "preset", "ultrafast", 0);
    // Fixed keyframe spacing, so seek tests know where the keyframes are.
    av_opt_set(o.video->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(o.video, vcodec, nullptr) < 0) {
        why = "cannot open the H.264 encoder";
        return false;
    }
    o.vst = avformat_new_stream(o.fmt, nullptr);
    // Copied after opening, because the encoder produces its setup data then.
    avcodec_parameters_from_context(o.vst->codecpar, o.video);
    o.vst->time_base = o.video->time_base;
    if (spec.rotationDegrees != 0) {
        auto* m = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(o.vst, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        // This FFmpeg's mp4 muxer stores the matrix as given while its
        // demuxer reads the file's matrix transposed: pass the transpose
        // (the opposite turn) so the file holds what a phone would write.
        av_display_rotation_set(m, double(spec.rotationDegrees));
    }
    if (spec.audio) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        o.audio = avcodec_alloc_context3(acodec);
        o.audio->sample_rate = 44100;
        o.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&o.audio->ch_layout, 1);
        o.audio->bit_rate = 64000;
        o.audio->time_base = AVRational{1, 44100};
        if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER)
            o.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(o.audio, acodec, nullptr) < 0) {
            why = "cannot open the AAC encoder";
            return false;
        }
        o.ast = avformat_new_stream(o.fmt, nullptr);
        avcodec_parameters_from_context(o.ast->codecpar, o.audio);
        o.ast->time_base = o.audio->time_base;
    }
    if (avio_open(&o.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        why = "cannot write " + path;
        return false;
    }
    AVDictionary* opts = nullptr;
    if (spec.faststart) av_dict_set(&opts, "movflags", "+faststart", 0);
    int rc = avformat_write_header(o.fmt, &opts);
    // The muxer leaves the options it did not use in the dictionary, so it is freed whether or not
    // the header was written.
    av_dict_free(&opts);
    if (rc < 0) {
        why = "cannot write the header";
        return false;
    }
    o.frame = av_frame_alloc();
    o.pkt = av_packet_alloc();

    const int frames = int(std::lround(spec.seconds * spec.fps));
    std::vector<uint8_t> bgra(size_t(spec.width) * spec.height * 4);
    o.sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int samples = int(std::lround(spec.seconds * 44100));
    int audioDone = 0;
    // One pass more than there are frames: the last one flushes the video encoder and writes the
    // remaining audio.
    for (int i = 0; i <= frames; ++i) {
        if (i < frames) {
            // The shared frame may still hold audio or the previous picture. Dropping that and
            // taking a new buffer avoids drawing over data the encoder may still refer to.
            av_frame_unref(o.frame);
            o.frame->format = AV_PIX_FMT_YUV420P;
            o.frame->width = spec.width;
            o.frame->height = spec.height;
            av_frame_get_buffer(o.frame, 0);
            drawPattern(bgra, spec.width, spec.height, i, frames);
            const uint8_t* src[1] = {bgra.data()};
            int srcStride[1] = {spec.width * 4};
            sws_scale(o.sws, src, srcStride, 0, spec.height, o.frame->data, o.frame->linesize);
            o.frame->pts = i;
            rc = avcodec_send_frame(o.video, o.frame);
        } else {
            rc = avcodec_send_frame(o.video, nullptr);
        }
        if (rc < 0 || !drain(o, o.video, o.vst, why)) return false;
        // Audio up to the video's time, in the encoder's frame size.
        const int upTo = i < frames ? int(int64_t(i + 1) * 44100 / spec.fps) : samples;
        // Audio is sent in whole encoder frames, so it may run slightly ahead: at 30 fps the first
        // picture asks for 1470 samples, which takes two blocks of 1024.
        while (o.audio && audioDone < std::min(upTo, samples)) {
            const int n = std::min(o.audio->frame_size, samples - audioDone);
            av_frame_unref(o.frame);
            o.frame->format = AV_SAMPLE_FMT_FLTP;
            // The buffer is allocated for a full block even if fewer samples remain; the count is
            // lowered to n once the rest is zeroed. Two seconds are 88200 samples, so with blocks
            // of 1024 the last holds 136.
            o.frame->nb_samples = o.audio->frame_size;
            av_channel_layout_copy(&o.frame->ch_layout, &o.audio->ch_layout);
            o.frame->sample_rate = 44100;
            av_frame_get_buffer(o.frame, 0);
            auto* data = reinterpret_cast<float*>(o.frame->data[0]);
            // The phase counts from the start of the clip, not of the block, so the 440 Hz tone
            // has no jumps between blocks.
            for (int s = 0; s < o.audio->frame_size; ++s)
                data[s] = s < n ? float(0.5 * std::sin(2 * M_PI * 440 * (audioDone + s) / 44100.0))
                                : 0.0f;
            o.frame->nb_samples = n;
            o.frame->pts = audioDone;
            audioDone += n;
            if (avcodec_send_frame(o.audio, o.frame) < 0 || !drain(o, o.audio, o.ast, why))
                return false;
        }
    }
    if (o.audio) {
        // The encoder holds samples back, so a null frame is needed to get the last packets before
        // the trailer is written.
        avcodec_send_frame(o.audio, nullptr);
        if (!drain(o, o.audio, o.ast, why)) return false;
    }
    // The trailer completes the index, without which the MP4 cannot be played.
    if (av_write_trailer(o.fmt) < 0) {
        why = "cannot finish the file";
        return false;
    }
    return true;
}

}  // namespace platform::testing
