#include "Testing/Harness.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "Core/Clock.h"
#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "Core/Registration.h"
#include "Core/Runtime.h"
#include "Darwin/Random.h"
#include "Dispatch/Threads.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSThread.h"

namespace platform::testing {
namespace {

constexpr const char* kHomeVariable = "PHONECLIENT_HOME";
// Tests see the forced-online network whatever the developer's shell says;
// a test that wants another state sets it itself.
constexpr const char* kNetworkVariable = "PHONECLIENT_NETWORK";
constexpr double kDefaultIdleCap = 10.0;

std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

std::string makeTempHome() {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "phoneclient-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        ADD_FAILURE() << "cannot create a temporary home under " << base;
        return {};
    }
    return std::string(buf.data());
}

// Everything that must end before the next test: pool threads and their
// pending work, the main loop's posts and timers.
void stopPlatformThreads() {
    // Closing the loop first releases pool threads blocked in dispatch_sync
    // onto main, which the join would otherwise wait for forever.
    detail::MainLoop::instance().close();
    platform::shutdown();
    detail::MainLoop::instance().reset();
}

}  // namespace

struct Harness::Saved {
    std::optional<std::string> home;
    std::optional<std::string> network;
    std::optional<std::string> tz;
    std::unique_ptr<icu::TimeZone> icuZone;
    icu::Locale icuLocale;
    std::thread::id mainThread;
    // The test's process-wide state: every singleton and cache starts fresh.
    std::unique_ptr<RuntimeScope> runtime;
};

Harness::Harness() : saved_(std::make_unique<Saved>()) {
    saved_->mainThread = platform::mainThreadId();
    platform::setMainThread();
    // Every linked library's classes resolve by name from the first line of
    // the test, as after the app's start-up.
    platform::registerAllClasses();

    // Leftovers of a test that ran without a harness must not leak in.
    stopPlatformThreads();
    setIdleCap(kDefaultIdleCap);
    saved_->runtime = std::make_unique<RuntimeScope>();

    platform::setClock(std::make_shared<VirtualClock>());

    saved_->home = getEnv(kHomeVariable);
    home_ = makeTempHome();
    if (!home_.empty()) ::setenv(kHomeVariable, home_.c_str(), 1);
    saved_->network = getEnv(kNetworkVariable);
    ::setenv(kNetworkVariable, "online", 1);

    saved_->tz = getEnv("TZ");
    saved_->icuZone.reset(icu::TimeZone::createDefault());
    saved_->icuLocale = icu::Locale::getDefault();
    setTimeZone("Asia/Shanghai");
    setLocale("zh_CN");

    NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::Record);
}

Harness::~Harness() {
    // Threads first, so nothing runs while the failures are read and the
    // test's state ends. Failures are read before the state ends, the
    // handler with it. Ending the state stops other workers that may post
    // once more, hence the second round, still inside the test's runtime so
    // what those posts release ends with it.
    stopPlatformThreads();
    for (const auto& f : NSAssertionHandler::current().recordedFailures()) {
        ADD_FAILURE_AT(f.file.c_str(), f.line)
            << "unexpected assertion failure in " << f.function << ": " << f.description;
    }
    saved_->runtime->runtime().clear();
    stopPlatformThreads();
    saved_->runtime.reset();
    detail::resetCurrentThreadObject();
    unseedRandom();

    platform::setClock(nullptr);

    restoreEnv("TZ", saved_->tz);
    ::tzset();
    if (saved_->icuZone) icu::TimeZone::adoptDefault(saved_->icuZone.release());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_->icuLocale, status);

    restoreEnv(kHomeVariable, saved_->home);
    restoreEnv(kNetworkVariable, saved_->network);
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
    platform::setMainThread(saved_->mainThread);
}

void setTimeZone(const std::string& name) {
    ::setenv("TZ", name.c_str(), 1);
    ::tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

void setLocale(const std::string& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(identifier.c_str()), status);
    if (U_FAILURE(status)) ADD_FAILURE() << "cannot set the default locale to " << identifier;
}

}  // namespace platform::testing
