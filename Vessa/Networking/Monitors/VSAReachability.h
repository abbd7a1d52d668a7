#pragma once
// Watches whether one host can be reached and posts
// kVSAReachabilityChangedNotification (object: this monitor) on the main
// thread at every change while its notifier runs.
#include <string>

#include "Core/NSObject.h"
#include "SystemConfiguration/SCNetworkReachability.h"

inline constexpr const char* kVSAReachabilityChangedNotification =
    "kVSAReachabilityChangedNotification";

class VSAReachability : public NSObject {
    PF_CLASS(VSAReachability, NSObject)
  public:
    // nullptr for an empty host name.
    static Ref<VSAReachability> reachabilityWithHostName(const std::string& host);
    ~VSAReachability() override;

    // Schedules the change callback on the main run loop. False when it
    // cannot be scheduled.
    [[nodiscard]] bool startNotifier();
    void stopNotifier();

    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    // 0 unreachable, 1 mobile network, 2 Wi-Fi.
    int currentReachabilityStatus() const;
    // The radio access type now (see VSARadioAccess).
    int currentWWANtype() const;

  private:
    SCNetworkReachabilityFlags flags() const;
    SCNetworkReachabilityRef target_;
    bool scheduled_ = false;
};
