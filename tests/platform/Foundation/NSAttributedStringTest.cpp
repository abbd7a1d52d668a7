/*
 * Checks how attributed strings divide their text into runs of equal attributes. Most tests edit a
 * string and compare the text picture that runs() draws of it, so a run that was wrongly split,
 * merged or shifted shows as a different string. Positions and lengths count UTF-16 units, which
 * makes an emoji two units long. Value equality is tested on its own as well, because it decides
 * which neighbouring runs merge.
 */
#include <gtest/gtest.h>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"

namespace {
// A compact picture of the runs: "[0,3){color=red}[3,5){}" with string and
// numeric values printed; other values print as "?".
std::string runs(const NSAttributedString& s) {
    std::string out;
    s.enumerateAttributesInRange(
        NSMakeRange(0, s.length()), [&](const NSAttributes& a, NSRange r, bool*) {
            // The end is exclusive: location 2 with length 3 prints as "[2,5)".
            out += "[" + std::to_string(r.location) + "," + std::to_string(r.max()) + "){";
            bool first = true;
            for (const auto& [k, v] : a) {
                if (!first) out += ",";
                first = false;
                out += k + "=";
                // any_cast matches the exact type, so a double prints as "?" even when it equals
                // an int.
                if (auto* str = std::any_cast<std::string>(&v))
                    out += *str;
                else if (auto* i = std::any_cast<int>(&v))
                    out += std::to_string(*i);
                else
                    out += "?";
            }
            out += "}";
        });
    return out;
}

const std::string kColor = NSForegroundColorAttributeName;
const std::string kFont = NSFontAttributeName;

TEST(NSAttributedStringRuns, SplitOnPartialChangesAndMergeWhenEqual) {
    NSMutableAttributedString s("hello world", {{kColor, std::string("red")}});
    EXPECT_EQ(s.length(), 11u);
    s.addAttribute(kFont, 14, NSMakeRange(2, 3));
    EXPECT_EQ(runs(s), "[0,2){NSColor=red}[2,5){NSColor=red,NSFont=14}[5,11){NSColor=red}");

    // attributesAtIndex reports the run in which all attributes stay the same, here [2,5).
    // attributeAtIndex looks at one key and may cross run borders, so the colour reaches over
    // [0,11).
    NSRange effective;
    auto attrs = s.attributesAtIndex(3, &effective);
    EXPECT_EQ(effective, NSMakeRange(2, 3));
    EXPECT_EQ(attrs.size(), 2u);
    // The colour is the same over the whole string.
    auto color = s.attributeAtIndex(kColor, 3, &effective);
    EXPECT_EQ(std::any_cast<std::string>(color), "red");
    EXPECT_EQ(effective, NSMakeRange(0, 11));
    // A missing attribute has an effective range too: the stretch [5,11) where the font is absent.
    EXPECT_FALSE(s.attributeAtIndex(kFont, 8, &effective).has_value());
    EXPECT_EQ(effective, NSMakeRange(5, 6));

    // Equal values added separately merge with their neighbours again.
    s.addAttribute(kFont, 14, NSMakeRange(0, 2));
    s.addAttribute(kFont, 14.0, NSMakeRange(5, 6));  // a double equal to the int
    // The font prints as 14 and not "?", so the merged run carries the int and not the double
    // added last.
    EXPECT_EQ(runs(s), "[0,11){NSColor=red,NSFont=14}");
    s.removeAttribute(kFont, NSMakeRange(0, 11));
    EXPECT_EQ(runs(s), "[0,11){NSColor=red}");
    // 4 + 100 passes the end, so the range is cut to [4,11). The empty set replaces the colour
    // there instead of adding to it.
    s.setAttributes({}, NSMakeRange(4, 100));  // clamped
    EXPECT_EQ(runs(s), "[0,4){NSColor=red}[4,11){}");
    s.addAttributes({{kColor, std::string("red")}}, NSMakeRange(4, 7));
    EXPECT_EQ(runs(s), "[0,11){NSColor=red}");
}

TEST(NSAttributedStringRuns, EditsShiftRangesAndInheritAttributes) {
    NSMutableAttributedString s("aaabbbccc");
    s.addAttribute(kColor, std::string("b"), NSMakeRange(3, 3));
    EXPECT_EQ(runs(s), "[0,3){}[3,6){NSColor=b}[6,9){}");

    // The steps share one string and each starts from the result of the one before, so their order
    // matters and a new step changes the expectations of those after it. Example: replacing [8,10)
    // in "aaa-bXYbbccc" takes out a coloured "b" and a plain "c"; the emoji takes the colour of
    // the "b" and fills the same two units, so the coloured run grows from [4,9) to [4,10).
    struct Step {
        const char* what;
        std::function<void(NSMutableAttributedString&)> edit;
        std::string text, runs;
    } steps[] = {
        {"insert plain inside the coloured run inherits the colour",
         [](auto& m) { m.replaceCharactersInRange(NSMakeRange(4, 0), "XY"); }, "aaabXYbbccc",
         "[0,3){}[3,8){NSColor=b}[8,11){}"},
        {"insert at a run start inherits the character before",
         [](auto& m) { m.replaceCharactersInRange(NSMakeRange(3, 0), "-"); }, "aaa-bXYbbccc",
         "[0,4){}[4,9){NSColor=b}[9,12){}"},
        {"replace takes the attributes of the first replaced character",
         [](auto& m) { m.replaceCharactersInRange(NSMakeRange(8, 2), "😀"); }, "aaa-bXYb😀cc",
         "[0,4){}[4,10){NSColor=b}[10,12){}"},
        {"delete shifts what follows",
         [](auto& m) { m.deleteCharactersInRange(NSMakeRange(0, 4)); }, "bXYb😀cc",
         "[0,6){NSColor=b}[6,8){}"},
        {"insert an attributed string keeps its own attributes",
         [](auto& m) {
             // Position 2 lies inside the coloured run [0,6), which splits into [0,2) and [4,8)
             // around the two inserted units. A later step deletes them and expects the halves to
             // join again.
             m.insertAttributedString(NSAttributedString("!!", {{kFont, 9}}), 2);
         },
         "bX!!Yb😀cc", "[0,2){NSColor=b}[2,4){NSFont=9}[4,8){NSColor=b}[8,10){}"},
        {"append with equal attributes merges",
         [](auto& m) { m.appendAttributedString(NSAttributedString("dd")); }, "bX!!Yb😀ccdd",
         "[0,2){NSColor=b}[2,4){NSFont=9}[4,8){NSColor=b}[8,12){}"},
        {"deleting the odd run merges its neighbours",
         [](auto& m) { m.deleteCharactersInRange(NSMakeRange(2, 2)); }, "bXYb😀ccdd",
         "[0,6){NSColor=b}[6,10){}"},
        {"a range past the end does nothing",
         [](auto& m) { m.replaceCharactersInRange(NSMakeRange(11, 0), "zz"); }, "bXYb😀ccdd",
         "[0,6){NSColor=b}[6,10){}"},
        {"deleting everything leaves no runs",
         [](auto& m) { m.deleteCharactersInRange(NSMakeRange(0, 99)); }, "", ""},
        {"inserting into empty text has no attributes",
         [](auto& m) { m.replaceCharactersInRange(NSMakeRange(0, 0), "new"); }, "new", "[0,3){}"},
    };
    for (const auto& step : steps) {
        step.edit(s);
        EXPECT_EQ(s.string(), step.text) << step.what;
        EXPECT_EQ(runs(s), step.runs) << step.what;
    }
}

TEST(NSAttributedStringRuns, ValueEqualityRules) {
    struct Opaque {
        int v;
    };
    // Numbers compare by value across int and double, but a bool is never equal to a number. A
    // type the comparison does not know is unequal even to an identical value, while two empty
    // values are equal.
    struct Case {
        const char* what;
        std::any a, b;
        bool equal;
    } cases[] = {
        {"same strings", std::string("x"), std::string("x"), true},
        {"string and C string", std::string("x"), "x", true},
        {"different strings", std::string("x"), std::string("y"), false},
        {"int and double", 3, 3.0, true},
        {"different numbers", 3, 3.5, false},
        {"bools", true, true, true},
        {"bool and number", true, 1, false},
        {"paragraph styles", NSParagraphStyle{}, NSParagraphStyle{}, true},
        {"different paragraph styles", NSParagraphStyle{NSTextAlignment::Center},
         NSParagraphStyle{}, false},
        {"unregistered type", Opaque{1}, Opaque{1}, false},
        {"empty values", std::any(), std::any(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(NSAttributeValuesEqual(c.a, c.b), c.equal) << c.what;

    // The parts of one stored value of an unregistered type stay one run.
    NSMutableAttributedString s("abcdef");
    // The font cuts the run into [0,2), [2,4) and [4,6), and removing it must join them again
    // although two Opaque values never compare equal.
    s.addAttribute("k", Opaque{1}, NSMakeRange(0, 6));
    s.addAttribute(kFont, 1, NSMakeRange(2, 2));
    s.removeAttribute(kFont, NSMakeRange(0, 6));
    EXPECT_EQ(runs(s), "[0,6){k=?}");
    // Two separately added values of that type do not merge.
    s.addAttribute("k", Opaque{1}, NSMakeRange(3, 3));
    EXPECT_EQ(runs(s), "[0,3){k=?}[3,6){k=?}");
}

TEST(NSAttributedStringRuns, SubstringsEnumerationAndEquality) {
    // Five UTF-16 units: the emoji takes 0 and 1, "ab" 2 and 3, and the last character 4.
    NSMutableAttributedString s("😀ab中");
    s.addAttribute(kColor, std::string("r"), NSMakeRange(2, 2));
    // The range starts in the middle of the emoji's surrogate pair. Runs are counted from the
    // substring's own start, so the colour at [2,4) moves to [1,3).
    const NSAttributedString sub = s.attributedSubstringFromRange(NSMakeRange(1, 3));
    EXPECT_EQ(sub.length(), 3u);
    EXPECT_EQ(runs(sub), "[0,1){}[1,3){NSColor=r}");

    std::vector<NSRange> colourRanges;
    s.enumerateAttributeInRange(kColor, NSMakeRange(1, 4),
                                [&](const std::any& v, NSRange r, bool*) {
                                    // Stretches without the colour come with an empty value and
                                    // are skipped here.
                                    if (v.has_value()) colourRanges.push_back(r);
                                });
    EXPECT_EQ(colourRanges, (std::vector<NSRange>{NSMakeRange(2, 2)}));

    NSMutableAttributedString t("😀ab中");
    // Equal text is not enough: the attributes must match as well.
    EXPECT_FALSE(s == t);
    t.addAttribute(kColor, std::string("r"), NSMakeRange(2, 2));
    EXPECT_TRUE(s == t);

    // Appending a string to itself works on a copy of the source.
    NSMutableAttributedString twice("ab", {{kFont, 1}});
    twice.appendAttributedString(twice);
    EXPECT_EQ(twice.string(), "abab");
    // Both halves carry an equal font, so [0,2) and [2,4) merge into one run.
    EXPECT_EQ(runs(twice), "[0,4){NSFont=1}");

    NSRange r;
    // An index past the end gives no attributes, and the range is still written, with NSNotFound
    // as its location.
    EXPECT_TRUE(s.attributesAtIndex(99, &r).empty());
    EXPECT_EQ(r.location, NSNotFound);
}
}  // namespace
