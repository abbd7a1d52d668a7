#pragma once
// Follows a reachability monitor of a public web host and keeps the current
// and previous network status and radio access type, with a short text
// naming the network type ("wifi", "4g", "offline" …). Fields are read and
// written on the main thread, where the monitor posts its changes.
#include <functional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"

class VSANotificationObserver;
class VSAReachability;

// The host the service watches (the reachability stand-in reports the
// device's one network state for any host).
inline constexpr const char* kVSANetworkServiceHost = "www.example.com";

class VSANetworkService : public NSObject {
    PF_CLASS(VSANetworkService, NSObject)
  public:
    using StatusBlock = std::function<void(int status, int accessType)>;

    static Ref<VSANetworkService> shared();
    VSANetworkService();
    ~VSANetworkService() override;

    // Follows the monitor's changes until stop.
    void start();
    void stop();
    // Calls `block` at every change with the new status and access type;
    // the returned observer keeps doing so until disposed of.
    Ref<VSANotificationObserver> observe(StatusBlock block);
    // Calls `block` at once with the status and radio type now.
    void status(const StatusBlock& block) const;

    bool isWWAN() const { return status_ == VSANetwrokStatusWWAN; }
    bool isWiFi() const { return status_ == VSANetwrokStatusWiFi; }
    bool isOffline() const { return status_ == VSANetwrokStatusOffline; }

    // Sets networkType from status and accessType.
    void updateNetworkType();

    int status() const { return status_; }
    int accessType() const { return accessType_; }
    int previousStatus() const { return previousStatus_; }
    int previousAccessType() const { return previousAccessType_; }
    const std::string& networkType() const { return networkType_; }

  private:
    void changed(const Ref<VSAReachability>& monitor);

    int status_ = VSANetwrokStatusOffline;
    int accessType_ = 0;
    int previousStatus_ = 0;
    int previousAccessType_ = 0;
    std::string networkType_;
    Ref<VSANotificationObserver> observer_;
    std::vector<Ref<VSANotificationObserver>> observers_;
    Ref<VSAReachability> reachabiltiyX_;
};
