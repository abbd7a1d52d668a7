// A host with friends, blocks, groups and a few people in each relation, for
// the messaging and contact-list tests, with small helpers to send, list and
// read frames.
#pragma once

#include "devhost/DevhostFixture.h"
#include "devhost/WsClient.h"

#include <memory>
#include <string>

namespace devhost::testing {

inline constexpr const char* kAlice = "10000001";
inline constexpr const char* kBob = "10000002";
inline constexpr const char* kCarol = "10000003";
inline constexpr const char* kDave = "10000004";
inline constexpr const char* kErin = "10000005";
inline constexpr const char* kFrank = "10000006";
inline constexpr const char* kAliceBob = "1000000110000002";
inline constexpr const char* kBobCarol = "1000000210000003";
inline constexpr const char* kGroup = "2000000001";
inline constexpr const char* kMutedGroup = "2000000002";

// Alice–Bob and Alice–Carol are friends, Bob–Carol not; Alice blocks her
// friend Erin; only Frank still lists Alice (she deleted him). Group
// 2000000001: Alice owner, Carol admin, Bob member "小鲍". Group 2000000002:
// Alice owner, Carol admin, Bob member — Bob and Carol muted.
inline Json chatSeed() {
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "history_page_size": 3,
                 "limits": {"msg_content_max": "10"}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice", "user_sex": "2"},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "note": "hi", "user_area": "广东/深圳"},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol"},
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Erin"},
      {"user_id": "10000006", "zv_id": "M000000006", "user_name": "Frank"}
    ],
    "friends": [
      {"a": "10000001", "b": "10000002", "a_alias": "老鲍", "a_top": "1", "b_mute": "1"},
      {"a": "10000001", "b": "10000003"},
      {"a": "10000001", "b": "10000005"},
      {"owner": "10000006", "friend": "10000001"}
    ],
    "blocks": [{"owner": "10000001", "target": "10000005"}],
    "groups": [
      {"group_id": "2000000001", "group_no": "600001", "group_name": "开发群",
       "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3", "member_alias": "小鲍"},
                   {"user_id": "10000003", "role": "2"}]},
      {"group_id": "2000000002", "group_no": "600002", "group_name": "禁言群",
       "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000003", "role": "2"},
                   {"user_id": "10000002", "role": "3"}],
       "ban_list": ["10000002", "10000003"]}
    ]
  })");
}

class ChatTest : public DevhostTest {
  protected:
    void SetUp() override {
        startWith(chatSeed());
        for (const char* id : {kAlice, kBob, kCarol, kDave, kErin, kFrank})
            tokens_[id] = sessionFor(id);
    }

    const std::string& token(const std::string& userId) { return tokens_[userId]; }

    // The reply of a call as the user; an unreadable reply is an empty object.
    Json call(const std::string& userId, const std::string& path, const Json& params) {
        HttpResult r = post(path, Json{{"d", params}}, token(userId));
        EXPECT_EQ(r.status, 200) << path << " " << r.body;
        return json(r);
    }

    Json send(const std::string& userId, const std::string& room, const std::string& text,
              const std::string& uuid = "", const std::string& type = "msg") {
        return call(userId, "/api/srvc/v2/msgSend",
                    Json{{"msg_type", type}, {"msg", text}, {"chatroom", room}, {"uuid", uuid}});
    }

    // Sends a text and answers its new id.
    std::string sent(const std::string& userId, const std::string& room, const std::string& text) {
        Json r = send(userId, room, text);
        EXPECT_EQ(r["s"], "1") << r.dump();
        return r["d"].value("msg_id", "");
    }

    Json history(const std::string& userId, const std::string& room, const std::string& anchor) {
        return call(userId, "/api/srvc/v2/msgListGet",
                    Json{{"chatroom", room}, {"msg_id", anchor}});
    }

    std::unique_ptr<WsClient> socket(const std::string& userId) {
        auto ws = std::make_unique<WsClient>(server_->port(), "/ws/v3?token=" + token(userId));
        EXPECT_EQ(ws->status(), 101);
        return ws;
    }

    // The next frame on the socket as JSON; null when something else came.
    static Json frame(WsClient& ws) {
        WsEvent e = ws.next();
        if (e.kind != WsEvent::Kind::Frame) return nullptr;
        return Json::parse(e.text, nullptr, false);
    }

    std::map<std::string, std::string> tokens_;
};

// The ids of a list of records, in order.
inline std::vector<std::string> ids(const Json& rows, const char* key) {
    std::vector<std::string> out;
    if (rows.is_array())
        for (const Json& r : rows) out.push_back(r.value(key, ""));
    return out;
}

}  // namespace devhost::testing
