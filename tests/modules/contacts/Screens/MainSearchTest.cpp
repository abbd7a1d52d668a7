// The global search in a real window on the virtual clock: what shows above
// the results for a text, the pinyin matching over the cached lists, the
// three sections, late history answers dropped, and what each tap opens.
#include "Foundation/NSStringUtil.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/contacts/Screens/ZVMainSearchVc.h"
#include "modules/contacts/Screens/ZVSearchListView.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "tests/modules/me/MeFixture.h"

namespace {

using Layout = ZVSearchListView::Layout;

TEST(GlobalSearchLayout, TheTextDecidesWhatShowsAboveTheResults) {
    struct Case {
        std::string text;
        Layout want;
    };
    const Case cases[] = {
        {"", {48, "", 0}},
        {"群", {140, "", 0}},
        {"群发助手", {140, "", 0}},
        {"abc", {48, "", 0}},
        {"M000000005", {105, "网络查找佐维号：M000000005", 0}},
        {"m000000005", {105, "网络查找佐维号：m000000005", 0}},
        // Every text the group caption shows is looked up as a group number,
        // six-digit ones included.
        {"600001", {105, "网络查找佐群号：600001", 2}},
        {"12345678", {105, "网络查找佐群号：12345678", 2}},
        {"abcd", {105, "网络查找佐群号：abcd", 2}},
        {"M00000000", {105, "网络查找佐群号：M00000000", 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVSearchListView::layoutFor(c.text), c.want) << c.text;
}

Ref<ZVFriendListModel> person(const std::string& id, const std::string& name,
                              const std::string& alias = "") {
    auto f = alloc<ZVFriendListModel>();
    f->user_id = id;
    f->user_name = name;
    f->user_alias = alias;
    f->name = alias.empty() ? name : alias;
    f->zv_id = "M0000" + id.substr(3);
    f->status = "1";
    return f;
}

Ref<ZVGroupListModel> group(const std::string& id, const std::string& name, const std::string& no) {
    auto g = alloc<ZVGroupListModel>();
    g->group_id = id;
    g->group_name = name;
    g->name = name;
    g->group_no = no;
    g->status = "1";
    return g;
}

Ref<KBMessageSearchResultModel> hit(const std::string& room, const std::string& title,
                                    const std::string& text) {
    auto r = alloc<KBMessageSearchResultModel>();
    r->userID = room;
    r->title = title;
    r->text = text;
    return r;
}

class MainSearchTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startWindow(screen);
        ZVContactsScreens::install();
        auto friends = alloc<ZVFriendListArarryModel>();
        friends->s = "1";
        friends->t = "10";
        friends->dataAr = {person("10000041", "张三"), person("10000005", "Eve"),
                           person("10000007", "Grace", "G"), person("10000010", "Judy")};
        friends->dataAr.back()->is_blacklist = "1";
        friends->saveData();
        auto groups = alloc<ZVGroupListArarryModel>();
        groups->s = "1";
        groups->t = "11";
        groups->dataAr = {group("2000000002", "徒步群", "600001"),
                          group("2000000003", "Eve的家人群", "600002")};
        groups->saveData();

        auto& o = ZVOpeners::shared();
        ZVChatVcOpening::pushFromVC().set(
            [this](const Ref<UIViewController>&, const std::any& params, std::function<void()>) {
                chats.push_back(std::any_cast<std::string>(params));
            });
        o.KBForwardingViewController.make.set(
            [this](const Ref<KBChatBaseMessage>& message) -> ZVOpeners::Screen {
                ++massSends;
                EXPECT_FALSE(message);
                auto vc = alloc<UIViewController>();
                vc->init();
                return vc;
            });
        o.ZVFrienDetailMangObiect.pushFromVC.set(
            [this](ZVOpeners::From, const std::string& id, const JsonValue& dic, int64_t type) {
                EXPECT_TRUE(dic.is_null());
                lookups.push_back("user " + id + " " + std::to_string(type));
            });
        o.ZVGroupChartDetailVc.pushFromVCWithGroupNo.set(
            [this](ZVOpeners::From, const std::string& no) { lookups.push_back("group " + no); });
    }

    Ref<ZVMainSearchVc> open() {
        auto vc =
            std::dynamic_pointer_cast<ZVMainSearchVc>(ZVOpeners::shared().ZVMainSearchVc.make());
        EXPECT_TRUE(vc);
        if (!vc) return vc;
        nav->pushViewController(vc, true);
        settle();
        view = vc->searchView();
        // Answers come only when the test says so.
        view->setHistorySearch(
            [this](const std::string& keyword,
                   std::function<void(const ZVSearchListView::HistoryResults&)> done) {
                pending.emplace_back(keyword, std::move(done));
            });
        return vc;
    }
    void type(const std::string& text) {
        auto field = view->textFileld();
        field->delegate()->shouldChangeCharactersInRange(
            *field, NSMakeRange(utf16Length(field->text()), 0), text);
        settle(0.1);
    }
    void backspace() {
        auto field = view->textFileld();
        const auto n = utf16Length(field->text());
        field->delegate()->shouldChangeCharactersInRange(*field, NSMakeRange(n - 1, 1), "");
        settle(0.1);
    }
    std::string results() const {
        std::string out;
        for (const auto& f : view->friends()) out += "f:" + f->user_id.value_or("") + " ";
        for (const auto& g : view->groups()) out += "g:" + g->group_id.value_or("") + " ";
        for (const auto& h : view->history()) out += "h:" + h->userID + " ";
        return out;
    }
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        auto& table = *view->myTableView();
        for (int64_t s = 0; s < 3; ++s)
            out.push_back(std::to_string(int(*view->heightForHeaderInSection(table, s))) + "/" +
                          std::to_string(view->numberOfRowsInSection(table, s)));
        return out;
    }

    platform::ScreenPreset screen = platform::Screen375x667;
    Ref<ZVSearchListView> view;
    std::vector<
        std::pair<std::string, std::function<void(const ZVSearchListView::HistoryResults&)>>>
        pending;
    std::vector<std::string> chats, lookups;
    int massSends = 0;
};

TEST_F(MainSearchTest, MatchesTheCachedListsByPinyinAndShowsThreeSections) {
    auto vc = open();
    ASSERT_TRUE(vc);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(view->clseIcon()->isHidden());
    EXPECT_FALSE(view->textFileld()->isFirstResponder());
    EXPECT_EQ(view->layout().top, 48);
    EXPECT_EQ(headers(), (std::vector<std::string>{"0/0", "0/0", "0/0"}));
    screenshot("contacts-global-search-empty.png");

    struct Case {
        std::string text, want;
    };
    const Case cases[] = {
        {"zs", "f:10000041 "},                 // initials
        {"zhangsan", "f:10000041 "},           // full pinyin
        {"ZHANG", "f:10000041 "},              // any case
        {"g", "f:10000041 f:10000007 "},       // "G" by the alias, 张 by pinyin
        {"eve", "f:10000005 g:2000000003 "},   // a friend and a group
        {"judy", "f:10000010 "},               // blacklisted friends are found too
        {"群", "g:2000000002 g:2000000003 "},  // Chinese text: contains
        {"家人", "g:2000000003 "},
        {"xyz", ""},
    };
    for (const auto& c : cases) {
        view->clearSearch();
        type(c.text);
        EXPECT_EQ(results(), c.want) << c.text;
        EXPECT_FALSE(view->clseIcon()->isHidden());
    }

    // "eve": friends and groups at once, the history when it answers.
    view->clearSearch();
    pending.clear();
    type("eve");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].first, "eve");
    pending[0].second({hit("10000005", "Eve", "eve说周六见")});
    settle(0.1);
    EXPECT_EQ(results(), "f:10000005 g:2000000003 h:10000005 ");
    EXPECT_EQ(headers(), (std::vector<std::string>{"24/1", "24/1", "24/1"}));
    EXPECT_TRUE(shows("佐友"));
    EXPECT_TRUE(shows("佐群"));
    EXPECT_TRUE(shows("消息"));
    EXPECT_TRUE(shows("M000000005"));
    EXPECT_TRUE(shows("600002"));
    screenshot("contacts-global-search-sections.png");

    // A tap on each kind of row opens that chat by its id.
    ASSERT_TRUE(tapText("Eve的家人群"));
    ASSERT_TRUE(tapText("eve说周六见"));
    EXPECT_EQ(chats, (std::vector<std::string>{"2000000003", "10000005"}));
}

TEST_F(MainSearchTest, LateHistoryAnswersAreDroppedAndClearingEmptiesAll) {
    auto vc = open();
    ASSERT_TRUE(vc);
    type("e");
    type("v");
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1].first, "ev");
    // The answer for "e" comes after the one for "ev": it is for a text no
    // longer in the field.
    pending[1].second({hit("10000005", "Eve", "ev!")});
    pending[0].second({hit("10000007", "Grace", "e?")});
    settle(0.1);
    EXPECT_EQ(results(), "f:10000005 g:2000000003 h:10000005 ");

    type("e");
    backspace();
    backspace();
    backspace();
    EXPECT_EQ(view->textFileld()->text(), "");
    EXPECT_TRUE(view->clseIcon()->isHidden());
    EXPECT_EQ(results(), "");
    // An answer arriving after clearing leaves the sections empty.
    pending.back().second({hit("10000005", "Eve", "eve")});
    settle(0.1);
    EXPECT_EQ(results(), "");
    EXPECT_EQ(headers(), (std::vector<std::string>{"0/0", "0/0", "0/0"}));
    EXPECT_EQ(view->layout().top, 48);

    // Thirty units at most, never half an emoji.
    type(std::string(29, '1') + "😀");
    EXPECT_EQ(view->textFileld()->text(), std::string(29, '1'));
    type("23");
    EXPECT_EQ(view->textFileld()->text(), std::string(29, '1') + "2");
    EXPECT_EQ(pending.back().first, std::string(29, '1') + "2");
}

TEST_F(MainSearchTest, FunctionsLookupsAndCancel) {
    auto vc = open();
    ASSERT_TRUE(vc);
    type("群");
    EXPECT_EQ(view->layout().top, 140);
    EXPECT_TRUE(shows("群发助手"));
    EXPECT_TRUE(shows("功能"));
    EXPECT_EQ(view->myTableView()->frame().origin.y, 140);
    screenshot("contacts-global-search-functions.png");
    ASSERT_TRUE(tapText("群发助手"));
    settle();
    EXPECT_EQ(massSends, 1);
    EXPECT_NE(nav->topViewController(), vc);
    nav->popViewControllerAnimated(false);
    settle();

    // The account row, then the group row: each tap does what its caption says.
    view->clearSearch();
    EXPECT_FALSE(shows("群发助手"));
    type("M000000005");
    EXPECT_TRUE(shows("网络查找佐维号：M000000005"));
    screenshot("contacts-global-search-lookup.png");
    ASSERT_TRUE(tapText("网络查找佐维号：M000000005"));
    view->clearSearch();
    EXPECT_FALSE(view->otherView()->superview());
    type("600001");
    EXPECT_EQ(results(), "");
    ASSERT_TRUE(tapText("网络查找佐群号：600001"));
    view->clearSearch();
    type("abc");
    EXPECT_FALSE(view->otherView()->superview());
    EXPECT_EQ(view->myTableView()->frame().origin.y, 48);
    EXPECT_EQ(lookups, (std::vector<std::string>{"user M000000005 1", "group 600001"}));

    ASSERT_TRUE(tapText("取消"));
    settle();
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// The lists are read as the screen opens, so the first keystroke matches
// what was read then; a list stored again before that keystroke (a sync
// answering meanwhile, a sign-out emptying it) is still what it searches, as
// when the lists were read at the first keystroke. After that the screen
// keeps what it has until it is opened again.
TEST_F(MainSearchTest, FirstKeystrokeSearchesTheListsAsTheyAreThen) {
    auto store = [](std::vector<Ref<ZVFriendListModel>> friends,
                    std::vector<Ref<ZVGroupListModel>> groups) {
        auto f = alloc<ZVFriendListArarryModel>();
        f->s = "1";
        f->dataAr = std::move(friends);
        f->saveData();
        auto g = alloc<ZVGroupListArarryModel>();
        g->s = "1";
        g->dataAr = std::move(groups);
        g->saveData();
    };
    struct Case {
        const char* what;
        bool changeBeforeTyping;
        std::string first;
    };
    const Case cases[] = {
        {"unchanged since opening", false, "f:10000041 f:10000007 "},
        {"stored again before the first keystroke", true, "f:10000052 g:2000000009 "},
    };
    for (const auto& c : cases) {
        store({person("10000041", "张三"), person("10000005", "Eve"),
               person("10000007", "Grace", "G")},
              {group("2000000002", "徒步群", "600001")});
        auto vc = open();
        ASSERT_TRUE(vc) << c.what;
        if (c.changeBeforeTyping)
            store({person("10000052", "郭明")}, {group("2000000009", "Go群", "600009")});
        type("g");
        EXPECT_EQ(results(), c.first) << c.what;
        // Later keystrokes keep to the lists of the first one.
        store({person("10000063", "高飞")}, {});
        view->clearSearch();
        type("g");
        EXPECT_EQ(results(), c.first) << c.what;
        nav->popViewControllerAnimated(false);
        settle();
        // Opened again, the screen searches what is stored now.
        ASSERT_TRUE(open()) << c.what;
        type("g");
        EXPECT_EQ(results(), "f:10000063 ") << c.what;
        nav->popViewControllerAnimated(false);
        settle();
    }

    // Emptied between opening and the first keystroke: nothing is found.
    store({person("10000041", "张三")}, {group("2000000002", "徒步群", "600001")});
    ASSERT_TRUE(open());
    store({}, {});
    type("zs");
    EXPECT_EQ(results(), "");
}

TEST_F(MainSearchTest, NoCachedListsGiveEmptySectionsWithoutAnAlert) {
    ZVFriendListArarryModel::getData();  // the cache exists; empty it
    auto none = alloc<ZVFriendListArarryModel>();
    none->s = "1";
    none->saveData();
    auto noGroups = alloc<ZVGroupListArarryModel>();
    noGroups->s = "1";
    noGroups->saveData();
    int alerts = 0;
    kits::PinyinSearch::setEmptySourceHandler([&] { ++alerts; });
    auto vc = open();
    ASSERT_TRUE(vc);
    type("a");
    EXPECT_EQ(results(), "");
    EXPECT_EQ(alerts, 0);
    kits::PinyinSearch::setEmptySourceHandler({});
}

// The content starts below the status bar: 20 points down, 40 on screens
// 812 high and taller.
class MainSearchTallTest : public MainSearchTest {
  protected:
    MainSearchTallTest() { screen = platform::Screen375x812; }
};

TEST_F(MainSearchTest, StartsTwentyBelowTheTopOnAShortScreen) {
    ASSERT_TRUE(open());
    EXPECT_EQ(view->frame().origin.y, 20);
    EXPECT_EQ(CGRectGetMaxY(view->frame()), 667);
}

TEST_F(MainSearchTallTest, StartsFortyBelowTheTopOnATallScreen) {
    ASSERT_TRUE(open());
    EXPECT_EQ(view->frame().origin.y, 40);
    EXPECT_EQ(CGRectGetMaxY(view->frame()), 812);
}

}  // namespace
