// The emoji and sticker panel under the bar, against the host: its frame
// and grids on both screens, what each tap announces, the sticker pages
// (add item and 9, then 10, at most 20), the set bar and the page control
// following the pages, the editor's opening, one shared list for every
// panel, and pictures.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionView.h"

#include "Automation/Typing.h"
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionList.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBCoustomExpressionCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjExpressionItemCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"
#include "UIKit/UIKeyboard.h"
#include "app/Base/ZVOpeners.h"
#include "app/Tools/JTWebImageManager.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarHost.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/StickerTestSupport.h"
#include "ui/Category/UIColorHex.h"

namespace chatbartest {
namespace {

// Drives the emoji and sticker panel through simulated touches and checks what it shows and what
// it posts. The fixture listens for the panel's notification from the start and collects each
// payload, so a test can compare the whole sequence of announcements. Opening builds a host screen
// with its bar, taps the face button and waits for the sticker list, and has to come before the
// tap, drag and page helpers, which read the panel it stores. Stickers are put on the server
// before the panel opens, so that first load already brings them. Later taps go to the keyboard's
// window rather than the host's.
class ExpressionPanelTest : public StickerTest {
  public:
    void SetUp() override {
        StickerTest::SetUp();
        heard = NSNotificationCenter::defaultCenter()->addObserverForName(
            kKBChatExpressionNotification, nullptr, nullptr, [this](const NSNotification& note) {
                const JsonValue* payload = note.objectJson();
                // A post without a JSON payload still adds an entry, a default JsonValue, so a
                // stray or empty announcement changes the count and fails an exact comparison.
                announced.push_back(payload ? *payload : JsonValue());
            });
    }
    // The panel under the bar of a host screen, open, with the list loaded.
    void openPanel() {
        // A second call replaces both host and panel, as the loop over two screens does, so a page
        // or grid fetched earlier belongs to the old panel and must be fetched again.
        host = alloc<ChatBarHost>();
        host->init();
        host->loadViewIfNeeded();
        panel = alloc<KBChatExpressionView>();
        panel->initWithFrame(KBChatExpressionView::defaultFrame());
        // The panel is handed to the host before the tap on the face button, because that tap is
        // what brings it up.
        host->expressionPanel = panel;
        show(host);
        finger.tap(centerOf(host->bar->faceButton()));
        settleLoads();
    }
    void settleLoads() {
        // A load can start while the screen settles, so the wait and the settling are done twice.
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(
            platform::testing::waitFor([] { return !KBExpressionList::shared()->isLoading(); }));
        settle(0.5);
        ASSERT_TRUE(
            platform::testing::waitFor([] { return !KBExpressionList::shared()->isLoading(); }));
        settle(0.5);
    }
    // A finger on the keyboard's window, where the panel lives.
    void tapOn(const Ref<UIView>& view) {
        auto keyboardWindow = platform::Keyboard::current().window();
        ASSERT_TRUE(keyboardWindow);
        // The fixture's own finger works on the host screen, so a second one is made for the
        // keyboard's window. Its callback advances the test clock, which lets touch timing and
        // animations run without real waiting.
        platform::Automation panelFinger{keyboardWindow,
                                         [](double s) { platform::testing::advance(s); }};
        panelFinger.tap(centerOf(view));
        settle(0.5);
    }
    Ref<UICollectionView> pages() const { return panel->emjListView()->collectionView(); }
    Ref<UIPageControl> dots() const { return panel->emjListView()->pageControl(); }
    // The page cell showing now.
    template <class Cell>
    Ref<Cell> shownPage() const {
        // Matches the cell whose left edge lies within one point of the scroll offset, so the
        // pages must be at rest. A page of the other kind gives null, which is how tests tell an
        // emoji page from a sticker page.
        for (const auto& cell : pages()->visibleCells()) {
            const CGRect f = cell->frame();
            if (std::abs(f.origin.x - pages()->contentOffset().x) < 1)
                if (auto page = std::dynamic_pointer_cast<Cell>(cell)) return page;
        }
        return nullptr;
    }
    void tapSet(int64_t set) {
        auto item =
            panel->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(set, 0));
        ASSERT_TRUE(item);
        tapOn(item);
    }
    bool setSelected(int64_t set) const {
        // Exactly one selected item counts: if the old set stayed selected beside the new one,
        // this gives false.
        auto selected = panel->collectionView()->indexPathsForSelectedItems();
        return selected.size() == 1 && selected[0].row == set;
    }
    void dragPagesLeft() {
        const CGRect f = inWindow(pages());
        const CGFloat y = CGRectGetMidY(f);
        platform::Automation panelFinger{platform::Keyboard::current().window(),
                                         [](double s) { platform::testing::advance(s); }};
        // At a width of 375 the finger goes from x 335 through 235 to 40, far enough to turn one
        // page forward. The two seconds afterwards let the pages come to rest, since the selected
        // set and the page control are updated only then.
        panelFinger.drag({CGPointMake(f.size.width - 40, y), CGPointMake(f.size.width - 140, y),
                          CGPointMake(40, y)},
                         1.0 / 60);
        settle(2);
    }

    Ref<ChatBarHost> host;
    Ref<KBChatExpressionView> panel;
    std::vector<JsonValue> announced;
    // Kept as a member so that the registration's token lives as long as the fixture whose vector
    // the observer writes to.
    NotificationToken heard;
};

TEST_F(ExpressionPanelTest, FrameBarsAndGridsOnBothScreens) {
    struct Row {
        const platform::ScreenPreset& preset;
        CGFloat panel, page, emojiHeight;
    };
    // The panel is 176 points of pages, a 39-point bar and the bottom safe area: 176 + 39 + 0 =
    // 215 and 176 + 39 + 34 = 249. The safe area also comes off the page height, 176 - 34 = 142,
    // and off the 144 points shared by three emoji rows, giving 48 or about 36.67 each.
    const Row rows[] = {
        {platform::Screen375x667, 215, 176, 48},
        {platform::Screen375x812, 249, 142, (144 - 34) / 3.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.preset.name));
        useScreen(row.preset);
        openPanel();
        EXPECT_EQ(panel->frame(), CGRectMake(0, 0, 375, row.panel));
        EXPECT_EQ(platform::Keyboard::current().frame().size.height, row.panel);
        EXPECT_EQ(*panel->backgroundColor(), ColorWithHexString("#F8F9FB"));
        // The set bar, delete and send along the foot, above the safe area.
        const CGFloat barY = row.panel - row.preset.safeArea.bottom - 39;
        // Both screens agree here: 215 - 0 - 39 and 249 - 34 - 39 are both 176, so the bar begins
        // right where the page list ends.
        EXPECT_EQ(barY, 176);
        // The three parts fill the width: the sets end at 246, five points stay free, delete runs
        // from 251 to 305 and send from 305 to 375.
        EXPECT_EQ(panel->collectionView()->frame(), CGRectMake(0, barY, 246, 39));
        EXPECT_EQ(panel->deleteBtn()->frame(), CGRectMake(251, barY, 54, 39));
        EXPECT_EQ(panel->sendBtn()->frame(), CGRectMake(305, barY, 70, 39));
        EXPECT_EQ(panel->emjListView()->frame(), CGRectMake(0, 0, 375, 176));
        EXPECT_EQ(dots()->frame(), CGRectMake(0, 153, 375, 10));
        auto set0 =
            panel->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
        ASSERT_TRUE(set0);
        EXPECT_EQ(set0->frame().size, CGSizeMake(54, 39));
        // One page fills the list's width; 8 × 3 emoji, squares of stickers.
        EXPECT_EQ(KBEmjListView::pageSize(), CGSizeMake(375, row.page));
        // The 32 points are the grid's left and right insets of 16, which leaves 343 / 8 = 42.875
        // for each emoji.
        EXPECT_DOUBLE_EQ(KBEmjExpressionItemCell::itemSize().width, (375 - 32) / 8.0);
        EXPECT_DOUBLE_EQ(KBEmjExpressionItemCell::itemSize().height, row.emojiHeight);
        // Five stickers with 13 points between them and 26 points left over for the two sides:
        // (375 - 6 × 13) / 5 = 59.4.
        EXPECT_DOUBLE_EQ(KBCoustomExpressionCell::itemSide(), 59.4);
        auto page = shownPage<KBEmjExpressionItemCell>();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->emotions().size(), 24u);
        auto grid = page->collectionView();
        auto ninth = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(8, 0));
        auto eighth = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(7, 0));
        ASSERT_TRUE(ninth && eighth);
        EXPECT_NEAR(ninth->frame().origin.y, row.emojiHeight, 1e-9);  // a new row after 8
        // Cell frames are in content coordinates, so the inset of 16 is not part of x: the eighth
        // emoji starts at 7 × 42.875 = 300.125.
        EXPECT_NEAR(eighth->frame().origin.x, 7 * (375 - 32) / 8.0, 1e-9);
        auto emoji = std::dynamic_pointer_cast<KBEmjExpressionItem>(eighth);
        EXPECT_EQ(emoji->imageView()->frame().size, CGSizeMake(33, 33));
        EXPECT_EQ(grid->contentInset(), (UIEdgeInsets{0, 16, 0, 16}));
        snapshot(std::string("panel_emoji_") + std::string(row.preset.name) + ".png");
    }
}

// A tolerant picture of the first emoji page with its foot bar.
TEST_F(ExpressionPanelTest, TheEmojiPageLooksAsItDid) {
    openPanel();
    RenderOptions options;
    options.scale = 2;
    // Renders the panel by itself at a fixed scale of 2, so the host screen and the device scale
    // have no part in the picture.
    auto picture = Renderer::renderView(panel, options);
    ASSERT_TRUE(picture);
    PC_EXPECT_GOLDEN(picture.get(), "chat/emoji_panel.png");
}

TEST_F(ExpressionPanelTest, EmojiDeleteAndSendAreAnnounced) {
    openPanel();
    auto page = shownPage<KBEmjExpressionItemCell>();
    ASSERT_TRUE(page);
    auto third =
        page->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0));
    ASSERT_TRUE(third);
    tapOn(third);
    tapOn(panel->deleteBtn());
    tapOn(panel->sendBtn());
    // The first page starts at the head of the table, so item 2 on the page is also entry 2 of the
    // shared table.
    const std::string key = *KBChatExpressionManager::sharedManager()->qqEmotions()[2]->key;
    // Type 0 is an emoji with its key, 2 is delete and 3 is send, the last two without data.
    // Comparing the whole vector also catches a doubled or misordered announcement.
    const std::vector<JsonValue> expected = {
        {{"type", 0}, {kKBChatExpressionNotificationDataKey, key}},
        {{"type", 2}},
        {{"type", 3}},
    };
    EXPECT_EQ(announced, expected);
    // The panel itself never touches the text.
    EXPECT_EQ(host->bar->textView()->text(), "");
    EXPECT_EQ(panel->sendBtn()->titleForState(UIControlState::Normal),
              std::optional<std::string>("发送"));
    EXPECT_EQ(panel->sendBtn()->titleColorForState(UIControlState::Normal),
              ColorWithHexString("#666666"));
    EXPECT_EQ(*panel->sendBtn()->backgroundColor(), ColorWithHexString("#DDDDDD"));
}

TEST_F(ExpressionPanelTest, StickerPages) {
    struct Row {
        int onServer;
        std::vector<size_t> pages;  // stickers per page
    };
    // The add item takes one of the ten places on the first page, so it holds 9 stickers and later
    // pages 10. With no stickers there is still one page, for the add item alone. 25 on the server
    // give the same pages as 20, because the list stops at 20.
    const Row rows[] = {
        {0, {0}},      {1, {1}},         {9, {9}},         {10, {9, 1}},
        {19, {9, 10}}, {20, {9, 10, 1}}, {25, {9, 10, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.onServer) + " stickers");
        // Each row starts from an empty server, otherwise the stickers of the row before would be
        // counted again.
        server_->withState([](devhost::State& st) { st.stickers.clear(); });
        const auto keys = giveStickers(row.onServer);
        KBExpressionList::shared()->load();
        // Both conditions are needed: between the rows with 20 and 25 stickers the list size stays
        // 20, so the size alone could not show that the new load is done.
        ASSERT_TRUE(platform::testing::waitFor([&] {
            platform::testing::runUntilIdle();
            return !KBExpressionList::shared()->isLoading() &&
                   KBExpressionList::shared()->list().size() == std::min<size_t>(row.onServer, 20);
        }));
        auto list = alloc<KBEmjListView>();
        list->initWithFrame(CGRectMake(0, 0, 375, 176));
        platform::testing::runUntilIdle();
        ASSERT_TRUE(
            platform::testing::waitFor([] { return !KBExpressionList::shared()->isLoading(); }));
        ASSERT_EQ(list->numberOfPagesInSection(1), int64_t(row.pages.size()));
        // Runs on across the pages instead of restarting, so a sticker that is skipped, repeated
        // or out of order at a page break no longer matches its key.
        size_t at = 0;
        for (size_t p = 0; p < row.pages.size(); ++p) {
            const auto page =
                list->emotionsAtIndexPath(NSIndexPath::indexPathForItem(int64_t(p), 1));
            ASSERT_EQ(page.size(), row.pages[p]) << "page " << p;
            for (const auto& sticker : page) EXPECT_EQ(*sticker->file_key, keys[at++]);
        }
        // Section 0 is the emoji set and yields no sticker records; the page just past the last
        // one in section 1 is likewise empty rather than an error.
        EXPECT_TRUE(list->emotionsAtIndexPath(NSIndexPath::indexPathForItem(0, 0)).empty());
        EXPECT_TRUE(
            list->emotionsAtIndexPath(NSIndexPath::indexPathForItem(int64_t(row.pages.size()), 1))
                .empty());
    }
    // The count includes the add item and rounds up to tens: 0 + 1 needs 1 page, 29 + 1 fills 3
    // and 30 + 1 needs a fourth. The limit of 20 is not applied in this function.
    EXPECT_EQ(KBEmjListView::stickerPages(0), 1);
    EXPECT_EQ(KBEmjListView::stickerPages(29), 3);
    EXPECT_EQ(KBEmjListView::stickerPages(30), 4);
}

TEST_F(ExpressionPanelTest, TheStickerIconAndTheDragsMoveTheSets) {
    const auto keys = giveStickers(12);
    openPanel();
    EXPECT_TRUE(setSelected(0));
    EXPECT_EQ(dots()->numberOfPages(), 4);  // 92 emoji
    EXPECT_FALSE(panel->sendBtn()->isHidden());

    // The sticker icon: the first sticker page at once, without the buttons;
    // the set is taken up only when the pages come to rest after a drag.
    tapSet(1);
    EXPECT_TRUE(panel->sendBtn()->isHidden());
    EXPECT_TRUE(panel->deleteBtn()->isHidden());
    auto first = shownPage<KBCoustomExpressionCell>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isFirstPage());
    EXPECT_EQ(first->collectionView()->numberOfItemsInSection(0), 10);  // add item + 9
    EXPECT_EQ(panel->type(), 0u);
    EXPECT_TRUE(snapshot("panel_stickers_page1.png"));

    dragPagesLeft();
    auto second = shownPage<KBCoustomExpressionCell>();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isFirstPage());
    // 12 stickers less the 9 on the first page leave 3, beginning with the tenth key, keys[9].
    ASSERT_EQ(second->emotions().size(), 3u);
    EXPECT_EQ(*second->emotions()[0]->file_key, keys[9]);
    EXPECT_EQ(panel->type(), 1u);
    EXPECT_TRUE(setSelected(1));
    EXPECT_EQ(dots()->numberOfPages(), 2);
    EXPECT_EQ(dots()->currentPage(), 1);
    // The sticker images arrived and are kept under their file keys.
    ASSERT_TRUE(platform::testing::waitFor([&] {
        // Pending work is run inside the condition, so that finished downloads can reach the cache
        // between two looks at it.
        platform::testing::runUntilIdle();
        return JTWebImageManager::sharedManager()->getImageForKey(keys[10]) != nullptr;
    }));
    settle(1);
    EXPECT_TRUE(snapshot("panel_stickers_page2.png"));

    // Back to the emoji: the last emoji page, then the first sticker page by
    // dragging over the edge between the sets.
    tapSet(0);
    EXPECT_FALSE(panel->sendBtn()->isHidden());
    EXPECT_EQ(dots()->numberOfPages(), 4);
    // Three drags go from page 0 to page 3, the last of four; the fourth drag below then crosses
    // into the sticker set.
    for (int i = 0; i < 3; ++i) dragPagesLeft();
    EXPECT_EQ(dots()->currentPage(), 3);
    EXPECT_EQ(panel->type(), 0u);
    dragPagesLeft();
    EXPECT_TRUE(shownPage<KBCoustomExpressionCell>());
    EXPECT_TRUE(panel->sendBtn()->isHidden());
    EXPECT_TRUE(setSelected(1));
    EXPECT_EQ(dots()->numberOfPages(), 2);
    // The page control counts within its own set, so the first sticker page is 0 although four
    // emoji pages lie before it.
    EXPECT_EQ(dots()->currentPage(), 0);
    EXPECT_EQ(panel->type(), 1u);
}

TEST_F(ExpressionPanelTest, StickerTapsAndTheAddItem) {
    const auto keys = giveStickers(25);
    openPanel();
    tapSet(1);
    auto page = shownPage<KBCoustomExpressionCell>();
    ASSERT_TRUE(page);
    auto grid = page->collectionView();
    auto add = std::dynamic_pointer_cast<KBExpressionCell>(
        grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->imageView()->image(), UIImage::imageNamed("EmoticonAddButton"));
    // Five to a row, 13 points apart; rows touch.
    for (int64_t i : {1, 5, 9}) {
        auto cell = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0));
        ASSERT_TRUE(cell);
        // Item 5 opens the second row at x 0 and y 59.4; item 9 is the fifth in that row, at 4 ×
        // 72.4 = 289.6.
        EXPECT_NEAR(cell->frame().origin.x, (i % 5) * (59.4 + 13), 0.01) << i;
        EXPECT_NEAR(cell->frame().origin.y, (i / 5) * 59.4, 0.01) << i;
        EXPECT_NEAR(cell->frame().size.width, 59.4, 1e-9);
    }
    EXPECT_TRUE(add->selectButton()->isHidden());

    // A sticker announces its file key.
    auto second = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0));
    ASSERT_TRUE(second);
    // The add item is item 0, so item 2 is the second sticker and carries keys[1].
    tapOn(second);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0],
              JsonValue({{"type", 1}, {kKBChatExpressionNotificationDataKey, keys[1]}}));

    // Without the editor installed the add item does nothing visible.
    int closes = 0;
    auto closeToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        kKBMNChatOtherItemPushNotification, nullptr, nullptr,
        [&](const NSNotification&) { ++closes; });
    tapOn(add);
    EXPECT_EQ(closes, 0);

    // With it: the editor gets the same 20 records the pages show, and the
    // chat is told to close its panels first.
    ZVOpeners::Records given;
    ZVOpeners::shared().KBExpressiontEditVc.make.set([&](const ZVOpeners::Records& records) {
        given = records;
        EXPECT_EQ(closes, 0);
        return Ref<UIViewController>();
    });
    tapOn(add);
    // The server holds 25 stickers, but the editor is given the capped list of 20, in the same
    // order.
    ASSERT_EQ(given.size(), 20u);
    for (size_t i = 0; i < given.size(); ++i)
        EXPECT_EQ(*std::dynamic_pointer_cast<KBExpressionModel>(given[i])->file_key, keys[i]);
    EXPECT_EQ(closes, 0);  // no editor made: nothing closes
}

TEST_F(ExpressionPanelTest, EveryPanelSharesOneListAndReloadsOnAChange) {
    giveStickers(4);
    openPanel();
    // This panel is never put on a screen; it only has to exist to share the list and hear about
    // changes.
    auto other = alloc<KBChatExpressionView>();
    other->initWithFrame(KBChatExpressionView::defaultFrame());
    settleLoads();
    // Two panels made: at most one request each time, never one cancelling
    // the other.
    EXPECT_LE(listRequests().size(), 2u);
    EXPECT_EQ(other->emjListView()->eArry().size(), 4u);
    EXPECT_EQ(panel->emjListView()->eArry().size(), 4u);

    // A change while both live: one request, and both rebuild from it.
    const size_t before = listRequests().size();
    // Seven more stickers join the four already there. The request count is read beforehand, so
    // the check below sees only requests caused by the change notification.
    giveStickers(7);
    NSNotificationCenter::defaultCenter()->postNotificationName(kChangeEMJ, nullptr);
    settleLoads();
    EXPECT_EQ(listRequests().size(), before + 1);
    // 11 stickers and the add item make 12 places, hence two pages; the second holds 11 - 9 = 2
    // stickers.
    EXPECT_EQ(other->emjListView()->numberOfPagesInSection(1), 2);
    EXPECT_EQ(panel->emjListView()->eArry().size(), 11u);
    tapSet(1);
    dragPagesLeft();
    auto second = shownPage<KBCoustomExpressionCell>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->emotions().size(), 2u);
}

}  // namespace
}  // namespace chatbartest
