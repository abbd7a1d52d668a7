// Test-only controls under "/__dev/": present only when the server is started
// with them enabled.
#include "devhost/Service.h"
#include "devhost/Dump.h"
#include "devhost/Fields.h"
#include "devhost/Util.h"

namespace devhost {

namespace {
// The keys of extra are added after "ok", so extra must be an object and should not carry an "ok"
// of its own.
Reply okJson(Json extra = Json::object()) {
    Json body{{"ok", true}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return jsonReply(200, body);
}
// Callers choose the HTTP status: 400 for a request that is malformed, 200 with "ok" false where
// the request was understood but could not be carried out.
Reply failJson(int status, const std::string& error) {
    return jsonReply(status, Json{{"ok", false}, {"error", error}});
}

Json entryJson(const LogEntry& e) {
    return Json{{"seq", e.seq},
                {"time", e.time},
                {"method", e.method},
                {"target", e.target},
                {"pAuthorization", e.authPrefix},
                {"random", e.random},
                {"X-Token", e.xToken},
                {"Content-Type", e.contentType},
                {"Content-Disposition", e.contentDisposition},
                {"user_id", e.userId},
                {"body", e.body},
                {"status", e.status}};
}

Reply requests(State& st, const Request& req) {
    auto q = parsePairs(req.query());
    // "since" is exclusive: since=5 starts with seq 6, so a poller can pass the last seq it has
    // seen.
    uint64_t since = q.count("since") ? std::strtoull(q["since"].c_str(), nullptr, 10) : 0;
    size_t limit = q.count("limit") ? std::strtoull(q["limit"].c_str(), nullptr, 10) : 1000;
    Json out = Json::array();
    for (const LogEntry& e : st.requests) {
        if (e.seq <= since) continue;
        // The query string is cut off before comparing, so path=/a matches a logged "/a?x=1".
        // Testing count first keeps [] from adding empty keys to q.
        if (q.count("path") && e.target.substr(0, e.target.find('?')) != q["path"]) continue;
        if (q.count("user_id") && e.userId != q["user_id"]) continue;
        // Tested after the filters, so the limit counts matching entries, taken from the start of
        // the log.
        if (out.size() >= limit) break;
        out.push_back(entryJson(e));
    }
    return okJson(Json{{"requests", out}});
}

Reply token(State& st, const Json& body) {
    // value() returns the default only when the key is absent. A present field of another type
    // throws, which control turns into a 400.
    const std::string action = body.value("action", ""), userId = body.value("user_id", ""),
                      tok = body.value("token", "");
    int touched = 0;
    for (auto& [t, s] : st.sessions) {
        // A session matches by token or by user; one of the two is enough. The empty tests keep an
        // absent field from selecting anything, and sessions already revoked are neither touched
        // nor counted.
        if (s.revoked || !((!tok.empty() && t == tok) || (!userId.empty() && s.user_id == userId)))
            continue;
        if (action == "revoke")
            st.revoke(s, 4001, "token revoked");
        else if (action == "rotate")
            s.rotateArmed = true;
        else
            return failJson(400, "action: want \"revoke\" or \"rotate\"");
        ++touched;
    }
    return okJson(Json{{"sessions", touched}});
}

// The push socket controls. Each answers how many sockets it reached.
Reply wsControl(State& st, const std::string& what, const Json& body) {
    // The hub is optional, so this test must stay ahead of the reference taken below.
    if (!st.hub) return failJson(200, "no push sockets on this host");
    PushHub& hub = *st.hub;
    const std::string userId = body.value("user_id", "");
    if (what == "push") {
        // "frame" wins over "raw" when both are given. Raw text is passed on unchanged, so a test
        // can send something that is not JSON.
        std::string text;
        if (auto f = body.find("frame"); f != body.end() && f->is_object())
            text = f->dump(-1, ' ', false, Json::error_handler_t::replace);
        else if (auto r = body.find("raw"); r != body.end() && r->is_string())
            text = r->get<std::string>();
        else
            return failJson(400, "want a \"frame\" object or \"raw\" text");
        // The widest target wins: "all", then "chatroom", then "user_id". n adds up sockets, not
        // users, so someone connected twice counts twice.
        size_t n = 0;
        if (body.value("all", false)) {
            n = hub.push("", text);
        } else if (auto room = body.find("chatroom"); room != body.end() && room->is_string()) {
            for (auto& [id, u] : st.users)
                if (st.inRoom(id, room->get<std::string>())) n += hub.push(id, text);
        } else if (!userId.empty()) {
            n = hub.push(userId, text);
        } else {
            return failJson(400, "want \"user_id\", \"chatroom\" or \"all\"");
        }
        return okJson(Json{{"sockets", n}});
    }
    if (what == "close") {
        const int code = body.value("code", 1000);
        // The range check also makes the cast to uint16_t below lossless.
        if (code < 1000 || code > 4999) return failJson(400, "code: want 1000…4999");
        return okJson(Json{{"sockets", hub.closeUser(userId, static_cast<uint16_t>(code),
                                                     body.value("reason", ""))}});
    }
    if (what == "abort") return okJson(Json{{"sockets", hub.abort(userId)}});
    if (what == "refuse") {
        // With neither field given, one connection attempt is refused with 503. A count of 0 is
        // accepted.
        const int count = body.value("count", 1), status = body.value("status", 503);
        if (count < 0 || status < 400 || status > 599)
            return failJson(400, "want a \"count\" ≥ 0 and an error \"status\"");
        hub.refuseNext(count, status);
        return okJson();
    }
    // "on" defaults to true, so switching it off again takes an explicit "on": false.
    if (what == "blackhole")
        return okJson(Json{{"sockets", hub.setBlackhole(userId, body.value("on", true))}});
    return failJson(400, "unknown socket control " + what);
}

// A message into a room as the given user, stored and pushed like a send but
// without the send gate (a former member, a peer who was deleted …).
Reply message(State& st, const Json& body) {
    std::string room = textField(body, "chatroom");
    // "private" takes precedence over "chatroom". The room is cleared first, so a malformed pair
    // does not quietly fall back to the chatroom that was also given.
    if (auto p = body.find("private"); p != body.end()) {
        room.clear();
        if (p->is_array() && p->size() == 2 && (*p)[0].is_string() && (*p)[1].is_string()) {
            const std::string a = (*p)[0], b = (*p)[1];
            // Smaller id first, the same key friendInvite builds, so the order in which the test
            // names the two users does not matter.
            room = a < b ? a + b : b + a;
        }
    }
    const std::string sender = textField(body, "sender");
    if (!st.userById(sender)) return failJson(200, "sender: unknown user");
    if (!st.privatePair(room) && !st.liveGroup(room))
        return failJson(200, "want \"private\" with two known users or a live group \"chatroom\"");
    // A structured "body" replaces "msg" and is stored as its JSON text, which saves the caller
    // from escaping JSON inside a string.
    std::string text = textField(body, "msg");
    if (auto b = body.find("body"); b != body.end() && (b->is_object() || b->is_array()))
        text = b->dump(-1, ' ', false, Json::error_handler_t::replace);
    Message* m =
        st.storeMessage(room, sender, textField(body, "msg_type", "msg"), text,
                        textField(body, "uuid"), body.value("at_uids", Json::array()), st.tick());
    if (!m) return failJson(200, "no message id left");
    // Stored first, because the push needs the finished message with its id and time.
    st.pushMessage(*m);
    return okJson(Json{{"msg_id", std::to_string(m->msg_id)}, {"time", m->time}});
}

Reply fault(State& st, const Json& body) {
    FaultRule r;
    // Without "match" the rule is still accepted, with all its match fields left empty. "action"
    // has no default and must be an object.
    Json match = body.value("match", Json::object());
    auto action = body.find("action");
    if (!match.is_object() || action == body.end() || !action->is_object())
        return failJson(400, "want \"match\" and \"action\" objects");
    r.method = match.value("method", "");
    r.path = match.value("path", "");
    r.pathPrefix = match.value("path_prefix", "");
    r.userId = match.value("user_id", "");
    // One use by default. -1 is the only negative count let through, and 0 is refused.
    r.remaining = body.value("count", 1);
    if (r.remaining == 0 || r.remaining < -1)
        return failJson(400, "count: want a positive number or -1");
    r.action = *action;
    // Rules are appended, so they stay in the order they were added until a DELETE on the same
    // path clears them all.
    st.faults.push_back(std::move(r));
    return okJson();
}

// Freezing ends every session of the user (the "user_freeze" frame first) and
// refuses later logins; thawing only lets logins in again.
Reply freeze(State& st, const Json& body) {
    User* u = st.userById(body.value("user_id", ""));
    if (!u) return failJson(200, "unknown user");
    // "frozen" defaults to true, so a bare user_id freezes and thawing takes an explicit false.
    st.freeze(*u, body.value("frozen", true));
    return okJson();
}

// The account's next login needs the slider fields, own or partner login.
Reply slider(State& st, const Json& body) {
    User* u = nullptr;
    // "partner_userName" is looked at only when "zv_id" is absent or not a string. A "zv_id" that
    // matches nobody does not fall back to it.
    if (auto z = body.find("zv_id"); z != body.end() && z->is_string())
        u = st.userByAccount(*z);
    else if (auto p = body.find("partner_userName"); p != body.end() && p->is_string())
        u = st.userByPartnerName(*p);
    if (!u) return failJson(200, "want the \"zv_id\" or \"partner_userName\" of a known user");
    // Can also be undone from here, with "required": false.
    u->sliderRequired = body.value("required", true);
    return okJson();
}

// The first match on method and path wins. Paths are compared whole, except for the POST socket
// controls, which share a prefix.
Reply dispatch(State& st, const Request& req, const ServerInfo& info, const Json& body) {
    const std::string path = req.path(), m = req.method;
    if (m == "GET" && path == "/__dev/health")
        return okJson(Json{{"port", info.port}, {"tls", info.tls}, {"version", 1}});
    if (m == "GET" && path == "/__dev/requests") return requests(st, req);
    if (m == "GET" && path == "/__dev/violations")
        return okJson(Json{{"violations", st.violations}});
    if (m == "POST" && path == "/__dev/session") {
        const std::string id = body.value("user_id", "");
        if (!st.userById(id)) return failJson(200, "unknown user");
        // Gives a test a working token for a known user without going through a login.
        return okJson(Json{{"token", st.createSession(id, std::nullopt).token}});
    }
    if (m == "POST" && path == "/__dev/token") return token(st, body);
    if (m == "GET" && path == "/__dev/ws/sessions")
        return okJson(Json{{"sessions", st.hub ? st.hub->sessions() : Json::array()}});
    // "/__dev/ws/" has 10 characters, so "/__dev/ws/push" passes "push" on. An unknown name is
    // answered by wsControl, not by the 404 below.
    if (m == "POST" && path.rfind("/__dev/ws/", 0) == 0)
        return wsControl(st, path.substr(10), body);
    if (m == "POST" && path == "/__dev/fault") return fault(st, body);
    if (m == "POST" && path == "/__dev/message") return message(st, body);
    if (m == "POST" && path == "/__dev/plan") return planControl(st, body);
    if (m == "POST" && path == "/__dev/freeze") return freeze(st, body);
    if (m == "POST" && path == "/__dev/slider") return slider(st, body);
    if (m == "POST" && path == "/__dev/applet/expire") return appletExpire(st, body);
    if (m == "GET" && path == "/__dev/dump") {
        // Both expiry passes run before the dump, so the seed and the money report already include
        // what they change.
        expireMoney(st);
        expireApplications(st);
        return okJson(Json{{"seed", dumpState(st)}, {"money", moneyReport(st)}});
    }
    if (m == "DELETE" && path == "/__dev/fault") {
        st.faults.clear();
        return okJson();
    }
    if (m == "POST" && path == "/__dev/reset") {
        // Checked before any socket is closed, so a request without "seed" changes nothing.
        auto seed = body.find("seed");
        if (seed == body.end()) return failJson(400, "want \"seed\"");
        if (st.hub) st.hub->closeUser("", 1012, "reset");
        if (auto error = st.load(*seed)) return failJson(200, *error);
        return okJson();
    }
    if (m == "POST" && path == "/__dev/clock") {
        // Within ±10^13 ms (about 300 years) of 1970 and of now, so the clock
        // arithmetic cannot overflow.
        constexpr int64_t kSpan = 10'000'000'000'000;
        // The type test comes first: get would throw on a string and cut the fraction off 1.5.
        auto within = [](const Json& v) {
            return v.is_number_integer() && v.get<int64_t>() >= -kSpan && v.get<int64_t>() <= kSpan;
        };
        // "advance_ms" is tried first and moves the clock relative to now: 5000 at 1000 gives
        // 6000. If it is missing or out of range, "set_ms" is tried, which is absolute.
        if (auto a = body.find("advance_ms"); a != body.end() && within(*a))
            st.setClock(st.now() + a->get<int64_t>());
        else if (auto s = body.find("set_ms"); s != body.end() && within(*s))
            st.setClock(s->get<int64_t>());
        else
            return failJson(400, "want \"advance_ms\" or \"set_ms\" (integers within ±10^13)");
        return okJson(Json{{"now", st.now()}});
    }
    // A known path with the wrong method ends here too. This is the one answer in plain text
    // instead of JSON.
    return textReply(404, "404 page not found: " + path);
}
}  // namespace

Reply control(State& st, const Request& req, const ServerInfo& info) {
    // Requests other than POST keep this empty object; a body they carry is not read.
    Json body = Json::object();
    if (req.method == "POST") {
        // An empty body counts as "{}", so controls whose fields all have defaults can be called
        // without one.
        auto parsed = parseJsonBody(req.body.empty() ? std::string_view("{}") : req.body);
        // The handlers call value() on the body, which throws on anything but an object, so arrays
        // and bare values are turned away here.
        if (!parsed || !parsed->is_object())
            return failJson(400, "body: want a JSON object nested at most " +
                                     std::to_string(kMaxJsonDepth) + " levels deep");
        body = std::move(*parsed);
    }
    // One handler here covers the typed reads of all the controls, so they need no checks of their
    // own. Exceptions of other kinds still reach the caller.
    try {
        return dispatch(st, req, info, body);
    } catch (const Json::exception& e) {
        // A field of the wrong JSON type ("count": "2"): the caller's mistake,
        // answered like any other refusal instead of ending the connection.
        return failJson(400, std::string("a field has the wrong JSON type: ") + e.what());
    }
}

}  // namespace devhost
