// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a
// callback that must not return; it leaves with longjmp back into the one
// function that called setjmp. That function creates no object with a
// destructor after setjmp, and everything it must read after the jump lives
// behind a pointer set before it (see JpegJob).
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "ImageIO/ImageCodecs.h"

namespace platform::detail {
namespace {

// libjpeg-turbo writes 4-byte pixels in the order that reads back as one
// native-endian ARGB32 value; the fourth byte is set to 0xFF.
constexpr J_COLOR_SPACE kNativeARGB =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// A progressive file may hold any number of scans, each of which costs a
// pass over the coefficients; real encoders write a dozen or so.
constexpr int kMaxScans = 1000;

struct JpegError {
    jpeg_error_mgr pub;  // first: libjpeg sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool tooLarge;
};

[[noreturn]] void leave(JpegError* err) {
    std::longjmp(err->jump, 1);
}

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    leave(err);
}

// Corrupt or truncated data gives warnings (and libjpeg goes on with what
// it has); nothing is printed.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0) cinfo->err->num_warnings++;
}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        leave(err);
    }
}

void installErrorHandler(JpegError& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = onOutput;
    err.message[0] = '\0';
    err.tooLarge = false;
}

// Jobs are value-initialised (zeroed), so destroying one whose create call
// never ran is a no-op.
struct JpegJob {
    const uint8_t* data;
    size_t size;
    const DecodeOptions* options;
    DecodedImage* image;  // frames[0] receives the pixels
    std::vector<uint8_t>* cmykRow;
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
};

void cmykToARGB(const uint8_t* cmyk, uint32_t* out, size_t width, bool adobeInverted) {
    for (size_t x = 0; x < width; ++x) {
        uint32_t c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        // Adobe writes CMYK inverted (0 = full ink); others write it plainly.
        if (!adobeInverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[x] = platform::imageio::packARGB(255, (c * k + 127) / 255, (m * k + 127) / 255,
                                             (y * k + 127) / 255);
    }
}

bool runDecode(JpegJob* job) {
    if (setjmp(job->err.jump)) {
        return false;
    }
    jpeg_decompress_struct& cinfo = job->cinfo;
    jpeg_create_decompress(&cinfo);
    job->progress.progress_monitor = onProgress;
    cinfo.progress = &job->progress;
    jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        const ImageOrientation o = exifOrientation(m->data, m->data_length);
        if (o != ImageOrientation::Up) {
            job->image->orientation = o;
            break;
        }
    }
    if (!frameFits(cinfo.image_width, cinfo.image_height, job->options->limits)) {
        job->err.tooLarge = true;
        std::snprintf(job->err.message, sizeof job->err.message, "%ux%u pixels", cinfo.image_width,
                      cinfo.image_height);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kNativeARGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4) {
        std::snprintf(job->err.message, sizeof job->err.message, "unexpected output layout");
        return false;
    }

    ImageFrame& frame = job->image->frames.front();
    frame.width = static_cast<int>(cinfo.output_width);
    frame.height = static_cast<int>(cinfo.output_height);
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0xFF000000u);
    if (cmyk) job->cmykRow->resize(static_cast<size_t>(frame.width) * 4);

    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* dest = frame.pixels.data() + static_cast<size_t>(cinfo.output_scanline) *
                                                   static_cast<size_t>(frame.width);
        JSAMPROW row = cmyk ? job->cmykRow->data() : reinterpret_cast<JSAMPROW>(dest);
        // A memory source never suspends: past the end it feeds an end
        // marker, so rows keep coming (grey) for a truncated file.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (cmyk) {
            cmykToARGB(job->cmykRow->data(), dest, static_cast<size_t>(frame.width),
                       cinfo.saw_Adobe_marker);
        }
    }
    return true;
}

struct JpegEncodeJob {
    const ImageFrame* frame;
    int quality;
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* buffer;
    unsigned long size;
};

bool runEncode(JpegEncodeJob* job) {
    if (setjmp(job->err.jump)) {
        return false;
    }
    jpeg_compress_struct& cinfo = job->cinfo;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job->buffer, &job->size);
    cinfo.image_width = static_cast<JDIMENSION>(job->frame->width);
    cinfo.image_height = static_cast<JDIMENSION>(job->frame->height);
    cinfo.input_components = 4;
    cinfo.in_color_space = kNativeARGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The alpha byte is ignored: premultiplied colour taken as it is is the
    // picture composited onto black.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src =
            job->frame->pixels.data() +
            static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(job->frame->width);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(src));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

DecodeResult decodeJPEG(const uint8_t* data, size_t size, const DecodeOptions& options) {
    DecodeResult result;
    result.image.format = ImageFormat::JPEG;
    result.image.frames.emplace_back();
    std::vector<uint8_t> cmykRow;

    auto job = std::make_unique<JpegJob>();
    job->data = data;
    job->size = size;
    job->options = &options;
    job->image = &result.image;
    job->cmykRow = &cmykRow;
    installErrorHandler(job->err);
    job->cinfo.err = &job->err.pub;

    bool ok = false;
    try {
        ok = runDecode(job.get());
    } catch (const std::bad_alloc&) {
        std::snprintf(job->err.message, sizeof job->err.message, "out of memory");
        job->err.tooLarge = true;
    }
    jpeg_destroy_decompress(&job->cinfo);
    if (!ok) {
        return DecodeResult::failure(
            job->err.tooLarge ? DecodeStatus::TooLarge : DecodeStatus::Corrupt,
            std::string("JPEG: ") + job->err.message);
    }
    result.status = DecodeStatus::Ok;
    return result;
}

std::optional<std::vector<uint8_t>> encodeJPEG(const ImageFrame& frame, int quality) {
    // Baseline JPEG cannot describe more than 65535 pixels a side.
    if (frame.empty() || frame.width > 65500 || frame.height > 65500 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) {
        return std::nullopt;
    }
    auto job = std::make_unique<JpegEncodeJob>();
    job->frame = &frame;
    job->quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    job->buffer = nullptr;
    job->size = 0;
    installErrorHandler(job->err);
    job->cinfo.err = &job->err.pub;
    const bool ok = runEncode(job.get());
    jpeg_destroy_compress(&job->cinfo);

    std::optional<std::vector<uint8_t>> out;
    if (ok && job->buffer != nullptr) out.emplace(job->buffer, job->buffer + job->size);
    std::free(job->buffer);
    return out;
}

}  // namespace platform::detail
