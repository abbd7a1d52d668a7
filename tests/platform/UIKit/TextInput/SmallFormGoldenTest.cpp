// A small form as a person sees it: a label, a text field with text being
// edited, a secure field, a button in each state, a switch on and off, and
// the keyboard the focused field brought up. Held against a tolerant golden
// picture; the structure checks first say what the picture must show
// whatever the golden holds.
#include "Render/Snapshot.h"
#include "TextInputTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextField.h"

using namespace textinputtest;

namespace {

Ref<UIButton> stateButton(const std::string& title, CGRect frame) {
    auto b = UIButton::buttonWithType(UIButtonType::System);
    b->setFrame(frame);
    b->setTitle(title, UIControlState::Normal);
    b->setTitle(title + " ✓", UIControlState::Selected);
    b->setBackgroundColor(UIColor(0.94, 0.94, 0.96, 1));
    b->layer()->setCornerRadius(6);
    return b;
}

}  // namespace

class SmallForm : public TextInputTest {
  protected:
    void SetUp() override {
        if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    }
};

TEST_F(SmallForm, LooksRightWithTheKeyboardUp) {
    window->setBackgroundColor(UIColor(1, 1, 1, 1));

    auto title = makeView<UILabel>(CGRectMake(20, 40, 335, 30));
    title->setText("登录 Sign in");
    title->setFont(UIFont::boldSystemFontOfSize(22));
    window->addSubview(title);

    auto account = makeView<UITextField>(CGRectMake(20, 84, 335, 40));
    account->setBorderStyle(UITextBorderStyle::RoundedRect);
    account->setPlaceholder("手机号");
    window->addSubview(account);

    auto password = makeView<UITextField>(CGRectMake(20, 134, 335, 40));
    password->setBorderStyle(UITextBorderStyle::RoundedRect);
    password->setSecureTextEntry(true);
    password->setText("secret42");
    window->addSubview(password);

    const char* names[] = {"Normal", "Pressed", "Selected", "Disabled"};
    std::vector<Ref<UIButton>> buttons;
    for (int i = 0; i < 4; ++i) {
        auto b = stateButton(names[i], CGRectMake(20 + i * 86, 190, 78, 36));
        window->addSubview(b);
        buttons.push_back(b);
    }
    buttons[1]->setHighlighted(true);
    buttons[2]->setSelected(true);
    buttons[3]->setEnabled(false);

    auto on = makeView<UISwitch>(CGRectMake(20, 244, 0, 0));
    on->setOn(true);
    window->addSubview(on);
    auto off = makeView<UISwitch>(CGRectMake(90, 244, 0, 0));
    window->addSubview(off);

    // Focus the account field with a real tap and type into it, so the
    // caret and the keyboard are the ones a person would get.
    finger.tap(CGPointMake(180, 104));
    ASSERT_TRUE(account->isFirstResponder());
    account->insertText("13800138000");
    advance(0.3);  // the keyboard's slide has ended

    ASSERT_TRUE(platform::Keyboard::current().isVisible());
    const CGRect kb = platform::Keyboard::current().frame();
    EXPECT_GT(kb.size.height, 69);
    EXPECT_EQ(kb.origin.y + kb.size.height, window->bounds().size.height);
    EXPECT_EQ(account->text(), "13800138000");
    EXPECT_EQ(password->text(), "secret42");  // drawn as dots, kept as typed
    EXPECT_EQ(buttons[1]->state(), UIControlState::Highlighted);
    EXPECT_EQ(buttons[2]->currentTitle(), std::optional<std::string>("Selected ✓"));
    EXPECT_FALSE(buttons[3]->isEnabled());
    EXPECT_TRUE(on->isOn());
    EXPECT_FALSE(off->isOn());

    RenderedSurface s = Renderer::renderWindow(window);
    ASSERT_TRUE(platform::render::writePNG(s.get(), outputPath("small_form.png")));
    PC_EXPECT_GOLDEN(s.get(), "uikit/small_form.png");
}
