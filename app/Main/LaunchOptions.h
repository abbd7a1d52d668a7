#pragma once
// The command line of the phoneclient program.
//
//   phoneclient [--api-host URL] [--home DIR] [--window | --headless]
//               [--control PATH] [--screen 375x667|375x812|414x896]
//               [--virtual-clock] [--web-engine wpe|fake]
//               [--voice-input FILE] [--audio-out DIR] [--camera]
#include <optional>
#include <string>
#include <vector>

namespace app {

struct LaunchOptions {
    std::optional<std::string> apiHost;  // unset: the configured default host
    std::string home;                    // the sandbox folder
    bool window = false;                 // a desktop window, else headless
    std::string controlPath;             // empty: no control socket
    std::string screen = "375x667";
    bool virtualClock = false;
    // Web pages run on the real engine; "fake" picks the deterministic one
    // of the tests, whose pages are driven with the control socket's "web".
    bool fakeWebEngine = false;
    // What recordings hear: this sound file from its beginning each time
    // (silence after its end); empty: the default choice at start.
    std::string voiceInput;
    // Where played sound goes as WAV files (one per stream); empty: the
    // sound device when there is one.
    std::string audioOut;
    // A fake camera is attached from the start (what it shows comes from
    // the control socket's "camera" command); else the device has none
    // until that command first shows something.
    bool camera = false;
    bool help = false;
};

// The environment the defaults come from.
struct LaunchEnvironment {
    std::string xdgDataHome, home;  // $XDG_DATA_HOME, $HOME
    bool display = false;           // $DISPLAY or $WAYLAND_DISPLAY set
    static LaunchEnvironment current();
};

// The options, or nullopt with a one-line reason in `error` naming the flag.
std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args,
                                                const LaunchEnvironment& env, std::string* error);

const char* launchUsage();

}  // namespace app
