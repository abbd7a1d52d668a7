#include "UIKit/UIScreen.h"

#include <array>
#include <atomic>

#include "Core/Runtime.h"
#include "UIKit/Graphics/UIGraphics.h"

namespace platform {
namespace {

constexpr std::array<const ScreenPreset*, 5> kPresets{
    &Screen375x667, &Screen375x812, &Screen414x896, &Screen414x896x3, &Screen414x736};

struct ScreenPresetState {
    std::atomic<const ScreenPreset*> current{&Screen375x667};
};

std::atomic<const ScreenPreset*>& currentSlot() {
    return Runtime::current().slot<ScreenPresetState>().current;
}

}  // namespace

const ScreenPreset* screenPresetNamed(std::string_view name) {
    for (const auto* p : kPresets)
        if (p->name == name) return p;
    return nullptr;
}

const ScreenPreset& currentScreenPreset() {
    return *currentSlot().load();
}

void setCurrentScreenPreset(const ScreenPreset& preset) {
    // Keep a pointer to the table entry, so the preset outlives the caller's copy.
    const ScreenPreset* stored = screenPresetNamed(preset.name);
    currentSlot().store(stored ? stored : &Screen375x667);
    // Image contexts of scale 0 draw at the screen's scale.
    detail::setImageContextScreenScale(currentScreenPreset().scale);
}

namespace testing {
void setScreen(const ScreenPreset& preset) {
    setCurrentScreenPreset(preset);
}
}  // namespace testing

}  // namespace platform

Ref<UIScreen> UIScreen::mainScreen() {
    // Stateless: every value reads the current preset.
    static const Ref<UIScreen> screen = alloc<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    const auto& p = preset();
    return CGRectMake(0, 0, p.width, p.height);
}

CGFloat UIScreen::scale() const {
    return preset().scale;
}

UIScreenMode UIScreen::currentMode() const {
    return {preset().pixelSize()};
}
