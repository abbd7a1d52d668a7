#pragma once
// Calls a closure for one named notification, optionally from one sender,
// until disposed of (explicitly or when destroyed).
#include <atomic>
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSNotificationCenter.h"
#include "Vessa/VSAKeyValueObserver/VSAObserver.h"

class VSANotificationObserver : public NSObject, public VSAObserver {
    PF_CLASS(VSANotificationObserver, NSObject)

  public:
    using Action = std::function<void(const NSNotification&)>;

    // Registers with the default centre for `name` from `source` (nullptr:
    // any sender). The observer holds `source` strongly.
    static Ref<VSANotificationObserver> observerWithName(std::string name, Ref<NSObject> source,
                                                         Action action);
    VSANotificationObserver() = default;
    ~VSANotificationObserver() override;

    void handle(const NSNotification& note);
    void host(VSAObserverBag& bag) override;
    void dispose() override;

    const std::string& name() const { return name_; }
    const Ref<NSObject>& source() const { return source_; }
    bool disposed() const { return disposed_; }

  private:
    std::string name_;
    Ref<NSObject> source_;
    Action action_;
    std::atomic<bool> disposed_{false};
    NotificationToken token_;
};
