#pragma once
// What the friends screens share: reading a reply, telling a failure, the
// first window, and the full-height list's size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVReplies.h"

namespace zvfriends {

// Reading a reply and telling a failure: the screens' shared rules.
using zv::failureText;
using zv::kToastSeconds;
using zv::replyOf;
using zv::showFailure;
using zv::succeeded;
using zv::toast;

Ref<UIWindow> firstWindow();
bool addToFirstWindow(const Ref<UIView>& view);
// A one-button prompt box on the first window; `done` runs on its button.
void promptBox(const std::string& title, const std::string& button,
               std::function<void()> done = {});

// The height of a full-height list: the screen less the navigation bar
// (64, or 88 from 812 points up).
CGFloat listHeight();
// The same less the tab bar (49, or 83 from 812 points up).
CGFloat tabListHeight();

// The one-line fields' limit, in UTF-16 code units.
inline constexpr size_t kFieldLimit = 30;
// The text a field edit would give; when it passes the limit, the first
// whole characters that fit (never half of a surrogate pair). `cut` tells
// which happened.
std::string limitedEdit(const std::string& current, uint64_t location, uint64_t length,
                        const std::string& replacement, bool* cut);

}  // namespace zvfriends
