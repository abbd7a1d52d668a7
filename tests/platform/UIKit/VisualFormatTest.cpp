// The visual format subset: good strings lay views out as they read, and
// anything outside the subset is logged and gives no constraints.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AutoLayoutTestSupport.h"

namespace {

using namespace uikittest;

// One layout case. All the strings in formats are applied to the same two views, and a and b are
// the frames expected afterwards in the coordinates of the 320 by 200 root. The name becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct GoodFormat {
    std::string name;
    std::vector<std::string> formats;
    CGRect a;
    CGRect b;
};

class VisualFormat : public UIKitTest, public ::testing::WithParamInterface<GoodFormat> {};

TEST_P(VisualFormat, LaysViewsOutAsTheStringReads) {
    const GoodFormat& c = GetParam();
    auto root = makeView(CGRectMake(0, 0, 320, 200), "root");
    auto a = constrainedSubview(root, "a");
    auto b = constrainedSubview(root, "b");
    // The keys are what the strings write in brackets. A name inside parentheses may be a view or
    // a metric: (==a) copies a size, (==margin) means 12.
    const std::map<std::string, Ref<UIView>> views{{"a", a}, {"b", b}};
    const std::map<std::string, CGFloat> metrics{{"margin", 12}};
    for (const auto& f : c.formats) {
        auto made = NSLayoutConstraint::constraintsWithVisualFormat(f, 0, metrics, views);
        ASSERT_FALSE(made.empty()) << f;
        for (const auto& k : made) EXPECT_FALSE(k->isActive()) << "returned, not activated";
        // The constraints come back inactive, so without this step the layout pass below would
        // have none of them to solve.
        NSLayoutConstraint::activateConstraints(made);
    }
    root->layoutIfNeeded();
    EXPECT_EQ(a->frame(), c.a);
    EXPECT_EQ(b->frame(), c.b);
}

// In the first case a ends at 10 + 50 = 60, so b starts at 65 and gets 320 - 10 - 65 = 245 points.
// In the last, b is 12 wide and ends 12 before the edge, so it starts at 296, and its top is 12 +
// 40 = 52.
INSTANTIATE_TEST_SUITE_P(Formats, VisualFormat,
                         ::testing::Values(GoodFormat{"gapsAndFixedWidth",
                                                      {"H:|-10-[a(==50)]-5-[b]-10-|",
                                                       "V:|-20-[a(==30)]", "V:|-20-[b(==a)]"},
                                                      CGRectMake(10, 20, 50, 30),
                                                      CGRectMake(65, 20, 245, 30)},
                                           GoodFormat{"flushAndEqualWidths",
                                                      {"H:|[a][b(==a)]|", "V:|[a]|", "V:|[b]|"},
                                                      CGRectMake(0, 0, 160, 200),
                                                      CGRectMake(160, 0, 160, 200)},
                                           GoodFormat{"defaultOrientationAndMetrics",
                                                      {"|-margin-[a]-margin-|",
                                                       "V:|-margin-[a(==40)]-0-[b(==10)]",
                                                       "H:[b(==margin)]-margin-|"},
                                                      CGRectMake(12, 12, 296, 40),
                                                      CGRectMake(296, 52, 12, 10)}),
                         [](const auto& info) { return info.param.name; });

class VisualFormatErrors : public UIKitTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(VisualFormatErrors, LogsAndGivesNothing) {
    auto root = makeView(CGRectMake(0, 0, 320, 200), "root");
    auto a = constrainedSubview(root, "a");
    auto b = constrainedSubview(root, "b");
    // This view is in the map but has no superview, so the string naming it fails on the edge bar,
    // not on an unknown name.
    auto orphan = makeView(CGRectZero, "orphan");
    const std::map<std::string, Ref<UIView>> views{{"a", a}, {"b", b}, {"orphan", orphan}};
    ::testing::internal::CaptureStderr();
    // The metrics are empty here, so a name used as a gap or size can only be a view's.
    auto made = NSLayoutConstraint::constraintsWithVisualFormat(GetParam(), 0, {}, views);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(made.empty());
    EXPECT_NE(log.find("Unable to parse constraint format"), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam()), std::string::npos) << log;
}

// Several strings are one step away from a good one: a dash without a number, a size without ==, a
// trailing gap, or two views with a space between them.
INSTANTIATE_TEST_SUITE_P(Strings, VisualFormatErrors,
                         ::testing::Values("", "H:|-[a]-|", "H:[a(>=50)]", "H:[a(50)]",
                                           "H:[missing]", "H:|-10-", "X:[a]", "H:[a]-10",
                                           "H:[a]|[b]", "H:[a]-unknown-[b]", "H:|[orphan]",
                                           "H:[a(==missing)]", "H:[a] [b]", "H:-5-[a]"));

}  // namespace
