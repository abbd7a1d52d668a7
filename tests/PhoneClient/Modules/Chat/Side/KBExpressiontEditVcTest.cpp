// The sticker editor against the local service host: the grid with and
// without the add tile, selection and the tool bar, moving to the front and
// deleting on the file service (bodies, order, refusals, the panel's
// notification) and the select buttons after cells are reused.
#include "PhoneClient/Modules/Chat/C/Side/KBExpressiontEditVc.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVOpeners.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "ui/NavBar/KBNormalNavBarView.h"

namespace chatstab {
namespace stickers {
namespace {

// Deletions and moves are checked by the number of requests logged on these paths, besides the
// resulting order.
constexpr const char* kSort = "/api/file/v2/sort";
constexpr const char* kDel = "/api/file/v2/del";

bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// The host and the editor hold separate lists linked only by file key: SetUp gives the host s1 to
// s5, and open() builds models with the same keys. Tests compare both lists, because a change to
// the grid alone would not prove that the service took it.
class StickerEditorTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        signIn();
        showTab();
        // Dave's five stickers on the host, s1 … s5.
        server_->withState([&](devhost::State& st) {
            for (int i = 1; i <= 5; ++i) {
                devhost::StoredFile f;
                f.key = "s" + std::to_string(i);
                f.type = "user_sticker";
                f.mime = "image/png";
                f.bytes = "png";
                f.owners = {kDave};
                // A sticker needs both entries: the file itself under its key, and the key in
                // Dave's list, whose order is the order of his stickers.
                st.files[f.key] = f;
                st.stickers[kDave].push_back(f.key);
            }
        });
    }

    // The editor shows the records it is given, so count may differ from the five on the host.
    // Null is returned on failure because a gtest ASSERT cannot be used in a function that returns
    // a value; callers assert on the result to stop the test.
    Ref<KBExpressiontEditVc> open(size_t count = 5) {
        ZVOpeners::Records records;
        for (size_t i = 1; i <= count; ++i) {
            auto r = alloc<KBExpressionModel>();
            r->file_key = "s" + std::to_string(i);
            records.push_back(r);
        }
        auto vc = std::dynamic_pointer_cast<KBExpressiontEditVc>(
            ZVOpeners::shared().KBExpressiontEditVc.make(records));
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        tab_->navigationController()->presentViewController(vc, false, nullptr);
        settle(1);
        return vc;
    }

    // Layout is forced first because cells exist only once the grid has been laid out. The result
    // is null when the item has no cell or its cell is of another class.
    Ref<KBExpressionCell> cell(const Ref<KBExpressiontEditVc>& vc, int64_t item) {
        vc->collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<KBExpressionCell>(
            vc->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }

    // Meant for edit mode, where the add tile is gone and item 0 is the first sticker, so item 2
    // is s3. A failed ASSERT leaves only this helper; the test itself goes on.
    void select(const Ref<KBExpressiontEditVc>& vc, int64_t item) {
        auto c = cell(vc, item);
        ASSERT_TRUE(c) << item;
        ASSERT_TRUE(automation::tap(c->selectButton())) << item;
    }

    // A model without a key yields an empty string instead of being skipped, so positions and
    // lengths still match the list.
    static std::vector<std::string> keys(const std::vector<Ref<KBExpressionModel>>& list) {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r->file_key.value_or(""));
        return out;
    }

    std::vector<std::string> hostStickers() {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) { out = st.stickers[kDave]; });
        return out;
    }

    // The title carries the number selected: 删除 for none, 删除(2) for two.
    std::string deleteTitle(const Ref<KBExpressiontEditVc>& vc) {
        return vc->rightBtn()->titleForState(UIControlState::Normal).value_or("");
    }

    // A rule is expected to serve one request: in the deletion test the refused attempt uses it up
    // and the next one succeeds.
    void fault(const std::string& path, devhost::Json action) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = path;
        rule.action = std::move(action);
        server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    }
};

TEST_F(StickerEditorTest, MovingTheThirdThenTheFirstPutsThemInFrontInThatOrder) {
    auto vc = open();
    ASSERT_TRUE(vc);
    // Five stickers and the add tile make 6. The tile is item 0, so outside edit mode s1 is item
    // 1, and in edit mode it becomes item 0.
    EXPECT_EQ(vc->collectionView()->numberOfItemsInSection(0), 6) << "the add tile first";
    EXPECT_TRUE(cell(vc, 1)->selectButton()->isHidden());
    screenshot("sticker_editor.png");
    int changed = 0;
    // Counts the notification so that the test can wait for the move to finish and see that it was
    // announced once.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "kChangeEMJ", nullptr, nullptr, [&](const NSNotification&) { ++changed; });

    vc->defaultNaviBarRightBtnPressed();
    settle(0.3);
    EXPECT_EQ(vc->collectionView()->numberOfItemsInSection(0), 5) << "no add tile";
    EXPECT_EQ(vc->toolView()->frame().size.height, 44);
    EXPECT_FALSE(cell(vc, 0)->selectButton()->isHidden());
    EXPECT_FALSE(vc->leftBtn()->isEnabled());
    EXPECT_EQ(deleteTitle(vc), "删除");

    // Tapped against the grid's order on purpose: the selection must keep the order of the taps,
    // s3 then s1, because that is the order they take at the front.
    select(vc, 2);
    select(vc, 0);
    EXPECT_EQ(keys(vc->tempArry()), (std::vector<std::string>{"s3", "s1"}));
    EXPECT_TRUE(vc->leftBtn()->isEnabled());
    EXPECT_EQ(deleteTitle(vc), "删除(2)");
    screenshot("sticker_editor_editing.png");

    ASSERT_TRUE(automation::tap(vc->leftBtn()));
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }));
    // The selected stickers go first in tap order and the rest keep their places: s3, s1, then s2,
    // s4, s5. The host must hold the same order as the grid.
    EXPECT_EQ(keys(vc->dataArray()), (std::vector<std::string>{"s3", "s1", "s2", "s4", "s5"}));
    EXPECT_EQ(hostStickers(), (std::vector<std::string>{"s3", "s1", "s2", "s4", "s5"}));
    EXPECT_TRUE(vc->tempArry().empty());
    EXPECT_FALSE(vc->isBtnEditing());
    EXPECT_EQ(vc->normalNavBarView()->rightButton()->currentTitle(), "整理");
    EXPECT_EQ(vc->toolView()->frame().size.height, 0);
    auto log = requestLog(kSort);
    ASSERT_EQ(log.size(), 1u);
    // Compares the whole list of field names, so a field added to or dropped from the request
    // fails here.
    EXPECT_EQ(log[0].body["fields"], (devhost::Json{"file_keys", "owner", "type", "r", "v"}));
}

TEST_F(StickerEditorTest, SelectionSurvivesLeavingEditModeAndButtonsFollowIt) {
    auto vc = open();
    ASSERT_TRUE(vc);
    vc->defaultNaviBarRightBtnPressed();
    settle(0.3);
    select(vc, 1);
    // A second tap on the same button removes the sticker from the selection, and with nothing
    // selected the delete button is disabled again.
    select(vc, 1);  // deselected again
    EXPECT_TRUE(vc->tempArry().empty());
    EXPECT_FALSE(vc->rightBtn()->isEnabled());
    EXPECT_EQ(deleteTitle(vc), "删除");
    // Item 3 is s4. It is selected before edit mode is left, and must still be the only selection
    // after coming back.
    select(vc, 3);
    vc->defaultNaviBarRightBtnPressed();  // "完成"
    settle(0.3);
    vc->defaultNaviBarRightBtnPressed();  // "整理" again
    settle(0.3);
    EXPECT_EQ(keys(vc->tempArry()), std::vector<std::string>{"s4"});
    // Every shown cell's button tells whether its sticker is selected,
    // however the cells were reused.
    for (int64_t i = 0; i < 5; ++i)
        EXPECT_EQ(cell(vc, i)->selectButton()->isSelected(), i == 3) << i;
}

TEST_F(StickerEditorTest, DeletingAsksFirstAndARefusalChangesNothing) {
    auto vc = open();
    ASSERT_TRUE(vc);
    vc->defaultNaviBarRightBtnPressed();
    settle(0.3);
    // Selects s5 once for all the cases below: cancelling and being refused must both keep the
    // selection, or the last case would have nothing to delete.
    select(vc, 4);

    // The cases run in order on one editor. requests is the running total in the log: 0 after
    // cancelling, 1 after the refusal, 2 after the confirmed deletion.
    struct Case {
        const char* name;
        const char* button;
        std::optional<devhost::Json> fault;
        const char* toast;
        size_t requests;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"cancel", "取消", std::nullopt, nullptr, 0, {"s1", "s2", "s3", "s4", "s5"}},
        {"refused",
         "确认",
         devhost::Json{{"reply", {{"s", "-1"}, {"m", "删除失败"}}}},
         "删除失败",
         1,
         {"s1", "s2", "s3", "s4", "s5"}},
        {"confirmed", "确认", std::nullopt, nullptr, 2, {"s1", "s2", "s3", "s4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) fault(kDel, *c.fault);
        ASSERT_TRUE(automation::tap(vc->rightBtn()));
        settle(0.3);
        ASSERT_TRUE(showing("删除的表情无法恢复"));
        automation::Query button;
        button.text = c.button;
        ASSERT_TRUE(automation::tap(automation::find(button)));
        if (c.toast) {
            EXPECT_TRUE(waitUntil([&] { return showing(c.toast); }));
        }
        // When cancelling, the total of 0 is met at once, so it is the pause after this line that
        // gives an unwanted request time to do its damage before the list is compared.
        EXPECT_TRUE(waitUntil([&] { return requestLog(kDel).size() == c.requests; }));
        settle(3);
        EXPECT_EQ(keys(vc->dataArray()), c.after);
    }
    // The host loses only s5, and the editor leaves edit mode once the deletion has gone through.
    EXPECT_EQ(hostStickers(), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    EXPECT_FALSE(vc->isBtnEditing());
    EXPECT_EQ(vc->normalNavBarView()->rightButton()->currentTitle(), "整理");
}

TEST_F(StickerEditorTest, EmptyListAndTapsThatOpenNothing) {
    // The host still has five stickers, but the editor gets no records, so its grid holds the add
    // tile alone.
    auto vc = open(0);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->collectionView()->numberOfItemsInSection(0), 1);
    vc->browseImageMessageAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
    settle(0.5);
    EXPECT_EQ(vc->presentedViewController(), nullptr) << "the add tile opens nothing";
    vc->defaultNaviBarRightBtnPressed();
    settle(0.3);
    // Edit mode takes the add tile away too, which leaves a grid of zero items that must still
    // work.
    EXPECT_EQ(vc->collectionView()->numberOfItemsInSection(0), 0);
}

}  // namespace
}  // namespace stickers
}  // namespace chatstab
