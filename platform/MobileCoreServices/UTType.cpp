/*
 * Maps file-name extensions and MIME types to type identifiers and back, using one constant table.
 * Both public functions scan the table from the top and copy their answer into a new string. Using
 * them in turn normalizes a tag: the extension "JPG" gives "public.jpeg", whose preferred
 * extension is "jpeg".
 */
#include "MobileCoreServices/UTType.h"

#include <algorithm>
#include <initializer_list>

#include "Foundation/NSStringUtil.h"

namespace {

// The lists are views of arrays that live as long as the table entry they initialize. Copying an
// entry does not copy those arrays.
struct TypeEntry {
    std::string_view identifier;
    // First entry of each list is the preferred tag.
    std::initializer_list<std::string_view> extensions;
    std::initializer_list<std::string_view> mimeTypes;
    // The broader types this one conforms to.
    std::initializer_list<std::string_view> conformsTo;
};

constexpr std::string_view kAudio = "public.audio";
constexpr std::string_view kMovie = "public.movie";
constexpr std::string_view kImage = "public.image";
constexpr std::string_view kAudiovisual = "public.audiovisual-content";
constexpr std::string_view kContent = "public.content";
constexpr std::string_view kData = "public.data";
constexpr std::string_view kItem = "public.item";

// The first matching entry wins, so order matters if two entries ever share a tag.
const TypeEntry kTypes[] = {
    {"public.mpeg-4",
     {"mp4", "mpg4"},
     {"video/mp4"},
     {kMovie, kAudiovisual, kContent, kData, kItem}},
    {"public.mp3",
     {"mp3"},
     {"audio/mpeg", "audio/mp3"},
     {kAudio, kAudiovisual, kContent, kData, kItem}},
    {"com.microsoft.waveform-audio",
     {"wav", "wave"},
     {"audio/wav", "audio/vnd.wave", "audio/x-wav"},
     {kAudio, kAudiovisual, kContent, kData, kItem}},
    {"org.3gpp.adaptive-multi-rate-audio",
     {"amr"},
     {"audio/amr"},
     {kAudio, kAudiovisual, kContent, kData, kItem}},
    {"com.apple.coreaudio-format",
     {"caf"},
     {"audio/x-caf"},
     {kAudio, kAudiovisual, kContent, kData, kItem}},
    {"public.jpeg", {"jpeg", "jpg"}, {"image/jpeg", "image/jpg"}, {kImage, kContent, kData, kItem}},
    {"public.png", {"png"}, {"image/png"}, {kImage, kContent, kData, kItem}},
    {"com.compuserve.gif", {"gif"}, {"image/gif"}, {kImage, kContent, kData, kItem}},
    {"org.webmproject.webp", {"webp"}, {"image/webp"}, {kImage, kContent, kData, kItem}},
};

bool containsIgnoringCase(std::initializer_list<std::string_view> list, std::string_view value) {
    return std::any_of(list.begin(), list.end(),
                       [&](std::string_view s) { return equalsIgnoringASCIICase(s, value); });
}

// The tag class is compared exactly, unlike tags and identifiers. The result points into the
// table, and null means the class is unknown.
const std::initializer_list<std::string_view>* tagsOf(const TypeEntry& entry,
                                                      std::string_view tagClass) {
    if (tagClass == kUTTagClassFilenameExtension) return &entry.extensions;
    if (tagClass == kUTTagClassMIMEType) return &entry.mimeTypes;
    return nullptr;
}

// An empty `to` accepts any entry. The search does not climb from type to type, so each entry has
// to list all its broader types itself; one that named only its movie type would not match
// "public.content".
bool conforms(const TypeEntry& entry, std::string_view to) {
    return to.empty() || equalsIgnoringASCIICase(entry.identifier, to) ||
           containsIgnoringCase(entry.conformsTo, to);
}

}  // namespace

std::string UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                  std::string_view conformingTo) {
    if (tag.empty()) return {};
    for (const TypeEntry& entry : kTypes) {
        const auto* tags = tagsOf(entry, tagClass);
        // An entry with the right tag but the wrong conformance does not end the search. "mp4"
        // with "public.movie" gives "public.mpeg-4", while "mp4" with "public.audio" runs through
        // the table and gives an empty string.
        if (tags && containsIgnoringCase(*tags, tag) && conforms(entry, conformingTo)) {
            return std::string(entry.identifier);
        }
    }
    return {};
}

// Only identifiers with their own entry are found; a broader type such as "public.audio" appears
// just in the conformance lists and gives an empty string.
std::string UTTypeCopyPreferredTagWithClass(std::string_view uti, std::string_view tagClass) {
    for (const TypeEntry& entry : kTypes) {
        if (!equalsIgnoringASCIICase(entry.identifier, uti)) continue;
        const auto* tags = tagsOf(entry, tagClass);
        return tags && tags->size() > 0 ? std::string(*tags->begin()) : std::string();
    }
    return {};
}
