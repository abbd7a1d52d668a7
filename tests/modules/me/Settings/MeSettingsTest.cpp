// The settings list and its five pages in a real window. The privacy calls
// are answered by a loopback server with scripted replies, which also
// shows the exact bodies sent.
#include <filesystem>
#include <fstream>

#include "Foundation/NSData.h"
#include "UIKit/Image/UIImage.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Path/Path.h"
#include "app/Base/ZVAccountActions.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Tools/JTWebImageManager.h"
#include "modules/me/Settings/ZVMeSettingVc.h"
#include "modules/me/Settings/ZVPrivateSettingVc.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "tests/modules/me/MeFixture.h"

namespace metest {
namespace {

// The count of requests seen on the second route is how the tests prove that an update was or was
// not sent.
constexpr const char* kGet = "/api/srvc/v1/privateGet";
constexpr const char* kUpdate = "/api/srvc/v1/privateUpdate";

// A record with its flags on, sent as strings. It has no is_allow_find_by_group, which matters
// later: the update carries that member all the same. user_id is here to show that it does not
// come back in an update.
devhost::Json flags() {
    return {{"is_allow_find_by_id", "1"}, {"is_allow_invite_to_group", "1"}, {"is_allow_red", "1"},
            {"is_allow_transfer", "1"},   {"is_manual_validate", "1"},       {"user_id", kDaveId}};
}

// Scripts both routes as successes before the window opens. A test that needs another answer
// replaces the route first and then opens the list or taps, since the last reply set is the one
// served.
class MeSettingsTest : public MeTest {
  protected:
    void SetUp() override {
        startLoopback();
        reply(kGet, {{"s", "1"}, {"m", ""}, {"d", flags()}});
        reply(kUpdate, {{"s", "1"}, {"m", ""}});
        startWindow();
    }
    Ref<ZVMeSettingVc> openList() {
        auto list = alloc<ZVMeSettingVc>();
        list->init();
        push(list);
        // Either condition ends the wait, because a refused read never sets the model and would
        // otherwise run into the timeout.
        EXPECT_TRUE(waitUntil([&] {
            settle(0.05);
            return list->myPrivateModel() != nullptr || !loopbackRequests(kGet).empty();
        }));
        // The wait can end as soon as the request is recorded, before its reply has reached the
        // list. This pause lets the reply land, so callers can test myPrivateModel right away.
        settle(0.2);
        return list;
    }
    // Null when the controller in front is of another class, so callers check it before reading
    // the page.
    Ref<ZVPrivateSettingVc> top() const {
        return std::dynamic_pointer_cast<ZVPrivateSettingVc>(nav->topViewController());
    }
    // The switch of the row titled `title` on the page in front.
    Ref<UISwitch> switchOf(const std::string& title) {
        // Fails the test with the title of the page actually in front, then returns null instead
        // of reading through a null page.
        if (!top()) {
            ADD_FAILURE() << "no settings page in front: " << nav->topViewController()->title();
            return nullptr;
        }
        // Searches the cells now on screen; a row scrolled out of view comes back as null, like a
        // title that does not exist.
        for (const auto& cell : top()->myTableView()->visibleCells())
            if (auto row = std::dynamic_pointer_cast<ZVPrivateSettingCell>(cell);
                row && row->titelLabel()->text() == title)
                return row->mySwitch();
        return nullptr;
    }
    // Leaving a page is also the moment a changed record is sent, so tests call this to trigger an
    // update as well as to return.
    void back() {
        nav->popViewControllerAnimated(true);
        settle();
    }
    // Waits for the loopback server to have seen `n` updates.
    bool updatesReach(size_t n) {
        // True when more than `n` have arrived too. Tests that need an exact number compare the
        // count again afterwards.
        return waitUntil([&] {
            settle(0.05);
            return loopbackRequests(kUpdate).size() >= n;
        });
    }
};

TEST_F(MeSettingsTest, ListShowsItsRowsInOrderWithTheVersionOnTheAboutRow) {
    auto list = openList();
    for (const char* title :
         {"新消息通知", "隐私设置", "交易管理", "账户安全", "存储空间", "关于佐维", "退出登录"})
        EXPECT_TRUE(shows(title)) << title;
    EXPECT_TRUE(shows("版本 1.0.0"));
    EXPECT_EQ(list->title(), "设置");
    // The table ends 64 points above the screen's bottom at this height.
    EXPECT_EQ(list->myTableView()->frame().size.height, 667 - 64);
    screenshot("me-settings.png");
    ASSERT_TRUE(tapText("关于佐维"));
    settle();
    EXPECT_TRUE(shows(ZVAboutZvVc::kText));
    screenshot("me-about.png");
}

// With the read refused, the three rows whose pages depend on the record must leave the list in
// front, while the other two open without one.
TEST_F(MeSettingsTest, RecordPagesWaitForThePrivacyRecordTheOthersOpenAtOnce) {
    // No record: privateGet refused.
    reply(kGet, {{"s", "0"}, {"m", "不行"}});
    auto list = openList();
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return !loopbackRequests(kGet).empty();
    }));
    // Gives the refusal time to be handled. Without it the two checks for absence could pass just
    // because nothing had arrived yet.
    settle(0.3);
    EXPECT_FALSE(list->myPrivateModel());
    EXPECT_FALSE(shows("不行"));
    struct Row {
        const char* title;
        const char* opens;  // the page's title, or nullptr
    };
    // The fourth row and its page differ by one character, 账户 on the row and 账号 in the title, so
    // the two columns cannot be merged.
    const Row rows[] = {{"新消息通知", nullptr},
                        {"隐私设置", nullptr},
                        {"交易管理", nullptr},
                        {"账户安全", "账号安全"},
                        {"存储空间", "存储空间"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        ASSERT_TRUE(tapText(row.title));
        settle();
        if (!row.opens) {
            // Compares the controllers themselves, so another page with the same title would not
            // pass.
            EXPECT_EQ(nav->topViewController(), list);
            continue;
        }
        ASSERT_TRUE(top());
        EXPECT_EQ(top()->title(), row.opens);
        EXPECT_FALSE(top()->myPrivateModel());
        // The next round taps a row of the list, so the list has to be in front again.
        back();
    }
}

// Makes three visits to the page: one without a change, one with a change and one that just looks.
// The total must be one update.
TEST_F(MeSettingsTest, PrivacyUpdateGoesOutOnlyForAChangeWithBothFindFlags) {
    auto list = openList();
    ASSERT_TRUE(list->myPrivateModel());
    ASSERT_TRUE(tapText("隐私设置"));
    settle();
    ASSERT_TRUE(switchOf("允许通过佐维号找到我"));
    EXPECT_TRUE(switchOf("允许通过佐维号找到我")->isOn());
    screenshot("me-privacy.png");
    // Leaving without a change sends nothing.
    back();
    // An update sent by mistake would arrive later than the pop, so the check for none waits half
    // a second first.
    settle(0.5);
    EXPECT_TRUE(loopbackRequests(kUpdate).empty());

    ASSERT_TRUE(tapText("隐私设置"));
    settle();
    tap(switchOf("允许通过佐维号找到我"));
    // The tap already changes the record held by the list, before the page is left; the request
    // follows on leaving.
    EXPECT_EQ(list->myPrivateModel()->is_allow_find_by_id, "0");
    back();
    ASSERT_TRUE(updatesReach(1));
    const auto bodies = loopbackBodies(kUpdate);
    // Stops the test here if the list is empty, since the next line reads bodies[0].
    ASSERT_EQ(bodies.size(), 1u);
    // is_allow_find_by_group was absent from the record read, yet goes out with the same value as
    // is_allow_find_by_id. user_id is gone. The other flags are sent unchanged, so the body is the
    // whole set and not just the difference.
    EXPECT_EQ(bodies[0], (devhost::Json{{"is_allow_find_by_group", "0"},
                                        {"is_allow_find_by_id", "0"},
                                        {"is_allow_invite_to_group", "1"},
                                        {"is_allow_red", "1"},
                                        {"is_allow_transfer", "1"},
                                        {"is_manual_validate", "1"}}));
    // Reopened, the page shows the change.
    ASSERT_TRUE(tapText("隐私设置"));
    settle();
    // The scripted read still answers "1" for this flag, so an off switch can come from the
    // changed record but not from a new read.
    EXPECT_FALSE(switchOf("允许通过佐维号找到我")->isOn());
    back();
    settle(0.5);
    EXPECT_EQ(loopbackRequests(kUpdate).size(), 1u);
}

// Calls the builder directly, without a page. Three members are set: the id flag yields both find
// flags, the red flag passes through, and user_id is dropped. The invite, transfer and validate
// flags were never set and so have no member at all.
TEST_F(MeSettingsTest, UpdateLeavesOutAbsentFlagsAndNeverSendsTheOwner) {
    auto record = alloc<ZVUserPrivateModel>();
    record->is_allow_red = "1";
    record->is_allow_find_by_id = "1";
    record->user_id = kDaveId;
    EXPECT_EQ(
        ZVPrivateSettingVc::updateParameters(*record),
        (devhost::Json{
            {"is_allow_find_by_group", "1"}, {"is_allow_find_by_id", "1"}, {"is_allow_red", "1"}}));
    // An empty record gives an empty object, not null and not a set of empty strings.
    EXPECT_EQ(ZVPrivateSettingVc::updateParameters(*alloc<ZVUserPrivateModel>()),
              devhost::Json::object());
}

// Turns a switch off under two failing answers. The flag changes at once, the update fails, the
// flag goes back to "1" and a message is shown.
TEST_F(MeSettingsTest, RefusedOrUnansweredUpdateRestoresTheFlagsAndSaysWhy) {
    struct Row {
        const char* name;
        platform::testing::HttpReply answer;
        const char* told;
    };
    // The first answer is a complete reply with s "0", whose own m is shown. The second breaks off
    // after 2 of its 10 bytes, so there is no text from the server and a general network message
    // takes its place.
    const Row rows[] = {
        {"refused",
         {.status = 200,
          .headers = {{"Content-Type", "application/json"}},
          .body = R"({"s":"0","m":"设置失败"})"},
         "设置失败"},
        {"no reply",
         {.status = 200,
          .body = "xxxxxxxxxx",
          .delivery = platform::testing::HttpReply::Delivery::AbortMidBody,
          .abortAfter = 2},
         "网络异常，请稍后重试"},
    };
    auto list = openList();
    ASSERT_TRUE(list->myPrivateModel());
    // Runs on across the rows, because the server keeps the requests of earlier rounds: 1 after
    // the first row, 2 after the second.
    size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loopback_->route(kUpdate, row.answer);
        ASSERT_TRUE(tapText("交易管理"));
        settle();
        tap(switchOf("打开转账功能"));
        EXPECT_EQ(list->myPrivateModel()->is_allow_transfer, "0");
        back();
        ASSERT_TRUE(updatesReach(++sent));
        // The request is recorded before its answer is handled, so the restored flag has to be
        // awaited.
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return list->myPrivateModel()->is_allow_transfer == "1";
        }));
        EXPECT_TRUE(shows(row.told));
        if (sent == 1) screenshot("me-privacy-refused.png");
        settle(2.5);
        // Reopened, the page shows what the server kept.
        ASSERT_TRUE(tapText("交易管理"));
        settle();
        EXPECT_TRUE(switchOf("打开转账功能")->isOn());
        back();
        settle(0.5);
        // Putting the flag back does not count as a change: opening and leaving the page again
        // sends nothing.
        EXPECT_EQ(loopbackRequests(kUpdate).size(), sent);
    }
}

TEST_F(MeSettingsTest, NotificationSwitchesWriteTheCacheAtOnceAndSendNothing) {
    openList();
    ASSERT_TRUE(tapText("新消息通知"));
    settle();
    ASSERT_TRUE(switchOf("声音"));
    // The stored setting may be either value at the start, so the test reads it and does not
    // assume one.
    const bool soundOn = switchOf("声音")->isOn();
    EXPECT_EQ(soundOn, AppConfig::shared()->voiceSetting() == "1");
    // Turns the sound on if it was off, so the tap below is sure to end at off and store "0".
    if (!soundOn) tap(switchOf("声音"));
    tap(switchOf("声音"));
    EXPECT_EQ(AppConfig::shared()->voiceSetting(), "0");
    tap(switchOf("震动"));
    const auto vibration = AppConfig::shared()->vibrationSetting();
    // The starting value is unknown here as well, so the stored text is compared with the switch
    // and not with a constant.
    EXPECT_EQ(vibration, switchOf("震动")->isOn() ? "1" : "0");
    screenshot("me-notifications.png");
    back();
    settle(0.5);
    EXPECT_TRUE(loopbackRequests(kUpdate).empty());
}

TEST_F(MeSettingsTest, StorageClearsTheImageAndDownloadCachesAfterConfirming) {
    auto images = JTWebImageManager::sharedManager();
    const std::string key = apiHost() + "/some.png";
    auto png = UIImagePNGRepresentation(UIImage::imageNamed("icon_Me_close"));
    ASSERT_TRUE(png);
    // Stores the picture with its encoded bytes; the check that follows proves a copy is on disk
    // before anything is cleared.
    images->storeImage(UIImage::imageWithData(*png),
                       JTWebImageManager::Bytes(png->bytes(), png->bytes() + png->length()), key,
                       true);
    ASSERT_TRUE(images->diskImageExistsForKey(key));
    ASSERT_TRUE(Path::mkdir(Path::download()));
    std::ofstream(Path::download() + "/video.mp4") << "video";
    // Lies in the documents folder and not among the downloads, so it shows that clearing does not
    // reach too far.
    std::ofstream(Path::document() + "/keep.txt") << "keep";

    openList();
    ASSERT_TRUE(tapText("存储空间"));
    settle();
    ASSERT_TRUE(tapText("清空佐维缓存"));
    EXPECT_TRUE(shows(ZVPrivateSettingVc::kStorageTitle));
    screenshot("me-storage-box.png");
    // Cancel only closes the box.
    ASSERT_TRUE(tapText("取消"));
    EXPECT_TRUE(images->diskImageExistsForKey(key));
    ASSERT_TRUE(tapText("清空佐维缓存"));
    ASSERT_TRUE(tapText("确定"));
    EXPECT_TRUE(shows("清除成功"));
    // The success text is checked straight after the tap, while the removal from disk is polled,
    // as it may finish later.
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return !images->diskImageExistsForKey(key);
    }));
    EXPECT_FALSE(images->getImageForKey(key));
    // The folder itself must be gone, not just the file in it.
    EXPECT_FALSE(Path::exists(Path::download()));
    EXPECT_TRUE(Path::exists(Path::document() + "/keep.txt"));
}

TEST_F(MeSettingsTest, AccountSecurityAndBlackListOpenThroughTheirSlots) {
    std::vector<int64_t> modes;
    // The slot builds the next screen, so a plain stub with a known title takes the place of the
    // real page. Recording the mode shows what the row passes.
    ZVAccountActions::shared().makeChangePassword.set([&](int64_t mode) -> Ref<UIViewController> {
        modes.push_back(mode);
        auto screen = alloc<ZVBasicVc>();
        screen->init();
        screen->setTitle("password");
        return screen;
    });
    ZVOpeners::shared().ZVBlackListVc.make.set([]() -> Ref<UIViewController> {
        auto screen = alloc<ZVBasicVc>();
        screen->init();
        screen->setTitle("通讯录黑名单");
        return screen;
    });
    openList();
    ASSERT_TRUE(tapText("账户安全"));
    settle();
    EXPECT_TRUE(top()->myTableView()->visibleCells().size() == 1);
    screenshot("me-account-security.png");
    ASSERT_TRUE(tapText("修改密码"));
    settle();
    // One call with mode 2; a second call or another mode would change the vector.
    EXPECT_EQ(modes, std::vector<int64_t>{2});
    EXPECT_EQ(nav->topViewController()->title(), "password");
    // Two steps back: from the password screen to the security page, then to the list.
    back();
    back();

    ASSERT_TRUE(tapText("隐私设置"));
    settle();
    ASSERT_TRUE(tapText("通讯录黑名单"));
    settle();
    EXPECT_EQ(nav->topViewController()->title(), "通讯录黑名单");
}

TEST_F(MeSettingsTest, LogoutSheetIs185PointsOnEveryScreen) {
    for (const auto* screen :
         {&platform::Screen375x667, &platform::Screen375x812, &platform::Screen414x896}) {
        SCOPED_TRACE(std::string(screen->name));
        // Replaces the window from SetUp with one of this size, so the list must be opened again
        // in each round.
        startWindow(*screen);
        Ref<UIViewController> sheet;
        // Set anew in each round so that it fills this round's `sheet`. A null `sheet` after the
        // tap means the row never asked for one.
        ZVAccountActions::shared().makeLogoutSheet.set([&]() -> Ref<UIViewController> {
            sheet = alloc<ZVBasicVc>();
            sheet->init();
            return sheet;
        });
        openList();
        ASSERT_TRUE(tapText("退出登录"));
        settle();
        ASSERT_TRUE(sheet);
        // The height is not scaled with the width: 185 at 375 and at 414 points. With the bottom
        // edge on the screen's bottom, the sheet starts at 667 - 185 = 482 on the smallest screen.
        EXPECT_EQ(sheet->view()->frame().size.height, 185);
        EXPECT_EQ(CGRectGetMaxY(sheet->view()->frame()), screen->height);
    }
}

}  // namespace
}  // namespace metest
