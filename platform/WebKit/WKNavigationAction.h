#pragma once
// What a navigation asks for (the request, the frames) and what its response
// brought, with the policies a navigation delegate answers.
#include <functional>
#include <optional>

#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSURLRequest.h"
#include "WebKit/WKFrameInfo.h"

enum class WKNavigationType : int64_t {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

enum class WKNavigationActionPolicy : int64_t { Cancel = 0, Allow = 1 };
enum class WKNavigationResponsePolicy : int64_t { Cancel = 0, Allow = 1 };

using WKNavigationActionDecisionHandler = std::function<void(WKNavigationActionPolicy)>;
using WKNavigationResponseDecisionHandler = std::function<void(WKNavigationResponsePolicy)>;

struct WKNavigationAction {
    NSURLRequest request;
    WKNavigationType navigationType = WKNavigationType::Other;
    std::optional<WKFrameInfo> sourceFrame;
    // Empty for a new window (a `target=_blank` link, `window.open`).
    std::optional<WKFrameInfo> targetFrame;
};

struct WKNavigationResponse {
    // The response as the page got it; file loads carry status 200.
    NSHTTPURLResponse response;
    bool isForMainFrame = true;
    bool canShowMIMEType = true;
};
