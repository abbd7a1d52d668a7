#include "UIKit/UIPasteboard.h"

#include "Core/TestHooks.h"

Ref<UIPasteboard> UIPasteboard::generalPasteboard() {
    static const Ref<UIPasteboard> board = [] {
        auto b = alloc<UIPasteboard>();
        platform::testing::registerResetHook("UIPasteboard.general",
                                             [b] { b->setString(std::nullopt); });
        return b;
    }();
    return board;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void UIPasteboard::setString(std::optional<std::string> text) {
    // Any thread: copying is not drawing.
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
}
