/*
 * Holds the copied text behind a mutex, in a pasteboard kept in the current Runtime's slot.
 */
#include "UIKit/UIPasteboard.h"

#include "Core/Runtime.h"

Ref<UIPasteboard> UIPasteboard::generalPasteboard() {
    struct GeneralPasteboardState {
        Ref<UIPasteboard> board = alloc<UIPasteboard>();
    };
    return platform::Runtime::current().slot<GeneralPasteboardState>().board;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so no concurrent setString can disturb it.
    return string_;
}

void UIPasteboard::setString(std::optional<std::string> text) {
    // Any thread: copying is not drawing.
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
}
