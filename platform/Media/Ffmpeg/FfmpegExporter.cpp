/*
 * Transcodes the video track of a media file, together with its sound if that can be decoded, into
 * a new H.264 and AAC mp4. ffmpegExportVideo hands run a Job, which holds the state the other
 * functions share. run sets up the tracks, writes the header, then sends each packet of a chosen
 * track through decodeAndEncode to encodeVideo or encodeAudio, and writePackets passes the encoded
 * packets to the muxer. Once the source ends, the decoders and encoders are flushed before the
 * trailer is written. Tracks have to be added before the header, because the muxer fixes its
 * layout there.
 */
#include "Media/Ffmpeg/FfmpegCodecs.h"
#include "Media/MediaExporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Media/Ffmpeg/FfmpegInput.h"
#include "Media/Ffmpeg/FfmpegProbe.h"
#include "Media/MediaErrors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr int kAudioRate = 44100;

NSError exportError(int64_t code, const std::string& what) {
    return NSError::make(AVFoundationErrorDomain, code, what);
}

// Every FFmpeg object of one export, freed together.
struct Job {
    // Declared first, so it is destroyed last: the demuxer closes only after the destructor body
    // has freed the decoders and the output.
    detail::FfmpegInput input;
    AVFormatContext* out = nullptr;
    AVCodecContext* vdec = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* adec = nullptr;
    AVCodecContext* aenc = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    // One picture buffer, reused for every video frame that goes to the encoder.
    AVFrame* scaled = nullptr;
    AVFrame* audioOut = nullptr;
    AVPacket* pkt = nullptr;
    AVPacket* outPkt = nullptr;
    // Stream indexes in the source; -1 means there is no such track, and run also sets `ain` back
    // to -1 when the sound has to be dropped.
    int vin = -1, ain = -1;
    // Both output streams belong to `out` and are freed with it.
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    // Samples per channel already sent to the AAC encoder, which is also the timestamp of the next
    // audio frame.
    int64_t audioSamplesWritten = 0;
    int64_t videoStart = 0, audioStart = 0;

    // Runs after a failure at any stage of the setup, so any of these pointers may still be null.
    ~Job() {
        av_packet_free(&outPkt);
        av_packet_free(&pkt);
        av_frame_free(&audioOut);
        av_frame_free(&scaled);
        av_frame_free(&frame);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&swr);
        sws_freeContext(sws);
        avcodec_free_context(&aenc);
        avcodec_free_context(&adec);
        avcodec_free_context(&venc);
        avcodec_free_context(&vdec);
        if (out) {
            // Freeing the output context does not close its file, so the file is closed first,
            // while `out` still leads to it.
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }
};

// Returns an opened decoder that the caller owns, or null when the codec is unknown or does not
// open; a half-built context is freed here.
AVCodecContext* openDecoder(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    return ctx;
}

// Takes out all the packets the encoder has ready. EAGAIN means it wants more frames and EOF that
// it is fully flushed; both count as success. Call it after each frame sent, so that the encoder
// has room for the next one.
bool writePackets(Job& job, AVCodecContext* enc, AVStream* st) {
    while (true) {
        int rc = avcodec_receive_packet(enc, job.outPkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // The muxer may have picked another time base for the stream when the header was written.
        // With an encoder at 1/30000 and a stream at 1/90000, a timestamp of 1001 becomes 3003.
        av_packet_rescale_ts(job.outPkt, enc->time_base, st->time_base);
        job.outPkt->stream_index = st->index;
        // This call takes over the packet's data and leaves outPkt blank, ready for the next
        // round. It also orders audio and video packets by time, which matters as the two encoders
        // deliver at different moments.
        if (av_interleaved_write_frame(job.out, job.outPkt) < 0) return false;
    }
}

// Scales one decoded picture to the output size and encodes it. A null frame instead tells the
// encoder that no more will come and collects the packets it still holds, so it must be the last
// call.
bool encodeVideo(Job& job, const AVFrame* decoded) {
    if (!decoded) {
        avcodec_send_frame(job.venc, nullptr);
        return writePackets(job, job.venc, job.vst);
    }
    // The scaler is built from the first decoded frame, since the source's pixel format is taken
    // from the frame itself.
    if (!job.sws) {
        job.sws = sws_getContext(decoded->width, decoded->height, AVPixelFormat(decoded->format),
                                 job.venc->width, job.venc->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr);
        if (!job.sws) return false;
    }
    // The encoder can keep a reference to the previous picture for its lookahead. This gives
    // `scaled` a fresh buffer in that case, so that scaling does not overwrite a picture still
    // waiting to be encoded.
    if (av_frame_make_writable(job.scaled) < 0) return false;
    sws_scale(job.sws, decoded->data, decoded->linesize, 0, decoded->height, job.scaled->data,
              job.scaled->linesize);
    // For a video that starts at 3000, a frame stamped 9000 is encoded with timestamp 6000.
    int64_t pts = decoded->best_effort_timestamp;
    // The encoder counts in the source's time base, from the video's start.
    job.scaled->pts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts - job.videoStart;
    // Leaves the choice of the frame type, key frame or not, to the encoder.
    job.scaled->pict_type = AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(job.venc, job.scaled) < 0) return false;
    return writePackets(job, job.venc, job.vst);
}

// Sends whole encoder frames from the FIFO; at the end also the remainder.
bool drainAudioFifo(Job& job, bool flush) {
    // AAC takes frames of a fixed length; 1024 is the fallback for an encoder that names none.
    const int size = job.aenc->frame_size > 0 ? job.aenc->frame_size : 1024;
    // With a size of 1024 and 2500 samples queued, two frames go out with timestamps 0 and 1024,
    // and 452 samples wait for more sound. If the source ends there, the flush sends those 452 as
    // a short last frame with timestamp 2048.
    while (av_audio_fifo_size(job.fifo) >= size || (flush && av_audio_fifo_size(job.fifo) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(job.fifo));
        // The encoder may still hold the last frame's buffer, so that reference is dropped and a
        // new buffer is allocated for each frame.
        av_frame_unref(job.audioOut);
        job.audioOut->nb_samples = n;
        job.audioOut->format = job.aenc->sample_fmt;
        job.audioOut->sample_rate = job.aenc->sample_rate;
        if (av_channel_layout_copy(&job.audioOut->ch_layout, &job.aenc->ch_layout) < 0 ||
            av_frame_get_buffer(job.audioOut, 0) < 0)
            return false;
        if (av_audio_fifo_read(job.fifo, reinterpret_cast<void**>(job.audioOut->data), n) < n)
            return false;
        // Timestamps count the samples written, in units of 1/44100 second, and do not come from
        // the source packets.
        job.audioOut->pts = job.audioSamplesWritten;
        job.audioSamplesWritten += n;
        if (avcodec_send_frame(job.aenc, job.audioOut) < 0) return false;
        if (!writePackets(job, job.aenc, job.ast)) return false;
    }
    if (flush) {
        avcodec_send_frame(job.aenc, nullptr);
        return writePackets(job, job.aenc, job.ast);
    }
    return true;
}

// Converts decoded sound to the encoder's rate, format and channels and queues it. The FIFO is
// needed because frame lengths do not match: 1024 samples at 48000 Hz become about 941 at 44100
// Hz, while the encoder wants its own fixed size. A null frame empties the resampler, then the
// FIFO, then the encoder.
bool encodeAudio(Job& job, const AVFrame* decoded) {
    uint8_t** converted = nullptr;
    int linesize = 0;
    // An upper bound that includes samples the resampler still holds from earlier calls;
    // swr_convert returns the real number.
    const int maxOut = decoded ? int(swr_get_out_samples(job.swr, decoded->nb_samples))
                               : int(swr_get_out_samples(job.swr, 0));
    if (maxOut > 0) {
        if (av_samples_alloc_array_and_samples(&converted, &linesize,
                                               job.aenc->ch_layout.nb_channels, maxOut,
                                               job.aenc->sample_fmt, 0) < 0)
            return false;
        int got =
            swr_convert(job.swr, converted, maxOut,
                        decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                        decoded ? decoded->nb_samples : 0);
        bool ok = got >= 0 &&
                  av_audio_fifo_write(job.fifo, reinterpret_cast<void**>(converted), got) >= got;
        // The samples sit in one block that the first pointer leads to, so that block is freed
        // before the array of pointers.
        av_freep(&converted[0]);
        av_freep(&converted);
        if (!ok) return false;
    }
    return drainAudioFifo(job, decoded == nullptr);
}

// Decodes what the packet (or the flush, for nullptr) releases and encodes it.
bool decodeAndEncode(Job& job, AVCodecContext* dec, const AVPacket* pkt, bool video) {
    int rc = avcodec_send_packet(dec, pkt);
    // A packet the decoder rejects is skipped and the export goes on, but a failed flush (null
    // packet) ends it.
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return pkt != nullptr;  // skip damage
    // One packet may release no frame or several. Reading until EAGAIN also makes sure the decoder
    // can accept the next packet.
    while (true) {
        rc = avcodec_receive_frame(dec, job.frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        bool ok = video ? encodeVideo(job, job.frame) : encodeAudio(job, job.frame);
        av_frame_unref(job.frame);
        if (!ok) return false;
    }
}

// Opens the source decoder and the H.264 encoder and adds the output's video track. Some failures
// return false without setting an error; run then fills in a general one.
bool setUpVideo(Job& job, const MediaInfo& info, const ExportRequest& request, NSError* error) {
    AVStream* in = job.input.format()->streams[job.vin];
    job.vdec = openDecoder(in);
    if (!job.vdec) {
        setError(error, exportError(AVErrorDecodeFailed, "the source video cannot be decoded"));
        return false;
    }
    const AVCodec* h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) {
        setError(error, exportError(AVErrorEncoderNotFound,
                                    "this FFmpeg has no H.264 encoder (libx264 missing)"));
        return false;
    }
    job.venc = avcodec_alloc_context3(h264);
    int w = 0, h = 0;
    MediaExporter::outputSize(info.width, info.height, info.rotationDegrees, request.maxWidth,
                              request.maxHeight, w, h);
    job.venc->width = w;
    job.venc->height = h;
    job.venc->pix_fmt = AV_PIX_FMT_YUV420P;
    // Sharing the source's time base lets encodeVideo pass timestamps on without converting them,
    // and keeps an uneven frame rate as it is.
    job.venc->time_base = in->time_base;
    AVRational rate = av_guess_frame_rate(job.input.format(), in, nullptr);
    if (rate.num > 0 && rate.den > 0) job.venc->framerate = rate;
    job.venc->sample_aspect_ratio = AVRational{1, 1};
    job.venc->thread_count = 2;
    // mp4 keeps the codec headers once in the file header instead of in the packets. The flag only
    // works if set before the encoder is opened.
    if (job.out->oformat->flags & AVFMT_GLOBALHEADER)
        job.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These are the H.264 encoder's private options. The results are not checked, so an encoder
    // without them carries on with its own settings.
    av_opt_set(job.venc->priv_data, "preset", "veryfast", 0);
    av_opt_set(job.venc->priv_data, "crf", "23", 0);
    if (avcodec_open2(job.venc, h264, nullptr) < 0) {
        setError(error, exportError(AVErrorEncoderNotFound, "the H.264 encoder did not open"));
        return false;
    }
    job.vst = avformat_new_stream(job.out, nullptr);
    // Has to follow avcodec_open2, which produces the codec headers that are copied here.
    avcodec_parameters_from_context(job.vst->codecpar, job.venc);
    job.vst->time_base = job.venc->time_base;
    if (info.rotationDegrees != 0) {
        // The display turn travels with the track. This FFmpeg's mp4 muxer
        // stores the matrix it is given while its demuxer reads the file's
        // matrix transposed, so the turn is written as its opposite.
        auto* dst = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(job.vst, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (dst) av_display_rotation_set(dst, double(info.rotationDegrees));
    }
    job.scaled = av_frame_alloc();
    job.scaled->format = AV_PIX_FMT_YUV420P;
    job.scaled->width = w;
    job.scaled->height = h;
    if (av_frame_get_buffer(job.scaled, 0) < 0) return false;
    job.videoStart = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
    return true;
}

// False has two meanings, told apart by `error`: with a code set the whole export fails, without
// one run goes on with the picture alone.
bool setUpAudio(Job& job, NSError* error) {
    AVStream* in = job.input.format()->streams[job.ain];
    job.adec = openDecoder(in);
    if (!job.adec) return false;  // the video goes out without sound
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) {
        setError(error, exportError(AVErrorEncoderNotFound, "this FFmpeg has no AAC encoder"));
        return false;
    }
    job.aenc = avcodec_alloc_context3(aac);
    job.aenc->sample_rate = kAudioRate;
    job.aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // Mono stays mono and anything wider is mixed down to stereo: 6 channels become 2.
    av_channel_layout_default(&job.aenc->ch_layout,
                              std::clamp(job.adec->ch_layout.nb_channels, 1, 2));
    job.aenc->bit_rate = 96000;
    job.aenc->time_base = AVRational{1, kAudioRate};
    if (job.out->oformat->flags & AVFMT_GLOBALHEADER)
        job.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(job.aenc, aac, nullptr) < 0) return false;
    job.ast = avformat_new_stream(job.out, nullptr);
    avcodec_parameters_from_context(job.ast->codecpar, job.aenc);
    job.ast->time_base = job.aenc->time_base;
    if (swr_alloc_set_opts2(&job.swr, &job.aenc->ch_layout, job.aenc->sample_fmt,
                            job.aenc->sample_rate, &job.adec->ch_layout, job.adec->sample_fmt,
                            job.adec->sample_rate, 0, nullptr) < 0 ||
        swr_init(job.swr) < 0)
        return false;
    // 4096 is just the starting size; the FIFO grows when more is written to it.
    job.fifo = av_audio_fifo_alloc(job.aenc->sample_fmt, job.aenc->ch_layout.nb_channels, 4096);
    job.audioOut = av_frame_alloc();
    return job.fifo && job.audioOut;
}

// Does the whole export and returns at the first failure. Cleaning up is left to Job's destructor,
// and removing a partial file to ffmpegExportVideo.
bool run(Job& job, const ExportRequest& request, NSError* error, const MediaLimits& limits) {
    std::string why;
    if (!job.input.openFile(request.sourcePath, why)) {
        setError(error,
                 exportError(AVErrorFileFormatNotRecognized, "cannot open the source: " + why));
        return false;
    }
    AVFormatContext* fmt = job.input.format();
    auto info = detail::readMediaInfo(fmt, limits, why);
    if (!info || !info->hasVideo) {
        setError(error, exportError(AVErrorFileFormatNotRecognized,
                                    info ? "the source has no video" : why));
        return false;
    }
    // The same selection as in readMediaInfo, so `info` describes the very track that gets
    // exported.
    job.vin = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    job.ain = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (avformat_alloc_output_context2(&job.out, nullptr, "mp4", request.outputPath.c_str()) < 0) {
        setError(error, exportError(AVErrorExportFailed, "no mp4 writer"));
        return false;
    }
    if (!setUpVideo(job, *info, request, error)) {
        if (error && error->code == 0)
            setError(error, exportError(AVErrorExportFailed, "cannot set up the video encoder"));
        return false;
    }
    if (job.ain >= 0 && !setUpAudio(job, error)) {
        if (error && error->code != 0) return false;
        // Undecodable sound: export the picture alone.
        avcodec_free_context(&job.adec);
        job.ain = -1;
    }
    // The file is created only now, so a source or an encoder that fails earlier leaves nothing on
    // disk.
    if (avio_open(&job.out->pb, request.outputPath.c_str(), AVIO_FLAG_WRITE) < 0) {
        setError(error, exportError(AVErrorExportFailed, "cannot write " + request.outputPath));
        return false;
    }
    AVDictionary* opts = nullptr;
    // Moves the index to the front of the file, so that playback can start before the whole file
    // has arrived.
    if (request.optimizeForNetworkUse) av_dict_set(&opts, "movflags", "+faststart", 0);
    int rc = avformat_write_header(job.out, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        setError(error, exportError(AVErrorExportFailed, "cannot write the header"));
        return false;
    }
    job.frame = av_frame_alloc();
    job.pkt = av_packet_alloc();
    job.outPkt = av_packet_alloc();
    int64_t videoFrames = 0;
    while (av_read_frame(fmt, job.pkt) >= 0) {
        // Checked once per packet, so a cancel takes effect after the packet in hand.
        if (request.cancel && request.cancel->load()) {
            av_packet_unref(job.pkt);
            setError(error, exportError(AVErrorOperationCancelled, "the export was cancelled"));
            return false;
        }
        bool ok = true;
        if (job.pkt->stream_index == job.vin) {
            // Packets are counted here as well because the container's own frame count, which
            // readMediaInfo checks, can be zero when unknown.
            if (++videoFrames > limits.maxFrameCount) {
                av_packet_unref(job.pkt);
                setError(error, exportError(AVErrorExportFailed, "too many frames"));
                return false;
            }
            ok = decodeAndEncode(job, job.vdec, job.pkt, true);
        } else if (job.pkt->stream_index == job.ain) {
            ok = decodeAndEncode(job, job.adec, job.pkt, false);
        }
        av_packet_unref(job.pkt);
        if (!ok) {
            setError(error, exportError(AVErrorExportFailed, "transcoding failed"));
            return false;
        }
    }
    // The decoder is flushed first, as the frames it still holds must reach the encoder before
    // that is told to finish. The audio chain follows in the same order.
    bool ok = decodeAndEncode(job, job.vdec, nullptr, true) && encodeVideo(job, nullptr);
    if (ok && job.ain >= 0)
        ok = decodeAndEncode(job, job.adec, nullptr, false) && encodeAudio(job, nullptr);
    if (!ok || av_write_trailer(job.out) < 0) {
        setError(error, exportError(AVErrorExportFailed, "cannot finish the output"));
        return false;
    }
    return true;
}

}  // namespace

bool ffmpegExportVideo(const ExportRequest& request, NSError* error, const MediaLimits& limits) {
    detail::quietFfmpegLog();
    // Never write over (or, on failure, delete) a file that is already there.
    if (FILE* existing = std::fopen(request.outputPath.c_str(), "rb")) {
        std::fclose(existing);
        setError(error, exportError(AVErrorFileAlreadyExists,
                                    "the output file exists: " + request.outputPath));
        return false;
    }
    // Gives run an error object that is always present, since it reads the code to judge how
    // setUpAudio failed.
    NSError local;
    bool ok;
    {
        // The inner scope destroys the Job, and so closes the output file, before the file is
        // removed below.
        Job job;
        ok = run(job, request, &local, limits);
    }
    if (!ok) {
        if (local.code == 0) local = exportError(AVErrorExportFailed, "the export failed");
        // A half-written file must not pass for a video.
        std::remove(request.outputPath.c_str());
        setError(error, std::move(local));
    }
    return ok;
}

}  // namespace platform
