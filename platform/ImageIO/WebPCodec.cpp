// WebP through libwebp: stills with WebPDecode, animations with the demuxer
// and the animation decoder (which composites frames by their blend and
// dispose rules onto a transparent canvas). Frame delays of 10 ms or less
// show for 100 ms, as for GIF.
#include <memory>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "ImageIO/ImageCodecs.h"

namespace platform::detail {
namespace {

// 16383 is 2^14 - 1, the largest side the 14-bit size fields of a WebP bitstream can hold;
// encodeWebP refuses a larger frame before it converts a pixel.
constexpr int kMaxWebPSide = 16383;

// libwebp's premultiplied R, G, B, A bytes to ARGB32.
void rgbAToARGB(const uint8_t* src, uint32_t* out, size_t count) {
    // packARGB takes alpha first while the bytes carry it last: 10, 20, 30, 40 become packARGB(40,
    // 10, 20, 30). The colours pass through unscaled, so the source must already be premultiplied.
    for (size_t i = 0; i < count; ++i, src += 4) {
        out[i] = platform::imageio::packARGB(src[3], src[0], src[1], src[2]);
    }
}

// Lets a unique_ptr release the C handle, so the early returns in the decoders below need no
// cleanup of their own.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

// Decodes one VP8/VP8L bitstream (with its ALPH chunk) into premultiplied
// rgbA bytes of width × height.
bool decodeBitstream(const uint8_t* data, size_t size, int width, int height,
                     std::vector<uint8_t>& rgba) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    // libwebp writes straight into this vector, so it needs its full size before its address goes
    // into config and must not be resized until WebPDecode returns. A bitstream larger than width
    // × height fails against the stride and size given here instead of writing past the end.
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    config.output.colorspace = MODE_rgbA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = rgba.size();
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    // A bitstream smaller than the container promised can decode without an error, so the size is
    // compared as well; callers index rgba as exactly width × height pixels.
    return status == VP8_STATUS_OK && config.output.width == width &&
           config.output.height == height;
}

// Checks the limits from declared sizes alone, before pixels are allocated. A pass is a result
// with status Ok and no frame in it; callers look at the status and return the result itself when
// it is a failure.
DecodeResult checkCanvas(int width, int height, size_t frames, const ImageDecodeLimits& limits) {
    if (!frameFits(width, height, limits)) {
        return DecodeResult::failure(
            DecodeStatus::TooLarge,
            "WebP: canvas " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (frames > limits.maxFrames) {
        return DecodeResult::failure(DecodeStatus::TooLarge,
                                     "WebP: " + std::to_string(frames) + " frames");
    }
    // Each animation frame is stored as a full canvas, however small its own rectangle, so the
    // total is frames × width × height: 50 frames of 1000 × 800 count as 40,000,000 pixels. The
    // cast keeps the product in 64 bits where size_t is narrower.
    if (frames * static_cast<uint64_t>(width) * height > limits.maxTotalPixels) {
        return DecodeResult::failure(DecodeStatus::TooLarge, "WebP: frames too large in total");
    }
    DecodeResult ok;
    ok.status = DecodeStatus::Ok;
    return ok;
}

DecodeResult decodeStill(const uint8_t* data, size_t size, const WebPBitstreamFeatures& features,
                         const DecodeOptions& options) {
    // Must come before decodeBitstream, which allocates four bytes for each declared pixel.
    if (!frameFits(features.width, features.height, options.limits)) {
        return DecodeResult::failure(DecodeStatus::TooLarge, "WebP: image too large");
    }
    std::vector<uint8_t> rgba;
    if (!decodeBitstream(data, size, features.width, features.height, rgba)) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: undecodable");
    }
    DecodeResult result;
    result.status = DecodeStatus::Ok;
    result.image.format = ImageFormat::WebP;
    ImageFrame& frame = result.image.frames.emplace_back();
    frame.width = features.width;
    frame.height = features.height;
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    rgbAToARGB(rgba.data(), frame.pixels.data(), frame.pixels.size());
    return result;
}

DecodeResult decodeAnimation(const uint8_t* data, size_t size, const DecodeOptions& options) {
    const WebPData whole{data, size};
    {
        // The sizes first, before the animation decoder allocates its canvas.
        DemuxPtr demux(WebPDemux(&whole));
        // WebPDemux wants the complete file, so a cut-short animation fails here; decodeFirstFrame
        // is the path for data that is still arriving.
        if (!demux) return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: bad container");
        DecodeResult check =
            checkCanvas(static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)),
                        static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)),
                        WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), options.limits);
        if (check.status != DecodeStatus::Ok) return check;
    }
    WebPAnimDecoderOptions animOptions;
    if (!WebPAnimDecoderOptionsInit(&animOptions)) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: library mismatch");
    }
    // Premultiplied output is what rgbAToARGB expects; the decoder's default mode gives straight
    // alpha.
    animOptions.color_mode = MODE_rgbA;
    animOptions.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&whole, &animOptions));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: bad animation");
    }

    DecodeResult result;
    result.image.format = ImageFormat::WebP;
    result.image.loopCount = static_cast<int>(info.loop_count);
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // A damaged frame ends the animation; the frames before it stay.
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) break;
        // The canvas belongs to the decoder and is overwritten by the next WebPAnimDecoderGetNext,
        // so its pixels are converted into the frame's own storage right away.
        ImageFrame& frame = result.image.frames.emplace_back();
        frame.width = static_cast<int>(info.canvas_width);
        frame.height = static_cast<int>(info.canvas_height);
        frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
        rgbAToARGB(canvas, frame.pixels.data(), frame.pixels.size());
        // The timestamp is the time in milliseconds at which the frame ends, counted from the
        // start of the animation. Timestamps 100 and 250 therefore give 0.1 s and 0.15 s to
        // normalizedDelay.
        frame.delay = normalizedDelay((timestamp - previous) / 1000.0);
        previous = timestamp;
        if (options.firstFrameOnly) break;
    }
    // Damage in a later frame still gives a result with the earlier ones; damage in the first
    // leaves the list empty, and that is reported as corrupt.
    if (result.image.frames.empty()) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: no decodable frame");
    }
    result.status = DecodeStatus::Ok;
    return result;
}

// The first frame from data that may still be arriving: available once the
// demuxer holds that frame's chunks completely.
DecodeResult decodeFirstFrame(const uint8_t* data, size_t size, const DecodeOptions& options) {
    const WebPData part{data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    DemuxPtr demux(WebPDemuxPartial(&part, &state));
    // The states are ordered, with parse error and unfinished header below
    // WEBP_DEMUX_PARSED_HEADER, so one comparison rejects both. The canvas size can be read only
    // from there on.
    if (!demux || state < WEBP_DEMUX_PARSED_HEADER) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: header incomplete");
    }
    const int canvasW = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int canvasH = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    // Counts one frame, whatever number the file declares, because just one is decoded; a long
    // animation can still give its first picture.
    DecodeResult check = checkCanvas(canvasW, canvasH, 1, options.limits);
    if (check.status != DecodeStatus::Ok) return check;

    WebPIterator iter;
    // Frame numbers start at 1 here; 0 would ask for the last frame.
    if (!WebPDemuxGetFrame(demux.get(), 1, &iter)) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: first frame incomplete");
    }
    // The demuxer may hand out a frame whose data has only partly arrived, hence the complete
    // flag. The rectangle must lie within the canvas because the copy below has no clipping: on a
    // canvas 100 wide, a frame 30 wide at offset 80 would reach 110 and is refused.
    const bool usable = iter.complete && iter.width > 0 && iter.height > 0 &&
                        iter.x_offset + iter.width <= canvasW &&
                        iter.y_offset + iter.height <= canvasH;
    // These values are used after the iterator is released, so they are copied out first; the
    // fragment is decoded before the release.
    const int x0 = iter.x_offset, y0 = iter.y_offset, w = iter.width, h = iter.height;
    const double delay = iter.duration / 1000.0;
    std::vector<uint8_t> rgba;
    const bool decoded =
        usable && decodeBitstream(iter.fragment.bytes, iter.fragment.size, w, h, rgba);
    WebPDemuxReleaseIterator(&iter);
    if (!decoded)
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: first frame incomplete");

    // A still also passes through here; it keeps the default loop count and delay.
    const bool animated = (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    DecodeResult result;
    result.status = DecodeStatus::Ok;
    result.image.format = ImageFormat::WebP;
    if (animated)
        result.image.loopCount = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT));
    ImageFrame& frame = result.image.frames.emplace_back();
    frame.width = canvasW;
    frame.height = canvasH;
    frame.pixels.assign(static_cast<size_t>(canvasW) * canvasH, 0);
    for (int y = 0; y < h; ++y) {
        // Row y of the frame goes to canvas row y0 + y, starting at column x0. For a frame at (30,
        // 5) on a canvas 100 wide, the first row starts at pixel 5 × 100 + 30 = 530. Pixels
        // outside the rectangle stay 0, which is transparent.
        rgbAToARGB(&rgba[static_cast<size_t>(y) * w * 4],
                   &frame.pixels[static_cast<size_t>(y0 + y) * canvasW + x0],
                   static_cast<size_t>(w));
    }
    if (animated) frame.delay = normalizedDelay(delay);
    return result;
}

}  // namespace

DecodeResult decodeWebP(const uint8_t* data, size_t size, const DecodeOptions& options) {
    // Taken before the header check because this path also works on incomplete data, for stills
    // and animations alike.
    if (options.firstFrameOnly) return decodeFirstFrame(data, size, options);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
        return DecodeResult::failure(DecodeStatus::Corrupt, "WebP: unreadable header");
    }
    if (features.has_animation) return decodeAnimation(data, size, options);
    return decodeStill(data, size, features, options);
}

std::optional<std::vector<uint8_t>> encodeWebP(const ImageFrame& frame, float quality,
                                               bool lossless) {
    // The pixel count has to match the sides: the encoder reads width × height pixels from a
    // buffer sized by pixels.size(), and a shorter frame would make it read past the end.
    if (frame.empty() || frame.width > kMaxWebPSide || frame.height > kMaxWebPSide ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) {
        return std::nullopt;
    }
    std::vector<uint8_t> rgba(frame.pixels.size() * 4);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        // The encoder takes straight alpha. A red of 64 stored under alpha 128 goes out as about
        // 128.
        const auto c = platform::imageio::unpremultiply(frame.pixels[i]);
        rgba[4 * i] = c.r;
        rgba[4 * i + 1] = c.g;
        rgba[4 * i + 2] = c.b;
        rgba[4 * i + 3] = c.a;
    }
    uint8_t* out = nullptr;
    const int stride = frame.width * 4;
    // Both calls return the number of bytes, or 0 on failure, and allocate out themselves. Quality
    // matters only for the lossy call.
    const size_t n =
        lossless ? WebPEncodeLosslessRGBA(rgba.data(), frame.width, frame.height, stride, &out)
                 : WebPEncodeRGBA(rgba.data(), frame.width, frame.height, stride, quality, &out);
    std::optional<std::vector<uint8_t>> result;
    // The bytes are copied before WebPFree, since libwebp's buffer has to go back to its own
    // allocator; on failure the result stays empty.
    if (n > 0 && out != nullptr) result.emplace(out, out + n);
    WebPFree(out);
    return result;
}

}  // namespace platform::detail
