// Impact feedback is recorded per style, in order, and only from the main
// thread.
#include <thread>

#include "TouchTestSupport.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImpactFeedbackGenerator.h"

using namespace touchtest;

namespace {

class HapticsTest : public TouchTest {
  protected:
    // The recorder is shared between tests, so it is cleared on both sides of each one: earlier
    // impacts do not count here, and none are left behind.
    HapticsTest() { platform::testing::Haptics::shared().clear(); }
    ~HapticsTest() override { platform::testing::Haptics::shared().clear(); }
};

TEST_F(HapticsTest, ImpactsAreRecordedWithTheirStyle) {
    using S = UIImpactFeedbackStyle;
    struct Case {
        std::vector<S> styles;
    };
    const Case cases[] = {{{}}, {{S::Light}}, {{S::Heavy, S::Medium, S::Heavy}}};
    for (const auto& c : cases) {
        // Each turn starts from zero, since the checks below are for this case alone.
        platform::testing::Haptics::shared().clear();
        for (S style : c.styles) {
            auto g = alloc<UIImpactFeedbackGenerator>();
            g->initWithStyle(style);
            g->prepare();
            g->impactOccurred();
        }
        EXPECT_EQ(platform::testing::Haptics::shared().impacts(), c.styles);
        // Each generator is prepared once, so the count equals the number of styles; an impact
        // adds nothing to it.
        EXPECT_EQ(platform::testing::Haptics::shared().prepareCount(),
                  static_cast<int64_t>(c.styles.size()));
    }
}

// A control whose action gives a light impact, as a like button would.
class Liker : public NSObject {
    PF_CLASS(Liker, NSObject)
  public:
    // A lambda called on the spot, because alloc and initWithStyle are two steps and a member
    // initialiser takes one expression.
    Ref<UIImpactFeedbackGenerator> generator = [] {
        auto g = alloc<UIImpactFeedbackGenerator>();
        g->initWithStyle(UIImpactFeedbackStyle::Light);
        return g;
    }();
    void liked() { generator->impactOccurred(); }
};

TEST_F(HapticsTest, TapOnAControlGivesItsImpactOnlyWhenLiftedInside) {
    auto button = alloc<UIControl>();
    button->initWithFrame(CGRectMake(0, 0, 44, 44));
    window->addSubview(button);
    auto liker = alloc<Liker>();
    button->addTarget(liker, &Liker::liked, UIControlEvents::TouchUpInside);

    // Lifted outside the 44 pt button, this touch does not send TouchUpInside, the one event that
    // has an action here.
    finger.drag({CGPointMake(10, 10), CGPointMake(200, 200)}, 0.05);
    EXPECT_TRUE(platform::testing::Haptics::shared().impacts().empty());
    finger.tap(CGPointMake(10, 10));
    EXPECT_EQ(platform::testing::Haptics::shared().impacts(),
              std::vector<UIImpactFeedbackStyle>{UIImpactFeedbackStyle::Light});
}

TEST_F(HapticsTest, OffTheMainThreadNothingIsRecorded) {
    auto g = alloc<UIImpactFeedbackGenerator>();
    // Joined at once, so g outlives the thread that borrows it and the checks run after the call.
    std::thread([&] { g->impactOccurred(); }).join();
    EXPECT_TRUE(platform::testing::Haptics::shared().impacts().empty());
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    // The failure was expected; clearing it keeps it from carrying over into later tests.
    NSAssertionHandler::current().clearRecorded();
}

}  // namespace
