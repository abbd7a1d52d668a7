// Tabs: the switch order, lazy loading of tabs never shown, taps on items,
// badges and images as drawn, and the two ways the bar hides.
#include "ControllersTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"

namespace vctest {
namespace {

using rendertest::kBlue;
using rendertest::kGreen;
using rendertest::kRed;
using rendertest::kWhite;
using rendertest::near;
using rendertest::pixel;
using rendertest::RGBA;

// Logs "delegate.didSelect(<name>)"; refuses the tab named `refuse`.
class LoggingTabsDelegate : public NSObject, public UITabBarControllerDelegate {
    PF_CLASS(LoggingTabsDelegate, NSObject)
  public:
    Log log;
    std::string refuse;
    // Writes nothing to the log, so a refused tap can be recognised by an empty log.
    std::optional<bool> shouldSelectViewController(UITabBarController&,
                                                   const Ref<UIViewController>& vc) override {
        return LoggingNavigationDelegate::nameOf(rootOf(vc)) != refuse;
    }
    void didSelectViewController(UITabBarController&, const Ref<UIViewController>& vc) override {
        log->push_back("delegate.didSelect(" + LoggingNavigationDelegate::nameOf(rootOf(vc)) + ")");
    }
    // A tab may be a navigation controller or a plain controller. For the former this takes the
    // first controller in the stack, not the top one, so the name stays the same whatever is
    // pushed; the stack must not be empty.
    static Ref<UIViewController> rootOf(const Ref<UIViewController>& vc) {
        auto nav = std::dynamic_pointer_cast<UINavigationController>(vc);
        return nav ? nav->viewControllers().front() : vc;
    }
};

// Fixture for tabs that each wrap one logging controller in a navigation controller. Tests reach
// the tabs from outside through the tab bar controller and from inside through roots, and check
// drawing by reading single pixels of a rendered window.
class TabBarTest : public ControllersTest {
  protected:
    // Tabs of navigation controllers around controllers named `names`.
    Ref<UITabBarController> makeTabs(const std::vector<std::string>& names) {
        auto tabs = alloc<UITabBarController>();
        tabs->init();
        for (const auto& n : names) {
            auto root = controller(n);
            // Recorded in the same order as the tabs are added, so roots[i] is the first screen of
            // tab i as long as a test calls makeTabs once.
            roots.push_back(root);
            tabs->addChildViewController(navigation(root));
        }
        return tabs;
    }
    static UIImageRef solidImage(RGBA colour, UIImageRenderingMode mode) {
        // One opaque colour over 20 by 20 pixels, so a sample at the centre doesn't depend on
        // exact placement.
        std::vector<std::vector<RGBA>> rows(20, std::vector<RGBA>(20, colour));
        return UIImage::imageWithCGImage(rendertest::imageOf(rows))->imageWithRenderingMode(mode);
    }
    RenderedSurface renderScreen() {
        // Applies pending layout first, so the picture shows the latest changes.
        window->layoutIfNeeded();
        RenderOptions options;
        // At scale 1 a point is a pixel, so view coordinates can be used directly to look up
        // pixels.
        options.scale = 1;
        return Renderer::renderWindow(window, options);
    }

    std::vector<Ref<LoggingController>> roots;
};

TEST_F(TabBarTest, SwitchIsSynchronousAndReachesTheTopOfEachNavigation) {
    auto tabs = makeTabs({"A", "B"});
    // The log is empty after this call, as the exact list below has nothing of A's own first
    // appearance.
    show(tabs);
    // Tabs never shown have not loaded, though they exist.
    EXPECT_TRUE(roots[0]->isViewLoaded());
    EXPECT_FALSE(roots[1]->isViewLoaded());

    tabs->setSelectedIndex(1);
    // Read without settling: the whole switch, did-callbacks included, is over when the setter
    // returns.
    EXPECT_EQ(events(), (Events{"A.willDisappear", "B.viewDidLoad", "B.willAppear",
                                "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // The tab is a navigation controller, yet the bar selects the item of the controller at its
    // root.
    EXPECT_EQ(tabs->tabBar()->selectedItem(), roots[1]->tabBarItem());
    // Each tab shows its first screen's item.
    ASSERT_EQ(tabs->tabBar()->buttons().size(), 2u);
    EXPECT_EQ(tabs->tabBar()->buttons()[0]->titleLabel()->text(), "A");
    EXPECT_EQ(tabs->tabBar()->buttons()[1]->titleLabel()->text(), "B");
    EXPECT_FALSE(roots[0]->view()->window()) << "the hidden tab's view leaves the screen";

    log->clear();
    tabs->setSelectedIndex(1);
    EXPECT_TRUE(events().empty()) << "selecting the shown tab again changes nothing";
}

TEST_F(TabBarTest, ViewTouchedBeforeItsTabShowsLoadsOnce) {
    auto tabs = makeTabs({"A", "B"});
    show(tabs);
    // A reply fills the second tab's list before the user ever opens it.
    roots[1]->view()->setTag(3);
    EXPECT_EQ(events(), (Events{"B.viewDidLoad"}));
    log->clear();
    // Only the appearance is left to report; a second viewDidLoad here would mean that the view
    // touched earlier was thrown away and built again.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(events(),
              (Events{"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
}

TEST_F(TabBarTest, TapOnAnItemSelectsItUnlessTheDelegateRefuses) {
    auto tabs = makeTabs({"A", "B", "C"});
    auto delegate = alloc<LoggingTabsDelegate>();
    delegate->log = log;
    delegate->refuse = "C";
    tabs->setDelegate(delegate);
    show(tabs);
    // A copy of the list, so the buttons stay valid across the taps.
    const auto buttons = tabs->tabBar()->buttons();
    ASSERT_EQ(buttons.size(), 3u);

    finger.tap(centerOf(buttons[1]));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // The delegate is told last, after the switch has completed.
    EXPECT_EQ(events(), (Events{"A.willDisappear", "B.viewDidLoad", "B.willAppear",
                                "A.didDisappear", "B.didAppear", "delegate.didSelect(B)"}));
    log->clear();
    finger.tap(centerOf(buttons[2]));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // A refusal stops the tap before C loads its view and before didSelect is sent, so B stays
    // selected and nothing is heard.
    EXPECT_TRUE(events().empty());
}

TEST_F(TabBarTest, BadgesAreRedPillsWithTheirText) {
    auto tabs = makeTabs({"A", "B", "C"});
    show(tabs);
    // Set after the tabs are on screen, so this also covers updating a bar that is already
    // showing. The last entry has no value and must produce no badge view.
    const std::optional<std::string> values[] = {"3", "99+", std::nullopt};
    // Set by each tab's first screen, as the chats tab does.
    for (size_t i = 0; i < 3; ++i) roots[i]->tabBarItem()->setBadgeValue(values[i]);
    auto surface = renderScreen();
    const auto& buttons = tabs->tabBar()->buttons();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& badge = buttons[i]->badgeView();
        if (!values[i]) {
            EXPECT_EQ(badge, nullptr);
            continue;
        }
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->label()->text(), *values[i]);
        // Converting to a null view gives window coordinates, which match the rendered surface.
        const CGRect r = badge->convertRectToView(badge->bounds(), nullptr);
        // The pill's left end, clear of its text.
        const RGBA p = pixel(surface.get(), int(r.origin.x + 4), int(CGRectGetMidY(r)));
        EXPECT_TRUE(near(p, RGBA{255, 59, 48, 255}, 3)) << p;
        EXPECT_EQ(r.size.height, 18);
    }
    // The height is fixed at 18 while the width grows with the text, so "99+" makes a wider pill
    // than "3".
    EXPECT_GT(buttons[1]->badgeView()->frame().size.width,
              buttons[0]->badgeView()->frame().size.width);
    // Cleared badges go.
    roots[0]->tabBarItem()->setBadgeValue(std::nullopt);
    // Removed as soon as the value is cleared, without another layout or render.
    EXPECT_EQ(buttons[0]->badgeView(), nullptr);
}

TEST_F(TabBarTest, OriginalImagesKeepTheirColoursTemplatesTakeTheTint) {
    auto tabs = makeTabs({"A", "B"});
    tabs->tabBar()->setTintColor(UIColor(0, 1, 0, 1));
    auto original = roots[0]->tabBarItem();
    // Blue when unselected and red when selected, neither of them the green tint, so a wrongly
    // tinted image would show up.
    original->setImage(solidImage(kBlue, UIImageRenderingMode::AlwaysOriginal));
    original->setSelectedImage(solidImage(kRed, UIImageRenderingMode::AlwaysOriginal));
    auto tinted = roots[1]->tabBarItem();
    // In a tab bar the automatic mode draws the image as a template: only its shape counts and its
    // own blue must not appear.
    tinted->setImage(solidImage(kBlue, UIImageRenderingMode::Automatic));
    tinted->setTitleTextAttributes({{NSForegroundColorAttributeName, UIColor(0, 0, 1, 1)}},
                                   UIControlState::Normal);
    show(tabs);
    auto surface = renderScreen();
    const auto& buttons = tabs->tabBar()->buttons();
    // Captures the surface variable by reference, so after the second render the same lambda reads
    // the new picture.
    auto imageCentre = [&](size_t i) {
        const CGRect r = buttons[i]->convertRectToView(buttons[i]->imageFrame(), nullptr);
        return pixel(surface.get(), int(CGRectGetMidX(r)), int(CGRectGetMidY(r)));
    };
    EXPECT_TRUE(near(imageCentre(0), kRed, 2)) << "selected, original: " << imageCentre(0);
    // An unselected template is drawn in grey, not in the tint.
    EXPECT_TRUE(near(imageCentre(1), RGBA{153, 153, 153, 255}, 3))
        << "unselected template: " << imageCentre(1);
    // The title colour set for the normal state wins on the unselected tab, while the selected
    // title with no attributes takes the tint.
    EXPECT_EQ(buttons[1]->titleLabel()->textColor(), UIColor(0, 0, 1, 1));
    EXPECT_EQ(buttons[0]->titleLabel()->textColor(), UIColor(0, 1, 0, 1));

    // The two tabs change roles: the first falls back to its unselected blue, and the second now
    // takes the green tint.
    tabs->setSelectedIndex(1);
    surface = renderScreen();
    EXPECT_TRUE(near(imageCentre(0), kBlue, 2)) << imageCentre(0);
    EXPECT_TRUE(near(imageCentre(1), kGreen, 2)) << imageCentre(1);
}

TEST_F(TabBarTest, PushedScreenThatHidesTheBottomBarAndTheHiddenFlagBothHideIt) {
    auto tabs = makeTabs({"A"});
    // The screens are white and the bar is not, so the pixel at (187, 660) tells whether the bar
    // is drawn there. The bar covers y from 618 to 667, that is 667 - 49 to the screen's edge.
    roots[0]->view()->setBackgroundColor(UIColor(1, 1, 1, 1));
    show(tabs);
    const auto& bar = tabs->tabBar();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 618, 375, 49));

    auto nav = std::static_pointer_cast<UINavigationController>(tabs->viewControllers()[0]);
    auto detail = controller("D");
    // Set before the push, as the flag describes how this controller is to be pushed.
    detail->setHidesBottomBarWhenPushed(true);
    detail->view()->setBackgroundColor(UIColor(1, 1, 1, 1));
    nav->pushViewController(detail, false);
    settle();
    EXPECT_GE(bar->frame().origin.y, 667) << "below the screen's edge";
    EXPECT_TRUE(near(pixel(renderScreen().get(), 187, 660), kWhite, 2));

    // With the flagged controller off the stack the bar must return to its old frame and be drawn
    // again.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 618, 375, 49));
    EXPECT_FALSE(near(pixel(renderScreen().get(), 187, 660), kWhite, 2));

    // The second way: the bar's own hidden flag, with no push involved, uncovers the white
    // content.
    bar->setHidden(true);
    EXPECT_TRUE(near(pixel(renderScreen().get(), 187, 660), kWhite, 2));
}

TEST_F(TabBarTest, PictureOfANavigationInsideTabs) {
    auto tabs = makeTabs({"佐维", "佐友", "我的"});
    for (const auto& c : tabs->viewControllers()) {
        auto nav = std::static_pointer_cast<UINavigationController>(c);
        // Dividing by 255.0 matters: with integers each component would come out as 0.
        nav->navigationBar()->setBarTintColor(UIColor(0x2B / 255.0, 0x2F / 255.0, 0x41 / 255.0, 1));
        nav->navigationBar()->setTintColor(UIColor(1, 1, 1, 1));
        // Opaque, so that the bar's colour is drawn unmixed and can be compared with the exact
        // components below.
        nav->navigationBar()->setTranslucent(false);
        nav->navigationBar()->setTitleTextAttributes(
            {{NSForegroundColorAttributeName, UIColor(1, 1, 1, 1)}});
    }
    tabs->tabBar()->setTintColor(UIColor(0x68 / 255.0, 0xBB / 255.0, 0x1E / 255.0, 1));
    for (const auto& r : roots) r->view()->setBackgroundColor(UIColor(1, 1, 1, 1));
    // Here the badge is set through the navigation controller's item, where the badge test goes
    // through the root's.
    tabs->viewControllers()[0]->tabBarItem()->setBadgeValue("3");
    tabs->viewControllers()[1]->tabBarItem()->setBadgeValue("99+");
    show(tabs);
    auto nav = std::static_pointer_cast<UINavigationController>(tabs->viewControllers()[0]);
    auto detail = controller("详情");
    auto save = alloc<UIBarButtonItem>();
    save->initWithTitle("保存", UIBarButtonItemStyle::Plain);
    detail->navigationItem()->setRightBarButtonItem(save);
    detail->view()->setBackgroundColor(UIColor(0.95, 0.95, 0.95, 1));
    nav->pushViewController(detail, false);
    settle();
    // Written before the pixel checks, so the picture is there to look at even if one of them
    // fails.
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("navigation-in-tabs.png")));
    // The bar's colour under the status bar and in the bar.
    auto surface = renderScreen();
    // y = 5 lies within the 20 points of the status bar; (300, 30) lies in the bar itself, to the
    // right of the centred title.
    EXPECT_TRUE(near(pixel(surface.get(), 187, 5), RGBA{0x2B, 0x2F, 0x41, 255}, 2));
    EXPECT_TRUE(near(pixel(surface.get(), 300, 30), RGBA{0x2B, 0x2F, 0x41, 255}, 2));
}

}  // namespace
}  // namespace vctest
