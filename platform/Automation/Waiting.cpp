#include "Automation/Waiting.h"

#include "Automation/ClockPump.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"

namespace automation {

bool waitFor(const Query& query, double realTimeout) {
    return runFor(realTimeout, [&] { return find(query) != nullptr; });
}

bool advanceUntilVisible(const Query& query, double maxVirtual) {
    return advanceVirtual(maxVirtual, [&] { return find(query) != nullptr; });
}

bool screenshot(const std::string& path) {
    auto app = UIApplication::existingApplication();
    if (!app || path.empty()) return false;
    app->layoutWindows();
    return app->snapshotPNG(path);
}

}  // namespace automation
