// The forwarding chooser against the local service host: the recent chats
// with their ticks, the count on Next, the contact picker's answer (through
// a stand-in for the picker), one chat by the single send and several by one
// list send, content that cannot be forwarded, refusals and double taps.
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVOpeners.h"
#include "devhost/WsClient.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

namespace chatstab {
namespace forwarding {
namespace {

// The two routes tell the kinds of forwarding apart: a forward to one chat must leave a single
// entry under kSend, a forward to several must leave a single entry under kByList and none under
// kSend.
constexpr const char* kSend = "/api/srvc/v2/msgSend";
constexpr const char* kByList = "/api/srvc/v2/msgSendByList";

// Looks the text up once, at the moment of the call. Text that arrives later, such as a toast, has
// to be polled for through waitUntil.
bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// What the picker stand-in was asked and answers.
struct Picker {
    // One entry per opening of the picker, in step with params, so comparing the whole vector also
    // checks how often it was opened.
    std::vector<int64_t> modes;
    std::vector<std::any> params;
    // Must be set before the row is tapped, as it is copied into the reply during that call. Left
    // alone it is an empty list, which is delivered all the same.
    ZVOpeners::Records answer;
};

class ForwardingTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        // Replaces the opener's action: no screen is pushed, and the success callback runs before
        // the call returns. A test can therefore check the ticks after a short settle, with no
        // picker to close.
        ZVOpeners::shared().ZVFriendDeleteVc.pushFromVC.set(
            [this](ZVOpeners::From, const std::any& params, int64_t mode,
                   std::function<void(const std::any&)> success) {
                picker.modes.push_back(mode);
                picker.params.push_back(params);
                // The any holds a ZVOpeners::Records, and the receiver has to cast to that same
                // type.
                success(std::any(picker.answer));
            });
        signIn();
        syncContacts();
        showTab(5);
    }

    // Makes the chooser through the opener slot, the way other screens reach it, and pushes it on
    // the tab's navigation controller. Gtest's ASSERT macros need a void function, so a wrong type
    // is reported with EXPECT and null is returned; each caller asserts the result before using
    // it.
    Ref<KBForwardingViewController> open(const Ref<KBChatBaseMessage>& message) {
        auto screen = ZVOpeners::shared().KBForwardingViewController.make(message);
        auto vc = std::dynamic_pointer_cast<KBForwardingViewController>(screen);
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        tab_->navigationController()->pushViewController(vc, true);
        settle(1);
        return vc;
    }

    static Ref<KBChatBaseMessage> text(const std::string& t) {
        return KBChatBaseMessage::initWithContent(t, KBChatMessageTypeText, KBChatMessageStateDone,
                                                  KBChatMessageOwnerSelf);
    }

    // Taps the check button of the recent chat with that room.
    void tick(const Ref<KBForwardingViewController>& vc, const std::string& room) {
        // The index in zvArry is also the row in section 1, which holds the recent chats. Section
        // 0 holds the row that opens the picker.
        for (size_t i = 0; i < vc->zvArry().size(); ++i)
            if (vc->zvArry()[i]->chatroom == room) {
                auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                    vc->myTableView()->cellForRowAtIndexPath(
                        NSIndexPath::indexPathForRow(int64_t(i), 1)));
                // A failed ASSERT leaves this helper but not the test that called it, so the room
                // is put in the message to show which tick went wrong.
                ASSERT_TRUE(cell) << room;
                ASSERT_TRUE(automation::tap(cell->chooseBu())) << room;
                return;
            }
        FAIL() << "no recent chat " << room;
    }

    // Reads the state from the cell's button rather than from the chooser's own data, so it checks
    // what the user sees. A room that is not listed, or a row without a cell, counts as not
    // ticked.
    bool ticked(const Ref<KBForwardingViewController>& vc, const std::string& room) {
        for (size_t i = 0; i < vc->zvArry().size(); ++i)
            if (vc->zvArry()[i]->chatroom == room) {
                auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                    vc->myTableView()->cellForRowAtIndexPath(
                        NSIndexPath::indexPathForRow(int64_t(i), 1)));
                return cell && cell->chooseBu()->isSelected();
            }
        return false;
    }

    // Despite its name, leftBtn is the button titled 下一步, which starts the send.
    void next(const Ref<KBForwardingViewController>& vc) {
        ASSERT_TRUE(automation::tap(vc->leftBtn()));
    }

    std::string nextTitle(const Ref<KBForwardingViewController>& vc) {
        return vc->leftBtn()->titleForState(UIControlState::Normal).value_or("");
    }

    // The stored messages of a room with that text.
    std::vector<devhost::Message> inRoom(const std::string& room, const std::string& msg) {
        // The matches are copied out inside the callback, so the result stays valid after the
        // access to the host's state has ended. An unknown room gives an empty list, the same as a
        // room without that text.
        std::vector<devhost::Message> out;
        server_->withState([&](devhost::State& st) {
            if (auto* r = st.findRoom(room))
                for (const auto& m : r->messages)
                    if (m.msg == msg) out.push_back(m);
        });
        return out;
    }

    // Fills in the user_id alone. The chooser is still expected to list "Frank" and "Grace", so
    // those names cannot come from the picker's records.
    Ref<ZVFriendListModel> friendRecord(const std::string& id) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = id;
        return f;
    }

    // Adds a rule to the host's list for POST requests to this path. It must be in place before
    // the tap that sends the request.
    void fault(const std::string& path, devhost::Json action) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = path;
        rule.action = std::move(action);
        server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    }

    Picker picker;
};

TEST_F(ForwardingTest, OneChatGetsTheSingleSendAndTheRecipientsSocketTheMessage) {
    std::string frankToken;
    // Frank's session is made directly in the host's state, since the app itself is signed in as
    // someone else. His socket is opened before the send, so that it is there when the message
    // goes out.
    server_->withState(
        [&](devhost::State& st) { frankToken = st.createSession(kFrank, std::nullopt).token; });
    devhost::testing::WsClient frank(server_->port(), "/ws/v3?token=" + frankToken);

    auto vc = open(text("转发给你"));
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->navigationItem()->title(), "选择一个聊天");
    EXPECT_EQ(vc->zvArry().size(), 5u);
    EXPECT_TRUE(showing("最近聊天"));
    EXPECT_TRUE(showing("最多显示前20个聊天"));
    EXPECT_EQ(nextTitle(vc), "下一步");
    tick(vc, kDaveFrank);
    // The count is appended in brackets once something is chosen: 下一步 with no chat, 下一步(1) after
    // this tick.
    EXPECT_EQ(nextTitle(vc), "下一步(1)");
    EXPECT_TRUE(ticked(vc, kDaveFrank));
    EXPECT_FALSE(ticked(vc, kDaveEve));
    screenshot("forward_chooser_ticked.png");

    next(vc);
    // The send finishes some time after the tap, so the host's state is polled before the stored
    // copy is read.
    ASSERT_TRUE(waitUntil([&] { return !inRoom(kDaveFrank, "转发给你").empty(); }));
    auto stored = inRoom(kDaveFrank, "转发给你");
    ASSERT_EQ(stored.size(), 1u);
    // rfind from position 0 can match nowhere but at the start, so a result of 0 means the uuid
    // begins with "ios" followed by the room.
    EXPECT_EQ(stored[0].uuid.rfind(std::string("ios") + kDaveFrank, 0), 0u) << stored[0].uuid;
    // The whole uuid is 3 + 16 + 13 = 32 characters long, the 3 being the length of "ios".
    EXPECT_EQ(stored[0].uuid.size(), 3 + 16 + 13u);
    EXPECT_EQ(requestLog(kSend).size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return showing("发送消息成功"); }));
    settle(1);
    EXPECT_NE(tab_->navigationController()->topViewController(), vc) << "the chooser closed";

    // Frank's own socket got the message.
    bool received = false;
    // Reads at most five events, because other frames may come before the message. An event that
    // is not a frame ends the loop, and received then stays false.
    for (int i = 0; i < 5 && !received; ++i) {
        auto e = frank.next(2000);
        if (e.kind != devhost::testing::WsEvent::Kind::Frame) break;
        // With exceptions turned off, text that is not JSON gives a discarded value. The is_object
        // test has to come first, because value() throws on anything but an object.
        auto f = devhost::Json::parse(e.text, nullptr, false);
        received = f.is_object() && f.value("msg", "") == "转发给你" &&
                   f.value("chatroom", "") == kDaveFrank;
    }
    EXPECT_TRUE(received);
}

TEST_F(ForwardingTest, SeveralChatsGoOutInOneListSendAndAChatChosenTwiceCountsOnce) {
    auto vc = open(text("大家好"));
    ASSERT_TRUE(vc);
    tick(vc, kDaveFrank);
    // The picker hands back Frank (already ticked) and Grace.
    picker.answer = {friendRecord(kFrank), friendRecord(kGrace)};
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 0));
    settle(0.5);
    // An ASSERT, because the next check reads params[0], which exists only if the picker was
    // opened.
    ASSERT_EQ(picker.modes, std::vector<int64_t>{9});
    // The picker is told who is already chosen, as user ids: the tick on the room kDaveFrank
    // arrives as kFrank. any_cast throws if the chooser passes another type.
    EXPECT_EQ(std::any_cast<std::vector<std::string>>(picker.params[0]),
              std::vector<std::string>{kFrank});
    // Frank was ticked before and is in the answer too, so the count is 2 (Frank and Grace) and
    // not 3.
    EXPECT_EQ(nextTitle(vc), "下一步(2)");
    EXPECT_TRUE(ticked(vc, kDaveGrace)) << "a chat picked there shows its tick here";
    EXPECT_EQ(vc->getTitleArry(), (std::vector<std::string>{"Frank", "Grace"}));

    // Unticked in the picker: its answer replaces the chosen friends.
    picker.answer = {friendRecord(kGrace)};
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 0));
    settle(0.5);
    // The answer now holds Grace alone, so the count falls from 2 to 1 and Frank loses his tick
    // although he was first ticked in this list.
    EXPECT_EQ(nextTitle(vc), "下一步(1)");
    EXPECT_FALSE(ticked(vc, kDaveFrank));
    tick(vc, kDaveFrank);
    tick(vc, kHike);
    // Grace from the picker plus the two new ticks, Frank and kHike, make 3.
    EXPECT_EQ(nextTitle(vc), "下一步(3)");

    next(vc);
    next(vc);  // a second tap while the send runs sends nothing more
    ASSERT_TRUE(waitUntil([&] { return showing("群发送消息成功"); }));
    // One request for three rooms and two taps: the second tap added nothing, and the rooms were
    // not sent one by one.
    ASSERT_EQ(requestLog(kByList).size(), 1u);
    EXPECT_TRUE(requestLog(kSend).empty());
    for (const char* room : {kDaveFrank, kDaveGrace, kHike}) {
        auto stored = inRoom(room, "大家好");
        ASSERT_EQ(stored.size(), 1u) << room;
        // In a list send the text after "ios" is checked for a leading 1, not for the room as in
        // the single send.
        EXPECT_EQ(stored[0].uuid.rfind("ios1", 0), 0u) << stored[0].uuid;
    }
    // Eve's chat was listed but never ticked, so it must stay without the message.
    EXPECT_TRUE(inRoom(kDaveEve, "大家好").empty());
    settle(3);
    EXPECT_NE(tab_->navigationController()->topViewController(), vc) << "the chooser closed";
}

TEST_F(ForwardingTest, NothingIsSentWithoutContentOrWithoutAChat) {
    struct Case {
        // Names the case in the trace, so a failure inside the loop can be told from the others.
        const char* name;
        uint64_t type;
        // The three content cases tick a chat, so that the missing choice cannot be the reason for
        // the refusal. The last case has content that can be sent and leaves the choice out.
        bool tickOne;
        const char* toast;
    };
    const Case cases[] = {
        {"red packet", KBChatMessageTypeRedPacket, true, "该消息不支持转发"},
        {"transfer", KBChatMessageTypeTransfer, true, "该消息不支持转发"},
        {"card without its dictionary", KBChatMessageTypeNameCard, true, "该消息不支持转发"},
        {"no chat chosen", KBChatMessageTypeText, false, "请选择一个聊天"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the type and the text and nothing more, which is what leaves the name card without
        // its dictionary.
        auto message = KBChatBaseMessage::initWithContent("x", c.type, KBChatMessageStateDone,
                                                          KBChatMessageOwnerSelf);
        auto vc = open(message);
        ASSERT_TRUE(vc);
        if (c.tickOne) tick(vc, kDaveEve);
        next(vc);
        EXPECT_TRUE(waitUntil([&] { return showing(c.toast); }));
        // Gives the screen time to close if it were going to, so that finding it still on top
        // afterwards means something.
        settle(1.5);
        EXPECT_EQ(tab_->navigationController()->topViewController(), vc);
        // Each case starts again from the tab; otherwise the choosers would pile up on the stack.
        tab_->navigationController()->popViewControllerAnimated(false);
        settle(0.5);
    }
    // Checked after the loop, so it covers all four cases at once: neither route was called.
    EXPECT_TRUE(requestLog(kSend).empty());
    EXPECT_TRUE(requestLog(kByList).empty());
}

TEST_F(ForwardingTest, ARefusalKeepsTheScreenAndItsChoices) {
    auto vc = open(text("被拒绝"));
    ASSERT_TRUE(vc);
    tick(vc, kDaveFrank);
    tick(vc, kDaveEve);
    // The host answers, but with a failure status; its "m" text is what the user has to see.
    fault(kByList, {{"reply", {{"s", "-1"}, {"m", "isBan"}}}});
    next(vc);
    ASSERT_TRUE(waitUntil([&] { return showing("isBan"); }));
    settle(1);
    // sending() must fall back to false after a refusal, or Next would stay blocked and the retry
    // below could not start.
    EXPECT_FALSE(vc->sending());
    EXPECT_EQ(tab_->navigationController()->topViewController(), vc);
    EXPECT_EQ(nextTitle(vc), "下一步(2)");
    EXPECT_TRUE(ticked(vc, kDaveFrank));
    // Checks the host as well as the screen: the refused message was not stored.
    EXPECT_TRUE(inRoom(kDaveFrank, "被拒绝").empty());

    // A dropped connection: no success, the overlay goes, the choices stay.
    fault(kByList, {{"drop", "before_reply"}});
    next(vc);
    // With no reply to read, the send ends through the connection's failure, so the wait is given
    // a limit of its own, 20.
    ASSERT_TRUE(waitUntil([&] { return !vc->sending(); }, 20));
    settle(3);
    EXPECT_FALSE(showing("群发送消息成功"));
    EXPECT_EQ(tab_->navigationController()->topViewController(), vc);
    EXPECT_EQ(nextTitle(vc), "下一步(2)");
}

TEST_F(ForwardingTest, ShareAndMassSendModesAreTitledByWhatWasHandedOver) {
    // Built by hand without a message. What is handed over picks the mode: a dictionary makes it a
    // share, nothing at all makes it a mass send.
    auto share = alloc<KBForwardingViewController>();
    share->init();
    share->setDic(JsonValue{{"title", "活动"}});
    tab_->navigationController()->pushViewController(share, false);
    settle(0.5);
    EXPECT_EQ(share->navigationItem()->title(), "选择一个分享");
    tick(share, kDaveGrace);
    next(share);
    // The dictionary goes out as the message text in compact JSON. inRoom compares exactly, so
    // added spaces would make this wait fail.
    ASSERT_TRUE(waitUntil([&] { return !inRoom(kDaveGrace, R"({"title":"活动"})").empty(); }));
    EXPECT_EQ(inRoom(kDaveGrace, R"({"title":"活动"})")[0].msg_type, "share");
    // Lets the first chooser finish before the next is pushed on the same navigation controller.
    settle(3);

    auto mass = alloc<KBForwardingViewController>();
    mass->init();
    tab_->navigationController()->pushViewController(mass, false);
    settle(0.5);
    EXPECT_EQ(mass->navigationItem()->title(), "选择收信人");
    // Unlike forwarding a message, where 请选择一个聊天 is shown, Next without a choice stays silent in
    // this mode.
    next(mass);  // nothing chosen: nothing happens
    settle(1);
    EXPECT_FALSE(showing("请选择一个聊天"));
}

// The applet list opens the chooser through its slot with the object the
// page posted; it goes out as posted, its keys in the page's order.
TEST_F(ForwardingTest, ShareSlotGivesAShareChooserThatSendsTheObjectAsPosted) {
    // The keys are not in alphabetical order (betType would come first), so a conversion that
    // sorts them would change the text and be caught below.
    const auto posted = JsonValue::parse(R"({"type":1,"username":"dave","betType":2,"data":[]})");
    // makeForShare takes the object itself, so no setDic call is needed here; the title checked
    // below shows that share mode was chosen.
    auto vc = std::dynamic_pointer_cast<KBForwardingViewController>(
        ZVOpeners::shared().KBForwardingViewController.makeForShare(posted));
    ASSERT_TRUE(vc);
    tab_->navigationController()->pushViewController(vc, false);
    settle(0.5);
    EXPECT_EQ(vc->navigationItem()->title(), "选择一个分享");
    tick(vc, kDaveGrace);
    next(vc);
    const std::string text = R"({"type":1,"username":"dave","betType":2,"data":[]})";
    // Waits for a stored text equal to the posted one, character for character, the empty array
    // included.
    ASSERT_TRUE(waitUntil([&] { return !inRoom(kDaveGrace, text).empty(); }));
    EXPECT_EQ(inRoom(kDaveGrace, text)[0].msg_type, "share");
    settle(3);
}

}  // namespace
}  // namespace forwarding
}  // namespace chatstab
