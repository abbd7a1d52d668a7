// URL text from servers and users: parsing never crashes, and whatever
// parses is put back together into text that parses to the same parts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/NSURLPercentEncoding.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    // Percent coding: what is encoded decodes back to the input.
    if (auto encoded = stringByAddingPercentEncodingWithAllowedCharacters(
            text, NSCharacterSet::URLQueryAllowedCharacterSet())) {
        check(stringByRemovingPercentEncoding(*encoded) == text);
    }
    (void)stringByRemovingPercentEncoding(text);

    static const NSURL base = *NSURL::URLWithString("http://a/b/c/d;p?q");
    auto resolved = NSURL::URLWithString(text, base);
    auto url = NSURL::URLWithString(text);
    if (!url) {
        check(!resolved || text.empty());
        return 0;
    }
    check(url->absoluteString() == text);
    (void)url->path();
    (void)url->host();
    (void)url->pathExtension();
    (void)url->lastPathComponent();

    // Resolution and path edits produce text that parses back to itself.
    check(resolved.has_value());
    check(NSURL::URLWithString(resolved->absoluteString()) == resolved);
    NSURL appended = url->URLByAppendingPathComponent(text);
    check(NSURL::URLWithString(appended.absoluteString()) == appended);
    NSURL parent = url->URLByDeletingLastPathComponent();
    check(NSURL::URLWithString(parent.absoluteString()) == parent);

    // Components take the URL apart and put it back the same way; query
    // items written from the parsed ones read back the same.
    auto comps = NSURLComponents::componentsWithURL(*url);
    auto again = comps.URL();
    check(again.has_value());
    auto reparsed = NSURLComponents::componentsWithURL(*again);
    check(reparsed.scheme() == comps.scheme() &&
          reparsed.percentEncodedHost() == comps.percentEncodedHost() &&
          reparsed.port() == comps.port() &&
          reparsed.percentEncodedPath() == comps.percentEncodedPath() &&
          reparsed.percentEncodedQuery() == comps.percentEncodedQuery() &&
          reparsed.percentEncodedFragment() == comps.percentEncodedFragment());
    if (auto items = comps.queryItems()) {
        NSURLComponents rebuilt;
        rebuilt.setQueryItems(items);
        check(rebuilt.queryItems() == items);
    }
    return 0;
}
