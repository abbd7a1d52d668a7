// Request bodies the local service host reads: the first byte picks a route,
// the rest is the body. Handling never crashes or throws, and every request
// gets a reply with a status.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devhost/Service.h"

namespace {

// One route with the content type its body is sent under.
struct Target {
    const char* method;
    const char* path;
    const char* contentType;
};

// The first input byte picks an entry by its remainder, so adding or reordering entries changes
// which route a saved input reaches. The multipart boundary is fixed here, and a body must use the
// same one to be split into parts.
const Target kTargets[] = {
    {"POST", "/api/srvc/v2/login", "application/json"},
    {"POST", "/api/srvc/v1/accountGet", "application/json"},
    {"POST", "/api/srvc/v2/msgSend", "application/json"},
    {"POST", "/api/srvc/v2/msgListGet", "application/json"},
    {"POST", "/api/srvc/v2/unreadListGet", "application/json"},
    {"POST", "/api/srvc/v1/msgRecall", "application/json"},
    {"POST", "/api/srvc/v1/msgRecallByAdmin", "application/json"},
    {"POST", "/api/srvc/v1/friendListGet", "application/json"},
    {"POST", "/api/srvc/v1/groupMembersGet", "application/json"},
    {"POST", "/api/file/v2/sort", "application/json"},
    {"POST", "/api/file/v2/put", "multipart/form-data; boundary=fuzzboundary"},
    {"POST", "/v1/users/login", "application/x-www-form-urlencoded"},
    {"POST", "/__dev/fault", "application/json"},
    {"POST", "/__dev/message", "application/json"},
    {"POST", "/__dev/as", "application/json"},
    {"POST", "/__dev/reset", "application/json"},
    {"POST", "/__dev/clock", "application/json"},
    {"POST", "/__dev/token", "application/json"},
};

// Two users who are friends, share a group and have a message between them, so that requests can
// name records that exist. The random_header value is the same as the "random" header sent with
// each request.
constexpr const char* kSeed = R"({
  "version": 1,
  "settings": {"random_header": "a0123456789", "max_upload_bytes": 4096},
  "users": [
    {"user_id": "10000001", "zv_id": "M000000001", "password": "abc12345", "user_name": "Alice"},
    {"user_id": "10000002", "zv_id": "M000000002", "password": "abc12345", "user_name": "Bob"}
  ],
  "friends": [{"a": "10000001", "b": "10000002"}],
  "groups": [{"group_id": "2000000001",
              "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}],
  "messages": [{"private": ["10000001", "10000002"], "sender": "10000002", "msg": "hi"}]
})";

devhost::State gState;
devhost::Service* gService = nullptr;
// Token of the current session for user 10000001, replaced on each reload.
std::string gToken;
int gRuns = 0;

// A truthy result from load means the seed was refused. The session is opened after the load
// because its user comes from the seed.
void reload() {
    if (gState.load(devhost::Json::parse(kSeed))) std::abort();
    gToken = gState.createSession("10000001", std::nullopt).token;
}

}  // namespace

// Loads the state before the service is built on it, so the first input already has users and a
// token.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reload();
    gService = new devhost::Service(gState, /*controls=*/true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // At least one byte is needed to pick the route. A single byte gives a request with an empty
    // body.
    if (size == 0) return 0;
    // State grows with every message and log entry: start afresh now and then.
    if (++gRuns % 500 == 0) reload();
    // With 18 entries, a first byte of 20 picks index 2, msgSend.
    const Target& t = kTargets[bytes[0] % (sizeof kTargets / sizeof kTargets[0])];
    devhost::Request req;
    req.method = t.method;
    req.target = t.path;
    req.body.assign(reinterpret_cast<const char*>(bytes + 1), size - 1);
    // Only the body comes from the input. The token is read afresh each time because a reload
    // replaces it.
    req.headers = {
        {"content-type", t.contentType}, {"random", "a0123456789"}, {"pauthorization", gToken}};
    req.apiBase = "http://127.0.0.1:1";
    devhost::Outcome out = gService->handle(req, devhost::ServerInfo{1, false});
    // An outcome that drops the reply is exempt from the status check. Any other must carry a
    // status from 100 to 599.
    if (out.drop == devhost::Outcome::Drop::None &&
        (out.reply.status < 100 || out.reply.status > 599))
        std::abort();
    return 0;
}
