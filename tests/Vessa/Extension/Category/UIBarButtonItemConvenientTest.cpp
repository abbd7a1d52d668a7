// The bar-item builders: a button from three image names sized by the
// normal one, and a button styled by an appearance dictionary, with the
// caller-contract checks the dictionary form makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Core/NSAssertionHandler.h"
#include "Testing/Harness.h"
#include "platform/Render/RenderTestSupport.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"
#include "Vessa/Extension/Category/UIBarButtonItemConvenient.h"
#include "ui/Category/UIColorHex.h"

namespace {

class Target : public NSObject {
    PF_CLASS(Target, NSObject)
  public:
    void pressed(UIButton*) { ++presses; }
    int presses = 0;
};

class BarItemBuilderTest : public ::testing::Test {
  protected:
    // The resource folder is found through an environment variable shared by the whole process, so
    // the old value is kept for TearDown to put back. The harness is a member, so it already
    // exists when its home is asked for here.
    void SetUp() override {
        // The app's images in a resource folder of the sandbox.
        if (const char* old = std::getenv("PHONECLIENT_RESOURCES")) savedResources = old;
        resources = harness.home() + "/res";
        std::filesystem::create_directories(resources + "/images");
        // The pinned fonts, in case this is the first text the process lays out.
        std::filesystem::create_directory_symlink(
            std::filesystem::absolute(rendertest::repositoryRoot() / "resources" / "fonts"),
            resources + "/fonts");
        ::setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
        target = alloc<Target>();
    }
    // Draws a plain red bitmap of the given size and saves it under a name without extension, as
    // the builder is given it. The ASSERT checks leave only this helper when they fail; the
    // calling test carries on.
    void writeImage(const std::string& name, CGSize size) {
        UIGraphicsBeginImageContext(size);
        UIColor::redColor().setFill();
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
        auto image = UIImage::imageWithCGImage(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
        const auto png = UIImagePNGRepresentation(image);
        ASSERT_TRUE(png);
        ASSERT_TRUE(png->writeToFile(resources + "/images/" + name + ".png", true));
    }
    void TearDown() override {
        // An unset variable and an empty one are different states, so a variable that was absent
        // before the test is removed again.
        if (savedResources) {
            ::setenv("PHONECLIENT_RESOURCES", savedResources->c_str(), 1);
        } else {
            ::unsetenv("PHONECLIENT_RESOURCES");
        }
    }
    static Ref<UIButton> buttonOf(const Ref<UIBarButtonItem>& item) {
        return cast<UIButton>(item->customView());
    }
    // Hands over the recorded descriptions and empties the recorder, so a call reports only what
    // was recorded since the last one. The table of broken contracts needs this: without the
    // clearing, a row would also see the failures of the rows before it.
    std::vector<std::string> takeFailures() {
        std::vector<std::string> out;
        for (const auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }

    // Members are destroyed in reverse order, so the harness, declared first, is still there when
    // the target is released.
    platform::testing::Harness harness;
    std::string resources;
    std::optional<std::string> savedResources;
    Ref<Target> target;
};

TEST_F(BarItemBuilderTest, IconItemTakesTheNormalImagesSize) {
    writeImage("bar_add", CGSizeMake(22, 18));
    writeImage("bar_add_high", CGSizeMake(30, 30));
    struct Row {
        const char* normal;
        CGSize size;
    };
    // The highlighted image is 30 by 30, unlike the normal one, so a frame taken from the wrong
    // image would show. In the second row the normal image does not exist: the frame shrinks to
    // zero by zero, yet the button keeps its highlighted image and its action.
    const Row rows[] = {{"bar_add", {22, 18}}, {"missing_icon", {0, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.normal);
        auto item =
            itemWithIcon(r.normal, "bar_add_high", "missing_disabled", target, &Target::pressed);
        auto button = buttonOf(item);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->buttonType(), UIButtonType::Custom);
        EXPECT_EQ(button->frame(), CGRectMake(0, 0, r.size.width, r.size.height));
        EXPECT_TRUE(button->backgroundImageForState(UIControlState::Highlighted));
        EXPECT_EQ(button->backgroundImageForState(UIControlState::Highlighted)->size(),
                  CGSizeMake(30, 30));
        // The target is shared by both rows and its count keeps growing, so the check is on the
        // difference.
        const int before = target->presses;
        button->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
        EXPECT_EQ(target->presses, before + 1);
    }
}

// The colour of the middle pixel of a state's background image.
UIColor middleColour(const Ref<UIButton>& button, UIControlState state) {
    const auto image = button->backgroundImageForState(state);
    if (!image || !image->CGImage()) return UIColor::clearColor();
    const auto& cg = *image->CGImage();
    // Pixels lie row by row, so the middle one is at half the height times the width plus half the
    // width. A 60 by 30 pixel bitmap gives 15 * 60 + 30 = 930.
    const uint32_t p = cg.argb32()[(cg.height() / 2) * cg.width() + cg.width() / 2];
    const double a = (p >> 24 & 0xFF) / 255.0;
    // The channels are taken as multiplied by alpha and divided by it to get the plain colour
    // back: alpha 128 with red 64 gives 0.251 / 0.502, about 0.5. A fully clear pixel gives zero,
    // which avoids a division by zero.
    auto ch = [&](int shift) { return a > 0 ? (p >> shift & 0xFF) / 255.0 / a : 0.0; };
    return UIColor(ch(16), ch(8), ch(0), a);
}

bool near(const UIColor& x, const UIColor& y) {
    const auto a = x.CGColor().rgba(), b = y.CGColor().rgba();
    // One 8-bit step of slack per channel, alpha included, since a colour loses precision in the
    // bitmap: 0.5 comes back as 127/255 or 128/255, about 0.002 off and well inside 1/255.
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > 1.0 / 255) return false;
    return true;
}

TEST_F(BarItemBuilderTest, AppearanceStylesEveryState) {
    // Colours are given both as HTML strings and as UIColor objects, for titles and for
    // backgrounds, so both forms are tried on both paths.
    const BarItemAppearance appearance{
        {std::string(BarItemSize), CGSizeMake(60, 30)},
        {std::string(BarItemTitleNormal), std::string("完成")},
        {std::string(BarItemTitleHighlighted), std::string("完成中")},
        {std::string(BarItemTitleDisabled), std::string("不可用")},
        {std::string(BarItemTitleFont), UIFont::systemFontOfSize(15)},
        {std::string(BarItemTitleColorNormal), std::string("#FFFFFF")},
        {std::string(BarItemTitleColorHighlighted), UIColor(0, 0, 1, 1)},
        {std::string(BarItemBgColorNormal), std::string("#07C160")},
        {std::string(BarItemBgColorDisabled), UIColor(0.5, 0.5, 0.5, 1)},
        {std::string(BarItemCornerRadius), 4.0},
    };
    auto button = buttonOf(itemWithAppearance(appearance, target, &Target::pressed));
    ASSERT_TRUE(button);
    EXPECT_TRUE(takeFailures().empty());
    EXPECT_EQ(button->bounds(), CGRectMake(0, 0, 60, 30));
    EXPECT_EQ(button->titleForState(UIControlState::Normal), "完成");
    EXPECT_EQ(button->titleForState(UIControlState::Highlighted), "完成中");
    EXPECT_EQ(button->titleForState(UIControlState::Disabled), "不可用");
    EXPECT_EQ(button->titleLabel()->font(), UIFont::systemFontOfSize(15));
    EXPECT_TRUE(near(button->titleColorForState(UIControlState::Normal), UIColor(1, 1, 1, 1)));
    EXPECT_TRUE(near(button->titleColorForState(UIControlState::Highlighted), UIColor(0, 0, 1, 1)));
    EXPECT_TRUE(
        near(middleColour(button, UIControlState::Normal), colorWithHTMLPattern("#07C160")));
    EXPECT_TRUE(near(middleColour(button, UIControlState::Disabled), UIColor(0.5, 0.5, 0.5, 1)));
    const auto image = button->backgroundImageForState(UIControlState::Normal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(60, 30));
    EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 4);
    // A corner radius brings clipping with it, because the square background image would otherwise
    // show outside the rounded corners.
    EXPECT_TRUE(button->clipsToBounds());
    button->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
    EXPECT_EQ(target->presses, 1);
}

TEST_F(BarItemBuilderTest, WithoutOptionalKeysTheButtonIsPlain) {
    const BarItemAppearance appearance{{std::string(BarItemSize), CGSizeMake(44, 44)},
                                       {std::string(BarItemTitleNormal), std::string("取消")}};
    auto button = buttonOf(itemWithAppearance(appearance, target, &Target::pressed));
    ASSERT_TRUE(button);
    EXPECT_TRUE(takeFailures().empty());
    EXPECT_FALSE(button->backgroundImageForState(UIControlState::Normal));
    EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 0);
    EXPECT_FALSE(button->clipsToBounds());
}

TEST_F(BarItemBuilderTest, BrokenContractsAreReportedAndSurvived) {
    const BarItemAppearanceValue size = CGSizeMake(40, 20);
    const BarItemAppearanceValue title = std::string("好");
    struct Row {
        const char* name;
        std::optional<BarItemAppearance> appearance;
        std::vector<std::string> failures;
    };
    // One failure per row and no more: a missing dictionary is reported once, without further
    // reports for the size and title it also lacks. In the last two rows, 3.0 and a CGSize are
    // values the dictionary can hold but not colours, and the message names the key concerned.
    const Row rows[] = {
        {"no dictionary", std::nullopt, {"Invalid parameter not satisfying: appearance"}},
        {"no size",
         BarItemAppearance{{std::string(BarItemTitleNormal), title}},
         {"Invalid parameter not satisfying: [appearance objectForKey:BarItemSize]"}},
        {"no title",
         BarItemAppearance{{std::string(BarItemSize), size}},
         {"Invalid parameter not satisfying: [appearance objectForKey:BarItemTitleNormal]"}},
        {"title colour of the wrong type",
         BarItemAppearance{{std::string(BarItemSize), size},
                           {std::string(BarItemTitleNormal), title},
                           {std::string(BarItemTitleColorNormal), 3.0}},
         {"BarItemTitleColorNormal的对象类型不对, 必须是 NSString 或 UIColor "}},
        {"background colour of the wrong type",
         BarItemAppearance{{std::string(BarItemSize), size},
                           {std::string(BarItemTitleNormal), title},
                           {std::string(BarItemBgColorHighlighted), CGSizeMake(1, 1)}},
         {"BarItemBgColorHighlighted的对象类型不对, 必须是 NSString 或 UIColor "}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto item = itemWithAppearance(r.appearance, target, &Target::pressed);
        // A broken contract is recorded but does not stop the builder: even with no dictionary the
        // caller gets an item with a button in it.
        ASSERT_TRUE(item);
        ASSERT_TRUE(buttonOf(item));
        EXPECT_EQ(takeFailures(), r.failures);
    }
}

}  // namespace
