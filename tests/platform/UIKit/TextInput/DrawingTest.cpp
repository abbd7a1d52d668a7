// What a person sees of text input in a picture of the key window: the
// caret in the tint colour, the placeholder in light grey, secure text as
// dots, and the keyboard (the grey key panel or the responder's own input
// view) at the keyboard's frame.
#include <functional>

#include "Render/Snapshot.h"
#include "TextInputTestSupport.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"

using namespace textinputtest;

namespace {

constexpr RGBA kTint{0, 122, 255, 255};
constexpr RGBA kPlaceholder{199, 199, 205, 255};
constexpr RGBA kPanel{209, 213, 219, 255};

RenderOptions atScale1() {
    RenderOptions o;
    o.scale = 1;
    return o;
}

// Whether any pixel of `rect` (in points at scale 1) satisfies `pred`.
bool anyPixel(cairo_surface_t* s, CGRect rect, const std::function<bool(const RGBA&)>& pred) {
    for (int y = int(rect.origin.y); y < int(rect.origin.y + rect.size.height); ++y)
        for (int x = int(rect.origin.x); x < int(rect.origin.x + rect.size.width); ++x)
            if (pred(pixel(s, x, y))) return true;
    return false;
}

bool dark(const RGBA& p) {
    return p.r < 120 && p.g < 120 && p.b < 120;
}

}  // namespace

class TextInputDrawing : public TextInputTest {
  protected:
    void SetUp() override {
        if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
        window->setBackgroundColor(UIColor(1, 1, 1, 1));
    }
    Ref<UITextField> addField(CGRect frame, const std::string& text, bool secure = false) {
        auto f = makeView<UITextField>(frame);
        f->setBorderStyle(UITextBorderStyle::RoundedRect);
        f->setText(text);
        f->setSecureTextEntry(secure);
        window->addSubview(f);
        return f;
    }
    RenderedSurface shot(const std::string& name) {
        RenderedSurface s = Renderer::renderWindow(window, atScale1());
        EXPECT_TRUE(platform::render::writePNG(s.get(), outputPath(name)));
        return s;
    }
};

TEST_F(TextInputDrawing, PlaceholderIsLightGreyAndGoesOnceThereIsText) {
    auto field = addField(CGRectMake(20, 100, 240, 40), "");
    field->setPlaceholder("Phone number");
    auto empty = shot("text-field-placeholder.png");
    const CGRect inside = CGRectMake(28, 104, 220, 32);
    EXPECT_TRUE(anyPixel(empty.get(), inside, [](const RGBA& p) {
        return near(p, kPlaceholder, 12);
    })) << "the placeholder's grey is drawn";
    EXPECT_FALSE(anyPixel(empty.get(), inside, dark)) << "nothing darker than the placeholder";
    field->setText("Phone number");
    auto filled = shot("text-field-text.png");
    EXPECT_TRUE(anyPixel(filled.get(), inside, dark)) << "text is drawn in the text colour";
}

TEST_F(TextInputDrawing, CaretIsATwoPointTintBarOnlyWhileEditing) {
    auto field = addField(CGRectMake(20, 100, 240, 40), "abc");
    auto idle = shot("text-field-idle.png");
    EXPECT_FALSE(anyPixel(idle.get(), CGRectMake(20, 100, 240, 40),
                          [](const RGBA& p) { return near(p, kTint, 8); }));
    ASSERT_TRUE(field->becomeFirstResponder());
    const CGRect caret = field->caretRect();
    EXPECT_EQ(caret.size.width, 2);
    auto editing = shot("text-field-caret.png");
    // The middle of the caret, in window coordinates.
    const int cx = int(20 + caret.origin.x + 1),
              cy = int(100 + caret.origin.y + caret.size.height / 2);
    EXPECT_TRUE(near(pixel(editing.get(), cx, cy), kTint, 8)) << pixel(editing.get(), cx, cy);
    // It stands after the text: typing moves it right.
    field->insertText("d");
    EXPECT_GT(field->caretRect().origin.x, caret.origin.x);
}

TEST_F(TextInputDrawing, SecureTextIsDrawnAsOneDotPerCharacter) {
    struct Case {
        const char* text;
        const char* dots;
    };
    const Case cases[] = {
        {"abc", "•••"},
        {"pa😀", "•••"},
        {"你好", "••"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto secure = addField(CGRectMake(20, 100, 240, 40), c.text, true);
        auto plain = addField(CGRectMake(20, 200, 240, 40), c.dots);
        EXPECT_EQ(secure->displayedText(), c.dots);
        auto s = shot("text-field-secure.png");
        // Both fields show the same pixels: dots, never the characters.
        bool same = true;
        for (int y = 100; y < 140 && same; ++y)
            for (int x = 20; x < 260 && same; ++x)
                same = pixel(s.get(), x, y) == pixel(s.get(), x, y + 100);
        EXPECT_TRUE(same);
        EXPECT_TRUE(anyPixel(s.get(), CGRectMake(20, 100, 240, 40), dark));
        secure->removeFromSuperview();
        plain->removeFromSuperview();
    }
}

TEST_F(TextInputDrawing, KeyboardPanelOrTheInputViewCoversTheBottomOfTheKeyWindow) {
    auto field = addField(CGRectMake(20, 100, 240, 40), "");
    auto before = shot("keyboard-none.png");
    EXPECT_TRUE(near(pixel(before.get(), 10, 660), kWhite));

    ASSERT_TRUE(field->becomeFirstResponder());
    auto shown = shot("keyboard-panel.png");
    const CGRect kb = platform::Keyboard::current().frame();
    EXPECT_TRUE(near(pixel(shown.get(), 2, int(kb.origin.y) + 2), kPanel, 2));
    EXPECT_TRUE(near(pixel(shown.get(), 2, 665), kPanel, 2));
    EXPECT_TRUE(near(pixel(shown.get(), 10, int(kb.origin.y) - 2), kWhite)) << "above the panel";
    // Keys: lighter rounded rectangles in the first row.
    EXPECT_TRUE(anyPixel(shown.get(), CGRectMake(0, kb.origin.y + 8, 375, 30),
                         [](const RGBA& p) { return near(p, kWhite, 2); }));

    // The chat bar's own panel is drawn instead, at its height.
    auto panel = makeView<UIView>(CGRectMake(0, 0, 375, 249));
    panel->setBackgroundColor(UIColor(1, 0, 0, 1));
    field->setInputView(panel);
    field->reloadInputViews();
    auto custom = shot("keyboard-input-view.png");
    EXPECT_TRUE(near(pixel(custom.get(), 10, 667 - 248), kRed));
    EXPECT_TRUE(near(pixel(custom.get(), 370, 665), kRed));
    EXPECT_TRUE(near(pixel(custom.get(), 10, 667 - 251), kWhite));

    ASSERT_TRUE(field->resignFirstResponder());
    auto after = shot("keyboard-hidden.png");
    EXPECT_TRUE(near(pixel(after.get(), 10, 660), kWhite));
}

TEST_F(TextInputDrawing, TextViewDrawsInsideItsInsetsWithTheCaret) {
    auto tv = makeView<UITextView>(CGRectMake(20, 100, 300, 120));
    tv->setFont(UIFont::systemFontOfSize(17));
    tv->setText("Hello\nworld");
    window->addSubview(tv);
    ASSERT_TRUE(tv->becomeFirstResponder());
    auto s = shot("text-view.png");
    // Nothing inside the top inset or the left padding; text below them.
    EXPECT_FALSE(anyPixel(s.get(), CGRectMake(20, 100, 300, 8), dark));
    EXPECT_FALSE(anyPixel(s.get(), CGRectMake(20, 100, 5, 120), dark));
    EXPECT_TRUE(anyPixel(s.get(), CGRectMake(25, 108, 100, 50), dark));
    const CGRect caret = tv->caretRect();
    const int cx = int(20 + caret.origin.x + 1),
              cy = int(100 + caret.origin.y + caret.size.height / 2);
    EXPECT_TRUE(near(pixel(s.get(), cx, cy), kTint, 8)) << pixel(s.get(), cx, cy);
    // The caret sits on the second line, after "world".
    EXPECT_GT(caret.origin.y, 8 + tv->font().lineHeight() / 2);
}
