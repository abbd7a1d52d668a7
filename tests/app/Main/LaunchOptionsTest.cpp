// The program's command line: defaults from the environment, every flag,
// and a clear refusal of what it cannot use.
#include <gtest/gtest.h>

#include "app/Main/LaunchOptions.h"

namespace {

using app::LaunchEnvironment;
using app::parseLaunchOptions;

// Calls parseLaunchOptions with hand-made argument lists and environments, so the expected values
// do not hang on the machine running the tests. A LaunchEnvironment is filled by position: data
// home, home folder, and whether there is a display. A successful parse gives options to inspect;
// a refusal gives an empty result and puts its reason into the error string.
TEST(LaunchOptions, DefaultsComeFromTheEnvironment) {
    struct Case {
        const char* name;
        LaunchEnvironment env;
        std::string home;
        bool window;
    };
    // A data home is used directly, so "/x/data" gives "/x/data/phoneclient". When it is empty,
    // the path is built from the home folder with "/.local/share/phoneclient" added. The window
    // default follows the display flag.
    const Case cases[] = {
        {"data home and a display", {"/x/data", "/home/u", true}, "/x/data/phoneclient", true},
        {"home only, no display",
         {"", "/home/u", false},
         "/home/u/.local/share/phoneclient",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto o = parseLaunchOptions({}, c.env, &error);
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->home, c.home);
        EXPECT_EQ(o->window, c.window);
        EXPECT_FALSE(o->apiHost);
        EXPECT_EQ(o->screen, "375x667");
        EXPECT_FALSE(o->virtualClock);
        EXPECT_FALSE(o->fakeWebEngine) << "pages run on the real engine";
        EXPECT_FALSE(o->camera) << "no camera until one is asked for";
        EXPECT_TRUE(o->controlPath.empty());
    }
}

TEST(LaunchOptions, EveryFlagIsTaken) {
    std::string error;
    auto o = parseLaunchOptions(
        {"--api-host", "http://127.0.0.1:18080", "--home", "/tmp/h", "--headless", "--control",
         "/tmp/c.sock", "--screen", "414x896", "--virtual-clock", "--web-engine", "fake",
         "--voice-input", "/tmp/tone.mp3", "--audio-out", "/tmp/out", "--camera"},
        {"", "/home/u", true}, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->apiHost, "http://127.0.0.1:18080");
    EXPECT_EQ(o->home, "/tmp/h");
    EXPECT_FALSE(o->window) << "--headless wins over a display";
    EXPECT_EQ(o->controlPath, "/tmp/c.sock");
    EXPECT_EQ(o->screen, "414x896");
    EXPECT_TRUE(o->virtualClock);
    EXPECT_TRUE(o->fakeWebEngine);
    EXPECT_EQ(o->voiceInput, "/tmp/tone.mp3");
    EXPECT_EQ(o->audioOut, "/tmp/out");
    EXPECT_TRUE(o->camera);
    // Naming wpe gives the same engine choice as leaving the flag out.
    auto real = parseLaunchOptions({"--web-engine", "wpe"}, {"", "/home/u", false}, &error);
    ASSERT_TRUE(real) << error;
    EXPECT_FALSE(real->fakeWebEngine);
    // The environment has no display here, so the window can come only from the flag: an explicit
    // choice beats the default in both directions.
    auto w = parseLaunchOptions({"--window"}, {"", "/home/u", false}, &error);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->window);
}

TEST(LaunchOptions, BadFlagsAreRefusedNamingTheFlag) {
    struct Case {
        std::vector<std::string> args;
        // Part of the expected error, matched as a substring, so the rest of the wording may
        // change freely.
        const char* mentions;
    };
    // Flags that take a value are refused when they end the list without one. The --api-host rows
    // cover a wrong scheme, a missing scheme and a user name with password in the URL. "320x480"
    // is well formed yet refused, so --screen does not take just any size. --window and --headless
    // are each valid alone.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--api-host"}, "--api-host needs a URL"},
        {{"--api-host", "ftp://host"}, "--api-host"},
        {{"--api-host", "127.0.0.1:18080"}, "--api-host"},
        {{"--api-host", "http://user:pw@host"}, "--api-host"},
        {{"--screen", "320x480"}, "--screen"},
        {{"--home"}, "--home needs a folder"},
        {{"--control"}, "--control needs"},
        {{"--window", "--headless"}, "exclude each other"},
        {{"--web-engine"}, "--web-engine needs wpe or fake"},
        {{"--web-engine", "gecko"}, "want wpe or fake, not gecko"},
        {{"--voice-input"}, "--voice-input needs a sound file"},
        {{"--audio-out"}, "--audio-out needs a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::string error;
        EXPECT_FALSE(parseLaunchOptions(c.args, {"", "/home/u", false}, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    // With both the data home and the home folder empty no default path can be built, so even an
    // empty command line is refused.
    std::string error;
    EXPECT_FALSE(parseLaunchOptions({}, {"", "", false}, &error)) << "no home to default to";
}

}  // namespace
