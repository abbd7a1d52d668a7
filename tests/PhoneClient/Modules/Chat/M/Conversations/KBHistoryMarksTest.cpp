#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Runtime.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

using chat::store::BGStore;

constexpr const char* kMarkRoom = "1000000110000002";
constexpr const char* kMarkOther = "1000000110000003";

void storeIds(const std::string& room, const std::vector<int>& ids) {
    auto c = alloc<KBMSGConversation>();
    c->chatroom = room;
    for (int id : ids) {
        auto m = alloc<KBMsgListItemModel>();
        m->msg_id = std::to_string(id);
        m->chatroom = room;
        m->sender = "10000002";
        m->msg_type = "msg";
        m->msg = "m" + std::to_string(id);
        m->time = 1768442400000.0 + id;
        ASSERT_TRUE(c->insertMessage(*m)) << id;
    }
}

class KBHistoryMarksTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

KBHistoryMarks::Walk completeWalk(const std::string& room, int64_t top) {
    auto walk = KBHistoryMarks::walkStarting(room, top);
    KBHistoryMarks::walkCompleted(walk, top);
    return walk;
}

// A store written before marks existed: rows stored then are taken as whole
// history, rows stored after the engine began keeping marks are not.
TEST_F(KBHistoryMarksTest, AnOlderStoreRecoversItsMarkFromRowsStoredBeforeMarksBegan) {
    storeIds(kMarkRoom, {5, 9, 7});
    platform::testing::advance(1);
    KBHistoryMarks::prepare();
    platform::testing::advance(1);
    storeIds(kMarkRoom, {40, 41});  // pushed by this process: may lie above a hole
    storeIds(kMarkOther, {3});
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 9);
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkOther), 0);
    // Kept: later rows do not move a recovered mark.
    storeIds(kMarkRoom, {42});
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 9);
}

// The same, prepared in the background as the launch does: the moment
// that tells old rows from new is taken at the call, and the main thread
// does not touch the store for it.
TEST_F(KBHistoryMarksTest, PreparedInTheBackgroundTheMomentIsTakenAtTheCall) {
    storeIds(kMarkRoom, {5, 9, 7});
    BGStore::closeShared();
    platform::testing::advance(1);
    std::vector<std::string> mainUses;
    BGStore::setMainThreadUseHook([&](const char* what) { mainUses.emplace_back(what); });
    KBHistoryMarks::prepareAsync();
    BGStore::setMainThreadUseHook({});
    EXPECT_TRUE(mainUses.empty());
    platform::testing::advance(1);
    // Possibly before the background read has run.
    storeIds(kMarkRoom, {40, 41});
    platform::testing::runUntilIdle();
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 9);
}

TEST_F(KBHistoryMarksTest, AFreshStoreStartsEveryRoomAtZero) {
    KBHistoryMarks::prepare();
    platform::testing::advance(1);
    storeIds(kMarkRoom, {1, 2, 3});
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 0);
    EXPECT_EQ(KBHistoryMarks::markFor(""), 0);
}

// What moves the mark, and what must not.
TEST_F(KBHistoryMarksTest, OnlyCompletedWalksAndLiveRoomsMoveTheMark) {
    KBHistoryMarks::prepare();
    struct Step {
        const char* what;
        std::function<void()> act;
        int64_t mark;
        bool live;
    } steps[] = {
        {"a push on no connection", [] { KBHistoryMarks::received(kMarkRoom, 50); }, 0, false},
        {"a walk while offline", [] { completeWalk(kMarkRoom, 50); }, 50, false},
        {"connected; a push before any sync",
         [] {
             KBHistoryMarks::connectionChanged(true);
             KBHistoryMarks::received(kMarkRoom, 51);
         },
         50, false},
        {"a walk before the unread sync of this connection", [] { completeWalk(kMarkRoom, 51); },
         51, false},
        {"the unread sync, then a walk",
         [] {
             KBHistoryMarks::unreadSynced(KBHistoryMarks::unreadSyncStarting());
             completeWalk(kMarkRoom, 52);
         },
         52, true},
        {"a push in the live room", [] { KBHistoryMarks::received(kMarkRoom, 60); }, 60, true},
        {"the socket drops", [] { KBHistoryMarks::connectionChanged(false); }, 60, false},
        {"pushes after reconnecting",
         [] {
             KBHistoryMarks::connectionChanged(true);
             KBHistoryMarks::received(kMarkRoom, 90);
         },
         60, false},
        {"an unread sync asked on the old connection",
         [] {
             const auto token = KBHistoryMarks::unreadSyncStarting();
             KBHistoryMarks::connectionChanged(false);
             KBHistoryMarks::connectionChanged(true);
             KBHistoryMarks::unreadSynced(token);
             completeWalk(kMarkRoom, 61);
         },
         61, false},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), step.mark) << step.what;
        EXPECT_EQ(KBHistoryMarks::isLive(kMarkRoom), step.live) << step.what;
    }
}

// A walk's mark is stored with the room: a new process finds it.
TEST_F(KBHistoryMarksTest, ACompletedWalksMarkSurvivesARestart) {
    KBHistoryMarks::prepare();
    completeWalk(kMarkRoom, 77);
    BGStore::closeShared();
    platform::Runtime::current().clear();
    KBHistoryMarks::prepare();
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 77);
    EXPECT_FALSE(KBHistoryMarks::isLive(kMarkRoom));
}

}  // namespace

// What a live room received is kept too, so after a kill the next walk
// goes no deeper than the messages missed; what came after a push that was
// not live (a room behind) is not.
TEST_F(KBHistoryMarksTest, ALiveRoomsPushesSurviveARestart) {
    KBHistoryMarks::prepare();
    KBHistoryMarks::connectionChanged(true);
    KBHistoryMarks::unreadSynced(KBHistoryMarks::unreadSyncStarting());
    completeWalk(kMarkRoom, 10);
    ASSERT_TRUE(KBHistoryMarks::isLive(kMarkRoom));
    for (int id = 11; id <= 40; ++id) KBHistoryMarks::received(kMarkRoom, id);
    KBHistoryMarks::received(kMarkOther, 99);  // not live: never walked
    // The mark's writes are queued behind the rows; they end with the last.
    auto storedMark = [] {
        chat::store::BGQuery q;
        q.where = {{"chatroom", std::string(kMarkRoom)}};
        auto rows = BGStore::shared()->query(KBHistoryMarkModel::kTable,
                                             KBHistoryMarkModel::classInfo(), q);
        auto row =
            rows.empty() ? nullptr : std::dynamic_pointer_cast<KBHistoryMarkModel>(rows[0].record);
        return row ? row->mark.value_or("") : std::string();
    };
    EXPECT_TRUE(platform::testing::waitFor([&] { return storedMark() == "40"; }));

    BGStore::closeShared();
    platform::Runtime::current().clear();
    KBHistoryMarks::prepare();
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkRoom), 40);
    EXPECT_EQ(KBHistoryMarks::markFor(kMarkOther), 0);
}
