// The category chooser against the local service host, opened from the
// forwarding chooser's "选择类别" row: the tags loaded, ticked, counted and
// searched; "全选" over the listed tags only; the friend and group rows
// synchronising their lists first; and what the forwarding chooser does with
// each choice (a category send in forward mode, the composer in mass-send
// mode, the conflict with chosen chats, content that cannot be sent).
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseCategoryVc.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace chatstab {
namespace category {
namespace {

using devhost::Json;

// These paths serve as keys for requestLog, and the tag, friend and tag-send ones also go into
// fault rules, so a changed path has to be right for both uses.
constexpr const char* kTags = "/api/srvc/v1/tagListGet";
constexpr const char* kFriends = "/api/srvc/v1/friendListGet";
constexpr const char* kGroups = "/api/srvc/v1/groupListGet";
constexpr const char* kAll = "/api/srvc/v2/msgSendAll";
constexpr const char* kByTags = "/api/srvc/v2/msgSendByTagIDs";

// Looks once at what is on the screen and does not wait. Toasts come some time after the action,
// so the tests wrap this in waitUntil for them and call it plainly only for text that should
// already be there.
bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

class CategoryTest : public ChatsTabTest {
  protected:
    // Dave's tags: two with members, one empty.
    Json hostSeed() const override {
        // Keeps the fixture's shared seed and replaces just its tags. The tag-send test relies on
        // Grace being in neither T1 nor T2, so that her room can be checked to stay empty. The
        // empty T3 must still be listed and counted.
        Json s = seed();
        s["tags"] = Json::parse(R"([
          {"owner": "10000004", "tag_id": "T1", "tag_name": "徒步队友",
           "members": ["10000005", "10000006"]},
          {"owner": "10000004", "tag_id": "T2", "tag_name": "读书会友", "members": ["10000008"]},
          {"owner": "10000004", "tag_id": "T3", "tag_name": "球友", "members": []}
        ])");
        return s;
    }

    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        signIn();
        showTab(5);
    }

    UINavigationController& nav() { return *tab_->navigationController(); }

    // The forwarding chooser in forward mode (a message) or mass-send mode.
    Ref<KBForwardingViewController> openChooser(const Ref<KBChatBaseMessage>& message) {
        auto vc = alloc<KBForwardingViewController>();
        vc->init();
        // With a null message setMessage is not called at all, which leaves the chooser in
        // mass-send mode. The message goes in before the push, so the mode is settled when the
        // screen appears.
        if (message) vc->setMessage(message);
        nav().pushViewController(vc, true);
        settle(1);
        return vc;
    }

    static Ref<KBChatBaseMessage> text(const std::string& t) {
        return KBChatBaseMessage::initWithContent(t, KBChatMessageTypeText, KBChatMessageStateDone,
                                                  KBChatMessageOwnerSelf);
    }

    // Its "选择类别" row, then the category chooser once its tags are in.
    Ref<ZVChooseCategoryVc> openCategory(const Ref<KBForwardingViewController>& chooser,
                                         bool waitForTags = true) {
        // Section 0, row 2 is the category row. The delegate method is called directly, so the row
        // need not be scrolled into view.
        chooser->didSelectRowAtIndexPath(*chooser->myTableView(),
                                         NSIndexPath::indexPathForRow(2, 0));
        settle(1);
        auto vc = std::dynamic_pointer_cast<ZVChooseCategoryVc>(nav().topViewController());
        EXPECT_TRUE(vc) << "the category chooser is on top";
        if (vc && waitForTags) {
            // On the first opening, loading() alone could read false before the request has even
            // gone out, so the log must show a tag request as well.
            EXPECT_TRUE(waitUntil([&] { return !requestLog(kTags).empty() && !vc->loading(); }));
        }
        settle(0.5);
        return vc;
    }

    // The label gives ticked over loaded tags, not over listed ones: with one tag ticked and a
    // search that leaves one row it still reads 1/3. The expected strings open with a full-width
    // bracket and close with an ASCII one, so they have to be copied exactly.
    static std::string counter(const Ref<ZVChooseCategoryVc>& vc) {
        return vc->bottomView()->nameLabel()->text();
    }

    // A tag without a name becomes an empty string, so the result keeps one entry per listed tag
    // and its positions match the rows of section 1.
    static std::vector<std::string> listed(const Ref<ZVChooseCategoryVc>& vc) {
        std::vector<std::string> out;
        for (const auto& t : vc->showDataAr()) out.push_back(t->tag_name.value_or(""));
        return out;
    }

    static std::vector<std::string> ticked(const Ref<ZVChooseCategoryVc>& vc) {
        std::vector<std::string> out;
        for (const auto& t : vc->chooseDataArs()) out.push_back(t->tag_name.value_or(""));
        return out;
    }

    // Types as a person does: through the header field's edit check.
    static void type(const Ref<ZVChooseCategoryVc>& vc, const std::string& t) {
        // The range covers the whole current text, so the new text replaces it instead of being
        // appended: "dsh" after "dshy" gives "dsh". NSRange counts UTF-16 units, hence utf16Length
        // and not the byte length of the string.
        auto field = vc->headerView()->textFileld();
        vc->headerView()->shouldChangeCharactersInRange(*field,
                                                        NSRange{0, utf16Length(field->text())}, t);
    }

    static void tapRow(const Ref<ZVChooseCategoryVc>& vc, int64_t section, int64_t row) {
        // Takes the section first, while indexPathForRow wants the row first. Section 0 has the
        // friend row (0) and the group row (1); section 1 has the tags as listed at that moment,
        // so during a search row 0 is the first match.
        vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(row, section));
    }

    // The stored messages of a room with that text.
    std::vector<devhost::Message> inRoom(const std::string& room, const std::string& msg) {
        // The matches are copied out inside withState, so the caller can look at them later
        // without touching the host's state. An unknown room gives an empty result, just as a room
        // without that text does.
        std::vector<devhost::Message> out;
        server_->withState([&](devhost::State& st) {
            if (auto* r = st.findRoom(room))
                for (const auto& m : r->messages)
                    if (m.msg == msg) out.push_back(m);
        });
        return out;
    }

    // Appends a rule and removes none, so it must be called before the step that sends the
    // request. The actions used here are "reply", which gives the answer body, and "delay_ms",
    // which holds the answer back.
    void fault(const std::string& path, Json action) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = path;
        rule.action = std::move(action);
        server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    }

    // Gives null when some other screen is on top, so callers assert the result before reading its
    // fields.
    Ref<KBChatConversationViewController> composerOnTop() {
        return std::dynamic_pointer_cast<KBChatConversationViewController>(
            nav().topViewController());
    }
};

TEST_F(CategoryTest, TagsAreTickedCountedAndSearchedAndTheComposerGetsThem) {
    auto chooser = openChooser(nullptr);
    auto vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->navigationItem()->title(), "选择类别");
    EXPECT_EQ(listed(vc), (std::vector<std::string>{"徒步队友", "读书会友", "球友"}));
    EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(showing("全部佐友"));
    EXPECT_TRUE(showing("全部佐群"));
    EXPECT_TRUE(showing("标签"));
    EXPECT_EQ(vc->bottomLa()->text(), "共3条数据");
    EXPECT_EQ(vc->myTableView()->tableFooterView(), vc->bottomLa());

    // Each step, then what is ticked, listed, counted and shown.
    struct Step {
        // The steps run on one screen and each starts from the state the one before left, so they
        // cannot be reordered or dropped on their own. The ticked and listed tags are kept apart
        // because a search changes the second and must leave the first alone.
        const char* what;
        std::function<void()> act;
        std::vector<std::string> ticked, listed;
        const char* counter;
        int64_t categoryRows;
        bool allSelected;
    };
    const std::vector<std::string> all{"徒步队友", "读书会友", "球友"};
    // "dshy" is the initials of du shu hui you, so only 读书会友 stays, and the two category rows go
    // away while a search is on. 全选 follows its own selected state, not the number of ticks: after
    // one row is unticked it is still selected, so the next press clears the two remaining ticks
    // instead of adding the third.
    const Step steps[] = {
        {"tick the first row",
         [&] { tapRow(vc, 1, 0); },
         {"徒步队友"},
         all,
         "已经选择 （1/3)",
         2,
         false},
        {"a search by pinyin initials",
         [&] { type(vc, "dshy"); },
         {"徒步队友"},
         {"读书会友"},
         "已经选择 （1/3)",
         0,
         false},
        {"全选 ticks the listed match only",
         [&] { vc->allButClicked(); },
         {"徒步队友", "读书会友"},
         {"读书会友"},
         "已经选择 （2/3)",
         0,
         true},
        {"the next search text unselects 全选, ticks stay",
         [&] { type(vc, "dsh"); },
         {"徒步队友", "读书会友"},
         {"读书会友"},
         "已经选择 （2/3)",
         0,
         false},
        {"the clear icon lists all again",
         [&] { vc->headerView()->closeTapped(); },
         {"徒步队友", "读书会友"},
         all,
         "已经选择 （2/3)",
         2,
         false},
        {"全选 ticks every listed tag", [&] { vc->allButClicked(); }, all, all, "已经选择 （3/3)",
         2, true},
        {"untick one row; 全选 keeps its state",
         [&] { tapRow(vc, 1, 2); },
         {"徒步队友", "读书会友"},
         all,
         "已经选择 （2/3)",
         2,
         true},
        {"全选 again unticks them all",
         [&] { vc->allButClicked(); },
         {},
         all,
         "已经选择 （0/3)",
         2,
         false},
        {"tick the second row",
         [&] { tapRow(vc, 1, 1); },
         {"读书会友"},
         all,
         "已经选择 （1/3)",
         2,
         false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        // Gives the table time to reload, since the cells read below must belong to the new list.
        settle(0.2);
        EXPECT_EQ(ticked(vc), st.ticked);
        EXPECT_EQ(listed(vc), st.listed);
        EXPECT_EQ(counter(vc), st.counter);
        EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), st.categoryRows);
        EXPECT_EQ(vc->allBut()->isSelected(), st.allSelected);
        // The rows show exactly the ticks.
        for (int64_t row = 0; row < int64_t(vc->showDataAr().size()); ++row) {
            auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                vc->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 1)));
            ASSERT_TRUE(cell);
            // The tick lives on the tag record as the string "1", not as a bool, so the cell's
            // mark is compared with that string.
            EXPECT_EQ(cell->chooseBu()->isSelected(),
                      vc->showDataAr()[size_t(row)]->isSelected == "1");
            // The screen takes the row's taps; the mark only shows the tick.
            EXPECT_FALSE(cell->chooseBu()->isUserInteractionEnabled());
        }
    }
    // Ticks 徒步队友 while 读书会友 is already ticked. The composer below still gets T1 before T2, so the
    // choice is handed over in list order and not in the order of the taps.
    tapRow(vc, 1, 0);
    settle(0.2);
    screenshot("category_chooser_ticked.png");
    type(vc, "t");
    settle(0.2);
    screenshot("category_chooser_search.png");
    vc->headerView()->closeTapped();

    // "确认": the chooser closes, then the composer comes for the tags.
    ASSERT_TRUE(automation::tap(vc->bottomView()->bu()));
    // Covers both the closing of the category chooser and the push of the composer that follows
    // it; looking sooner could find the forwarding chooser on top.
    settle(2);
    auto composer = composerOnTop();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->type, 3u);
    // Ids and titles are two parallel lists, so an entry in one must keep the same position in the
    // other.
    EXPECT_EQ(composer->chatRoomArry, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(composer->titleArry, (std::vector<std::string>{"徒步队友", "读书会友"}));
    const auto& stack = nav().viewControllers();
    // The three are the tab's root, the forwarding chooser and the composer. A fourth entry would
    // mean the category chooser had stayed underneath.
    ASSERT_EQ(stack.size(), 3u) << "the composer sits right above the forwarding chooser";
    EXPECT_EQ(stack[1], chooser);
    EXPECT_TRUE(requestLog(kByTags).empty()) << "the chooser itself sends nothing";
}

TEST_F(CategoryTest, ConfirmWithoutATagAndAnEmptyListStayOnTheScreen) {
    int alerts = 0;
    // The handler is set through a static function and holds the local counter by reference, so it
    // has to be replaced before the counter goes out of scope.
    kits::PinyinSearch::setEmptySourceHandler([&] { ++alerts; });
    // An "s" of "1" with an empty "d" is a load that succeeded with no tags. The counter then
    // reads 0/0, whereas a refused load leaves it blank.
    fault(kTags, {{"reply", {{"s", "1"}, {"m", ""}, {"d", Json::array()}}}});
    auto chooser = openChooser(nullptr);
    auto vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->allDataAr().empty());
    EXPECT_EQ(counter(vc), "已经选择 （0/0)");
    EXPECT_EQ(vc->bottomLa()->text(), "共0条数据");
    EXPECT_TRUE(showing("标签"));
    // With nothing listed, 全选 still turns its own state on but has no tag to tick.
    vc->allButClicked();
    EXPECT_TRUE(vc->allBut()->isSelected());
    EXPECT_TRUE(vc->chooseDataArs().empty());
    type(vc, "a");
    EXPECT_EQ(alerts, 1) << "searching an empty list brings up the alert";
    vc->headerView()->closeTapped();

    ASSERT_TRUE(automation::tap(vc->bottomView()->bu()));
    EXPECT_TRUE(waitUntil([&] { return showing("还没有选择任何一条数据"); }));
    // The pause comes before the check so that a pop arriving a little after the toast would also
    // be noticed.
    settle(1);
    EXPECT_EQ(nav().topViewController(), vc);
    kits::PinyinSearch::setEmptySourceHandler({});
}

TEST_F(CategoryTest, OnlyTagsInForceWithAnIdAreListedAndARefusalShowsItsReason) {
    struct Case {
        const char* name;
        Json reply;
        std::vector<std::string> listed;
        const char* toast;
    };
    // The first three entries must be dropped: an empty id, no id at all, and a state of "0". What
    // stays is X1 and the thousand M entries, 1001 in all, with X1 first because the order of the
    // reply is kept.
    Json many = Json::array();
    many.push_back({{"tag_id", ""}, {"tag_name", "无编号"}, {"state", "1"}});
    many.push_back({{"tag_name", "缺编号"}, {"state", "1"}});
    many.push_back({{"tag_id", "X0"}, {"tag_name", "已删除"}, {"state", "0"}});
    // A name of 3000 characters puts the row layout under strain, and leaving out tag_members
    // shows that a tag is listed without them.
    many.push_back({{"tag_id", "X1"}, {"tag_name", std::string(3000, 'n')}, {"state", "1"}});
    for (int i = 0; i < 1000; ++i)
        many.push_back({{"tag_id", "M" + std::to_string(i)},
                        {"tag_name", "标签" + std::to_string(i)},
                        {"state", "1"},
                        {"tag_members", Json::array()}});
    const Case cases[] = {
        {"hostile list", {{"s", "1"}, {"m", ""}, {"d", many}}, {}, nullptr},
        {"refusal", {{"s", "-1"}, {"m", "标签不可用"}}, {}, "标签不可用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the choosers open, because the category chooser asks for its tags as it comes
        // up.
        fault(kTags, {{"reply", c.reply}});
        auto chooser = openChooser(nullptr);
        auto vc = openCategory(chooser);
        ASSERT_TRUE(vc);
        // A case with a toast is the refusal; the one without is the long list.
        if (c.toast) {
            EXPECT_TRUE(waitUntil([&] { return showing(c.toast); }));
            EXPECT_TRUE(vc->allDataAr().empty());
            EXPECT_EQ(counter(vc), "") << "no counter before a load";
            EXPECT_NE(vc->myTableView()->tableFooterView(), vc->bottomLa());
            EXPECT_EQ(vc->myTableView()->numberOfRowsInSection(0), 2) << "the rows still work";
        } else {
            ASSERT_EQ(vc->allDataAr().size(), 1001u);
            EXPECT_EQ(vc->allDataAr()[0]->tag_id, "X1");
            EXPECT_EQ(counter(vc), "已经选择 （0/1001)");
            // Tag rows are 63 points high, so this jumps 56,700 points down, to about row 900, and
            // then back, which makes the table fill cells for rows far apart, the very long name
            // among them.
            vc->myTableView()->setContentOffset(CGPointMake(0, 63 * 900), false);
            settle(0.2);
            vc->myTableView()->setContentOffset(CGPointMake(0, 0), false);
            settle(0.2);
            screenshot("category_chooser_hostile.png");
        }
        // Each case pushes its own pair of choosers, so the stack goes back to the root before the
        // next one starts.
        nav().popToRootViewControllerAnimated(false);
        settle(0.5);
    }
}

TEST_F(CategoryTest, ACategoryInForwardModeIsSentAtOnce) {
    // Nothing cached: the first friend list request asks for the whole list.
    ASSERT_FALSE(ZVFriendListArarryModel::getData());
    auto chooser = openChooser(text("周末见"));
    auto vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    tapRow(vc, 0, 0);
    // The counts of one friend list request and one send further down are what prove this tap was
    // ignored.
    tapRow(vc, 0, 0);  // a second tap while the list loads does nothing more
    ASSERT_TRUE(waitUntil([&] { return !vc->loading(); }));
    settle(0.5);
    ASSERT_TRUE(waitUntil([&] { return showing("群发佐友成功"); }));
    ASSERT_EQ(requestLog(kFriends).size(), 1u);
    // A missing "fields" key is read as an empty array, so a request that leaves it out and one
    // that sends it empty both pass.
    EXPECT_TRUE(requestLog(kFriends)[0].body.value("fields", Json::array()).empty())
        << requestLog(kFriends)[0].body.dump();
    EXPECT_TRUE(ZVFriendListArarryModel::getData()) << "the synced list is stored";
    EXPECT_EQ(requestLog(kAll).size(), 1u);
    for (const char* room : {kDaveEve, kDaveFrank, kDaveGrace, kDaveHeidi}) {
        auto stored = inRoom(room, "周末见");
        ASSERT_EQ(stored.size(), 1u) << room;
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(stored[0].uuid.rfind("skipios", 0), 0u) << stored[0].uuid;
    }
    EXPECT_TRUE(inRoom(kHike, "周末见").empty()) << "all friends, not the groups";
    settle(2);
    EXPECT_EQ(nav().topViewController(), tab_) << "both choosers closed";

    // Tags: their members' chats get the message.
    chooser = openChooser(text("读书会见"));
    vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    // The two tags hold three members between them, so exactly three friend rooms should get the
    // text, once each, and Grace's none.
    tapRow(vc, 1, 0);
    tapRow(vc, 1, 1);
    ASSERT_TRUE(automation::tap(vc->bottomView()->bu()));
    settle(0.5);
    ASSERT_TRUE(waitUntil([&] { return showing("群发标签成功"); }));
    for (const char* room : {kDaveEve, kDaveFrank, kDaveHeidi})
        EXPECT_EQ(inRoom(room, "读书会见").size(), 1u) << room;
    EXPECT_TRUE(inRoom(kDaveGrace, "读书会见").empty());
    settle(2);
    EXPECT_EQ(nav().topViewController(), tab_);

    // All groups.
    chooser = openChooser(text("群里见"));
    vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    // Row 1 of section 0 acts on the tap itself, with no confirm button; the group list is fetched
    // first and the send follows.
    tapRow(vc, 0, 1);
    ASSERT_TRUE(waitUntil([&] { return !vc->loading(); }));
    settle(0.5);
    ASSERT_TRUE(waitUntil([&] { return showing("群发佐群成功"); }));
    EXPECT_EQ(inRoom(kHike, "群里见").size(), 1u);
    EXPECT_TRUE(inRoom(kDaveEve, "群里见").empty());
    ASSERT_EQ(requestLog(kGroups).size(), 1u);
    settle(2);
    EXPECT_EQ(nav().topViewController(), tab_);
}

TEST_F(CategoryTest, NothingIsSentForAConflictContentWithoutBodyOrARefusal) {
    struct Case {
        const char* name;
        Ref<KBChatBaseMessage> message;
        bool tickAChat;
        std::optional<Json> fault;
        const char* toast;
        bool chooserStays;
    };
    const Case cases[] = {
        {"a chat is chosen", text("冲突"), true, std::nullopt, "类别和其他不能共同选择", true},
        {"a red packet",
         KBChatBaseMessage::initWithContent("x", KBChatMessageTypeRedPacket, KBChatMessageStateDone,
                                            KBChatMessageOwnerSelf),
         false, std::nullopt, "该消息不支持转发", true},
        {"a refused tag send", text("拒绝"), false, Json{{"reply", {{"s", "-1"}, {"m", "isBan"}}}},
         "isBan", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) fault(kByTags, *c.fault);
        auto chooser = openChooser(c.message);
        if (c.tickAChat) {
            auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                chooser->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
            // This screen uses the same cell class as the category chooser, but here the mark
            // itself takes the tap.
            ASSERT_TRUE(cell);
            ASSERT_TRUE(automation::tap(cell->chooseBu()));
        }
        // A copy taken before the category is chosen, so the comparison at the end shows whether
        // the attempt changed the selection.
        const auto chosen = chooser->chatRoomArry();
        auto vc = openCategory(chooser);
        ASSERT_TRUE(vc);
        tapRow(vc, 1, 0);
        ASSERT_TRUE(automation::tap(vc->bottomView()->bu()));
        settle(0.5);  // the category chooser has gone; the choice is handed over
        EXPECT_TRUE(waitUntil([&] { return showing(c.toast); }));
        // Leaves time for a late pop or push, so that the forwarding chooser being on top is a
        // lasting state and not a passing one.
        settle(1.5);
        EXPECT_EQ(nav().topViewController(), chooser) << "the category chooser closed";
        EXPECT_EQ(chooser->chatRoomArry(), chosen) << "the chosen chats stay";
        EXPECT_FALSE(chooser->sending());
        nav().popToRootViewControllerAnimated(false);
        settle(0.5);
    }
    // Counted over all three cases: the conflict and the red packet are stopped before any
    // request, and only the refused send reaches the host.
    EXPECT_EQ(requestLog(kByTags).size(), 1u) << "only the refused one went out";
    EXPECT_TRUE(requestLog(kAll).empty());
}

TEST_F(CategoryTest, AllGroupsInMassSendModeOpenTheComposerWithoutAChatList) {
    auto chooser = openChooser(nullptr);
    auto vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    tapRow(vc, 0, 1);
    // One wait for the whole chain: the group list is synchronised, the category chooser closes
    // and the composer is pushed.
    settle(2);
    auto composer = composerOnTop();
    ASSERT_TRUE(composer);
    // All groups give type 2 and no ids, while chosen tags give type 3 with their ids.
    EXPECT_EQ(composer->type, 2u);
    EXPECT_TRUE(composer->chatRoomArry.empty());
    EXPECT_EQ(nav().viewControllers().size(), 3u);
    EXPECT_TRUE(ZVGroupListArarryModel::getData()) << "the synced list is stored";
}

TEST_F(CategoryTest, AFriendListThatArrivesAfterTheScreenLeftIsStoredButNotHandedOver) {
    // The answer must come after the screen is gone. The pop and the half second that follows end
    // well inside the 1.5 seconds, so the weak reference is checked while the request is still
    // open.
    fault(kFriends, {{"delay_ms", 1500}});
    auto chooser = openChooser(nullptr);
    auto vc = openCategory(chooser);
    ASSERT_TRUE(vc);
    Weak<ZVChooseCategoryVc> weak = vc;
    tapRow(vc, 0, 0);
    // The test's own reference has to go before the pop, or the screen would stay alive whatever
    // the request does.
    vc.reset();
    nav().popViewControllerAnimated(false);  // the back button
    settle(0.5);
    EXPECT_TRUE(weak.expired()) << "the request does not keep the screen";
    ASSERT_TRUE(waitUntil([&] { return ZVFriendListArarryModel::getData() != nullptr; }));
    // Storing the list and handing it over are separate results, so a moment is left for an
    // unwanted composer or pop to appear before the stack is checked.
    settle(1);
    EXPECT_EQ(nav().topViewController(), chooser) << "no composer, no pop";
}

// The layout on both screen heights: the table stops 12 points short on a
// screen with a notch, and the bar sits right below it.
class CategoryLayoutTest : public CategoryTest,
                           public ::testing::WithParamInterface<platform::ScreenPreset> {
  protected:
    void SetUp() override {
        // The preset is chosen before the base set-up, so that whatever is built there already
        // sees the right screen size.
        platform::testing::setScreen(GetParam());
        CategoryTest::SetUp();
    }
};

TEST_P(CategoryLayoutTest, HeaderTableAndBarStackByTheScreenHeight) {
    const auto& preset = GetParam();
    const CGFloat H = preset.height;
    const CGFloat N = H >= 812 ? 88 : 64;
    // The navigation area N, the 53-point header and the 47-point bar are taken off the height. At
    // 667 this gives 667 - 64 - 47 - 53 = 503; at 812 it gives 812 - 88 - 47 - 53 - 12 = 612. The
    // bar then starts at 556 or 665.
    const CGFloat table = H - N - 47 - 53 - (H >= 812 ? 12 : 0);
    // Pushed straight from the tab with no callback, because only the layout is measured and no
    // choice is made.
    ZVChooseCategoryVc::pushFromVC(tab_, JsonValue(), nullptr);
    settle(1);
    auto vc = std::dynamic_pointer_cast<ZVChooseCategoryVc>(nav().topViewController());
    ASSERT_TRUE(vc);
    EXPECT_TRUE(CGRectEqualToRect(vc->headerView()->frame(), CGRectMake(0, 0, 375, 53)));
    EXPECT_TRUE(CGRectEqualToRect(vc->myTableView()->frame(), CGRectMake(0, 53, 375, table)))
        << vc->myTableView()->frame().size.height;
    EXPECT_TRUE(CGRectEqualToRect(vc->bottomView()->frame(), CGRectMake(0, 53 + table, 375, 47)));
    EXPECT_EQ(vc->heightForRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 0)),
              45);
    EXPECT_EQ(vc->heightForRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 1)),
              63);
    EXPECT_EQ(vc->heightForHeaderInSection(*vc->myTableView(), 1), 26);
    screenshot("category_chooser_" + std::string(preset.name) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Screens, CategoryLayoutTest,
                         ::testing::Values(platform::Screen375x667, platform::Screen375x812),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so each preset gets a plain label. The string_view makes the
                             // comparison go by content.
                             return std::string(
                                 info.param.name == std::string_view("375x667") ? "H667" : "H812");
                         });

}  // namespace
}  // namespace category
}  // namespace chatstab
