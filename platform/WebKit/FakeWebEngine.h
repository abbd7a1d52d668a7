#pragma once
// The deterministic engine: no JavaScript, no drawing. It fetches http(s)
// pages through the URL loading system (so loopback servers serve them)
// and file pages from disk, goes through the navigation sequence (action
// policy → start → [redirect] → response policy → commit → finish, or a
// provisional failure), takes the title from <title>, runs local storage
// statements and acts out the page's directives (FakePage.h). Every step
// is its own main-queue item, so tests see the sequence turn by turn.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WebKit/FakePage.h"
#include "WebKit/LocalStorageFiles.h"
#include "WebKit/WebEngine.h"

class WKWebView;

namespace platform::webkit {

class FakeWebEngine : public WebEngine {
  public:
    FakeWebEngine(WebEngineClient& client, Ref<WKUserContentController> content);
    ~FakeWebEngine() override;

    // The deterministic engine of `view`; null when it runs another.
    static FakeWebEngine* of(const WKWebView& view);

    uint64_t loadRequest(const NSURLRequest& request) override;
    uint64_t loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL) override;
    uint64_t loadFileURL(const NSURL& url, const NSURL& readAccessURL) override;
    uint64_t reload() override;
    void stopLoading() override;
    uint64_t goBack() override;
    uint64_t goForward() override;
    bool canGoBack() const override { return historyIndex_ > 0; }
    bool canGoForward() const override { return historyIndex_ + 1 < int(history_.size()); }
    void evaluateJavaScript(const std::string& source, JavaScriptCompletion completion) override;

    // ---- Inspection ----
    // Every script evaluated, in order, verbatim.
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    // Loads asked for (loadRequest, loadHTMLString, loadFileURL) and reloads.
    int loadCount() const { return loadCount_; }
    int reloadCount() const { return reloadCount_; }
    // The committed document's address.
    const std::optional<NSURL>& currentURL() const { return committedURL_; }
    const std::string& currentHTML() const { return html_; }
    StorageMap storage(const WKSecurityOrigin& origin) const { return readLocalStorage(origin); }

    // ---- Page behaviour ----
    // Acts out the committed page's trigger `name`; false when it has none.
    bool trigger(const std::string& name);
    std::vector<std::string> triggerNames() const;

    // ---- What a page could do, for tests ----
    void simulateScriptMessage(const std::string& name, JsonValue body);
    void simulateNewWindow(const NSURL& url);
    void simulateAlertPanel(const std::string& message, std::function<void()> done = {});
    void simulateConfirmPanel(const std::string& message, std::function<void(bool)> done = {});
    void simulatePromptPanel(const std::string& prompt, const std::string& defaultText,
                             std::function<void(std::optional<std::string>)> done = {});
    // Fails the provisional load in flight with NSURLErrorDomain `code`, or
    // the next one when none is in flight.
    void simulateFailProvisionalNavigation(int64_t code);
    // The page's focus moved into or out of a text field.
    void simulateEditing(bool editing) { client_.editingChanged(editing); }
    // Whether the page shows its top (it does unless told otherwise).
    void setPageAtTop(bool atTop) { pageAtTop_ = atTop; }

    // ---- Input the page was given, for tests: "down X,Y", "move X,Y",
    // "up X,Y", "scroll DX,DY at X,Y", "text T", "key backspace|return" ----
    const std::vector<std::string>& inputEvents() const { return input_; }
    void pointer(PointerPhase phase, CGPoint point) override;
    void scroll(CGPoint point, CGPoint delta) override;
    void typeText(const std::string& utf8) override { input_.push_back("text " + utf8); }
    void pressKey(PageKey key) override;
    bool pageAtTop() const override { return pageAtTop_; }

  private:
    struct Entry {
        NSURLRequest request;
        std::optional<std::string> html;  // loadHTMLString's text
    };
    struct Pending {
        uint64_t id = 0;
        Entry entry;
        WKNavigationType type = WKNavigationType::Other;
        std::optional<int> historyTarget;  // back / forward: the entry it lands on
        bool started = false;
    };

    uint64_t begin(Entry entry, WKNavigationType type, std::optional<int> historyTarget);
    void post(std::function<void(FakeWebEngine&)> step);
    void decideAction(uint64_t id);
    void start(uint64_t id);
    void fetch(uint64_t id);
    void respond(uint64_t id, const NSURL& url, int status, NSHTTPHeaderFields headers,
                 std::string body);
    void commit(uint64_t id, const NSURL& url, std::string body);
    void failProvisional(uint64_t id, const NSError& error);
    bool isPending(uint64_t id) const { return pending_ && pending_->id == id; }
    void cancelPending();

    void runActions(std::vector<JsonValue> actions, size_t from);
    WKFrameInfo mainFrame() const;
    std::optional<WKSecurityOrigin> origin() const;
    JsonValue runStorageScript(const std::string& source, bool& ran, std::optional<NSError>& error);

    WebEngineClient& client_;
    Ref<WKUserContentController> content_;
    // Posted steps hold it weakly: an engine that is gone runs none.
    std::shared_ptr<FakeWebEngine*> alive_;

    uint64_t nextId_ = 1;
    std::optional<Pending> pending_;
    std::optional<int64_t> armedFailure_;
    std::vector<Entry> history_;
    int historyIndex_ = -1;
    std::optional<NSURL> committedURL_;
    std::string html_;
    FakePage page_;

    std::vector<std::string> scripts_;
    std::vector<std::string> input_;
    bool pageAtTop_ = true;
    int loadCount_ = 0;
    int reloadCount_ = 0;
};

}  // namespace platform::webkit
