// The engine's tuned numbers, pinned: a change to any of them is a decision
// that shows up here, not a silent drift.
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"

namespace {

// The expected values are written as plain numbers, not taken from the constants, so changing a
// constant fails here until its row is changed as well.
TEST(KBChatEngineDefaultsTest, Pinned) {
    struct Case {
        const char* what;
        // Counts and sizes are converted to double to share one table. Whole numbers this small,
        // such as 64 * 1024 = 65536, are held exactly, so plain equality is enough.
        double value, pinned;
    } cases[] = {
        {"heartbeat period, s", KBMessage::kHeartBeatInterval, 30},
        {"offline probe period, s", KBMessage::kNetworkTestingInterval, 1},
        {"longest reconnect delay, s", KBMessage::kMaxReConnectTime, 1024},
        {"history page the service answers, rows", double(KBChatSync::kHistoryPageSize), 20},
        {"history pages per synchronisation, at most", double(KBChatSync::kMaxHistoryPages), 500},
        {"stored content per message, bytes", double(kKBMsgContentMaxBytes), 64 * 1024},
        {"digits of a message id, at most", double(kKBMsgIdMaxDigits), 20},
        {"recalls kept for messages not yet stored", double(KBPendingRecalls::kCapacity), 256},
    };
    // EXPECT rather than ASSERT, so one run reports every number that moved.
    for (const auto& c : cases) EXPECT_EQ(c.value, c.pinned) << c.what;
}

}  // namespace
