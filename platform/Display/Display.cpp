// The one source that includes the desktop library's headers (see Display.h).
#include "Display/Display.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Core/MainThreadChecker.h"
#include "Display/DisplayInput.h"
#include "Display/FramePump.h"
#include "Display/LayerTreeWatch.h"
#include "Foundation/NSLog.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Render/Renderer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

// Last: SDL_syswm.h brings in Xlib, whose macros must not reach the headers
// above.
#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kFrameRate = 60;
// A change the layer digest cannot see (a custom layer kind's own state)
// still reaches the window within this long: the screen is drawn again
// and shown if its pixels differ.
constexpr auto kRecheck = std::chrono::milliseconds(500);
// An idle window (nothing changed, no input for a second) checks for
// changes at a few frames a second, wakes at once for the desktop's input,
// and draws to look for changes the digest cannot see less often.
constexpr display::FramePump::Idle kIdle{5, 1};
constexpr auto kIdleRecheck = std::chrono::seconds(2);

// The desktop library keeps a few blocks for the life of the process where
// the leak checker cannot follow them: its D-Bus connection, made in
// SDL_Init, and two small X11 blocks per window shown, kept past SDL_Quit.
// Allocations inside those two calls are left out of the check; nothing of
// ours is allocated there.
struct LibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    LibraryAllocations() {
        __lsan_disable();
    }
    ~LibraryAllocations() {
        __lsan_enable();
    }
#endif
};

int pixels(CGFloat points, double zoom) {
    return std::max(1, int(std::lround(points * zoom)));
}

}  // namespace

struct Display::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // of the window and the texture, in pixels
    double zoom = 1;
    Weak<UIWindow> shown;
    std::unique_ptr<display::DisplayInput> input;
    display::LayerTreeWatch watch;
    std::unique_ptr<display::FramePump> pump;
    std::function<void()> closeHandler;
    std::vector<uint32_t> lastFrame;
    // Kept between frames (see draw).
    RenderedSurface surface;
    std::vector<uint32_t> picture;
    Steady::time_point lastDraw{};
    bool textInput = false;
    bool updating = false;
    uint64_t frames = 0;
    std::string error;

    bool isOpen() const { return window != nullptr; }
    void close();
    // Whether the frame did anything: input, a change, a picture shown.
    bool update();
    void follow(const Ref<UIWindow>& window);
    bool resize(int w, int h);
    void handle(const SDL_Event& event, bool& quit, bool& exposed);
    bool draw(bool force);
    // The descriptor of the desktop connection, or -1.
    int connection() const;
};

int Display::Impl::connection() const {
    if (!window) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

void Display::Impl::close() {
    pump.reset();
    input.reset();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    width = height = 0;
    lastFrame = {};
    picture = {};
    surface.reset();
    textInput = false;
}

bool Display::Impl::resize(int w, int h) {
    if (texture && w == width && h == height) return true;
    if (texture) SDL_DestroyTexture(texture);
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) {
        error = std::string("no texture: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowSize(window, w, h);
    width = w;
    height = h;
    lastFrame.clear();
    return true;
}

void Display::Impl::follow(const Ref<UIWindow>& target) {
    if (!target || target == shown.lock()) return;
    shown = target;
    input = std::make_unique<display::DisplayInput>(target, zoom);
    const CGRect frame = target->frame();
    resize(pixels(frame.size.width, zoom), pixels(frame.size.height, zoom));
}

void Display::Impl::handle(const SDL_Event& e, bool& quit, bool& exposed) {
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                quit = true;
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                     e.window.event == SDL_WINDOWEVENT_SHOWN ||
                     e.window.event == SDL_WINDOWEVENT_RESTORED ||
                     e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) input->buttonDown(e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.state & SDL_BUTTON_LMASK) input->motion(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) input->buttonUp(e.button.x, e.button.y);
            break;
        case SDL_MOUSEWHEEL: {
            // The pointer is where the wheel turned.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            input->wheel(x, y, flip * e.wheel.preciseX, flip * e.wheel.preciseY);
            break;
        }
        case SDL_TEXTINPUT:
            input->text(e.text.text);
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            if (key == SDLK_BACKSPACE) {
                input->backspace();
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                input->enter();
            } else if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
                std::string text;
                if (char* held = SDL_GetClipboardText()) {
                    text = held;
                    SDL_free(held);
                }
                input->paste(text);
            }
            break;
        }
        default:
            break;
    }
}

bool Display::Impl::update() {
    // Input never turns the loop, but what it sets off may (a modal wait):
    // events are taken one frame at a time.
    if (!isOpen() || updating) return false;
    updating = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating};
    auto app = UIApplication::existingApplication();
    follow(app ? app->keyWindow() : nullptr);
    if (!input) return false;

    // A wheel drag in progress moves once a frame.
    bool active = input->wheeling();
    input->step();
    bool quit = false, exposed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        active = true;
        handle(event, quit, exposed);
        // An input may have closed the window (a button that quits).
        if (!isOpen()) return true;
    }
    if (quit) {
        if (closeHandler) {
            // The handler may close the window or drop this object's owner;
            // nothing here is touched after it.
            auto handler = closeHandler;
            handler();
        } else {
            close();
            platform::requestTermination(0);
        }
        return true;
    }

    // Typed text (and the desktop's input method) is asked for only while a
    // text input has the focus; elsewhere keys type nothing.
    const bool wantsText = display::DisplayInput::wantsText();
    if (wantsText != textInput) {
        wantsText ? SDL_StartTextInput() : SDL_StopTextInput();
        textInput = wantsText;
    }

    if (app) app->layoutWindows();
    const bool changed = watch.changed();
    const auto recheck = pump && pump->idle() ? kIdleRecheck : kRecheck;
    bool shownNew = false;
    if (exposed || changed || Steady::now() - lastDraw >= recheck) shownNew = draw(exposed);
    return active || exposed || changed || shownNew;
}

bool Display::Impl::draw(bool force) {
    lastDraw = Steady::now();
    auto target = shown.lock();
    if (!target || !texture) return false;
    RenderOptions options;
    options.scale = zoom;
    // The surface and both pictures are kept from frame to frame: a window
    // that animates would otherwise map and unmap megabytes a frame.
    if (!Renderer::renderApplicationInto(surface, options)) return false;
    const auto* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const int sw = cairo_image_surface_get_width(surface.get());
    const int sh = cairo_image_surface_get_height(surface.get());

    // The key window's part of the screen; what lies off the screen stays
    // black.
    const CGRect frame = target->frame();
    const int ox = int(std::lround(frame.origin.x * zoom));
    const int oy = int(std::lround(frame.origin.y * zoom));
    picture.assign(size_t(width) * size_t(height), 0xFF000000u);
    for (int y = 0; y < height; ++y) {
        const int sy = y + oy;
        if (sy < 0 || sy >= sh) continue;
        const int x0 = std::max(0, -ox), x1 = std::min(width, sw - ox);
        if (x1 <= x0) continue;
        std::memcpy(&picture[size_t(y) * width + x0], data + size_t(sy) * stride + (x0 + ox) * 4,
                    size_t(x1 - x0) * 4);
    }
    if (!force && picture == lastFrame) return false;

    SDL_UpdateTexture(texture, nullptr, picture.data(), width * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    {
        [[maybe_unused]] LibraryAllocations kept;
        SDL_RenderPresent(renderer);
    }
    ++frames;
    std::swap(lastFrame, picture);
    return true;
}

Display::Display() : impl_(std::make_shared<Impl>()) {}

Display::~Display() {
    close();
}

bool Display::open(const Ref<UIWindow>& window, double zoom) {
    if (PF_REQUIRE_MAIN("Display.open")) return false;
    close();
    auto& d = *impl_;
    d.error.clear();
    if (!window) {
        d.error = "no window to show";
        return false;
    }
    if (!(zoom > 0)) {
        d.error = "the zoom must be positive";
        return false;
    }
    bool started;
    {
        [[maybe_unused]] LibraryAllocations kept;
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!started) {
        d.error = std::string("the desktop cannot open a window: ") + SDL_GetError();
        NSLog("Display.open: %s", d.error.c_str());
        return false;
    }
    const CGRect frame = window->frame();
    const int w = pixels(frame.size.width, zoom), h = pixels(frame.size.height, zoom);
    d.window = SDL_CreateWindow("PhoneClient", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_SHOWN);
    if (d.window) {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
        if (!d.renderer) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!d.window || !d.renderer) {
        d.error = std::string("the desktop cannot open a window: ") + SDL_GetError();
        NSLog("Display.open: %s", d.error.c_str());
        if (d.window) SDL_DestroyWindow(d.window);
        d.window = nullptr;
        SDL_Quit();
        return false;
    }
    // Text input starts on with the video subsystem; it follows the first
    // responder from here.
    SDL_StopTextInput();
    d.zoom = zoom;
    d.shown.reset();
    d.watch = {};
    d.follow(window);
    if (!d.texture) {
        const std::string why = d.error;
        d.close();
        d.error = why;
        return false;
    }
    std::weak_ptr<Impl> weak = impl_;
    d.pump = std::make_unique<display::FramePump>(
        kFrameRate,
        [weak] {
            // Kept alive through a close handler that drops the Display.
            auto impl = weak.lock();
            return impl && impl->update();
        },
        kIdle);
    d.pump->watch(d.connection());
    return true;
}

void Display::close() {
    if (PF_REQUIRE_MAIN("Display.close")) return;
    impl_->close();
}

bool Display::isOpen() const {
    return impl_->isOpen();
}

void Display::setCloseHandler(std::function<void()> handler) {
    impl_->closeHandler = std::move(handler);
}

void Display::update() {
    if (PF_REQUIRE_MAIN("Display.update")) return;
    auto keep = impl_;
    keep->update();
}

uint64_t Display::framesShown() const {
    return impl_->frames;
}

uint64_t Display::nativeWindowId() const {
    if (!impl_->window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(impl_->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return uint64_t(info.info.x11.window);
#endif
    return 0;
}

const std::string& Display::lastError() const {
    return impl_->error;
}

}  // namespace platform
