#pragma once
// What a responder that takes typed text offers the keyboard: committed
// text goes in at the selection, a backspace deletes before it. Text fields
// and text views adopt it; the keyboard, the automation driver and the
// window back-end type through it into the first responder.
#include <string>

class UIKeyInput {
  public:
    virtual ~UIKeyInput() = default;
    virtual bool hasText() const = 0;
    // UTF-8; "\n" is the return key.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};
