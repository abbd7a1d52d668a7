#pragma once
// Small classes and fixtures shared by the runtime-core tests.
#include <gtest/gtest.h>

#include "Core/NSAssertionHandler.h"
#include "Core/NSObject.h"
#include "Core/Reflection.h"
#include "Core/Runtime.h"

namespace coretest {

// An object whose death a test can watch through a Weak.
class Tracked : public NSObject {
    PF_CLASS(Tracked, NSObject)
  public:
    int value = 0;
    Ref<NSObject> copy() const override {
        auto c = alloc<Tracked>();
        c->value = value;
        return c;
    }
};

// Collects assertion failures for the test and puts the handler back after.
class RecordingAssertions : public ::testing::Test {
  protected:
    void SetUp() override {
        NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::Record);
        NSAssertionHandler::current().clearRecorded();
    }
    void TearDown() override { platform::Runtime::current().clear(); }
    std::vector<NSAssertionHandler::Failure> failures() const {
        return NSAssertionHandler::current().recordedFailures();
    }
};

}  // namespace coretest
