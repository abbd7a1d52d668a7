#pragma once
// The general pasteboard: one string shared inside the process.
#include <mutex>
#include <optional>
#include <string>

#include "Core/NSObject.h"

class UIPasteboard : public NSObject {
    PF_CLASS(UIPasteboard, NSObject)
  public:
    UIPasteboard() = default;
    // Made on first use; emptied between tests.
    static Ref<UIPasteboard> generalPasteboard();

    // Empty when nothing was copied.
    std::optional<std::string> string() const;
    // nullopt clears the pasteboard.
    void setString(std::optional<std::string> text);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
};
