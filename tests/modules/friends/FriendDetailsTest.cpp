// Opening a person (oneself, a friend, a stranger by number, one who hides,
// a screen left before the lookup answered), the friend's and the
// stranger's details, and the friend request with its greeting.
#include "modules/friends/Screens/ZVFrienDetailMangObiect.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVSendMsgVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "modules/friends/Screens/ZVSettingTagRemarksVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "Foundation/NSStringUtil.h"
#include "app/Base/ZVNavigationStyle.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"
#include "tests/modules/friends/FriendsFixture.h"

namespace friendstest {
namespace {

// Checks which screen opens for a person and what the detail, remark and request screens then show
// and send. Set-up first lets the friends tab fill the friend cache, then puts a fresh navigation
// stack with home as its root into the window. People in that cache open without a lookup, while a
// stranger costs one request, so the tests count entries in the host log. Results are checked on
// the screen, in the log and in the host's invitations.
constexpr const char* kLookup = "/api/srvc/v1/userDetailGetByM";
constexpr const char* kInvite = "/api/srvc/v1/friendInvite";

class FriendDetailsTest : public FriendsTest {
  protected:
    void SetUp() override {
        FriendsTest::SetUp();
        // The friend cache as the tab's first fetch leaves it.
        showTab();
        until([&] { return ZVFriendListArarryModel::getData() != nullptr; });
        // The tab's remaining requests are let through before the log is cleared, otherwise they
        // could turn up in a test's own counts.
        drain();
        clearLog();
        // The fixture's nav is replaced as well as the window's root, so that later pushes and
        // pops act on the stack whose root is home.
        window->setRootViewController(nav = makeHome());
        settle();
    }
    Ref<UINavigationController> makeHome() {
        auto n = alloc<UINavigationController>();
        n->initWithRootViewController(home);
        zv::styleNavigationBar(n);
        return n;
    }
    // In the cases below, type 1 goes with a typed number, 2 with a user id and 3 with a card. The
    // drain leaves time for a lookup to answer before the caller looks at the top screen.
    void open(const std::string& x, int64_t type) {
        ZVFrienDetailMangObiect::pushFromVC(home, x, nullptr, type);
        drain(1);
    }
    // Returns null after a recorded failure when the request screen did not open, so callers
    // assert on the result before using it.
    Ref<ZVSendMsgVc> askForFriendship() {
        EXPECT_TRUE(tapText("请求加为好友"));
        settle();
        auto send = std::dynamic_pointer_cast<ZVSendMsgVc>(top());
        EXPECT_TRUE(send);
        return send;
    }
    // The key is ordered, sender first, so the same two people the other way round are another
    // entry. The record is copied out, so it can be read after withState has returned.
    std::optional<devhost::Invitation> invitation(const std::string& from, const std::string& to) {
        std::optional<devhost::Invitation> out;
        server_->withState([&](devhost::State& st) {
            auto it = st.invitations.find({from, to});
            if (it != st.invitations.end()) out = it->second;
        });
        return out;
    }
};

TEST_F(FriendDetailsTest, OpenerChoosesTheScreenByWhoThePersonIs) {
    // Opening oneself by id does nothing at all, while typing one's own number brings a box, and
    // neither costs a lookup. Someone who hides is looked up once and then reported as not found,
    // so the lookup count tells that case from the local refusals.
    struct Case {
        const char* name;
        std::string x;
        int64_t type;
        const char* screen;  // "friend", "stranger", "none"
        const char* box;     // a prompt that shows, or nullptr
        size_t lookups;
    } cases[] = {
        {"own id", kDave, 2, "none", nullptr, 0},
        {"own number typed", "M000000004", 1, "none", ZVFrienDetailMangObiect::kSelfText, 0},
        {"a friend's number", "M000000005", 1, "friend", nullptr, 0},
        {"a friend's id", "10000005", 2, "friend", nullptr, 0},
        {"a stranger's number", "M000000011", 1, "stranger", nullptr, 1},
        {"a card of a stranger", "M000000011", 3, "stranger", nullptr, 1},
        {"one who hides", "M000000015", 1, "none", ZVFrienDetailMangObiect::kNotFoundText, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the root with an empty log, so that the screen and the lookup count belong to
        // this case alone.
        nav->popToRootViewControllerAnimated(false);
        settle();
        clearLog();
        open(c.x, c.type);
        const std::string screen = std::dynamic_pointer_cast<ZVUserInforDetailVc>(top()) ? "friend"
                                   : std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top())
                                       ? "stranger"
                                       : "none";
        EXPECT_EQ(screen, c.screen);
        if (c.box) {
            EXPECT_TRUE(shows(c.box));
            // The box is closed here so that it does not lie over the next case.
            tapText("确定");
            settle();
        }
        EXPECT_EQ(hostLog(kLookup).size(), c.lookups);
    }
}

TEST_F(FriendDetailsTest, ALookupAnsweredAfterTheUserMovedOnOpensNothing) {
    fault(kLookup, {{"delay_ms", 800}});
    // Called directly and not through open(), whose drain would give the lookup time to answer
    // before the other screen is pushed.
    ZVFrienDetailMangObiect::pushFromVC(home, "M000000011", nullptr, 1);
    auto other = alloc<UIViewController>();
    other->init();
    nav->pushViewController(other, false);
    // Has to outlast the 800 ms delay. A shorter wait would let the check pass before the answer
    // had come.
    drain(2);
    EXPECT_EQ(top(), other);
}

TEST_F(FriendDetailsTest, FriendDetailShowsRemarkNumberNicknameAndRows) {
    open("10000005", 2);
    auto detail = std::dynamic_pointer_cast<ZVUserInforDetailVc>(top());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(until([&] { return shows("发送消息"); }));
    // The alias takes the name line, and the person's own name moves to the nickname line below
    // it.
    EXPECT_EQ(detail->headView()->nameLabel()->text(), "小E");
    EXPECT_EQ(detail->headView()->detailsLabel()->text(), "佐维号: M000000005");
    EXPECT_EQ(detail->headView()->markLa()->text(), "昵称: Eve");
    EXPECT_EQ(detail->dataAr(), (std::vector<std::vector<std::string>>{
                                    {"设置备注与标签"}, {"性别", "地区", "个性签名"}}));
    // Rows 0 to 2 match the three titles of the second section. Row 3 lies past its end and must
    // give an empty text.
    struct Case {
        int64_t row;
        const char* text;
    } rows[] = {{0, "女"}, {1, "上海/徐汇"}, {2, "hello there"}, {3, ""}};
    for (const auto& r : rows) EXPECT_EQ(detail->cellDetalStringWithRow(r.row), r.text);
    screenshot("friends_friend_detail.png");
}

// A remark saved from the friend's detail stays in its header once the
// remark screen has closed (the detail reads its record back from the friend
// cache when it shows again), and the cache holds it for the other screens.
TEST_F(FriendDetailsTest, ASavedRemarkStaysInTheHeaderAndTheCache) {
    open("10000005", 2);
    auto detail = std::dynamic_pointer_cast<ZVUserInforDetailVc>(top());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(until([&] { return shows("发送消息"); }));
    ASSERT_TRUE(tapText("设置备注与标签"));
    settle();
    auto remark = std::dynamic_pointer_cast<ZVSettingTagRemarksVc>(top());
    ASSERT_TRUE(remark);
    remark->textFileld()->setText("伊芙");
    remark->rightButtonClicked();
    ASSERT_TRUE(until([&] { return top() == detail; }));
    settle();
    // The header now shows the new remark in place of 小E, while the nickname line keeps Eve's own
    // name.
    EXPECT_EQ(detail->headView()->nameLabel()->text(), "伊芙");
    EXPECT_EQ(detail->headView()->markLa()->text(), "昵称: Eve");
    auto cached = ZVDetermineFriend::getFriendInforWith("10000005");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->user_alias, "伊芙");
}

TEST_F(FriendDetailsTest, RequestByNumberSendsTheGreetingOnce) {
    open("M000000011", 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top()));
    screenshot("friends_stranger_detail.png");
    auto send = askForFriendship();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->textFileld()->text(), "我是：Dave");
    screenshot("friends_verification.png");
    // The delay keeps the first request running while the second tap is made. With a quick answer
    // the test would not show that the second is ignored.
    fault(kInvite, {{"delay_ms", 500}});
    send->completeClicked();
    send->completeClicked();  // taken no more while the first runs
    ASSERT_TRUE(until([&] { return shows("你的好友请求已发成功，送等待对方确认"); }));
    EXPECT_EQ(hostLog(kInvite).size(), 1u);
    auto inv = invitation(kDave, "10000011");
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->state, devhost::Invitation::State::Pending);
    // back() on an empty thread is undefined, so this has to stop the test before the next line.
    ASSERT_FALSE(inv->thread.empty());
    EXPECT_EQ(inv->thread.back().msgs, std::vector<std::string>{"我是：Dave"});
}

// The host accepts this person's invitation at once, so the box offers the chat instead of
// announcing a wait. With the greeting emptied, the stored thread stays empty too, not holding one
// blank message.
TEST_F(FriendDetailsTest, ARequestAcceptedAtOnceOffersTheChat) {
    open("M000000014", 1);
    auto send = askForFriendship();
    ASSERT_TRUE(send);
    send->tapActions();  // an emptied greeting sends no text
    send->completeClicked();
    ASSERT_TRUE(until([&] { return shows(ZVShowBoxView::kFriendAccepted); }));
    auto inv = invitation(kDave, "10000014");
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv->thread.empty());
    EXPECT_EQ(inv->state, devhost::Invitation::State::Accepted);
}

// The limit counts UTF-16 units, not bytes: 我是：Dave is 7 units but 13 bytes in UTF-8. A paste of
// 40 keeps its first 30. An emoji takes two units, so after 28 letters it lands exactly on 30 and
// stays, and after 29 it would make 31 and is dropped whole.
TEST_F(FriendDetailsTest, GreetingKeepsWholeCharactersAtThirtyUnits) {
    struct Case {
        const char* name;
        std::string current, typed;
        bool cut;
        std::string want;
    } cases[] = {
        {"fits", "我是：Dave", "!", false, "我是：Dave!"},
        {"forty pasted", "", std::string(40, 'x'), true, std::string(30, 'x')},
        {"a 31st unit", std::string(30, 'y'), "z", true, std::string(30, 'y')},
        // 29 units and an emoji of two: the emoji does not fit, and never in half.
        {"emoji at the edge", std::string(29, 'a'), "😀", true, std::string(29, 'a')},
        {"emoji that fits", std::string(28, 'a'), "😀", false, std::string(28, 'a') + "😀"},
    };
    for (const auto& c : cases) {
        bool cut = false;
        const std::string got =
            zvfriends::limitedEdit(c.current, utf16Length(c.current), 0, c.typed, &cut);
        EXPECT_EQ(cut, c.cut) << c.name;
        EXPECT_EQ(got, c.want) << c.name;
    }
}

}  // namespace
}  // namespace friendstest
