#pragma once
// The real engine: WPE WebKit, drawing into shared-memory buffers of the
// fdo backend (no display server, no GPU). One web context per runtime,
// with its data and cache folders in the sandbox; the runtime's GLib main
// context is served by the main loop (GLibLoopSource.h). Only view creation
// and frames are specific to this port; the rest is the WebKit GLib API the
// GTK port shares.
//
// The engine lives in the "pc_wpe.so" module beside the program and is
// opened on first use (test programs link it in directly). When it cannot
// be opened, the reason is logged once and every load of a web view fails
// with an error the view shows.
#include <functional>
#include <memory>

#include "WebKit/WebEngine.h"

namespace platform::webkit {

std::unique_ptr<WebEngine> makeWpeEngine(WebEngineClient& client,
                                         Ref<WKUserContentController> content);

// Removes the real engine's local storage of `origin` when it has run in
// this runtime; `done` runs on the main thread either way.
void removeWpeLocalStorage(const WKSecurityOrigin& origin, std::function<void()> done);

// How many frames a real engine has drawn since its last load committed or
// finished, whichever was later (0 for any other engine): a picture of the
// loaded page needs at least one.
uint64_t framesSinceCommit(const WebEngine& engine);
// Every frame a real engine has drawn (0 for any other engine). A page that
// tells when it has painted (a message from a second animation frame) is
// on screen in the first frame counted after that.
uint64_t framesDrawn(const WebEngine& engine);

// The module's table of entry points.
struct WpeEntryPoints {
    std::unique_ptr<WebEngine> (*makeEngine)(WebEngineClient& client,
                                             Ref<WKUserContentController> content);
    void (*removeLocalStorage)(const WKSecurityOrigin& origin, std::function<void()> done);
    uint64_t (*framesSinceCommit)(const WebEngine& engine);
    uint64_t (*framesDrawn)(const WebEngine& engine);
};

inline constexpr const char* kWpeModule = "pc_wpe.so";
inline constexpr const char* kWpeEntry = "pc_wpe_entry_points";

// The engine's entry points, opened once; nullptr when unavailable.
const WpeEntryPoints* wpeEntryPoints();

}  // namespace platform::webkit

// The entry point the engine module defines.
extern "C" const platform::webkit::WpeEntryPoints* pc_wpe_entry_points();
