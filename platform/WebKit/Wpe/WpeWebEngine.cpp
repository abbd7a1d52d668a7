/*
 * Drives one WPE WebKit web view as a WebEngine and turns its GLib signals into WebEngineClient
 * calls. Loads go in through methods that reserve a navigation id, and the load signals then
 * report that id back to the client. The view draws off screen: its backend exports shared-memory
 * buffers, which are copied into a CGImage that latestFrame() answers. Script results, new-window
 * requests and frames can arrive after the engine is destroyed, so they reach it through a weak
 * handle or a sink whose engine pointer is cleared. Plain functions at the end, gathered in a
 * table behind a C symbol, give access to the engine from outside.
 */
#include "WebKit/WpeWebEngine.h"

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/URLSession/NSURLError.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/Wpe/WpeRuntime.h"

namespace platform::webkit {

namespace {

// Two load outcomes have no NSURLErrorDomain code: a load stopped by policy goes out in this
// domain, and a script failure in the WKErrorDomain below.
constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
constexpr int64_t kFrameLoadInterrupted = 102;
constexpr const char* kWKErrorDomain = "WKErrorDomain";
constexpr int64_t kJavaScriptExceptionOccurred = 4;

// WebKit's GLib errors as the NSURLErrorDomain codes callers switch on.
NSError mapLoadError(const GError* e, const std::string& uri) {
    // Kept when no branch below matches, for example a GIO error code that the inner switch does
    // not list.
    int64_t code = NSURLErrorUnknown;
    // Tested before the general G_IO_ERROR branch. There a cancelled operation would fall to the
    // default case and go out as unknown, and callers could no longer tell an interrupted load
    // from a broken one.
    if (g_error_matches(e, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        code = NSURLErrorCancelled;
    } else if (g_error_matches(e, WEBKIT_POLICY_ERROR,
                               WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        // Returns here rather than setting `code`, because this error belongs to another domain
        // than the one makeURLError is used for.
        return NSError::make(kWebKitErrorDomain, kFrameLoadInterrupted, e->message);
    } else if (g_error_matches(e, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)) {
        code = -1100;
    } else if (g_error_matches(e, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)) {
        code = NSURLErrorUnsupportedURL;
    } else if (e->domain == G_RESOLVER_ERROR) {
        // Resolver and TLS errors are matched by domain alone, so every code of the domain gives
        // the same answer.
        code = NSURLErrorCannotFindHost;
    } else if (e->domain == G_TLS_ERROR) {
        code = NSURLErrorSecureConnectionFailed;
    } else if (e->domain == G_IO_ERROR) {
        // GIO's transport errors, told apart by code: a refused connection becomes
        // NSURLErrorCannotConnectToHost, while an unreachable host or network becomes
        // NSURLErrorNotConnectedToInternet.
        switch (e->code) {
            case G_IO_ERROR_TIMED_OUT:
                code = NSURLErrorTimedOut;
                break;
            case G_IO_ERROR_CONNECTION_REFUSED:
                code = NSURLErrorCannotConnectToHost;
                break;
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                code = NSURLErrorNotConnectedToInternet;
                break;
            default:
                break;
        }
    }
    return detail::makeURLError(code, uri);
}

// Goes through JSON text: the page's value is serialized by JavaScriptCore and parsed again here.
// Undefined, null, values without a JSON form and text that does not parse all come out as JSON
// null, so callers never have to handle a parse failure. The text is allocated for the caller and
// freed here.
JsonValue jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return nullptr;
    char* text = jsc_value_to_json(value, 0);
    if (!text) return nullptr;  // functions and the like have no JSON form
    JsonValue json = JsonValue::parse(text, nullptr, false);
    g_free(text);
    return json.is_discarded() ? JsonValue() : json;
}

// Types without a case of their own, such as a load started by the app, fall to Other.
WKNavigationType navigationTypeOf(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return WKNavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return WKNavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return WKNavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return WKNavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return WKNavigationType::FormResubmitted;
        default:
            return WKNavigationType::Other;
    }
}

// The engine's own message handler: the page's state a web view needs and
// cannot ask for in the middle of a touch (whether a field has the focus,
// whether the page shows its top).
constexpr const char* kStateHandler = "pfPageState";

// Reports each change of that state once; runs in every page before its own
// scripts.
constexpr const char* kStateScript = R"((function () {
  var post = function (state) {
    var h = window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.pfPageState;
    if (h) h.postMessage(state);
  };
  var textTypes = ["", "text", "search", "email", "url", "tel", "password", "number"];
  var editable = function (e) {
    if (!e) return false;
    if (e.isContentEditable) return true;
    if (e.disabled || e.readOnly) return false;
    if (e.tagName === "TEXTAREA") return true;
    return e.tagName === "INPUT" &&
           textTypes.indexOf((e.getAttribute("type") || "").toLowerCase()) >= 0;
  };
  var editing = false, atTop = true;
  var focusMoved = function () {
    var now = editable(document.activeElement);
    if (now !== editing) { editing = now; post({editing: now}); }
  };
  document.addEventListener("focusin", focusMoved, true);
  // The focus leaves before it lands on the next element.
  document.addEventListener("focusout", function () { setTimeout(focusMoved, 0); }, true);
  window.addEventListener("scroll", function () {
    var now = (window.scrollY || window.pageYOffset || 0) <= 0;
    if (now !== atTop) { atTop = now; post({atTop: now}); }
  }, {passive: true});
})();)";

// GLib's monotonic microseconds as the milliseconds input events carry: 5,000,000 becomes 5000.
// The cast to 32 bits wraps after about 49.7 days of clock time, so only differences between
// nearby events mean something.
uint32_t eventTime() {
    return uint32_t(g_get_monotonic_time() / 1000);
}

// A missing request, or a URI that NSURL does not accept, gives a default-constructed request
// instead of a failure. Callers that need the URL must check for it.
NSURLRequest requestOf(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = NSURL::URLWithString(uri ? uri : "");
    return url ? NSURLRequest::requestWithURL(*url) : NSURLRequest();
}

// One web view with its content manager and off-screen backend. The engine holds a reference to
// the view and one to the manager, but the exportable and the sink belong to the view's backend.
// Its callbacks are static functions that find the engine through their data pointer.
class WpeWebEngine : public WebEngine {
  public:
    // Builds from the inside out: sink, exportable, view backend, view, then the signal handlers,
    // and last the handlers and scripts of the content controller. The context comes first because
    // asking for it also sets up the backend library and the GLib source on the main loop.
    WpeWebEngine(WebEngineClient& client, Ref<WKUserContentController> content)
        : client_(client),
          content_(std::move(content)),
          alive_(std::make_shared<WpeWebEngine*>(this)) {
        WebKitWebContext* context = wpeRuntime().context();
        ucm_ = webkit_user_content_manager_new();

        // Static because the exportable refers to this table for as long as it lives, which may be
        // longer than the engine. Buffers arrive either as a resource, which is not drawn, or as
        // shared memory, which is.
        static const wpe_view_backend_exportable_fdo_client kClient = {
            &WpeWebEngine::onBufferResource, nullptr, &WpeWebEngine::onShmBuffer, nullptr, nullptr};
        // The sink and the exportable need each other: the exportable is created with the sink as
        // its callback data, so the sink starts with a null pointer that is filled in right after.
        sink_ = new FrameSink{this, nullptr};
        exportable_ = wpe_view_backend_exportable_fdo_create(&kClient, sink_, uint32_t(width_),
                                                             uint32_t(height_));
        sink_->exportable = exportable_;
        auto* backend = wpe_view_backend_exportable_fdo_get_view_backend(exportable_);
        // No real window reports these states, so the view is declared visible, focused and in a
        // window once, and this class does not change it later.
        wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible |
                                                         wpe_view_activity_state_focused |
                                                         wpe_view_activity_state_in_window);
        auto* viewBackend = webkit_web_view_backend_new(
            backend,
            [](gpointer data) {
                // Runs when the web view lets go of its backend. The exportable goes first, since
                // its callbacks take the sink as their data.
                auto* sink = static_cast<FrameSink*>(data);
                wpe_view_backend_exportable_fdo_destroy(sink->exportable);
                delete sink;
            },
            sink_);
        WebKitSettings* settings = webkit_settings_new();
        // Whether a page may open a window is the UI delegate's answer.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend,
                                             "web-context", context, "user-content-manager", ucm_,
                                             "settings", settings, nullptr));
        // The view took its own reference when the property was set, so the one from
        // webkit_settings_new is dropped.
        g_object_unref(settings);
        // Fully transparent, so where a page paints no background the ARGB frame keeps a zero
        // alpha and what lies behind the view can show through.
        WebKitColor clear = {0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);

        // The handlers on the view all get the bare `this` as data, which is what lets the
        // destructor remove them with a single disconnect by data.
        g_signal_connect(view_, "load-changed", G_CALLBACK(&WpeWebEngine::onLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&WpeWebEngine::onLoadFailed), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&WpeWebEngine::onDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&WpeWebEngine::onCreate), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(&WpeWebEngine::onScriptDialog), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(&WpeWebEngine::onTitle), this);
        g_signal_connect(view_, "notify::estimated-load-progress",
                         G_CALLBACK(&WpeWebEngine::onProgress), this);
        // When the name is refused, stateHandler_ stays 0. The engine then keeps its starting
        // answers: page at its top, nothing being edited.
        if (webkit_user_content_manager_register_script_message_handler(ucm_, kStateHandler))
            stateHandler_ = g_signal_connect(
                ucm_, (std::string("script-message-received::") + kStateHandler).c_str(),
                G_CALLBACK(&WpeWebEngine::onStateMessage), this);
        // Needs ucm_ in place, and installs both the state script and whatever the controller
        // already holds. Being called from the constructor, it runs this class's own version.
        userContentChanged();
    }

    ~WpeWebEngine() override {
        // First, so that script results and posted window requests still on their way fail to lock
        // their weak handle instead of reaching a half-destroyed object.
        alive_.reset();
        // The view (and its backend) may outlive this engine: frames that
        // still come are handed back unread.
        sink_->engine = nullptr;
        // Must come before the unref below: the view can live on with other references and would
        // go on emitting signals with a dangling pointer.
        g_signal_handlers_disconnect_by_data(view_, this);
        // These are connected to ucm_ with a MessageTarget as data, so the disconnect by `this`
        // above does not cover them. Disconnecting also frees the MessageTarget, through the
        // destroy function given when it was connected.
        for (auto& [name, handler] : messageHandlers_) {
            g_signal_handler_disconnect(ucm_, handler);
            webkit_user_content_manager_unregister_script_message_handler(ucm_, name.c_str());
        }
        if (stateHandler_) {
            g_signal_handler_disconnect(ucm_, stateHandler_);
            webkit_user_content_manager_unregister_script_message_handler(ucm_, kStateHandler);
        }
        // The view's backend destroys the exportable and the sink with it.
        g_object_unref(view_);
        g_object_unref(ucm_);
    }

    // ---- Loading ----
    uint64_t loadRequest(const NSURLRequest& request) override {
        // 0 tells the web view that no navigation starts. It has to be answered before expect(),
        // which would otherwise leave an id waiting for a load that never comes.
        if (!request.URL()) return 0;
        WebKitURIRequest* r = webkit_uri_request_new(request.URL()->absoluteString().c_str());
        // Null for a URI that is not HTTP, in which case the header fields are skipped. Replacing
        // instead of appending means a field given by the caller overrides one already present.
        if (auto* headers = webkit_uri_request_get_http_headers(r)) {
            for (const auto& [name, value] : request.allHTTPHeaderFields())
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
        // The id is reserved before WebKit is asked to load, so that it is already there when the
        // load-started signal looks for it. The other loading methods keep the same order.
        const uint64_t id = expect();
        webkit_web_view_load_request(view_, r);
        g_object_unref(r);
        return id;
    }
    // Without a base URL WebKit gets null and uses about:blank, so relative links in the text have
    // nothing to resolve against.
    uint64_t loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL) override {
        const uint64_t id = expect();
        webkit_web_view_load_html(view_, html.c_str(),
                                  baseURL ? baseURL->absoluteString().c_str() : nullptr);
        return id;
    }
    uint64_t loadFileURL(const NSURL& url, const NSURL& /*readAccessURL*/) override {
        const uint64_t id = expect();
        webkit_web_view_load_uri(view_, url.absoluteString().c_str());
        return id;
    }
    uint64_t reload() override {
        const uint64_t id = expect();
        webkit_web_view_reload(view_);
        return id;
    }
    // Takes no id because it starts nothing. A load that was running ends through onLoadFailed,
    // where the cancellation becomes NSURLErrorCancelled.
    void stopLoading() override { webkit_web_view_stop_loading(view_); }
    uint64_t goBack() override {
        // With nothing to go back to, no load-started signal would follow. An id reserved anyway
        // would be taken by the next load the page starts, so 0 is answered without reserving one.
        if (!canGoBack()) return 0;
        const uint64_t id = expect();
        webkit_web_view_go_back(view_);
        return id;
    }
    uint64_t goForward() override {
        if (!canGoForward()) return 0;
        const uint64_t id = expect();
        webkit_web_view_go_forward(view_);
        return id;
    }
    bool canGoBack() const override { return webkit_web_view_can_go_back(view_); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(view_); }

    // ---- Scripts ----
    // Sent at once, so a reload asked for afterwards runs after them; the
    // answers are handed out in call order.
    void evaluateJavaScript(const std::string& source, JavaScriptCompletion completion) override {
        // Numbers grow with the call order, and the map sorts by them, so its first entry is the
        // oldest script not yet handed out. The entry is made before the script is sent so that
        // onScriptDone finds it.
        const uint64_t seq = nextScript_++;
        pendingScripts_[seq] = Script{std::move(completion), nullptr, std::nullopt, false};
        // WebKit carries this through the asynchronous call and onScriptDone frees it. It holds a
        // weak handle rather than `this`, because the answer may come after the engine is gone.
        auto* call = new ScriptCall{alive_, seq};
        webkit_web_view_run_javascript(view_, source.c_str(), nullptr, &WpeWebEngine::onScriptDone,
                                       call);
    }

    // Brings WebKit in line with the content controller. Handlers are compared by name and only
    // the differences applied; scripts are removed and added again in full. With handlers {a, b}
    // registered and {b, c} wanted, a is dropped, b keeps its connection and c is registered.
    // Scripts added here take effect in documents loaded afterwards.
    void userContentChanged() override {
        // Handlers: register the new names, drop the removed ones.
        std::set<std::string> wanted;
        for (const auto& name : content_->handlerNames()) wanted.insert(name);
        // erase() answers the following element, so the loop advances by itself only for names
        // that stay.
        for (auto it = messageHandlers_.begin(); it != messageHandlers_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            g_signal_handler_disconnect(ucm_, it->second);
            webkit_user_content_manager_unregister_script_message_handler(ucm_, it->first.c_str());
            it = messageHandlers_.erase(it);
        }
        for (const auto& name : wanted) {
            if (messageHandlers_.count(name)) continue;
            // Refused when the name is already registered, as the engine's own kStateHandler is.
            // The name is then not recorded, so the next call tries it again.
            if (!webkit_user_content_manager_register_script_message_handler(ucm_, name.c_str()))
                continue;
            // The signal detail after `::` limits the connection to messages posted to this one
            // handler.
            const std::string signal = "script-message-received::" + name;
            // Owned by the signal connection: GLib runs the destroy function when the handler is
            // disconnected. The name is copied into it because `wanted` ends with this call.
            auto* data = new MessageTarget{this, name};
            messageHandlers_[name] = g_signal_connect_data(
                ucm_, signal.c_str(), G_CALLBACK(&WpeWebEngine::onScriptMessage), data,
                [](gpointer d, GClosure*) { delete static_cast<MessageTarget*>(d); },
                GConnectFlags(0));
        }
        // This also removes the engine's state script, which is why it is added back first each
        // time. Leaving it out would freeze pageAtTop() and editingChanged() for later pages.
        webkit_user_content_manager_remove_all_scripts(ucm_);
        // Injected in the top frame only, so scrolling or focus inside an embedded frame's own
        // document is not reported by it.
        auto* state =
            webkit_user_script_new(kStateScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm_, state);
        // The manager holds its own reference to the script; the one from the constructor function
        // is given back. The same goes for the controller's scripts below.
        webkit_user_script_unref(state);
        for (const auto& s : content_->userScripts()) {
            auto* script =
                webkit_user_script_new(s.source.c_str(),
                                       s.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                          : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       s.injectionTime == WKUserScriptInjectionTime::AtDocumentStart
                                           ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                           : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                       nullptr, nullptr);
            webkit_user_content_manager_add_script(ucm_, script);
            webkit_user_script_unref(script);
        }
    }

    void setViewSize(int width, int height, double scale) override {
        // An empty size is ignored together with the scale that came with it, and the last usable
        // size stays in force.
        if (width <= 0 || height <= 0) return;
        auto* backend = wpe_view_backend_exportable_fdo_get_view_backend(exportable_);
        // Scale and size are compared separately, so a change in one does not send the other
        // again. A scale of zero or less keeps the old one, which pixels() goes on multiplying by.
        if (scale > 0 && scale != scale_) {
            scale_ = scale;
            wpe_view_backend_dispatch_set_device_scale_factor(backend, float(scale));
        }
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        wpe_view_backend_dispatch_set_size(backend, uint32_t(width), uint32_t(height));
    }

    Ref<const CGImage> latestFrame() const override { return frame_; }

    // ---- Input ----
    // The backend takes positions in device pixels.
    void pointer(PointerPhase phase, CGPoint point) override {
        // One event structure is filled and reused. Pressing at (10, 20) with a scale of 2 sends a
        // motion to (20, 40) with no button, then button 1 with state 1 at the same place. Letting
        // go sends the button with state 0.
        wpe_input_pointer_event e{};
        e.time = eventTime();
        e.x = pixels(point.x);
        e.y = pixels(point.y);
        if (phase == PointerPhase::Down) {
            // The pointer arrives before its button goes down, as a mouse
            // would, so the page sees it over the element first.
            e.type = wpe_input_pointer_event_type_motion;
            wpe_view_backend_dispatch_pointer_event(backend(), &e);
        }
        if (phase == PointerPhase::Move) {
            e.type = wpe_input_pointer_event_type_motion;
            // The modifier is what makes a move with the button down a drag for the page, such as
            // selecting text. It relies on buttonHeld_ from the last Down or Up.
            e.modifiers = buttonHeld_ ? wpe_input_pointer_modifier_button1 : 0;
        } else {
            // Down sets it and Up clears it; Move leaves it alone.
            buttonHeld_ = phase == PointerPhase::Down;
            e.type = wpe_input_pointer_event_type_button;
            e.button = 1;
            e.state = buttonHeld_ ? 1 : 0;
            e.modifiers = buttonHeld_ ? wpe_input_pointer_modifier_button1 : 0;
        }
        wpe_view_backend_dispatch_pointer_event(backend(), &e);
    }

    void scroll(CGPoint point, CGPoint delta) override {
        // A zero delta sends nothing. Otherwise, a delta of (0, 30) at a scale of 2 goes out as a
        // y_axis of -60.
        if (delta.x == 0 && delta.y == 0) return;
        wpe_input_axis_2d_event e{};
        // The 2D flag tells the receiver that the two axis values follow the base structure. It is
        // required because only a pointer to the base is handed over below.
        e.base.type = wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d |
                                                wpe_input_axis_event_type_motion_smooth);
        e.base.time = eventTime();
        e.base.x = pixels(point.x);
        e.base.y = pixels(point.y);
        // In device pixels too, and the backend's axes point the other
        // way: positive moves the content towards the right and the bottom.
        e.x_axis = -double(delta.x) * scale_;
        e.y_axis = -double(delta.y) * scale_;
        wpe_view_backend_dispatch_axis_event(backend(), &e.base);
    }

    void typeText(const std::string& utf8) override {
        // Text that is not valid UTF-8 is dropped whole, so nothing is half typed and the loop
        // below can step from character to character safely. A zero byte inside the text also
        // counts as invalid, while an empty string passes and types nothing.
        if (!g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr)) return;
        // Walks by code point rather than by byte: "é\n" is three bytes but two keys, the one for
        // é and then Return.
        for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (c == '\n')
                pressKey(PageKey::Return);
            else
                key(wpe_unicode_to_key_code(c));
        }
    }

    void pressKey(PageKey which) override {
        // Whatever is not Backspace goes out as Return, so a value added to PageKey needs its own
        // branch here.
        key(which == PageKey::Backspace ? WPE_KEY_BackSpace : WPE_KEY_Return);
    }

    bool pageAtTop() const override { return pageAtTop_; }

    // Restarts from zero at each commit and again at a successful finish, so a value above zero
    // after didFinish means a frame arrived since the load ended. framesDrawn below is never
    // reset.
    uint64_t framesSinceCommit() const { return framesSinceCommit_; }
    uint64_t framesDrawn() const { return framesDrawn_; }

  private:
    // Tells onScriptMessage which handler a message was posted to, since one function serves all
    // the controller's handlers.
    struct MessageTarget {
        WpeWebEngine* engine;
        std::string name;
    };
    // What an asynchronous script call carries: the weak handle to the engine and the key of its
    // entry in pendingScripts_.
    struct ScriptCall {
        std::weak_ptr<WpeWebEngine*> alive;
        uint64_t seq;
    };
    // A script's place in the queue. It may hold its answer for a while before `done` entries
    // ahead of it are delivered; `error` is set only when the script failed.
    struct Script {
        JavaScriptCompletion completion;
        JsonValue result;
        std::optional<NSError> error;
        bool done;
    };

    // Reserves the id the next load-started signal will take. A second call before that signal
    // replaces the first id. Ids start at 1, which leaves 0 free to mean that nothing is expected.
    uint64_t expect() {
        expected_ = nextId_++;
        return expected_;
    }

    wpe_view_backend* backend() const {
        return wpe_view_backend_exportable_fdo_get_view_backend(exportable_);
    }
    // Points to device pixels, rounded to the nearest with halves away from zero: 10.25 points at
    // a scale of 2 is 20.5, which gives 21.
    int pixels(CGFloat points) const { return int(std::lround(double(points) * scale_)); }

    // A press and a release of one key.
    void key(uint32_t keysym) {
        // The page needs both halves: a press without its release would leave the key held down.
        for (bool pressed : {true, false}) {
            wpe_input_keyboard_event e{};
            e.time = eventTime();
            e.key_code = keysym;
            e.pressed = pressed;
            wpe_view_backend_dispatch_keyboard_event(backend(), &e);
        }
    }

    // Describes the main frame by the view's current URI. Without a usable URI the result keeps
    // its default origin and request.
    WKFrameInfo mainFrame() const {
        WKFrameInfo frame;
        const char* uri = webkit_web_view_get_uri(view_);
        if (auto url = NSURL::URLWithString(uri ? uri : "")) {
            frame.securityOrigin = WKSecurityOrigin::forURL(*url);
            frame.request = NSURLRequest::requestWithURL(*url);
        }
        return frame;
    }

    NSURL currentURL() const {
        const char* uri = webkit_web_view_get_uri(view_);
        auto url = NSURL::URLWithString(uri ? uri : "");
        // Client calls take a URL by reference, so there must always be one; about:blank stands
        // for a view with no usable URI.
        return url ? *url : *NSURL::URLWithString("about:blank");
    }

    // ---- Signals ----
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Reports one load from start to end under a single id, kept in active_. If loadRequest
        // answered 3, the started signal takes 3 and the following events use it. A link clicked
        // later finds nothing expected and gets 4 from nextId_.
        auto& self = *static_cast<WpeWebEngine*>(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                // Our own loads were given their id when asked for; a load
                // the page started gets a new one.
                self.active_ = self.expected_ ? self.expected_ : self.nextId_++;
                // Consumed, so a later load that the page starts by itself cannot reuse the id.
                self.expected_ = 0;
                self.client_.didStartProvisional(self.active_, self.currentURL());
                break;
            case WEBKIT_LOAD_REDIRECTED:
                self.client_.didReceiveServerRedirect(self.active_, self.currentURL());
                break;
            case WEBKIT_LOAD_COMMITTED:
                self.framesSinceCommit_ = 0;
                // A new document starts at its top with nothing focused.
                self.pageAtTop_ = true;
                // The state script starts afresh in the new document with nothing edited and the
                // page at its top, and posts only changes from there. Both flags must return to
                // those same values, or the two sides would disagree until the next change.
                if (self.editing_) {
                    self.editing_ = false;
                    self.client_.editingChanged(false);
                }
                self.client_.didCommit(self.active_, self.currentURL());
                // The commit is when the back and forward list changes, so canGoBack() and
                // canGoForward() may answer differently from here on.
                self.client_.historyChanged();
                break;
            case WEBKIT_LOAD_FINISHED:
                // A failed load still ends with a finished event: it was
                // reported as the failure.
                if (self.failedPending_) {
                    // Cleared once used up, so the finish of the next load is reported again.
                    self.failedPending_ = false;
                    break;
                }
                // The frames drawn before the load ended may still show an
                // empty document: count afresh from here.
                self.framesSinceCommit_ = 0;
                self.client_.didFinish(self.active_);
                break;
        }
    }

    // WebKit tells how far the load had come when it failed. Before the commit the old page is
    // still in place and the failure is provisional; after it, the failure concerns the document
    // already showing.
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer data) {
        auto& self = *static_cast<WpeWebEngine*>(data);
        // Set for the finished event that follows, which onLoadChanged then swallows. The client
        // thus hears of a failure once and not of a finish too.
        self.failedPending_ = true;
        const NSError mapped = mapLoadError(error, uri ? uri : "");
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED)
            self.client_.didFailProvisional(self.active_, mapped);
        else
            self.client_.didFail(self.active_, mapped);
        return TRUE;  // no error page: the delegate decides what to show
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto& self = *static_cast<WpeWebEngine*>(data);
        std::weak_ptr<WpeWebEngine*> alive = self.alive_;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* nav = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WKNavigationAction action;
            action.request = requestOf(webkit_navigation_action_get_request(nav));
            action.navigationType = navigationTypeOf(nav);
            action.sourceFrame = self.mainFrame();
            action.targetFrame = self.mainFrame();
            // The client may answer after this signal has returned, so the decision is kept alive
            // by a reference that the callback drops. That is why `decide` must be called exactly
            // once: never calling it leaves the load waiting, and a second call would drop a
            // reference it does not own. The callback does not touch the engine.
            g_object_ref(decision);
            self.client_.decideNavigationAction(action, [decision](WKNavigationActionPolicy p) {
                if (p == WKNavigationActionPolicy::Allow)
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                g_object_unref(decision);
            });
            // TRUE says the decision is taken care of, even when the answer is still to come;
            // FALSE would let WebKit apply its default at once.
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* r = webkit_response_policy_decision_get_response(rd);
            const char* uri = webkit_uri_response_get_uri(r);
            auto url = NSURL::URLWithString(uri ? uri : "");
            // The MIME type is the one header passed on, under Content-Type; it is left out when
            // WebKit knows none.
            NSHTTPHeaderFields headers;
            if (const char* mime = webkit_uri_response_get_mime_type(r))
                headers["Content-Type"] = mime;
            WKNavigationResponse response{
                NSHTTPURLResponse(url ? *url : self.currentURL(),
                                  int(webkit_uri_response_get_status_code(r)), "HTTP/1.1",
                                  std::move(headers)),
                true,  // this version cannot tell frames apart here
                webkit_response_policy_decision_is_mime_type_supported(rd) != FALSE};
            // Held until the client answers, by the same rule as for navigation actions.
            g_object_ref(decision);
            self.client_.decideNavigationResponse(response,
                                                  [decision](WKNavigationResponsePolicy p) {
                                                      if (p == WKNavigationResponsePolicy::Allow)
                                                          webkit_policy_decision_use(decision);
                                                      else
                                                          webkit_policy_decision_ignore(decision);
                                                      g_object_unref(decision);
                                                  });
            return TRUE;
        }
        return FALSE;  // new-window actions go on to "create"
    }

    static WebKitWebView* onCreate(WebKitWebView*, WebKitNavigationAction* nav, gpointer data) {
        auto& self = *static_cast<WpeWebEngine*>(data);
        WKNavigationAction action;
        action.request = requestOf(webkit_navigation_action_get_request(nav));
        action.navigationType = navigationTypeOf(nav);
        // The target frame is left at its default here, unlike in onDecidePolicy, since the page
        // asked for a window that does not exist yet.
        action.sourceFrame = self.mainFrame();
        // Posted: the delegate may load into this very view, which must not
        // happen inside the signal.
        std::weak_ptr<WpeWebEngine*> alive = self.alive_;
        dispatch_async(dispatch_get_main_queue(), [alive, action] {
            // The engine may be destroyed between posting and running; the request is then
            // dropped.
            if (auto engine = alive.lock()) (**engine).client_.requestNewWindow(action);
        });
        return nullptr;  // no window of the engine's own
    }

    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto& self = *static_cast<WpeWebEngine*>(data);
        const std::string message = webkit_script_dialog_get_message(dialog);
        // Answered inside the signal, the dialog is only filled in; answered
        // later, it was kept (ref) and must be closed, which resumes the page.
        struct State {
            bool inSignal = true;
            bool answered = false;
        };
        // Shared, because `finish` is copied into the client's callback and may run long after
        // this function has returned.
        auto state = std::make_shared<State>();
        // Runs after the answer has been stored in the dialog. During the signal it only notes the
        // answer, and WebKit closes the dialog when the signal ends. Later it closes the dialog
        // itself and drops the reference taken at the end of this function.
        auto finish = [dialog, state] {
            state->answered = true;
            if (state->inSignal) return;
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        };
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                self.client_.runAlert(message, self.mainFrame(), finish);
                break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                self.client_.runConfirm(message, self.mainFrame(), [dialog, finish](bool ok) {
                    // Must come before finish(), which may close the dialog and let the page read
                    // the answer.
                    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                    finish();
                });
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: {
                const char* def = webkit_script_dialog_prompt_get_default_text(dialog);
                self.client_.runPrompt(message, def ? def : "", self.mainFrame(),
                                       [dialog, finish](std::optional<std::string> text) {
                                           // Without a text the page's prompt() answers null.
                                           if (text)
                                               webkit_script_dialog_prompt_set_text(dialog,
                                                                                    text->c_str());
                                           finish();
                                       });
                break;
            }
        }
        // From here on an answer counts as late. The reference is taken only if none has come yet,
        // and it pairs with the unref in `finish`.
        state->inSignal = false;
        if (!state->answered) webkit_script_dialog_ref(dialog);
        // Handled here, so WebKit shows no dialog of its own.
        return TRUE;
    }

    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
        const char* title = webkit_web_view_get_title(view);
        // A document without a title gives null, passed on as an empty string.
        static_cast<WpeWebEngine*>(data)->client_.titleChanged(title ? title : "");
    }

    static void onProgress(WebKitWebView* view, GParamSpec*, gpointer data) {
        static_cast<WpeWebEngine*>(data)->client_.progressChanged(
            webkit_web_view_get_estimated_load_progress(view));
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        // The engine pointer in the target is valid because the destructor disconnects this
        // handler before the engine goes away.
        auto* target = static_cast<MessageTarget*>(data);
        JsonValue body = jsonOf(webkit_javascript_result_get_js_value(result));
        target->engine->client_.didReceiveScriptMessage(target->name, std::move(body),
                                                        target->engine->mainFrame());
    }

    static void onStateMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
        // Takes the messages of kStateScript, which carry one key at a time, such as {editing:
        // true} or {atTop: false}. Other shapes and non-boolean values change nothing. The scroll
        // state is only stored, to be read through pageAtTop(), whereas a change of editing is
        // passed to the client.
        auto& self = *static_cast<WpeWebEngine*>(data);
        const JsonValue state = jsonOf(webkit_javascript_result_get_js_value(result));
        if (!state.is_object()) return;
        if (auto it = state.find("atTop"); it != state.end() && it->is_boolean())
            self.pageAtTop_ = it->get<bool>();
        if (auto it = state.find("editing"); it != state.end() && it->is_boolean()) {
            // The client hears about changes only, so a repeated value stops here.
            if (it->get<bool>() == self.editing_) return;
            self.editing_ = it->get<bool>();
            self.client_.editingChanged(self.editing_);
        }
    }

    static void onScriptDone(GObject* object, GAsyncResult* res, gpointer data) {
        // Frees the call record on every path, also when the engine no longer exists.
        std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
        GError* error = nullptr;
        // Finished even without an engine, since the result or the error it hands back has to be
        // released either way.
        WebKitJavascriptResult* result =
            webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), res, &error);
        auto engine = call->alive.lock();
        if (engine) {
            auto& self = **engine;
            // Filled in but not delivered yet: an earlier script may still be running. The value
            // is converted to JSON here, so nothing in the entry depends on the WebKit result
            // released below.
            auto& script = self.pendingScripts_[call->seq];
            script.done = true;
            if (result) script.result = jsonOf(webkit_javascript_result_get_js_value(result));
            // Whatever went wrong goes out under the one script exception code; the message
            // carries the detail.
            if (error)
                script.error = NSError::make(kWKErrorDomain, kJavaScriptExceptionOccurred,
                                             error->message ? error->message : "");
        }
        if (result) webkit_javascript_result_unref(result);
        if (error) g_error_free(error);
        if (engine) (**engine).deliverScripts();
    }

    void deliverScripts() {
        // Hands out finished answers from the front and stops at the first script still running.
        // If 2 finishes before 1, nothing is delivered; when 1 finishes, 1 and then 2 go out, and
        // 3 waits for its own result.
        while (!pendingScripts_.empty() && pendingScripts_.begin()->second.done) {
            // Moved out and erased before the completion runs, so a completion that evaluates
            // another script finds the queue already without this entry.
            Script s = std::move(pendingScripts_.begin()->second);
            pendingScripts_.erase(pendingScripts_.begin());
            // The error pointer refers to the local `s` and is valid only during the call; null
            // means the script succeeded.
            if (s.completion) s.completion(s.result, s.error ? &*s.error : nullptr);
        }
    }

    // ---- Frames ----
    static void onBufferResource(void* data, wl_resource* buffer) {
        auto* sink = static_cast<FrameSink*>(data);
        // Buffers of this kind are not read. They are still returned and acknowledged, because the
        // web process waits for both before it draws again.
        wpe_view_backend_exportable_fdo_dispatch_release_buffer(sink->exportable, buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
    }

    static void onShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* sink = static_cast<FrameSink*>(data);
        // The engine is gone but the view lives on: the buffer is returned through the sink's own
        // exportable pointer, with no engine member touched.
        if (!sink->engine) {
            wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable,
                                                                                 buffer);
            wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
            return;
        }
        auto& self = *sink->engine;
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        if (shm) {
            // Reading is bracketed by begin and end: the memory is shared with another process,
            // and libwayland guards against the pool shrinking under the reader in between. The
            // pixels are copied out, as the buffer itself is given back below.
            wl_shm_buffer_begin_access(shm);
            const int w = wl_shm_buffer_get_width(shm);
            const int h = wl_shm_buffer_get_height(shm);
            const int stride = wl_shm_buffer_get_stride(shm);
            const uint32_t format = wl_shm_buffer_get_format(shm);
            const auto* bytes = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
            // With another format or an empty size the previous picture stays in frame_.
            if (w > 0 && h > 0 && bytes &&
                (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888)) {
                // The copy has no padding, while source rows lie `stride` bytes apart. With a
                // width of 3 and a stride of 16, row 1 starts at byte 16 of the source and at
                // index 3 of the copy, and the 4 bytes left over in each row are skipped. For XRGB
                // the unused top byte is forced to opaque: 0x00336699 becomes 0xFF336699.
                std::vector<uint32_t> pixels(size_t(w) * size_t(h));
                for (int y = 0; y < h; ++y) {
                    const auto* row =
                        reinterpret_cast<const uint32_t*>(bytes + size_t(y) * size_t(stride));
                    for (int x = 0; x < w; ++x)
                        pixels[size_t(y) * size_t(w) + size_t(x)] =
                            format == WL_SHM_FORMAT_XRGB8888 ? (row[x] | 0xFF000000u) : row[x];
                }
                self.frame_ = CGImage::create(size_t(w), size_t(h), std::move(pixels),
                                              platform::detail::PixelLayout::ARGB32);
            }
            wl_shm_buffer_end_access(shm);
        }
        // Every buffer goes back and every frame is acknowledged, or the
        // web process stops drawing.
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self.exportable_,
                                                                             buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(self.exportable_);
        // Counts buffers received, also those that gave no new picture.
        ++self.framesSinceCommit_;
        ++self.framesDrawn_;
        // Last, when frame_ is in place and the buffer is already returned, so the client may call
        // latestFrame() straight away.
        self.client_.frameAvailable();
    }

    // The exportable backend's client data: it lives as long as the backend,
    // which the web view may keep after this engine is gone.
    struct FrameSink {
        // Null once the engine is destroyed, which onShmBuffer checks before using it.
        WpeWebEngine* engine;
        wpe_view_backend_exportable_fdo* exportable;
    };

    // Not owned: the client must outlive the engine, as signals call it without a check.
    WebEngineClient& client_;
    Ref<WKUserContentController> content_;
    // The engine holds the lasting reference; script calls and posted blocks keep weak ones.
    // Dropping it in the destructor is what marks the engine as gone.
    std::shared_ptr<WpeWebEngine*> alive_;
    // Deleted by the view backend's destroy function, not by this class. The same goes for
    // exportable_.
    FrameSink* sink_ = nullptr;
    WebKitUserContentManager* ucm_ = nullptr;
    wpe_view_backend_exportable_fdo* exportable_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // The size the exportable is created with. setViewSize() compares against these values, so a
    // first call with 375 by 667 sends no size.
    int width_ = 375;
    int height_ = 667;
    double scale_ = 1;

    // Handler name to the id of its signal connection, needed to disconnect it. Only names WebKit
    // accepted are in it.
    std::map<std::string, gulong> messageHandlers_;
    gulong stateHandler_ = 0;
    bool pageAtTop_ = true;
    bool editing_ = false;
    bool buttonHeld_ = false;
    uint64_t nextId_ = 1;
    uint64_t expected_ = 0;
    // The load that signals are being reported for; it keeps its value after the load ends, until
    // the next one starts.
    uint64_t active_ = 0;
    bool failedPending_ = false;

    uint64_t nextScript_ = 1;
    std::map<uint64_t, Script> pendingScripts_;

    // Stays after a commit, so the old page's picture is shown until the new one has drawn.
    Ref<const CGImage> frame_;
    uint64_t framesSinceCommit_ = 0;
    uint64_t framesDrawn_ = 0;
};

}  // namespace

namespace {

std::unique_ptr<WebEngine> makeEngineImpl(WebEngineClient& client,
                                          Ref<WKUserContentController> content) {
    return std::make_unique<WpeWebEngine>(client, std::move(content));
}

// Answers 0 for an engine of another kind, so a caller need not know which engine it holds.
// framesDrawnImpl does the same.
uint64_t framesSinceCommitImpl(const WebEngine& engine) {
    auto* wpe = dynamic_cast<const WpeWebEngine*>(&engine);
    return wpe ? wpe->framesSinceCommit() : 0;
}

uint64_t framesDrawnImpl(const WebEngine& engine) {
    auto* wpe = dynamic_cast<const WpeWebEngine*>(&engine);
    return wpe ? wpe->framesDrawn() : 0;
}

// Two asynchronous steps: fetch the local storage records, then remove those that match the
// origin. `done` is called at the end of whichever step is last, or at once when there is nothing
// to do.
void removeLocalStorageImpl(const WKSecurityOrigin& origin, std::function<void()> done) {
    auto& rt = wpeRuntime();
    // Without a started context there is no data manager to ask, and asking for one would start
    // the whole engine just to delete.
    if (!rt.started()) {
        if (done) done();
        return;
    }
    struct Request {
        WKSecurityOrigin origin;
        std::function<void()> done;
    };
    // Owned by whichever callback is due: the fetch callback takes it over, and releases it to the
    // removal callback if there is something to remove.
    auto* request = new Request{origin, std::move(done)};
    webkit_website_data_manager_fetch(
        rt.dataManager(), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
        [](GObject* manager, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            // Null both when nothing is stored and when the fetch failed. Either way nothing
            // matches below and `done` is called.
            GList* all = webkit_website_data_manager_fetch_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(manager), res, nullptr);
            // Records are named by host; file pages share one record.
            const std::string wanted =
                request->origin.protocol == "file" ? "Local files" : request->origin.host;
            GList* matching = nullptr;
            for (GList* l = all; l; l = l->next) {
                auto* record = static_cast<WebKitWebsiteData*>(l->data);
                const char* name = webkit_website_data_get_name(record);
                // Borrows the record from `all` without a reference of its own.
                if (name && wanted == name) matching = g_list_prepend(matching, record);
            }
            if (!matching) {
                g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                if (request->done) request->done();
                return;
            }
            // Released so that the end of this callback does not free it; the removal callback
            // takes it over.
            auto* pending = request.release();
            webkit_website_data_manager_remove(
                WEBKIT_WEBSITE_DATA_MANAGER(manager), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, matching,
                nullptr,
                [](GObject* m, GAsyncResult* r, gpointer d) {
                    std::unique_ptr<Request> req(static_cast<Request*>(d));
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(m), r,
                                                              nullptr);
                    // Called even if the removal reported an error, which is not passed on, so the
                    // caller is not left waiting.
                    if (req->done) req->done();
                },
                pending);
            // Only the links are freed here, since the records belong to `all`, whose release on
            // the next line drops them.
            g_list_free(matching);
            g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        request);
}

}  // namespace

}  // namespace platform::webkit

// The way in from outside: the engine class sits in an unnamed namespace, so other code reaches it
// through this table of functions. C linkage keeps the symbol's name unmangled.
extern "C" const platform::webkit::WpeEntryPoints* pc_wpe_entry_points() {
    using namespace platform::webkit;
    // Filled by position, so the order must follow the fields of WpeEntryPoints. Being static, it
    // stays valid for callers that keep the pointer.
    static const WpeEntryPoints entry{makeEngineImpl, removeLocalStorageImpl,
                                      framesSinceCommitImpl, framesDrawnImpl};
    return &entry;
}
