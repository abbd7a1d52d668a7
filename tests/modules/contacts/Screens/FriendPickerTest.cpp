// The contact picker in a real window against the local service host: the
// lettered list without the blocked friend, the pinyin search, chips and the
// counter, "全选", the limit box, the batch delete through to the host and
// the cache, and the hand-over of the chosen records.
#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"
#include "tests/modules/me/MeFixture.h"

namespace {

// Opens the picker through its shared opener, acts on it by tapping names and calling its methods,
// then checks the model, the visible text, the host's state and the friend cache. SetUp starts the
// host on this seed and stores the limits before a picker exists, and open() waits until the
// sections are filled, so a test can tap rows at once. The mode number passed to open() decides
// the task: 6 gathers members for a new group, 0 deletes friends, 9 hands the chosen records back.
// Dave is the signed-in user with six friends, one of them blocked, which leaves five rows to
// choose from.
devhost::Json pickerSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave"},
      {"user_id": "10000041", "zv_id": "M000000041", "user_name": "张三"},
      {"user_id": "10000042", "zv_id": "M000000042", "user_name": "李四"},
      {"user_id": "10000044", "zv_id": "M000000044", "user_name": "Zed"},
      {"user_id": "10000045", "zv_id": "M000000045", "user_name": "amy"},
      {"user_id": "10000046", "zv_id": "M000000046", "user_name": "1号"},
      {"user_id": "10000010", "zv_id": "M000000010", "user_name": "Judy"}
    ],
    "friends": [{"a": "10000004", "b": "10000041"}, {"a": "10000004", "b": "10000042", "a_alias": "阿四"},
                {"a": "10000004", "b": "10000044"}, {"a": "10000004", "b": "10000045"},
                {"a": "10000004", "b": "10000046"}, {"a": "10000004", "b": "10000010"}],
    "blocks": [{"owner": "10000004", "target": "10000010"}]
  })");
}

class FriendPickerTest : public metest::MeTest {
  protected:
    // The limits show up as the figure after the slash in the counter: 5000 in mode 6 and 3 in
    // mode 0. Three is small enough for four taps to go over it.
    void SetUp() override {
        startHost(pickerSeed());
        startWindow();
        ZVContactsScreens::install();
        auto limits = ZVBaseConfigGModel::getData();
        limits->friendDelByList_max = "3";
        limits->group_member_max = "5000";
        limits->saveData();
    }
    // Gives null when the top screen is not a picker. The EXPECT inside does not stop the test, so
    // callers assert the result before using it.
    Ref<ZVFriendDeleteVc> open(int64_t mode, std::any params = {},
                               std::function<void(const std::any&)> block = {}) {
        ZVOpeners::shared().ZVFriendDeleteVc.pushFromVC(home, params, mode, std::move(block));
        auto vc = std::dynamic_pointer_cast<ZVFriendDeleteVc>(nav->topViewController());
        EXPECT_TRUE(vc);
        if (vc) {
            EXPECT_TRUE(waitUntil([&] { return !vc->model().titleAr().empty(); }));
        }
        settle();
        return vc;
    }
    // Flattens the list to one string, such as "zs[张三,]", so that one comparison covers titles,
    // grouping and order. titleAr and dataAr are read with the same index and must stay parallel.
    static std::string sections(ZVFriendDeleteVc& vc) {
        std::string out;
        for (size_t i = 0; i < vc.model().titleAr().size(); ++i) {
            out += vc.model().titleAr()[i] + "[";
            for (const auto& r : vc.model().dataAr()[i]) out += ZVPickerModel::nameOf(r) + ",";
            out += "]";
        }
        return out;
    }
    void type(ZVFriendDeleteVc& vc, const std::string& text) {
        auto field = vc.headerView()->textFileld();
        // Text goes in through the field's delegate, as from a keyboard. The zero-length range at
        // the end makes it an insertion, and the offset is in UTF-16 units: 张三 counts as 2, not as
        // its 6 UTF-8 bytes.
        field->delegate()->shouldChangeCharactersInRange(
            *field, NSMakeRange(utf16Length(field->text()), 0), text);
        settle(0.3);
    }
    std::string counter(ZVFriendDeleteVc& vc) { return vc.bottomView()->nameLabel()->text(); }
    // Answers the prompt box on the window: "0" the left button, "1" the right.
    bool answerBox(const std::string& button) {
        // False means that no box was on the window, so asserting the result also proves that the
        // prompt appeared.
        for (const auto& v : window->subviews())
            if (auto box = std::dynamic_pointer_cast<ZVShowBoxView>(v)) {
                // Anything other than kLeft presses the right button. The function returns right
                // after, so the loop does not go on over subviews the action may have changed.
                button == ZVShowBoxView::kLeft ? box->leftAction() : box->rightAction();
                settle();
                return true;
            }
        return false;
    }
};

TEST_F(FriendPickerTest, NewGroupChoosingWithSearchChipsAndCounter) {
    auto vc = open(6);
    ASSERT_TRUE(vc);
    EXPECT_TRUE(shows("新建佐群"));
    // 李四 is filed under A because his alias 阿四 replaces his name, and 1号 falls under # because it
    // starts with a digit.
    EXPECT_EQ(sections(*vc), "A[阿四,amy,]Z[张三,Zed,]#[1号,]") << "Judy is blocked";
    EXPECT_TRUE(vc->bottomView()->isHidden() ||
                vc->bottomView()->frame().origin.y >= CGRectGetMaxY(vc->myTableView()->frame()))
        << "the bar waits out of sight";

    // The two letters are the pinyin initials of 张三. While searching, the typed text stands as the
    // title of the single section.
    type(*vc, "zs");
    EXPECT_EQ(sections(*vc), "zs[张三,]");
    // This choice is made inside the search results and has to survive closing the search: with
    // the two taps below it makes three.
    ASSERT_TRUE(tapText("张三"));
    vc->headerView()->closeTapped();
    settle();
    EXPECT_EQ(sections(*vc), "A[阿四,amy,]Z[张三,Zed,]#[1号,]");
    ASSERT_TRUE(tapText("amy"));
    ASSERT_TRUE(tapText("1号"));
    EXPECT_EQ(vc->headerView()->dataAr().size(), 3u);
    // The expected text opens with a full-width bracket and closes with an ASCII one; the
    // comparison is exact.
    EXPECT_EQ(counter(*vc), "已经选择 （3/5000)");
    EXPECT_FALSE(vc->bottomView()->isHidden());
    screenshot("contacts-picker-new-group-3-chosen.png");
    // The names were tapped as 张三, amy, 1号 and are expected the other way round, each followed by
    // a comma, the last one too.
    EXPECT_EQ(vc->model().defaultGroupName(), "1号,amy,张三,");
    // A chip tapped unchooses its record.
    vc->model().unchooseAt(1);
    EXPECT_EQ(vc->model().chooseDataAr().size(), 2u);
}

TEST_F(FriendPickerTest, BatchDeleteOverTheLimitThenThroughTheHost) {
    auto vc = open(0);
    ASSERT_TRUE(vc);
    // Going over the limit is allowed while choosing and shows as a red 4/3; upData() is where it
    // is refused.
    for (const char* n : {"张三", "Zed", "amy", "1号"}) ASSERT_TRUE(tapText(n));
    EXPECT_EQ(counter(*vc), "已经选择 （4/3)");
    EXPECT_EQ(vc->bottomView()->nameLabel()->textColor(), UIColor::redColor());
    // Emptying the log here lets the checks below prove that neither the refusal nor the cancelled
    // prompt sent a delete.
    clearLog();
    vc->upData();
    settle();
    EXPECT_TRUE(shows("选择数不能超过 3"));
    ASSERT_TRUE(answerBox(ZVShowBoxView::kRight));
    EXPECT_TRUE(hostLog("/api/srvc/v1/friendDelByList").empty());

    // A second tap on a chosen row takes it back, so 4 - 2 leaves 张三 and amy, within the limit of
    // 3.
    ASSERT_TRUE(tapText("1号"));
    ASSERT_TRUE(tapText("Zed"));
    vc->upData();
    settle();
    EXPECT_TRUE(shows("批量删除2位好友"));
    ASSERT_TRUE(answerBox(ZVShowBoxView::kLeft));
    EXPECT_TRUE(hostLog("/api/srvc/v1/friendDelByList").empty());
    // Cancelling keeps the choice, so the same call brings the prompt up again without new taps.
    vc->upData();
    settle();
    ASSERT_TRUE(answerBox(ZVShowBoxView::kRight));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == home; }));
    int64_t listed = -1;
    server_->withState([&](devhost::State& st) {
        listed = 0;
        // Deleted friendships can remain in the map with a flag, so they are skipped. Of the six
        // seeded, two go and 4 remain; Judy still counts, since a block does not end the
        // friendship.
        for (auto& [pair, edge] : st.friends)
            if (pair.first == "10000004" && !edge.deleted) ++listed;
    });
    EXPECT_EQ(listed, 4) << "张三 and amy are gone";
    auto cached = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(cached);
    std::string names;
    for (const auto& f : cached->dataAr) names += f->user_name.value_or("") + ",";
    EXPECT_EQ(names.find("张三"), std::string::npos);
    EXPECT_NE(names.find("Judy"), std::string::npos) << "the blocked friend stays cached";
}

TEST_F(FriendPickerTest, ChosenIdsComeBackWithAllButtonAndNoDoubleFinish) {
    int calls = 0;
    ZVPickerModel::Rows got;
    auto vc =
        open(9, std::any(std::vector<std::string>{"10000045", "10000041"}), [&](const std::any& v) {
            ++calls;
            // The pointer form of any_cast gives null for another type instead of throwing; got
            // then stays empty and the size check reports it.
            if (auto* rows = std::any_cast<ZVPickerModel::Rows>(&v)) got = *rows;
        });
    ASSERT_TRUE(vc);
    EXPECT_EQ(counter(*vc), "已经选择 （2/1000)");
    // 张三 was chosen on opening through the ids passed in, so this tap takes him out and leaves one
    // of five chosen. The all button therefore has rows to add, and its second press clears the
    // full choice.
    ASSERT_TRUE(tapText("张三"));
    vc->allButClicked();
    EXPECT_EQ(vc->model().chooseDataAr().size(), 5u);
    vc->allButClicked();
    EXPECT_TRUE(vc->model().chooseDataAr().empty());
    settle();
    ASSERT_TRUE(tapText("amy"));
    ASSERT_EQ(vc->model().chooseDataAr().size(), 1u);
    // The two calls come without a settle between them, as in a quick double tap, and the callback
    // must still run once.
    vc->upData();
    vc->upData();
    settle();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ZVPickerModel::idOf(got[0]), "10000045");
    EXPECT_EQ(nav->topViewController(), home);
}

}  // namespace
