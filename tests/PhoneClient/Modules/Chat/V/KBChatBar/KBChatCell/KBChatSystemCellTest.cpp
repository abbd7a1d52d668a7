// The notice row: its texts with their blanks, the two acting notices, a
// reused row that forgets an earlier action, the peer from the open chat's
// room by the engine's exact split, and the requests the actions send.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"

#include <nlohmann/json.hpp>

#include "Automation/Query.h"
#include "ChatCellTestSupport.h"
#include "Foundation/NSAttributedString.h"
#include "Testing/Http/HttpFixture.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITextField.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"

namespace celltest {
namespace {

using nlohmann::json;

// The status is 200 for refusals too: whether the operation worked is told by the "s" field in the
// body, as in the refused lookup at the end.
platform::testing::HttpReply reply(std::string body) {
    platform::testing::HttpReply r;
    r.status = 200;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// Gives each test a signed-in user, canned answers for the three requests a notice can cause, and
// a tab shell on screen for alerts to be presented from.
class KBChatSystemCellTest : public CellTest {
  protected:
    void SetUp() override {
        CellTest::SetUp();
        RXLogonSingleton::shared()->setToken(std::string("tok-cells"));
        server.route("/api/srvc/v1/friendBlacklistUpdate", reply(R"({"s":"1","m":""})"));
        server.route("/api/srvc/v1/friendUserGet",
                     reply(R"({"s":"1","m":"","d":{"zv_id":"M000000002","user_id":"10000002"}})"));
        server.route("/api/srvc/v1/friendInvite", reply(R"({"s":"1","m":""})"));
        // The tab shell: a tab bar controller with a navigation controller.
        root = alloc<UIViewController>();
        root->init();
        auto tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({navigation(root)});
        show(tabs);
    }
    // The identifier is set by hand because no table view dequeues this row. A failed nib load is
    // passed on as null for the caller to assert.
    Ref<KBChatSystemCell> cell() {
        auto c = fromNib<KBChatSystemCell>("KBChatSystemCell");
        if (c) c->setReuseIdentifier(kQELChatSystemCellIdentifier);
        return c;
    }
    // The code goes into msg and decides whether the row acts; content holds the text of the plain
    // notices.
    Ref<KBChatBaseMessage> notice(const std::string& code, const std::string& content = "") {
        auto m = message(KBChatMessageTypeSystem, KBChatMessageOwnerSystem);
        m->msg = code;
        m->content = content;
        return m;
    }
    // Returns the bodies sent to one path in order of arrival, read anew on each call, so it can
    // be polled. An empty result means nothing was sent; check for that before taking element 0.
    std::vector<json> bodies(const std::string& path) {
        std::vector<json> out;
        for (const auto& r : server.requests())
            if (r.path() == path) out.push_back(json::parse(r.body));
        return out;
    }
    // Kept so that a test can ask its navigation controller what has been presented.
    Ref<UIViewController> root;
};

// One row takes all the notices in turn, so their order is part of the test. Each text gets one
// blank on either side of it, and the acting notices bring their own fixed text instead of the
// content.
TEST_F(KBChatSystemCellTest, TextsKeepTheirBlanksAndOnlyTwoNoticesAct) {
    struct Case {
        const char* code;
        const char* content;
        const char* text;
        bool acts;
    };
    const Case cases[] = {
        {"noFriend", "", " 你还不是Ta的朋友，成为朋友后才能聊天  点击 这里马上发送朋友申请 ", true},
        {"blacklist", "", " 你已经设置屏蔽对方，  点击 进行解除 ", true},
        {"blacklisted", "对方屏蔽了你的消息", " 对方屏蔽了你的消息 ", false},
        {"", "昨天 12:00", " 昨天 12:00 ", false},
        // After an acting notice, the same row forgets the action.
        {"", "您撤回了一条消息", " 您撤回了一条消息 ", false},
    };
    auto c = cell();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->tapBtn->isEnabled());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // The message lives until the end of this round, so an empty aMessage below means that the
        // row holds no message for a plain notice, not that the message has expired.
        auto m = notice(k.code, k.content);
        c->configCellWithMessage(m);
        EXPECT_EQ(c->titleLabel->attributedText()->string(), k.text);
        EXPECT_EQ(c->tapBtn->isEnabled(), k.acts);
        EXPECT_EQ(c->aMessage.lock() != nullptr, k.acts);
    }
    // The acting half in the link colour, bold 13.
    auto two = KBChatSystemCell::linkStrLeft("a", "b");
    // Index 1 falls on "b", the right half of the joined text "ab".
    EXPECT_EQ(std::any_cast<UIColor>(two.attributeAtIndex(NSForegroundColorAttributeName, 1)),
              ColorWithHexString("#7DA7FD"));
}

// The room name is the two ids joined, in either order, and taking out the user's own id,
// 10000001, must leave exactly one other: 1000000010000001 leaves 10000000. A group room does not
// contain the id, the id alone leaves nothing, and x10000001y leaves a piece on both sides; these
// all give an empty peer.
TEST_F(KBChatSystemCellTest, ThePeerIsTheOtherIdOfTheOpenOneToOneRoom) {
    const std::pair<const char*, const char*> cases[] = {
        {"1000000110000002", "10000002"},
        {"1000000010000001", "10000000"},
        {"2000000001", ""},
        {"10000001", ""},
        {"", ""},
        {"x10000001y", ""},
    };
    for (const auto& [room, peer] : cases) {
        SCOPED_TRACE(room);
        KBChatUtManage::shared()->setChatRoom(room);
        EXPECT_EQ(KBChatSystemCell::peerUserId(), peer);
    }
}

TEST_F(KBChatSystemCellTest, UnblockSendsThePeerOrNothingWithoutOne) {
    auto c = cell();
    ASSERT_TRUE(c);
    auto m = notice("blacklist");
    c->configCellWithMessage(m);
    // A group room has no peer: nothing is sent.
    KBChatUtManage::shared()->setChatRoom(kGroupRoom);
    c->tapAction(c->tapBtn.get());
    // A request would go out asynchronously, so the test waits before it concludes that none was
    // sent.
    settle(0.5);
    EXPECT_TRUE(bodies("/api/srvc/v1/friendBlacklistUpdate").empty());

    KBChatUtManage::shared()->setChatRoom(kPrivateRoom);
    c->tapAction(c->tapBtn.get());
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return !bodies("/api/srvc/v1/friendBlacklistUpdate").empty(); }));
    // The whole body is compared, so an extra field would fail too. The flag is the string "0",
    // not a number or a boolean.
    EXPECT_EQ(bodies("/api/srvc/v1/friendBlacklistUpdate")[0],
              (json{{"d", {{"target_id", "10000002"}, {"is_blacklist", "0"}}}}));
    settle(0.5);
    EXPECT_TRUE(automation::find({.text = "黑名单解除成功", .visibleOnly = false}));
}

TEST_F(KBChatSystemCellTest, FriendRequestWithTheDefaultGreeting) {
    auto c = cell();
    ASSERT_TRUE(c);
    {
        // The row holds its notice weakly: once the list lets it go, a tap
        // does nothing.
        c->configCellWithMessage(notice("noFriend"));
        c->tapAction(c->tapBtn.get());
        settle(1);
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
    }
    // Held in a local variable so that the message outlives the tap; the temporary in the block
    // above is gone as soon as its statement ends.
    auto m = notice("noFriend");
    c->configCellWithMessage(m);
    c->tapAction(c->tapBtn.get());
    settle(1);
    // Presented from the tab shell, over the selected tab.
    auto presented = root->navigationController()->presentedViewController();
    if (!presented) presented = window->rootViewController()->presentedViewController();
    auto alert = std::dynamic_pointer_cast<UIAlertController>(presented);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "添加佐友");
    EXPECT_EQ(alert->message(), "填写验证信息，并发送申请添加好友。");
    ASSERT_EQ(alert->textFields().size(), 1u);
    // Confirmed without typing, so the greeting that is sent is the one the field was filled with.
    ASSERT_TRUE(automation::tap(automation::find({.text = "确定"})));
    // The button acts once the alert has gone.
    ASSERT_TRUE(platform::testing::advanceUntil(
        [&] { return !bodies("/api/srvc/v1/friendInvite").empty(); }, 5));
    // The action is a chain: the peer's id is looked up first, and the zv_id in that reply,
    // M000000002, goes into the invitation. In the expected value msgs is an array with one
    // string.
    EXPECT_EQ(bodies("/api/srvc/v1/friendUserGet")[0], (json{{"d", {{"target_id", "10000002"}}}}));
    EXPECT_EQ(bodies("/api/srvc/v1/friendInvite")[0], (json{{"d",
                                                             {{"invite_code", ""},
                                                              {"zv_id", "M000000002"},
                                                              {"msgs", {"请求添加您为好友"}},
                                                              {"source_gid", ""},
                                                              {"source_type", "0"},
                                                              {"source_uid", ""},
                                                              {"user_id", "10000002"}}}}));
}

// The answer arrives with status 200 but an "s" of -1, so the chain has to stop on the body's
// result. Calling addUser directly skips the alert.
TEST_F(KBChatSystemCellTest, ARefusedLookupSendsNoRequest) {
    server.route("/api/srvc/v1/friendUserGet", reply(R"({"s":"-1","m":"userNotFound"})"));
    auto c = cell();
    ASSERT_TRUE(c);
    c->addUser("你好");
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return !bodies("/api/srvc/v1/friendUserGet").empty(); }));
    // The lookup has only been sent at this point; the extra second lets its reply be handled, so
    // that a wrong invitation would be seen.
    settle(1);
    EXPECT_TRUE(bodies("/api/srvc/v1/friendInvite").empty());
}

}  // namespace
}  // namespace celltest
