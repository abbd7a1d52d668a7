// The page behind a group's guest link: open to anyone, naming only a group
// whose guest link is on, with the name escaped as HTML.
#include "devhost/DevhostFixture.h"

namespace devhost::testing {
namespace {

// The groups differ only in name and guest-link flag: on, on with a name made of HTML characters,
// off, and not given. The last one has no flags object, so whatever the host assumes by default
// decides its page. All belong to the same user, so ownership plays no part in the results.
Json pageSeed() {
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [{"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice"}],
    "groups": [
      {"group_id": "2000000001", "group_name": "周末徒步", "flags": {"is_allow_share": "1"},
       "members": [{"user_id": "10000001", "role": "1"}]},
      {"group_id": "2000000002", "group_name": "<script>alert('x')</script> & \"co\"",
       "flags": {"is_allow_share": "1"}, "members": [{"user_id": "10000001", "role": "1"}]},
      {"group_id": "2000000003", "group_name": "私密群", "flags": {"is_allow_share": "0"},
       "members": [{"user_id": "10000001", "role": "1"}]},
      {"group_id": "2000000004", "group_name": "默认群",
       "members": [{"user_id": "10000001", "role": "1"}]}
    ]
  })");
}

class GroupPageTest : public DevhostTest {
  protected:
    void SetUp() override { startWith(pageSeed()); }
    // The link exactly as the client builds it, without the host.
    static std::string link(const std::string& id) {
        // The in-app route is percent-encoded once so that it travels as the single query value
        // path. For id 2000000001 it decodes to chat?guest&group_id=2000000001. With a bare & the
        // outer query would split there and group_id would no longer belong to path.
        return "/zv?path=chat%3Fguest%26group_id%3D" + id;
    }
};

TEST_F(GroupPageTest, NamesOnlyAGroupWhoseGuestLinkIsOn) {
    struct Case {
        // Becomes the trace text, so a failing row is named in the output.
        const char* what;
        std::string target;
        int status;
        const char* contains;  // in the body
        const char* mustNotContain;
    };
    // Rows answered 404 must show the same "群不存在" text whether the group is unknown or merely not
    // shared, and must not leak a real name. Rows answered 200 must not carry that text.
    const Case cases[] = {
        {"shared group", link("2000000001"), 200, "<title>周末徒步</title>", "群不存在"},
        {"hostile name is escaped", link("2000000002"), 200,
         "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;co&quot;", "<script>"},
        {"share switched off", link("2000000003"), 404, "群不存在", "私密群"},
        {"the host's default flags", link("2000000004"), 200, "<h1>默认群</h1>", "群不存在"},
        {"unknown group", link("2999999999"), 404, "群不存在", "周末徒步"},
        {"no group id", link(""), 404, "群不存在", "周末徒步"},
        {"not a guest route", "/zv?path=chat%3Fgroup_id%3D2000000001", 404, "群不存在", "周末徒步"},
        {"other in-app route", "/zv?path=me%3Fguest%26group_id%3D2000000001", 404, "群不存在",
         "周末徒步"},
        {"no path at all", "/zv", 404, "群不存在", "周末徒步"},
        {"malformed escape", "/zv?path=chat%3Fguest%26group_id%3D%zz", 404, "群不存在", "周末徒步"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A browser sends none of the app's headers and no session.
        HttpResult r = client().send("GET", c.target);
        // Without a reply the status and body mean nothing, so the test stops here instead of
        // reporting failures that follow from it.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
        EXPECT_NE(r.body.find(c.contains), std::string::npos) << r.body;
        EXPECT_EQ(r.body.find(c.mustNotContain), std::string::npos) << r.body;
    }
}

TEST_F(GroupPageTest, FollowsTheShareSwitchAndDismissal) {
    const std::string token = sessionFor("10000001");
    auto status = [&](const std::string& id) { return client().send("GET", link(id)).status; };
    // Checked first so that the 200 below can only come from the switch.
    ASSERT_EQ(status("2000000003"), 404);
    Json on =
        Json::parse(post("/api/srvc/v1/groupPrivateUpdate",
                         Json{{"d", {{"group_id", "2000000003"}, {"is_allow_share", "1"}}}}, token)
                        .body);
    ASSERT_EQ(on["s"], "1") << on;
    EXPECT_EQ(status("2000000003"), 200);
    Json left = Json::parse(
        post("/api/srvc/v1/groupLeave", Json{{"d", {{"group_id", "2000000001"}}}}, token).body);
    ASSERT_EQ(left["s"], "1") << left;
    // Alice owns the group, so her leaving dismisses it. Its share flag was still on, which shows
    // that the flag alone does not keep the page open.
    EXPECT_EQ(status("2000000001"), 404);
}

}  // namespace
}  // namespace devhost::testing
