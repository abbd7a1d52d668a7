// The emoji table: the app's own emotion.json read once per runtime, the
// key map the parsers get, remote and drawn looks, and the pages of 24.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace chatbartest {
namespace {

class ExpressionTableTest : public ChatBarTest {};

std::string elements(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += R"({"v":"😀","m":"[e)" + std::to_string(i) + R"(]"})";
    }
    return out + "]";
}

TEST_F(ExpressionTableTest, TheAppsTableDrawsEveryEmojiOnceWithUniqueKeys) {
    auto table = KBChatExpressionManager::sharedManager();
    EXPECT_EQ(table, KBChatExpressionManager::sharedManager());
    const auto& all = table->qqEmotions();
    ASSERT_GE(all.size(), 48u) << "the panel shows at least two full pages";
    std::set<std::string> keys;
    for (const auto& e : all) {
        ASSERT_TRUE(e->key);
        SCOPED_TRACE(*e->key);
        EXPECT_TRUE(keys.insert(*e->key).second) << "a key repeats";
        EXPECT_FALSE(e->isUrl);
        ASSERT_TRUE(e->emjImage);
        // Drawn in the 33-point font: one glyph, not a missing-glyph box.
        EXPECT_GT(e->emjImage->size().width, 20);
        EXPECT_LT(e->emjImage->size().width, 50);
        EXPECT_GT(e->emjImage->size().height, 20);
        // The map refers to the same image object.
        auto look = table->qqMapper().find(*e->key);
        ASSERT_NE(look, table->qqMapper().end());
        EXPECT_EQ(std::get<UIImageRef>(look->second), e->emjImage);
    }
    EXPECT_EQ(table->qqMapper().size(), all.size());
    EXPECT_EQ(table->countPerPage(), 24);
    EXPECT_EQ(table->numberOfPages(), int64_t((all.size() + 23) / 24));
}

TEST_F(ExpressionTableTest, PagesOfTwentyFour) {
    struct Row {
        int count;
        int64_t pages;
        NSIndexPath asked;
        size_t onPage;
        int firstIndex;  // of the first emoji on that page; -1 none
    };
    const Row rows[] = {
        {48, 2, {0, 1}, 24, 24}, {49, 3, {0, 2}, 1, 48}, {49, 3, {0, 3}, 0, -1},
        {49, 3, {0, -1}, 24, 0},  // a negative page is page 0
        {49, 3, {1, 0}, 0, -1},   // only set 0 holds emoji
        {24, 1, {0, 0}, 24, 0},  {25, 2, {0, 1}, 1, 24}, {0, 0, {0, 0}, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " emoji, page " + std::to_string(row.asked.row) +
                     " of set " + std::to_string(row.asked.section));
        auto table = KBChatExpressionManager::tableFromData(elements(row.count));
        EXPECT_EQ(table->numberOfPages(), row.pages);
        const auto page = table->emotionsAtIndexPath(row.asked);
        ASSERT_EQ(page.size(), row.onPage);
        if (row.firstIndex >= 0) {
            EXPECT_EQ(*page.front()->key, "[e" + std::to_string(row.firstIndex) + "]");
        }
    }
}

TEST_F(ExpressionTableTest, LooksKeysAndBrokenFiles) {
    auto table = KBChatExpressionManager::tableFromData(R"([
        {"v": "//img.example.com/e/1.png", "m": "[远]"},
        {"v": "img.example.com/e/1.png", "m": "[字]"},
        {"v": "😀", "m": "[同]"},
        {"v": "😂", "m": "[同]"},
        {"m": "[空]"},
        {"v": "😊"},
        {"v": 7, "m": "[数]"},
        "not an object"
    ])");
    const auto& all = table->qqEmotions();
    ASSERT_EQ(all.size(), 8u);
    // A scheme-less URL becomes an http URL string; without "//" it is text.
    EXPECT_TRUE(all[0]->isUrl);
    EXPECT_EQ(all[0]->imageString, "http://img.example.com/e/1.png");
    EXPECT_FALSE(all[0]->emjImage);
    EXPECT_FALSE(all[1]->isUrl);
    EXPECT_TRUE(all[1]->emjImage);
    EXPECT_TRUE(all[1]->imageString.empty());
    const auto& map = table->qqMapper();
    EXPECT_EQ(std::get<std::string>(map.at("[远]")), "http://img.example.com/e/1.png");
    EXPECT_EQ(std::get<UIImageRef>(map.at("[字]")), all[1]->emjImage);
    // Both elements with one key are on the page; the map shows the later.
    EXPECT_EQ(std::get<UIImageRef>(map.at("[同]")), all[3]->emjImage);
    EXPECT_NE(all[2]->emjImage, all[3]->emjImage);
    // No look: an empty cell and no map entry. No key: shown, never mapped.
    EXPECT_FALSE(all[4]->emjImage);
    EXPECT_FALSE(all[4]->isUrl);
    EXPECT_EQ(map.count("[空]"), 0u);
    EXPECT_FALSE(all[5]->key);
    EXPECT_TRUE(all[5]->emjImage);
    EXPECT_EQ(map.count("[数]"), 0u);
    EXPECT_FALSE(all[7]->key);
    EXPECT_EQ(map.size(), 3u);

    for (const char* broken :
         {"", "{}", "{\"v\":\"😀\",\"m\":\"[a]\"}", "\"text\"", "[", "null", "\xff\xfe[]", "42"}) {
        SCOPED_TRACE(broken);
        auto empty = KBChatExpressionManager::tableFromData(broken);
        EXPECT_TRUE(empty->qqEmotions().empty());
        EXPECT_TRUE(empty->qqMapper().empty());
        EXPECT_EQ(empty->numberOfPages(), 0);
    }
}

TEST(ExpressionTableFileTest, AMissingFileLeavesTheTableEmpty) {
    platform::testing::Harness harness;
    const std::string resources = harness.home() + "/no-emoji";
    std::filesystem::create_directories(resources);
    const char* before = std::getenv("PHONECLIENT_RESOURCES");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
    auto table = KBChatExpressionManager::sharedManager();
    EXPECT_TRUE(table->qqEmotions().empty());
    EXPECT_TRUE(table->qqMapper().empty());
    EXPECT_FALSE(table->qqBundle());
    if (saved)
        ::setenv("PHONECLIENT_RESOURCES", saved->c_str(), 1);
    else
        ::unsetenv("PHONECLIENT_RESOURCES");
}

}  // namespace
}  // namespace chatbartest
