#pragma once
// The app's window on the desktop (SDL2): shows the key window, zoomed, and
// turns the mouse, the wheel and the keyboard into touches and typing.
//
// A frame source on the run loop (FramePump, at most 60 Hz of real time,
// only while the window is open) pumps the desktop's events and draws the
// screen again when its layer tree changed (LayerTreeWatch), uploading the
// picture to a streaming texture. The picture is the renderer's: every
// visible window composed (so the keyboard shows over the key window),
// cropped to the key window, at `zoom` pixels per point.
//
// Closing the window (its close button, or the quit event SIGINT makes)
// calls the close handler; without one the window closes and the main loop
// is asked to stop (platform::requestTermination(0)).
//
// Main thread only, like everything that touches the UI. The desktop
// library's headers stay inside Display.cpp: X11's macros (None, Status)
// would break the rest of the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Core/NSObject.h"

class UIWindow;

namespace platform {

class Display {
  public:
    Display();
    // Closes the window.
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Opens a window of the key window's size × `zoom` (a window made key
    // later is followed) and shows `window`'s screen. False, with the
    // reason in lastError(), when there is no window to show, the zoom is
    // not positive or the desktop cannot open one (no display); a window
    // already open is closed first.
    bool open(const Ref<UIWindow>& window, double zoom = 1);
    void close();
    bool isOpen() const;

    // Runs on a close request instead of the default (close and stop the
    // main loop). The app closes its store and socket here.
    void setCloseHandler(std::function<void()> handler);

    // One frame now: the desktop's events, then a new picture if the
    // screen changed. The frame source calls it; a test calls it to be sure
    // the window shows the current screen.
    void update();

    // Pictures uploaded and shown so far.
    uint64_t framesShown() const;
    // The desktop's id of the window (the X11 window), 0 when closed or
    // not on X11.
    uint64_t nativeWindowId() const;
    // Why open() failed last.
    const std::string& lastError() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
