/*
 * Routes each text given to the KBMessage banner hook into a banner, styled by configure on a
 * configuration made anew for that notice.
 */
#include "ui/Banner/JMNotifyHook.h"

#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "ui/Banner/JMNotifyView.h"
#include "ui/Category/UIColorHex.h"

namespace JMNotifyHook {

void configure(JMNotifyViewConfig& config) {
    config.setNotifyStyle(JMNotifyViewConfig::kStyleBelowBar);
    config.setBackgroundColor(ColorWithHexString("#F7E3B7"));
    config.setTextSize(16);
    config.setTextColor(ColorWithHexString("#987137"));
    config.setTextLineSpace(4);
    config.setNotifyViewWaitDuration(2);
}

void install() {
    KBMessage::setBannerHook([](const std::string& text) {
        auto config = JMNotifyViewConfig::defaultNotifyConfig();
        configure(*config);
        // The null view makes showNotify look up the key window when the notice arrives, not at
        // install.
        JMNotifyView::showNotify(text, nullptr, config);
    });
}

void uninstall() {
    KBMessage::setBannerHook(nullptr);
}

}  // namespace JMNotifyHook
