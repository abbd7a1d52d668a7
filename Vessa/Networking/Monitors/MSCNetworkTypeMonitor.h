#pragma once
// Watches the reachability of the device's default route (the zero IPv4
// address) from start-up and posts kMSCNetworkTypeChangedNotification (object:
// the monitor, no user info) at every change, on the run loop of the thread
// that created it. It is created at start-up, when the responder base class
// is initialised: installAtStartup() registers that with the load hooks,
// which run before the application delegate.
#include <string>

#include "Core/NSObject.h"
#include "SystemConfiguration/SCNetworkReachability.h"

inline constexpr const char* kMSCNetworkTypeChangedNotification =
    "kMSCNetworkTypeChangedNotification";

// Network type: 0 none, 1 Wi-Fi, 2 mobile of unknown generation, 3 2G, 4 3G, 5 4G.
enum MSCNetworkType : int {
    MSCNetworkTypeNone = 0,
    MSCNetworkTypeWiFi = 1,
    MSCNetworkTypeWWAN = 2,
    MSCNetworkType2G = 3,
    MSCNetworkType3G = 4,
    MSCNetworkType4G = 5,
};

class MSCNetworkTypeMonitor : public NSObject {
    PF_CLASS(MSCNetworkTypeMonitor, NSObject)
  public:
    static Ref<MSCNetworkTypeMonitor> sharedInstance();
    // Registers the start-up creation (once per process).
    static void installAtStartup();
    // The class-initialise hook: for the responder base class ("UIResponder")
    // exactly, logs "class:<name> -- initialize" and creates the instance;
    // any other class does nothing.
    static void classInitialized(const std::string& className);
    ~MSCNetworkTypeMonitor() override;

    int networkType() const { return currentNetworkType(); }
    // From the handle's flags now; 0 when they cannot be read.
    int currentNetworkType() const;
    // The network type the flags describe (the radio technology refines a
    // mobile network).
    static int networkTypeForFlags(SCNetworkReachabilityFlags flags);
    // No further announcements.
    void stopMonitor();

  private:
    void startMonitor();
    SCNetworkReachabilityRef reachability_;
    bool scheduled_ = false;
};
