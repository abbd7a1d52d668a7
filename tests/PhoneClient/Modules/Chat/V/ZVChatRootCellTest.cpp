// The conversation row and the list's header, on the harness at 375 × 667
// with the host answering the read receipts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootCell.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootView.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "devhost/Server.h"
#include "modules/contacts/View/ZVSearchView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "Automation/Gestures.h"
#include "tests/PhoneClient/Modules/Chat/ScreenTestKit.h"

namespace {

using EnvVar = chatscreens::ScopedEnv;

// Sets up a signed-in client for the row and list tests: a resource bundle in the harness's home,
// a local host with two users who are friends, and a session for user 10000004, who is "me"
// throughout. The environment has to name the host before a row sends its first receipt.
class ConversationRow : public ::testing::Test {
  protected:
    // The bundle is built inside the harness's home, so the harness must already exist. The random
    // value is the same as "random_header" in the host's seed below.
    ConversationRow() {
        const std::string resources = chatscreens::makeBundle(harness_.home());
        resourcesEnv_.emplace("PHONECLIENT_RESOURCES", resources);
        randomEnv_.emplace(RXTransportSettings::kRandomEnv, "a0123456789");
    }
    // An image name that could not be found fails the test here, whichever test asked for it.
    // Queued work then runs while the host is still up, so a pending receipt still has somewhere
    // to go. The host is null if SetUp could not start it.
    ~ConversationRow() override {
        EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
        platform::testing::runUntilIdle();
        if (server_) server_->stop();
    }
    void SetUp() override {
        devhost::ServerOptions options;
        options.seed = devhost::Json::parse(R"({"version": 1,
          "settings": {"random_header": "a0123456789", "strict": false},
          "users": [{"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
                    {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}],
          "friends": [{"a": "10000004", "b": "10000005"}],
          "messages": [{"private": ["10000004", "10000005"], "sender": "10000004", "msg": "hi"}]})");
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        // The port is known only once the host is running, so the address is set after the start
        // and not in the constructor.
        hostEnv_.emplace(AppConfig::kHostEnvironmentKey,
                         "http://127.0.0.1:" + std::to_string(server_->port()));
        // The session is created directly in the host's state and its token handed to the client,
        // so no sign-in request takes place and the host still knows the token.
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000004", std::nullopt).token; });
        auto session = RXLogonSingleton::shared();
        session->setToken(token);
        // The row compares a message's sender with this user, so the id has to match both the seed
        // and the session.
        auto me = alloc<KBAccountGetModel>();
        me->user_id = "10000004";
        me->zv_id = "M000000004";
        session->setUserModel(me);
        session->setZv_id(me->zv_id);
    }

    static Ref<ZVChatRootCell> makeRow() {
        auto cell = alloc<ZVChatRootCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, kZVChatRootCellIdentifier);
        return cell;
    }
    // A plain text message from the other user with one unread, so by default the badge shows and
    // no receipt is due. The chatroom is the two user ids joined: "10000004" and "10000005". Tests
    // change only the fields they are about.
    static Ref<KBMSGConversation> conversation() {
        auto c = alloc<KBMSGConversation>();
        c->chatroom = "1000000410000005";
        c->mapping_key = "10000005";
        c->name = "Eve";
        c->title = "Eve";
        c->sender = "10000005";
        c->msg_type = "msg";
        c->msg = "在吗";
        c->time = 0;
        c->unread = "1";
        return c;
    }
    // Counts the read receipts the host has recorded since it started. Tests therefore compare
    // with a count taken beforehand, not with zero.
    size_t receipts() {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests)
                if (e.target == "/api/srvc/v1/msgRead") ++n;
        });
        return n;
    }

    // Members are destroyed in reverse order: the host goes first, then the environment overrides
    // are undone, and the harness, whose home holds the bundle, goes last.
    platform::testing::Harness harness_;
    std::optional<EnvVar> resourcesEnv_, randomEnv_, hostEnv_;
    std::unique_ptr<devhost::Server> server_;
};

TEST_F(ConversationRow, PreviewByMessageType) {
    struct Case {
        const char* type;
        const char* msg;
        const char* preview;
    };
    // Text types show their message as it stands, without shortening. The other types show a fixed
    // label or nothing and ignore the body, except "notice", where "m" inside the JSON picks the
    // text. A notice with an unknown "m", or one that is not JSON, gives an empty preview rather
    // than the raw body.
    const Case cases[] = {
        {"msg", "一段很长很长很长很长很长很长很长很长很长很长很长很长很长的文字",
         "一段很长很长很长很长很长很长很长很长很长很长很长很长很长的文字"},
        {"msgs", "群发", "群发"},
        {"audio", "{}", "[语音]"},
        {"video", "{}", "[视频]"},
        {"img", "{}", "[图片]"},
        {"share", "{}", "[分享了一个数据]"},
        {"notice", R"({"m":"alreadyFriends"})", "你们已经成为好友，现在可以开始聊天了"},
        {"notice", R"({"m":"groupMembersSub"})", "谁把谁移除了@"},
        {"notice", R"({"m":"updateGroupName","group_name":"新名字"})", "修改群名称为新名字"},
        {"notice", R"({"m":"groupLeave"})", "群已经解散"},
        {"notice", R"({"m":"addGroupMembers"})", ""},
        {"notice", R"({"m":"somethingNew"})", ""},
        {"notice", "not json", ""},
        {"red", "{}", "[红包]"},
        {"groupRed", "{}", "[红包]"},
        {"friendTransfer", "{}", "[转账]"},
        {"transferPrivate", "{}", "[转账]"},
        {"friendCard", "{}", "[名片]"},
        {"groupCard", "{}", "[名片]"},
        {"video-chat", "{}", ""},
        {"audio-chat", "{}", ""},
        {"plan", "{}", ""},
        {"unknown", "{}", ""},
    };
    // One row takes all the cases in turn, so a fill that forgot to clear the label would show.
    // For example "addGroupMembers" must turn the previous notice's "群已经解散" into an empty text.
    auto row = makeRow();
    for (const auto& c : cases) {
        auto model = conversation();
        model->msg_type = c.type;
        model->msg = c.msg;
        row->setModel(model);
        EXPECT_EQ(row->detailsLabel()->text(), c.preview) << c.type << " " << c.msg;
    }
}

TEST_F(ConversationRow, TimeTextByDay) {
    // The harness runs in Asia/Shanghai (UTC+8, no daylight saving).
    constexpr int64_t kZone = 8 * 3600;
    const double now = NSDate::date().secondsSince1970;
    const int64_t localNow = int64_t(std::floor(now)) + kZone;
    // Adding the zone first makes the integer division cut at local midnight, not UTC midnight;
    // subtracting it again gives a UTC time. With now = 71200 (19:46:40 UTC), localNow is 100000,
    // cut to 86400, and midnight is 57600, which is 16:00 UTC.
    const int64_t midnight = localNow / 86400 * 86400 - kZone;  // today's, as UTC seconds
    // Shifting by the zone and then reading the result as UTC gives local date fields without
    // depending on the process's time zone.
    auto dayParts = [&](int64_t utc) {
        std::time_t t = std::time_t(utc + kZone);
        std::tm tm{};
        gmtime_r(&t, &tm);
        return tm;
    };
    // Indexed by tm_wday, which counts from 0 for Sunday.
    const char* weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const std::tm today = dayParts(midnight);
    // Builds the expected text for dates too far away for a weekday. The year appears only when it
    // is not the current one, as two digits: tm_year counts from 1900, so 2025 is 125 and prints
    // as 25. Months count from 0, hence the + 1. Month and day are not padded, hours and minutes
    // are.
    auto dated = [&](int64_t utc, bool sameYear) {
        const std::tm tm = dayParts(utc);
        char buf[64];
        if (sameYear)
            std::snprintf(buf, sizeof buf, "%d月%d日 %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min);
        else
            std::snprintf(buf, sizeof buf, "%02d-%d-%02d %02d:%02d", tm.tm_year % 100,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
        return std::string(buf);
    };
    const int64_t threeDaysAgo = midnight - 3 * 86400 + 10 * 3600;
    const int64_t tomorrow = midnight + 86400 + 10 * 3600;
    // In early January this falls in the previous year, for instance 21 December seen from 10
    // January. The case below therefore works out whether the year is the same instead of assuming
    // it.
    const int64_t twentyDaysAgo = midnight - 20 * 86400 + 8 * 3600 + 30 * 60;
    // 400 days is longer than a leap year's 366, so this is in an earlier year on whatever day the
    // test runs.
    const int64_t earlierYear = midnight - 400 * 86400 + 7 * 3600;
    struct Case {
        const char* what;
        double ms;
        std::string text;
    };
    // The model's time is in milliseconds, so the seconds are multiplied by 1000. One minute
    // before midnight already counts as yesterday. Tomorrow, though in the future, is shown by
    // weekday like a day within the past week, and a negative time gives no text.
    const Case cases[] = {
        {"today", double(midnight + 9 * 3600 + 5 * 60) * 1000, "09:05"},
        {"yesterday", double(midnight - 60) * 1000, "昨天 23:59"},
        {"three days ago", double(threeDaysAgo) * 1000,
         std::string(weekdays[dayParts(threeDaysAgo).tm_wday]) + " 10:00"},
        {"tomorrow", double(tomorrow) * 1000,
         std::string(weekdays[dayParts(tomorrow).tm_wday]) + " 10:00"},
        {"twenty days ago", double(twentyDaysAgo) * 1000,
         dated(twentyDaysAgo, dayParts(twentyDaysAgo).tm_year == today.tm_year)},
        {"an earlier year", double(earlierYear) * 1000, dated(earlierYear, false)},
        {"negative", -5000, ""},
    };
    auto row = makeRow();
    for (const auto& c : cases) {
        auto model = conversation();
        model->time = c.ms;
        row->setModel(model);
        EXPECT_EQ(row->timeLabel()->text(), c.text) << c.what;
    }
}

TEST_F(ConversationRow, BadgeWidthsAndTexts) {
    struct Case {
        std::optional<std::string> unread;
        bool shown;
        CGFloat width;
        const char* text;
    };
    // The width follows the text that is shown: 20 for one character, 27 for two, 35 for three. 99
    // is still shown as a number, while 150 becomes "99+". A missing, empty, zero or negative
    // count shows no badge.
    const Case cases[] = {
        {std::nullopt, false, 0, ""}, {"", false, 0, ""},       {"0", false, 0, ""},
        {"-3", false, 0, ""},         {"7", true, 20, "7"},     {"12", true, 27, "12"},
        {"99", true, 27, "99"},       {"150", true, 35, "99+"},
    };
    for (const auto& c : cases) {
        // A fresh row for each case, so neither a width nor an alpha can carry over from the case
        // before.
        auto row = makeRow();
        auto model = conversation();
        model->unread = c.unread;
        row->setModel(model);
        const auto& badge = row->numberLabel();
        SCOPED_TRACE(c.unread.value_or("nil"));
        // The badge is hidden through its alpha, not removed. Its frame and text mean nothing
        // while it is hidden, so the checks stop there.
        EXPECT_EQ(badge->alpha() > 0, c.shown);
        if (!c.shown) continue;
        EXPECT_DOUBLE_EQ(badge->frame().size.width, c.width);
        EXPECT_EQ(badge->text(), c.text);
        // The left edge stays at 48 for all widths, so a longer count grows to the right.
        EXPECT_EQ(badge->frame().origin.x, 48);
    }
}

TEST_F(ConversationRow, PinMuteAndLayoutAt375) {
    struct Case {
        const char* top;
        const char* mute;
        const char* background;
        bool muteShown;
    };
    // Pinning decides only the background and muting only the icon, so the cases mix the two. An
    // unset is_top, the nullptr case, must look like "0".
    const Case cases[] = {
        {"1", "1", "#F5F6F9", true},
        {"0", "0", "#FFFFFF", false},
        {"1", "0", "#F5F6F9", false},
        {nullptr, "1", "#FFFFFF", true},
    };
    // One reused row through every case: each fill sets every part again.
    auto row = makeRow();
    for (const auto& c : cases) {
        auto model = conversation();
        model->is_top = c.top ? RXText(c.top) : RXText();
        model->is_mute = c.mute;
        row->setModel(model);
        EXPECT_EQ(row->contentView()->backgroundColor(), ColorWithHexString(c.background));
        EXPECT_EQ(!row->closeImage()->isHidden(), c.muteShown);
        if (c.muteShown) {
            EXPECT_TRUE(row->closeImage()->image());
        }
    }
    // The two text lines sit centred on the design's frames, in labels at
    // least that tall (taller where the face's line needs it, so no glyph
    // loses its top or tail).
    const auto centredOn = [](CGRect frame, CGRect design) {
        // The horizontal position and width must match exactly, but the label may be taller as
        // long as its middle stays put. For the name, designed at y 13 and 16 high, the middle is
        // 21, so a label at y 11 and 20 high passes.
        return frame.origin.x == design.origin.x && frame.size.width == design.size.width &&
               CGRectGetMidY(frame) == CGRectGetMidY(design) &&
               frame.size.height >= design.size.height;
    };
    EXPECT_TRUE(centredOn(row->nameLabel()->frame(), CGRectMake(75, 13, 170, 16)));
    EXPECT_TRUE(centredOn(row->detailsLabel()->frame(), CGRectMake(75, 37, 260, 13)));
    // The height needed is asked of the label itself at its design width, so the check follows the
    // font in use instead of a fixed number.
    EXPECT_GE(row->nameLabel()->frame().size.height,
              row->nameLabel()->sizeThatFits(CGSizeMake(170, 0)).height);
    EXPECT_GE(row->detailsLabel()->frame().size.height,
              row->detailsLabel()->sizeThatFits(CGSizeMake(260, 0)).height);
    // The time label runs from 209 to 359 and the mute icon from 348 to 359, so both end 16 from
    // the right edge. The bottom line takes the last point of a row 65 high and starts at 16,
    // reaching the right edge.
    EXPECT_EQ(row->timeLabel()->frame(), CGRectMake(375 - 166, 15, 150, 16));
    EXPECT_EQ(row->closeImage()->frame(), CGRectMake(375 - 27, 39, 11, 11));
    EXPECT_EQ(row->bottomLine()->frame(), CGRectMake(16, 65 - 1, 375 - 16, 1));
}

TEST_F(ConversationRow, OwnLastMessageShowsNoBadgeAndSendsAReceiptPerFill) {
    auto row = makeRow();
    auto model = conversation();
    model->sender = "10000004";
    model->unread = "5";
    // Taken before the first fill, so that the later counts measure only what the fills send.
    const size_t before = receipts();
    row->setModel(model);
    EXPECT_EQ(row->numberLabel()->alpha(), 0);
    // Filling writes back into the model: the count is now "0" in the conversation itself, not
    // just hidden in the row.
    EXPECT_EQ(model->unread, "0");
    // Queued, not sent while filling.
    EXPECT_EQ(receipts(), before);
    ASSERT_TRUE(platform::testing::waitFor([&] { return receipts() == before + 1; }));
    // The same model again, with its count already "0". A second receipt still goes out, because
    // the sender decides and not the count.
    row->setModel(model);
    ASSERT_TRUE(platform::testing::waitFor([&] { return receipts() == before + 2; }));
    // Someone else's last message: its count shows, nothing is sent.
    auto other = conversation();
    other->unread = "5";
    row->setModel(other);
    EXPECT_EQ(row->numberLabel()->text(), "5");
    // Lets queued work run first, so a receipt wrongly sent for the other user's message would
    // have been queued and run before the count is compared.
    platform::testing::runUntilIdle();
    EXPECT_EQ(receipts(), before + 2);
}

// ---- the list's header --------------------------------------------------

class ConversationList : public ConversationRow {
  protected:
    // The closure passed in ignores the conversation it is given, as no test here selects a row.
    Ref<ZVChatRootView> makeList() {
        auto list = alloc<ZVChatRootView>();
        list->initWithFrame(CGRectMake(0, 0, 375, 554), [](const Ref<KBMSGConversation>&) {});
        return list;
    }
    // A list without a header gives -1, which no expected height equals, so the test fails on a
    // comparison instead of reading through null.
    static CGFloat headerHeight(const Ref<ZVChatRootView>& list) {
        return list->tableHeaderView() ? list->tableHeaderView()->frame().size.height : -1;
    }
    // Having a banner object is not enough: it must sit in the current header. A banner taken out
    // of the header but still held by the list counts as not shown.
    static bool bannerShows(const Ref<ZVChatRootView>& list) {
        auto banner = list->networkView();
        return banner && banner->superview() == list->tableHeaderView();
    }
    // Posting calls the observers before it returns, so the header can be checked straight
    // afterwards.
    static void post(const JsonValue& object) {
        NSNotificationCenter::defaultCenter()->postNotificationName("networkHaveChanged", object);
    }
};

TEST_F(ConversationList, HeaderFollowsTheOnlineFlagFromTheStart) {
    struct Case {
        const char* what;
        bool onlineAtCreation;
        std::vector<JsonValue> notices;
        CGFloat height;
        bool banner;
    };
    // The header is 44 high for the search box alone and 84 with the 40 of the banner above it.
    // The second online report in "online twice" must leave 44 as it is, not take the banner's
    // height off again.
    const Case cases[] = {
        {"made online", true, {}, 44, false},
        {"made offline (the watch reported before the list existed)", false, {}, 84, true},
        {"goes offline", true, {JsonValue{{"network", false}}}, 84, true},
        {"comes back", false, {JsonValue{{"network", true}}}, 44, false},
        {"online twice",
         false,
         {JsonValue{{"network", true}}, JsonValue{{"network", true}}},
         44,
         false},
        {"a report without the flag counts as offline", true, {JsonValue::object()}, 84, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the list is made, because the cases without notices have only this flag to
        // tell the list its state at creation.
        ZVAppHooks::setHaveInternet(c.onlineAtCreation);
        auto list = makeList();
        for (const auto& n : c.notices) post(n);
        EXPECT_DOUBLE_EQ(headerHeight(list), c.height);
        EXPECT_EQ(bannerShows(list), c.banner);
        ASSERT_TRUE(list->searchView());
        // The banner goes on top, so the search box moves down by the banner's 40 and returns to 0
        // without it.
        EXPECT_DOUBLE_EQ(list->searchView()->frame().origin.y, c.banner ? 40 : 0);
        if (c.banner) {
            auto banner = list->networkView();
            // The positions of the banner's own subviews are read below, so any pending layout is
            // forced first.
            banner->layoutIfNeeded();
            EXPECT_EQ(banner->frame(), CGRectMake(0, 0, 375, 40));
            EXPECT_EQ(banner->networklab()->text(), "网络状态检测中，请稍后...");
            EXPECT_TRUE(banner->activityIndicator()->isAnimating());
            // The spinner's right edge on the text's left edge, centred.
            EXPECT_DOUBLE_EQ(CGRectGetMaxX(banner->activityIndicator()->frame()),
                             banner->networklab()->frame().origin.x);
            EXPECT_DOUBLE_EQ(banner->activityIndicator()->frame().origin.y, 0);
        }
    }
}

TEST_F(ConversationList, TheSearchBoxOpensTheGlobalSearchOnTheCurrentTab) {
    ZVAppHooks::setHaveInternet(true);
    // A real window with a tab bar, a navigation controller and a root screen. The search is
    // expected on the stack of the selected tab, so that stack has to exist and be visible.
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 375, 667));
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    auto root = alloc<UIViewController>();
    root->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(root);
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    platform::testing::advance(0.5);
    auto list = makeList();
    // Below the (translucent) bar of this bare navigation controller.
    list->setFrame(CGRectMake(0, 100, 375, 454));
    root->view()->addSubview(list);
    window->layoutIfNeeded();

    int made = 0;
    // Replaces the maker of the search screen with one that counts its calls and returns a bare
    // controller, so the test checks the opening without building the real screen.
    ZVOpeners::shared().ZVMainSearchVc.make.set([&]() -> Ref<UIViewController> {
        ++made;
        auto search = alloc<UIViewController>();
        search->init();
        return search;
    });
    ASSERT_TRUE(automation::tap(list->searchView()->box()));
    platform::testing::advance(1);
    EXPECT_EQ(made, 1);
    // The root screen plus the one pushed. Together with the single call to the maker, this shows
    // that one tap opens the search exactly once.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

}  // namespace
