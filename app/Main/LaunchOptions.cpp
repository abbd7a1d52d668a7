/*
 * Turns the argument list into LaunchOptions in one pass from left to right, stopping at the first
 * error. What the flags leave open is then filled from the LaunchEnvironment passed in. The parser
 * reads no variables itself, so a caller can hand it any environment.
 */
#include "app/Main/LaunchOptions.h"

#include <cstdlib>

#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Config/AppConfig.h"

namespace app {

namespace {
// The screens a person can choose; the others are for tests.
const char* const kScreens[] = {"375x667", "375x812", "414x896"};

std::string envText(const char* name) {
    // getenv gives null for an unset name, which a std::string must not be built from. Unset and
    // empty variables therefore look the same to the callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}
}  // namespace

LaunchEnvironment LaunchEnvironment::current() {
    LaunchEnvironment env;
    env.xdgDataHome = envText("XDG_DATA_HOME");
    env.home = envText("HOME");
    env.display = !envText("DISPLAY").empty() || !envText("WAYLAND_DISPLAY").empty();
    return env;
}

const char* launchUsage() {
    return "usage: phoneclient [--api-host URL] [--home DIR] [--window | --headless]\n"
           "                   [--control PATH] [--screen 375x667|375x812|414x896]\n"
           "                   [--virtual-clock] [--web-engine wpe|fake]\n"
           "                   [--voice-input FILE] [--audio-out DIR] [--camera]\n";
}

std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args,
                                                const LaunchEnvironment& env, std::string* error) {
    LaunchOptions o;
    // Stays empty until a flag is seen, which keeps "not given" apart from an explicit --headless.
    std::optional<bool> window;
    auto fail = [&](std::string why) -> std::optional<LaunchOptions> {
        // The caller may pass null when it doesn't want the reason.
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the flag and moves i onto it, so the loop doesn't read it as an
        // option. A missing or empty value returns false and leaves the target untouched.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--api-host") {
            std::string host;
            if (!value(host)) return fail("--api-host needs a URL");
            if (!AppConfig::isValidAPIHost(host))
                return fail("--api-host: \"" + host +
                            "\" is not an http or https URL with a host (e.g. "
                            "http://127.0.0.1:18080)");
            o.apiHost = host;
        } else if (a == "--home") {
            if (!value(o.home)) return fail("--home needs a folder");
        } else if (a == "--window" || a == "--headless") {
            const bool w = a == "--window";
            // Repeating the same flag is accepted; only a contradiction fails.
            if (window && *window != w) return fail("--window and --headless exclude each other");
            window = w;
        } else if (a == "--control") {
            if (!value(o.controlPath)) return fail("--control needs a socket path");
        } else if (a == "--screen") {
            if (!value(o.screen)) return fail("--screen needs a size");
            bool known = false;
            // The left side is a std::string, so this compares the text and not the pointers.
            for (const char* s : kScreens) known = known || o.screen == s;
            if (!known) return fail("--screen: want 375x667, 375x812 or 414x896, not " + o.screen);
        } else if (a == "--web-engine") {
            std::string engine;
            if (!value(engine)) return fail("--web-engine needs wpe or fake");
            if (engine != "wpe" && engine != "fake")
                return fail("--web-engine: want wpe or fake, not " + engine);
            o.fakeWebEngine = engine == "fake";
        } else if (a == "--voice-input") {
            if (!value(o.voiceInput)) return fail("--voice-input needs a sound file");
        } else if (a == "--audio-out") {
            if (!value(o.audioOut)) return fail("--audio-out needs a folder");
        } else if (a == "--camera") {
            o.camera = true;
        } else if (a == "--virtual-clock") {
            o.virtualClock = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so "--help --bogus" still fails on --bogus.
            o.help = true;
        } else {
            return fail("unknown option " + a);
        }
    }
    // A flag wins over the environment: with DISPLAY set, no flag gives a window and --headless
    // gives none.
    o.window = window.value_or(env.display);
    // An explicit --home comes first, then XDG_DATA_HOME, then HOME: with only HOME=/home/u the
    // folder is /home/u/.local/share/phoneclient. The path is only composed here, not created or
    // checked.
    if (o.home.empty()) {
        if (!env.xdgDataHome.empty())
            o.home = env.xdgDataHome + "/phoneclient";
        else if (!env.home.empty())
            o.home = env.home + "/.local/share/phoneclient";
        else
            return fail("no --home given and neither XDG_DATA_HOME nor HOME is set");
    }
    return o;
}

}  // namespace app
