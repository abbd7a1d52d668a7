/*
 * Stores an event's touches and timestamp, replacing whatever it held before.
 */
#include "UIKit/UIEvent.h"

#include "UIKit/UITouch.h"

UIEvent::~UIEvent() = default;

void UIEvent::initWithTouches(std::vector<Ref<UITouch>> touches, double timestamp) {
    touches_ = std::move(touches);
    timestamp_ = timestamp;
}
