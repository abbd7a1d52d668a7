// The member chooser in a real window on the virtual clock: sections by the
// member alias, the search with its cap, the pick handed back once, and the
// chooser leaving only itself off the stack.
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "UIKit/UIImageView.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVChooseAllGroupVc.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace {

// The name field is left unset on purpose of the checks below: whatever shown() prints from it was
// written by the chooser. An empty alias leaves member_alias unset.
Ref<ZVGroupItemsDatModel> member(const std::string& id, const std::string& name,
                                 const std::string& alias = "") {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->user_name = name;
    if (!alias.empty()) m->member_alias = alias;
    m->status = "1";
    return m;
}

// Walks the titles, so a section header without rows still appears, as in "gx[]". A member whose
// name was not filled in prints as nothing.
std::string shown(const ZVChooseAllGroupVc& vc) {
    std::string out;
    for (size_t i = 0; i < vc.titleAr().size(); ++i) {
        out += vc.titleAr()[i] + "[";
        for (size_t j = 0; j < vc.dataAr()[i].size(); ++j)
            out += (j ? "," : "") + vc.dataAr()[i][j]->name.value_or("");
        out += "]";
    }
    return out;
}

class ChooseAllGroupTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startWindow();
        ZVContactsScreens::install();
        // Grace has an alias that differs from her user name, and the list is not in alphabetical
        // order, so both the sectioning and the opener's order can be told apart in the results.
        members = {member("10000004", "Dave"), member("10000007", "Grace", "G"),
                   member("10000005", "Eve", ""), member("10000041", "张三")};
    }
    // Opens the chooser through its slot from the home screen.
    Ref<ZVChooseAllGroupVc> open(std::function<void(const Ref<ZVGroupItemsDatModel>&)> block) {
        ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC(home, members, std::move(block));
        // The push has to finish before the top controller is read. If another screen is on top
        // the cast gives null, which the callers check.
        settle();
        auto vc = std::dynamic_pointer_cast<ZVChooseAllGroupVc>(nav->topViewController());
        EXPECT_TRUE(vc);
        return vc;
    }
    void type(const Ref<ZVChooseAllGroupVc>& vc, const std::string& text) {
        // Typing goes through the delegate, as a keyboard's would, with an empty range at the end
        // of the text. Locations count UTF-16 units, not bytes, which matters for 张三 or an emoji.
        // The field is not written here, so the text the tests read back was put there by the
        // delegate.
        auto field = vc->textFileld();
        field->delegate()->shouldChangeCharactersInRange(
            *field, NSMakeRange(utf16Length(field->text()), 0), text);
        // Moves the virtual clock on so that the search has run before the rows are read.
        settle(0.1);
    }
    std::vector<Ref<ZVGroupItemsDatModel>> members;
};

TEST_F(ChooseAllGroupTest, ListsByAliasSearchesAndHandsBackThePick) {
    int calls = 0;
    Ref<ZVGroupItemsDatModel> picked;
    auto vc = open([&](const Ref<ZVGroupItemsDatModel>& m) {
        ++calls;
        picked = m;
    });
    ASSERT_TRUE(vc);
    EXPECT_TRUE(shows("选择群成员"));
    EXPECT_EQ(shown(*vc), "D[Dave]E[Eve]G[G]Z[张三]");
    EXPECT_TRUE(vc->closeIm()->isHidden());
    screenshot("contacts-member-chooser.png");

    type(vc, "g");
    EXPECT_EQ(shown(*vc), "g[G,张三]")
        << "Grace by her alias, 张三 by pinyin, in the opener's order";
    EXPECT_FALSE(vc->closeIm()->isHidden());
    type(vc, "x");
    // The second letter is added to the first, so the search is for "gx".
    EXPECT_EQ(shown(*vc), "gx[]") << "one header with the text, also without rows";
    // Clearing through the button empties the field and brings the A-Z sections back without a
    // further step.
    vc->tapActions();
    EXPECT_EQ(vc->textFileld()->text(), "");
    EXPECT_EQ(shown(*vc), "D[Dave]E[Eve]G[G]Z[张三]");
    type(vc, "zs");
    EXPECT_EQ(shown(*vc), "zs[张三]");
    // Thirty units at most, and never half an emoji.
    vc->tapActions();
    // The emoji is two UTF-16 units, so 29 and 2 make 31, one over. Cutting at 30 would split it,
    // so it is left out whole and 29 letters remain.
    type(vc, std::string(29, 'a') + "😀");
    EXPECT_EQ(vc->textFileld()->text(), std::string(29, 'a'));

    vc->tapActions();
    type(vc, "g");
    ASSERT_TRUE(tapText("G"));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked, members[1]) << "the opener's own record";
    // The alias was written into the opener's record itself, so the opener sees name filled in
    // after the pick.
    EXPECT_EQ(*picked->name, "G");
    settle();
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(ChooseAllGroupTest, TheOpenerMayPushFromTheBlockAndTheChooserLeavesAlone) {
    auto next = alloc<UIViewController>();
    next->init();
    auto vc = open([&](const Ref<ZVGroupItemsDatModel>&) { nav->pushViewController(next, true); });
    ASSERT_TRUE(vc);
    // The block pushes next while the chooser is still on the stack. Popping the top afterwards
    // would remove next, so the chooser has to take itself out from beneath it, leaving home and
    // next.
    ASSERT_TRUE(tapText("Dave"));
    settle();
    EXPECT_EQ(nav->viewControllers(), (std::vector<Ref<UIViewController>>{home, next}));

    // Leaving with the back button calls nothing.
    nav->popToRootViewControllerAnimated(false);
    int calls = 0;
    open([&](const Ref<ZVGroupItemsDatModel>&) { ++calls; });
    nav->popViewControllerAnimated(true);
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(nav->topViewController(), home);

    // An empty member list shows nothing, with the search's alert kept.
    int alerts = 0;
    // The handler is shared by the whole process and captures a local by reference, so it is unset
    // again at the end of the test.
    kits::PinyinSearch::setEmptySourceHandler([&] { ++alerts; });
    members.clear();
    auto empty = open({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(shown(*empty), "");
    type(empty, "a");
    // The search over an empty source still puts up its header, and one typed letter raises one
    // alert.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(shown(*empty), "a[]");
    kits::PinyinSearch::setEmptySourceHandler({});
}

}  // namespace
