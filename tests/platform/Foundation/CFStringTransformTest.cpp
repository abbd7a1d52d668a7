/*
 * Runs CFStringTransform in place on UTF-8 strings and compares the results: Mandarin to Latin,
 * removal of diacritics, an unknown transform name, and the same conversion on several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Foundation/CFStringTransform.h"

namespace {
// Takes the string by value, so the transform edits a copy and the caller's text stays usable in
// failure messages.
std::string transformed(std::string s, const char* transform, bool reverse = false) {
    EXPECT_TRUE(CFStringTransform(s, transform, reverse)) << transform;
    return s;
}

TEST(CFStringTransformTest, MandarinToLatinKeepsTonesAndStripRemovesThem) {
    struct Case {
        std::string han, latin, plain;
    } cases[] = {
        {"阿", "ā", "a"},
        {"欧阳", "ōu yáng", "ou yang"},
        {"张三", "zhāng sān", "zhang san"},
        {"Tom李", "Tom lǐ", "Tom li"},
    };
    for (const auto& c : cases) {
        const std::string latin = transformed(c.han, kCFStringTransformMandarinLatin);
        EXPECT_EQ(latin, c.latin) << c.han;
        // The second transform is fed the output of the first: "张三" becomes "zhāng sān", then
        // "zhang san".
        EXPECT_EQ(transformed(latin, kCFStringTransformStripDiacritics), c.plain) << c.han;
    }
    EXPECT_EQ(transformed("Crème brûlée Ångström", kCFStringTransformStripDiacritics),
              "Creme brulee Angstrom");
}

TEST(CFStringTransformTest, UnknownTransformFailsAndLeavesTheString) {
    std::string s = "abc";
    EXPECT_FALSE(CFStringTransform(s, "No-Such-Transform", false));
    EXPECT_EQ(s, "abc");
    EXPECT_FALSE(CFStringTransform(s, "No-Such-Transform", false));  // cached failure
    EXPECT_EQ(s, "abc");
}

TEST(CFStringTransformTest, WorksOnSeveralThreads) {
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // Each thread writes only its own element of a vector that is already full size, so no
        // lock is needed. A failed transform would leave the Chinese text and show up in the
        // comparison after the joins.
        threads.emplace_back([&results, i] {
            std::string s = "欧阳";
            CFStringTransform(s, kCFStringTransformMandarinLatin, false);
            results[i] = s;
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, "ōu yáng");
}
}  // namespace
