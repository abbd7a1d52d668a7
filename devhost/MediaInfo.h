// What the host reads from the pictures and sound clips a seed names: a
// picture's type and size, and a sound clip's length, so message bodies are
// built from the files themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

struct PictureInfo {
    std::string mime;  // "image/png", "image/jpeg" or "image/gif"
    int64_t width = 0, height = 0;
};

// The size of a PNG, JPEG or GIF; nullopt for anything else, or a file cut
// short before its size.
std::optional<PictureInfo> readPictureInfo(std::string_view bytes);

// The length of an MPEG layer III clip in seconds, from its frame headers
// (an ID3v2 tag in front and an encoder's information frame are skipped);
// nullopt when no frame is found.
std::optional<double> readMp3Seconds(std::string_view bytes);

}  // namespace devhost
