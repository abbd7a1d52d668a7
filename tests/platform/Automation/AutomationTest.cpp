// The touch injector: what each gesture sends, stamped on the virtual clock.
#include "../UIKit/Touches/TouchTestSupport.h"

using namespace touchtest;
using Strings = std::vector<std::string>;

namespace {

// Logs each touch as "<phase>@<ms since start> (x,y)".
class StampView : public UIView {
    PF_CLASS(StampView, UIView)
  public:
    Strings log;
    // The zero point of the logged stamps, in seconds on the virtual clock. It has to be set again
    // before each gesture whose stamps should count from 0.
    double start = 0;
    void touchesBegan(const std::vector<Ref<UITouch>>& t, UIEvent*) override { add("began", t); }
    void touchesMoved(const std::vector<Ref<UITouch>>& t, UIEvent*) override { add("moved", t); }
    void touchesEnded(const std::vector<Ref<UITouch>>& t, UIEvent*) override { add("ended", t); }
    void touchesCancelled(const std::vector<Ref<UITouch>>& t, UIEvent*) override {
        add("cancelled", t);
    }

  private:
    // Logs only the first touch of a delivery, which is enough for one finger. The time is rounded
    // to whole milliseconds, so 0.016 s reads 16 despite floating-point error, while the
    // coordinates are truncated.
    void add(const char* phase, const std::vector<Ref<UITouch>>& touches) {
        const auto& t = touches.front();
        const CGPoint p = t->locationInView(nullptr);
        log.push_back(std::string(phase) + "@" +
                      std::to_string(std::lround((t->timestamp() - start) * 1000)) + " (" +
                      std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")");
    }
};

class AutomationTest : public TouchTest {
  protected:
    // Runs as a member initializer, after the TouchTest base has been constructed, so the window
    // it adds the view to already exists.
    Ref<StampView> view = [this] {
        auto v = alloc<StampView>();
        v->initWithFrame(CGRectMake(0, 0, 300, 300));
        v->start = nowSeconds();
        window->addSubview(v);
        return v;
    }();
};

TEST_F(AutomationTest, GesturesOnTheVirtualClock) {
    struct Case {
        const char* name;
        std::function<void(platform::Automation&)> run;
        Strings touches;
        double elapsed;
    };
    const Case cases[] = {
        {"tap", [](auto& f) { f.tap(CGPointMake(5, 6)); }, {"began@0 (5,6)", "ended@0 (5,6)"}, 0},
        {"double_tap",
         [](auto& f) { f.doubleTap(CGPointMake(5, 6), 0.2); },
         {"began@0 (5,6)", "ended@0 (5,6)", "began@200 (5,6)", "ended@200 (5,6)"},
         0.2},
        {"long_press",
         [](auto& f) { f.longPress(CGPointMake(7, 8), 0.75); },
         {"began@0 (7,8)", "ended@750 (7,8)"},
         0.75},
        {"drag",
         [](auto& f) {
             // The first point goes down at once and each further point costs one interval: 2 ×
             // 0.016 = 0.032 s in all. The lift follows at the last point without another pause.
             f.drag({CGPointMake(0, 0), CGPointMake(10, 0), CGPointMake(20, 5)}, 0.016);
         },
         {"began@0 (0,0)", "moved@16 (10,0)", "moved@32 (20,5)", "ended@32 (20,5)"},
         0.032},
        {"cancel",
         [](auto& f) {
             f.touchDown(CGPointMake(1, 1));
             f.touchCancel();
         },
         {"began@0 (1,1)", "cancelled@0 (1,1)"},
         0},
    };
    for (const auto& c : cases) {
        view->log.clear();
        // The clock keeps running from row to row, so the zero point moves along and the expected
        // stamps can start at 0 each time.
        view->start = nowSeconds();
        c.run(finger);
        EXPECT_EQ(view->log, c.touches) << c.name;
        EXPECT_NEAR(nowSeconds() - view->start, c.elapsed, 1e-9) << c.name;
        EXPECT_EQ(finger.currentTouch(), nullptr) << c.name;
        platform::testing::advance(1);
    }
}

// The second touch down ends the first touch at its own place, (1,1), before the new one begins.
// The single touchUp then has only the second to end, so every began has its ended.
TEST_F(AutomationTest, TouchDownWhileDownLiftsTheFirstTouch) {
    finger.touchDown(CGPointMake(1, 1));
    finger.touchDown(CGPointMake(2, 2));
    finger.touchUp();
    EXPECT_EQ(view->log,
              (Strings{"began@0 (1,1)", "ended@0 (1,1)", "began@0 (2,2)", "ended@0 (2,2)"}));
}

}  // namespace
