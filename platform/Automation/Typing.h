#pragma once
// Typing into the first responder through UIKeyInput, as the keyboard
// does: each user-perceived character (grapheme cluster) is committed on
// its own, with the main queue run between keys, so "👍🏽" or an "e" with a
// combining accent arrive whole, never split into code points.
#include <string>
#include <vector>

namespace automation {

// Each returns false, typing nothing, when there is no first responder or
// it takes no typed text.
bool typeText(const std::string& utf8);
// The return key: inserts "\n".
bool pressReturn();
// `n` backspaces.
bool deleteBackward(int n = 1);
// Puts `text` on the general pasteboard, then inserts what the pasteboard
// holds in one piece, as the edit menu's Paste does.
bool paste(const std::string& text);

// The same for keys that arrive inside a turn of the main loop (the desktop
// window's keyboard): nothing runs between keys and the loop is not turned,
// so no other work (a command of the control socket) can start in the
// middle of a person's input. What the keys cause runs in later turns.
bool typeTextInTurn(const std::string& utf8);
bool pressReturnInTurn();
bool deleteBackwardInTurn();
bool pasteInTurn(const std::string& text);

// `utf8` split into grapheme clusters (ICU's character break rules).
std::vector<std::string> graphemes(const std::string& utf8);

}  // namespace automation
