/*
 * Takes one parsed HTTP request through a fixed pipeline and produces what the connection should
 * do with it: a reply, a delayed or shortened one, or none. handle opens a log entry and passes it
 * to run, which picks the route, checks headers and token, applies at most one fault rule, fills
 * the Call's parameters from the body and runs the handler. WebSocket upgrades take a shorter
 * path, and puppet builds a request as a chosen user and sends it through the same run. Sessions,
 * settings, fault rules and logs live in the State, which must outlive the Service.
 */
#include "devhost/Service.h"

#include "devhost/Fields.h"
#include "devhost/MassSend.h"
#include "devhost/Tags.h"
#include "devhost/Util.h"

#include <cctype>
#include <regex>

namespace devhost {

namespace {
// 1 MiB, the limit for every path that bodyLimit does not single out.
constexpr size_t kJsonBodyLimit = 1u << 20;
// The largest video the cloud service takes (100 MiB), plus room for slack.
constexpr size_t kVodBodyLimit = (100u << 20) + (64u << 10);
// Gives nullopt for valid JSON that is not an object too, such as [1], so callers can use find on
// the result straight away.
std::optional<Json> parseObject(std::string_view text) {
    auto j = parseJsonBody(text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

// These names end up as "kind" in the request log, so changing one changes what a reader of the
// log sees.
const char* kindName(BodyKind k) {
    switch (k) {
        case BodyKind::None:
            return "none";
        case BodyKind::Wrapped:
            return "wrapped";
        case BodyKind::Unwrapped:
            return "unwrapped";
        case BodyKind::Envelope:
            return "envelope";
        case BodyKind::Form:
            return "form";
        case BodyKind::Multipart:
            return "multipart";
        case BodyKind::Query:
            return "query";
    }
    return "";
}

// An empty field of the rule matches everything, and the fields that are set must all match. The
// query is not part of the compared path. userId is empty on open routes, so a rule that names a
// user does not match there.
bool ruleMatches(const FaultRule& r, const Request& req, const std::string& userId) {
    const std::string path = req.path();
    if (!r.method.empty() && r.method != req.method) return false;
    if (!r.path.empty() && r.path != path) return false;
    if (!r.pathPrefix.empty() && path.compare(0, r.pathPrefix.size(), r.pathPrefix) != 0)
        return false;
    if (!r.userId.empty() && r.userId != userId) return false;
    return true;
}

// Keeps letters, digits and "-_.~" and writes other bytes as "%" with two upper-case hex digits:
// "/" is 0x2F, so it becomes "%2F", and a space becomes "%20", not "+". The loop variable is
// unsigned so that c >> 4 stays within 0 to 15 for bytes above 0x7F and isalnum gets a value it
// accepts.
std::string percentEncode(std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

Reply notFound(const std::string& path) {
    return textReply(404, "404 page not found: " + path);
}
}  // namespace

// Numbers come back as their JSON text, so 5 and "5" look the same to a handler. A missing key,
// null, a boolean, an array or an object gives an empty string; a handler that has to tell these
// apart must look into params itself.
std::string Call::param(const char* key) const {
    auto it = params.find(key);
    if (it == params.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

Service::Service(State& st, bool controls) : st_(st), controls_(controls) {
    addAccountRoutes(routes_);
    addFileRoutes(routes_);
    addMessageRoutes(routes_);
    addContactRoutes(routes_);
    addPasswordRoutes(routes_);
    addMeRoutes(routes_);
    addMoneyRoutes(routes_);
    addFriendRoutes(routes_);
    addTagRoutes(routes_);
    // A tag send reaches the members of the sender's own tag.
    addMassSendRoutes(routes_, [](State& st, const std::string& owner, const std::string& tagId)
                                   -> std::optional<std::vector<std::string>> {
        // Looked up at the time of the send and copied, so the send sees the members as they are
        // then. nullopt means the sender has no such tag, which differs from a tag with an empty
        // member list.
        if (const Tag* tag = ownTag(st, owner, tagId)) return tag->members;
        return std::nullopt;
    });
    addPlanRoutes(routes_);
    addGroupRoutes(routes_);
    addAppletRoutes(routes_);
}

// Depends on the path alone, not on the method. The upload limit follows the seed's
// max_upload_bytes with 64 KiB on top, which leaves room for the multipart framing around a file
// of exactly the largest size.
size_t Service::bodyLimit(const std::string& target) const {
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/api/file/v2/put") return st_.settings.maxUploadBytes + (64u << 10);
    if (path.rfind(kVodPrefix, 0) == 0) return kVodBodyLimit;
    return kJsonBodyLimit;
}

// The checks run in a fixed order: path, then a refusal taken from the hub, then the token. The
// hub is asked only when the path is right, so a wrong address does not use up a refusal meant for
// a real attempt.
Upgrade Service::upgrade(const Request& req) {
    LogEntry entry;
    entry.time = st_.now();
    entry.method = req.method;
    // The token travels in the query here, so the target is masked before it is stored.
    entry.target = maskTarget(req.target);
    entry.body = Json{{"kind", "upgrade"}};
    Upgrade up;
    if (req.path() != "/ws/v3") {
        st_.violation("unknown upgrade target " + req.path());
        up.refusal = notFound(req.path());
    } else if (auto status = st_.hub ? st_.hub->takeRefusal() : std::nullopt) {
        // Outranks the token check: a client with a valid token is refused too.
        up.refusal = textReply(*status, "upgrade refused");
    } else if (Session* s = st_.liveSession(parsePairs(req.query())["token"])) {
        up.userId = s->user_id;
        up.token = s->token;
        entry.userId = s->user_id;
    } else {
        up.refusal = textReply(401, "401 token invalid");
    }
    // 101 is the HTTP status for switching protocols, logged when nothing refused the upgrade.
    entry.status = up.refusal ? up.refusal->status : 101;
    st_.log(std::move(entry));
    return up;
}

Outcome Service::handle(const Request& req, const ServerInfo& info) {
    // Handled before a log entry exists, so neither the control call nor the call it makes as the
    // user is logged. With the controls off the request goes on to run, which answers 404.
    if (controls_ && req.method == "POST" && req.path() == "/__dev/as") {
        Outcome out;
        out.reply = puppet(req, info);
        return out;
    }
    LogEntry entry;
    entry.time = st_.now();
    entry.method = req.method;
    entry.target = maskTarget(req.target);
    // Only a masked form of the token is kept, and for X-Token just whether it was sent.
    entry.authPrefix = maskSecret(req.header("pauthorization"));
    entry.random = req.header("random");
    entry.xToken = req.headers.count("x-token") > 0;
    entry.contentType = req.header("content-type");
    entry.contentDisposition = req.header("content-disposition");
    // run fills in the entry's user and body details as it learns them, so the entry can be stored
    // only afterwards. Its time is still the arrival time taken above.
    Outcome out = run(req, info, entry);
    // Status 0 marks a request whose connection was closed without a reply, even if the handler
    // ran.
    entry.status = out.drop == Outcome::Drop::None ? out.reply.status : 0;
    // The control API's own calls stay out of the log the tests read.
    if (req.path().rfind("/__dev/", 0) != 0) st_.log(std::move(entry));
    return out;
}

// Each step may end the call early by setting out.reply and returning. The order matters: the
// token check supplies the user that fault rules match on, and the rules act before the body is
// read, so an injected reply does not depend on a well-formed body.
Outcome Service::run(const Request& req, const ServerInfo& info, LogEntry& entry) {
    Outcome out;
    const std::string path = req.path();
    // Comes before routing and fault rules, so a rule that matches every path cannot lock a test
    // out of the controls.
    if (path.rfind("/__dev/", 0) == 0) {
        out.reply = controls_ ? control(st_, req, info) : notFound(path);
        return out;
    }
    auto it = routes_.find({req.method, path});
    // The seed may place the applet page at an address of its own.
    if (it == routes_.end() && req.method == "GET" && path == st_.settings.appletPath)
        it = routes_.find({"GET", kAppletPagePath});
    // Open, without a parsed body, in the partner reply shape and without the "random" check. It
    // is kept outside the table because the table matches exact paths and this one serves a whole
    // prefix.
    static const Route vodRoute{true, BodyKind::None, false, false, vodPut};
    const bool vod = req.method == "PUT" && path.rfind(kVodPrefix, 0) == 0;
    if (!vod && it == routes_.end()) {
        st_.violation("unknown path " + req.method + " " + path);
        out.reply = notFound(path);
        return out;
    }
    // For a PUT under the video prefix the iterator may be end(), so vod has to be tested before
    // it is dereferenced.
    const Route& route = vod ? vodRoute : it->second;
    Call call{st_, req};

    if (route.apiHeaders && !req.puppet) {
        const std::string random = req.header("random");
        // Wants one lower-case letter and ten digits, such as "a0123456789". If the seed pins a
        // value, only that one passes.
        bool good = std::regex_match(random, std::regex("^[a-z][0-9]{10}$")) &&
                    (st_.settings.randomHeader.empty() || random == st_.settings.randomHeader);
        if (!good) {
            st_.violation("bad \"random\" header on " + path);
            // Without strict the bad header is recorded and the call goes on as usual.
            if (st_.settings.strict) {
                out.reply = refuseReply("badRandom", std::nullopt, st_.tick());
                out.reply.status = 400;
                return out;
            }
        }
    }
    // This check and the next one only record a violation; the call goes on even in strict mode.
    if (req.headers.count("x-token") && path != "/v1/users/vantrelLogin")
        st_.violation("X-Token leaked to " + path);
    if (!req.header("content-disposition").empty() && route.kind != BodyKind::Multipart)
        st_.violation("Content-Disposition leaked to " + path);

    if (!route.open) {
        call.session = st_.liveSession(req.header("pauthorization"));
        if (!call.session) {
            // The refusal uses the reply shape the route's client expects; both shapes go out with
            // HTTP 401.
            out.reply = route.serviceEnvelope
                            ? jsonReply(401, Json{{"s", "-1"}, {"m", "tokenInvalid"}})
                            : jsonReply(401, Json{{"code", "401"},
                                                  {"msg", "tokenInvalid"},
                                                  {"data", Json::object()}});
            return out;
        }
        // Cannot be null: liveSession returns a session only if its user exists.
        call.user = st_.userById(call.session->user_id);
        entry.userId = call.user->user_id;
    }

    // A fault rule acts instead of, or around, the handler.
    std::optional<Json> action;
    // Only the first matching rule counts, so the order of the list decides. A positive remaining
    // counts down: with 2 the rule acts twice and is erased on the second match. A rule that
    // starts at 0 or below stays until it is removed. The action is copied first because erase
    // ends the rule's life, and the loop is left at once because erase also invalidates r.
    for (auto r = st_.faults.begin(); r != st_.faults.end() && !req.puppet; ++r) {
        if (!ruleMatches(*r, req, entry.userId)) continue;
        action = r->action;
        if (r->remaining > 0 && --r->remaining == 0) st_.faults.erase(r);
        break;
    }
    if (action) {
        // Delay, cut-off and speed are set before the branches below, so they go with an injected
        // reply as well as with the handler's own.
        out.delayMs = action->value("delay_ms", int64_t{0});
        if (auto n = action->find("close_after_bytes");
            n != action->end() && n->is_number_integer() && n->get<int64_t>() >= 0)
            out.closeAfterBytes = size_t(n->get<int64_t>());
        if (auto r = action->find("bytes_per_s");
            r != action->end() && r->is_number_integer() && r->get<int64_t>() > 0)
            out.bytesPerSecond = r->get<int64_t>();
        const std::string drop = action->value("drop", "");
        // Ends the call before the handler, so the request changes nothing the handler would
        // change.
        if (drop == "before_reply") {
            out.drop = Outcome::Drop::BeforeReply;
            return out;
        }
        // Here the call goes on to the handler and its changes stay, while the client sees only a
        // closed connection. This is the case where a retry may do the same thing twice.
        if (drop == "after_handler") out.drop = Outcome::Drop::AfterHandler;
        // Injected replies are tried in the order status, reply, raw_body, and the first one
        // present wins. A status without a text body gets a small JSON refusal instead.
        if (auto s = action->find("status"); s != action->end() && s->is_number_integer()) {
            int status = s->get<int>();
            if (auto b = action->find("body"); b != action->end() && b->is_string())
                out.reply = textReply(status, b->get<std::string>());
            else
                out.reply = jsonReply(status, Json{{"s", "-1"}, {"m", "injected"}});
            return out;
        }
        if (auto r = action->find("reply"); r != action->end()) {
            out.reply = jsonReply(200, *r);
            return out;
        }
        // The text goes out as it is, so a test can send broken JSON under a JSON content type.
        if (auto raw = action->find("raw_body"); raw != action->end() && raw->is_string()) {
            out.reply.body = raw->get<std::string>();
            out.reply.contentType = action->value("content_type", "application/json");
            return out;
        }
        // Only arms the session; the rotation happens below, after the body is parsed. On a route
        // with partner replies the flag stays set until the session's next call to a route with
        // the service envelope.
        if (action->value("rotate_token", false) && call.session) call.session->rotateArmed = true;
    }

    // Body per route kind.
    entry.body = Json{{"kind", kindName(route.kind)}};
    auto badRequest = [&](const std::string& why) {
        st_.violation(why + " on " + path);
        // The tick for normal calls comes after the body is parsed, so a refusal from here needs
        // its own host time.
        call.t = st_.tick();
        return route.serviceEnvelope ? call.refuse("badRequest") : partnerRefuse("badRequest");
    };
    const std::string media = mediaType(req.header("content-type"));
    switch (route.kind) {
        case BodyKind::None:
            break;
        case BodyKind::Query:
            for (auto& [k, v] : parsePairs(req.query())) call.params[k] = v;
            break;
        // A wrong content type is only recorded; the body is still read as a form. The JSON kinds
        // below treat it the same way.
        case BodyKind::Form:
            if (media != "application/x-www-form-urlencoded")
                st_.violation("form body with type \"" + media + "\" on " + path);
            for (auto& [k, v] : parsePairs(req.body)) call.params[k] = v;
            break;
        case BodyKind::Wrapped:
        case BodyKind::Envelope:
        case BodyKind::Unwrapped: {
            if (media != "application/json")
                st_.violation("JSON body with type \"" + media + "\" on " + path);
            auto body = parseObject(req.body);
            if (!body) {
                out.reply = badRequest("body is not a JSON object");
                return out;
            }
            if (route.kind == BodyKind::Unwrapped) {
                call.params = *body;
            } else {
                // Wrapped and envelope bodies carry the parameters inside "d", so
                // {"r":"7","d":{"a":"1"}} gives the parameter a and the request id 7. "r" is read
                // only after "d" has passed, so a refusal for a bad "d" carries no request id.
                auto d = body->find("d");
                if (d == body->end() || !d->is_object()) {
                    out.reply = badRequest("body without an object \"d\"");
                    return out;
                }
                call.params = *d;
                if (auto r = body->find("r"); r != body->end() && r->is_string())
                    call.rid = r->get<std::string>();
                // Goes to the log only; it is not passed to the handler through params.
                if (auto p = body->find("p"); p != body->end() && p->is_string())
                    entry.body["p"] = *p;
            }
            break;
        }
        case BodyKind::Multipart: {
            auto boundary = multipartBoundary(req.header("content-type"));
            // A missing boundary and a body that does not parse end in the same refusal.
            auto parts = boundary ? parseMultipart(req.body, *boundary) : std::nullopt;
            if (!parts) {
                out.reply = badRequest("malformed multipart body");
                return out;
            }
            Json files = Json::array();
            for (Part& p : *parts) {
                if (p.name.empty()) continue;  // the header-only part, and any other nameless part
                // A part with a file name becomes a file and any other named part a text
                // parameter. The log gets a file's name, type and size, not its content.
                if (!p.filename.empty()) {
                    files.push_back(Json{{"name", p.name},
                                         {"filename", p.filename},
                                         {"type", p.contentType},
                                         {"size", p.body.size()}});
                    // Has to follow the log record, because the move takes the part's strings
                    // away.
                    call.files.push_back(std::move(p));
                } else {
                    call.params[p.name] = p.body;
                }
            }
            entry.body["files"] = files;
            break;
        }
    }
    // Only the names of the parameters are logged, so values such as passwords stay out.
    Json keys = Json::array();
    for (auto& [k, v] : call.params.items()) keys.push_back(k);
    entry.body["fields"] = keys;

    // One tick serves the whole call. It is greater than every earlier tick, so replies can be
    // ordered by their time.
    call.t = st_.tick();
    // Runs after the body has been checked, so a malformed call is refused as such and leaves the
    // session armed.
    if (call.session && call.session->rotateArmed && route.serviceEnvelope) {
        // The caller gets the refusal that carries the new token; the call itself
        // does not run, so no change hides behind a reply that reads as refused.
        std::string fresh = st_.rotate(*call.session);
        // HTTP 200 with code "-3": the client has to read the new token from "d" and repeat the
        // call with it.
        out.reply = jsonReply(
            200,
            Json{{"s", "-3"}, {"m", "tokenReplaced"}, {"t", std::to_string(call.t)}, {"d", fresh}});
        return out;
    }
    Reply real;
    // Catches JSON errors only; other exceptions leave run. Nothing is rolled back here, so what a
    // handler changed before the error stays changed.
    try {
        real = route.fn(call);
    } catch (const Json::exception&) {
        // A field of an unexpected JSON type: refused like a malformed body.
        st_.violation(std::string("unexpected JSON type on ") + path);
        real = route.serviceEnvelope ? call.refuse("badRequest") : partnerRefuse("badRequest");
    }
    // Changes only the declared type and leaves the handler's body alone, to show a client a right
    // body under a wrong label.
    if (action && action->contains("content_type") && action->at("content_type").is_string())
        real.contentType = action->at("content_type").get<std::string>();
    // Replaces the reply alone; delay, drop, cut-off and speed set by a fault rule stay in out.
    out.reply = std::move(real);
    return out;
}

// Lets a test act as a user without logging in. It checks the order, builds a request as the
// client would send it and hands it to run, so the token check, body parsing and handler are the
// real ones.
Reply Service::puppet(const Request& outer, const ServerInfo& info) {
    auto fail = [](int status, const std::string& error) {
        return jsonReply(status, Json{{"ok", false}, {"error", error}});
    };
    auto body = parseObject(outer.body.empty() ? std::string_view("{}") : outer.body);
    if (!body) return fail(400, "body: want a JSON object");
    const std::string userId = textField(*body, "user_id"),
                      method = textField(*body, "method", "POST"), path = textField(*body, "path");
    if (!st_.userById(userId)) return fail(200, "unknown user");
    // Control paths are refused so that a puppet call cannot reach the controls. The query must
    // come in its own field, because it is encoded and appended below.
    if (path.empty() || path[0] != '/' || path.rfind("/__dev/", 0) == 0 ||
        path.find('?') != std::string::npos)
        return fail(400, "path: want an API path without a query");
    // Looks in the exact table only, so paths that run resolves by other means, such as the video
    // prefix, have no route here.
    auto route = routes_.find({method, path});
    if (route == routes_.end()) return fail(400, "no route " + method + " " + path);

    Request req;
    req.puppet = true;
    req.method = method;
    req.target = path;
    req.apiBase = outer.apiBase;
    req.headers["random"] =
        st_.settings.randomHeader.empty() ? "a0000000000" : st_.settings.randomHeader;
    // The token of a real session, so the call passes the same check as any other.
    req.headers["pauthorization"] = st_.puppetSession(userId).token;
    req.headers["content-type"] = "application/json";
    if (auto q = body->find("query"); q != body->end() && q->is_object()) {
        std::string query;
        // {"a":"1","b":2} gives "a=1&b=2": strings are used as they are and other values as JSON
        // text. The replace handler turns invalid UTF-8 into replacement characters, where dump
        // would otherwise throw.
        for (auto& [k, v] : q->items())
            query += (query.empty() ? "" : "&") + percentEncode(k) + "=" +
                     percentEncode(v.is_string()
                                       ? v.get<std::string>()
                                       : v.dump(-1, ' ', false, Json::error_handler_t::replace));
        if (!query.empty()) req.target += "?" + query;
    }
    // "form" wins over "body" if both are given.
    if (auto f = body->find("form"); f != body->end() && f->is_object()) {
        req.headers["content-type"] = "application/x-www-form-urlencoded";
        for (auto& [k, v] : f->items())
            req.body += (req.body.empty() ? "" : "&") + percentEncode(k) + "=" +
                        percentEncode(v.is_string()
                                          ? v.get<std::string>()
                                          : v.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else if (auto b = body->find("body"); b != body->end() && b->is_object()) {
        // The parameters alone are wrapped as the client would wrap them.
        const BodyKind kind = route->second.kind;
        // {"x":"1"} is sent as {"d":{"x":"1"}}, while a body that already has a "d" is sent
        // unchanged, so a test can supply "r" or "p" itself.
        const bool wrapped = kind == BodyKind::Wrapped || kind == BodyKind::Envelope;
        req.body = (wrapped && !b->contains("d") ? Json{{"d", *b}} : *b)
                       .dump(-1, ' ', false, Json::error_handler_t::replace);
    } else if (route->second.kind == BodyKind::Wrapped ||
               route->second.kind == BodyKind::Envelope) {
        // The smallest body these kinds accept, so a call without parameters reaches the handler.
        req.body = R"({"d":{}})";
    }
    LogEntry ignored;
    // Calls run and not handle, which keeps the call out of the request log; violations are still
    // recorded.
    Outcome out = run(req, info, ignored);
    // Parses without exceptions and marks failure as discarded. A text reply is then returned as a
    // string, and other content only as its size and type.
    Json reply = Json::parse(out.reply.body, nullptr, false);
    if (reply.is_discarded())
        reply = out.reply.contentType.rfind("text/", 0) == 0
                    ? Json(out.reply.body)
                    : Json{{"bytes", out.reply.body.size()}, {"type", out.reply.contentType}};
    // The outer status is 200 whatever the handler answered; its own status is in "status".
    return jsonReply(200, Json{{"ok", true}, {"status", out.reply.status}, {"reply", reply}});
}

}  // namespace devhost
