// The request pipeline: exact-path routing, header and token checks, fault
// rules, body parsing per route, the handlers and the request log.
#pragma once

#include "devhost/State.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devhost {

struct Request {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string apiBase;                         // "http://127.0.0.1:PORT" or "https://…"
    // Made by the control API to act as a user: no fault rule applies and the
    // request log does not show it.
    bool puppet = false;

    std::string path() const { return target.substr(0, target.find('?')); }
    std::string query() const {
        size_t q = target.find('?');
        return q == std::string::npos ? std::string() : target.substr(q + 1);
    }
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// What the connection does with a request: write the reply, possibly after a
// delay, or close without writing.
struct Outcome {
    enum class Drop { None, BeforeReply, AfterHandler };
    Reply reply;
    int64_t delayMs = 0;
    Drop drop = Drop::None;
    // A body cut short: the headers as they are, then only this many body
    // bytes, then the connection closes (a network that drops mid-way).
    std::optional<size_t> closeAfterBytes;
    // A slow network: the body goes out at about this many bytes a second.
    int64_t bytesPerSecond = 0;
};

enum class BodyKind { None, Wrapped, Unwrapped, Envelope, Form, Multipart, Query };

// Everything a handler sees of one call.
struct Call {
    State& st;
    const Request& req;
    Session* session = nullptr;  // set on protected routes
    User* user = nullptr;
    Json params = Json::object();
    std::optional<std::string> rid;
    std::vector<Part> files;  // multipart parts with a file name
    int64_t t = 0;            // the reply's host time

    Reply ok(const Json& d, const std::string& m = "success") const {
        return okReply(d, rid, t, m);
    }
    Reply refuse(const std::string& m) const { return refuseReply(m, rid, t); }
    std::string param(const char* key) const;
};

using Handler = std::function<Reply(Call&)>;

struct Route {
    bool open = false;  // no token needed; "pAuthorization" ignored
    BodyKind kind = BodyKind::None;
    bool serviceEnvelope = true;  // replies {"s","m",…}; else the partner shape
    bool apiHeaders = true;       // the client's API transport sends "random" here
    Handler fn;
};

using RouteTable = std::map<std::pair<std::string, std::string>, Route>;
void addAccountRoutes(RouteTable& routes);
void addFileRoutes(RouteTable& routes);
void addMessageRoutes(RouteTable& routes);
void addContactRoutes(RouteTable& routes);
void addPasswordRoutes(RouteTable& routes);
void addMeRoutes(RouteTable& routes);
void addMoneyRoutes(RouteTable& routes);
void addFriendRoutes(RouteTable& routes);
void addTagRoutes(RouteTable& routes);
void addPlanRoutes(RouteTable& routes);
void addGroupRoutes(RouteTable& routes);
// A user's profile as the friend and group lookups answer it, with the
// viewer's own alias for them.
Json userDetail(State& st, const std::string& viewer, const User& u);
void addAppletRoutes(RouteTable& routes);

// The applet test page's own address; `settings.applet.path` may serve it
// at another one as well.
inline constexpr const char* kAppletPagePath = "/__applet/index.html";
// "POST /__dev/applet/expire" {"user_id"?}: the user's applet tokens (or
// everyone's) stop being accepted.
Reply appletExpire(State& st, const Json& body);
// GET "/zv": the page behind a group's guest link (open, HTML).
void addGroupPageRoutes(RouteTable& routes);

// The fake video endpoint answers every PUT under this prefix, checked by
// its own credentials rather than a session token.
inline constexpr const char* kVodPrefix = "/__vod/";
Reply vodPut(Call& c);

// Facts about the running server that the controls report.
struct ServerInfo {
    uint16_t port = 0;
    bool tls = false;
};

// Answers a "/__dev/…" call.
Reply control(State& st, const Request& req, const ServerInfo& info);

// The answer to a push socket upgrade: a refusal, or the session it opens.
struct Upgrade {
    std::optional<Reply> refusal;
    std::string userId, token;
};

class Service {
  public:
    // Checks a WebSocket upgrade request and logs it (its token masked).
    Upgrade upgrade(const Request& req);
    Service(State& st, bool controls);
    Outcome handle(const Request& req, const ServerInfo& info);
    // The largest body a route accepts.
    size_t bodyLimit(const std::string& target) const;

  private:
    Outcome run(const Request& req, const ServerInfo& info, LogEntry& entry);
    // "/__dev/as": runs a real handler as the named user and answers its reply.
    Reply puppet(const Request& req, const ServerInfo& info);
    State& st_;
    bool controls_;
    RouteTable routes_;
};

}  // namespace devhost
