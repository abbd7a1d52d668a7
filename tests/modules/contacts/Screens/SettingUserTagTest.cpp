// A friend's tags chooser against the local service host: chips for the
// friend's tags and every cached tag, toggling, a new tag typed and
// "完成" making it once and sending only what changed.
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/Screens/ZVContactsInstall.h"
#include "modules/contacts/Screens/ZVSettingUserTagVc.h"
#include "tests/modules/me/MeFixture.h"

namespace {

// Opens the tags chooser for Eve, changes her tags and follows the result from the chips to the
// host and back through the callback. Eve starts with T1 and Grace with T2, so one chip is chosen
// and one is free to add. The single test is one long sequence: toggle a tag, type a new one, have
// the first save refused, then save again. Each stage relies on the state the one before it left.
devhost::Json chooserSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"},
      {"user_id": "10000007", "zv_id": "M000000007", "user_name": "Grace"}
    ],
    "friends": [{"a": "10000004", "b": "10000005"}, {"a": "10000004", "b": "10000007"}],
    "tags": [{"owner": "10000004", "tag_id": "T1", "tag_name": "徒步队友", "members": ["10000005"]},
             {"owner": "10000004", "tag_id": "T2", "tag_name": "家人", "members": ["10000007"]}]
  })");
}

class SettingUserTagTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(chooserSeed());
        startWindow();
        ZVContactsScreens::install();
    }
    // Keyed by name, so two tags with the same name would collapse into one entry. That is why the
    // test also counts the tagCreate requests.
    std::map<std::string, std::vector<std::string>> hostTags() {
        std::map<std::string, std::vector<std::string>> out;
        server_->withState([&](devhost::State& st) {
            for (const auto& t : st.tags) out[t.tag_name] = t.members;
        });
        return out;
    }
    // A bar follows each title, and chips in the chosen row carry " X" after the name, as in "徒步队友
    // X|".
    static std::string titles(const std::vector<Ref<UIButton>>& chips) {
        std::string out;
        for (const auto& c : chips) out += c->titleLabel()->text() + "|";
        return out;
    }
};

TEST_F(SettingUserTagTest, ChooseATagTypeANewOneAndSendOnlyTheChange) {
    // The caller hands in the friend's present tags; id and name must match T1 in the seed.
    auto eveTag = alloc<ZVTagListItemModel>();
    eveTag->tag_id = "T1";
    eveTag->tag_name = "徒步队友";
    ZVOpeners::Records returned;
    int calls = 0;
    ZVOpeners::shared().ZVSettingUserTagVc.pushFromVC(home, {eveTag}, "10000005",
                                                      [&](const ZVOpeners::Records& tags) {
                                                          ++calls;
                                                          returned = tags;
                                                      });
    auto vc = std::dynamic_pointer_cast<ZVSettingUserTagVc>(nav->topViewController());
    ASSERT_TRUE(vc);
    // Both seeded tags have to arrive before chips are addressed by index, where 1 means 家人.
    ASSERT_TRUE(waitUntil([&] { return vc->allChips().size() == 2; }));
    settle();
    EXPECT_TRUE(shows("设置标签"));
    EXPECT_EQ(titles(vc->chosenChips()), "徒步队友 X|");
    EXPECT_EQ(titles(vc->allChips()), "徒步队友|家人|");

    // A grey tag tapped twice leaves the choice as it was; once, it is chosen.
    vc->allTagActioin(1);
    vc->allTagActioin(1);
    EXPECT_EQ(titles(vc->chosenChips()), "徒步队友 X|");
    vc->allTagActioin(1);
    EXPECT_EQ(titles(vc->chosenChips()), "徒步队友 X|家人 X|");
    screenshot("contacts-setting-user-tag.png");

    // The new tag is made once, even when the update is refused and "完成"
    // is tapped again.
    vc->textFileld()->setText("新标签");
    // The fault is not withdrawn before the second attempt, which is expected to succeed, so it
    // must spend itself on one request.
    fault("/api/srvc/v1/friendTagUpdate", {{"reply", {{"s", "-1"}, {"m", "稍后再试"}}}});
    clearLog();
    vc->rightButtonClicked();
    // Both conditions are needed: the screen may not be busy yet before the request goes out, and
    // the log fills before the answer has been handled.
    ASSERT_TRUE(
        waitUntil([&] { return !vc->busy() && !hostLog("/api/srvc/v1/friendTagUpdate").empty(); }));
    settle();
    EXPECT_EQ(calls, 0);
    // The field is emptied once the tag exists, even though the update failed, so the second tap
    // finds no name to create.
    EXPECT_EQ(vc->textFileld()->text(), "");
    vc->rightButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    settle();
    EXPECT_EQ(hostLog("/api/srvc/v1/tagCreate").size(), 1u);
    auto tags = hostTags();
    EXPECT_EQ(tags["新标签"], std::vector<std::string>{"10000005"});
    // Member order matters in this comparison: Grace was seeded first and Eve is appended.
    EXPECT_EQ(tags["家人"], (std::vector<std::string>{"10000007", "10000005"}));
    EXPECT_EQ(tags["徒步队友"], std::vector<std::string>{"10000005"});
    // Asserted before indexing: the tag she had, 家人 and the new one, which comes last.
    ASSERT_EQ(returned.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<ZVTagListItemModel>(returned[2])->tag_name, "新标签");
    EXPECT_EQ(nav->topViewController(), home);
}

}  // namespace
