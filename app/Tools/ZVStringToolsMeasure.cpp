// Text measurement of the string tools: the text engine measures unless a
// test installs its own measurer. Kept apart from the other string tools so
// they stay usable below the drawing layers.
#include <mutex>

#include "Core/Runtime.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"
#include "app/Tools/ZVStringTools.h"

namespace {
// The text engine: the system font of the size, line-fragment origins and
// the font's leading, as the measuring screens lay their labels out.
class TextEngineMeasurer : public ZVTextMeasurer {
  public:
    ZVTextSize boundingSize(const std::string& text, double fontSize, double maxWidth,
                            double maxHeight) override {
        const NSAttributes attributes{{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}};
        const CGRect box = boundingRectWithSize(
            text, CGSizeMake(maxWidth, maxHeight),
            NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, attributes);
        return {box.size.width, box.size.height};
    }
};

std::shared_ptr<ZVTextMeasurer> defaultMeasurer() {
    return std::make_shared<TextEngineMeasurer>();
}

struct MeasurerState {
    std::mutex mutex;
    std::shared_ptr<ZVTextMeasurer> measurer = defaultMeasurer();
};
MeasurerState& measurerState() {
    return platform::Runtime::current().slot<MeasurerState>();
}
std::shared_ptr<ZVTextMeasurer> currentMeasurer() {
    auto& s = measurerState();
    std::lock_guard lock(s.mutex);
    return s.measurer;
}
}  // namespace

void setZVTextMeasurer(std::shared_ptr<ZVTextMeasurer> measurer) {
    auto& s = measurerState();
    std::lock_guard lock(s.mutex);
    s.measurer = std::move(measurer);
}

double stringWithStirng(const std::optional<std::string>& text, double fontSize, double width) {
    auto measurer = currentMeasurer();
    if (!measurer) return 0;
    return measurer
        ->boundingSize(text.value_or(""), fontSize == 0 ? 14 : fontSize, width == 0 ? 20 : width,
                       kZVUnlimitedExtent)
        .height;
}

double textWidthWithStirng(const std::optional<std::string>& text, double fontSize, double height) {
    auto measurer = currentMeasurer();
    if (!measurer) return 0;
    return measurer
        ->boundingSize(text.value_or(""), fontSize == 0 ? 14 : fontSize, kZVUnlimitedExtent,
                       height == 0 ? 20 : height)
        .width;
}
