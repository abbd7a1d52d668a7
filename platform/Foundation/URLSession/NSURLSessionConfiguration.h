#pragma once
// How a session's tasks behave: time-outs, extra headers, connections per
// host. A value: the session keeps its own copy.
#include <memory>
#include <string>

#include "Foundation/NSURLHeaderFields.h"
#include "Foundation/NSURLRequest.h"

class NSURLSessionConfiguration {
  public:
    static NSURLSessionConfiguration defaultSessionConfiguration();
    // Keeps nothing on disk; with no cache or cookie store here it behaves
    // like the default one.
    static NSURLSessionConfiguration ephemeralSessionConfiguration();

    // Inactivity limit in seconds (60): no byte for that long fails the task
    // with −1001. A request's own time-out, when set to anything but the
    // default, wins.
    double timeoutIntervalForRequest() const { return requestTimeout_; }
    void setTimeoutIntervalForRequest(double seconds) { requestTimeout_ = seconds; }
    // Whole-transfer limit in seconds (7 days).
    double timeoutIntervalForResource() const { return resourceTimeout_; }
    void setTimeoutIntervalForResource(double seconds) { resourceTimeout_ = seconds; }
    NSURLRequestCachePolicy requestCachePolicy() const { return cachePolicy_; }
    void setRequestCachePolicy(NSURLRequestCachePolicy p) { cachePolicy_ = p; }
    // Sent with every request unless the request sets the same field.
    const NSHTTPHeaderFields& HTTPAdditionalHeaders() const { return headers_; }
    void setHTTPAdditionalHeaders(NSHTTPHeaderFields headers) { headers_ = std::move(headers); }
    int HTTPMaximumConnectionsPerHost() const { return maxPerHost_; }
    void setHTTPMaximumConnectionsPerHost(int n) { maxPerHost_ = n > 0 ? n : 1; }
    bool isEphemeral() const { return ephemeral_; }

  private:
    double requestTimeout_ = 60.0;
    double resourceTimeout_ = 7 * 24 * 3600.0;
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    NSHTTPHeaderFields headers_;
    int maxPerHost_ = 6;
    bool ephemeral_ = false;
};
