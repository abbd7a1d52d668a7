// The local service host as a library: tests start it in-process on a free
// loopback port, talk to it over HTTP(S) and look into its state.
#pragma once

#include "devhost/State.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace devhost {

struct ServerOptions {
    Json seed;
    // The folder the seed's file paths are read from (the seed file's own);
    // empty: a seed that names files by path is refused.
    std::string seedDir;
    uint16_t port = 0;      // 0: a free port chosen by the system
    bool controls = false;  // the "/__dev/…" endpoints
    // TLS: with a certificate and key every connection that opens with a TLS
    // handshake is served over TLS, any other as plain HTTP (one port).
    std::string tlsCertFile, tlsKeyFile;
    std::string clientCaFile;        // ask for a client certificate and verify it
    bool requireClientCert = false;  // refuse a TLS client without one
    // Clients that misbehave or forget their connections must not stop the
    // host: a connection that sends nothing for idleTimeoutMs is closed (push
    // sockets keep their own time-outs); past maxConnections open ones a new
    // connection is answered 503 and closed; when accepting fails (out of
    // descriptors) the host waits acceptBackoffMs before it tries again.
    int64_t idleTimeoutMs = 30000;
    size_t maxConnections = 512;
    int64_t acceptBackoffMs = 100;
};

class Server {
  public:
    // Starts listening on 127.0.0.1 and serving on its own thread; nullptr with
    // a message in *error when the seed, certificates or port are not usable.
    static std::unique_ptr<Server> start(const ServerOptions& options, std::string* error);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const;
    bool tls() const;
    // How many connections are open now, and how often accepting one failed.
    size_t openConnections();
    uint64_t acceptErrors();
    // Stops serving and joins the thread; safe to call twice.
    void stop();
    // Runs fn on the server's thread with its state and waits for it.
    void withState(const std::function<void(State&)>& fn);

  private:
    struct Impl;
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
