#pragma once
// Impact haptics. Nothing is felt here: each impact is recorded, so tests
// can see that a screen gave its feedback (platform::testing::Haptics).
#include <cstdint>
#include <vector>

#include "Core/NSObject.h"

enum class UIImpactFeedbackStyle : int64_t { Light = 0, Medium = 1, Heavy = 2 };

class UIImpactFeedbackGenerator : public NSObject {
    PF_CLASS(UIImpactFeedbackGenerator, NSObject)
  public:
    UIImpactFeedbackGenerator() = default;
    ~UIImpactFeedbackGenerator() override;

    void initWithStyle(UIImpactFeedbackStyle style);
    UIImpactFeedbackStyle style() const { return style_; }

    // Readies the engine on a device; here it only records that it was asked.
    void prepare();
    void impactOccurred();

  private:
    UIImpactFeedbackStyle style_ = UIImpactFeedbackStyle::Medium;
};

namespace platform::testing {
// What the haptics engine was asked for in this process. Tests clear it
// when they begin.
class Haptics {
  public:
    static Haptics& shared();

    // Styles of every impact, oldest first.
    const std::vector<UIImpactFeedbackStyle>& impacts() const { return impacts_; }
    int64_t prepareCount() const { return prepares_; }
    void clear();

  private:
    friend class ::UIImpactFeedbackGenerator;
    std::vector<UIImpactFeedbackStyle> impacts_;
    int64_t prepares_ = 0;
};
}  // namespace platform::testing
