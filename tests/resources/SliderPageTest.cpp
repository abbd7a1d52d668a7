// The app's slider pages: the deterministic engine's "verify" trigger, and a
// real drag of the knob in the real engine, both post the three fields the
// login sends on.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "Foundation/NSURLRequest.h"
#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WpeWebEngine.h"
#include "platform/WebKit/WebKitTestSupport.h"

namespace {

using webkit_test::RecordingMessageHandler;

// The deterministic test runs through both pages, while the real-engine test opens only the first,
// so a page added here gets no real drag. Each page must carry the same title and answer the
// "verify" trigger with a single post.
const char* const kPages[] = {"zv_slider.html", "app_slider.html"};

std::string pagePath(const char* name) {
    return std::string(PC_RESOURCE_DIR) + "/" + name;
}

// Three non-empty strings, nothing else.
void expectSliderFields(const nlohmann::json& body) {
    // An ASSERT in a void helper leaves the helper only; the calling test goes on after the
    // failure.
    ASSERT_TRUE(body.is_object()) << body.dump();
    // The count rejects extra fields and the loop rejects missing ones, so together they pin the
    // exact set of keys.
    EXPECT_EQ(body.size(), 3u) << body.dump();
    for (const char* key : {"sig", "sessionId", "token"}) {
        // The order of the && matters: indexing a const json object with a key it lacks is
        // undefined, so contains has to come first.
        ASSERT_TRUE(body.contains(key) && body[key].is_string()) << key << " in " << body.dump();
        EXPECT_FALSE(body[key].get<std::string>().empty()) << key;
    }
}

// Both tests add their message handler to the configuration before calling this, so the page can
// post to successCallback from its first load.
Ref<WKWebView> makeView(const Ref<WKWebViewConfiguration>& configuration) {
    auto web = alloc<WKWebView>();
    web->initWithFrame(CGRectMake(0, 0, 375, 200), configuration);
    return web;
}

TEST(SliderPage, VerifyTriggerPostsTheFieldsInTheDeterministicEngine) {
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        // A new harness, handler and view per page keep the message count at the end about this
        // page alone. The harness is declared first and so is destroyed last.
        platform::testing::Harness harness;
        auto configuration = alloc<WKWebViewConfiguration>();
        auto handler = std::make_shared<RecordingMessageHandler>();
        configuration->userContentController()->addScriptMessageHandler(handler, "successCallback");
        auto web = makeView(configuration);
        web->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(pagePath(page))));
        platform::testing::runUntilIdle();
        EXPECT_EQ(web->title(), "安全验证");
        // With the list empty here, the one message counted below must come from the trigger and
        // not from loading the page.
        EXPECT_TRUE(handler->messages.empty()) << "nothing is posted before the drag";
        ASSERT_TRUE(platform::webkit::FakeWebEngine::of(*web)->trigger("verify"));
        platform::testing::runUntilIdle();
        // Has to be an ASSERT, because the next lines index the first message.
        ASSERT_EQ(handler->messages.size(), 1u);
        EXPECT_EQ(handler->messages[0]->name(), "successCallback");
        expectSliderFields(nlohmann::json::parse(handler->messages[0]->body().dump()));
    }
}

// A drag of the knob to the end of the track, as mouse events.
constexpr const char* kDragToTheEnd = R"((function () {
  var knob = document.getElementById("knob"), track = document.getElementById("track");
  var r = knob.getBoundingClientRect(), end = track.getBoundingClientRect().right + 20;
  function fire(target, type, x) {
    target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true,
                                              clientX: x, clientY: r.top + 5}));
  }
  fire(knob, "mousedown", r.left + 5);
  fire(document, "mousemove", (r.left + end) / 2);
  fire(document, "mousemove", end);
  fire(document, "mouseup", end);
  return "dragged";
})())";

// A short drag puts the knob back and posts nothing.
constexpr const char* kShortDrag = R"((function () {
  var knob = document.getElementById("knob"), r = knob.getBoundingClientRect();
  function fire(target, type, x) {
    target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true,
                                              clientX: x, clientY: r.top + 5}));
  }
  fire(knob, "mousedown", r.left + 5);
  fire(document, "mousemove", r.left + 40);
  fire(document, "mouseup", r.left + 40);
  return knob.style.left;
})())";

// The short drag must run before the full one: the handler's list is never cleared, so a single
// message at the end also shows that the short drag posted nothing.
TEST(SliderPage, DraggingTheKnobToTheEndPostsTheFieldsInTheRealEngine) {
    platform::testing::Harness harness;
    // Set before makeView, so that the view is created with the WPE engine.
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Wpe);
    auto configuration = alloc<WKWebViewConfiguration>();
    auto handler = std::make_shared<RecordingMessageHandler>();
    configuration->userContentController()->addScriptMessageHandler(handler, "successCallback");
    auto web = makeView(configuration);
    web->loadRequest(
        NSURLRequest::requestWithURL(NSURL::fileURLWithPath(pagePath("zv_slider.html"))));
    // The title doubles as the signal that the page has loaded. Running out of time skips the test
    // instead of failing it.
    bool loaded = platform::testing::waitFor([&] { return web->title() == "安全验证"; }, 30);
    if (!loaded) GTEST_SKIP() << "the WPE web process could not start on this machine";
    platform::render::install();
    // A picture of the page as drawn, for a person to look at.
    // `before`: the frames drawn before the change that is to be pictured.
    auto snapshotAfterNextFrame = [&](const char* file, uint64_t before) {
        // Comparing with a count taken before the change keeps an older frame from passing as the
        // new one.
        EXPECT_TRUE(platform::testing::waitFor(
            [&] { return platform::webkit::framesDrawn(*web->engine()) > before; }, 30));
        EXPECT_TRUE(web->snapshotPNG(platform::testing::testOutputPath(file)));
    };

    // Read before the script starts. Read afterwards, the count could already include the redraw,
    // and the wait would then be for a frame that may not come.
    const uint64_t beforeShortDrag = platform::webkit::framesDrawn(*web->engine());
    std::optional<std::string> shortResult;
    // The result arrives through the callback, which writes to a local by reference, hence the
    // wait right after it. The script moves the knob from 5 to 40 pixels past its left edge, a
    // drag of 35.
    web->evaluateJavaScript(kShortDrag,
                            [&](const JsonValue& v, const NSError*) { shortResult = v.dump(); });
    ASSERT_TRUE(platform::testing::waitFor([&] { return shortResult.has_value(); }, 30));
    // dump() gives JSON text, so the string keeps its quotes.
    EXPECT_EQ(*shortResult, "\"0px\"") << "a short drag goes back to the start";
    // The knob went back: the page is drawn again as it started.
    snapshotAfterNextFrame("slider_page_start.png", beforeShortDrag);

    const uint64_t beforeDrag = platform::webkit::framesDrawn(*web->engine());
    // No callback is needed, since the posted message is itself the sign that the drag worked. The
    // script aims 20 pixels past the track's right edge, so the knob is certain to be pulled to
    // the end.
    web->evaluateJavaScript(kDragToTheEnd);
    ASSERT_TRUE(platform::testing::waitFor([&] { return !handler->messages.empty(); }, 30));
    ASSERT_EQ(handler->messages.size(), 1u);
    expectSliderFields(nlohmann::json::parse(handler->messages[0]->body().dump()));
    snapshotAfterNextFrame("slider_page_done.png", beforeDrag);
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Fake);
}

}  // namespace
