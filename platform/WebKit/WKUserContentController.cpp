/*
 * Keeps script message handlers by name and user scripts in the order they were added, and tells
 * observers about changes. An edit ends in changed(), which passes the observers no details, so
 * they must read the new state back from the controller. Handler removals that find nothing to
 * remove notify nobody.
 */
#include "WebKit/WKUserContentController.h"

void WKUserContentController::addScriptMessageHandler(Ref<WKScriptMessageHandler> handler,
                                                      const std::string& name) {
    // A null handler leaves an earlier one of that name in place.
    if (!handler || name.empty()) return;
    handlers_[name] = std::move(handler);
    changed();
}

void WKUserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    if (handlers_.erase(name)) changed();
}

void WKUserContentController::removeAllScriptMessageHandlers() {
    if (handlers_.empty()) return;
    handlers_.clear();
    changed();
}

Ref<WKScriptMessageHandler> WKUserContentController::handlerForName(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : it->second;
}

std::vector<std::string> WKUserContentController::handlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
}

void WKUserContentController::addUserScript(WKUserScript script) {
    userScripts_.push_back(std::move(script));
    changed();
}

void WKUserContentController::removeAllUserScripts() {
    userScripts_.clear();
    changed();
}

uint64_t WKUserContentController::addChangeObserver(ChangeObserver observer) {
    // Tokens count up from 1, so a caller can use 0 to mean that it has no observer.
    const uint64_t token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void WKUserContentController::removeChangeObserver(uint64_t token) {
    observers_.erase(token);
}

void WKUserContentController::changed() {
    // A copy: an observer may remove itself.
    auto observers = observers_;
    for (auto& [token, fn] : observers) fn();
}
