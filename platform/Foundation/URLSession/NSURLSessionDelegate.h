#pragma once
// What a session tells its delegate. Every method is optional: the default
// returns false, meaning "does not respond", and the session then does what
// the platform does without a delegate. Methods run on the session's
// delegate queue.
#include <functional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSHTTPURLResponse.h"
#include "Security/NSURLCredential.h"

class NSURLSession;
class NSURLSessionTask;

enum class NSURLSessionResponseDisposition { Cancel = 0, Allow = 1 };

enum class NSURLSessionAuthChallengeDisposition {
    UseCredential = 0,
    PerformDefaultHandling = 1,
    CancelAuthenticationChallenge = 2,
    RejectProtectionSpace = 3,
};

inline constexpr const char* NSURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";
inline constexpr const char* NSURLAuthenticationMethodServerTrust =
    "NSURLAuthenticationMethodServerTrust";

// The protection space, flattened: which kind of answer is asked for where.
struct NSURLAuthenticationChallenge {
    std::string authenticationMethod;
    std::string host;
    int port = 0;
};

using NSURLSessionResponseHandler = std::function<void(NSURLSessionResponseDisposition)>;
using NSURLSessionChallengeHandler =
    std::function<void(NSURLSessionAuthChallengeDisposition, Ref<NSURLCredential>)>;

class NSURLSessionDelegate {
  public:
    virtual ~NSURLSessionDelegate() = default;

    // The reply's head. Until `handler` is called the transfer stays paused;
    // Cancel ends the task with −999.
    virtual bool didReceiveResponse(NSURLSession* session, NSURLSessionTask* task,
                                    const NSHTTPURLResponse& response,
                                    NSURLSessionResponseHandler handler) {
        return false;
    }
    // One chunk of the body, as it arrives.
    virtual bool didReceiveData(NSURLSession* session, NSURLSessionTask* task, const NSData& data) {
        return false;
    }
    // The task's end; `error` is null on success.
    virtual bool didCompleteWithError(NSURLSession* session, NSURLSessionTask* task,
                                      const NSError* error) {
        return false;
    }
    // Asked once before a TLS transfer for a client certificate. Without an
    // answer of UseCredential with a credential, none is sent.
    virtual bool didReceiveChallenge(NSURLSession* session, NSURLSessionTask* task,
                                     const NSURLAuthenticationChallenge& challenge,
                                     NSURLSessionChallengeHandler handler) {
        return false;
    }
};
