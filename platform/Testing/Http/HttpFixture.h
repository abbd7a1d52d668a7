#pragma once
// A loopback HTTP(S) server for tests: it listens on 127.0.0.1 at a port the
// OS picks, serves scripted replies per path on its own threads, can
// misbehave on purpose (drip, abort mid-body, stall, no Content-Length) and
// records every request it reads. Stopping it (or destroying it) closes
// every socket and joins every thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    HttpHeaderList headers;
    std::string body;
    uint64_t connection = 0;  // 1 for the first accepted connection, and so on

    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
    // The target without its query.
    std::string path() const;
};

struct HttpReply {
    enum class Delivery {
        Normal,           // Content-Length and the whole body at once
        NoContentLength,  // no length: the body ends when the server closes
        Drip,             // Content-Length, then `dripChunk` bytes every `dripInterval` seconds
        AbortMidBody,     // Content-Length, `abortAfter` bytes, then the connection is cut
        Stall,            // reads the request and never answers until the fixture stops
    };
    int status = 200;
    HttpHeaderList headers;
    std::string body;
    Delivery delivery = Delivery::Normal;
    // Answers a "Range: bytes=a-b" request with 206 and Content-Range.
    bool honourRanges = false;
    size_t dripChunk = 1;
    double dripInterval = 0.01;
    size_t abortAfter = 0;
};

using HttpHandler = std::function<HttpReply(const HttpRecordedRequest&)>;

struct HttpFixtureTls {
    std::string certificatePEM;  // server certificate (then its chain)
    std::string privateKeyPEM;
    // When non-empty, clients must present a certificate signed by this CA.
    std::string clientCaPEM;
};

class HttpFixture {
  public:
    HttpFixture();                             // plain HTTP
    explicit HttpFixture(HttpFixtureTls tls);  // HTTPS
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    // Binds and starts serving. False (and a reason) when it cannot.
    [[nodiscard]] bool start(std::string* error = nullptr);
    // Closes every connection, wakes stalled replies, joins the threads.
    void stop();

    uint16_t port() const;
    // "http://127.0.0.1:<port><path>" (https when TLS).
    std::string url(const std::string& path) const;

    // Replies for a path (query ignored). Unknown paths get 404.
    void route(const std::string& path, HttpReply reply);
    void route(const std::string& path, HttpHandler handler);

    std::vector<HttpRecordedRequest> requests() const;
    size_t connectionsAccepted() const;
    // TLS handshakes the server refused (for example, no client certificate).
    size_t handshakesFailed() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct MultipartPart {
    HttpHeaderList headers;
    std::string body;
    std::string header(const std::string& name) const;
    // The name= and filename= parameters of Content-Disposition.
    std::string name() const;
    std::string fileName() const;
};

// Splits a multipart body by the boundary of `contentType`. Empty when the
// content type has no boundary or the body is malformed.
std::vector<MultipartPart> splitMultipart(const std::string& body, const std::string& contentType);

// Throwaway certificates for TLS tests, written to `folder`: a CA, a server
// certificate for 127.0.0.1 and a client certificate, both signed by the CA,
// and the client's PKCS#12 bundle protected by `passphrase`.
struct TestCertificates {
    std::string caFile;  // path of the CA certificate (PEM)
    std::string caPEM;
    std::string serverCertificatePEM;
    std::string serverKeyPEM;
    std::string clientCertificatePEM;
    std::string clientKeyPEM;
    std::vector<uint8_t> clientPKCS12;
};
// False (and a reason) when the `openssl` tool fails.
[[nodiscard]] bool makeTestCertificates(const std::string& folder, const std::string& passphrase,
                                        TestCertificates* out, std::string* error = nullptr);

}  // namespace platform::testing
