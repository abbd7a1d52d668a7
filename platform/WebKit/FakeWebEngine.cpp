/*
 * Simulates a browser engine as a chain of main-queue steps. begin records the single pending
 * navigation; decideAction, start, fetch, respond and commit then carry it forward, and each first
 * checks that its id is still the pending one. Clearing or replacing pending_ is therefore enough
 * to abandon a load. A commit updates history and the page's directives, and the onload actions
 * follow the finish callback. Queued work reaches the engine through a weak handle, so it lapses
 * once the engine is gone.
 */
#include "WebKit/FakeWebEngine.h"

#include <cstdio>

#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "WebKit/FakeScript.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/WKWebView.h"

namespace platform::webkit {

namespace {
constexpr int64_t kFileDoesNotExist = -1100;
// What the engine reports when the response policy cancels a load.
constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
constexpr int64_t kFrameLoadInterrupted = 102;
// A script that throws.
constexpr const char* kWKErrorDomain = "WKErrorDomain";
constexpr int64_t kJavaScriptExceptionOccurred = 4;

NSURL aboutBlank() {
    return *NSURL::URLWithString("about:blank");
}
}  // namespace

// alive_ holds the engine's address. Queued steps and client replies keep weak references to it,
// which expire with the engine; the handle tells whether the engine exists and does not own it.
FakeWebEngine::FakeWebEngine(WebEngineClient& client, Ref<WKUserContentController> content)
    : client_(client),
      content_(std::move(content)),
      alive_(std::make_shared<FakeWebEngine*>(this)) {}

FakeWebEngine::~FakeWebEngine() = default;

FakeWebEngine* FakeWebEngine::of(const WKWebView& view) {
    // Gives nullptr when the view runs on another kind of engine.
    return dynamic_cast<FakeWebEngine*>(view.engine());
}

// The step runs after the current call has returned, so a caller has its navigation id before the
// client hears of that navigation. Steps keep the order in which they were posted.
void FakeWebEngine::post(std::function<void(FakeWebEngine&)> step) {
    std::weak_ptr<FakeWebEngine*> alive = alive_;
    dispatch_async(dispatch_get_main_queue(), [alive, step = std::move(step)] {
        if (auto engine = alive.lock()) step(**engine);
    });
}

uint64_t FakeWebEngine::loadRequest(const NSURLRequest& request) {
    ++loadCount_;
    return begin(Entry{request, std::nullopt}, WKNavigationType::Other, std::nullopt);
}

uint64_t FakeWebEngine::loadHTMLString(const std::string& html,
                                       const std::optional<NSURL>& baseURL) {
    ++loadCount_;
    // The markup travels in the entry and so into history, which lets reload and goBack show the
    // page again without a fetch. The base URL becomes the page's address and decides its storage
    // origin.
    return begin(Entry{NSURLRequest::requestWithURL(baseURL.value_or(aboutBlank())), html},
                 WKNavigationType::Other, std::nullopt);
}

uint64_t FakeWebEngine::loadFileURL(const NSURL& url, const NSURL& /*readAccessURL*/) {
    ++loadCount_;
    return begin(Entry{NSURLRequest::requestWithURL(url), std::nullopt}, WKNavigationType::Other,
                 std::nullopt);
}

uint64_t FakeWebEngine::reload() {
    ++reloadCount_;
    // A negative index means there is no history entry to reload. The call is counted all the
    // same, and 0 stands for no navigation.
    if (historyIndex_ < 0) return 0;
    // Passing the current index as the target makes commit keep the history list as it is instead
    // of adding an entry.
    return begin(history_[size_t(historyIndex_)], WKNavigationType::Reload, historyIndex_);
}

void FakeWebEngine::stopLoading() {
    cancelPending();
}

uint64_t FakeWebEngine::goBack() {
    if (!canGoBack()) return 0;
    // The index itself moves in commit, so going back and then being cancelled or failing leaves
    // the position unchanged.
    return begin(history_[size_t(historyIndex_ - 1)], WKNavigationType::BackForward,
                 historyIndex_ - 1);
}

uint64_t FakeWebEngine::goForward() {
    if (!canGoForward()) return 0;
    return begin(history_[size_t(historyIndex_ + 1)], WKNavigationType::BackForward,
                 historyIndex_ + 1);
}

// A new load interrupts the one in flight, as a browser does: that one
// fails with NSURLErrorCancelled before the new one is heard of.
void FakeWebEngine::cancelPending() {
    if (!pending_) return;
    // Everything the report needs is copied before pending_ is cleared.
    const uint64_t id = pending_->id;
    const bool started = pending_->started;
    const std::string url =
        pending_->entry.request.URL() ? pending_->entry.request.URL()->absoluteString() : "";
    pending_.reset();
    // A load that has not started was not announced to the client, so it vanishes without a
    // report.
    if (started) {
        post([id, url](FakeWebEngine& e) {
            // Calls the client directly: failProvisional would ignore this id, which is no longer
            // pending.
            e.client_.didFailProvisional(id, detail::makeURLError(NSURLErrorCancelled, url));
        });
    }
}

uint64_t FakeWebEngine::begin(Entry entry, WKNavigationType type,
                              std::optional<int> historyTarget) {
    // Must come before the post below, so the old load's failure is queued ahead of the new load's
    // first step.
    cancelPending();
    const uint64_t id = nextId_++;
    pending_ = Pending{id, std::move(entry), type, historyTarget, false};
    post([id](FakeWebEngine& e) { e.decideAction(id); });
    return id;
}

WKFrameInfo FakeWebEngine::mainFrame() const {
    WKFrameInfo frame;
    frame.isMainFrame = true;
    // Before the first commit the frame carries no origin or request.
    if (committedURL_) {
        frame.securityOrigin = WKSecurityOrigin::forURL(*committedURL_);
        frame.request = NSURLRequest::requestWithURL(*committedURL_);
    }
    return frame;
}

void FakeWebEngine::decideAction(uint64_t id) {
    if (!isPending(id)) return;
    WKNavigationAction action;
    action.request = pending_->entry.request;
    action.navigationType = pending_->type;
    action.sourceFrame = mainFrame();
    action.targetFrame = mainFrame();
    std::weak_ptr<FakeWebEngine*> alive = alive_;
    // The client may answer at once or much later, so the reply looks up the engine and checks the
    // id again. If load 1 is still undecided when load 2 begins, a late answer for 1 is ignored.
    client_.decideNavigationAction(action, [alive, id](WKNavigationActionPolicy policy) {
        auto engine = alive.lock();
        if (!engine) return;
        FakeWebEngine& e = **engine;
        if (!e.isPending(id)) return;
        if (policy == WKNavigationActionPolicy::Cancel) {
            e.pending_.reset();  // nothing started, so nothing is reported
            return;
        }
        // Posting lets the client's decision code return before it is told that the load started.
        e.post([id](FakeWebEngine& e2) { e2.start(id); });
    });
}

void FakeWebEngine::start(uint64_t id) {
    if (!isPending(id)) return;
    // From here on, cancelling this load is reported as a failure.
    pending_->started = true;
    const NSURL url = pending_->entry.request.URL().value_or(aboutBlank());
    client_.didStartProvisional(id, url);
    client_.progressChanged(0.1);
    // An armed failure is used up by the first load that starts. It is posted, so the client sees
    // the start before the failure.
    if (armedFailure_) {
        const int64_t code = *armedFailure_;
        armedFailure_.reset();
        post([id, code, url](FakeWebEngine& e) {
            e.failProvisional(id, detail::makeURLError(code, url.absoluteString()));
        });
        return;
    }
    post([id](FakeWebEngine& e) { e.fetch(id); });
}

void FakeWebEngine::fetch(uint64_t id) {
    if (!isPending(id)) return;
    // A copy, because client calls made further down can clear or replace pending_.
    const Entry entry = pending_->entry;
    const NSURL url = entry.request.URL().value_or(aboutBlank());
    // Checked before the URL, so markup with an https base address is served without any network
    // request.
    if (entry.html) {
        respond(id, url, 200, {{"Content-Type", "text/html; charset=utf-8"}}, *entry.html);
        return;
    }
    if (url.isFileURL()) {
        auto data = NSData::dataWithContentsOfFile(url.path());
        if (!data) {
            failProvisional(id, detail::makeURLError(kFileDoesNotExist, url.absoluteString()));
            return;
        }
        respond(id, url, 200, {{"Content-Type", "text/html"}}, data->toString());
        return;
    }
    if (url.scheme() != "http" && url.scheme() != "https") {
        failProvisional(id, detail::makeURLError(NSURLErrorUnsupportedURL, url.absoluteString()));
        return;
    }
    std::weak_ptr<FakeWebEngine*> alive = alive_;
    auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
        entry.request, [alive, id, url](const NSData& data, const NSHTTPURLResponse* response,
                                        const NSError* error) {
            // Error and response are copied here because the main-queue block runs after this
            // handler has returned, when its pointers may no longer be valid.
            std::optional<NSError> failure;
            if (error) failure = *error;
            std::optional<NSHTTPURLResponse> head;
            if (response) head = *response;
            std::string body = data.toString();
            dispatch_async(dispatch_get_main_queue(), [alive, id, url, failure, head,
                                                       body = std::move(body)]() mutable {
                auto engine = alive.lock();
                // The load may have been cancelled or replaced while the request was under way.
                if (!engine || !(**engine).isPending(id)) return;
                FakeWebEngine& e = **engine;
                // A reply with neither an error nor a response head is reported as a bad server
                // response.
                if (failure || !head) {
                    e.failProvisional(id, failure.value_or(detail::makeURLError(
                                              NSURLErrorBadServerResponse, url.absoluteString())));
                    return;
                }
                // A redirect shows up as a final address that differs from the requested one, and
                // is reported once however many hops it took. The final address is what gets
                // committed.
                if (!(head->URL() == url)) e.client_.didReceiveServerRedirect(id, head->URL());
                // The status is not judged here: a 404 goes on to the response policy and can be
                // committed like any other page.
                e.respond(id, head->URL(), head->statusCode(), head->allHeaderFields(),
                          std::move(body));
            });
        });
    // Without a task no completion would come, so the load is failed at once instead of staying
    // pending.
    if (!task) {
        failProvisional(id, detail::makeURLError(NSURLErrorCancelled, url.absoluteString()));
        return;
    }
    task->resume();
}

void FakeWebEngine::respond(uint64_t id, const NSURL& url, int status, NSHTTPHeaderFields headers,
                            std::string body) {
    if (!isPending(id)) return;
    client_.progressChanged(0.5);
    WKNavigationResponse response{NSHTTPURLResponse(url, status, "HTTP/1.1", std::move(headers)),
                                  true, true};
    std::weak_ptr<FakeWebEngine*> alive = alive_;
    // The body is shared because std::function may copy its captures; the copies then refer to one
    // string, which is moved out for commit.
    auto shared = std::make_shared<std::string>(std::move(body));
    client_.decideNavigationResponse(response, [alive, id, url,
                                                shared](WKNavigationResponsePolicy policy) {
        auto engine = alive.lock();
        if (!engine || !(**engine).isPending(id)) return;
        FakeWebEngine& e = **engine;
        if (policy == WKNavigationResponsePolicy::Cancel) {
            // The client has already heard of the start, so this cancellation is reported as a
            // failure, unlike one in decideAction.
            e.failProvisional(id, NSError::make(kWebKitErrorDomain, kFrameLoadInterrupted,
                                                "Frame load interrupted"));
            return;
        }
        e.post([id, url, shared](FakeWebEngine& e2) { e2.commit(id, url, std::move(*shared)); });
    });
}

void FakeWebEngine::commit(uint64_t id, const NSURL& url, std::string body) {
    if (!isPending(id)) return;
    Pending done = std::move(*pending_);
    // Cleared before the client is called. A load begun inside didCommit then finds nothing
    // pending and does not report this finished one as cancelled.
    pending_.reset();

    if (done.historyTarget) {
        // Reload, back and forward move to an existing entry and leave the list unchanged.
        historyIndex_ = *done.historyTarget;
    } else {
        // A new page drops the entries ahead of it: with A, B, C and index 0, loading D leaves A,
        // D and index 1.
        if (historyIndex_ + 1 < int(history_.size())) history_.resize(size_t(historyIndex_ + 1));
        // Stores the request as it was made, not the address after redirects, so a reload starts
        // from the original address.
        history_.push_back(done.entry);
        historyIndex_ = int(history_.size()) - 1;
    }
    // Address, markup and directives are in place before didCommit, so client code called from
    // there meets the new page.
    committedURL_ = url;
    html_ = std::move(body);
    page_ = parseFakePage(html_);
    client_.didCommit(id, url);
    client_.titleChanged(page_.title);
    client_.historyChanged();
    // There is no pending check here: the load is already committed, and a newer one cannot cancel
    // it.
    post([id](FakeWebEngine& e) {
        e.client_.progressChanged(1.0);
        e.client_.didFinish(id);
        e.runActions(e.page_.onload, 0);
    });
}

void FakeWebEngine::failProvisional(uint64_t id, const NSError& error) {
    if (!isPending(id)) return;
    // Cleared first, so the client can start another load from inside the failure callback.
    pending_.reset();
    client_.didFailProvisional(id, error);
}

namespace {
std::string pointText(CGPoint p) {
    char text[64];
    // %g drops trailing zeros: the point (10, 20.5) becomes "10,20.5".
    std::snprintf(text, sizeof text, "%g,%g", double(p.x), double(p.y));
    return text;
}
}  // namespace

void FakeWebEngine::pointer(PointerPhase phase, CGPoint point) {
    const char* name = phase == PointerPhase::Down   ? "down "
                       : phase == PointerPhase::Move ? "move "
                                                     : "up ";
    // Input is logged as text, such as "down 10,20.5", and has no effect on the page.
    input_.push_back(name + pointText(point));
}

void FakeWebEngine::scroll(CGPoint point, CGPoint delta) {
    // The delta comes before the position, as in "scroll 0,-40 at 10,20".
    input_.push_back("scroll " + pointText(delta) + " at " + pointText(point));
}

void FakeWebEngine::pressKey(PageKey key) {
    input_.push_back(key == PageKey::Backspace ? "key backspace" : "key return");
}

void FakeWebEngine::simulateFailProvisionalNavigation(int64_t code) {
    // A started load fails in a later step, and that failure is dropped if the load commits or is
    // replaced first. In any other case, including a load still waiting for its policy, the code
    // is armed for the next start.
    if (pending_ && pending_->started) {
        const uint64_t id = pending_->id;
        const std::string url =
            pending_->entry.request.URL() ? pending_->entry.request.URL()->absoluteString() : "";
        post([id, code, url](FakeWebEngine& e) {
            e.failProvisional(id, detail::makeURLError(code, url));
        });
        return;
    }
    armedFailure_ = code;
}

// ---- Page behaviour ----

bool FakeWebEngine::trigger(const std::string& name) {
    auto it = page_.triggers.find(name);
    if (it == page_.triggers.end()) return false;
    // Passes a copy of the actions, so a navigation that replaces page_ does not change a run in
    // progress. True means that the page has the trigger, not that its actions are done.
    runActions(it->second, 0);
    return true;
}

std::vector<std::string> FakeWebEngine::triggerNames() const {
    std::vector<std::string> names;
    // The map keeps its keys sorted, so names come out in that order, not in page order.
    for (const auto& [name, actions] : page_.triggers) names.push_back(name);
    return names;
}

// Actions run in order, each as its own main-queue item; a panel holds the
// rest back until it is answered, as a page's script waits on alert().
void FakeWebEngine::runActions(std::vector<JsonValue> actions, size_t from) {
    if (from >= actions.size()) return;
    auto list = std::make_shared<std::vector<JsonValue>>(std::move(actions));
    post([list, from](FakeWebEngine& e) {
        const JsonValue& a = (*list)[from];
        // A panel can be answered after the engine is gone, so the continuation holds a weak
        // handle too.
        auto next = [alive = std::weak_ptr<FakeWebEngine*>(e.alive_), list, from] {
            if (auto engine = alive.lock()) (**engine).runActions(*list, from + 1);
        };
        auto text = [&](const char* key) {
            // A missing or non-string value reads as empty text.
            return a.contains(key) && a[key].is_string() ? a[key].get<std::string>()
                                                         : std::string();
        };
        // The keys are tried in this order and the first match wins: an action with both
        // "postMessage" and "alert" posts the message and shows no alert.
        if (a.contains("postMessage")) {
            e.simulateScriptMessage(text("postMessage"), a.value("body", JsonValue()));
            // The message was queued first, so it is delivered before the next action runs. A
            // missing body is sent as null.
            next();
        } else if (a.contains("alert")) {
            e.simulateAlertPanel(text("alert"), next);
        } else if (a.contains("confirm")) {
            // The answer is ignored: the remaining actions run whether the user agrees or
            // declines.
            e.simulateConfirmPanel(text("confirm"), [next](bool) { next(); });
        } else if (a.contains("prompt")) {
            e.simulatePromptPanel(text("prompt"), text("default"),
                                  [next](const std::optional<std::string>&) { next(); });
        } else if (a.contains("open")) {
            if (auto url = NSURL::URLWithString(text("open"))) e.simulateNewWindow(*url);
            next();
        } else if (a.contains("navigate")) {
            // There is no call to next here, so a navigate action ends its list.
            if (auto url = NSURL::URLWithString(text("navigate"))) {
                ++e.loadCount_;
                e.begin(Entry{NSURLRequest::requestWithURL(*url), std::nullopt},
                        WKNavigationType::LinkActivated, std::nullopt);
            }
        } else if (a.contains("setItem") && a["setItem"].is_array() && a["setItem"].size() == 2 &&
                   a["setItem"][0].is_string() && a["setItem"][1].is_string()) {
            // On a page without an origin the write is skipped and the list goes on.
            if (auto o = e.origin()) {
                auto values = readLocalStorage(*o);
                values[a["setItem"][0].get<std::string>()] = a["setItem"][1].get<std::string>();
                writeLocalStorage(*o, values);
            }
            next();
        } else {
            // Unknown or malformed actions are passed over without stopping the list.
            next();
        }
    });
}

void FakeWebEngine::simulateScriptMessage(const std::string& name, JsonValue body) {
    post([name, body = std::move(body)](FakeWebEngine& e) mutable {
        // The frame is built at delivery, so it describes the page committed at that moment.
        e.client_.didReceiveScriptMessage(name, std::move(body), e.mainFrame());
    });
}

void FakeWebEngine::simulateNewWindow(const NSURL& url) {
    post([url](FakeWebEngine& e) {
        WKNavigationAction action;
        action.request = NSURLRequest::requestWithURL(url);
        action.navigationType = WKNavigationType::LinkActivated;
        action.sourceFrame = e.mainFrame();
        // An empty target frame marks the request as one for a new window. The engine loads
        // nothing itself; what happens next is up to the client.
        action.targetFrame.reset();
        e.client_.requestNewWindow(action);
    });
}

void FakeWebEngine::simulateAlertPanel(const std::string& message, std::function<void()> done) {
    post([message, done = std::move(done)](FakeWebEngine& e) mutable {
        e.client_.runAlert(message, e.mainFrame(), [done = std::move(done)] {
            // The callback may be empty, when the caller does not need to know of the dismissal.
            if (done) done();
        });
    });
}

void FakeWebEngine::simulateConfirmPanel(const std::string& message,
                                         std::function<void(bool)> done) {
    post([message, done = std::move(done)](FakeWebEngine& e) mutable {
        e.client_.runConfirm(message, e.mainFrame(), [done = std::move(done)](bool ok) {
            if (done) done(ok);
        });
    });
}

void FakeWebEngine::simulatePromptPanel(const std::string& prompt, const std::string& defaultText,
                                        std::function<void(std::optional<std::string>)> done) {
    post([prompt, defaultText, done = std::move(done)](FakeWebEngine& e) mutable {
        e.client_.runPrompt(prompt, defaultText, e.mainFrame(),
                            [done = std::move(done)](std::optional<std::string> text) {
                                if (done) done(std::move(text));
                            });
    });
}

// ---- Scripts ----

std::optional<WKSecurityOrigin> FakeWebEngine::origin() const {
    // Before the first commit, and on "about" pages, there is no origin and hence no local
    // storage.
    if (!committedURL_ || committedURL_->scheme().empty() || committedURL_->scheme() == "about")
        return std::nullopt;
    return WKSecurityOrigin::forURL(*committedURL_);
}

JsonValue FakeWebEngine::runStorageScript(const std::string& source, bool& ran,
                                          std::optional<NSError>& error) {
    // There are three outcomes: `ran` false for a script that is not purely storage calls, `ran`
    // true with an error on a page without an origin, and `ran` true with a result.
    ran = false;
    auto statements = parseStorageScript(source);
    if (!statements) return nullptr;
    ran = true;
    auto o = origin();
    if (!o) {
        // A document without an origin has no storage: the page's script throws.
        error = NSError::make(kWKErrorDomain, kJavaScriptExceptionOccurred,
                              "SecurityError: The operation is insecure.");
        return nullptr;
    }
    auto values = readLocalStorage(*o);
    bool changed = false;
    JsonValue result = nullptr;
    for (const auto& st : *statements) {
        // Reset for each statement, so the script's value is that of its last one: a getItem
        // followed by a setItem gives null.
        result = nullptr;
        switch (st.kind) {
            case StorageStatement::Kind::SetItem:
                // Storing the value already present is not a change and causes no write.
                if (auto it = values.find(st.key); it == values.end() || it->second != st.value) {
                    values[st.key] = st.value;
                    changed = true;
                }
                break;
            case StorageStatement::Kind::GetItem:
                if (auto it = values.find(st.key); it != values.end()) result = it->second;
                break;
            case StorageStatement::Kind::RemoveItem:
                // The erase stands on the left so that it runs even when `changed` is already
                // true; the other way round, || would skip it.
                changed = values.erase(st.key) > 0 || changed;
                break;
            case StorageStatement::Kind::Clear:
                // Tested before clearing, since afterwards the map is empty in any case.
                changed = changed || !values.empty();
                values.clear();
                break;
        }
    }
    // One write covers the whole script, and a script that changed nothing writes nothing.
    if (changed) writeLocalStorage(*o, values);
    return result;
}

void FakeWebEngine::evaluateJavaScript(const std::string& source, JavaScriptCompletion completion) {
    // One main-queue item per script: scripts run in call order, and before
    // any navigation step asked for after them.
    post([source, completion = std::move(completion)](FakeWebEngine& e) {
        // Records the source whether or not the engine can run it.
        e.scripts_.push_back(source);
        bool ran = false;
        std::optional<NSError> error;
        JsonValue result = e.runStorageScript(source, ran, error);
        // The error points to a local, so it is valid only during the completion call. A script
        // that was not recognised completes with null and no error.
        if (completion) completion(result, error ? &*error : nullptr);
    });
}

}  // namespace platform::webkit
