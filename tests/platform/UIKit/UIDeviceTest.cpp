// The proximity sensor: reported only while monitoring is on, and every
// change of what it reports posts one notification from the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIDevice.h"
#include "UIKitTestSupport.h"

namespace {

class UIDeviceTest : public uikittest::UIKitTest {};

// What the device reports is "monitored and near" taken together, and a notification marks a
// change of that result, not of either input. Near while unmonitored gives false and 0 posts;
// turning monitoring on then gives true and 1 post, though the sensor itself did not move.
TEST_F(UIDeviceTest, ProximityReportsAndNotifiesOnlyWhileMonitored) {
    enum class Step { MonitorOn, MonitorOff, Near, Away };
    struct Case {
        const char* name;
        Step step;
        bool state;    // proximityState afterwards
        int notified;  // notifications the step posts
    };
    // One run through, in order: each step starts where the one before ended.
    const Case cases[] = {
        {"near while not monitored", Step::Near, false, 0},
        {"monitoring starts with something near", Step::MonitorOn, true, 1},
        {"monitoring again changes nothing", Step::MonitorOn, true, 0},
        {"it goes away", Step::Away, false, 1},
        {"away again", Step::Away, false, 0},
        {"it comes back", Step::Near, true, 1},
        {"monitoring stops while near", Step::MonitorOff, false, 1},
        {"away while not monitored", Step::Away, false, 0},
        {"monitoring starts with nothing near", Step::MonitorOn, false, 0},
    };
    auto device = UIDevice::currentDevice();
    int count = 0;
    NotificationToken token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIDeviceProximityStateDidChangeNotification, nullptr, nullptr,
        [&](const NSNotification& n) {
            EXPECT_EQ(n.objectRef(), device);
            ++count;
        });
    // The first row relies on this: its Near step must go unreported.
    EXPECT_FALSE(device->isProximityMonitoringEnabled()) << "off until asked for";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each step, so a second post for the same change would show as 2 and not blend
        // into a running total.
        count = 0;
        switch (c.step) {
            case Step::MonitorOn:
                device->setProximityMonitoringEnabled(true);
                break;
            case Step::MonitorOff:
                device->setProximityMonitoringEnabled(false);
                break;
            case Step::Near:
                // Near and Away move the simulated sensor, while the monitoring steps go through
                // the device's own setter, as an app would.
                platform::testing::setProximityState(true);
                break;
            case Step::Away:
                platform::testing::setProximityState(false);
                break;
        }
        // Both are checked, since a step could report the right state yet post nothing, or post
        // without a change.
        EXPECT_EQ(device->proximityState(), c.state);
        EXPECT_EQ(count, c.notified);
    }
}

}  // namespace
