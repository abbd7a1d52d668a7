#pragma once
// The push socket's notices shown as top banners. The app installs it once
// at start-up with JMNotifyHook::install(); uninstall() puts the socket
// back to logging the notices.
#include <string>

class JMNotifyViewConfig;

namespace JMNotifyHook {
// Entrance style 2 (under the top bar, no movement), background "#F7E3B7",
// text 16 in "#987137", line spacing 4, a stay of 2 s.
void configure(JMNotifyViewConfig& config);
void install();
void uninstall();
}  // namespace JMNotifyHook
