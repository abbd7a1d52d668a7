/*
 * Gives a new banner configuration its defaults and turns a scheme number into a pair of
 * background and text colours.
 */
#include "ui/Banner/JMNotifyViewConfig.h"

#include "UIKit/UIScreen.h"
#include "ui/Category/UIColorHex.h"

namespace {
struct Scheme {
    const char* background;
    const char* text;
};
constexpr Scheme kSchemes[] = {
    {"#d6e9c6", "#2B5408"},
    {"#f2dede", "#843534"},
    {"#fcf8e3", "#66512c"},
    {"#d9edf7", "#245269"},
};
}  // namespace

Ref<JMNotifyViewConfig> JMNotifyViewConfig::defaultNotifyConfig() {
    auto config = alloc<JMNotifyViewConfig>();
    config->init();
    return config;
}

JMNotifyViewConfig& JMNotifyViewConfig::init() {
    initNotifyConfig();
    return *this;
}

void JMNotifyViewConfig::initNotifyConfig() {
    notifyStyle_ = kStyleSpring;
    setBackgroundColorType(0);
    // Grows with the screen width: 16 at 375 points, 17.664 at 414.
    textSize_ = 16 * UIScreen::mainScreen()->bounds().size.width / 375;
    textLineSpace_ = 2;
    // Replaces the text colour scheme 0 set.
    textColor_ = UIColor::blackColor();
    notifyViewWaitDuration_ = 1.5;
}

void JMNotifyViewConfig::setBackgroundColorType(int64_t type) {
    // Stored before the range check, so after setting 7 the getter returns 7 while both colours
    // stay as they were.
    backgroundColorType_ = type;
    if (type < 0 || type >= static_cast<int64_t>(std::size(kSchemes))) return;
    backgroundColor_ = colorWithHexString(kSchemes[type].background);
    textColor_ = colorWithHexString(kSchemes[type].text);
}
