// PNG through libpng. libpng's error callback leaves with longjmp into the
// one function that called setjmp; that function creates no object with a
// destructor after setjmp and keeps its state behind a pointer (PngJob).
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>

#include <png.h>

#include "ImageIO/ImageCodecs.h"

namespace platform::detail {
namespace {

struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t offset;
    const DecodeOptions* options;
    png_structp png;
    png_infop info;
    std::vector<uint8_t>* rgba;  // straight RGBA rows as libpng gives them
    png_uint_32 width;
    png_uint_32 height;
    png_uint_32 rowsDone;  // complete rows of a non-interlaced image
    bool interlaced;
    bool tooLarge;
    char message[160];
};

void onRead(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->offset) png_error(png, "unexpected end of data");
    std::memcpy(out, job->data + job->offset, length);
    job->offset += length;
}

void onError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "error");
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// The size the IHDR chunk declares, read before libpng reads on: it reads
// every chunk up to the image data before giving the header.
bool headerFits(PngJob* job) {
    static constexpr uint8_t kIHDR[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (job->size < 24 || std::memcmp(job->data + 8, kIHDR, sizeof kIHDR) != 0) return true;
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t width = be32(job->data + 16), height = be32(job->data + 20);
    if (frameFits(width, height, job->options->limits)) return true;
    job->tooLarge = true;
    std::snprintf(job->message, sizeof job->message, "%ux%u pixels", width, height);
    return false;
}

bool runDecode(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    png_structp png = job->png;
    png_infop info = job->info;
    if (!headerFits(job)) return false;
    png_set_read_fn(png, job, onRead);
    png_read_info(png, info);

    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &job->width, &job->height, &bitDepth, &colorType, &interlace, nullptr,
                 nullptr);
    if (!frameFits(job->width, job->height, job->options->limits)) {
        job->tooLarge = true;
        std::snprintf(job->message, sizeof job->message, "%ux%u pixels", job->width, job->height);
        return false;
    }
    // Everything to 8-bit straight RGBA: palettes and low-depth grey
    // expanded, tRNS turned into alpha, 16-bit scaled down, grey to RGB, and
    // an opaque alpha added where the image has none.
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    job->interlaced = passes > 1;
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(job->width) * 4;
    if (png_get_rowbytes(png, info) != rowBytes) {
        std::snprintf(job->message, sizeof job->message, "unexpected row layout");
        return false;
    }

    job->rgba->assign(rowBytes * job->height, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < job->height; ++y) {
            png_read_row(png, job->rgba->data() + rowBytes * y, nullptr);
            if (passes == 1) job->rowsDone = y + 1;
        }
    }
    png_read_end(png, nullptr);
    job->rowsDone = job->height;
    return true;
}

}  // namespace

DecodeResult decodePNG(const uint8_t* data, size_t size, const DecodeOptions& options) {
    std::vector<uint8_t> rgba;
    auto job = std::make_unique<PngJob>();
    job->data = data;
    job->size = size;
    job->options = &options;
    job->rgba = &rgba;
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), onError, onWarning);
    if (job->png == nullptr) return DecodeResult::failure(DecodeStatus::Corrupt, "PNG: no memory");
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr) {
        png_destroy_read_struct(&job->png, nullptr, nullptr);
        return DecodeResult::failure(DecodeStatus::Corrupt, "PNG: no memory");
    }
    // Our own pixel limit decides the size; libpng's default of a million
    // pixels a side would refuse nothing ours accepts.
    png_set_user_limits(job->png, 0x7FFFFFFF, 0x7FFFFFFF);
    // libpng reads compressed data in blocks of this size (a whole IDAT
    // chunk by default); small blocks let a cut-short file give its rows.
    if (options.allowPartial) png_set_compression_buffer_size(job->png, 512);

    bool ok = false;
    try {
        ok = runDecode(job.get());
    } catch (const std::bad_alloc&) {
        std::snprintf(job->message, sizeof job->message, "out of memory");
        job->tooLarge = true;
    }
    png_destroy_read_struct(&job->png, &job->info, nullptr);

    // Failing before the header or over a limit is final; a cut-short image
    // may still show its complete rows when the caller wants that.
    const bool partial =
        !ok && !job->tooLarge && options.allowPartial && !job->interlaced && job->rowsDone > 0;
    if (!ok && !partial) {
        return DecodeResult::failure(job->tooLarge ? DecodeStatus::TooLarge : DecodeStatus::Corrupt,
                                     std::string("PNG: ") + job->message);
    }

    DecodeResult result;
    result.status = DecodeStatus::Ok;
    result.image.format = ImageFormat::PNG;
    ImageFrame& frame = result.image.frames.emplace_back();
    frame.width = static_cast<int>(job->width);
    frame.height = static_cast<int>(job->height);
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    const size_t done = static_cast<size_t>(job->rowsDone) * job->width;
    for (size_t i = 0; i < done; ++i) {
        const uint8_t* p = &rgba[i * 4];
        frame.pixels[i] = platform::imageio::premultiply(p[0], p[1], p[2], p[3]);
    }
    return result;
}

namespace {

struct PngWriteJob {
    const ImageFrame* frame;
    std::vector<uint8_t>* out;
    std::vector<uint8_t>* row;
    png_structp png;
    png_infop info;
};

void onWrite(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        job->out->insert(job->out->end(), data, data + length);
    } catch (...) {
        grown = false;  // no exception may cross libpng's C frames
    }
    if (!grown) png_error(png, "no memory");
}
void onFlush(png_structp) {}
void onWriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool runEncode(PngWriteJob* job) {
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    const ImageFrame& frame = *job->frame;
    png_set_write_fn(job->png, job, onWrite, onFlush);
    png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    job->row->resize(static_cast<size_t>(frame.width) * 4);
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* src = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
        uint8_t* dst = job->row->data();
        for (int x = 0; x < frame.width; ++x) {
            const auto c = platform::imageio::unpremultiply(src[x]);
            dst[4 * x] = c.r;
            dst[4 * x + 1] = c.g;
            dst[4 * x + 2] = c.b;
            dst[4 * x + 3] = c.a;
        }
        png_write_row(job->png, dst);
    }
    png_write_end(job->png, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodePNG(const ImageFrame& frame) {
    if (frame.empty() || frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    std::vector<uint8_t> row;
    auto job = std::make_unique<PngWriteJob>();
    job->frame = &frame;
    job->out = &out;
    job->row = &row;
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job.get(), onWriteError, onWarning);
    if (job->png == nullptr) return std::nullopt;
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr) {
        png_destroy_write_struct(&job->png, nullptr);
        return std::nullopt;
    }
    const bool ok = runEncode(job.get());
    png_destroy_write_struct(&job->png, &job->info);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace platform::detail
