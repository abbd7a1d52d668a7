// Makes the pictures, the sound clip and the video of the service host's
// default seed, drawn and synthesised here, so no outside sample file is
// ever needed: scripts/seed-media/make.sh builds and runs it.
//   make_seed_media OUT_DIR
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <lame/lame.h>
#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One byte a channel, in the red, green, blue order that Picture::set stores and the PNG and JPEG
// writers read.
struct Rgb {
    uint8_t r, g, b;
};

// An RGB picture drawn by a function of the pixel position.
struct Picture {
    int w, h;
    std::vector<uint8_t> rgb;
    // The buffer starts as zeros, so a pixel nobody sets is black. The cast comes first so that
    // the product is taken in size_t, not int.
    Picture(int w, int h) : w(w), h(h), rgb(size_t(w) * h * 3) {}
    // Rows lie one after the other without padding: at w = 480, pixel (2, 1) starts at byte (480 +
    // 2) * 3 = 1446. There is no bounds check, so x must stay below w and y below h.
    void set(int x, int y, Rgb c) {
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

bool writePng(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero. It
    // has to be set before the first call that writes, and the branch releases both the structs
    // and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, p.w, p.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The highest zlib level: slower to write, but the seed files are small and made once per run.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < p.h; ++y)
        png_write_row(png, const_cast<uint8_t*>(&p.rgb[size_t(y) * p.w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what is still buffered, so a full disk may only show here; its result is part
    // of the answer.
    return std::fclose(f) == 0;
}

bool writeJpeg(const std::string& path, const Picture& p, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = p.w;
    c.image_height = p.h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set above, and they reset the quantisation
    // tables, so the quality has to come after them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines moves next_scanline on by itself, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&p.rgb[size_t(c.next_scanline) * p.w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// An animated GIF of `frames` pictures, each shown for delayCs hundredths of
// a second, looping for ever. Colours come from a palette of at most 256.
bool writeGif(const std::string& path, int w, int h, const std::vector<Rgb>& palette,
              const std::vector<std::vector<uint8_t>>& frames, int delayCs) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    // A GIF colour map needs a power of two entries, so the palette is padded with black to 256.
    // The frames hold indexes into this table, and palette entries past 256 are dropped.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size() && i < 256; ++i)
        colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // The loop block and the frame delays are extensions of the 89a format, so the version is
    // chosen before the screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    // The application block that makes viewers loop the animation.
    unsigned char loop[] = {1, 0, 0};
    // From here on `ok` guards each write: after the first failure the rest are skipped, while the
    // clean-up at the end still runs. In the loop block the last two bytes are the repeat count,
    // and zero means without end.
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (const auto& frame : frames) {
        // A graphics control block applies only to the image that follows it, so every frame gets
        // its own.
        GraphicsControlBlock gcb{};
        // Each frame covers the whole canvas with no transparent colour, so the previous one can
        // simply stay until it is painted over.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        // Each frame must hold w * h indexes, row by row; its size is not checked here.
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, const_cast<uint8_t*>(&frame[size_t(y) * w]), w) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close comes before `ok` in the expression so that the file is closed even when an
    // earlier write failed.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// A round face of one colour on a lighter ground: an avatar or a sticker.
Picture face(int size, Rgb ground, Rgb skin, int mood) {
    Picture p(size, size);
    // The centre falls between pixels for an even size, which keeps the face symmetric: size 96
    // gives c = 47.5 and r = 40.32. All features scale with r.
    const double c = (size - 1) / 2.0, r = size * 0.42;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Offsets from the centre, with dy growing downwards. The tests below paint over one
            // another, so the order is ground, skin, eyes, mouth.
            const double dx = x - c, dy = y - c, d = std::hypot(dx, dy);
            Rgb col = ground;
            if (d < r) col = skin;
            // Eyes.
            for (int side : {-1, 1})
                if (std::hypot(dx - side * r * 0.38, dy + r * 0.25) < r * 0.11) col = {40, 40, 48};
            // The mouth: an arc that smiles, frowns or stays straight.
            const double mx = dx / (r * 0.5);
            // mx runs from -1 to 1 across the mouth, which is as wide as r; outside that range
            // there is no mouth.
            if (std::abs(mx) < 1) {
                // A parabola that is zero at the corners and largest in the middle. As y grows
                // downwards, mood 1 lowers the middle into a smile, 0 leaves it straight and -1
                // raises it into a frown. At size 96 a smile dips by 0.25 * 40.32, about 10
                // pixels.
                const double curve = mood * 0.25 * r * (1 - mx * mx);
                if (std::abs(dy - (r * 0.35 + curve)) < r * 0.07) col = {40, 40, 48};
            }
            p.set(x, y, col);
        }
    return p;
}

// A soft landscape: sky, sun and two hills, for the photo messages.
Picture landscape(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Painted back to front: sky, sun, far hill, near hill. Each later test overwrites the
            // colour, so a hill would hide the sun where they meet.
            Rgb col = mix({120, 180, 240}, {230, 240, 250}, double(y) / h);
            if (std::hypot(x - w * 0.75, y - h * 0.28) < h * 0.1) col = {250, 210, 90};
            // Edge of the far hill, between 0.54 and 0.70 of the height; at h = 320 that is rows
            // 172.8 to 224. The near hill lies lower, between 0.69 and 0.81.
            const double hill1 = h * (0.62 + 0.08 * std::sin(x * 6.0 / w));
            const double hill2 = h * (0.75 + 0.06 * std::cos(x * 9.0 / w + 1));
            // The factor 3 makes the shade reach its second colour a third of the picture height
            // below the edge; the near hill's 4 does so after a quarter. Below that mix runs
            // slightly past the darker colour, still well above zero.
            if (y > hill1) col = mix({90, 160, 90}, {60, 120, 60}, double(y - hill1) / h * 3);
            if (y > hill2) col = mix({70, 130, 70}, {40, 90, 40}, double(y - hill2) / h * 4);
            p.set(x, y, col);
        }
    return p;
}

// A tall picture of stripes, for a portrait-shaped image message.
Picture tower(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The stripe height is a whole number, so h must be at least 12 or the divisor is
            // zero. At h = 320 a stripe is 26 rows, twelve of them fill 312, and the last 8 rows
            // begin a thirteenth.
            const bool band = (y / (h / 12)) % 2 == 0;
            Rgb col = band ? Rgb{236, 112, 99} : Rgb{250, 235, 215};
            if (x > w * 0.3 && x < w * 0.7 && y < h * 0.15) col = {120, 120, 140};
            p.set(x, y, col);
        }
    return p;
}

// Two seconds of a rising and falling tone, mono, as MP3.
bool writeMp3(const std::string& path, double seconds) {
    const int rate = 22050;
    const int n = int(seconds * rate);
    std::vector<short> pcm(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double f = 440 + 220 * std::sin(2 * M_PI * t / seconds);
        // Fades in and out over a twentieth of a second, so the clip does not start or end with a
        // click: at t = 0.01 the factor is 0.2, from 0.05 on it is 1.
        const double envelope = std::min(1.0, std::min(t, seconds - t) * 20);
        // The peak of 9000 stays far inside the range of a short, so the cast cannot overflow.
        pcm[i] = short(9000 * envelope * std::sin(2 * M_PI * f * t));
    }
    lame_global_flags* lame = lame_init();
    // All settings have to be made before lame_init_params, which checks them and sets the encoder
    // up.
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 32);
    lame_set_VBR(lame, vbr_off);
    lame_set_quality(lame, 5);
    if (lame_init_params(lame) < 0) return false;
    // LAME's worst case is 1.25 bytes a sample plus 7200; the further 8192 leave room for the
    // flush, which writes behind the encoded data. Two seconds are 44100 samples, so the buffer
    // holds 70517 bytes.
    std::vector<unsigned char> out(size_t(n) * 5 / 4 + 7200 + 8192);
    int size = lame_encode_buffer(lame, pcm.data(), pcm.data(), n, out.data(), int(out.size()));
    if (size < 0) return false;
    // The encoder holds back samples that do not fill a frame yet; without the flush the end of
    // the clip would be missing.
    int tail = lame_encode_flush(lame, out.data() + size, int(out.size()) - size);
    lame_close(lame);
    if (tail < 0) return false;
    // Opened only once encoding has succeeded, so a failed encoding does not touch an existing
    // file.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const size_t total = size_t(size + tail);
    const bool ok = std::fwrite(out.data(), 1, total, f) == total;
    return std::fclose(f) == 0 && ok;
}

// A video of colour bands with a ball bouncing across them, H.264 in MP4
// with its header in front, as a phone's camera would store it.
bool writeMp4(const std::string& path, int w, int h, double seconds, int fps) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    // 4:2:0 keeps one colour sample for each two by two pixels, so w and h should be even, as the
    // 640 by 360 from main are.
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which lets the frame number serve as the timestamp below.
    enc->time_base = AVRational{1, fps};
    enc->framerate = AVRational{fps, 1};
    enc->gop_size = fps;
    enc->max_b_frames = 0;
    enc->thread_count = 1;  // one thread: the same bytes on every run
    // MP4 keeps the codec's parameter sets in the file header instead of in the stream. The
    // encoder must know this before it is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", "medium", 0);
    av_opt_set(enc->priv_data, "crf", "34", 0);
    if (avcodec_open2(enc, codec, nullptr) < 0) return false;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    // Copied after avcodec_open2, because opening is what fills in the extra data the header
    // needs.
    avcodec_parameters_from_context(st->codecpar, enc);
    // Only a wish: the muxer may pick another time base while writing the header, which is why
    // drain rescales every packet.
    st->time_base = enc->time_base;
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "+faststart", 0);
    // No creation time or encoder version in the file: the same bytes on every run.
    av_dict_set(&opts, "fflags", "+bitexact", 0);
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    if (avformat_write_header(fmt, &opts) < 0) return false;
    av_dict_free(&opts);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    const int frames = int(std::lround(seconds * fps));
    Picture pic(w, h);
    // Takes packets until the encoder has none ready. Any nonzero result from it ends the loop and
    // counts as success; only a failed write returns false.
    auto drain = [&]() {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            // Still in encoder ticks, so one means one frame; it has to be set before the rescale.
            // Were the stream's time base 1/15360, a tick at 15 frames a second would become 1024.
            if (pkt->duration == 0) pkt->duration = 1;
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
        }
        return true;
    };
    bool ok = true;
    for (int i = 0; ok && i < frames; ++i) {
        const double t = double(i) / frames;
        // The ball crosses from 0.1 to 0.9 of the width while the absolute sine gives it three
        // hops, between 0.5 and 0.2 of the height: rows 180 and 72 at h = 360.
        const double bx = w * (0.1 + 0.8 * t),
                     by = h * (0.5 - 0.3 * std::abs(std::sin(t * 3 * M_PI)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Multiplied before dividing, so the result stays 0 to 3: at w = 640 the last
                // column gives 639 * 4 / 640 = 3.
                const int band = x * 4 / w;
                static const Rgb bands[] = {
                    {66, 133, 244}, {52, 168, 83}, {251, 188, 5}, {234, 67, 53}};
                Rgb col = mix(bands[band], {255, 255, 255}, double(y) / h * 0.5);
                if (std::hypot(x - bx, y - by) < h * 0.08) col = {255, 255, 255};
                pic.set(x, y, col);
            }
        // Fresh buffers for each frame, since the encoder may still hold a reference to the
        // previous ones. The unref also clears format and size, which av_frame_get_buffer needs,
        // so they are set again.
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        av_frame_get_buffer(frame, 0);
        const uint8_t* src[1] = {pic.rgb.data()};
        int stride[1] = {w * 3};
        sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
        frame->pts = i;
        ok = avcodec_send_frame(enc, frame) >= 0 && drain();
    }
    // A null frame tells the encoder that no more will come, and the second drain collects what it
    // held back. The trailer must come after the last packet.
    ok = ok && avcodec_send_frame(enc, nullptr) >= 0 && drain() && av_write_trailer(fmt) >= 0;
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    // Closed before the context is freed, because the context holds the pointer to it.
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_media OUT_DIR\n");
        return 2;
    }
    // The directory must already exist; nothing here creates it.
    const std::string out = std::string(argv[1]) + "/";
    bool ok = true;
    // Notes a failure and carries on, so one run names every file that could not be written and
    // still makes the others. The exit code is then 1, while 2 is kept for wrong usage.
    auto check = [&](bool step, const std::string& name) {
        if (!step) std::fprintf(stderr, "make_seed_media: cannot write %s\n", name.c_str());
        ok = ok && step;
    };
    // Avatars: one colour each, faces of different moods.
    struct Avatar {
        const char* name;
        Rgb ground, skin;
        int mood;
    } avatars[] = {
        {"avatar-dave.png", {200, 220, 255}, {70, 120, 220}, 1},
        {"avatar-eve.png", {255, 220, 230}, {230, 90, 140}, 1},
        {"avatar-frank.png", {220, 245, 220}, {60, 160, 90}, 0},
        {"avatar-heidi.png", {255, 240, 210}, {240, 160, 40}, -1},
        {"avatar-hike.png", {225, 235, 225}, {110, 140, 90}, 1},
    };
    for (const Avatar& a : avatars)
        check(writePng(out + a.name, face(96, a.ground, a.skin, a.mood)), a.name);
    // Photos for the chat: a landscape JPEG and a tall PNG.
    check(writeJpeg(out + "photo-hills.jpg", landscape(480, 320), 70), "photo-hills.jpg");
    check(writePng(out + "photo-tower.png", tower(180, 320)), "photo-tower.png");
    // Twelve stickers: ten still faces in turning colours and two animations.
    for (int i = 0; i < 10; ++i) {
        const double hue = i / 10.0 * 2 * M_PI;
        // Three cosines about a third of a turn apart give each sticker its own colour. Every
        // channel stays between 50 and 250, so it fits a byte; i = 0 gives 250, 99, 100.
        const Rgb skin{uint8_t(150 + 100 * std::cos(hue)), uint8_t(150 + 100 * std::cos(hue + 2.1)),
                       uint8_t(150 + 100 * std::cos(hue + 4.2))};
        char name[32];
        std::snprintf(name, sizeof name, "sticker-%02d.png", i + 1);
        // i % 3 - 1 goes through frown, straight and smile in turn, so sticker-01 frowns and
        // sticker-03 smiles.
        check(writePng(out + name, face(120, {255, 255, 255}, skin, i % 3 - 1)), name);
    }
    for (int k = 0; k < 2; ++k) {
        const int size = 120, count = 6;
        const std::vector<Rgb> palette = {{255, 255, 255}, {40, 40, 48},   {250, 200, 60},
                                          {240, 120, 80},  {90, 170, 240}, {120, 200, 120}};
        std::vector<std::vector<uint8_t>> frames;
        for (int f = 0; f < count; ++f) {
            std::vector<uint8_t> px(size_t(size) * size, 0);
            // The last frame is one step short of a full turn, so the step back to the first is as
            // large as the others: 60 degrees each, 0.72 seconds a round.
            const double phase = double(f) / count * 2 * M_PI;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const double dx = x - 60.0, dy = y - 60.0;
                    // A pulsing disc (first) or a dot circling a ring (second).
                    if (k == 0 && std::hypot(dx, dy) < 30 + 12 * std::sin(phase))
                        px[y * size + x] = 2;
                    if (k == 1) {
                        const double d = std::hypot(dx, dy);
                        // The ring is painted first and the dot over it; the dot's path has radius
                        // 40, the middle of the ring's 36 to 44.
                        if (d > 36 && d < 44) px[y * size + x] = 4;
                        if (std::hypot(dx - 40 * std::cos(phase), dy - 40 * std::sin(phase)) < 10)
                            px[y * size + x] = 3;
                    }
                }
            frames.push_back(std::move(px));
        }
        const std::string name = k == 0 ? "sticker-11.gif" : "sticker-12.gif";
        check(writeGif(out + name, size, size, palette, frames, 12), name);
    }
    check(writeMp3(out + "voice-2s.mp3", 2.0), "voice-2s.mp3");
    check(writeMp4(out + "video-3s.mp4", 640, 360, 3.0, 15), "video-3s.mp4");
    return ok ? 0 : 1;
}
