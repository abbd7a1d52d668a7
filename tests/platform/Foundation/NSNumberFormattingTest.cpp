/*
 * Covers small value helpers that need no sandbox: number formatting, the hex scanner, UUID text
 * and index paths. The first two are driven by tables of inputs with exact results, and the
 * formatter's output is also parsed back to show that no precision is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumberFormatting.h"
#include "Foundation/NSScanner.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSUUID.h"

namespace {
// The text is the shortest that reads back to the same double, which is why 0.1 + 0.2 needs 17
// digits. Negative zero loses its sign, and large values switch to an exponent between 1e20 and
// 1e21. The literal 9007199254740993 has no exact double and is already rounded to ...992 before
// the call.
TEST(NumberFormattingPlain, ShortestRoundTripWithoutTrailingZero) {
    struct Case {
        double v;
        std::string text;
    } cases[] = {
        {1250.5, "1250.5"},
        {1100000, "1100000"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {0, "0"},
        {42, "42"},
        {-3, "-3"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {123456789012, "123456789012"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-07"},
        {9007199254740993.0, "9007199254740992"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSNumberFormatting::plain(c.v), c.text) << c.text;
    // Every finite text reads back to the same value.
    for (const auto& c : cases) {
        // NaN is not equal to itself, so the comparison could not hold for it; infinities are left
        // out too. Negative zero passes because it compares equal to 0.
        if (std::isfinite(c.v)) {
            EXPECT_EQ(doubleValue(NSNumberFormatting::plain(c.v)), c.v) << c.text;
        }
    }
}

TEST(NSScannerHex, PlatformRules) {
    struct Case {
        std::string text;
        bool ok;
        uint32_t value;
        // Where the scan stops, counted from the start of the text: one space, "0X" and "ab" give
        // 5. A failed scan goes back to where it began, so "  #" gives 0 although spaces are
        // skipped.
        size_t location;
    } cases[] = {
        {"ff8800", true, 0xff8800, 6},
        {"0xFF8800", true, 0xff8800, 8},
        {"  #", false, 0, 0},
        {" 0Xab;rest", true, 0xab, 5},
        {"12zz", true, 0x12, 2},
        {"", false, 0, 0},
        {"0x", true, 0, 1},                    // "0" is a digit; the "x" stops the scan
        {"FFFFFFFFFF", true, 0xFFFFFFFF, 10},  // saturates
    };
    for (const auto& c : cases) {
        NSScanner s = NSScanner::scannerWithString(c.text);
        uint32_t v = 0;
        EXPECT_EQ(s.scanHexInt(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(s.scanLocation(), c.location) << c.text;
    }
    NSScanner s("#1A2B3C4D5E6F7081");
    // Steps over the "#", which is not a hex digit and would make the scan fail. The 16 digits
    // then fill all 64 bits.
    s.setScanLocation(1);
    uint64_t big = 0;
    ASSERT_TRUE(s.scanHexLongLong(&big));
    EXPECT_EQ(big, 0x1A2B3C4D5E6F7081ULL);
    EXPECT_TRUE(s.isAtEnd());
}

TEST(NSUUIDValue, UpperCaseVersion4Text) {
    const std::string a = NSUUID::UUID().UUIDString();
    const std::string b = NSUUID::UUID().UUIDString();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    for (size_t i = 0; i < a.size(); ++i) {
        // The hyphens split the text into groups of 8, 4, 4, 4 and 12 digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-');
        } else {
            EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
        }
    }
    EXPECT_EQ(a[14], '4');
    // The top two bits of this digit are the variant and must be 10, which leaves 8, 9, A and B.
    // The digit at 14 is the version.
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
}

TEST(NSIndexPathValue, OrderingHashAndItemAlias) {
    // The row or item comes first in these calls and the section second, but ordering looks at the
    // section first: row 5 of section 0 precedes item 0 of section 1.
    const auto a = NSIndexPath::indexPathForRow(5, 0);
    const auto b = NSIndexPath::indexPathForItem(0, 1);
    EXPECT_LT(a, b);  // section first
    EXPECT_LT(NSIndexPath::indexPathForRow(1, 2), NSIndexPath::indexPathForRow(2, 2));
    EXPECT_EQ(NSIndexPath::indexPathForItem(3, 4), NSIndexPath::indexPathForRow(3, 4));
    EXPECT_EQ(b.item(), 0);
    // A symmetric mix, such as a plain xor of the two numbers, would give these swapped paths the
    // same hash.
    EXPECT_NE(std::hash<NSIndexPath>{}({0, 1}), std::hash<NSIndexPath>{}({1, 0}));
}
}  // namespace
