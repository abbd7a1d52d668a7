/*
 * Archives an object with text, binary and date fields, restores it, and compares the values,
 * after checking that the class info lists the fields in PF_FIELDS order with the right kinds.
 */
#include <gtest/gtest.h>

#include "Core/Archive.h"
#include "Foundation/NSFieldTraits.h"

namespace {

class VoiceClip : public NSObject {
    PF_CLASS(VoiceClip, NSObject)
  public:
    std::string fileKey;
    NSData bytes;
    NSDate recordedAt;
    PF_FIELDS(VoiceClip, (fileKey)(bytes)(recordedAt))
};

TEST(NSFieldTraits, DataAndDateFieldsSurviveAnArchiveRoundTrip) {
    registerClass(VoiceClip::classInfo());
    auto clip = alloc<VoiceClip>();
    clip->fileKey = "k1";
    // Includes a zero byte and values above 0x7f, which handling the data as a C string or plain
    // ASCII would damage.
    const uint8_t raw[] = {0x00, 0xff, 0x10, 0x80};
    clip->bytes = NSData(raw, sizeof raw);
    clip->recordedAt = NSDate::dateWithTimeIntervalSince1970(1768442400.25);

    const auto& fields = VoiceClip::classInfo().fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].kind, FieldKind::Data);
    EXPECT_EQ(fields[2].kind, FieldKind::Date);

    auto back = cast<VoiceClip>(unarchive(archive(*clip)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileKey, "k1");
    EXPECT_EQ(back->bytes, clip->bytes);
    EXPECT_DOUBLE_EQ(back->recordedAt.timeIntervalSince1970(), 1768442400.25);
}

}  // namespace
