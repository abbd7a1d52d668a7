// The friend's settings (block with a refusal put back, delete in one tap),
// the remark screen in both types (empty, refused, accepted, one request
// per save) and the add-by-number screen (its boxes, the own QR card and
// copying the own number).
#include "CoreImage/CIDetector.h"
#include "CoreImage/CIImage.h"
#include "UIKit/UIPasteboard.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "modules/friends/Screens/ZVBlackListVc.h"
#include "modules/friends/Screens/ZVCreatZvGroupVc.h"
#include "modules/friends/Screens/ZVFrienDetailMangObiect.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVSettingFriendDataVc.h"
#include "modules/friends/Screens/ZVSettingTagRemarksVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "tests/modules/friends/FriendsFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace friendstest {
namespace {

// Checks the screens that change a friend and the one that finds a person by number. Each test
// begins with the friend list cached and the host log cleared, because several of them count
// requests or expect none. A change is followed to three places: the screen, the callback given to
// it when it was opened, and the host's own state. Refusals and delays are set with fault() just
// before the action they are meant for.
constexpr const char* kEve = "10000005";
constexpr const char* kUpdate = "/api/srvc/v1/friendUpdate";

class FriendSettingsTest : public FriendsTest {
  protected:
    void SetUp() override {
        FriendsTest::SetUp();
        showTab();
        ASSERT_TRUE(until([&] { return ZVFriendListArarryModel::getData() != nullptr; }));
        drain();
        clearLog();
    }
    // Carries nothing but the id, so whatever else the settings screen shows about Eve can't have
    // come from this record.
    Ref<ZVFriendListModel> eve() {
        auto p = alloc<ZVFriendListModel>();
        p->user_id = std::string(kEve);
        return p;
    }
    // The callback passes a std::any: a string is noted as it is, and any other content as
    // "record". The screen's callback keeps the pointer, so the caller's vector has to outlive the
    // screen.
    Ref<ZVSettingFriendDataVc> openSettings(std::vector<std::string>* told) {
        auto vc = ZVSettingFriendDataVc::pushFromVC(root, eve(), {}, [told](const std::any& v) {
            if (const auto* s = std::any_cast<std::string>(&v))
                told->push_back(*s);
            else
                told->push_back("record");
        });
        settle();
        return vc;
    }
    bool blocked() {
        bool b = false;
        server_->withState([&](devhost::State& st) { b = st.blocks(kDave, kEve); });
        return b;
    }
    std::string alias() {
        // Tells a missing friendship from one with an empty alias.
        std::string a = "<none>";
        server_->withState([&](devhost::State& st) {
            if (auto e = st.friendEdge(kDave, kEve)) a = e->user_alias;
        });
        return a;
    }
};

TEST_F(FriendSettingsTest, BlockingFollowsTheHostAndARefusalPutsTheSwitchBack) {
    std::vector<std::string> told;
    auto vc = openSettings(&told);
    EXPECT_TRUE(shows("设置备注"));
    EXPECT_FALSE(vc->blackSwitch()->isOn());
    screenshot("friends_settings.png");
    vc->blackSwitch()->setOn(true);
    // setOn on a UIKit switch does not send its action, so the handler is called by hand, as a
    // user's tap would do.
    vc->switchChange(vc->blackSwitch().get());
    EXPECT_TRUE(until([&] { return blocked(); }));
    EXPECT_EQ(vc->model()->is_blacklist, "1");

    // The second change is refused, so all three states must still say blocked: the switch, the
    // model and the host.
    fault("/api/srvc/v1/friendBlacklistUpdate", {{"reply", {{"s", "0"}, {"m", "不允许"}}}});
    vc->blackSwitch()->setOn(false);
    vc->switchChange(vc->blackSwitch().get());
    EXPECT_TRUE(until([&] { return shows("不允许"); }));
    EXPECT_TRUE(vc->blackSwitch()->isOn()) << "the refused change is put back";
    EXPECT_EQ(vc->model()->is_blacklist, "1");
    EXPECT_TRUE(blocked());
}

TEST_F(FriendSettingsTest, DeleteIsOneTapAndReturnsToTheRoot) {
    std::vector<std::string> told;
    openSettings(&told);
    ASSERT_TRUE(tapText("删除"));
    EXPECT_TRUE(until([&] { return top() == root; }));
    // The opener is told once, with a plain string and no record.
    EXPECT_EQ(told, std::vector<std::string>{"deleteModel"});
    bool gone = false;
    server_->withState([&](devhost::State& st) { gone = !st.friendEdge(kDave, kEve); });
    EXPECT_TRUE(gone);
    // The root refreshes when it appears, so this stands for the user coming back to it, and the
    // footer's count shows that the refresh has run.
    root->viewWillAppear(false);
    EXPECT_TRUE(until([&] { return root->bottomLa()->text() == "4位佐友"; }));
    EXPECT_FALSE(shows("小E"));
}

TEST_F(FriendSettingsTest, RemarkOnlySavesOnceThenClosesAfterTwoSeconds) {
    std::vector<std::string> remarks;
    // Type 1 opens the screen for the remark alone, while the next test uses 0 for the remark with
    // tags.
    auto vc = ZVSettingTagRemarksVc::pushFromVC(
        root, {}, "", kEve, 1,
        [&](const std::string& r, const ZVOpeners::Records&) { remarks.push_back(r); });
    settle();
    EXPECT_TRUE(shows("设置备注"));
    vc->rightButtonClicked();
    EXPECT_TRUE(until([&] { return shows("输入的备注不能为空"); }));
    // An empty remark is refused on the spot and never reaches the host.
    EXPECT_TRUE(hostLog(kUpdate).empty());

    vc->textFileld()->setText("老朋友");
    // The delay leaves the save running while the button is tapped again and its disabled state is
    // checked.
    fault(kUpdate, {{"delay_ms", 400}});
    vc->rightButtonClicked();
    vc->rightButtonClicked();  // taken no more while the save runs
    EXPECT_FALSE(vc->doneButton()->isEnabled());
    ASSERT_TRUE(until([&] { return shows("设置备注成功"); }));
    EXPECT_EQ(hostLog(kUpdate).size(), 1u);
    EXPECT_EQ(remarks, std::vector<std::string>{"老朋友"});
    EXPECT_EQ(alias(), "老朋友");
    // The success text has to stay readable for a while, so the screen must neither close at once
    // nor stay for good.
    settle(1);
    EXPECT_EQ(top(), vc) << "still open a second later";
    EXPECT_TRUE(until([&] { return top() == root; }));
}

TEST_F(FriendSettingsTest, RemarkWithTagsSavesFirstAndStaysOnARefusal) {
    std::vector<std::string> remarks;
    auto vc = ZVSettingTagRemarksVc::pushFromVC(
        root, {}, "小E", kEve, 0,
        [&](const std::string& r, const ZVOpeners::Records&) { remarks.push_back(r); });
    settle();
    EXPECT_TRUE(shows("通过标签给佐友进行分类"));
    screenshot("friends_remark_tags.png");
    vc->textFileld()->setText("不行");
    fault(kUpdate, {{"reply", {{"s", "0"}, {"m", "备注不合规"}}}});
    vc->rightButtonClicked();
    EXPECT_TRUE(until([&] { return shows("备注不合规"); }));
    EXPECT_EQ(top(), vc) << "a refused save stays";
    // The callback must stay silent after a refusal, or the opener would show a remark that the
    // host does not hold.
    EXPECT_TRUE(remarks.empty());

    vc->textFileld()->setText("伊芙");
    vc->rightButtonClicked();
    EXPECT_TRUE(until([&] { return top() == root; }));
    // Closing the screen hands over a remark as well, as the end of this test shows. After a save
    // that must not come as a second call.
    EXPECT_EQ(remarks, std::vector<std::string>{"伊芙"}) << "handed over once, as saved";
    EXPECT_EQ(alias(), "伊芙");

    // Leaving without a save hands back the remark as it was, not the typed one.
    remarks.clear();
    vc = ZVSettingTagRemarksVc::pushFromVC(
        root, {}, "伊芙", kEve, 0,
        [&](const std::string& r, const ZVOpeners::Records&) { remarks.push_back(r); });
    settle();
    vc->textFileld()->setText("没保存");
    // Without animation the pop happens directly, so settle() is enough before the callback is
    // checked.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(remarks, std::vector<std::string>{"伊芙"});
}

TEST_F(FriendSettingsTest, BlackListShowsTheBlockedFromTheCache) {
    auto list = alloc<ZVBlackListVc>();
    list->init();
    nav->pushViewController(list, false);
    settle();
    ASSERT_EQ(list->dataAr().size(), 1u);
    EXPECT_EQ(list->dataAr()[0]->user_id, "10000009");
    EXPECT_EQ(list->bottomLa()->text(), "共 1 条数据");
    EXPECT_TRUE(shows("Judy"));
    screenshot("friends_black_list.png");
}

// Building on the settings fixture gives these tests the cached friends that the limit is measured
// against and the empty log that the number checks rely on.
class AddByNumberTest : public FriendSettingsTest {
  protected:
    Ref<ZVCreatZvGroupVc> openAdd() {
        auto vc = ZVCreatZvGroupVc::pushFromVC(root, 1);
        settle();
        return vc;
    }
};

TEST_F(AddByNumberTest, NumbersAreCheckedBeforeAnyLookup) {
    auto vc = openAdd();
    screenshot("friends_add_by_number.png");
    // Blanks alone count as a wrong number and not as an empty one, so the test for empty comes
    // before the trimming. M00000001 has eight digits where nine are needed, and X000000011 has
    // the right length but the wrong letter.
    struct Case {
        std::string typed;
        const char* box;
    } cases[] = {
        {"", "输入的佐维号不能为空"},
        {"   ", "你输入的佐维号不正确"},
        {"M00000001", "你输入的佐维号不正确"},
        {"X000000011", "你输入的佐维号不正确"},
    };
    for (const auto& c : cases) {
        vc->textFileld()->setText(c.typed);
        vc->butAction();
        settle();
        EXPECT_TRUE(shows(c.box)) << c.typed;
        tapText("确定");
        settle();
    }
    // All four were turned down locally, before a lookup was sent.
    EXPECT_TRUE(hostLog("/api/srvc/v1/userDetailGetByM").empty());
    // Lower case with blanks around it: trimmed and looked up.
    vc->textFileld()->setText("  m000000011 ");
    vc->butAction();
    EXPECT_TRUE(
        until([&] { return std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top()) != nullptr; }));
}

TEST_F(AddByNumberTest, TheFriendLimitLetsTenMoreThrough) {
    auto limits = alloc<ZVBaseConfigGModel>();
    limits->friend_max = "3";
    limits->saveData();
    auto vc = openAdd();
    vc->textFileld()->setText("M000000011");
    // Six cached friends against a limit of 3: up to 13 pass.
    vc->butAction();
    EXPECT_TRUE(
        until([&] { return std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top()) != nullptr; }));
    // Goes back to the same add screen, whose field still holds the number, so the second try
    // differs in the limit and the cache alone.
    nav->popViewControllerAnimated(false);
    settle();
    limits->friend_max = "0";
    limits->saveData();
    // Filled up with blank records to eleven, one more than the limit of 0 and the ten let through
    // on top of it. The box still names the bare limit.
    auto cached = ZVFriendListArarryModel::getData();
    while (cached->dataAr.size() < 11) cached->dataAr.push_back(alloc<ZVFriendListModel>());
    cached->saveData();
    vc->butAction();
    settle();
    EXPECT_TRUE(shows("佐友人数不能超过 0 "));
}

TEST_F(AddByNumberTest, OwnCardCodesTheOwnNumberAndCopiesIt) {
    auto vc = openAdd();
    auto image = vc->qrView()->image();
    ASSERT_TRUE(image);
    // The picture is read back with a detector, so the test covers what a scanner would get and
    // not just that an image is there.
    auto detector =
        CIDetector::detectorOfType(CIDetectorTypeQRCode, CIContext::contextWithOptions());
    auto features = detector->featuresInImage(CIImage::imageWithCGImage(image->CGImage()));
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<CIQRCodeFeature>(features[0])->messageString(),
              "vantrel://?to=/userInfo?zv_id=M000000004");
    tap(vc->detailsLabel());
    EXPECT_TRUE(shows("已经复制"));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "M000000004");
    // The switch over the bar changes only the placeholder and the lookup.
    vc->textFileld()->setText("600002");
    vc->navigationView()->butAction2();
    EXPECT_EQ(vc->myType(), 2);
    EXPECT_EQ(vc->textFileld()->text(), "600002");
    EXPECT_EQ(vc->textFileld()->placeholder(), "佐维群号");
}

}  // namespace
}  // namespace friendstest
