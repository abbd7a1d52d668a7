/*
 * Checks that thread objects keep their state apart. The main thread stores a name and a
 * dictionary entry, a second thread looks for them in its own object and writes under the same
 * key, and the main thread then finds its values unchanged.
 */
#include "Foundation/RunLoop/NSThread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Testing/Harness.h"

namespace {

class NSThreadTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// Each thread has its own object, name and dictionary.
TEST_F(NSThreadTest, EachThreadHasItsOwnObjectNameAndDictionary) {
    auto main = NSThread::currentThread();
    EXPECT_EQ(NSThread::currentThread(), main);
    EXPECT_TRUE(NSThread::isMainThread());
    main->setName("ui");
    main->threadDictionary()["formatter"] = std::string("main's");

    // Joining at once orders the worker's write before the final checks.
    std::thread([&] {
        auto self = NSThread::currentThread();
        EXPECT_NE(self, main);
        EXPECT_FALSE(NSThread::isMainThread());
        EXPECT_EQ(self->name(), "");
        EXPECT_TRUE(self->threadDictionary().empty());
        self->threadDictionary()["formatter"] = std::string("worker's");
    }).join();

    EXPECT_EQ(main->name(), "ui");
    EXPECT_EQ(std::any_cast<std::string>(main->threadDictionary()["formatter"]), "main's");
    EXPECT_TRUE(main->isKindOfClass(NSObject::classInfo()));
}

}  // namespace
