// The mass-send composer against the local service host: the send each
// recipient kind takes, what the recipients' chats store, the replies'
// texts, a refused text coming back, the image upload owned by every chosen
// chat, the bar's height and keyboard rules, and the chooser opening it.
#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

namespace chatstab {
namespace composer {
namespace {

// The tests tell which send a recipient kind took by counting the host's logged requests per path,
// so a send on the wrong route shows as a missing entry on the right one. kPut is the file upload
// that goes before an image message.
constexpr const char* kSend = "/api/srvc/v2/msgSend";
constexpr const char* kByList = "/api/srvc/v2/msgSendByList";
constexpr const char* kAll = "/api/srvc/v2/msgSendAll";
constexpr const char* kByTags = "/api/srvc/v2/msgSendByTagIDs";
constexpr const char* kPut = "/api/file/v2/put";

// Looks once and does not wait. A text that appears only after the host has answered must be
// polled for through waitUntil.
bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// Each test starts signed in with the contacts synced. open() pushes a composer, typeAndReturn()
// drives its text handling, and inRoom() reads what the host stored, so a test compares the screen
// with the service rather than with the screen's own state.
class ComposerTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        signIn();
        syncContacts();
        showTab(5);
    }

    // Type 4 is a list of chosen chats, 1 all friends, 2 all groups and 3 tags; 1 and 2 take no
    // ids. The fields are filled after init() but before the push, so the screen has its
    // recipients when it first shows its caption and rows.
    Ref<KBChatConversationViewController> open(uint64_t type, std::vector<std::string> ids = {},
                                               std::vector<std::string> names = {}) {
        auto vc = alloc<KBChatConversationViewController>();
        vc->init();
        vc->type = type;
        vc->chatRoomArry = std::move(ids);
        vc->titleArry = std::move(names);
        tab_->navigationController()->pushViewController(vc, false);
        settle(0.5);
        return vc;
    }

    // Types the text and presses return.
    static void typeAndReturn(const Ref<KBChatConversationViewController>& vc,
                              const std::string& text) {
        // The delegate methods are called by hand, in the order typing would cause them: the text
        // is in the input first, then the return key arrives.
        auto input = vc->chatBar()->textView();
        input->setText(text);
        vc->textViewDidChange(*input);
        // Return arrives as a proposed insertion of "\n". False means the composer has handled it
        // and no line break enters the text, which is expected for an empty input as well.
        EXPECT_EQ(vc->shouldChangeTextInRange(*input, NSRange{0, 0}, "\n"), false);
    }

    // Matches by substring and returns copies, so the result can be used after the host's state is
    // let go. An unknown room gives the same empty list as a room with no match; pass a text
    // distinctive enough not to hit other messages.
    std::vector<devhost::Message> inRoom(const std::string& room, const std::string& msg) {
        std::vector<devhost::Message> out;
        server_->withState([&](devhost::State& st) {
            if (auto* r = st.findRoom(room))
                for (const auto& m : r->messages)
                    if (m.msg.find(msg) != std::string::npos) out.push_back(m);
        });
        return out;
    }

    // Makes the host answer a POST on this path with the given action. A rule is expected to serve
    // one request: the refused-text test adds it again before its second send.
    void fault(const std::string& path, devhost::Json action) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = path;
        rule.action = std::move(action);
        server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    }
};

// The number of chats, not the type alone, picks the endpoint: type 4 with one chat goes to kSend,
// while the same type with two chats goes to kByList in the next test.
TEST_F(ComposerTest, OneChatTakesTheSingleSendAndTheScreenStays) {
    auto vc = open(4, {kDaveFrank}, {"Frank"});
    EXPECT_EQ(vc->headView()->nameLabel->text(), "你将发送消息给以下好友或群");
    ASSERT_EQ(vc->tableView()->numberOfRowsInSection(0), 1);
    auto row = std::dynamic_pointer_cast<KBGroupSendTableViewCell>(
        vc->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label()->text(), "Frank,");

    typeAndReturn(vc, "  ");  // spaces only are a message too
    EXPECT_TRUE(vc->chatBar()->textView()->text().empty());
    ASSERT_TRUE(waitUntil([&] { return showing("消息发送成功"); }));
    // Two spaces could also occur inside other messages of the room, so the test counts requests
    // and looks at the newest match instead of expecting exactly one match.
    auto stored = inRoom(kDaveFrank, "  ");
    ASSERT_EQ(requestLog(kSend).size(), 1u);
    ASSERT_FALSE(stored.empty());
    // rfind with position 0 can only match at the start, so this checks that the uuid begins with
    // "ios" and then the room's id.
    EXPECT_EQ(stored.back().uuid.rfind(std::string("ios") + kDaveFrank, 0), 0u);
    // The wait gives the screen time to close itself, if it were going to, before the top
    // controller is checked.
    settle(1);
    EXPECT_EQ(tab_->navigationController()->topViewController(), vc);

    // An empty return sends nothing.
    typeAndReturn(vc, "");
    // Nothing signals that a send did not happen, so the test lets time pass and expects the count
    // to be still 1.
    settle(1);
    EXPECT_EQ(requestLog(kSend).size(), 1u);
}

TEST_F(ComposerTest, EachKindTakesItsSendAndShowsItsSuccess) {
    // A null success means no success text is checked for that kind. rows is what the recipient
    // table shows: two chosen chats share one row, and the kinds that address everybody have none.
    struct Case {
        uint64_t type;
        std::vector<std::string> ids, names;
        const char* path;
        const char* caption;
        const char* success;
        int64_t rows;
    };
    const Case cases[] = {
        {4, {kDaveFrank, kDaveGrace}, {"Frank", "Grace"}, kByList, "你将发送消息给以下好友或群",
         "发送成功", 1},
        {1, {}, {}, kAll, "你将发送消息给全部佐友", "群发佐友成功", 0},
        {2, {}, {}, kAll, "你将发送消息给全部佐群", "群发佐群成功", 0},
        {3, {"T-hike"}, {"徒步队友"}, kByTags, "你将发送消息给以下标签", nullptr, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto vc = open(c.type, c.ids, c.names);
        EXPECT_EQ(vc->headView()->nameLabel->text(), c.caption);
        EXPECT_EQ(vc->tableView()->numberOfRowsInSection(0), c.rows);
        // Types 1 and 2 share kAll, so the log already holds one entry when type 2 starts. Waiting
        // for before + 1, here 2, keeps the earlier request from passing for this one.
        const size_t before = requestLog(c.path).size();
        // Each pass gets its own text, 群发1 to 群发4, so inRoom finds only the message of the current
        // case.
        const std::string text = "群发" + std::to_string(++n);
        typeAndReturn(vc, text);
        ASSERT_TRUE(waitUntil([&] { return requestLog(c.path).size() == before + 1; }));
        if (c.success) {
            EXPECT_TRUE(waitUntil([&] { return showing(c.success); }));
        }
        if (c.type == 4) {
            for (const auto& room : c.ids) {
                EXPECT_EQ(inRoom(room, text).size(), 1u) << room;
            }
        }
        // A send to all friends must reach Eve's chat though no id was given. Its uuid starts with
        // "skipios", unlike the plain "ios" of the single send.
        if (c.type == 1) {
            auto stored = inRoom(kDaveEve, text);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].uuid.rfind("skipios", 0), 0u) << stored[0].uuid;
        }
        settle(3);
        // The list send's box sits on the window: close it.
        automation::Query confirm;
        confirm.text = "确认";
        // Only some kinds leave a box open, so a missing button is not an error here.
        if (auto button = automation::find(confirm)) automation::tap(button);
        tab_->navigationController()->popViewControllerAnimated(false);
        settle(0.5);
    }
    EXPECT_TRUE(requestLog(kSend).empty());
}

TEST_F(ComposerTest, ARefusedTextComesBackToAnEmptyInput) {
    auto vc = open(4, {kDaveFrank, kDaveGrace}, {"Frank", "Grace"});
    // An "s" of "-1" is a refusal, and "m" is the text the screen is expected to show. The host
    // answers with this reply and stores nothing, as the last check on Frank's room confirms.
    fault(kByList, {{"reply", {{"s", "-1"}, {"m", "isBan"}}}});
    typeAndReturn(vc, "被拒绝的话");
    EXPECT_TRUE(vc->chatBar()->textView()->text().empty()) << "cleared when taken";
    ASSERT_TRUE(waitUntil([&] { return showing("isBan"); }));
    EXPECT_EQ(vc->chatBar()->textView()->text(), "被拒绝的话");
    EXPECT_TRUE(inRoom(kDaveFrank, "被拒绝的话").empty());

    // Something typed since is never overwritten.
    fault(kByList, {{"reply", {{"s", "-1"}, {"m", "isBan"}}}});
    typeAndReturn(vc, "第二条");
    // Set straight after the return with no wait between, so the input is no longer empty when the
    // refusal is handled. Restoring 第二条 at that point would lose what the user typed.
    vc->chatBar()->textView()->setText("新的");
    // The count includes the first refused send, so 2 means the second one has arrived. The pause
    // after it leaves time for a wrong restore to show.
    ASSERT_TRUE(waitUntil([&] { return requestLog(kByList).size() == 2; }));
    settle(1);
    EXPECT_EQ(vc->chatBar()->textView()->text(), "新的");
}

TEST_F(ComposerTest, AnImageIsUploadedForEveryChosenChatThenSentByList) {
    auto vc = open(4, {kDaveFrank, kDaveGrace}, {"Frank", "Grace"});
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 20), true, 1);
    // The picture has to be taken while the context is still current, before
    // UIGraphicsEndImageContext.
    CGImageRef cg = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto image = UIImage::imageWithCGImage(cg, 1);
    auto data = alloc<KBData>();
    data->data = UIImageJPEGRepresentation(image, 0.8);
    ASSERT_TRUE(data->data);
    // Hands the composer a picker's result directly, so no picker has to be driven.
    vc->selectPickerSelectedPhotos({image}, {}, false, data, "", 3);
    ASSERT_TRUE(waitUntil([&] { return requestLog(kByList).size() == 1; }));
    // Two chats but one upload: the file is shared through its owners, not sent once per chat.
    ASSERT_EQ(requestLog(kPut).size(), 1u);
    std::string key;
    server_->withState([&](devhost::State& st) {
        // Picks the file owned by both rooms, so a file belonging to just one of them cannot be
        // mistaken for the upload. The key stays empty if there is none.
        for (const auto& [k, f] : st.files)
            if (f.owners.count(kDaveFrank) && f.owners.count(kDaveGrace)) key = k;
    });
    ASSERT_FALSE(key.empty()) << "the upload is owned by both chats";
    // The stored message carries the file's key in its text, which is why the key can serve as the
    // search text.
    ASSERT_TRUE(waitUntil([&] { return !inRoom(kDaveGrace, key).empty(); }));
    EXPECT_EQ(inRoom(kDaveFrank, key).size(), 1u);
    // The success box covers the application until it is confirmed.
    ASSERT_TRUE(waitUntil([&] { return showing("发送成功"); }));
    automation::Query confirm;
    confirm.text = "确认";
    auto button = automation::find(confirm);
    ASSERT_TRUE(button);
    automation::tap(button);
    settle(0.5);
    EXPECT_FALSE(showing("发送成功"));

    // A category takes no image: the tile explains and opens no picker.
    auto tags = open(3, {"T-hike"}, {"徒步队友"});
    // Posting the notification stands for tapping the picture tile, item 0.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        KBChatConversationViewController::kOtherItemNotification,
        JsonValue{{KBChatConversationViewController::kOtherItemDataKey, 0}});
    EXPECT_TRUE(waitUntil([&] { return showing("按类别群发暂不支持图片"); }));
    EXPECT_EQ(tab_->navigationController()->topViewController(), tags);
}

TEST_F(ComposerTest, TheBarGrowsWithTheTextAndStandsOnARealKeyboard) {
    auto vc = open(1);
    auto input = vc->chatBar()->textView();
    input->setText("短");
    vc->textViewDidChange(*input);
    EXPECT_EQ(vc->barHeight(), KBChatBar::kMinHeight);
    // The height is clamped at both ends: one character gives kMinHeight, and 2000 stop at
    // kMaxHeight, where the input must scroll instead of growing.
    input->setText(std::string(2000, 'x'));
    vc->textViewDidChange(*input);
    EXPECT_EQ(vc->barHeight(), KBChatBar::kMaxHeight);
    EXPECT_TRUE(input->isScrollEnabled());

    struct Case {
        CGFloat keyboard, bottom;
    };
    // The threshold lies between 69 and 70: a keyboard of 69 leaves the bar at 0, one of 70 lifts
    // it by its full height. The 0 after 70 checks that the bar comes down again.
    for (const Case& c : {Case{69, 0}, Case{70, 70}, Case{0, 0}, Case{291, 291}}) {
        // The frame is in the coordinates of a 375 by 667 screen, so a keyboard of 291 starts at y
        // 376. The zero duration leaves no animation to wait for.
        JsonValue info{{UIKeyboardFrameEndUserInfoKey,
                        NSValueWithCGRect(CGRectMake(0, 667 - c.keyboard, 375, c.keyboard))},
                       {UIKeyboardAnimationDurationUserInfoKey, 0}};
        NSNotificationCenter::defaultCenter()->postNotificationName(
            UIKeyboardWillChangeFrameNotification, nullptr, info);
        settle(0.1);
        EXPECT_EQ(vc->barBottom(), c.bottom) << c.keyboard;
    }
}

// Coming back from the emoji panel to the keyboard, the caret stands after
// the whole text: the next keystroke continues the text, and an emoji key
// from the panel goes to the end as well.
TEST_F(ComposerTest, BackOnTheKeyboardTheCaretFollowsTheWholeText) {
    auto vc = open(4, {kDaveFrank}, {"Frank"});
    auto input = vc->chatBar()->textView();
    struct Case {
        const char* before;
        uint64_t caret;  // UTF-16 units
        const char* after;
    };
    // The caret counts UTF-16 units, not bytes or characters: "ok" is 2 and the emoji a surrogate
    // pair, which makes 4, while the same text is 6 bytes in UTF-8.
    for (const Case& c : {Case{"", 0, "啊"}, Case{"你好", 2, "你好啊"},
                          Case{"ok\xF0\x9F\x98\x80", 4, "ok\xF0\x9F\x98\x80啊"}}) {
        SCOPED_TRACE(c.before);
        input->setText(c.before);
        vc->textViewDidChange(*input);
        vc->chatBarShowingViewDidChanged(2);
        vc->chatBarShowingViewDidChanged(4);
        EXPECT_EQ(input->selectedRange().location, c.caret);
        EXPECT_EQ(input->selectedRange().length, 0u);
        // Inserting at the selection proves where the caret really is: left at the start, it would
        // give 啊你好 instead of 你好啊.
        input->insertText("啊");
        EXPECT_EQ(input->text(), c.after);
    }
    // The input still holds the last case's text, so the emoji code is expected after that text
    // and its added 啊.
    vc->chatBarShowingViewDidChanged(4);
    KBPostChatExpression(KBChatExpressionAction::Emoji, "[微笑]");
    EXPECT_EQ(input->text(), "ok\xF0\x9F\x98\x80啊[微笑]");
}

TEST_F(ComposerTest, TheChooserOpensItWithTheChosenChats) {
    auto chooser = alloc<KBForwardingViewController>();
    chooser->init();
    tab_->navigationController()->pushViewController(chooser, false);
    settle(0.5);
    // Rooms are found by id, since their rows are not fixed; the index in zvArry is the row in
    // section 1. A room missing from the list is not tapped, and the comparison of chatRoomArry
    // below then fails.
    for (const char* room : {kDaveFrank, kDaveGrace})
        for (size_t i = 0; i < chooser->zvArry().size(); ++i)
            if (chooser->zvArry()[i]->chatroom == room) {
                auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                    chooser->myTableView()->cellForRowAtIndexPath(
                        NSIndexPath::indexPathForRow(int64_t(i), 1)));
                ASSERT_TRUE(cell);
                automation::tap(cell->chooseBu());
            }
    automation::tap(chooser->leftBtn());
    settle(1);
    auto vc = std::dynamic_pointer_cast<KBChatConversationViewController>(
        tab_->navigationController()->topViewController());
    ASSERT_TRUE(vc);
    // Chosen chats arrive as type 4, with the ids in the order they were tapped.
    EXPECT_EQ(vc->type, 4u);
    EXPECT_EQ(vc->chatRoomArry, (std::vector<std::string>{kDaveFrank, kDaveGrace}));
    EXPECT_EQ(vc->titleArry.size(), 2u);
    EXPECT_TRUE(showing("你将发送消息给以下好友或群"));
    screenshot("mass_send_composer_chats.png");
}

}  // namespace
}  // namespace composer
}  // namespace chatstab
