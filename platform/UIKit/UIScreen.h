#pragma once
// The screen. Its size, scale and the insets derived from it come from one
// preset, so every "× W/375", "H ≥ 812" and safe-area rule reads the same
// values. The default is a 375 × 667 point phone at scale 2.
#include <string_view>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/Graphics/UIGeometry.h"

namespace platform {

struct ScreenPreset {
    std::string_view name;  // "375x667", as the --screen option spells it
    CGFloat width = 0;      // points
    CGFloat height = 0;
    CGFloat scale = 1;
    CGFloat statusBarHeight = 0;
    UIEdgeInsets safeArea;  // portrait: top and bottom only
    CGFloat navBarBottom = 0;
    CGFloat tabBarHeight = 0;  // including the bottom inset
    CGFloat keyboardHeight = 0;

    CGSize pixelSize() const { return CGSizeMake(width * scale, height * scale); }
    friend bool operator==(const ScreenPreset& a, const ScreenPreset& b) {
        return a.name == b.name;
    }
};

inline constexpr ScreenPreset Screen375x667{"375x667", 375, 667, 2, 20, {20, 0, 0, 0}, 64, 49, 260};
inline constexpr ScreenPreset Screen375x812{"375x812",      375, 812, 3,  44,
                                            {44, 0, 34, 0}, 88,  83,  336};
inline constexpr ScreenPreset Screen414x896{"414x896",      414, 896, 2,  44,
                                            {44, 0, 34, 0}, 88,  83,  346};
inline constexpr ScreenPreset Screen414x896x3{"414x896x3",    414, 896, 3,  44,
                                              {44, 0, 34, 0}, 88,  83,  346};
inline constexpr ScreenPreset Screen414x736{"414x736", 414, 736, 3, 20, {20, 0, 0, 0}, 64, 49, 271};

// The preset called `name` ("375x812"), or nullptr.
const ScreenPreset* screenPresetNamed(std::string_view name);
// The preset the screen shows now.
const ScreenPreset& currentScreenPreset();
// Chooses the preset for the run (the --screen option). Only the five
// presets above exist; anything else chooses the default.
void setCurrentScreenPreset(const ScreenPreset& preset);

namespace testing {
// Chooses the preset until the test ends (the harness puts the default back).
void setScreen(const ScreenPreset& preset);
}  // namespace testing

}  // namespace platform

struct UIScreenMode {
    CGSize size;  // pixels
};

class UIScreen : public NSObject {
    PF_CLASS(UIScreen, NSObject)
  public:
    UIScreen() = default;
    static Ref<UIScreen> mainScreen();

    // (0, 0, width, height) in points.
    CGRect bounds() const;
    CGFloat scale() const;
    CGFloat nativeScale() const { return scale(); }
    UIScreenMode currentMode() const;
    const platform::ScreenPreset& preset() const { return platform::currentScreenPreset(); }
};
