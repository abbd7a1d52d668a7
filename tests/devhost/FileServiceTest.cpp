// The file service: multipart uploads, downloads with byte ranges, stickers
// and the video-upload ticket.
#include "devhost/DevhostFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace devhost::testing {
namespace {

// Drives the upload, fetch, sticker and video-ticket endpoints over HTTP and compares the replies
// and served bytes with what was put in. Each test runs against a server started for it, makes its
// session tokens first, then uploads; the file_key in the upload reply leads to the later fetches,
// copies and edits. Permission refusals arrive as HTTP 200 with a word in the JSON field m, so
// checking the status alone would miss them. The download fault test also reads a raw socket,
// because a cut reply must be seen byte by byte.
constexpr const char* kAliceBobRoom = "1000000110000002";
// A group is addressed by its own id, while the two-person room above is the two user ids joined:
// 10000001 followed by 10000002. The seed puts Alice and Bob in this group and leaves Carol out,
// which the permission cases rely on.
constexpr const char* kGroup = "2000000001";

class FileServiceTest : public DevhostTest {
  protected:
    // The upload as the client builds it: one part per field, a part of the
    // request's headers with an empty body, then the file part.
    HttpResult upload(const std::string& token, const std::map<std::string, std::string>& fields,
                      const std::string& bytes, const std::string& fileName = "photo.jpg",
                      const std::string& type = "image/jpg") const {
        // The same boundary text must appear in the Content-Type header below and, with two
        // leading dashes, before each part. It must not occur in the uploaded bytes, or the part
        // would end early.
        const std::string b = "Boundary+0123ABCD";
        std::string body;
        for (auto& [k, v] : fields)
            body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" +
                    v + "\r\n";
        // This part has header lines but no body. Of the three line ends after the random value,
        // the first ends that line, the second ends the headers, and the third closes the empty
        // body before the next boundary.
        body +=
            "--" + b + "\r\npAuthorization: " + token + "\r\nrandom: " + kRandom + "\r\n\r\n\r\n";
        // An empty file name leaves the file part out altogether, which is how the "no file part"
        // case reaches its badFile reply.
        if (!fileName.empty())
            body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                    fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
        // The closing boundary carries two extra dashes at its end; that is what marks the end of
        // a multipart body.
        body += "--" + b + "--\r\n";
        auto headers = api(token, "multipart/form-data; boundary=" + b);
        headers["Content-Disposition"] = "form-data";
        return client().send("POST", "/api/file/v2/put", body, headers);
    }

    // Gives an empty string when d holds no file_key, so a test that needs the key should check
    // the reply's s first.
    std::string keyOf(const HttpResult& r) const { return json(r)["d"].value("file_key", ""); }

    // Sends no token and none of the common headers, so the tests also show that a download is
    // found by its query alone. An empty range means no Range header is sent, not an empty one.
    HttpResult fetch(const std::string& query, const std::string& range = "") const {
        std::map<std::string, std::string> h;
        if (!range.empty()) h["Range"] = range;
        return client().send("GET", "/api/file/v2/get?" + query, "", h);
    }

    // Fills n bytes with a fixed pattern: offsets 0, 1 and 2 hold 3, 10 and 17, and offset 37
    // wraps to 6. The pattern repeats only after 256 bytes, so a range served a few bytes off its
    // place does not match. It also contains zero bytes, which catches code that treats a body as
    // a C string.
    static std::string bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
        return s;
    }
};

TEST_F(FileServiceTest, UploadThenFetchWholeAndByRange) {
    const std::string alice = sessionFor("10000001"), data = bytes(5000);
    auto put = upload(alice, {{"type", "message"}, {"owner", kAliceBobRoom}}, data);
    Json reply = json(put);
    ASSERT_EQ(reply["s"], "1") << put.body;
    const std::string key = keyOf(put);
    // Stops here if the key has another length, since the queries below are built from it.
    ASSERT_EQ(key.size(), 32u);
    const std::string query =
        "owner=" + std::string(kAliceBobRoom) + "&type=message&file_key=" + key;

    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        size_t first, length;
    };
    // Both ends of a range are inclusive, so 1000-4999 is 4999 - 1000 + 1 = 4000 bytes. A suffix
    // of -10 starts at 5000 - 10 = 4990, and an end past the file is clipped to 4999. A start of
    // 5000 is already one past the last byte, hence 416 with only the size announced.
    const Case cases[] = {
        {"", 200, "", 0, 5000},
        {"bytes=1000-4999", 206, "bytes 1000-4999/5000", 1000, 4000},
        {"bytes=4990-", 206, "bytes 4990-4999/5000", 4990, 10},
        {"bytes=-10", 206, "bytes 4990-4999/5000", 4990, 10},
        {"bytes=0-99999", 206, "bytes 0-4999/5000", 0, 5000},
        {"bytes=5000-", 416, "bytes */5000", 0, 0},
        {"bytes=9-3", 200, "", 0, 5000},  // malformed: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto r = fetch(query, c.range);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("content-range"), c.contentRange);
        EXPECT_EQ(r.header("accept-ranges"), "bytes");
        // For 416 the table has no expected slice, so only its status and range headers are
        // compared.
        if (c.status != 416) {
            // The upload named its type image/jpg; the download answers with the registered form
            // image/jpeg.
            EXPECT_EQ(r.header("content-type"), "image/jpeg");
            EXPECT_EQ(r.body, data.substr(c.first, c.length));
        }
    }
    // Only an owner room reaches the file; unknown keys are 404 text.
    for (const std::string& q :
         {"owner=1000000110000003&type=message&file_key=" + key,
          "owner=" + std::string(kAliceBobRoom) + "&type=user_sticker&file_key=" + key,
          "owner=" + std::string(kAliceBobRoom) +
              "&type=message&file_key=" + std::string(32, '0')}) {
        // The three queries each spoil one thing: the room, the type, then the key. The first two
        // carry a real key, so they show that the key alone does not open the file.
        auto r = fetch(q);
        EXPECT_EQ(r.status, 404) << q;
        // rfind with position 0 can match only at the start, so this asks whether the body begins
        // with "404".
        EXPECT_EQ(r.body.rfind("404", 0), 0u);
    }
}

TEST_F(FileServiceTest, UploadRulesPerKind) {
    const std::string alice = sessionFor("10000001"), bob = sessionFor("10000002"),
                      carol = sessionFor("10000003");
    struct Case {
        const char* name;
        std::string token;
        std::map<std::string, std::string> fields;
        std::string fileName, type;
        const char* s;
        const char* m;
        // Empty for the refused cases, which have nothing to fetch. Avatar queries have no {key}
        // in them, because an avatar is found by its owner and type.
        std::string fetchQuery;  // "{key}" is replaced
        const char* mime;
    };
    // The owners field lists rooms with a comma after each, the last one included. In the mass
    // send by Carol the first room is her own with Alice and the second is not hers, so one
    // foreign room is enough to refuse the whole upload. The avatar cases send owners empty beside
    // a filled owner, and that must not count as a mass send.
    const Case cases[] = {
        {"voice served as a message file",
         alice,
         {{"type", "audio"}, {"owner", kAliceBobRoom}, {"duration", "3"}},
         "blob.mp3",
         "audio/mpeg",
         "1",
         "success",
         std::string("owner=") + kAliceBobRoom + "&type=message&file_key={key}",
         "audio/mpeg"},
        {"mass send to two rooms",
         alice,
         {{"type", "message"}, {"owners", std::string(kAliceBobRoom) + "," + kGroup + ","}},
         "photo.jpg",
         "image/jpg",
         "1",
         "success",
         std::string("owner=") + kGroup + "&type=message&file_key={key}",
         "image/jpeg"},
        {"room of others",
         carol,
         {{"type", "message"}, {"owner", kAliceBobRoom}},
         "photo.jpg",
         "image/jpg",
         "-1",
         "noPermission",
         "",
         ""},
        {"one foreign room in a mass send",
         carol,
         {{"type", "message"}, {"owners", "1000000110000003,1000000110000002,"}},
         "photo.jpg",
         "image/jpg",
         "-1",
         "noPermission",
         "",
         ""},
        {"group member",
         bob,
         {{"type", "message"}, {"owner", kGroup}},
         "photo.jpg",
         "image/jpg",
         "1",
         "success",
         std::string("owner=") + kGroup + "&type=message&file_key={key}",
         "image/jpeg"},
        {"own avatar",
         bob,
         {{"type", "user_avatar"}, {"owner", "10000002"}, {"owners", ""}},
         "photo.jpg",
         "image/jpg",
         "1",
         "success",
         "owner=10000002&type=user_avatar",
         "image/jpeg"},
        {"someone else's avatar",
         bob,
         {{"type", "user_avatar"}, {"owner", "10000001"}, {"owners", ""}},
         "photo.jpg",
         "image/jpg",
         "-1",
         "noPermission",
         "",
         ""},
        {"group avatar by a member",
         bob,
         {{"type", "group_avatar"}, {"owner", kGroup}, {"owners", ""}},
         "photo.jpg",
         "image/jpg",
         "-1",
         "noPermission",
         "",
         ""},
        {"group avatar by the owner",
         alice,
         {{"type", "group_avatar"}, {"owner", kGroup}, {"owners", ""}},
         "photo.jpg",
         "image/jpg",
         "1",
         "success",
         std::string("owner=") + kGroup + "&type=group_avatar",
         "image/jpeg"},
        {"no file part",
         alice,
         {{"type", "message"}, {"owner", kAliceBobRoom}},
         "",
         "",
         "-1",
         "badFile",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding the case name makes the bytes differ from case to case, so a fetch that returned
        // a file left by an earlier case would fail the comparison.
        const std::string data = bytes(64) + c.name;
        auto r = upload(c.token, c.fields, data, c.fileName, c.type);
        ASSERT_EQ(r.status, 200);
        Json reply = json(r);
        EXPECT_EQ(reply["s"], c.s);
        EXPECT_EQ(reply["m"], c.m);
        if (c.fetchQuery.empty()) continue;
        std::string q = c.fetchQuery;
        if (auto at = q.find("{key}"); at != std::string::npos) q.replace(at, 5, keyOf(r));
        auto got = fetch(q);
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, data);
        EXPECT_EQ(got.header("content-type"), c.mime);
    }
    // Bob's successful avatar upload in the table must also show in his account: user_image now
    // holds a value of 32 characters, the length of a file key. The check has to follow the loop,
    // as the seed gives Bob no image.
    EXPECT_EQ(
        json(post("/api/srvc/v1/accountGet", Json{{"d", Json::object()}}, bob))["d"]["user_image"]
            .get<std::string>()
            .size(),
        32u);
    // A missing token is refused with HTTP status 401, unlike the refusals in the table, which are
    // status 200 with s set to -1.
    EXPECT_EQ(upload("", {{"type", "message"}, {"owner", kAliceBobRoom}}, "x").status, 401);
}

TEST_F(FileServiceTest, StickerSetListSortDelRoundTrip) {
    const std::string alice = sessionFor("10000001"), bob = sessionFor("10000002");
    const std::string chatKey =
        keyOf(upload(bob, {{"type", "message"}, {"owner", kAliceBobRoom}}, "chat picture"));
    // Copies the one chat picture into the sticker set of the given owner. The token decides who
    // asks, and from names the room said to hold the file, so each of the three can be made wrong
    // on its own.
    auto toSticker = [&](const std::string& token, const std::string& owner,
                         const std::string& from) {
        return json(post("/api/file/v2/set",
                         Json{{"file_key", chatKey},
                              {"from", from},
                              {"from_type", "message"},
                              {"owner", owner},
                              {"type", "user_sticker"}},
                         token));
    };
    Json s1 = toSticker(alice, "10000001", kAliceBobRoom),
         s2 = toSticker(alice, "10000001", kAliceBobRoom);
    ASSERT_EQ(s1["s"], "1");
    const std::string k1 = s1["d"]["file_key"], k2 = s2["d"]["file_key"];
    // Setting the same picture twice makes two stickers with keys of their own, which the sort and
    // delete steps below need to tell them apart.
    EXPECT_NE(k1, k2);
    // Alice asks with her own token to add to Bob's stickers, so the owner is at fault here and
    // not the source.
    EXPECT_EQ(toSticker(alice, "10000002", kAliceBobRoom)["m"], "noPermission");
    EXPECT_EQ(toSticker(alice, "10000001", kGroup)["m"],
              "noFile");  // the key is not held by that room

    // Returns the reply's m with the keys in the order served, so one call can check either a
    // refusal or the ordering. The list is always asked for with Alice's token.
    auto listKeys = [&](const std::string& owner) {
        auto r = json(client().send(
            "GET", "/api/file/v2/list?type=user_sticker&owner=" + owner + "&offset=0&limit=20&t=",
            "", api(alice)));
        std::vector<std::string> keys;
        for (const Json& row : r["d"]["list"]) keys.push_back(row["file_key"]);
        // The total can equal the number of rows only because this test has two stickers at most,
        // well under the limit of 20 in the query.
        if (r["s"] == "1") {
            EXPECT_EQ(r["d"]["total"], keys.size());
        }
        return std::make_pair(r["m"].get<std::string>(), keys);
    };
    EXPECT_EQ(listKeys("10000001").second, (std::vector<std::string>{k1, k2}));
    EXPECT_EQ(listKeys("10000002").first, "noPermission");

    auto edit = [&](const char* path, std::vector<std::string> keys,
                    const char* owner = "10000001") {
        return json(post(path,
                         Json{{"file_keys", keys},
                              {"owner", owner},
                              {"type", "user_sticker"},
                              {"r", "1"},
                              {"v", "2.0.11"}},
                         alice));
    };
    EXPECT_EQ(edit("/api/file/v2/sort", {k2})["s"],
              "1");  // named first, the rest keep their order after
    EXPECT_EQ(listKeys("10000001").second, (std::vector<std::string>{k2, k1}));
    EXPECT_EQ(edit("/api/file/v2/sort", {k1}, "10000002")["m"], "noPermission");
    // The sticker has a different key from the chat file but serves the same content.
    auto sticker = fetch("owner=10000001&type=user_sticker&file_key=" + k1);
    EXPECT_EQ(sticker.body, "chat picture");

    // Back into a chat as a new message file of the group.
    Json back = json(post("/api/file/v2/set",
                          Json{{"file_key", k1},
                               {"from", "10000001"},
                               {"from_type", "user_sticker"},
                               {"owner", kGroup},
                               {"type", "message"}},
                          alice));
    ASSERT_EQ(back["s"], "1");
    EXPECT_EQ(fetch("owner=" + std::string(kGroup) +
                    "&type=message&file_key=" + back["d"]["file_key"].get<std::string>())
                  .body,
              "chat picture");

    // The second key belongs to no sticker. It does not make the call fail, and k2 is still
    // removed.
    EXPECT_EQ(edit("/api/file/v2/del", {k2, std::string(32, 'f')})["s"], "1");
    EXPECT_EQ(listKeys("10000001").second, (std::vector<std::string>{k1}));
}

TEST_F(FileServiceTest, VideoTicketOrKnownFile) {
    const std::string alice = sessionFor("10000001"), carol = sessionFor("10000003");
    const std::string video = bytes(300);
    const std::string key =
        keyOf(upload(alice, {{"type", "message"}, {"owner", kGroup}}, video, "v.mp4", "video/mp4"));
    // Asks for an upload ticket for a room, giving the MD5 of the video in place of its bytes.
    auto sts = [&](const std::string& token, const std::string& room, const std::string& hashed) {
        return json(post("/api/srvc/v1/fileStsGet",
                         Json{{"p", "fileStsGet"},
                              {"d", {{"chatroom", room}, {"hashed", hashed}}},
                              {"r", "100000011.0"}},
                         token));
    };
    // The video's hash is already known from the upload above, so s is "2" and src names the
    // existing file: the client has nothing left to send. The r sent in the request comes back
    // unchanged.
    Json known = sts(alice, kGroup, md5hex(video));
    EXPECT_EQ(known["s"], "2");
    EXPECT_EQ(known["d"]["src"], key);
    EXPECT_EQ(known["r"], "100000011.0");

    Json fresh = sts(alice, kGroup, md5hex("another video"));
    ASSERT_EQ(fresh["s"], "1");
    // The port is read from the running server because each one starts on whatever loopback port
    // is free.
    EXPECT_EQ(fresh["d"]["ossinfo"]["endpoint"],
              "http://127.0.0.1:" + std::to_string(server_->port()) + "/__vod");
    EXPECT_EQ(fresh["d"]["ossinfo"]["bucket"], "devhost-vod");
    EXPECT_EQ(fresh["d"]["token"]["status"], "1");
    EXPECT_EQ(fresh["d"]["token"]["verification_code"].get<std::string>().size(), 32u);

    // Carol gives the hash of a video the server does hold and is still refused, so a known hash
    // does not get round the room check. The word depends on the kind of room.
    EXPECT_EQ(sts(carol, kGroup, md5hex(video))["m"], "noGroupMember");
    EXPECT_EQ(sts(carol, kAliceBobRoom, md5hex(video))["m"], "noFriend");
}

}  // namespace
}  // namespace devhost::testing

namespace devhost::testing {
namespace {

TEST_F(FileServiceTest, UploadSizeIsBounded) {
    Json seed = smallSeed();
    seed["settings"]["max_upload_bytes"] = 1000;
    // Replaces the server made by SetUp, so the session must be created after this line; a token
    // from the earlier server belongs to state that is gone.
    startWith(seed);
    const std::string alice = sessionFor("10000001");
    const std::map<std::string, std::string> fields{{"type", "message"}, {"owner", kAliceBobRoom}};
    // Exactly 1000 bytes pass although the multipart body around them is longer, so the limit
    // counts the file's own bytes and includes its end value. One byte more gives fileTooLarge.
    EXPECT_EQ(json(upload(alice, fields, bytes(1000)))["s"], "1");
    auto over = upload(alice, fields, bytes(1001));
    EXPECT_EQ(over.status, 200);
    EXPECT_EQ(json(over)["m"], "fileTooLarge");
    // Far beyond the limit the body is not read at all: a 413, or the peer
    // closing while the client still writes; nothing is stored either way.
    size_t before = 0, after = 0;
    // Counted inside the server, since the client may get no reply to judge by. The earlier
    // accepted upload is already in the count, so the two numbers are compared with each other and
    // not with zero.
    server_->withState([&](State& st) { before = st.files.size(); });
    auto huge = upload(alice, fields, bytes(200000));
    EXPECT_TRUE(!huge.ok || huge.status == 413) << huge.status;
    server_->withState([&](State& st) { after = st.files.size(); });
    EXPECT_EQ(after, before);
}

// What a client reads of one GET on a plain socket, up to the host closing
// it: the headers and whatever body bytes came, however the reply ends.
struct CutRead {
    std::string head, body;
    // True only when the host ended the stream in order; a timeout or a reset leaves it false.
    bool closed = false;
};
// Uses a plain socket because TestClient reports a cut body as a failed request, while the fault
// test needs the exact bytes that arrived before the cut.
CutRead readUntilClosed(uint16_t port, const std::string& target) {
    CutRead out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each read waits at most ten seconds, so a host that never closes ends the loop with closed
    // still false and does not hang the test.
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return out;
    }
    // Connection: close is needed for the loop below to end: an HTTP/1.1 connection otherwise
    // stays open after the reply, and read would wait for its timeout.
    const std::string req =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    std::string all;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            out.closed = n == 0;
            break;
        }
        // Appends by count, since the body can hold zero bytes.
        all.append(buf, size_t(n));
    }
    ::close(fd);
    // Without a blank line in the data, split is npos: head then takes everything received and
    // body stays empty.
    const size_t split = all.find("\r\n\r\n");
    out.head = all.substr(0, split);
    if (split != std::string::npos) out.body = all.substr(split + 4);
    return out;
}

// The fault actions a download test needs: the body cut after N bytes with
// the connection closed (the full length still announced), and the body
// sent at a set rate. Each applies to the real handler's reply, ranges too.
TEST_F(FileServiceTest, FaultRulesCutOrSlowAFileBody) {
    const std::string alice = sessionFor("10000001"), data = bytes(20000);
    auto put = upload(alice, {{"type", "message"}, {"owner", kAliceBobRoom}}, data);
    ASSERT_EQ(json(put)["s"], "1") << put.body;
    const std::string target = "/api/file/v2/get?owner=" + std::string(kAliceBobRoom) +
                               "&type=message&file_key=" + keyOf(put);
    // Arms one rule for the next matching GET. With a count of 1 it is used up by that request, so
    // each case must arm its own before it fetches.
    const auto fault = [&](const Json& action) {
        ASSERT_EQ(json(control("/__dev/fault", {{"match", {{"path_prefix", "/api/file/v2/get"}}},
                                                {"count", 1},
                                                {"action", action}}))["ok"],
                  true);
    };

    struct Case {
        const char* what;
        Json action;
        size_t bodyBytes;
        // Set below the ideal time to leave room for timing differences: 8,000 bytes at 40,000 a
        // second take 0.2 seconds, and the check asks for 0.1.
        double atLeastSeconds;
    };
    const Case cases[] = {
        {"cut after 1000 bytes", {{"close_after_bytes", 1000}}, 1000, 0},
        {"cut before any body byte", {{"close_after_bytes", 0}}, 0, 0},
        {"a cut past the end sends it all", {{"close_after_bytes", 50000}}, 20000, 0},
        // 20,000 bytes at 40,000 a second: half a second at the least.
        {"paced", {{"bytes_per_s", 40000}}, 20000, 0.4},
        {"paced, then cut", {{"bytes_per_s", 40000}, {"close_after_bytes", 8000}}, 8000, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault(c.action);
        // Started after the rule is armed, so the control request is not counted in the measured
        // time.
        const auto start = std::chrono::steady_clock::now();
        const CutRead r = readUntilClosed(server_->port(), target);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(r.head.find("200 OK"), std::string::npos) << r.head;
        // The full length stays announced even when fewer bytes follow; that mismatch is how a
        // client can tell that the body was cut.
        EXPECT_NE(r.head.find("Content-Length: 20000"), std::string::npos) << r.head;
        EXPECT_EQ(r.body, data.substr(0, c.bodyBytes));
        EXPECT_TRUE(r.closed) << "the connection closes (it asked for that)";
        EXPECT_GE(took, c.atLeastSeconds);
    }
    // A cut range is no complete reply either; the rule spent, the next GET
    // is whole again.
    fault({{"close_after_bytes", 10}});
    // From offset 100 the range would be 19,900 bytes, but the rule closes the connection after
    // 10.
    auto ranged = client().send("GET", target, "", {{"Range", "bytes=100-"}});
    EXPECT_FALSE(ranged.ok) << "a cut body is no complete reply";
    auto whole = client().send("GET", target);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.body, data);
}

}  // namespace
}  // namespace devhost::testing
