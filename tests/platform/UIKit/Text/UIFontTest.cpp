/*
 * Checks that fonts found by name, by weight or by shorthand call resolve to the faces of a fixed
 * font set, and that their metrics and equality can be relied on in text layout. Names run through
 * a parameterised table, weights through a loop of expected faces. The metric checks first compare
 * a font with itself at twice the size, then with a line laid out in the same face. The last test
 * uses font equality indirectly, through the way an attributed string joins its runs.
 */
#include "UIKit/Text/UIFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreText/TextEngine.h"
#include "CoreText/TextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "platform/CoreText/TextTestSupport.h"

namespace {
using texttest::TextTest;

TEST_F(TextTest, EngineUsesOnlyThePinnedFonts) {
    // The repository's configuration is the one loaded, and it leaves no
    // other family to fall back on, whatever else the machine has (the
    // icon font is there for the drawn images).
    EXPECT_EQ(platform::testing::textConfigFile(),
              texttest::repositoryResources() + "/fonts/fonts.conf");
    // Comparing vectors checks order as well as content, so the families must come back in exactly
    // this sequence, and one more or one fewer fails.
    EXPECT_EQ(UIFont::familyNames(),
              (std::vector<std::string>{"DejaVu Sans", "Material Icons", "Noto Color Emoji",
                                        "Noto Sans CJK SC"}));
}

// One row of the name table. When `found` is false the test returns before it reads the last three
// fields, so those rows leave them blank.
struct NameCase {
    const char* name;
    bool found;
    const char* fontName;
    const char* family;
    bool bold;
};

class FontNameTest : public TextTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FontNameTest, ResolvesKnownNamesAndAliasesOnly) {
    const NameCase& c = GetParam();
    std::optional<UIFont> font = UIFont::fontWithName(c.name, 15);
    // Ends the test on a mismatch, so the dereferences below are reached only with a font in hand;
    // the return after it covers names that are expected to be missing.
    ASSERT_EQ(font.has_value(), c.found) << c.name;
    if (!font) return;
    // An alias keeps the name it was asked for while the family names the face that draws it:
    // "ArialMT" stays "ArialMT" but belongs to "Noto Sans CJK SC".
    EXPECT_EQ(font->fontName(), c.fontName);
    EXPECT_EQ(font->familyName(), c.family);
    EXPECT_EQ(font->pointSize(), 15);
    // The masked trait is reduced to a bool first, because the raw bit need not equal the 1 that
    // `true` converts to.
    EXPECT_EQ(bool(font->traits() & UIFontDescriptorTraitBold), c.bold);
}

INSTANTIATE_TEST_SUITE_P(
    Text, FontNameTest,
    ::testing::Values(
        // The two names the app asks for, drawn by the pinned sans faces.
        NameCase{"ArialMT", true, "ArialMT", "Noto Sans CJK SC", false},
        NameCase{"Helvetica-Bold", true, "Helvetica-Bold", "Noto Sans CJK SC", true},
        // The pinned faces by family and by PostScript name.
        NameCase{"Noto Sans CJK SC", true, "NotoSansCJKsc-Regular", "Noto Sans CJK SC", false},
        NameCase{"NotoSansCJKsc-Bold", true, "NotoSansCJKsc-Bold", "Noto Sans CJK SC", true},
        NameCase{"DejaVu Sans", true, "DejaVuSans", "DejaVu Sans", false},
        NameCase{"DejaVuSans-Bold", true, "DejaVuSans-Bold", "DejaVu Sans", true},
        NameCase{"Noto Color Emoji", true, "NotoColorEmoji", "Noto Color Emoji", false},
        // Unknown names, and faces installed beside ours but not pinned.
        NameCase{"Helvetica", false, "", "", false},
        NameCase{"PingFangSC-Regular", false, "", "", false}, NameCase{"", false, "", "", false},
        NameCase{"Noto Sans CJK JP", false, "", "", false},
        NameCase{"DejaVu Serif", false, "", "", false}, NameCase{"arialmt", false, "", "", false}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name and refuses an
        // empty or repeated one. "Helvetica-Bold" becomes "Helvetica_Bold" and "" becomes "Empty";
        // a new row that differs from another only in punctuation would collide.
        std::string n;
        for (char ch : std::string(info.param.name))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n.empty() ? std::string("Empty") : n;
    });

struct WeightCase {
    UIFontWeight weight;
    const char* fontName;
    bool bold;
};

TEST_F(TextTest, SystemFontWeightsPickTheNearestPinnedFace) {
    // Noto Sans CJK SC is installed in Regular and Bold: lighter weights and
    // Medium draw with Regular, Semibold and heavier with Bold.
    for (const WeightCase& c : {WeightCase{UIFontWeightLight, "NotoSansCJKsc-Regular", false},
                                WeightCase{UIFontWeightRegular, "NotoSansCJKsc-Regular", false},
                                WeightCase{UIFontWeightMedium, "NotoSansCJKsc-Regular", false},
                                WeightCase{UIFontWeightSemibold, "NotoSansCJKsc-Bold", true},
                                WeightCase{UIFontWeightBold, "NotoSansCJKsc-Bold", true},
                                WeightCase{UIFontWeightBlack, "NotoSansCJKsc-Bold", true}}) {
        UIFont font = UIFont::systemFontOfSize(16, c.weight);
        EXPECT_EQ(font.fontName(), c.fontName) << c.weight;
        EXPECT_EQ(font.familyName(), "Noto Sans CJK SC");
        EXPECT_EQ(bool(font.traits() & UIFontDescriptorTraitBold), c.bold) << c.weight;
        // The font reports the weight requested, not that of the face chosen: Light draws with the
        // Regular face and still answers Light.
        EXPECT_EQ(font.weight(), c.weight);
    }
    EXPECT_EQ(UIFont::boldSystemFontOfSize(16), UIFont::systemFontOfSize(16, UIFontWeightBold));
    EXPECT_EQ(UIFont::systemFontOfSize(16), UIFont::systemFontOfSize(16, UIFontWeightRegular));
    EXPECT_EQ(UIFont::defaultLabelFont(), UIFont::systemFontOfSize(17));
}

TEST_F(TextTest, MetricsComeFromTheFaceAndScaleWithSize) {
    for (const UIFont& font : {UIFont::systemFontOfSize(17), UIFont::boldSystemFontOfSize(17),
                               *UIFont::fontWithName("DejaVu Sans", 17)}) {
        SCOPED_TRACE(font.fontName());
        EXPECT_GT(font.ascender(), 0);
        EXPECT_LT(font.descender(), 0);
        EXPECT_GE(font.leading(), 0);
        // The descender is negative, so subtracting it adds the depth below the baseline: 16 and
        // -4 with no leading would give 20.
        EXPECT_DOUBLE_EQ(font.lineHeight(), font.ascender() - font.descender() + font.leading());
        EXPECT_GT(font.capHeight(), font.xHeight());
        EXPECT_GT(font.xHeight(), 0);
        EXPECT_LT(font.capHeight(), font.ascender());
        // A line is a little taller than the size.
        EXPECT_GT(font.lineHeight(), 17);
        EXPECT_LT(font.lineHeight(), 17 * 1.6);

        // 34 is twice 17 and the metrics are linear in size, so the tolerance below only has to
        // absorb rounding.
        const UIFont twice = font.fontWithSize(34);
        EXPECT_EQ(twice.fontName(), font.fontName());
        EXPECT_EQ(twice.pointSize(), 34);
        EXPECT_NEAR(twice.ascender(), 2 * font.ascender(), 1e-9);
        EXPECT_NEAR(twice.descender(), 2 * font.descender(), 1e-9);
        EXPECT_NEAR(twice.capHeight(), 2 * font.capHeight(), 1e-9);
    }
    // A line of text in a face is as high as the face says.
    struct Sample {
        const char* font;
        const char* text;
    };
    for (const Sample& c : {Sample{"Noto Sans CJK SC", "Hg中"}, Sample{"DejaVu Sans", "Hg"},
                            Sample{"Noto Color Emoji", "😀"}}) {
        const UIFont font = *UIFont::fontWithName(c.font, 30);
        TextLayoutOptions o;
        TextLayout line(c.text, {{NSFontAttributeName, font}}, o);
        // Had another family stepped in for a glyph, the line would take its height from that face
        // and the two checks below would compare unrelated metrics.
        EXPECT_EQ(platform::testing::fontFamiliesUsed(line), std::vector<std::string>{c.font});
        // The used height leaves out the leading that `lineHeight()` includes. The baseline is
        // measured from the top of the line, so on the first line it equals the ascender.
        EXPECT_NEAR(line.usedSize().height, font.ascender() - font.descender(), 0.01) << c.font;
        EXPECT_NEAR(line.lines()[0].baseline, font.ascender(), 0.01) << c.font;
    }
    // The families differ in their metrics: each font reads its own face.
    EXPECT_NE(UIFont::systemFontOfSize(17).lineHeight(),
              UIFont::fontWithName("DejaVu Sans", 17)->lineHeight());
}

TEST_F(TextTest, EqualFontsMergeAttributeRuns) {
    NSMutableAttributedString text("abcd", {{NSFontAttributeName, UIFont::systemFontOfSize(14)}});
    // Sets an equal font, built separately, on "bc". If runs were told apart by object instead of
    // by value, the string would now fall into "a", "bc" and "d".
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(14), NSMakeRange(1, 2));
    NSRange run;
    text.attributesAtIndex(0, &run);
    EXPECT_EQ(run, NSMakeRange(0, 4));
    // A font that differs only in weight does split the string, so the run at index 0 shrinks from
    // four characters to the single "a".
    text.addAttribute(NSFontAttributeName, UIFont::boldSystemFontOfSize(14), NSMakeRange(1, 2));
    text.attributesAtIndex(0, &run);
    EXPECT_EQ(run, NSMakeRange(0, 1));
}

}  // namespace
