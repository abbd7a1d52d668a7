#pragma once
// What the push socket does with a pushed chat frame (anything but a server
// notice): store it in its chat room's table, convert it for display, play
// the new-message sound, turn notice codes into notifications and hand the
// display message to the registered receivers.
#include <string>

#include "Core/Json.h"

// Installs the frame handler on KBMessage::shared(). Calling it again
// installs the same handler once more; a new singleton needs it again.
void installMessageFrameHandler();

// Handles one chat frame, already parsed (the installed handler). Main thread.
void handleMessageFrame(const std::string& text, const JsonValue& frame);

// Notification names posted for frames.
inline constexpr const char* kVoicePlay = "kVoicePlay";
inline constexpr const char* kChangeFriends = "kChangeFriends";
