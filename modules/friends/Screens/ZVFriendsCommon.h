#pragma once
// What the friends screens share: reading a reply, telling a failure, the
// first window, and the full-height list's size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"

namespace zvfriends {

inline constexpr double kToastSeconds = 2;

// The reply record of a result, or nullptr when none came (a reply without
// status and message is no reply).
template <class T>
Ref<T> replyOf(const Ref<VSAResult>& result) {
    if (!result) return nullptr;
    auto reply = vsa_cast<T>(result->value());
    if (!reply || (!reply->s && !reply->m)) return nullptr;
    return reply;
}

inline bool succeeded(const Ref<RXJSONResponse>& reply) {
    return reply && reply->s == "1";
}

// A refusal's "m"; for a call without reply the one network text, unless
// the transport already showed its own box; nothing for an empty "m".
std::optional<std::string> failureText(const Ref<VSAResult>& result,
                                       const Ref<RXJSONResponse>& reply);
// failureText as the centred 2 s toast on `view`.
void showFailure(const Ref<VSAResult>& result, const Ref<RXJSONResponse>& reply,
                 const Ref<UIView>& view);
void toast(const std::string& text, const Ref<UIView>& view);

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
