/*
 * Checks the lookups between type identifiers and their filename extensions and MIME types. The
 * table test takes each row in both directions with preferred tags. The case test covers alias
 * tags, letter case, conformance filters and unknown input, for which an empty string is the
 * expected answer.
 */
#include "MobileCoreServices/UTType.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* uti;
    const char* extension;  // preferred
    const char* mime;       // preferred
};

// Each tag is both a lookup key and an expected answer, so a row must hold the preferred one. The
// alias audio/x-wav would find the wav type, but the way back gives audio/wav and the row would
// fail.
const Row kTable[] = {
    {"public.mpeg-4", "mp4", "video/mp4"},
    {"public.mp3", "mp3", "audio/mpeg"},
    {"com.microsoft.waveform-audio", "wav", "audio/wav"},
    {"org.3gpp.adaptive-multi-rate-audio", "amr", "audio/amr"},
    {"public.jpeg", "jpeg", "image/jpeg"},
    {"public.png", "png", "image/png"},
    {"com.compuserve.gif", "gif", "image/gif"},
    {"org.webmproject.webp", "webp", "image/webp"},
    {"com.apple.coreaudio-format", "caf", "audio/x-caf"},
};

TEST(UTTypeTest, TableBothWays) {
    for (const Row& r : kTable) {
        SCOPED_TRACE(r.uti);
        EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, r.extension),
                  r.uti);
        EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, r.mime), r.uti);
        EXPECT_EQ(UTTypeCopyPreferredTagWithClass(r.uti, kUTTagClassFilenameExtension),
                  r.extension);
        EXPECT_EQ(UTTypeCopyPreferredTagWithClass(r.uti, kUTTagClassMIMEType), r.mime);
    }
}

TEST(UTTypeTest, AliasesCaseAndConformance) {
    // An empty conformingTo sets no filter. Otherwise the type found must conform to it: mp4
    // passes with public.movie and gives nothing with public.audio, while png with public.png
    // shows that a type conforms to itself.
    struct Case {
        const char* tagClass;
        const char* tag;
        const char* conformingTo;
        const char* uti;  // "" = unknown
    } cases[] = {
        {kUTTagClassFilenameExtension, "JPG", "", "public.jpeg"},
        {kUTTagClassFilenameExtension, "Mp4", "", "public.mpeg-4"},
        {kUTTagClassMIMEType, "AUDIO/MPEG", "", "public.mp3"},
        {kUTTagClassMIMEType, "audio/x-wav", "", "com.microsoft.waveform-audio"},
        {kUTTagClassFilenameExtension, "amr", "public.audio", "org.3gpp.adaptive-multi-rate-audio"},
        {kUTTagClassFilenameExtension, "mp4", "public.movie", "public.mpeg-4"},
        {kUTTagClassFilenameExtension, "mp4", "public.audio", ""},
        {kUTTagClassFilenameExtension, "png", "public.png", "public.png"},
        {kUTTagClassFilenameExtension, "png", "public.data", "public.png"},
        {kUTTagClassFilenameExtension, "xyz", "", ""},
        {kUTTagClassMIMEType, "application/octet-stream", "", ""},
        {kUTTagClassMIMEType, "mp4", "", ""},  // an extension is not a MIME type
        {kUTTagClassFilenameExtension, "", "", ""},
        {"public.unknown-tag-class", "mp4", "", ""},
    };
    for (const Case& c : cases) {
        // Starting from a std::string makes the + operators join text; two plain char pointers
        // could not be added.
        SCOPED_TRACE(std::string(c.tagClass) + " " + c.tag + " " + c.conformingTo);
        EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(c.tagClass, c.tag, c.conformingTo), c.uti);
    }
    // The way back ignores the case of the identifier too, and an unknown identifier or tag class
    // gives an empty string.
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("PUBLIC.JPEG", kUTTagClassMIMEType), "image/jpeg");
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.unknown", kUTTagClassMIMEType), "");
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.png", "public.unknown-tag-class"), "");
}

}  // namespace
