// The tree dump's text for a small screen, and screenshots of it.
#include "Automation/TreeDump.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "Automation/Waiting.h"
#include "DrivingTestSupport.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

using namespace drivingtest;

namespace {

// Stands in for the controller whose root view the screen is.
class LoginController : public UIResponder {
    // A plain UIResponder is enough here: the dump only has to print the class name of whatever
    // owns the view.
    PF_CLASS(LoginController, UIResponder)
};

// Its line in the dump reads "PhoneField:UIView": the class's own name and then UIView, with the
// direct base KeyInputView left out.
class PhoneField : public KeyInputView {
    PF_CLASS(PhoneField, KeyInputView)
};

// Each view of this fixture's screen sets off one mark or rule of the dump. Frames are given in
// the parent's coordinates and dumped in the window's, so the root at y 20 moves its children
// down: the label at y 20 is dumped at 40.
class TreeDumpTest : public DrivingTest {
  protected:
    void SetUp() override {
        auto root = add(window, CGRectMake(0, 20, 320, 460));
        root->setBackgroundColor(UIColor(1, 1, 1, 1));
        // This link puts "[LoginController]" on the root's line.
        platform::detail::setOwningController(*root, controller);
        label(root, CGRectMake(16, 20, 288, 21), "手机号 \"+86\"");
        auto field = add<PhoneField>(root, CGRectMake(16, 50, 288, 40.5), "phone");
        field->setClipsToBounds(true);
        field->setTag(5);
        field->setAccessibilityLabel("手机号码");
        // Taking focus gives the field its "first" mark and also brings up the keyboard, hence the
        // second window in the expected text.
        ASSERT_TRUE(field->becomeFirstResponder());
        auto login = add<UIControl>(root, CGRectMake(16, 100, 120, 44), "login");
        login->setSelected(true);
        login->setEnabled(false);
        // Hidden, so the plain dump leaves it out; only the dump with the all option shows it, at
        // y 170.
        add(root, CGRectMake(0, 150, 10, 10))->setHidden(true);
        auto faint = add(root, CGRectMake(0, 170, 10, 10));
        faint->setAlpha(0.25);
        // The view's alpha and its colour's alpha are dumped apart: alpha=0.25, and the colour's
        // 0.5 as the last byte, 80 hex.
        faint->setBackgroundColor(UIColor(1, 0, 0, 0.5));
        auto scroll = add<UIScrollView>(root, CGRectMake(0, 300, 320, 100));
        scroll->setContentSize(CGSizeMake(320, 400));
        // Scrolled content is dumped where it shows: the label at y 60 comes out at 20 + 300 + 60
        // - 40 = 340.
        scroll->setContentOffset(CGPointMake(0, 40));
        label(scroll, CGRectMake(0, 60, 100, 20), "第一行");
        add(root, CGRectMake(400, 0, 10, 10));  // off the window's right edge
        auto moving = add(root, CGRectMake(200, 170, 10, 10));
        auto slide = CABasicAnimation::animationWithKeyPath("position");
        slide->setDuration(0.25);
        moving->layer()->addAnimation(slide, "position");
        window->layoutIfNeeded();
    }
    // Held by the fixture, so the controller lives through the test whatever the view keeps of it.
    Ref<LoginController> controller = alloc<LoginController>();
};

TEST_F(TreeDumpTest, OneStableLinePerShownView) {
    // Views come in subview order, two spaces deeper per level. The keyboard's window ends at 407
    // + 260 = 667, and its panel starts again at (0,0) because frames count from the view's own
    // window.
    const std::string expected =
        "UIWindow key (0,0,320,480)\n"
        "  UIView [LoginController] (0,20,320,460) bg=#FFFFFF\n"
        "    UILabel (16,40,288,21) noUI \"手机号 \\\"+86\\\"\"\n"
        "    PhoneField:UIView (16,70,288,40.5) clip first tag=5 a11y=\"手机号码\" id=\"phone\"\n"
        "    UIControl (16,120,120,44) id=\"login\" sel=1 dis\n"
        "    UIView (0,190,10,10) alpha=0.25 bg=#FF000080\n"
        "    UIScrollView (0,320,320,100) clip offset=(0,40)\n"
        "      UILabel (0,340,100,20) noUI \"第一行\"\n"
        "    UIView (200,190,10,10) anim=[position 0.25s]\n"
        // The focused field brought the keyboard up: its window is on the
        // screen's bottom edge, its panel in that window.
        "UIWindow (0,407,375,260)\n"
        "  UIKeyboardPanelView (0,0,375,260) bg=#D1D5DB\n";
    EXPECT_EQ(automation::dumpTree(), expected);
    EXPECT_EQ(automation::dumpTree(), expected) << "the same twice";
}

TEST_F(TreeDumpTest, AllIncludesHiddenAndOffscreenAndARootLimitsIt) {
    automation::DumpOptions all;
    all.all = true;
    const std::string dump = automation::dumpTree(all);
    EXPECT_NE(dump.find("    UIView (0,170,10,10) hidden\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    UIView (400,20,10,10)\n"), std::string::npos) << dump;

    // A root starts the dump at that view, without indent, but its frame stays in window
    // coordinates: y is 120, not the 100 it was given.
    automation::DumpOptions sub;
    automation::Query q;
    q.accessibilityIdentifier = "login";
    sub.root = automation::find(q);
    ASSERT_TRUE(sub.root);
    EXPECT_EQ(automation::dumpTree(sub), "UIControl (16,120,120,44) id=\"login\" sel=1 dis\n");
}

TEST_F(TreeDumpTest, ScreenshotWritesAPictureOfTheScreen) {
    const std::string path = harness.home() + "/screen.png";
    ASSERT_TRUE(automation::screenshot(path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The screen at its scale, showing the white root view and the faint
    // red square over it.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    EXPECT_EQ(cairo_image_surface_get_width(png), int(screen.width * scale));
    EXPECT_EQ(cairo_image_surface_get_height(png), int(screen.height * scale));
    // Reads one pixel at a position in points. The stride counts bytes, so the row is found on the
    // byte pointer first, and only then is the row indexed as 32-bit pixels. Cairo wants a flush
    // before its data is read directly.
    auto at = [&](CGFloat x, CGFloat y) {
        cairo_surface_flush(png);
        return reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(png) +
            int(y * scale) * cairo_image_surface_get_stride(png))[int(x * scale)];
    };
    // Inside the root, which starts at y 20, and above the label at y 40, so nothing but white is
    // here.
    EXPECT_EQ(at(100, 30), 0xffffffffu);
    // Inside the faint square. Its red covers 0.5 * 0.25 = 0.125 of the white, so the red channel
    // stays full while blue drops to about 223.
    const uint32_t tinted = at(5, 195);
    EXPECT_EQ(tinted >> 16 & 0xff, 0xffu);
    EXPECT_LT(tinted & 0xff, 0xffu);
    cairo_surface_destroy(png);

    // A path that can't be written gives false; the folder is not made on the way.
    EXPECT_FALSE(automation::screenshot(harness.home() + "/no/such/folder/screen.png"));
    EXPECT_FALSE(automation::screenshot(""));
}

}  // namespace

// A password field shows dots in the dump and in searches, one per character,
// so nothing read over the control socket holds the secret.
TEST(TreeDumpSecretTest, PasswordFieldsShowDotsNotTheirText) {
    platform::testing::Harness harness;
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    struct Row {
        bool secure;
        const char* text;
        const char* shown;
    };
    // The dots count characters, not bytes: "é" takes more than one byte in UTF-8 but gives one
    // dot. An empty secure field shows its placeholder as it is, since that is no secret.
    for (const Row& r : {Row{true, "pa55é", "\u2022\u2022\u2022\u2022\u2022"},
                         Row{false, "pa55é", "pa55é"}, Row{true, "", "密码"}}) {
        auto field = alloc<UITextField>();
        field->initWithFrame(CGRectMake(10, 10, 200, 40));
        field->setPlaceholder("密码");
        field->setSecureTextEntry(r.secure);
        field->setText(r.text);
        window->addSubview(field);
        window->layoutIfNeeded();
        const std::string dump = automation::dumpTree();
        EXPECT_NE(dump.find(std::string("\"") + r.shown + "\""), std::string::npos) << dump;
        if (r.secure) {
            EXPECT_EQ(dump.find("pa55"), std::string::npos) << dump;
        }
        automation::Query q;
        q.text = "pa55é";
        // Only the middle row may be found: the first is secure and the last has no text.
        EXPECT_EQ(automation::find(q) != nullptr, !r.secure && *r.text) << r.shown;
        field->removeFromSuperview();
    }
}
