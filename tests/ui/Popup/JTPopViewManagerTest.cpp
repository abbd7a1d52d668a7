// The popup stack: registration order, double shows, closing newest first,
// stacking on the key window, and no registration without a key window.
#include "ui/Popup/JTPopViewManager.h"

#include <map>
#include <sstream>

#include "PopupTestSupport.h"
#include "UIKit/UIApplication.h"
#include "ui/Popup/JTPopViewManagerBaseView.h"

// A popup that writes "<name>" into a shared list when it leaves its back
// view, so a test sees the order in which popups were closed.
class NamedPopup : public JTPopViewManagerBaseView {
    PF_CLASS(NamedPopup, JTPopViewManagerBaseView)
  public:
    std::string name;
    std::shared_ptr<std::string> closed;
    void didMoveToSuperview() override {
        if (!superview() && closed) *closed += name;
    }
};

namespace popuptest {
namespace {

class JTPopViewManagerTest : public PopupTest {
  public:
    Ref<NamedPopup> popup(char name) {
        auto& p = popups[name];
        if (!p) {
            p = alloc<NamedPopup>();
            p->initWithFrame(CGRectMake(0, 0, 100, 50));
            p->name = std::string(1, name);
            p->closed = closed;
        }
        return p;
    }
    // Runs a script: "A" shows popup A, "a" closes it, "*" closes all.
    void run(const std::string& script) {
        std::istringstream in(script);
        std::string op;
        while (in >> op) {
            const char c = op[0];
            if (c == '*')
                JTPopViewManager::sharePopViewManager()->closeAllPopWindow();
            else if (std::isupper(static_cast<unsigned char>(c)))
                popup(c)->jt_showPopView();
            else
                popup(char(std::toupper(static_cast<unsigned char>(c))))->jt_closePopView();
        }
    }
    static std::string registry() {
        std::string names;
        for (const auto& v : JTPopViewManager::sharePopViewManager()->popViews())
            names += std::static_pointer_cast<NamedPopup>(v)->name;
        return names;
    }
    // The popups whose back views lie on the window, back to front.
    std::string onWindow() {
        std::string names;
        for (const auto& sub : window->subviews())
            for (const auto& [name, p] : popups)
                if (p->backView() == sub && p->superview() == sub) names += name;
        return names;
    }

    std::map<char, Ref<NamedPopup>> popups;
    std::shared_ptr<std::string> closed = std::make_shared<std::string>();
};

TEST_F(JTPopViewManagerTest, ScriptsOfShowsAndCloses) {
    struct Row {
        const char* script;
        const char* registered;  // oldest first
        const char* onWindow;    // back to front
        const char* closed;      // in closing order
    };
    const Row rows[] = {
        {"", "", "", ""},
        {"A", "A", "A", ""},
        {"A a", "", "", "A"},
        {"A A", "AA", "A", ""},     // listed twice, placed once
        {"A A a", "", "", "A"},     // one close takes both entries
        {"A B", "AB", "AB", ""},    // the newer lies on top
        {"A B a", "B", "B", "A"},   // the other stays shown and registered
        {"A B *", "", "", "BA"},    // newest first
        {"A B A *", "", "", "AB"},  // a popup listed twice closes once
        {"*", "", "", ""},          // nothing to close
        {"b", "", "", ""},          // closing one never shown changes nothing
        {"A a A", "A", "A", "A"},   // a closed popup can be shown again
        {"A B C b *", "", "", "BCA"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        run(r.script);
        EXPECT_EQ(registry(), r.registered);
        EXPECT_EQ(onWindow(), r.onWindow);
        EXPECT_EQ(*closed, r.closed);
        EXPECT_EQ(JTPopViewManager::sharePopViewManager()->isShowPopView(), *r.registered != 0);
        run("*");
        closed->clear();
    }
}

TEST_F(JTPopViewManagerTest, TheBackViewTakesTheWindowsBoundsWhenShown) {
    auto a = popup('A');
    EXPECT_EQ(a->backView()->frame(), CGRectZero);
    EXPECT_EQ(a->backView()->backgroundColor(), UIColor::clearColor());
    a->jt_showPopView();
    EXPECT_EQ(a->backView()->frame(), window->bounds());
    EXPECT_EQ(a->backView()->superview(), window);
    EXPECT_EQ(a->superview(), a->backView());
    // Shown later, a second popup lies in front of the first one's dim.
    auto b = popup('B');
    b->jt_showPopView();
    EXPECT_EQ(window->subviews().back(), b->backView());
    // Not resized afterwards.
    window->setFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(a->backView()->frame(), CGRectMake(0, 0, 375, 667));
}

TEST(JTPopViewManagerNoWindowTest, WithoutAKeyWindowNothingIsShownOrRegistered) {
    platform::testing::Harness harness;
    auto popup = alloc<NamedPopup>();
    popup->initWithFrame(CGRectMake(0, 0, 100, 50));
    auto manager = JTPopViewManager::sharePopViewManager();
    EXPECT_FALSE(manager->isShowPopView());
    popup->jt_showPopView();
    EXPECT_FALSE(manager->isShowPopView());
    EXPECT_EQ(popup->superview(), nullptr);
    EXPECT_EQ(popup->backView()->superview(), nullptr);

    // Once there is a key window, the same popup shows.
    auto window = alloc<UIWindow>();
    window->init();
    window->makeKeyAndVisible();
    popup->jt_showPopView();
    EXPECT_TRUE(manager->isShowPopView());
    EXPECT_EQ(popup->backView()->superview(), window);
    popup->jt_closePopView();
    EXPECT_FALSE(manager->isShowPopView());
}

}  // namespace
}  // namespace popuptest
