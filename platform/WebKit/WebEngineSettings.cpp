#include "Core/Runtime.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WebEngine.h"
#include "WebKit/WpeWebEngine.h"

namespace platform::webkit {

namespace {
// The runtime's choice: tests start with the deterministic engine and the
// app switches to the real one at start-up.
struct EngineChoice {
    WebEngineKind kind = WebEngineKind::Fake;
};
}  // namespace

WebEngineKind defaultEngineKind() {
    return Runtime::current().slot<EngineChoice>().kind;
}

void setDefaultEngineKind(WebEngineKind kind) {
    Runtime::current().slot<EngineChoice>().kind = kind;
}

std::unique_ptr<WebEngine> makeEngine(WebEngineKind kind, WebEngineClient& client,
                                      Ref<WKUserContentController> content) {
    if (kind == WebEngineKind::Wpe) return makeWpeEngine(client, std::move(content));
    return std::make_unique<FakeWebEngine>(client, std::move(content));
}

}  // namespace platform::webkit
