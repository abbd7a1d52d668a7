// Seeds that carry files: avatars, stickers and chat files read from the seed's
// folder, the message bodies built from them, recalled messages and bodies of
// every kind, the loader's refusals, and a dump that keeps it all.
#include "devhost/ChatFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace devhost::testing {
namespace {

namespace fs = std::filesystem;

// Opened in binary mode because the bytes are compared with what the host serves. A file that
// cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr const char* kHike = "2000000001";

// Alice and Bob, friends in a group; Alice's avatar, three stickers, the
// group's avatar; one message of every file kind, a card, a notice, money
// bodies and a recalled text.
Json mediaSeed() {
    // Tests refer to these messages by index. Entries 0, 1, 2, 5, 7 and 8 go to Alice and Bob's
    // room, and 3, 4, 6 and 9 to the group, so each room's history is a subset in the same order.
    // The ages fall from 9000 ms down to none given, which makes the array order the time order
    // too. Adding or moving an entry shifts the positions used below.
    return Json::parse(R"({
    "version": 1,
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice",
       "avatar": "files/avatar-eve.png",
       "stickers": ["files/sticker-01.png", "files/sticker-11.gif", "files/sticker-02.png"],
       "privacy": {"is_allow_red": "0"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol"}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "groups": [{"group_id": "2000000001", "group_name": "徒步", "avatar": "files/avatar-hike.png",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}],
    "messages": [
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg_type": "img", "file": "files/photo-hills.jpg", "age_ms": 9000},
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg_type": "img", "file": "files/photo-tower.png", "age_ms": 8000},
      {"private": ["10000001", "10000002"], "sender": "10000001", "msg_type": "audio", "file": "files/voice-2s.mp3", "age_ms": 7000},
      {"chatroom": "2000000001", "sender": "10000002", "msg_type": "video", "file": "files/video-3s.mp4", "age_ms": 6000},
      {"chatroom": "2000000001", "sender": "10000001", "msg_type": "img", "file": "files/photo-hills.jpg", "age_ms": 5000},
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg_type": "friendCard",
       "body": {"user_id": "10000003", "user_name": "Carol", "zv_id": "M000000003"}, "age_ms": 4000},
      {"chatroom": "2000000001", "sender": "10000001", "msg_type": "notice",
       "body": {"m": "updateGroupName", "user_name": "Alice", "group_name": "徒步"}, "age_ms": 3000},
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg_type": "red",
       "body": {"remark": "恭喜发财", "id": "R000000000001", "user_id": "10000002"}, "age_ms": 2000},
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg": "说错了", "del": "1", "age_ms": 1000},
      {"chatroom": "2000000001", "sender": "10000002", "msg": "不该说", "del": "1", "del_by": "10000001"}
    ]
  })");
}

// Helpers for two kinds of test: startFrom() runs a host on a seed and signs the users in, while
// loadError() loads a seed into a State of its own with no host at all. fetch() and bodies() then
// look at the results through the HTTP API.
class SeedMediaTest : public ChatTest {
  protected:
    // Left empty so that the base class's set-up does not run. Each test picks its own seed, and
    // those that only check the loader need no server.
    void SetUp() override {}

    void startFrom(const Json& seed, const std::string& dir = shippedSeedFolder()) {
        startWith(seed, true, dir);
        // Signed in again after each start, because the tokens must come from the host now
        // running. Other users, such as Dave, need a token added by the test itself.
        for (const char* id : {kAlice, kBob, kCarol}) tokens_[id] = sessionFor(id);
    }

    // An empty result means the seed loaded. Every call uses a new State, so a refused seed leaves
    // nothing behind for the next one.
    static std::optional<std::string> loadError(const Json& seed,
                                                const std::string& dir = shippedSeedFolder()) {
        State st;
        st.seedDir = dir;
        return st.load(seed);
    }

    // Sends no token, so the requests here are decided by owner, type and key. Without a range the
    // header is left out altogether instead of being sent empty.
    HttpResult fetch(const std::string& query, const std::string& range = "") const {
        std::map<std::string, std::string> h;
        if (!range.empty()) h["Range"] = range;
        return client().send("GET", "/api/file/v2/get?" + query, "", h);
    }

    Json dump() const {
        Json seed = json(client().send("GET", "/__dev/dump"))["seed"];
        // The clock moves between two dumps and would make equal states compare as different.
        seed.erase("clock");
        return seed;
    }

    // The body of each message of a room's history, oldest first.
    std::vector<Json> bodies(const std::string& viewer, const std::string& room) {
        // A message's "msg" is itself JSON held as text. Plain text does not parse and gives a
        // discarded value in its place, so the index here stays the same as in the history.
        std::vector<Json> out;
        // Held in a named variable because the loop walks a part of it; looping over a part of the
        // temporary result would leave the loop with a dangling reference.
        const Json page = history(viewer, room, "1");
        for (const Json& m : page["d"])
            out.push_back(Json::parse(m.value("msg", ""), nullptr, false));
        return out;
    }
};

TEST_F(SeedMediaTest, MessageBodiesAreReadFromTheirFiles) {
    startFrom(mediaSeed());
    const fs::path files = fs::path(shippedSeedFolder()) / "files";
    const Json page = history(kAlice, kAliceBob, "1")["d"];
    // Six of the seed's ten messages belong to this room. In order they are two pictures, the
    // voice clip, the card, the red packet and the recalled text, at indexes 0 to 5.
    ASSERT_EQ(page.size(), 6u) << page.dump();
    const std::vector<Json> got = bodies(kAlice, kAliceBob);
    // Sizes as the files hold them: a landscape JPEG and a tall PNG.
    EXPECT_EQ(got[0]["width"], 480);
    EXPECT_EQ(got[0]["height"], 320);
    EXPECT_EQ(got[1]["width"], 180);
    EXPECT_EQ(got[1]["height"], 320);
    // The seed gives no length for the clip, so the 2 seconds come from the MP3 itself. Voice
    // lengths are plain seconds as text, whereas a video of 3 seconds reads "00:03".
    EXPECT_EQ(got[2]["time"], "2");
    EXPECT_EQ(
        got[3],
        Json::parse(R"({"user_id": "10000003", "user_name": "Carol", "zv_id": "M000000003"})"));
    EXPECT_EQ(got[4]["id"], "R000000000001");
    // Recalled by its sender.
    EXPECT_EQ(page[5]["del"], "1");
    // The seed names nobody in "del_by" for this message, so the sender counts as the one who took
    // it back.
    EXPECT_EQ(page[5]["del_by"], kBob);
    // A recall by the sender is "msgRecall". The group's last message was taken back by somebody
    // else and has "recall" instead.
    EXPECT_EQ(page[5]["p"], "msgRecall");

    const Json group = history(kBob, kHike, "1")["d"];
    // The other four messages, in order: the video, the photo, the notice and the recalled text.
    ASSERT_EQ(group.size(), 4u);
    const Json video = Json::parse(group[0].value("msg", ""));
    EXPECT_EQ(video["time"], "00:03");
    EXPECT_EQ(video["width"], 640);
    EXPECT_EQ(video["height"], 360);
    // The size is a string in the body, so the number from the file system is turned into text
    // before comparing.
    EXPECT_EQ(video["size"], std::to_string(fs::file_size(files / "video-3s.mp4")));
    // The same photo in a second room is one file both rooms may read.
    EXPECT_EQ(Json::parse(group[1].value("msg", ""))["src"], got[0]["src"]);
    EXPECT_EQ(Json::parse(group[2].value("msg", ""))["m"], "updateGroupName");
    // Recalled by the owner over a member.
    EXPECT_EQ(group[3]["del_by"], kAlice);
    EXPECT_EQ(group[3]["p"], "recall");

    // A video of the seed is known by its MD5, as one uploaded before.
    Json known =
        call(kBob, "/api/srvc/v1/fileStsGet",
             Json{{"chatroom", kHike}, {"hashed", md5hex(readFile(files / "video-3s.mp4"))}});
    // "2" is the answer for a file the host already holds. The reply then carries the key and
    // length of the seeded copy, so the same bytes need not be uploaded again.
    EXPECT_EQ(known["s"], "2") << known.dump();
    EXPECT_EQ(known["d"]["src"], video["src"]);
    EXPECT_EQ(known["d"]["d"], "00:03");

    // Alice's red packets are off; the rest of her switches stay on.
    Json allow = call(kBob, "/api/srvc/v1/allowTrans", Json{{"chatroom", kAliceBob}});
    // The seed switches off is_allow_red alone, so is_allow_transfer shows the default. The seed
    // writes the flags as "0" and "1", while this reply has them as numbers.
    EXPECT_EQ(allow["d"]["target"], (Json{{"is_allow_red", 0}, {"is_allow_transfer", 1}}));
}

TEST_F(SeedMediaTest, SeededFilesAreServedToTheirOwnersWithRanges) {
    startFrom(mediaSeed());
    const fs::path files = fs::path(shippedSeedFolder()) / "files";
    const std::string photo = bodies(kAlice, kAliceBob)[0]["src"];
    const std::string jpeg = readFile(files / "photo-hills.jpg");
    // The list is asked for with Alice's own token, unlike the file requests below, which send
    // none.
    Json stickers = json(client().send("GET", "/api/file/v2/list?owner=10000001&offset=0&limit=20",
                                       "", api(token(kAlice))))["d"];
    ASSERT_EQ(stickers["total"], 3);
    // Position 1 is the GIF because the list keeps the seed's order: sticker-01, sticker-11,
    // sticker-02.
    const std::string gif = stickers["list"][1]["file_key"];
    // Body and type matter only for rows that succeed. Ranges count both ends, so bytes=100-199 is
    // 100 bytes, the same as substr(100, 100), and bytes=-10 is the last ten. The photo is
    // readable through both rooms that hold a message with it and is a 404 through a third, so
    // knowing the key is not enough.
    struct Case {
        const char* name;
        std::string query, range;
        int status;
        std::string body, contentType;
    } cases[] = {
        {"photo in the private room",
         "owner=" + std::string(kAliceBob) + "&type=message&file_key=" + photo, "", 200, jpeg,
         "image/jpeg"},
        {"the same photo in the group",
         "owner=" + std::string(kHike) + "&type=message&file_key=" + photo, "", 200, jpeg,
         "image/jpeg"},
        {"a range of it", "owner=" + std::string(kAliceBob) + "&type=message&file_key=" + photo,
         "bytes=100-199", 206, jpeg.substr(100, 100), "image/jpeg"},
        {"the end of it", "owner=" + std::string(kAliceBob) + "&type=message&file_key=" + photo,
         "bytes=-10", 206, jpeg.substr(jpeg.size() - 10), "image/jpeg"},
        {"another room", "owner=1000000110000003&type=message&file_key=" + photo, "", 404, "", ""},
        {"past the end", "owner=" + std::string(kAliceBob) + "&type=message&file_key=" + photo,
         "bytes=99999999-", 416, "", ""},
        {"the user's avatar", "owner=10000001&type=user_avatar", "", 200,
         readFile(files / "avatar-eve.png"), "image/png"},
        {"no avatar seeded", "owner=10000002&type=user_avatar", "", 404, "", ""},
        {"the group's avatar", "owner=2000000001&type=group_avatar", "", 200,
         readFile(files / "avatar-hike.png"), "image/png"},
        {"a group avatar asked as a user's", "owner=2000000001&type=user_avatar", "", 404, "", ""},
        {"a sticker", "owner=10000001&type=user_sticker&file_key=" + gif, "", 200,
         readFile(files / "sticker-11.gif"), "image/gif"},
        {"someone else's sticker", "owner=10000002&type=user_sticker&file_key=" + gif, "", 404, "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResult r = fetch(c.query, c.range);
        EXPECT_EQ(r.status, c.status);
        // Refused requests are checked by status only, since the table gives no body for them.
        if (c.status >= 400) continue;
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not whole binary files.
        EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes";
        EXPECT_EQ(r.header("content-type"), c.contentType);
    }
    // The profile names the avatar by its key.
    Json profile = call(kAlice, "/api/srvc/v1/accountGet", Json::object());
    // Alice's avatar was given as a path in the seed, and the profile must show something that
    // stands for the loaded file. Only its presence is checked, not its value.
    EXPECT_FALSE(profile["d"].value("user_image", "").empty()) << profile.dump();
}

TEST_F(SeedMediaTest, BrokenFieldsStopTheLoaderNamingThem) {
    // Each case breaks one field of a seed that otherwise loads and gives the start of the message
    // expected. The refusal names the field with its index, so somebody editing a large seed can
    // find the entry.
    struct Case {
        const char* refusal;  // the start of the message
        std::function<void(Json&)> edit;
    };
    const Case cases[] = {
        {"seed.users[0].avatar: want a path inside",
         [](Json& s) { s["users"][0]["avatar"] = "../seed/files/avatar-eve.png"; }},
        {"seed.users[0].avatar: want a path inside",
         [](Json& s) { s["users"][0]["avatar"] = "/etc/hostname"; }},
        {"seed.users[0].avatar: cannot read",
         [](Json& s) { s["users"][0]["avatar"] = "files/nothing-here.png"; }},
        {"seed.users[0].avatar: not a PNG, JPEG or GIF picture",
         [](Json& s) { s["users"][0]["avatar"] = "files/voice-2s.mp3"; }},
        {"seed.users[0].avatar: want a path or", [](Json& s) { s["users"][0]["avatar"] = 7; }},
        {"seed.users[0].avatar.file_key: want the key of a user_avatar file",
         [](Json& s) {
             // An avatar may also be an object with a file_key, which stands for a file carried in
             // the seed itself. No such file exists here, so the key leads nowhere.
             s["users"][0]["avatar"] = Json{{"file_key", "nope"}};
         }},
        {"seed.users[0].stickers: not an array",
         [](Json& s) { s["users"][0]["stickers"] = "files/sticker-01.png"; }},
        {"seed.users[0].stickers[1]: the same sticker twice",
         [](Json& s) {
             // The second of the pair is the one named, hence index 1 for two equal paths.
             s["users"][0]["stickers"] = {"files/sticker-01.png", "files/sticker-01.png"};
         }},
        {"seed.users[0].stickers[0]: not a PNG",
         [](Json& s) { s["users"][0]["stickers"] = {"files/video-3s.mp4"}; }},
        {"seed.users[1].privacy: not an object", [](Json& s) { s["users"][1]["privacy"] = "1"; }},
        {"seed.users[1].privacy.is_allow_bet: unknown flag",
         [](Json& s) {
             // Unknown flags are refused instead of ignored, so a misspelt switch cannot quietly
             // leave the default in force.
             s["users"][1]["privacy"] = {{"is_allow_bet", "1"}};
         }},
        {"seed.users[1].privacy.is_allow_red: want \"0\" or \"1\"",
         [](Json& s) {
             // The number 1 is refused where the string "1" is wanted; the loader does not convert
             // between the two.
             s["users"][1]["privacy"] = {{"is_allow_red", 1}};
         }},
        {"seed.groups[0].avatar: cannot read",
         [](Json& s) { s["groups"][0]["avatar"] = "files/none.png"; }},
        {"seed.messages[0].file: not a PNG, JPEG or GIF picture",
         [](Json& s) { s["messages"][0]["file"] = "files/voice-2s.mp3"; }},
        {"seed.messages[2].file: not an MP3 clip",
         [](Json& s) { s["messages"][2]["file"] = "files/photo-tower.png"; }},
        {"seed.messages[3].file: not an MP4 video",
         [](Json& s) { s["messages"][3]["file"] = "files/sticker-11.gif"; }},
        {"seed.messages[5].file: only an img, audio or video message has a file",
         [](Json& s) { s["messages"][5]["file"] = "files/photo-tower.png"; }},
        {"seed.messages[5].body: not an object",
         [](Json& s) { s["messages"][5]["body"] = "Carol"; }},
        {"seed.messages[6].body.m: want the notice's code",
         [](Json& s) { s["messages"][6]["body"] = Json::object(); }},
        {"seed.messages[8].del: want \"1\"", [](Json& s) { s["messages"][8]["del"] = "yes"; }},
        {"seed.messages[9].del_by: not in the room",
         [](Json& s) { s["messages"][9]["del_by"] = "10000003"; }},
        {"seed.messages[9].p: want", [](Json& s) { s["messages"][9]["p"] = "msgSend"; }},
        {"seed.files[0].data: want base64",
         [](Json& s) {
             // Files carried in the seed hold their bytes as base64, and "!!" has no character of
             // that alphabet.
             s["files"] = {{{"file_key", "k1"}, {"type", "message"}, {"data", "!!"}}};
         }},
        {"seed.files[0].type: want",
         [](Json& s) {
             // The type of a file says what it is used for, such as message or user_avatar, and
             // not its format, so "video" is not one of them. The empty data is not what gets
             // named.
             s["files"] = {{{"file_key", "k1"}, {"type", "video"}, {"data", ""}}};
         }},
        {"seed.files[0].file_key: want",
         [](Json& s) {
             // A key with a path step in it is refused for its form, before any use is made of it.
             s["files"] = {{{"file_key", "../k"}, {"type", "message"}, {"data", ""}}};
         }},
        {"seed.invitations[0]: want two different known users",
         [](Json& s) {
             // User 10000009 does not exist in this seed. The message is about the pair as a
             // whole, so it names the entry and neither of the two fields.
             s["invitations"] = {{{"from", "10000001"}, {"to", "10000009"}}};
         }},
        {"seed.invitations[0].state: want",
         [](Json& s) {
             s["invitations"] = {{{"from", "10000001"}, {"to", "10000003"}, {"state", "maybe"}}};
         }},
        {"seed.invitations[0].thread[0].sender: not of the pair",
         [](Json& s) {
             // Bob is a known user, but this invitation is between Alice and Carol, so a line from
             // him has no place in its thread.
             s["invitations"] = {{{"from", "10000001"},
                                  {"to", "10000003"},
                                  {"thread", {{{"sender", "10000002"}, {"msgs", {"hi"}}}}}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // A fresh seed for each case, so that edits do not add up and hide which one was refused.
        Json seed = mediaSeed();
        c.edit(seed);
        auto error = loadError(seed);
        // Must stop the test when the seed loads, because the next line reads the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rfind(c.refusal, 0), 0u) << *error;
    }
    // Without a seed folder no path can be read at all.
    auto error = loadError(mediaSeed(), "");
    // The seed is unbroken here; only the folder is empty. The message therefore speaks of the
    // folder and not of a wrong field.
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no seed folder"), std::string::npos) << *error;
    // The counterpart to the whole table: the same seed loads with no edit, so each refusal above
    // comes from its edit.
    EXPECT_FALSE(loadError(mediaSeed())) << "the unbroken seed loads";
}

// A link inside the seed's folder that leads out of it is refused like a
// path that steps out.
TEST_F(SeedMediaTest, LinkOutOfTheSeedFolderIsRefused) {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("seedmedia-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since creating a link
    // fails when its name is taken.
    fs::remove_all(dir);
    fs::create_directories(dir / "files");
    fs::copy_file(fs::path(shippedSeedFolder()) / "files" / "avatar-eve.png",
                  dir / "files" / "own.png");
    // The link lies inside the new folder and points to a file in the shipped one. Its target
    // exists, so the refusal cannot be mistaken for a file that is missing.
    fs::create_symlink(fs::path(shippedSeedFolder()) / "files" / "avatar-dave.png",
                       dir / "files" / "out.png");
    Json seed = mediaSeed();
    // The new folder holds just the two avatars, so everything else in the seed that names a file
    // has to go: the messages, the group's avatar and the stickers. Otherwise one of those would
    // be refused first.
    seed["messages"] = Json::array();
    seed["groups"][0].erase("avatar");
    seed["users"][0].erase("stickers");
    seed["users"][0]["avatar"] = "files/own.png";
    // An ordinary file in the same folder loads, which leaves the link as the one difference in
    // the next attempt.
    EXPECT_FALSE(loadError(seed, dir.string()));
    seed["users"][0]["avatar"] = "files/out.png";
    auto error = loadError(seed, dir.string());
    ASSERT_TRUE(error);
    // The same refusal as for "../" paths, so the check looks at where the path really leads and
    // not only at its spelling.
    EXPECT_EQ(error->rfind("seed.users[0].avatar: want a path inside", 0), 0u) << *error;
    fs::remove_all(dir);
}

TEST_F(SeedMediaTest, DumpKeepsFilesAvatarsStickersRecallsAndInvitations) {
    startFrom(mediaSeed());
    // Changes made while running: a sticker taken from a chat photo, a
    // recall, an invitation.
    const std::string photo = bodies(kAlice, kAliceBob)[0]["src"];
    // Copies a file from the chat into Alice's stickers on the host: "from" and "from_type" say
    // where she can read it, "owner" and "type" where it goes.
    Json set = json(post("/api/file/v2/set",
                         Json{{"file_key", photo},
                              {"from", kAliceBob},
                              {"from_type", "message"},
                              {"owner", kAlice},
                              {"type", "user_sticker"}},
                         token(kAlice)));
    ASSERT_EQ(set["s"], "1") << set.dump();
    // The call needs this-> because the new variable has the same name as the method and already
    // hides it in its own initialiser.
    const std::string sent = this->sent(kAlice, kAliceBob, "撤回我");
    ASSERT_EQ(call(kAlice, "/api/srvc/v1/msgRecall",
                   Json{{"chatroom", kAliceBob}, {"msg_id", sent}})["s"],
              "1");
    ASSERT_EQ(call(kBob, "/api/srvc/v1/friendInvite",
                   Json{{"zv_id", "M000000003"}, {"msgs", {"我是Bob"}}, {"user_id", kCarol}})["s"],
              "1");

    const Json first = dump();
    // Three stickers came from the seed, and the one taken from the chat makes four.
    EXPECT_EQ(first["users"][0]["stickers"].size(), 4u);
    // The message sent last is the one recalled above, so it stands at the end of the dump with
    // its mark.
    EXPECT_EQ(first["messages"].back()["del"], "1");
    EXPECT_EQ(first["invitations"].size(), 1u);
    // The dump names no path: it loads without the seed's folder.
    EXPECT_FALSE(loadError(first, ""));
    Json reset = json(control("/__dev/reset", Json{{"seed", first}}));
    ASSERT_EQ(reset["ok"], true) << reset.dump();
    const Json second = dump();
    // Compared section by section so that a failure names the part that differs instead of
    // printing two full dumps.
    for (const auto& [section, value] : first.items())
        EXPECT_TRUE(second[section] == value) << section << " differs: " << second[section].dump();
    // The loop looks only at sections of the first dump; equal sizes rule out an extra one in the
    // second.
    EXPECT_EQ(second.size(), first.size());
    // The files came back under their keys, bytes and owners.
    HttpResult r =
        fetch("owner=" + std::string(kAliceBob) + "&type=message&file_key=" + photo, "bytes=0-3");
    EXPECT_EQ(r.status, 206);
    // The four bytes a JPEG of this kind starts with. They show that the content, and not just the
    // key, came through the dump.
    EXPECT_EQ(r.body, "\xFF\xD8\xFF\xE0");
    // Avatars are asked for by owner alone, so these requests also need the link between owner and
    // file to have survived.
    EXPECT_EQ(fetch("owner=10000001&type=user_avatar").status, 200);
    EXPECT_EQ(fetch("owner=2000000001&type=group_avatar").status, 200);
}

// What the default seed gives Dave to look at: a row of every preview kind,
// each unread, the mentions, his stickers and avatars, and the rooms where
// each refusal of the send gate happens.
TEST_F(SeedMediaTest, DefaultSeedGivesDaveEveryKindToShow) {
    std::ifstream in(DEVHOST_DEFAULT_SEED);
    std::stringstream text;
    text << in.rdbuf();
    startFrom(Json::parse(text.str()));
    // startFrom() signs in Alice, Bob and Carol; Dave's token has to be added here for the calls
    // made in his name.
    tokens_[kDave] = sessionFor(kDave);

    std::map<std::string, Json> rows;  // by room
    const Json unread = call(kDave, "/api/srvc/v2/unreadListGet", Json::object());
    // Keyed by room so that single rooms can be looked up below without depending on the order of
    // the list.
    for (const Json& row : unread["d"]) rows[row.value("chatroom", "")] = row;
    std::set<std::string> kinds;
    for (const auto& [room, row] : rows) {
        SCOPED_TRACE(room);
        // Counts are text in this reply, so the comparison is with "0" and not with the number.
        EXPECT_NE(row["unread"], "0");
        kinds.insert(row.value("msg_type", ""));
    }
    // Text, picture, voice, video, card, red packet (one-to-one and in a
    // group), transfer, shared item, notice.
    for (const char* kind : {"msg", "img", "audio", "video", "friendCard", "red", "groupRed",
                             "friendTransfer", "share", "notice"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    EXPECT_EQ(rows["2000000002"]["is_at"], "1") << "\"@所有人\"";
    EXPECT_EQ(rows["2000000003"]["is_at"], "1") << "a mention of Dave";

    // The room with Eve pages back through about two hundred messages, the
    // oldest more than a year old, one of them recalled.
    const std::string eve = "1000000410000005";
    size_t count = 0, recalled = 0;
    int64_t oldest = 0;
    std::set<std::string> types;
    // Reads the room from the host's state directly, since the history is served in pages and all
    // of it is wanted here.
    server_->withState([&](State& st) {
        const Room& room = *st.findRoom(eve);
        count = room.messages.size();
        // Measured against the host's own clock, which the message times are set by. The front
        // message is the oldest.
        oldest = st.now() - room.messages.front().time;
        for (const Message& m : room.messages) {
            // Adds 1 for a recalled message and 0 for any other, as a comparison counts as a
            // number.
            recalled += m.del == "1";
            types.insert(m.msg_type);
        }
    });
    EXPECT_GE(count, 190u);
    // 400 days are 34,560,000,000 ms, too large for 32 bits; the LL suffix makes the whole product
    // 64-bit.
    EXPECT_GT(oldest, 400LL * 24 * 3600 * 1000);
    EXPECT_EQ(recalled, 1u);
    for (const char* kind : {"msg", "img", "audio", "video", "friendCard", "groupCard", "red",
                             "friendTransfer", "transferPrivate"})
        EXPECT_TRUE(types.count(kind)) << kind;

    // Every refusal of the send gate has a room, and a friend takes no red packets.
    struct Gate {
        std::string room, word;
    } gates[] = {{eve, "ok"},
                 {"1000000410000010", "blacklist"},
                 {"1000000410000011", "blacklisted"},
                 {"1000000410000009", "noFriend"},
                 {"2000000004", "isBan"},
                 {"2000000005", "ok"}};
    // "ok" stands for a reply with s equal to "1"; otherwise the word in "m" is compared. The
    // group 2000000005 is among the open ones, so its ban on cards, checked below, does not stop
    // ordinary messages.
    for (const Gate& g : gates) {
        Json r = call(kDave, "/api/srvc/v1/allowSend", Json{{"chatroom", g.room}});
        EXPECT_EQ(r["s"] == "1" ? "ok" : r.value("m", ""), g.word) << g.room;
    }
    // The "target" part is about the other user of the room, 10000006, and not about Dave, who
    // asks.
    EXPECT_EQ(call(kDave, "/api/srvc/v1/allowTrans",
                   Json{{"chatroom", "1000000410000006"}})["d"]["target"]["is_allow_red"],
              0);
    Json groups = call(kDave, "/api/srvc/v1/groupListGet", Json{{"time", ""}})["d"];
    // Both lookups, this one and the one for friends, are by id so that the checks do not hang on
    // the order of the lists.
    std::map<std::string, Json> byId;
    for (const Json& g : groups) byId[g.value("group_id", "")] = g;
    EXPECT_EQ(byId["2000000005"]["is_allow_card"], "0");
    Json friends = call(kDave, "/api/srvc/v1/friendListGet", Json{{"time", ""}})["d"];
    std::map<std::string, Json> friendById;
    for (const Json& f : friends) friendById[f.value("user_id", "")] = f;
    EXPECT_EQ(friendById["10000008"]["is_mute"], "1") << "Heidi is muted";
    EXPECT_EQ(friendById["10000005"]["is_top"], "1") << "Eve is pinned";
    EXPECT_EQ(friendById["10000010"]["is_blacklist"], "1") << "Judy is blocked";

    // Twelve stickers (two pages), avatars for Dave and the hiking group.
    Json stickers = json(client().send("GET", "/api/file/v2/list?owner=10000004&offset=0&limit=20",
                                       "", api(token(kDave))))["d"];
    // "total" counts all of the stickers, whatever part of them the limit lets through.
    EXPECT_EQ(stickers["total"], 12);
    EXPECT_EQ(fetch("owner=10000004&type=user_avatar").status, 200);
    EXPECT_EQ(fetch("owner=2000000002&type=group_avatar").status, 200);
    // A missing avatar must be a 404 and not an empty picture, so that a client can tell that it
    // has to draw something itself.
    EXPECT_EQ(fetch("owner=10000007&type=user_avatar").status, 404) << "Grace shows initials";
}

}  // namespace
}  // namespace devhost::testing
