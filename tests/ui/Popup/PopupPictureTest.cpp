// Pictures of the action sheet, the list sheet and the popup menu over a
// screen at 375 × 667, drawn by the real renderer for people to look at;
// the list sheet is held against a golden.
#include "PopupTestSupport.h"
#include "Render/Renderer.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "ui/Popup/JTPopupView.h"
#include "ui/Popup/XYMenuExtensions.h"
#include "ui/Popup/ZVMoreView.h"

namespace popuptest {
namespace {

// Draws each popup over a tinted screen with three message labels and writes the window out as a
// PNG. Each test opens one popup, moves the clock on and calls snapshot, whose result is all that
// the action sheet and menu tests check. The list sheet is also rendered a second time and held
// against a stored picture, so a change in its looks can fail its test.
class PopupPictureTest : public PopupTest {
  public:
    void SetUp() override {
        PopupTest::SetUp();
        screen->view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
        const char* lines[] = {"张三：明天见", "李四：收到", "工作群：会议改到三点"};
        for (int i = 0; i < 3; ++i) {
            auto label = alloc<UILabel>();
            label->initWithFrame(CGRectMake(20, 90 + 50.0 * i, 335, 30));
            label->setText(lines[i]);
            screen->view()->addSubview(label);
        }
        settle();
    }
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }
};

TEST_F(PopupPictureTest, TheActionSheet) {
    auto sheet = alloc<JTPopupView>();
    sheet->initWithTitle("title", {"复制", "转发", "删除"});
    sheet->show();
    settle(0.31);
    EXPECT_TRUE(snapshot("popup-action-sheet.png"));
}

TEST_F(PopupPictureTest, TheListSheet) {
    auto sheet = alloc<ZVMoreView>();
    sheet->initWithDataArrary({"相册上传新头像", "拍照上传新头像"}, nullptr);
    window->addSubview(sheet);
    settle();
    EXPECT_TRUE(snapshot("popup-list-sheet.png"));
    // The skip comes after the PNG has been written and checked, so the picture exists even where
    // the golden comparison is left out for want of the pinned fonts.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    RenderOptions options;
    // One pixel per point, so the surface is 375 × 667 pixels.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), "ui/popup-list-sheet.png");
}

TEST_F(PopupPictureTest, ThePopupMenu) {
    auto item = alloc<UIBarButtonItem>();
    xy_showMenuWithImages(item, {"", "", ""}, {"发起群聊", "添加朋友", "扫一扫"}, 1, nav, nullptr);
    settle(0.1);
    EXPECT_TRUE(snapshot("popup-menu.png"));
}

}  // namespace
}  // namespace popuptest
