// One frame of a busy screen: a 375 × 812 point phone at scale 3 (1125 ×
// 2436 pixels) showing 300 views, laid out and rendered to a surface. A
// person's screen at 60 Hz needs the frame in under 16 ms.
//
// The screen is a navigation bar with a title, two columns of 21 rows of
// cards and a tab bar with three icons. Each card is a view with a
// background colour and rounded corners holding a round avatar image, a
// name and a message label (Chinese, Latin and the odd emoji), a round
// badge, a hairline separator and either a time label or, on every seventh
// card, a switch: 6 + 42 × 7 = 300 views below the root.
//
// BM_FrameRedrawAll is the worst frame: every view is laid out again and
// every drawing view draws its content afresh (the text is shaped and
// drawn), then the tree is rendered. BM_FrameComposite is a steady frame:
// a layout pass over the tree and a render from the views' kept content.
// BM_LayoutPass and BM_RenderRedrawAll split the worst frame in two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UIView.h"

namespace {

constexpr int kRows = 21;
constexpr int kColumns = 2;
constexpr CGFloat kScale = 3;

const char* const kNames[] = {"张伟", "Alice Wong", "王芳", "李娜",
                              "Bob",  "陈静 Jing",  "刘洋", "Marco Rossi"};
const char* const kMessages[] = {
    "明天下午三点开会，别迟到",
    "OK, see you at 8 👍",
    "[图片]",
    "Did you get the files I sent?",
    "好的，收到了，谢谢！",
    "Lunch at the usual place? 一起吃饭",
    "语音通话 02:31",
};

void ensureEnvironment() {
    static const bool once = [] {
        // The pinned fonts, so Chinese text is shaped with the faces the app
        // ships with.
        ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
        return true;
    }();
    (void)once;
    static platform::testing::Harness harness;
    platform::testing::setScreen(platform::Screen375x812);
}

UIImageRef avatarImage(uint32_t argb) {
    const size_t side = size_t(22 * kScale);
    return UIImage::imageWithCGImage(
        CGImage::create(side, side, std::vector<uint32_t>(side * side, argb),
                        platform::detail::PixelLayout::ARGB32),
        kScale);
}

template <class T>
Ref<T> make(const Ref<UIView>& parent) {
    auto v = alloc<T>();
    v->initWithFrame(CGRectZero);
    parent->addSubview(v);
    return v;
}

Ref<UILabel> label(const Ref<UIView>& parent, const std::string& text, CGFloat size,
                   UIColor colour) {
    auto l = make<UILabel>(parent);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(colour);
    return l;
}

class CardView : public UIView {
    PF_CLASS(CardView, UIView)
  public:
    void build(int index) {
        setBackgroundColor(index % 3 ? UIColor::whiteColor() : UIColor(0.94, 0.97, 1, 1));
        layer()->setCornerRadius(6);
        avatar_ = make<UIImageView>(self());
        avatar_->setImage(avatarImage(0xFF000000u | uint32_t(0x3A5F9Bu + index * 0x0B1F07u)));
        avatar_->layer()->setCornerRadius(11);
        avatar_->setClipsToBounds(true);
        name_ = label(self(), kNames[index % 8], 11, UIColor::blackColor());
        message_ = label(self(), kMessages[index % 7], 10, UIColor::grayColor());
        badge_ = make<UIView>(self());
        badge_->setBackgroundColor(UIColor::systemRedColor());
        badge_->layer()->setCornerRadius(4);
        separator_ = make<UIView>(self());
        separator_->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
        if (index % 7 == 3) {
            trailing_ = make<UISwitch>(self());
            std::static_pointer_cast<UISwitch>(trailing_)->setOn(index % 2 == 0);
        } else {
            trailing_ =
                label(self(), "1" + std::to_string(index % 10) + ":3" + std::to_string(index % 6),
                      9, UIColor::lightGrayColor());
        }
    }

    void layoutSubviews() override {
        const CGSize s = bounds().size;
        avatar_->setFrame(CGRectMake(3, 3, 22, 22));
        badge_->setFrame(CGRectMake(19, 1, 8, 8));
        const CGSize trailing = trailing_->sizeThatFits(s);
        trailing_->setFrame(CGRectMake(s.width - trailing.width - 3,
                                       (s.height - trailing.height) / 2, trailing.width,
                                       trailing.height));
        const CGFloat textWidth = s.width - 32 - trailing.width - 6;
        const CGSize name = name_->sizeThatFits(CGSizeMake(textWidth, 13));
        name_->setFrame(CGRectMake(29, 1, std::min(name.width, textWidth), 13));
        message_->setFrame(CGRectMake(29, 14, textWidth, 13));
        separator_->setFrame(CGRectMake(29, s.height - 1.0 / 3, s.width - 29, 1.0 / 3));
    }

  private:
    Ref<UIView> self() { return std::static_pointer_cast<UIView>(shared_from_this()); }

    Ref<UIImageView> avatar_;
    Ref<UILabel> name_;
    Ref<UILabel> message_;
    Ref<UIView> badge_;
    Ref<UIView> separator_;
    Ref<UIView> trailing_;
};

class ScreenView : public UIView {
    PF_CLASS(ScreenView, UIView)
  public:
    void build() {
        setBackgroundColor(UIColor(0.937, 0.937, 0.957, 1));
        const Ref<UIView> me = std::static_pointer_cast<UIView>(shared_from_this());
        navBar_ = make<UIView>(me);
        navBar_->setBackgroundColor(UIColor(0.97, 0.97, 0.97, 1));
        title_ = label(navBar_, "消息 Messages", 17, UIColor::blackColor());
        title_->setTextAlignment(NSTextAlignment::Center);
        for (int i = 0; i < kRows * kColumns; ++i) {
            auto card = make<CardView>(me);
            card->build(i);
            cards_.push_back(card);
        }
        tabBar_ = make<UIView>(me);
        tabBar_->setBackgroundColor(UIColor(0.97, 0.97, 0.97, 1));
        for (int i = 0; i < 3; ++i) {
            auto icon = make<UIImageView>(tabBar_);
            icon->setImage(avatarImage(i == 0 ? 0xFF07C160u : 0xFF8E8E93u));
            icons_.push_back(icon);
        }
    }

    void layoutSubviews() override {
        const CGSize s = bounds().size;
        navBar_->setFrame(CGRectMake(0, 0, s.width, 88));
        title_->setFrame(CGRectMake(60, 44, s.width - 120, 44));
        const CGFloat top = 88, bottom = s.height - 83;
        const CGFloat pitch = (bottom - top) / kRows;
        const CGFloat width = (s.width - 12) / kColumns;
        for (size_t i = 0; i < cards_.size(); ++i) {
            const int row = int(i) / kColumns, column = int(i) % kColumns;
            cards_[i]->setFrame(
                CGRectMake(4 + column * (width + 4), top + row * pitch + 1, width, pitch - 2));
        }
        tabBar_->setFrame(CGRectMake(0, bottom, s.width, 83));
        for (size_t i = 0; i < icons_.size(); ++i)
            icons_[i]->setFrame(CGRectMake(s.width / 6 * (2 * CGFloat(i) + 1) - 11, 6, 22, 22));
    }

  private:
    Ref<UIView> navBar_;
    Ref<UILabel> title_;
    std::vector<Ref<CardView>> cards_;
    Ref<UIView> tabBar_;
    std::vector<Ref<UIImageView>> icons_;
};

Ref<ScreenView> makeScreen() {
    auto screen = alloc<ScreenView>();
    screen->initWithFrame(CGRectMake(0, 0, 375, 812));
    screen->build();
    screen->layoutIfNeeded();
    return screen;
}

int countViews(const Ref<UIView>& v) {
    int n = 0;
    for (const auto& s : v->subviews()) n += 1 + countViews(s);
    return n;
}

void markAll(const Ref<UIView>& v, bool layout, bool display) {
    if (layout) v->setNeedsLayout();
    if (display) v->setNeedsDisplay();
    for (const auto& s : v->subviews()) markAll(s, layout, display);
}

RenderedSurface render(const Ref<UIView>& screen) {
    RenderOptions o;
    o.scale = kScale;
    return Renderer::renderView(screen, o);
}

void report(benchmark::State& state, const Ref<UIView>& screen) {
    state.counters["views"] = countViews(screen);
    state.counters["scale"] = kScale;
}

void BM_FrameRedrawAll(benchmark::State& state) {
    ensureEnvironment();
    auto screen = makeScreen();
    for (auto _ : state) {
        markAll(screen, true, true);
        screen->layoutIfNeeded();
        benchmark::DoNotOptimize(render(screen));
    }
    report(state, screen);
}
BENCHMARK(BM_FrameRedrawAll)->Unit(benchmark::kMillisecond);

void BM_FrameComposite(benchmark::State& state) {
    ensureEnvironment();
    auto screen = makeScreen();
    benchmark::DoNotOptimize(render(screen));
    for (auto _ : state) {
        markAll(screen, true, false);
        screen->layoutIfNeeded();
        benchmark::DoNotOptimize(render(screen));
    }
    report(state, screen);
}
BENCHMARK(BM_FrameComposite)->Unit(benchmark::kMillisecond);

void BM_LayoutPass(benchmark::State& state) {
    ensureEnvironment();
    auto screen = makeScreen();
    for (auto _ : state) {
        markAll(screen, true, false);
        screen->layoutIfNeeded();
    }
    report(state, screen);
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMillisecond);

void BM_RenderRedrawAll(benchmark::State& state) {
    ensureEnvironment();
    auto screen = makeScreen();
    for (auto _ : state) {
        markAll(screen, false, true);
        benchmark::DoNotOptimize(render(screen));
    }
    report(state, screen);
}
BENCHMARK(BM_RenderRedrawAll)->Unit(benchmark::kMillisecond);

}  // namespace
