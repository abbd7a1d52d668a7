#pragma once
// The fixture of the guard tests: a harness (temporary home, recording
// assertion handler) and a capture of what was logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace guardtest {

class GuardTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    kits::testing::LogCapture log_;

    // The error texts written since the last call, then forgets them.
    std::vector<std::string> takeErrors() {
        auto texts = log_.texts(kits::LogFlag::Error);
        log_.clear();
        return texts;
    }
};

using Texts = std::vector<std::string>;

}  // namespace guardtest
