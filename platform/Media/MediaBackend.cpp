/*
 * Forwards each probe or frame request to a table of function pointers that is looked up once per
 * process. The three MediaBackend methods get the table from mediaCodecs and, when there is none,
 * return an empty optional with the error already filled in.
 */
#include "Media/MediaBackend.h"

#include "Kits/LazyModule/LazyModule.h"
#include "Media/MediaCodecs.h"
#include "Media/MediaErrors.h"

// Test programs link the back-end in; the app opens it on first use.
extern "C" const platform::MediaCodecs* pc_media_codecs() __attribute__((weak));

namespace platform {

// The static initializer runs once even when several threads arrive together, and its result is
// kept. A failed lookup is therefore not tried again until the program restarts.
const MediaCodecs* mediaCodecs(NSError* error) {
    static const MediaCodecs* const codecs = []() -> const MediaCodecs* {
        // The weak symbol's address is null unless the back-end was linked in, so this tests for
        // presence before calling.
        if (pc_media_codecs) return pc_media_codecs();
        using Entry = const MediaCodecs* (*)();
        auto entry =
            reinterpret_cast<Entry>(kits::lazyModuleSymbol(kMediaCodecsModule, kMediaCodecsEntry));
        return entry ? entry() : nullptr;
    }();
    // Outside the initializer, so each failing call gets its error, not just the first.
    if (!codecs && error) {
        *error = NSError::make(AVFoundationErrorDomain, AVErrorDecodeFailed,
                               "the video codecs are unavailable");
    }
    return codecs;
}

std::optional<MediaInfo> MediaBackend::probeFile(const std::string& path, NSError* error,
                                                 const MediaLimits& limits) {
    const MediaCodecs* codecs = mediaCodecs(error);
    return codecs ? codecs->probeFile(path, error, limits) : std::nullopt;
}

std::optional<MediaInfo> MediaBackend::probeBytes(const uint8_t* data, size_t size, NSError* error,
                                                  const MediaLimits& limits) {
    const MediaCodecs* codecs = mediaCodecs(error);
    return codecs ? codecs->probeBytes(data, size, error, limits) : std::nullopt;
}

std::optional<MediaFrame> MediaBackend::frameAtTime(const std::string& path,
                                                    const FrameRequest& request, NSError* error,
                                                    const MediaLimits& limits) {
    const MediaCodecs* codecs = mediaCodecs(error);
    return codecs ? codecs->frameAtTime(path, request, error, limits) : std::nullopt;
}

}  // namespace platform
