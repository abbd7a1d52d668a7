#pragma once
// The transport's user-facing prompts, drawn by the UI through a small
// interface it installs at launch. Without one, nothing is shown.
//
// The time-out box "网络超时，请稍后重试" and the offline box
// "你的设备失去了网络连接" (button "确定") are each shown at most once at a
// time; the slot empties when the user taps the button. The offline box is
// not shown while a tab's root screen is in front. All of it runs on the
// main thread.
#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSError.h"

class ZVScreenNode;

class RXTransportPrompter {
  public:
    virtual ~RXTransportPrompter() = default;
    // Adds a one-button box to the application's first window; `onButton`
    // runs when the user taps the button (the box then removes itself).
    virtual void showBox(const std::string& title, const std::string& button,
                         std::function<void()> onButton) = 0;
    // True for the root screens of the five tabs (me, applets, chats,
    // groups, friends).
    virtual bool isTabRoot(const std::shared_ptr<ZVScreenNode>& screen) const = 0;
};

class RXTransportAlerts {
  public:
    static constexpr const char* kTimeoutTitle = "网络超时，请稍后重试";
    static constexpr const char* kOfflineTitle = "你的设备失去了网络连接";
    static constexpr const char* kButton = "确定";
    // What a screen shows when a request it waits on fails without a reply
    // it can act on (no connection, an error status, a body that is not the
    // service's reply): one text for that meaning on every screen.
    static constexpr const char* kNoReplyText = "网络异常，请稍后重试";

    // True when the transport itself tells the user about `error` (the
    // time-out and offline boxes), so the waiting screen adds nothing.
    static bool announces(const NSError& error);

    static void setPrompter(std::shared_ptr<RXTransportPrompter> prompter);
    // Both move to the main thread themselves.
    static void showTimeoutAlert();
    static void deviceNoInternet();
};
