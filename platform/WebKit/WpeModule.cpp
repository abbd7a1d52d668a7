// The real engine's front: makes the engine when a web view first needs a
// page, opening the engine module then, and falls back to an engine that
// fails every load when the module cannot be opened.
#include <atomic>
#include <memory>
#include <optional>

#include "Dispatch/Dispatch.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Kits/LazyModule/LazyModule.h"
#include "WebKit/WpeWebEngine.h"

// Test programs link the engine in; the app opens it on first use.
extern "C" const platform::webkit::WpeEntryPoints* pc_wpe_entry_points() __attribute__((weak));

namespace platform::webkit {

namespace {

// Every navigation fails (after the call returns, as a real load would),
// so the view shows its failure instead of a blank page.
class UnavailableWebEngine : public WebEngine {
  public:
    explicit UnavailableWebEngine(WebEngineClient& client) : client_(client) {}

    uint64_t loadRequest(const NSURLRequest& request) override {
        return fail(request.URL() ? request.URL()->absoluteString() : std::string());
    }
    uint64_t loadHTMLString(const std::string&, const std::optional<NSURL>& baseURL) override {
        return fail(baseURL ? baseURL->absoluteString() : std::string("about:blank"));
    }
    uint64_t loadFileURL(const NSURL& url, const NSURL&) override {
        return fail(url.absoluteString());
    }
    uint64_t reload() override { return 0; }
    void stopLoading() override {}
    uint64_t goBack() override { return 0; }
    uint64_t goForward() override { return 0; }
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void evaluateJavaScript(const std::string&, JavaScriptCompletion completion) override {
        if (!completion) return;
        dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion)] {
            const NSError error = unavailable("about:blank");
            completion(JsonValue(), &error);
        });
    }

  private:
    static NSError unavailable(const std::string& url) {
        NSError error = platform::detail::makeURLError(NSURLErrorUnknown, url);
        error.localizedDescription = "the web engine is unavailable";
        return error;
    }

    uint64_t fail(std::string url) {
        const uint64_t id = nextId_++;
        std::weak_ptr<bool> alive = alive_;
        dispatch_async(dispatch_get_main_queue(), [this, alive, id, url = std::move(url)] {
            if (alive.expired()) return;
            client_.didFailProvisional(id, unavailable(url));
        });
        return id;
    }

    WebEngineClient& client_;
    uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::atomic<bool>& moduleOpened() {
    static std::atomic<bool> opened{false};
    return opened;
}

// Whether the engine is in the process already (linked in, or its module
// opened by an earlier use).
bool wpeEngineOpened() {
    return pc_wpe_entry_points != nullptr || moduleOpened().load();
}

// Holds off the real engine until the view first needs a page: screens
// build their web views early (a hidden one on the login screen), and
// creating the engine opens the module, WebKit and GStreamer with it.
class DeferredWpeEngine : public WebEngine {
  public:
    DeferredWpeEngine(WebEngineClient& client, Ref<WKUserContentController> content)
        : client_(client), content_(std::move(content)) {}

    uint64_t loadRequest(const NSURLRequest& request) override {
        return engine().loadRequest(request);
    }
    uint64_t loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL) override {
        return engine().loadHTMLString(html, baseURL);
    }
    uint64_t loadFileURL(const NSURL& url, const NSURL& readAccessURL) override {
        return engine().loadFileURL(url, readAccessURL);
    }
    uint64_t reload() override { return real_ ? real_->reload() : 0; }
    void stopLoading() override {
        if (real_) real_->stopLoading();
    }
    uint64_t goBack() override { return real_ ? real_->goBack() : 0; }
    uint64_t goForward() override { return real_ ? real_->goForward() : 0; }
    bool canGoBack() const override { return real_ && real_->canGoBack(); }
    bool canGoForward() const override { return real_ && real_->canGoForward(); }
    void evaluateJavaScript(const std::string& source, JavaScriptCompletion completion) override {
        engine().evaluateJavaScript(source, std::move(completion));
    }
    // The content controller is read when the engine is made.
    void userContentChanged() override {
        if (real_) real_->userContentChanged();
    }
    void setViewSize(int width, int height, double scale) override {
        size_ = {width, height, scale};
        if (real_) real_->setViewSize(width, height, scale);
    }
    Ref<const CGImage> latestFrame() const override {
        return real_ ? real_->latestFrame() : nullptr;
    }
    void pointer(PointerPhase phase, CGPoint point) override {
        if (real_) real_->pointer(phase, point);
    }
    void scroll(CGPoint point, CGPoint delta) override {
        if (real_) real_->scroll(point, delta);
    }
    void typeText(const std::string& utf8) override {
        if (real_) real_->typeText(utf8);
    }
    void pressKey(PageKey key) override {
        if (real_) real_->pressKey(key);
    }
    bool pageAtTop() const override { return !real_ || real_->pageAtTop(); }

    const WebEngine* real() const { return real_.get(); }

  private:
    struct Size {
        int width = 0, height = 0;
        double scale = 0;
    };

    WebEngine& engine() {
        if (!real_) {
            if (const WpeEntryPoints* entry = wpeEntryPoints())
                real_ = entry->makeEngine(client_, content_);
            else
                real_ = std::make_unique<UnavailableWebEngine>(client_);
            if (size_) real_->setViewSize(size_->width, size_->height, size_->scale);
        }
        return *real_;
    }

    WebEngineClient& client_;
    Ref<WKUserContentController> content_;
    std::optional<Size> size_;
    std::unique_ptr<WebEngine> real_;
};

// The engine behind a deferred one (itself for any other).
const WebEngine& realEngine(const WebEngine& engine) {
    auto* deferred = dynamic_cast<const DeferredWpeEngine*>(&engine);
    if (!deferred) return engine;
    return deferred->real() ? *deferred->real() : engine;
}

}  // namespace

const WpeEntryPoints* wpeEntryPoints() {
    static const WpeEntryPoints* const entry = []() -> const WpeEntryPoints* {
        if (pc_wpe_entry_points) return pc_wpe_entry_points();
        using Entry = const WpeEntryPoints* (*)();
        auto open = reinterpret_cast<Entry>(kits::lazyModuleSymbol(kWpeModule, kWpeEntry));
        const WpeEntryPoints* found = open ? open() : nullptr;
        moduleOpened().store(found != nullptr);
        return found;
    }();
    return entry;
}

std::unique_ptr<WebEngine> makeWpeEngine(WebEngineClient& client,
                                         Ref<WKUserContentController> content) {
    return std::make_unique<DeferredWpeEngine>(client, std::move(content));
}

void removeWpeLocalStorage(const WKSecurityOrigin& origin, std::function<void()> done) {
    // An engine that never opened stored nothing: do not open it just to
    // find that out.
    if (!wpeEngineOpened()) {
        if (done) done();
        return;
    }
    wpeEntryPoints()->removeLocalStorage(origin, std::move(done));
}

uint64_t framesSinceCommit(const WebEngine& engine) {
    const WpeEntryPoints* entry = wpeEngineOpened() ? wpeEntryPoints() : nullptr;
    return entry ? entry->framesSinceCommit(realEngine(engine)) : 0;
}

uint64_t framesDrawn(const WebEngine& engine) {
    const WpeEntryPoints* entry = wpeEngineOpened() ? wpeEntryPoints() : nullptr;
    return entry ? entry->framesDrawn(realEngine(engine)) : 0;
}

}  // namespace platform::webkit
