// Pictures of the six prompt boxes over a screen at 375 × 667, measured
// and drawn by the real text engine, for people to look at; one of them is
// held against a golden.
#include <functional>

#include "Render/Renderer.h"
#include "ShowBoxTestSupport.h"
#include "UIKit/UILabel.h"

namespace showboxtest {
namespace {

// Shows prompt boxes over a pale screen with one line of text and turns the window into pictures.
// Both tests go through showBox, which builds a box, presents it and lets the screen settle before
// anything is drawn. The first test saves one PNG for each form, and the second compares a single
// form with a stored golden.
class ShowBoxPictureTest : public ShowBoxTest {
  public:
    void SetUp() override {
        ShowBoxTest::SetUp();
        screen->view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
        auto label = alloc<UILabel>();
        label->initWithFrame(CGRectMake(20, 100, 335, 30));
        label->setText("聊天设置");
        screen->view()->addSubview(label);
    }
    // The box is returned so that a caller can take it down again; the window keeps it on show
    // until then.
    Ref<ZVShowBoxView> showBox(const std::function<void(const Ref<ZVShowBoxView>&)>& build) {
        auto box = alloc<ZVShowBoxView>();
        build(box);
        present(box);
        settle();
        return box;
    }
};

TEST_F(ShowBoxPictureTest, TheSixFormsAt375) {
    struct Row {
        std::string file;
        std::function<void(const Ref<ZVShowBoxView>&)> build;
    };
    const std::vector<Row> rows = {
        {"showbox-title-left-right.png",
         [](auto& b) {
             b->initWithTitle("确定删除该好友吗？删除后将同时清空聊天记录", "取消", "删除");
         }},
        {"showbox-detail-left-right.png",
         [](auto& b) {
             b->initWithDetail("清空后将无法恢复，是否继续清空聊天记录？", "取消", "清空");
         }},
        {"showbox-title-button.png",
         [](auto& b) { b->initWithTitle("网络超时，请稍后重试", "确定"); }},
        {"showbox-title-detail-button.png",
         [](auto& b) { b->initWithtitle("好友请求已发送", "请等待对方验证", "知道了"); }},
        {"showbox-reply-left-right.png", [](auto& b) { b->initWithDetailleft("稍后", "去聊天"); }},
        {"showbox-text-field.png", [](auto& b) { b->initWithMsgTextFile(); }},
    };
    for (const Row& row : rows) {
        auto box = showBox(row.build);
        EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath(row.file))) << row.file;
        // Without this the next form would be drawn on top of this one.
        box->removeFromSuperview();
    }
}

TEST_F(ShowBoxPictureTest, GoldenOfTheTwoButtonBox) {
    // Glyph shapes and measured heights depend on the fonts, so the golden can be matched only
    // where the pinned ones are installed.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    showBox([](auto& b) { b->initWithTitle("确定退出登录吗？", "取消", "退出"); });
    window->layoutIfNeeded();
    RenderOptions options;
    // One pixel for each point, whatever the screen's own scale is.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), "ui/showbox-title-left-right.png");
}

}  // namespace
}  // namespace showboxtest
