// The six prompt boxes at 375 and 414 points: card and part frames from the
// design sizes (with a pinned text measure for the measured titles), the
// buttons' reports through real taps, the text field's check typed through
// the keyboard, a title too long for the screen, and the HTTP layer's
// prompts drawn with the box.
#include <cmath>
#include <functional>

#include "Kits/Overlay/Toast.h"
#include "ShowBoxTestSupport.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIScreen.h"
#include "app/Tools/ZVScreenTree.h"
#include "app/Tools/ZVStringTools.h"
#include "app/Tools/ZVToolsObject.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxPrompter.h"

namespace showboxtest {
namespace {

// Every text is 20 points per line, each line holding width / fontSize
// UTF-16 units: measured heights do not depend on the machine's fonts.
class LineMeasurer : public ZVTextMeasurer {
  public:
    // Line height in points, the same for every font size, so expected frames can use plain
    // numbers.
    static constexpr double kLine = 20;
    // Nine units at size 17 in a width of 230 need 153 points, which is one line: {153, 20}. 800
    // units need 13600 points, which rounds up to 60 lines: {230, 1200}. Empty text gives no lines
    // and a height of 0.
    ZVTextSize boundingSize(const std::string& text, double fontSize, double maxWidth,
                            double) override {
        // UTF-16 units rather than bytes: each Chinese character used here is one unit but three
        // bytes in the string.
        const double units = double(utf16Length(text));
        const double lines = std::ceil(units * fontSize / maxWidth);
        return {std::min(maxWidth, units * fontSize), lines * kLine};
    }
};

class ShowBoxLayoutTest : public ShowBoxTest {
  public:
    void SetUp() override {
        ShowBoxTest::SetUp();
        // Set before any box is built, because the tests read the frames straight after the init
        // call.
        setZVTextMeasurer(std::make_shared<LineMeasurer>());
    }
};

// The small tolerance is for rounding: at 414 points the factor is 1.104, and products with it are
// not exact in binary.
void expectRect(CGRect got, CGRect want, const std::string& what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << what;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << what;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << what;
}

// A variant: how to build it, and at scale k the card height and the
// frames of the card's subviews in order, with the texts of the labels.
struct Variant {
    std::string name;
    std::function<void(const Ref<ZVShowBoxView>&)> build;
    // k is the screen width divided by 375, so it is 1 on the narrower screen.
    std::function<CGFloat(CGFloat k)> cardHeight;
    // Entry i is compared with subview i, so the order here is the order in which the box adds its
    // parts.
    std::function<std::vector<CGRect>(CGFloat k)> frames;
    std::vector<std::string> texts;  // "" for views that are not labels
};

// The two-button row under a separator whose top is y.
std::vector<CGRect> twoButtons(CGFloat k, CGFloat y) {
    // With k = 1 and y = 73 the parts are the separator {0, 73, 270, 1}, the left button {0, 74,
    // 134, 44}, the divider {134, 74, 1, 45} and the right button {135, 74, 134, 44}. The
    // one-point lines do not scale with k.
    const CGFloat cw = 270 * k;
    return {{0, y, cw, 1},
            {0, y + 1, cw / 2 - 1, 44 * k},
            {cw / 2 - 1, y + 1, 1, 45 * k},
            {cw / 2, y + 1, cw / 2 - 1, 44 * k}};
}

std::vector<Variant> variants() {
    // "确定删除该好友吗？" is 9 units: one line at font 17 or 18 in 230.
    const std::string title = "确定删除该好友吗？";
    return {
        {"title-left-right",
         [=](auto& b) { b->initWithTitle(title, "取消", "删除"); },
         [](CGFloat k) { return 100 * k + 20; },
         [](CGFloat k) {
             // The 20 is the one measured title line. At 375 the buttons start at 74 and end at
             // 118, inside the card's 120.
             std::vector<CGRect> f{{20 * k, 0, 230 * k, 53 * k + 20}};
             for (CGRect r : twoButtons(k, 53 * k + 20)) f.push_back(r);
             return f;
         },
         {title, "", "取消", "", "删除"}},
        {"detail-left-right",
         [](auto& b) { b->initWithDetail("清空后无法恢复", "取消", "清空"); },
         [](CGFloat k) { return 156 * k; },
         [](CGFloat k) {
             // No measured height enters here, so every part and the card scale with k; only the
             // separator line stays one point. At 375 the buttons end at 111 + 1 + 44 = 156, the
             // card's bottom edge.
             std::vector<CGRect> f{{20 * k, 15 * k, 230 * k, 17 * k},
                                   {10 * k, 47 * k, 250 * k, 40 * k}};
             for (CGRect r : twoButtons(k, 111 * k)) f.push_back(r);
             return f;
         },
         {"温馨提示", "清空后无法恢复", "", "取消", "", "清空"}},
        {"title-button",
         [=](auto& b) { b->initWithTitle(title, "确定"); },
         [](CGFloat k) { return 75 * k + 20; },
         [](CGFloat k) {
             // The row starts at 33k + 21 and is 44k tall: 3 points past the
             // card at 375, clipped.
             return std::vector<CGRect>{{20 * k, 0, 230 * k, 33 * k + 20},
                                        {0, 33 * k + 20, 270 * k, 1},
                                        {0, 33 * k + 21, 270 * k, 44 * k}};
         },
         {title, "", "确定"}},
        {"title-detail-button",
         [](auto& b) { b->initWithtitle("发送成功", "等待对方验证", "知道了"); },
         [](CGFloat k) { return 156 * k; },
         [](CGFloat k) {
             // The single button spans the full card width. At 375 it ends at 110 + 1 + 44 = 155,
             // one point above the card's bottom edge.
             return std::vector<CGRect>{{20 * k, 30 * k, 230 * k, 17 * k},
                                        {10 * k, 71 * k, 250 * k, 15 * k},
                                        {0, 110 * k, 270 * k, 1},
                                        {0, 110 * k + 1, 270 * k, 44 * k}};
         },
         {"发送成功", "等待对方验证", "", "知道了"}},
        {"reply-left-right",
         [](auto& b) { b->initWithDetailleft("稍后", "去聊天"); },
         [](CGFloat k) { return 156 * k; },
         [](CGFloat k) {
             std::vector<CGRect> f{{20 * k, 30 * k, 230 * k, 17 * k},
                                   {15 * k, 57 * k, 240 * k, 40 * k}};
             for (CGRect r : twoButtons(k, 111 * k)) f.push_back(r);
             return f;
         },
         {"回复", ZVShowBoxView::kFriendAccepted, "", "稍后", "", "去聊天"}},
        {"text-field",
         [](auto& b) { b->initWithMsgTextFile(); },
         [](CGFloat k) { return 162 * k; },
         [](CGFloat k) {
             // The second frame is the text field, not a label, so its entry in the texts is
             // empty. At 375 the buttons end at 117 + 1 + 44 = 162, exactly the card height.
             std::vector<CGRect> f{{20 * k, 20 * k, 230 * k, 17 * k},
                                   {16 * k, 64 * k, 238 * k, 34 * k}};
             for (CGRect r : twoButtons(k, 117 * k)) f.push_back(r);
             return f;
         },
         {"回复", "", "", "取消", "", "确定"}},
    };
}

TEST_F(ShowBoxLayoutTest, EveryVariantAtBothWidths) {
    for (const platform::ScreenPreset* preset :
         {&platform::Screen375x667, &platform::Screen414x896}) {
        // Has to come before the box is built: the box takes its size from the current screen in
        // its init call.
        platform::testing::setScreen(*preset);
        const CGFloat k = preset->width / 375.0;
        for (const Variant& v : variants()) {
            const std::string name = v.name + " at " + std::string(preset->name);
            // The box is never added to a window, so the frames checked here come from the init
            // call alone.
            auto box = alloc<ZVShowBoxView>();
            v.build(box);
            expectRect(box->frame(), CGRectMake(0, 0, preset->width, preset->height), name);
            EXPECT_EQ(box->backgroundColor(), UIColor::colorWithWhite(0.1, 0.5)) << name;
            auto c = card(box);
            EXPECT_NEAR(c->frame().size.width, 270 * k, 1e-9) << name;
            EXPECT_NEAR(c->frame().size.height, v.cardHeight(k), 1e-9) << name;
            // The card's centre is in the box's coordinates and the box's is in its parent's. They
            // can be compared directly because the box sits at the origin.
            EXPECT_EQ(c->center(), box->center()) << name;
            // The form with a title and one button relies on this: at 375 its button row reaches
            // 98 while the card is 95 tall.
            EXPECT_TRUE(c->clipsToBounds()) << name;
            EXPECT_NEAR(c->layer()->cornerRadius(), 10 * k, 1e-9) << name;
            const auto frames = v.frames(k);
            // Stops the test here on a different count, since the loop below indexes the subviews
            // by the expected frames.
            ASSERT_EQ(c->subviews().size(), frames.size()) << name;
            for (size_t i = 0; i < frames.size(); ++i) {
                const auto sub = c->subviews()[i];
                expectRect(sub->frame(), frames[i], name + " part " + std::to_string(i));
                // Separators and the text field fail this cast, so their empty entries in the
                // texts are never compared.
                if (auto label = std::dynamic_pointer_cast<UILabel>(sub)) {
                    EXPECT_EQ(label->text(), v.texts[i]) << name << " part " << i;
                }
            }
        }
    }
    EXPECT_NEAR(270 * 414 / 375.0, 298.08, 1e-9);
}

TEST_F(ShowBoxLayoutTest, ColoursFontsAndLines) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithMsgTextFile();
    // Same order as in the text-field variant: title, field, separator, left button, divider,
    // right button.
    const auto parts = card(box)->subviews();
    auto title = std::dynamic_pointer_cast<UILabel>(parts[0]);
    EXPECT_EQ(title->textColor(), ColorWithHexString("#010101"));
    EXPECT_EQ(title->font().pointSize(), 17);
    auto field = box->textFileld();
    // The field the box hands out must be the very view on the card, not a second one.
    ASSERT_EQ(parts[1], field);
    EXPECT_EQ(field->layer()->borderWidth(), 1);
    EXPECT_EQ(field->layer()->cornerRadius(), 10);
    EXPECT_EQ(field->tintColor(), ColorWithHexString("#A1A1A3"));
    EXPECT_EQ(parts[2]->backgroundColor(), ColorWithHexString("#F5F5F9"));
    auto left = std::dynamic_pointer_cast<UILabel>(parts[3]);
    auto right = std::dynamic_pointer_cast<UILabel>(parts[5]);
    EXPECT_EQ(left->textColor(), ColorWithHexString("#494949"));
    EXPECT_EQ(right->textColor(), ColorWithHexString("#CD5252"));
    EXPECT_EQ(right->font().pointSize(), 16);
    // The buttons are labels, and a UILabel ignores touches unless this is switched on.
    EXPECT_TRUE(left->isUserInteractionEnabled());

    auto plain = alloc<ZVShowBoxView>();
    plain->initWithTitle("a", "b", "c");
    // A form without a field answers with a null pointer, so callers have to check before using
    // it.
    EXPECT_EQ(plain->textFileld(), nullptr);
}

TEST_F(ShowBoxTest, ButtonsReportAndCloseTheBox) {
    struct Row {
        std::string name;
        std::function<void(const Ref<ZVShowBoxView>&)> build;
        std::string tap;
        std::string heard;
    };
    const std::vector<Row> rows = {
        {"left of two", [](auto& b) { b->initWithTitle("删除？", "取消", "删除"); }, "取消",
         "block 0"},
        {"right of two", [](auto& b) { b->initWithTitle("删除？", "取消", "删除"); }, "删除",
         "block 1"},
        {"detail left", [](auto& b) { b->initWithDetail("说明", "否", "是"); }, "否", "block 0"},
        {"detail right", [](auto& b) { b->initWithDetail("说明", "否", "是"); }, "是", "block 1"},
        {"the only button", [](auto& b) { b->initWithTitle("网络超时", "确定"); }, "确定",
         "block 1"},
        {"only button with detail", [](auto& b) { b->initWithtitle("标题", "说明", "好的"); },
         "好的", "block 1"},
        {"reply left", [](auto& b) { b->initWithDetailleft("稍后", "去聊天"); }, "稍后", "block 0"},
        {"reply right", [](auto& b) { b->initWithDetailleft("稍后", "去聊天"); }, "去聊天",
         "block 1"},
        {"text field cancel", [](auto& b) { b->initWithMsgTextFile(); }, "取消", "block 0"},
    };
    for (const Row& row : rows) {
        // The record belongs to the fixture and would otherwise carry over from the row before.
        heard.clear();
        // The test's own strong reference ends with the inner block, so from then on the window is
        // what keeps the box alive. The closures set by present() capture the fixture and not the
        // box, so they do not keep it alive either.
        Weak<ZVShowBoxView> weak;
        {
            auto box = alloc<ZVShowBoxView>();
            row.build(box);
            present(box);
            weak = box;
        }
        // A tap on the dim outside the card does nothing.
        finger.tap(CGPointMake(10, 10));
        EXPECT_TRUE(heard.empty()) << row.name;
        // Shows that the tap outside left the box in place, and that the window is holding it.
        ASSERT_FALSE(weak.expired()) << row.name;

        tapText(row.tap);
        // The left button reports "0" and the right one "1"; a box with a single button reports
        // "1" as well. Comparing the whole list also rules out a second report.
        EXPECT_EQ(heard, std::vector<std::string>{row.heard}) << row.name;
        EXPECT_TRUE(weak.expired()) << row.name << ": the box removed itself and was freed";
    }
}

TEST_F(ShowBoxTest, TheClosureRunsWhileTheBoxIsStillShown) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle("退出登录？", "取消", "退出");
    window->addSubview(box);
    bool inWindow = false;
    // Looks at the parent while the closure runs, which pins the order: report first, remove
    // afterwards. Capturing by reference avoids a cycle in which the box would own a closure that
    // owns the box.
    box->setBlock([&](const std::string&) { inWindow = box->superview() == window; });
    // Called directly, without a tap, so the check does not depend on hit testing.
    box->rightAction();
    EXPECT_TRUE(inWindow);
    EXPECT_EQ(box->superview(), nullptr);

    // No closure: a tap only closes.
    auto silent = alloc<ZVShowBoxView>();
    silent->initWithTitle("提示", "确定");
    window->addSubview(silent);
    tapText("确定");
    EXPECT_EQ(silent->superview(), nullptr);
}

TEST_F(ShowBoxTest, TheTextFieldChecksForAnyTextTypedThroughTheKeyboard) {
    struct Row {
        std::string name;
        std::string typed;
        // Confirming reports through the text closure only, with no "block" entry. For one typed
        // space the record is "text" and two spaces, one from the prefix and one typed.
        std::vector<std::string> heard;
        bool closes;
    };
    const std::vector<Row> rows = {
        {"a reply", "你好，明天见", {"text 你好，明天见"}, true},
        {"one space passes", " ", {"text  "}, true},
        {"nothing typed", "", {}, false},
    };
    for (const Row& row : rows) {
        heard.clear();
        auto box = alloc<ZVShowBoxView>();
        box->initWithMsgTextFile();
        present(box);
        // Gives the field the keyboard focus, which the typing below needs.
        finger.tap(automation::centreInWindow(box->textFileld()));
        if (!row.typed.empty()) {
            ASSERT_TRUE(automation::typeText(row.typed)) << row.name;
        }
        tapText("确定");
        EXPECT_EQ(heard, row.heard) << row.name;
        EXPECT_EQ(box->superview() == nullptr, row.closes) << row.name;
        // Only the row with nothing typed goes on, since its box is still open for a second try.
        if (row.closes) continue;

        // The toast in the centre of the first window, for 2 s; the field
        // stays editable and a second try goes through.
        auto toast = Toast::toastForView(UIApplication::sharedApplication()->windows().front());
        ASSERT_TRUE(toast) << row.name;
        EXPECT_EQ(toast->label()->text(), "输入的内容不能为空");
        EXPECT_NEAR(CGRectGetMidY(toast->frame()), CGRectGetMidY(window->bounds()), 1);
        // The two waits lie on either side of the 2 s limit: 1.9 s is just before it, and 1.9 +
        // 0.2 = 2.1 s just after.
        settle(1.9);
        EXPECT_TRUE(Toast::toastForView(window)) << "still up before 2 s";
        settle(0.2);
        EXPECT_FALSE(Toast::toastForView(window));
        // The field is not tapped again, so this also shows that it kept the focus through the
        // refused attempt.
        ASSERT_TRUE(automation::typeText("好")) << row.name;
        tapText("确定");
        EXPECT_EQ(heard, std::vector<std::string>{"text 好"});
        EXPECT_EQ(box->superview(), nullptr);
    }
}

TEST_F(ShowBoxLayoutTest, AVeryLongTitleCapsTheCardAndScrolls) {
    struct Row {
        std::string name;
        std::function<void(const Ref<ZVShowBoxView>&, const std::string&)> build;
        std::string button;
    };
    const std::vector<Row> rows = {
        {"two buttons", [](auto& b, auto& t) { b->initWithTitle(t, "取消", "继续"); }, "继续"},
        {"one button", [](auto& b, auto& t) { b->initWithTitle(t, "确定"); }, "确定"},
    };
    std::string title;
    for (int i = 0; i < 800; ++i) title += "长";  // 800 units: far taller than the screen
    for (const platform::ScreenPreset* preset :
         {&platform::Screen375x667, &platform::Screen414x896}) {
        platform::testing::setScreen(*preset);
        // The window was made for the screen set up by the fixture, so it has to follow the new
        // size for the box and the taps to line up.
        window->setFrame(UIScreen::mainScreen()->bounds());
        for (const Row& row : rows) {
            const std::string name = row.name + " at " + std::string(preset->name);
            heard.clear();
            auto box = alloc<ZVShowBoxView>();
            row.build(box, title);
            present(box);
            auto c = card(box);
            // A margin of 20 points stays free above and below: the card is 627 tall on the
            // 667-point screen and 856 on the 896-point one.
            EXPECT_NEAR(c->frame().size.height, preset->height - 40, 1e-9) << name;
            EXPECT_NEAR(c->frame().origin.y, 20, 1e-9) << name;
            // When the title is capped, the card's first part is a scroll view instead of the
            // plain label of the short forms.
            auto scroll = std::dynamic_pointer_cast<UIScrollView>(c->subviews().at(0));
            ASSERT_TRUE(scroll) << name;
            EXPECT_GT(scroll->contentSize().height, scroll->bounds().size.height) << name;
            // The buttons are on the card, inside the screen, and work.
            tapText(row.button);
            // The tap also closes the box, so the next row starts without it.
            EXPECT_EQ(heard, std::vector<std::string>{"block 1"}) << name;
        }
    }
}

// ---- The HTTP layer's prompts ----

class Screen : public UIViewController, public ZVScreenNode {
    PF_CLASS(Screen, UIViewController)
};
// Declared in an unnamed namespace, so the prompter's code cannot name this type and has to
// recognise it at run time.
class ZVChatRootVc : public Screen {
    PF_CLASS(ZVChatRootVc, Screen)
};
class ZVFriendRootVc : public Screen {
    PF_CLASS(ZVFriendRootVc, Screen)
};
// A screen derived from a root must count as a root too; comparing only the exact class would miss
// it.
class MyChatRoot : public ZVChatRootVc {
    PF_CLASS(MyChatRoot, ZVChatRootVc)
};
// A screen node that is not a view controller, for the path where there is no controller class to
// go by.
class PlainNode : public ZVScreenNode {};

class PrompterTest : public ShowBoxTest {
  public:
    void SetUp() override {
        ShowBoxTest::SetUp();
        // Makes the transport's alerts draw their prompts with the box; the tests then go through
        // RXTransportAlerts as the HTTP layer would.
        ZVShowBoxPrompter::install();
    }
    void TearDown() override {
        // Both hooks are static and would outlast the test. The root source also holds the last
        // row's node through its capture.
        RXTransportAlerts::setPrompter(nullptr);
        ZVToolsObject::setKeyWindowRootSource(nullptr);
    }
    size_t boxes() {
        size_t n = 0;
        // Adds one for each direct subview of the window that is a box, so other views do not
        // disturb the count.
        for (const auto& v : window->subviews()) n += isKind<ZVShowBoxView>(v);
        return n;
    }
};

TEST_F(PrompterTest, TheTimeoutBoxShowsOnceUntilItsButtonIsTapped) {
    RXTransportAlerts::showTimeoutAlert();
    // Must be swallowed while the first box is up, which is why one box is expected and not two.
    RXTransportAlerts::showTimeoutAlert();
    EXPECT_EQ(boxes(), 1u);
    EXPECT_TRUE(shown("网络超时，请稍后重试"));
    tapText("确定");
    EXPECT_EQ(boxes(), 0u);
    // The tap on the button freed the slot, so a new timeout can show a box again.
    RXTransportAlerts::showTimeoutAlert();
    EXPECT_EQ(boxes(), 1u);
}

TEST_F(PrompterTest, TheOfflineBoxStaysAwayFromTheTabRoots) {
    struct Row {
        std::string name;
        // Makes the node when the row runs rather than when the table is built.
        std::function<std::shared_ptr<ZVScreenNode>()> current;
        bool tabRoot;
    };
    // Takes the class as a type_identity tag, since the type is read from the argument, and
    // returns a factory for it. Nothing is allocated until that factory is called.
    auto make = [](auto tag) {
        using T = typename decltype(tag)::type;
        return [] {
            auto vc = alloc<T>();
            vc->init();
            return std::shared_ptr<ZVScreenNode>(vc);
        };
    };
    const std::vector<Row> rows = {
        {"chat root", make(std::type_identity<ZVChatRootVc>{}), true},
        {"friend root", make(std::type_identity<ZVFriendRootVc>{}), true},
        {"subclass of a root", make(std::type_identity<MyChatRoot>{}), true},
        {"another screen", make(std::type_identity<Screen>{}), false},
        {"not an object",
         [] { return std::shared_ptr<ZVScreenNode>(std::make_shared<PlainNode>()); }, false},
    };
    // Used only for asking isTabRoot directly; the alert below goes through the prompter installed
    // in SetUp.
    ZVShowBoxPrompter prompter;
    for (const Row& row : rows) {
        auto node = row.current();
        EXPECT_EQ(prompter.isTabRoot(node), row.tabRoot) << row.name;
        // The source returns the same node that isTabRoot was asked about, so both checks in the
        // row judge one screen.
        ZVToolsObject::setKeyWindowRootSource([node] { return node; });
        RXTransportAlerts::deviceNoInternet();
        EXPECT_EQ(boxes(), row.tabRoot ? 0u : 1u) << row.name;
        if (!row.tabRoot) {
            EXPECT_TRUE(shown("你的设备失去了网络连接")) << row.name;
            // Closing the box also frees the slot; otherwise the next row that expects a box would
            // get none.
            tapText("确定");
            EXPECT_EQ(boxes(), 0u) << row.name;
        }
    }
}

// Uses no fixture on purpose, because ShowBoxTest's SetUp would already provide a window. With
// nowhere to put a box, the prompter has to call the release closure itself; if it did not, the
// transport would go on believing that a box is showing.
TEST(ShowBoxPrompterWithoutWindowTest, ReleasesTheTransportsSlotAtOnce) {
    platform::testing::Harness harness;
    ZVShowBoxPrompter prompter;
    int released = 0;
    prompter.showBox("网络超时，请稍后重试", "确定", [&] { ++released; });
    // Checked with no wait in between: the release must happen inside showBox, and exactly once.
    EXPECT_EQ(released, 1);

    // So the transport can show its box once a window exists.
    ZVShowBoxPrompter::install();
    // There is still no window, so this shows nothing, but it must not leave the slot taken for
    // the next call.
    RXTransportAlerts::showTimeoutAlert();
    auto window = vctest::ControllersTest::makeWindow();
    RXTransportAlerts::showTimeoutAlert();
    // One box, from the second call only; the request made without a window is dropped and not
    // shown later.
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_TRUE(isKind<ZVShowBoxView>(window->subviews()[0]));
    // There is no TearDown here to clear the static hook, so the test does it at its end.
    RXTransportAlerts::setPrompter(nullptr);
}

}  // namespace
}  // namespace showboxtest
