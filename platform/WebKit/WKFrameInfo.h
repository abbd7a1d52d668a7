#pragma once
// Where a script message, a panel or a navigation came from.
#include <optional>
#include <string>

#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"

struct WKSecurityOrigin {
    std::string protocol;
    std::string host;
    // 0 when the URL names none (the scheme's default).
    int port = 0;

    // The origin of `url` (scheme, host, port).
    static WKSecurityOrigin forURL(const NSURL& url);
    bool operator==(const WKSecurityOrigin&) const = default;
};

struct WKFrameInfo {
    bool isMainFrame = true;
    WKSecurityOrigin securityOrigin;
    NSURLRequest request;
};
