// GIF through giflib, read from memory record by record, so that every
// size is checked against the limits before anything of that size is
// allocated. Frames are composited onto one canvas the way browsers do it:
//  - disposal 0 and 1 leave the frame in place, 2 clears its rectangle to
//    transparent (the background colour is ignored, as browsers ignore it),
//    3 restores the canvas as it was before the frame was drawn;
//  - pixels of the transparent index leave the canvas as it is;
//  - a delay of 10 ms or less shows for 100 ms.
// The file's end may be missing or damaged: the frames complete before the
// damage are kept (none complete: no image).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gif_lib.h>

#include "ImageIO/ImageCodecs.h"

namespace platform::detail {
namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* src = static_cast<Source*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(length), src->size - src->offset);
    std::memcpy(out, src->data + src->offset, n);
    src->offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

struct FrameControl {
    int disposal = 0;
    int transparentIndex = -1;
    int delayCentiseconds = 0;
};

// Reads the remaining sub-blocks of an extension; false on a read error.
bool skipSubBlocks(GifFileType* gif, GifByteType* block) {
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

bool readExtension(GifFileType* gif, FrameControl& control, int& loopCount) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (block == nullptr) return true;
    if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
        control.disposal = (block[1] >> 2) & 0x07;
        control.delayCentiseconds = block[2] | (block[3] << 8);
        control.transparentIndex = (block[1] & 0x01) ? block[4] : -1;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
               (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        if (block != nullptr && block[0] >= 3 && block[1] == 0x01) {
            loopCount = block[2] | (block[3] << 8);
        }
    }
    return skipSubBlocks(gif, block);
}

// The frame's colour indices, rows in display order; false on a read error.
bool readIndices(GifFileType* gif, std::vector<GifPixelType>& indices) {
    const GifImageDesc& desc = gif->Image;
    const size_t width = static_cast<size_t>(desc.Width);
    indices.resize(width * static_cast<size_t>(desc.Height));
    if (desc.Interlace) {
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) {
                if (DGifGetLine(gif, &indices[y * width], desc.Width) == GIF_ERROR) return false;
            }
        }
        return true;
    }
    for (int y = 0; y < desc.Height; ++y) {
        if (DGifGetLine(gif, &indices[y * width], desc.Width) == GIF_ERROR) return false;
    }
    return true;
}

struct Rect {
    int x0, y0, x1, y1;  // clipped to the canvas; x1/y1 exclusive
};

Rect clipToCanvas(const GifImageDesc& d, int canvasW, int canvasH) {
    auto clamp = [](long v, int hi) { return static_cast<int>(v < 0 ? 0 : v > hi ? hi : v); };
    return {clamp(d.Left, canvasW), clamp(d.Top, canvasH),
            clamp(static_cast<long>(d.Left) + d.Width, canvasW),
            clamp(static_cast<long>(d.Top) + d.Height, canvasH)};
}

}  // namespace

DecodeResult decodeGIF(const uint8_t* data, size_t size, const DecodeOptions& options) {
    const ImageDecodeLimits& limits = options.limits;
    Source source{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readFromMemory, &error));
    if (!gif) return DecodeResult::failure(DecodeStatus::Corrupt, "GIF: unreadable header");

    int canvasW = gif->SWidth;
    int canvasH = gif->SHeight;
    if ((canvasW > 0 || canvasH > 0) && !frameFits(canvasW, canvasH, limits)) {
        return DecodeResult::failure(
            DecodeStatus::TooLarge,
            "GIF: canvas " + std::to_string(canvasW) + "x" + std::to_string(canvasH));
    }

    DecodeResult result;
    result.image.format = ImageFormat::GIF;
    std::vector<uint32_t> canvas;
    std::vector<uint32_t> saved;  // the canvas before a "restore to previous" frame
    std::vector<GifPixelType> indices;
    FrameControl control;
    int loopCount = 1;
    // What the previous frame asks to be done with its rectangle.
    int pendingDisposal = 0;
    Rect pendingRect{0, 0, 0, 0};
    std::string damage;

    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            damage = "GIF: data ends early";
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), control, loopCount)) {
                damage = "GIF: damaged extension";
                break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            damage = "GIF: unknown record";
            break;
        }

        if (result.image.frames.size() >= limits.maxFrames) {
            return DecodeResult::failure(
                DecodeStatus::TooLarge,
                "GIF: more than " + std::to_string(limits.maxFrames) + " frames");
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            damage = "GIF: damaged image descriptor";
            break;
        }
        const GifImageDesc desc = gif->Image;
        if (!frameFits(desc.Width, desc.Height, limits)) {
            if (desc.Width > 0 && desc.Height > 0) {
                return DecodeResult::failure(DecodeStatus::TooLarge, "GIF: frame too large");
            }
            damage = "GIF: empty frame";
            break;
        }
        if (canvas.empty()) {
            if (canvasW <= 0 || canvasH <= 0) {
                // No usable screen size: the first frame's extent serves.
                canvasW = desc.Left + desc.Width;
                canvasH = desc.Top + desc.Height;
                if (!frameFits(canvasW, canvasH, limits)) {
                    return DecodeResult::failure(DecodeStatus::TooLarge, "GIF: canvas too large");
                }
            }
        }
        const uint64_t canvasPixels = static_cast<uint64_t>(canvasW) * canvasH;
        if ((result.image.frames.size() + 1) * canvasPixels > limits.maxTotalPixels) {
            return DecodeResult::failure(DecodeStatus::TooLarge, "GIF: frames too large in total");
        }
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (colors == nullptr) {
            damage = "GIF: frame without colour table";
            break;
        }
        // Reading may fail: the frame counts only once all its data arrived.
        if (!readIndices(gif.get(), indices)) {
            damage = "GIF: frame data ends early";
            break;
        }
        if (canvas.empty()) canvas.assign(canvasPixels, 0);

        if (pendingDisposal == 2) {
            for (int y = pendingRect.y0; y < pendingRect.y1; ++y) {
                std::fill(&canvas[static_cast<size_t>(y) * canvasW + pendingRect.x0],
                          &canvas[static_cast<size_t>(y) * canvasW + pendingRect.x1], 0u);
            }
        } else if (pendingDisposal == 3 && !saved.empty()) {
            canvas = saved;
        }
        const Rect rect = clipToCanvas(desc, canvasW, canvasH);
        if (control.disposal == 3) saved = canvas;

        for (int y = rect.y0; y < rect.y1; ++y) {
            const GifPixelType* row = &indices[static_cast<size_t>(y - desc.Top) * desc.Width];
            uint32_t* out = &canvas[static_cast<size_t>(y) * canvasW];
            for (int x = rect.x0; x < rect.x1; ++x) {
                const int index = row[x - desc.Left];
                // Indices past the table's end draw nothing, like transparency.
                if (index == control.transparentIndex || index >= colors->ColorCount) continue;
                const GifColorType& c = colors->Colors[index];
                out[x] = platform::imageio::packARGB(255, c.Red, c.Green, c.Blue);
            }
        }

        ImageFrame& frame = result.image.frames.emplace_back();
        frame.width = canvasW;
        frame.height = canvasH;
        frame.pixels = canvas;
        frame.delay = normalizedDelay(control.delayCentiseconds / 100.0);
        pendingDisposal = control.disposal;
        pendingRect = rect;
        control = FrameControl{};
        if (options.firstFrameOnly) done = true;
    }

    if (result.image.frames.empty()) {
        return DecodeResult::failure(DecodeStatus::Corrupt,
                                     damage.empty() ? "GIF: no frames" : damage);
    }
    result.image.loopCount = loopCount;
    result.status = DecodeStatus::Ok;
    return result;
}

}  // namespace platform::detail
