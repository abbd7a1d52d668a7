// The "我的" tab and "个人信息" against the local service host: the fetches
// the tab makes from its creation, the header from the fetched profile (and
// never from another account's cached one), the rows, and the personal
// information screen with its in-place sex change and the editors'
// completions.
#include <filesystem>
#include <fstream>

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVAccountActions.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Base/ZVNavigationStyle.h"
#include "modules/me/Profile/ZVAdderssVc.h"
#include "modules/me/Profile/ZVInformationVc.h"
#include "modules/me/Profile/ZVSettingNikNameVc.h"
#include "modules/me/Settings/ZVMeSettingVc.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/ZVMeProfile.h"
#include "modules/me/ZVMeRootVc.h"
#include "tests/modules/me/MeFixture.h"

namespace metest {
namespace {

// Shows the Me tab root in a tab bar against a service host started afresh for each test. The root
// fetches by itself, so the helpers wait on the host's request log together with what the screen
// holds, not on time alone.
class MeTabTest : public MeTest {
  protected:
    void SetUp() override { startHost(); }
    // The tab root made as the tab bar makes it, shown in a tab bar.
    void showTab(const platform::ScreenPreset& screen = platform::Screen375x667) {
        startWindow(screen);
        root = alloc<ZVMeRootVc>();
        root->init();
        meNav = alloc<UINavigationController>();
        meNav->initWithRootViewController(root);
        zv::styleNavigationBar(meNav);
        tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({meNav});
        window->setRootViewController(tabs);
        settle();
        // startWindow left nav on its own controller over the home screen, which is no longer in
        // the window. Pointing it at meNav makes info() and the tests read the stack that is
        // really shown.
        nav = meNav;
    }
    // Waits for at least n profile calls since the log was last cleared. A logged call does not
    // mean its reply has been applied, so the root must hold a model too.
    bool fetched(size_t n) {
        return waitUntil([&] {
            settle(0.05);
            return hostLog(kAccountGet).size() >= n && root && root->myModel();
        });
    }
    // The predicate is never true, so the wait runs to its 0.4 second limit and late replies can
    // land. The false result is expected and dropped.
    void drain() {
        waitUntil(
            [&] {
                settle(0.05);
                return false;
            },
            0.4);
    }
    // Null while another screen is on top, which the editor test uses to see that an editor has
    // closed.
    Ref<ZVInformationVc> info() const {
        return std::dynamic_pointer_cast<ZVInformationVc>(nav->topViewController());
    }
    // Rows of section 0 are name, number, sex, area and note, from 0 to 4. The marker text makes a
    // missing cell fail the comparison instead of crashing the test.
    std::string detail(int64_t row) {
        auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
            info()->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        return cell ? cell->detelLabel()->text() : "<no cell>";
    }
    // Reads what the host has stored, so a change that arrived there can be told from one only
    // drawn on the screen. Dave must be in the seed, as the result is used without a check.
    std::string hostSex() {
        std::string sex;
        server_->withState([&](devhost::State& st) { sex = st.userById(kDaveId)->user_sex; });
        return sex;
    }
    void openInfo() {
        ASSERT_TRUE(fetched(1));
        tap(root->headView()->nameLabel());
        ASSERT_TRUE(info());
        // The tab accounts for two calls, from its creation and its first appearance, so this
        // waits for one more. Together with the drain below it keeps a late reply from overwriting
        // what a test changes next.
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return hostLog(kAccountGet).size() >= 3 && detail(0) == "Dave";
        }));
        drain();
    }

    Ref<ZVMeRootVc> root;
    Ref<UINavigationController> meNav;
    Ref<UITabBarController> tabs;
};

// The root is neither put in a tab bar nor asked for its view, yet both calls must go out. The
// exact counts also make the wait fail if creation fetches the profile twice.
TEST_F(MeTabTest, CreationFetchesProfileAndLimitsBeforeTheTabIsShown) {
    startWindow();
    root = alloc<ZVMeRootVc>();
    root->init();
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return hostLog(kAccountGet).size() == 1 && hostLog(kConfig).size() == 1 && root->myModel();
    }));
    // The reply built the view to fill the header.
    ASSERT_TRUE(root->isViewLoaded());
    EXPECT_EQ(root->headView()->nameLabel()->text(), "Dave");
    bool cachedLimits = false;
    cachedLimits = JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kConfligforDataKey);
    EXPECT_TRUE(cachedLimits);
    // The one reply has to end up in the stored profile and in the session's user model as well as
    // in the header.
    auto cached = KBAccountGetModel::getData();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->zv_id, kDaveNumber);
    EXPECT_EQ(RXLogonSingleton::shared()->userModel()->user_id, kDaveId);
}

TEST_F(MeTabTest, HeaderAndRowsFromTheFetchedProfileAtEverySize) {
    struct Row {
        const platform::ScreenPreset* screen;
        // The bars do not scale with the width: 64 + 49 = 113 leaves a table of 554 points on the
        // 667 screen, and 88 + 83 = 171 leaves 641 on 812 and 725 on 896.
        CGFloat bars;  // navigation bar and tab bar
        const char* shot;
    };
    const Row rows[] = {{&platform::Screen375x667, 64 + 49, "me-tab.png"},
                        {&platform::Screen375x812, 88 + 83, "me-tab-812.png"},
                        {&platform::Screen414x896, 88 + 83, "me-tab-414.png"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shot);
        showTab(*row.screen);
        ASSERT_TRUE(fetched(1));
        drain();
        // Content sizes are given for a width of 375 and grow with the screen. At 414 the scale is
        // 1.104, so the header is 138 points high and a row 44.16, hence the tolerance in the
        // checks.
        const CGFloat S = row.screen->width / 375;
        auto h = root->headView();
        EXPECT_EQ(h->nameLabel()->text(), "Dave");
        EXPECT_EQ(h->detailsLabel()->text(), "佐维号: M000000004");
        EXPECT_EQ(h->headLabel()->text(), "Da");
        EXPECT_FALSE(h->detailsLabel()->isUserInteractionEnabled());
        EXPECT_NEAR(h->frame().size.height, 125 * S, 0.01);
        EXPECT_EQ(root->myTableView()->frame().size.height, row.screen->height - row.bars);
        EXPECT_TRUE(shows("设置"));
        EXPECT_TRUE(shows(ZVMeRootVc::kDebugRow));
        auto first = std::dynamic_pointer_cast<ZVMeRootell>(
            root->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        auto second = std::dynamic_pointer_cast<ZVMeRootell>(
            root->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->iconImage()->image());
        EXPECT_FALSE(second->iconImage()->image());
        EXPECT_NEAR(first->frame().size.height, 40 * S, 0.01);
        screenshot(row.shot);
        // The host lives through all the passes, so without this the next fetched(1) would count
        // this pass's calls.
        clearLog();
    }
}

// A session that already has its number posts nothing. One without a number takes it from the
// profile reply and posts once, although two fetches are made.
TEST_F(MeTabTest, ChangeLoginListOnlyWhenTheSessionLearnsItsNumber) {
    struct Row {
        const char* name;
        std::optional<std::string> number;
        int posts;
    };
    const Row rows[] = {{"own-account session", std::string(kDaveNumber), 0},
                        {"partner-account session", std::nullopt, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before showTab, because the root already fetches when it is created.
        RXLogonSingleton::shared()->setZv_id(row.number);
        int posts = 0;
        auto observer = alloc<NSObject>();
        NSNotificationCenter::defaultCenter()->addObserver(
            observer, kChangeLoginList, nullptr, [&](const NSNotification&) { ++posts; });
        showTab();
        // The fetch from the creation and the one from the first appearance.
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return hostLog(kAccountGet).size() >= 2;
        }));
        // An unwanted second post could come with a late reply, so the count is read only after
        // this.
        drain();
        EXPECT_EQ(posts, row.posts);
        EXPECT_EQ(RXLogonSingleton::shared()->zv_id(), kDaveNumber);
        // The block holds this pass's posts by reference, so it must be gone before the variable
        // is.
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        clearLog();
    }
}

// A session with its own number shows the cached profile that carries the same number. A session
// without one shows an empty header at load, even when the cached number is Dave's, and waits for
// the reply.
TEST_F(MeTabTest, AnotherAccountsCachedProfileIsNeverShown) {
    struct Row {
        const char* name;
        std::optional<std::string> sessionNumber;
        const char* cachedNumber;
        bool shownAtLoad;
    };
    const Row rows[] = {
        {"own cached profile", std::string(kDaveNumber), kDaveNumber, true},
        {"partner session, someone's profile", std::nullopt, "M000000009", false},
        {"partner session, even a matching one", std::nullopt, kDaveNumber, false},
    };
    startWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, since a profile reply gives a session without a number its own.
        RXLogonSingleton::shared()->setZv_id(row.sessionNumber);
        auto cached = alloc<KBAccountGetModel>();
        cached->user_id = "10000009";
        cached->user_name = "Cached";
        cached->zv_id = row.cachedNumber;
        // Replaces the profile that the previous row's fetch may have stored. The name "Cached"
        // differs from the host's "Dave", so the header tells which source filled it.
        cached->saveData();
        root = alloc<ZVMeRootVc>();
        root->init();
        // The load, before any reply can come in on the main loop.
        root->view();
        EXPECT_EQ(root->headView()->nameLabel()->text(), row.shownAtLoad ? "Cached" : "");
        // With no profile the label is the bare prefix, without the space that stands before a
        // number.
        EXPECT_EQ(root->headView()->detailsLabel()->text(),
                  row.shownAtLoad ? std::string("佐维号: ") + row.cachedNumber : "佐维号:");
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return root->myModel() != nullptr;
        }));
        EXPECT_EQ(root->headView()->nameLabel()->text(), "Dave");
        // Lets go of this row's root and gives its work time to end before the next row changes
        // the session and the cache.
        root = nullptr;
        settle(0.5);
    }
}

TEST_F(MeTabTest, RowsOpenSettingsAgainAndAgainAndTheHostSwitch) {
    int switches = 0;
    ZVAccountActions::shared().makeHostSwitch.set([&]() -> Ref<UIViewController> {
        ++switches;
        auto screen = alloc<ZVBasicVc>();
        screen->init();
        screen->setTitle("红色为当前环境");
        return screen;
    });
    showTab();
    // Going round twice catches a row that answers only its first tap, and a tab bar that does not
    // come back after the pop.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tapText("设置"));
        settle();
        ASSERT_TRUE(std::dynamic_pointer_cast<ZVMeSettingVc>(nav->topViewController()));
        EXPECT_TRUE(tabs->tabBar()->isHidden());
        nav->popViewControllerAnimated(true);
        settle();
        EXPECT_FALSE(tabs->tabBar()->isHidden());
    }
    ASSERT_TRUE(tapText(ZVMeRootVc::kDebugRow));
    settle();
    // Exactly one call also proves that the two visits to the settings did not ask for the host
    // switch.
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(nav->topViewController()->title(), "红色为当前环境");
}

// The row goes away only when hideDebugRow is present and true. No file, a file without the key,
// and an explicit false all leave it shown.
TEST_F(MeTabTest, ABuildCanHideTheHostSwitchRow) {
    struct Row {
        const char* plist;  // the backdoor settings, or nullptr for none
        bool shown;
    };
    const Row rows[] = {
        {nullptr, true},
        {"<dict><key>presetHosts</key><array/></dict>", true},
        {"<dict><key>hideDebugRow</key><false/></dict>", true},
        {"<dict><key>hideDebugRow</key><true/></dict>", false},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plist ? row.plist : "no file");
        // A bundle of its own per row: the main bundle is read once per runtime.
        const std::string folder = harness_.home() + "/bundle" + std::to_string(i++);
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the bundle is opened.
        if (row.plist)
            std::ofstream(folder + "/backdoor.plist")
                << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)" << row.plist
                << "</plist>";
        auto bundle = NSBundle::bundleWithPath(folder);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(ZVMeRootVc::showsDebugRow(*bundle), row.shown);
    }
}

// Neither makeHostSwitch nor signOutWith is set here. The tap must leave the tab root on top, and
// the freeze notice must leave the tab bar as the window's root.
TEST_F(MeTabTest, WithoutTheShellsAnswersTheRowsAndTheFreezeDoNothing) {
    showTab();
    ASSERT_TRUE(tapText(ZVMeRootVc::kDebugRow));
    settle();
    EXPECT_EQ(nav->topViewController(), root);
    NSNotificationCenter::defaultCenter()->postNotificationName(kOutLongfreeze);
    settle();
    EXPECT_EQ(window->rootViewController(), tabs);
}

TEST_F(MeTabTest, PullToRefreshFetchesAgainAndEndsWithTheReply) {
    showTab();
    ASSERT_TRUE(fetched(2));
    drain();
    // Taken after the drain, so that neither this count nor the fault set next is used up by one
    // of the tab's own fetches.
    const size_t before = hostLog(kAccountGet).size();
    fault(kAccountGet, {{"reply", {{"s", "0"}, {"m", "请稍后再试"}}}});
    root->refreshHeader()->beginRefreshing();
    // Both parts matter: the refresh makes exactly one more call, and its header returns to idle
    // even though the reply is a refusal.
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return hostLog(kAccountGet).size() == before + 1 &&
               root->refreshHeader()->state() == RefreshState::Idle;
    }));
    // A refusal is told; the header keeps what it showed.
    EXPECT_TRUE(shows("请稍后再试"));
    EXPECT_EQ(root->headView()->nameLabel()->text(), "Dave");
}

TEST_F(MeTabTest, FrozenAccountSignsOutWithItsText) {
    std::vector<std::string> told;
    ZVAccountActions::shared().signOutWith.set([&](const std::string& t) { told.push_back(t); });
    showTab();
    NSNotificationCenter::defaultCenter()->postNotificationName(kOutLongfreeze);
    // Read straight after the post, with no settling between, so the sign-out has to happen inside
    // the notification call. Comparing the whole list also proves it happened once.
    EXPECT_EQ(told, std::vector<std::string>{"该账号被冻结"});
}

TEST_F(MeTabTest, PersonalInformationShowsTheSeededProfileAndItsRules) {
    showTab();
    openInfo();
    EXPECT_EQ(info()->title(), "个人信息");
    EXPECT_EQ(detail(1), kDaveNumber);
    EXPECT_EQ(detail(2), "男");
    EXPECT_EQ(detail(3), "北京/海淀");
    EXPECT_EQ(detail(4), "hello");
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    auto number = std::dynamic_pointer_cast<ZVInformationCell>(
        info()->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    EXPECT_TRUE(number->im()->isHidden());
    // Only the navigation bar is taken off, 667 - 64 = 603, because the tab bar is hidden on this
    // screen.
    EXPECT_EQ(info()->myTableView()->frame().size.height, 667 - 64);
    screenshot("me-info.png");

    struct Row {
        std::optional<std::string> sex, area, note;
        const char* sexText;
        const char* areaText;
        const char* noteText;
    };
    const Row rows[] = {
        {std::string("2"), std::string(""), std::string(""), "女", "地区未设置", "未填写"},
        {std::string("3"), std::nullopt, std::nullopt, "保密", "地区未设置", "未填写"},
        {std::string(""), std::string("广东/深圳"), std::string("x"), "保密", "广东/深圳", "x"},
        {std::nullopt, std::nullopt, std::nullopt, "保密", "地区未设置", "未填写"},
    };
    // The model is changed in place and the texts are asked for directly, so no reload or host
    // call takes part. An empty value and an absent one read the same: area and note fall back to
    // their "not set" texts, and sex to the same word as "3".
    for (const Row& row : rows) {
        info()->myModel()->user_sex = row.sex;
        info()->myModel()->user_area = row.area;
        info()->myModel()->note = row.note;
        EXPECT_EQ(info()->cellDetalStringWithRow(2), row.sexText);
        EXPECT_EQ(info()->cellDetalStringWithRow(3), row.areaText);
        EXPECT_EQ(info()->cellDetalStringWithRow(4), row.noteText);
    }
}

TEST_F(MeTabTest, SexChangesAtOnceAndARefusalPutsItBack) {
    showTab();
    openInfo();
    ASSERT_TRUE(tapText("性别"));
    settle(0.3);
    screenshot("me-info-sex-sheet.png");
    ASSERT_TRUE(tapText("保密"));
    // Checked before waiting for the host: the row shows the choice without needing the stored
    // value to change first.
    EXPECT_EQ(detail(2), "保密");
    // The first change must be stored before the fault is added below, or the refusal could fall
    // on this call instead of the next one.
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return hostSex() == "3";
    }));

    fault(kAccountUpdate, {{"reply", {{"s", "0"}, {"m", "修改失败"}}}});
    ASSERT_TRUE(tapText("性别"));
    settle(0.3);
    // The reply may already be in by the end of the tap.
    ASSERT_TRUE(tapText("女"));
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return shows("修改失败");
    }));
    settle(0.1);
    // The row returns to the value it had before the refused choice, "3" from the first change,
    // and not to the seeded "1".
    EXPECT_EQ(detail(2), "保密");
    EXPECT_EQ(hostSex(), "3");
}

TEST_F(MeTabTest, EditorsPatchTheScreenAndTheRegionLandsBackOnIt) {
    showTab();
    openInfo();
    ASSERT_TRUE(tapText("昵称"));
    settle();
    auto editor = std::dynamic_pointer_cast<ZVSettingNikNameVc>(nav->topViewController());
    ASSERT_TRUE(editor);
    editor->textFileld()->setText("Erik");
    tap(editor->doneButton());
    // info() is null while the editor is on top, so this ends once the editor has closed itself
    // after the save.
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return info() != nullptr;
    }));
    EXPECT_EQ(detail(0), "Erik");
    EXPECT_EQ(info()->headView()->titelLabel()->text(), "Er");

    ASSERT_TRUE(tapText("地区"));
    settle();
    ASSERT_TRUE(tapText("中国"));
    settle();
    auto page = std::dynamic_pointer_cast<ZVAdderssVc>(nav->topViewController());
    ASSERT_TRUE(page);
    // Selects through the table's own method, since row 18 can lie below the visible part, where a
    // tap by text may not reach it. The row has to be 广东 for 深圳 to be offered on the next page.
    page->didSelectRowAtIndexPath(*page->myTableView(), NSIndexPath::indexPathForRow(18, 0));
    settle();
    page = std::dynamic_pointer_cast<ZVAdderssVc>(nav->topViewController());
    // Both levels of the region are ZVAdderssVc screens, so the type alone cannot show that the
    // next one has opened; myPage can.
    ASSERT_TRUE(page && page->myPage() == 2);
    ASSERT_TRUE(tapText("深圳"));
    tap(page->doneButton());
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return info() != nullptr;
    }));
    EXPECT_EQ(detail(3), "广东/深圳");
    // The tab root and the information screen are all that is left, so closing the last region
    // page took the earlier ones off the stack too.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Back on the tab, the header shows the new name.
    nav->popViewControllerAnimated(true);
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return root->headView()->nameLabel()->text() == "Erik";
    }));
    // Gives calls started by the return to the tab time to end while the root and the host still
    // exist.
    drain();
}

}  // namespace
}  // namespace metest
