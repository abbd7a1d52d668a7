// The avatar view against a loopback file service: which address it asks
// for (group ids are exactly 10 characters, ids are escaped so they cannot
// add query parameters), the host read anew on every call, the letters
// staying after a failed load, the two-unit letters, and the round look
// fixed from the creation frame.
#include "ui/UserHeader/ZVUserHeaderView.h"

#include <gtest/gtest.h>

#include "Kits/RemoteImage/RemoteImageViews.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "ui/Category/UIColorHex.h"

namespace {

class ZVUserHeaderViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::testing::setScreen(platform::Screen375x667);
        server.route("/api/file/v2/get",
                     platform::testing::HttpReply{.status = 404, .body = "no such avatar"});
        ASSERT_TRUE(server.start());
        host = server.url("");
        JTCache::sharedCache()->setObject(host, JTCacheKeys::kConfigAppHost);
    }
    // Loads in flight end before the test does (the views stay alive until
    // then), so none reaches into the next test.
    void TearDown() override { platform::testing::runUntilIdle(); }
    Ref<ZVUserHeaderView> header(CGFloat side = 40) {
        auto view = alloc<ZVUserHeaderView>();
        view->initWithFrame(CGRectMake(0, 0, side, side));
        views.push_back(view);
        return view;
    }
    std::string requested(const ZVUserHeaderView& view) {
        const auto url = kits::imageURL(*view.headImage());
        return url ? url->absoluteString() : std::string("(none)");
    }

    platform::testing::Harness harness;
    platform::testing::HttpFixture server;
    std::string host;
    std::vector<Ref<ZVUserHeaderView>> views;
};

TEST_F(ZVUserHeaderViewTest, AsksForTheGroupAvatarOnlyForTenCharacterIds) {
    struct Row {
        std::string id;
        std::string address;
    };
    const std::string user = host + "/api/file/v2/get?owner=";
    const Row rows[] = {
        {"1234567890", user + "1234567890&type=group_avatar"},
        {"123456789", user + "123456789&type=user_avatar"},
        {"12345678901", user + "12345678901&type=user_avatar"},
        // Ten UTF-16 units, more bytes: still a group id.
        {"群组群组群组群组群组", user +
                                     "%E7%BE%A4%E7%BB%84%E7%BE%A4%E7%BB%84%E7%BE%A4%E7%BB%84%E7%BE%"
                                     "A4%E7%BB%84%E7%BE%A4%E7%BB%84&type=group_avatar"},
        // An id cannot change the query: "&", "=" and "#" arrive escaped.
        {"u&type=x#", user + "u%26type%3Dx%23&type=user_avatar"},
        {"a b/c?d", user + "a%20b%2Fc%3Fd&type=user_avatar"},
    };
    for (const auto& row : rows) {
        auto view = header();
        view->relaodDataWith(std::string("张三"), row.id);
        EXPECT_EQ(requested(*view), row.address) << row.id;
        EXPECT_EQ(view->userId(), row.id);
    }
}

TEST_F(ZVUserHeaderViewTest, ReadsTheHostAnewOnEveryCall) {
    auto view = header();
    view->relaodDataWith(std::string("A"), std::string("u-1"));
    platform::testing::HttpFixture other;
    ASSERT_TRUE(other.start());
    JTCache::sharedCache()->setObject(other.url(""), JTCacheKeys::kConfigAppHost);
    view->relaodDataWith(std::string("A"), std::string("u-1"));
    EXPECT_EQ(requested(*view), other.url("/api/file/v2/get?owner=u-1&type=user_avatar"));
    EXPECT_EQ(ZVUserHeaderView::ZVgroupHeadImageUrlImage("g"),
              other.url("/api/file/v2/get?owner=g&type=group_avatar"));
    platform::testing::runUntilIdle();
}

TEST_F(ZVUserHeaderViewTest, TheLettersStayOnTheDiscAfterAFailedLoad) {
    auto missing = header();
    missing->relaodDataWith(std::string("李四"), std::string("no-avatar"));
    ASSERT_TRUE(platform::testing::waitFor([&] { return server.requests().size() >= 1; }));
    platform::testing::runUntilIdle();
    EXPECT_EQ(server.requests()[0].target, "/api/file/v2/get?owner=no-avatar&type=user_avatar");
    EXPECT_EQ(missing->headImage()->image(), nullptr);
    EXPECT_EQ(missing->text(), "李四");
    EXPECT_EQ(missing->backgroundColor(), ColorWithHexString("#E7EAEC"));
}

TEST_F(ZVUserHeaderViewTest, ShowsTheFirstTwoUnitsOfTheName) {
    struct Row {
        std::optional<std::string> name;
        std::string text;
    };
    const Row rows[] = {
        {"AB", "AB"},
        {"王小明", "王小"},
        {"", ""},
        {std::nullopt, ""},
        {"Z", "Z"},
        {"Alice", "Al"},
        // A character outside the basic plane is two units on its own.
        {"😀x", "😀"},
    };
    for (const auto& row : rows) {
        auto view = header();
        view->relaodDataWith(row.name, std::string("u-1"));
        EXPECT_EQ(view->text(), row.text) << row.name.value_or("(nil)");
    }
}

TEST_F(ZVUserHeaderViewTest, AMissingIdAsksForNothingAndDropsTheEarlierAvatar) {
    auto view = header();
    view->relaodDataWith(std::string("AB"), std::string("u-1"));
    ASSERT_NE(requested(*view), "(none)");
    view->relaodDataWith(std::string("CD"), std::nullopt);
    EXPECT_EQ(requested(*view), "(none)");
    EXPECT_EQ(view->headImage()->image(), nullptr);
    EXPECT_EQ(view->text(), "CD");
}

TEST_F(ZVUserHeaderViewTest, IsRoundFromItsCreationFrame) {
    for (CGFloat side : {40.0, 48.0}) {
        auto view = header(side);
        EXPECT_DOUBLE_EQ(view->layer()->cornerRadius(), side / 2);
        EXPECT_DOUBLE_EQ(view->headImage()->layer()->cornerRadius(), side / 2);
        EXPECT_TRUE(view->clipsToBounds());
        EXPECT_TRUE(view->headImage()->clipsToBounds());
        EXPECT_TRUE(CGRectEqualToRect(view->headImage()->frame(), CGRectMake(0, 0, side, side)));
        EXPECT_EQ(view->headImage()->contentMode(), UIViewContentMode::ScaleAspectFill);
        EXPECT_EQ(view->headImage()->backgroundColor(), std::nullopt);
    }
}

}  // namespace
