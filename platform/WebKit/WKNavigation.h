#pragma once
// The handle each navigation callback carries: one per load, so a delegate
// can tell the callbacks of an interrupted load from those of its successor.
#include <cstdint>

#include "Core/NSObject.h"

class WKNavigation : public NSObject {
    PF_CLASS(WKNavigation, NSObject)
  public:
    WKNavigation() = default;
    explicit WKNavigation(uint64_t identifier) : identifier_(identifier) {}
    uint64_t identifier() const { return identifier_; }

  private:
    uint64_t identifier_ = 0;
};
