// The shared sticker list against the host: the request's fields, the
// first 20 of the server's order, failures keeping the list, one request in
// flight however many panels ask, and a change during a load answered by
// one more load.
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionList.h"

#include "Foundation/NSNotificationCenter.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/StickerTestSupport.h"

namespace chatbartest {
namespace {

class ExpressionListTest : public StickerTest {
  public:
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : KBExpressionList::shared()->list())
            out.push_back(m->file_key.value_or(""));
        return out;
    }
    // Loads and waits (real time) until the list has answered `loads` times.
    bool loadAndWait(int loads = 1) {
        const int target = heard + loads;
        KBExpressionList::shared()->load();
        return platform::testing::waitFor(
            [&] { return heard >= target && !KBExpressionList::shared()->isLoading(); });
    }
    int heard = 0;
    NotificationToken token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kKBExpressionListDidLoadNotification, nullptr, nullptr,
        [this](const NSNotification&) { ++heard; });
};

TEST_F(ExpressionListTest, TheRequestAsksForTheFirstTwentyOfTheOwner) {
    const auto given = giveStickers(25);
    ASSERT_TRUE(loadAndWait());
    const auto sent = listRequests();
    ASSERT_EQ(sent.size(), 1u);
    // Every field as the service expects it, "t" sent empty.
    EXPECT_NE(sent[0].find("type=user_sticker"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("owner=10000004"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("offset=0"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("limit=20"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("t="), std::string::npos) << sent[0];
    EXPECT_EQ(sent[0].find("msg_type"), std::string::npos) << sent[0];
    EXPECT_EQ(keys(), std::vector<std::string>(given.begin(), given.begin() + 20));
    const auto& first = KBExpressionList::shared()->list().front();
    EXPECT_EQ(first->state, 1);
    EXPECT_TRUE(first->updated_at);
}

TEST_F(ExpressionListTest, AFailedOrRefusedLoadKeepsTheListAndStillAnnouncesIt) {
    const auto given = giveStickers(3);
    ASSERT_TRUE(loadAndWait());
    ASSERT_EQ(keys(), given);
    giveStickers(2);
    failLists();
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(keys(), given);
    // A refusal ("s" other than "1") changes nothing either.
    server_->withState([&](devhost::State& st) {
        st.faults.push_back(devhost::FaultRule{
            "GET", "/api/file/v2/list", "", "", 1,
            devhost::Json{
                {"reply",
                 {{"s", "0"}, {"m", "noPermission"}, {"d", {{"list", devhost::Json::array()}}}}}}});
    });
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(keys(), given);
    ASSERT_TRUE(loadAndWait());
    EXPECT_EQ(keys().size(), 5u);
}

TEST_F(ExpressionListTest, OneRequestInFlightForEveryPanelAndOneMoreForAChangeDuringIt) {
    giveStickers(4);
    // Three panels ask in one turn: one request.
    for (int i = 0; i < 3; ++i) KBExpressionList::shared()->load();
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return heard >= 1 && !KBExpressionList::shared()->isLoading(); }));
    platform::testing::runUntilIdle();
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_EQ(keys().size(), 4u);

    // A change while a slow answer is on its way: that answer is shown, and
    // exactly one more request brings the change.
    delayLists(400);
    KBExpressionList::shared()->load();
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return KBExpressionList::shared()->isLoading(); }));
    giveStickers(1);
    for (int i = 0; i < 3; ++i) KBExpressionList::shared()->load();
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return heard >= 3 && !KBExpressionList::shared()->isLoading(); }));
    platform::testing::runUntilIdle();
    EXPECT_EQ(listRequests().size(), 3u);
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(keys().size(), 5u);
}

}  // namespace
}  // namespace chatbartest
