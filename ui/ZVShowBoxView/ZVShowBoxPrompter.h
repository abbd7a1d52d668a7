#pragma once
// The HTTP layer's prompts drawn as prompt boxes: a one-button box with the
// title on the application's first window. The app installs it once at
// start-up, before the first request, with ZVShowBoxPrompter::install().
#include <memory>
#include <string>

#include "Vessa/Networking/Transport/RXTransportAlerts.h"

class ZVShowBoxPrompter : public RXTransportPrompter {
  public:
    // The class names of the five tabs' root screens.
    static constexpr const char* kTabRootClasses[] = {
        "ZVMeRootVc", "ZVAppletsRootVc", "ZVChatRootVc", "ZVGroupRootVc", "ZVFriendRootVc"};

    // Makes a prompter and hands it to RXTransportAlerts.
    static void install();

    // Without a window nothing can be shown; `onButton` then runs at once so
    // the transport does not wait for a tap on a box nobody sees.
    void showBox(const std::string& title, const std::string& button,
                 std::function<void()> onButton) override;
    // True when the screen is of one of the tab-root classes or a subclass.
    bool isTabRoot(const std::shared_ptr<ZVScreenNode>& screen) const override;
};
