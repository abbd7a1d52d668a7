/*
 * Maps transfer failures onto NSURLErrorDomain in two independent steps. One turns a libcurl
 * result into a code, looking at the OS errno or the message only where the curl code alone is
 * ambiguous. The other wraps a code in an NSError with a fixed text, and also serves codes that
 * never came from curl, such as the one a cancelled task reports. No state is kept between calls.
 */
#include "Foundation/URLSession/NSURLError.h"

#include <curl/curl.h>

#include <cerrno>

namespace platform::detail {

namespace {
// Returns a string literal, never null. Codes without a case of their own get the default text:
// −1011, for example, reads "An unknown error occurred."
const char* describe(int64_t code) {
    switch (code) {
        case NSURLErrorCancelled:
            return "cancelled";
        case NSURLErrorBadURL:
            return "unsupported URL";
        case NSURLErrorTimedOut:
            return "The request timed out.";
        case NSURLErrorUnsupportedURL:
            return "unsupported URL";
        case NSURLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case NSURLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case NSURLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be "
                   "made.";
        case NSURLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        default:
            return "An unknown error occurred.";
    }
}
}  // namespace

NSError makeURLError(int64_t code, const std::string& url) {
    NSError e = NSError::make(NSURLErrorDomain, code, describe(code));
    // With an empty `url` the key is left out instead of being set to an empty string.
    if (!url.empty()) e.userInfo[NSURLErrorFailingURLStringErrorKey] = url;
    return e;
}

// Results not listed here become NSURLErrorUnknown (−1).
int64_t urlErrorCodeForCurl(int curlCode, long osErrno, const std::string& message) {
    switch (curlCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return NSURLErrorTimedOut;
        // A proxy name that does not resolve is reported like an unknown server, −1003.
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // The only use of `osErrno`: ENETUNREACH gives −1009, while ECONNREFUSED falls through
            // to −1004.
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN || osErrno == EHOSTUNREACH)
                return NSURLErrorNotConnectedToInternet;
            return NSURLErrorCannotConnectToHost;
        case CURLE_URL_MALFORMAT:
            return NSURLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return NSURLErrorHTTPTooManyRedirects;
        // A rejected server certificate has its own code, −1202; the other TLS failures below
        // share −1200.
        case CURLE_PEER_FAILED_VERIFICATION:
            return NSURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return NSURLErrorSecureConnectionFailed;
        // The search is case-sensitive and covers the whole message: a read error mentioning
        // "alert" gives −1200, any other −1005.
        case CURLE_RECV_ERROR:
            // TLS 1.3 servers refuse a missing client certificate after the
            // handshake, with an alert on the first read.
            if (message.find("alert") != std::string::npos) return NSURLErrorSecureConnectionFailed;
            return NSURLErrorNetworkConnectionLost;
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return NSURLErrorNetworkConnectionLost;
        default:
            return NSURLErrorUnknown;
    }
}

}  // namespace platform::detail
