#pragma once
// NSURLErrorDomain codes the system switches on, and how a failure becomes
// one. The HTTP client kit adds −1011 and −1016 itself.
#include <cstdint>
#include <string>

#include "Foundation/NSError.h"

inline constexpr int64_t NSURLErrorUnknown = -1;
inline constexpr int64_t NSURLErrorCancelled = -999;
inline constexpr int64_t NSURLErrorBadURL = -1000;
inline constexpr int64_t NSURLErrorTimedOut = -1001;
inline constexpr int64_t NSURLErrorUnsupportedURL = -1002;
inline constexpr int64_t NSURLErrorCannotFindHost = -1003;
inline constexpr int64_t NSURLErrorCannotConnectToHost = -1004;
inline constexpr int64_t NSURLErrorNetworkConnectionLost = -1005;
inline constexpr int64_t NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr int64_t NSURLErrorNotConnectedToInternet = -1009;
inline constexpr int64_t NSURLErrorBadServerResponse = -1011;
inline constexpr int64_t NSURLErrorCannotDecodeContentData = -1016;
inline constexpr int64_t NSURLErrorSecureConnectionFailed = -1200;
inline constexpr int64_t NSURLErrorServerCertificateUntrusted = -1202;

inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";
// Set (true) on a failure whose TLS server asked for a client certificate
// that was not sent.
inline constexpr const char* NSURLErrorClientCertificateRequestedKey =
    "NSURLErrorClientCertificateRequested";

namespace platform::detail {
// An NSURLErrorDomain error with the platform's wording and the failing URL.
NSError makeURLError(int64_t code, const std::string& url);
// The code for a libcurl result; `osErrno` tells "no network" apart from a
// refused connection, `message` a TLS alert from a dropped connection.
int64_t urlErrorCodeForCurl(int curlCode, long osErrno, const std::string& message);
}  // namespace platform::detail
