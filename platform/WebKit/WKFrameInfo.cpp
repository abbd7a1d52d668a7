/*
 * Copies a URL's parts, so an explicit port 80 and an omitted one give unequal origins.
 */
#include "WebKit/WKFrameInfo.h"

WKSecurityOrigin WKSecurityOrigin::forURL(const NSURL& url) {
    return WKSecurityOrigin{url.scheme(), url.host(), url.port().value_or(0)};
}
