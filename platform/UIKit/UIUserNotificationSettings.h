#pragma once
// The user-notification settings an app registers with the application:
// which kinds of notice (alert, badge, sound) it asks to show. Nothing is
// shown on this platform; each registration is recorded for the current
// runtime, so tests can see what the app asked for and how often.
#include <cstdint>
#include <vector>

#include "Core/NSObject.h"

class UIApplication;

enum UIUserNotificationType : uint64_t {
    UIUserNotificationTypeNone = 0,
    UIUserNotificationTypeBadge = 1 << 0,
    UIUserNotificationTypeSound = 1 << 1,
    UIUserNotificationTypeAlert = 1 << 2,
};

class UIUserNotificationSettings : public NSObject {
    PF_CLASS(UIUserNotificationSettings, NSObject)
  public:
    // Categories are not modelled: every registration here has none.
    static Ref<UIUserNotificationSettings> settingsForTypes(uint64_t types);
    uint64_t types() const { return types_; }

  private:
    uint64_t types_ = UIUserNotificationTypeNone;
};

// -[UIApplication registerUserNotificationSettings:]. Main thread only;
// a null settings object is ignored.
void registerUserNotificationSettings(UIApplication& application,
                                      const Ref<UIUserNotificationSettings>& settings);

namespace platform::testing {
// The types of every registration since the runtime began, oldest first.
std::vector<uint64_t> registeredUserNotificationTypes();
}  // namespace platform::testing
