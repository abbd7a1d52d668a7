#include "Foundation/URLSession/CurlWorker.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Runtime.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "SystemConfiguration/NetworkMonitor.h"

namespace platform::detail {

namespace {

// Where a challenge or response answer is heard: the delegate queue.
void onQueue(const Ref<NSURLSession>& session, std::function<void()> fn) {
    dispatch_async(session->delegateQueue(), std::move(fn));
}

bool isFollowedRedirect(long code, bool hasLocation) {
    return hasLocation && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
}

// Redirects are followed here rather than by libcurl, which would send every
// request header to whatever host the Location names.
constexpr int kMaxRedirects = 16;

// The headers that still go to a redirect target of another origin: they
// describe the body and what the client accepts, never who it is.
bool keptAcrossOrigins(const std::string& name) {
    static const char* const kKept[] = {"Accept",     "Accept-Language", "Accept-Encoding",
                                        "User-Agent", "Content-Type",    "Expect"};
    for (const char* k : kKept) {
        if (strcasecmp(name.c_str(), k) == 0) return true;
    }
    return false;
}

// scheme://host:port, the unit a server's trust is granted to.
std::string originOf(const std::string& url) {
    auto u = NSURL::URLWithString(url);
    if (!u) return "";
    const std::string scheme = lowercase(u->scheme());
    const long port = u->port() ? long(*u->port()) : (scheme == "https" ? 443 : 80);
    return scheme + "://" + lowercase(u->host()) + ":" + std::to_string(port);
}

// Whether the TLS server of a connection asked for a client certificate.
// OpenSSL only calls the client-certificate callback when it has none to
// send, which is exactly when an answer is missing. The flag is shared with
// the connection's context, which libcurl may keep after the transfer ends.
using AskedFlag = std::shared_ptr<std::atomic<bool>>;

void freeAskedFlag(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<AskedFlag*>(ptr);
}

int askedFlagIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeAskedFlag);
    return index;
}

int onClientCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
    auto* flag =
        static_cast<AskedFlag*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), askedFlagIndex()));
    if (flag && *flag) (*flag)->store(true);
    return 0;  // nothing to send
}

CURLcode onSslContext(CURL*, void* context, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    const auto& flag = *static_cast<AskedFlag*>(user);
    delete static_cast<AskedFlag*>(SSL_CTX_get_ex_data(ctx, askedFlagIndex()));
    SSL_CTX_set_ex_data(ctx, askedFlagIndex(), new AskedFlag(flag));
    SSL_CTX_set_client_cert_cb(ctx, &onClientCertificateRequest);
    return CURLE_OK;
}

}  // namespace

// One task's transfer; lives on the network thread only.
struct Transfer {
    Ref<NSURLSessionTask> task;
    Ref<NSURLSession> session;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    // What goes out on the current hop; a redirect may change all three.
    std::string method;
    std::string body;
    bool sendsBody = false;
    NSHTTPHeaderFields requestHeaders;
    std::string firstOrigin;
    AskedFlag certificateAsked = std::make_shared<std::atomic<bool>>(false);
    int redirects = 0;
    // The head read was a redirect to follow: its body is dropped.
    bool redirecting = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Ref<NSURLCredential> credential;
    bool added = false;
    // The head being read (a redirect or 1xx head is read and dropped).
    std::string version;
    long status = 0;
    NSHTTPHeaderFields fields;
    // The delegate holds the reply's head; the body waits for its answer.
    bool awaitingAnswer = false;
    bool heldDone = false;
    CURLcode heldResult = CURLE_OK;
    CurlWorker::Impl* owner = nullptr;
    // The inactivity limit: no byte sent or received for this long (real
    // time) ends the transfer with a time-out. 0: no limit.
    std::chrono::steady_clock::duration inactivityLimit{};
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool inactive = false;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

struct CurlWorker::Impl {
    std::mutex mutex;
    std::vector<std::function<void()>> commands;
    bool stopping = false;
    std::thread thread;
    CURLM* multi = nullptr;
    std::map<NSURLSessionTask*, std::unique_ptr<Transfer>> transfers;  // network thread only

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!thread.joinable()) {
            stopping = false;
            multi = curl_multi_init();
            thread = std::thread([this] { run(); });
        }
        commands.push_back(std::move(fn));
        curl_multi_wakeup(multi);
    }

    void run();
    void begin(const Ref<NSURLSessionTask>& task);
    void configure(Transfer& t);
    void configureHandle(Transfer& t);
    void followRedirect(Transfer& t);
    void add(Transfer& t);
    void finish(NSURLSessionTask* task, std::optional<NSError> error);
    void headersDone(Transfer& t);
    void answerResponse(NSURLSessionTask* task, NSURLSessionResponseDisposition d);
    void completeFromCurl(Transfer& t, CURLcode code);
    static size_t onHeader(char* data, size_t size, size_t n, void* user);
    static size_t onBody(char* data, size_t size, size_t n, void* user);
    static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
};

CurlWorker::CurlWorker() : impl_(std::make_unique<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlWorker::~CurlWorker() {
    stop();
}

CurlWorker& CurlWorker::instance() {
    return platform::Runtime::current().slot<CurlWorker>();
}

void CurlWorker::start(Ref<NSURLSessionTask> task) {
    impl_->post([this, task = std::move(task)] { impl_->begin(task); });
}

void CurlWorker::cancel(Ref<NSURLSessionTask> task) {
    impl_->post([this, task = std::move(task)] {
        impl_->finish(task.get(), makeURLError(NSURLErrorCancelled,
                                               task->originalRequest().URL()
                                                   ? task->originalRequest().URL()->absoluteString()
                                                   : std::string()));
    });
}

void CurlWorker::stop() {
    auto& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        if (!d.thread.joinable()) return;
        d.stopping = true;
        curl_multi_wakeup(d.multi);
    }
    d.thread.join();
    std::lock_guard lock(d.mutex);
    d.commands.clear();
    curl_multi_cleanup(d.multi);
    d.multi = nullptr;
    d.thread = std::thread();
}

void CurlWorker::Impl::run() {
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            batch.swap(commands);
        }
        for (auto& fn : batch) fn();
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            NSURLSessionTask* key = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&key));
            auto it = transfers.find(key);
            if (it != transfers.end()) completeFromCurl(*it->second, msg->data.result);
        }
        curl_multi_poll(multi, nullptr, 0, 250, nullptr);
    }
    // Transfers in flight end here without callbacks; their tasks stop
    // counting as activity. A completion that will never run is let go:
    // it often holds whoever holds the task, a loop nothing else breaks.
    // They are destroyed after the locks, since what they hold may end.
    std::vector<NSURLSessionDataCompletion> dropped;
    for (auto& [key, t] : transfers) {
        if (t->added) curl_multi_remove_handle(multi, t->easy);
        std::lock_guard lock(t->task->mutex_);
        t->task->activity_.end();
        t->task->sessionWhileRunning_.reset();
        if (t->task->completion_) dropped.push_back(std::move(t->task->completion_));
        t->task->completion_ = nullptr;
    }
    transfers.clear();
    dropped.clear();
}

void CurlWorker::Impl::begin(const Ref<NSURLSessionTask>& task) {
    auto session = task->session_.lock();
    const auto& url = task->originalRequest().URL();
    if (!session || !url) {
        auto t = std::make_unique<Transfer>();
        t->task = task;
        transfers[task.get()] = std::move(t);
        finish(task.get(), makeURLError(NSURLErrorBadURL, ""));
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->task = task;
    t->session = session;
    t->owner = this;
    t->url = url->absoluteString();
    Transfer& transfer = *t;
    transfers[task.get()] = std::move(t);

    // A cancel that raced ahead of this start found nothing to drop.
    if (task->cancelRequested_) {
        finish(task.get(), makeURLError(NSURLErrorCancelled, transfer.url));
        return;
    }
    if (!(NetworkMonitor::instance().flags() & kSCNetworkReachabilityFlagsReachable)) {
        finish(task.get(), makeURLError(NSURLErrorNotConnectedToInternet, transfer.url));
        return;
    }
    configure(transfer);
    auto delegate = session->delegate();
    if (transfer.url.rfind("https:", 0) != 0 || !delegate) {
        add(transfer);
        return;
    }
    // Ask once for a client certificate before the TLS transfer starts;
    // curl only sends it when the server asks for one.
    NSURLAuthenticationChallenge challenge{NSURLAuthenticationMethodClientCertificate, url->host(),
                                           int(url->port().value_or(443))};
    onQueue(session, [this, task, session, delegate, challenge] {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto handler = [this, task, answered](NSURLSessionAuthChallengeDisposition d,
                                              Ref<NSURLCredential> credential) {
            if (answered->exchange(true)) return;
            post([this, task, d, credential = std::move(credential)] {
                auto it = transfers.find(task.get());
                if (it == transfers.end() || task->cancelRequested_) return;
                if (d == NSURLSessionAuthChallengeDisposition::CancelAuthenticationChallenge) {
                    finish(task.get(), makeURLError(NSURLErrorCancelled, it->second->url));
                    return;
                }
                if (d == NSURLSessionAuthChallengeDisposition::UseCredential && credential &&
                    credential->identity())
                    it->second->credential = credential;
                add(*it->second);
            });
        };
        if (task->cancelRequested_) return;
        if (!delegate->didReceiveChallenge(session.get(), task.get(), challenge, handler))
            handler(NSURLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    });
}

size_t CurlWorker::Impl::onHeader(char* data, size_t size, size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string line(data, size * n);
    const std::string_view view(line);
    if (line.rfind("HTTP/", 0) == 0) {
        t.fields.clear();
        t.redirecting = false;
        const auto sp = line.find(' ');
        t.version = std::string(trimASCII(view.substr(0, sp)));
        t.status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
    } else if (trimASCII(view).empty()) {
        t.owner->headersDone(t);
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name(trimASCII(view.substr(0, colon)));
        std::string value(trimASCII(view.substr(colon + 1)));
        auto [it, inserted] = t.fields.emplace(name, value);
        if (!inserted) it->second += ", " + value;
    }
    return size * n;
}

size_t CurlWorker::Impl::onBody(char* data, size_t size, size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.awaitingAnswer) return CURL_WRITEFUNC_PAUSE;
    const size_t len = size * n;
    if (t.redirecting) return len;
    auto& task = *t.task;
    task.received_ += int64_t(len);
    if (task.completion_) {
        std::lock_guard lock(task.mutex_);
        task.collected_.appendBytes(data, len);
    } else if (auto delegate = t.session->delegate()) {
        NSData chunk(data, len);
        auto taskRef = t.task;
        auto session = t.session;
        onQueue(session, [taskRef, session, delegate, chunk = std::move(chunk)] {
            if (taskRef->cancelRequested_) return;
            {
                std::lock_guard lock(taskRef->mutex_);
                if (taskRef->delivered_) return;
            }
            delegate->didReceiveData(session.get(), taskRef.get(), chunk);
        });
    }
    return len;
}

// libcurl's own low-speed check averages over several seconds, so a request
// body just sent keeps a stalled reply alive well past the limit. The limit
// is measured here instead, from the last byte moved in either direction.
int CurlWorker::Impl::onProgress(void* user, curl_off_t, curl_off_t dlNow, curl_off_t,
                                 curl_off_t ulNow) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (dlNow != t.lastDown || ulNow != t.lastUp || t.awaitingAnswer) {
        // A reply held for the delegate's answer is paused, not stalled.
        t.lastDown = dlNow;
        t.lastUp = ulNow;
        t.lastActivity = now;
        return 0;
    }
    if (t.inactivityLimit.count() > 0 && now - t.lastActivity >= t.inactivityLimit) {
        t.inactive = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

void CurlWorker::Impl::configure(Transfer& t) {
    const NSURLRequest& req = t.task->originalRequest();
    const auto& config = t.session->configuration();
    t.firstOrigin = originOf(t.url);
    t.requestHeaders = config.HTTPAdditionalHeaders();
    for (const auto& [k, v] : req.allHTTPHeaderFields()) t.requestHeaders[k] = v;
    // Bodies go at once; waiting for "100 Continue" only adds a delay.
    t.requestHeaders.emplace("Expect", "");
    t.method = req.HTTPMethod();
    if (t.task->isUpload_ || !req.HTTPBody().empty() || t.method == "POST" || t.method == "PUT") {
        const NSData& body = t.task->isUpload_ ? t.task->uploadBody_ : req.HTTPBody();
        t.body.assign(reinterpret_cast<const char*>(body.bytes()), body.length());
        t.sendsBody = true;
    }
    configureHandle(t);
}

void CurlWorker::Impl::configureHandle(Transfer& t) {
    const NSURLRequest& req = t.task->originalRequest();
    const auto& config = t.session->configuration();
    CURL* e = t.easy = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.task.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t.certificateAsked);

    // An inactivity limit: no connection, or no byte, for that long.
    const double timeout =
        req.timeoutInterval() != 60.0 ? req.timeoutInterval() : config.timeoutIntervalForRequest();
    if (timeout > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000));
        t.inactivityLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(timeout));
        t.lastActivity = std::chrono::steady_clock::now();
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }
    if (config.timeoutIntervalForResource() > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(config.timeoutIntervalForResource() * 1000));

    // Trust: the system store, plus the CA file the environment names.
    if (const char* ca = std::getenv("PHONECLIENT_CA_FILE"); ca && *ca) {
        curl_easy_setopt(e, CURLOPT_CAINFO, ca);
        curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    }

    for (const auto& [k, v] : t.requestHeaders) {
        const std::string line = v.empty() ? k + ":" : k + ": " + v;
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    const std::string& method = t.method;
    if (t.sendsBody) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        // libcurl sends a request again, unasked, when a reused connection
        // turns out dead before any reply byte; the server may have acted on
        // the first copy. A request that is not safe to repeat therefore
        // always opens its own connection, which libcurl never retries.
        if (method == "POST" || method == "PATCH") curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

void CurlWorker::Impl::add(Transfer& t) {
    if (t.credential) {
        // The identity's PEM text goes to curl as in-memory blobs; nothing
        // about it is logged.
        const auto& identity = *t.credential->identity();
        std::string chain = identity.certificatePEM();
        curl_blob cert{chain.data(), chain.size(), CURL_BLOB_COPY};
        curl_blob key{const_cast<char*>(identity.privateKeyPEM().data()),
                      identity.privateKeyPEM().size(), CURL_BLOB_COPY};
        curl_easy_setopt(t.easy, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(t.easy, CURLOPT_SSLCERT_BLOB, &cert);
        curl_easy_setopt(t.easy, CURLOPT_SSLKEYTYPE, "PEM");
        curl_easy_setopt(t.easy, CURLOPT_SSLKEY_BLOB, &key);
    }
    t.task->state_ = NSURLSessionTaskState::Running;
    curl_multi_add_handle(multi, t.easy);
    t.added = true;
}

void CurlWorker::Impl::headersDone(Transfer& t) {
    const long code = t.status;
    if (code / 100 == 1) return;
    if (isFollowedRedirect(code, t.fields.count("Location") > 0)) {
        t.redirecting = true;
        return;
    }
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    auto url = NSURL::URLWithString(effective ? effective : t.url);
    if (!url) url = NSURL::URLWithString(t.url);
    if (!url) return;
    NSHTTPURLResponse response(*url, int(code), t.version, t.fields);
    auto& task = *t.task;
    task.expected_ = response.expectedContentLength();
    {
        std::lock_guard lock(task.mutex_);
        task.response_ = response;
    }
    auto delegate = t.session->delegate();
    if (task.completion_ || !delegate) return;
    t.awaitingAnswer = true;
    auto taskRef = t.task;
    auto session = t.session;
    onQueue(session, [this, taskRef, session, delegate, response] {
        if (taskRef->cancelRequested_) return;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto handler = [this, taskRef, answered](NSURLSessionResponseDisposition d) {
            if (answered->exchange(true)) return;
            post([this, taskRef, d] { answerResponse(taskRef.get(), d); });
        };
        if (!delegate->didReceiveResponse(session.get(), taskRef.get(), response, handler))
            handler(NSURLSessionResponseDisposition::Allow);
    });
}

void CurlWorker::Impl::answerResponse(NSURLSessionTask* task, NSURLSessionResponseDisposition d) {
    auto it = transfers.find(task);
    if (it == transfers.end()) return;
    Transfer& t = *it->second;
    if (d == NSURLSessionResponseDisposition::Cancel) {
        task->cancelRequested_ = true;
        task->state_ = NSURLSessionTaskState::Canceling;
        finish(task, makeURLError(NSURLErrorCancelled, t.url));
        return;
    }
    t.awaitingAnswer = false;
    if (t.heldDone) {
        completeFromCurl(t, t.heldResult);
    } else {
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
}

void CurlWorker::Impl::completeFromCurl(Transfer& t, CURLcode code) {
    if (t.awaitingAnswer) {
        t.heldDone = true;
        t.heldResult = code;
        return;
    }
    if (code == CURLE_OK && t.redirecting) {
        followRedirect(t);
        return;
    }
    if (code == CURLE_OK) {
        curl_off_t sent = 0;
        curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        t.task->sent_ = int64_t(sent);
        finish(t.task.get(), std::nullopt);
        return;
    }
    long osErrno = 0;
    curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osErrno);
    const int64_t urlCode = code == CURLE_ABORTED_BY_CALLBACK && t.inactive
                                ? urlErrorCodeForCurl(CURLE_OPERATION_TIMEDOUT, 0, "")
                                : urlErrorCodeForCurl(code, osErrno, t.errorBuffer);
    NSError error = makeURLError(urlCode, t.url);
    error.userInfo["curlCode"] = int(code);
    if (t.certificateAsked->load()) error.userInfo[NSURLErrorClientCertificateRequestedKey] = true;
    finish(t.task.get(), std::move(error));
}

void CurlWorker::Impl::followRedirect(Transfer& t) {
    char* target = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &target);
    if (!target || !*target || !NSURL::URLWithString(target)) {
        finish(t.task.get(), makeURLError(NSURLErrorBadURL, t.url));
        return;
    }
    if (++t.redirects > kMaxRedirects) {
        finish(t.task.get(),
               makeURLError(urlErrorCodeForCurl(CURLE_TOO_MANY_REDIRECTS, 0, ""), t.url));
        return;
    }
    const long status = t.status;
    // libcurl's rule, kept: 303 turns anything but HEAD into a GET, 301 and
    // 302 turn a POST into one; 307 and 308 repeat the request as it was.
    const bool toGet = (status == 303 && t.method != "HEAD") ||
                       ((status == 301 || status == 302) && t.method == "POST");
    if (toGet) {
        t.method = "GET";
        t.sendsBody = false;
        t.body.clear();
        t.requestHeaders.erase("Content-Type");
        t.requestHeaders.erase("Content-Length");
    }
    t.url = target;
    if (originOf(t.url) != t.firstOrigin) {
        // Tokens, session headers and the client identity stay with the
        // origin they were meant for.
        for (auto it = t.requestHeaders.begin(); it != t.requestHeaders.end();) {
            it = keptAcrossOrigins(it->first) ? std::next(it) : t.requestHeaders.erase(it);
        }
        t.credential.reset();
    }
    if (t.added) curl_multi_remove_handle(multi, t.easy);
    t.added = false;
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
    t.redirecting = false;
    t.fields.clear();
    t.lastDown = t.lastUp = 0;
    t.lastActivity = std::chrono::steady_clock::now();
    configureHandle(t);
    add(t);
}

void CurlWorker::Impl::finish(NSURLSessionTask* key, std::optional<NSError> error) {
    auto it = transfers.find(key);
    if (it == transfers.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers.erase(it);
    if (t->added) curl_multi_remove_handle(multi, t->easy);
    Ref<NSURLSessionTask> task = t->task;
    t.reset();
    auto session = task->sessionWhileRunning_;
    auto deliver = [task, error = std::move(error)]() mutable {
        task->deliverCompletion(error ? &*error : nullptr);
    };
    if (session)
        onQueue(session, std::move(deliver));
    else
        deliver();
}

}  // namespace platform::detail
