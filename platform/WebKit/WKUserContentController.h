#pragma once
// The script message handlers and user scripts of the web views made with
// one configuration. Handlers are held strongly, as on the platform: a
// handler that owns the web view must remove itself (or register through
// WKWeakScriptMessageHandler) to end the cycle.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "WebKit/WKScriptMessage.h"

class WKUserContentController;

class WKScriptMessageHandler {
  public:
    virtual ~WKScriptMessageHandler() = default;
    // userContentController:didReceiveScriptMessage:, on the main thread in
    // posting order.
    virtual void didReceiveScriptMessage(WKUserContentController& userContentController,
                                         const Ref<WKScriptMessage>& message) = 0;
};

// Registered in a receiver's place, so that a receiver owning the web view
// is not kept alive by the handlers the content controller holds strongly.
// It keeps the receiver weakly, hands it each message while it lives
// (`Target::didReceiveScriptMessage(const Ref<WKScriptMessage>&)`), and drops
// messages once it is gone.
template <class Target>
class WKWeakScriptMessageHandler : public WKScriptMessageHandler {
  public:
    explicit WKWeakScriptMessageHandler(Weak<Target> target) : target_(std::move(target)) {}
    void didReceiveScriptMessage(WKUserContentController&,
                                 const Ref<WKScriptMessage>& message) override {
        if (auto target = target_.lock()) target->didReceiveScriptMessage(message);
    }

  private:
    Weak<Target> target_;
};

enum class WKUserScriptInjectionTime : int64_t { AtDocumentStart = 0, AtDocumentEnd = 1 };

struct WKUserScript {
    std::string source;
    WKUserScriptInjectionTime injectionTime = WKUserScriptInjectionTime::AtDocumentEnd;
    bool forMainFrameOnly = true;
};

class WKUserContentController : public NSObject {
    PF_CLASS(WKUserContentController, NSObject)
  public:
    WKUserContentController() = default;

    // Replaces a handler of the same name (the platform raises instead; a
    // page can only ever reach one handler per name).
    void addScriptMessageHandler(Ref<WKScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    void removeAllScriptMessageHandlers();
    Ref<WKScriptMessageHandler> handlerForName(const std::string& name) const;
    // The registered names, sorted.
    std::vector<std::string> handlerNames() const;

    void addUserScript(WKUserScript script);
    void removeAllUserScripts();
    const std::vector<WKUserScript>& userScripts() const { return userScripts_; }

    // Web views listen to learn of handlers and scripts added after they
    // were made (the real engine registers each name with the page).
    using ChangeObserver = std::function<void()>;
    uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(uint64_t token);

  private:
    void changed();
    std::map<std::string, Ref<WKScriptMessageHandler>> handlers_;
    std::vector<WKUserScript> userScripts_;
    std::map<uint64_t, ChangeObserver> observers_;
    uint64_t nextObserver_ = 1;
};
