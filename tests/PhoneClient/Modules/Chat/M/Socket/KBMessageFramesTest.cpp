// Pushed chat frames through the socket's dispatcher into the real store:
// the stored row, the display message the receivers get, recalls, the
// new-message sound, notice codes and frames that must be dropped.
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

using chat::store::BGStore;

const std::string kMe = "10000001";
const std::string kBob = "10000002";
// A room of two people is named by both user ids joined together, here 10000001 followed by
// 10000002. Groups have an id of their own.
const std::string kPair = "1000000110000002";
const std::string kFramesGroup = "2000000001";
const std::string kMutedGroup = "2000000009";

// Stands in for the signed-in user. Messages from kMe count as the user's own and those from kBob
// as someone else's, which decides the owner and the sound. The API host is on the local machine,
// so no real server is contacted.
class Context : public KBChatContext {
  public:
    std::string ownUserId() const override { return kMe; }
    std::string ownUserName() const override { return "Alice"; }
    std::string apiHost() const override { return "http://127.0.0.1:1"; }
};

// Keeps each delivered object in order of arrival, so tests can check both how often a receiver
// was called and what it was given last.
struct Recorder : KBMSGMessageDelegate {
    std::vector<Ref<NSObject>> received;
    void onReceiveMessage(const Ref<NSObject>& message) override { received.push_back(message); }
    Ref<KBChatBaseMessage> last() const {
        // Calling back() on an empty vector is undefined, hence the check first. The cast also
        // gives null when the object is not a display message, so callers assert the result before
        // using it.
        return received.empty() ? nullptr
                                : std::dynamic_pointer_cast<KBChatBaseMessage>(received.back());
    }
};

// A complete, valid text frame that tests then damage one field at a time. The times are the same
// in all frames, so tests tell messages apart by room and msg_id. The display name follows the
// sender.
JsonValue frame(const std::string& room, const std::string& msgId, const std::string& sender,
                const std::string& type, const std::string& msg) {
    return JsonValue{{"p", "msgSend"},
                     {"msg_id", msgId},
                     {"sender", sender},
                     {"chatroom", room},
                     {"msg_type", type},
                     {"msg", msg},
                     {"time", 1767225600123.0},
                     {"t", 1767225600123.0},
                     {"uuid", "ios" + room + "1767225600001"},
                     {"name", sender == kMe ? "Alice" : "Bob"},
                     {"role", ""},
                     {"ref_g", ""},
                     {"at_uids", JsonValue::array()},
                     {"del", ""},
                     {"del_by", ""}};
}

// Takes the frame by value, so the caller's original stays usable. Room and msg_id are left alone
// because they are what ties the recall to the message it withdraws.
JsonValue recallOf(JsonValue original, const std::string& by) {
    original["p"] = "msgRecall";
    original["del"] = "1";
    original["del_by"] = by;
    return original;
}

// Runs frames through the shared socket object into the store, with one receiver for all rooms
// (tab_), a record of posted notifications and a log capture. Counts in posted_ and tab_ add up
// during a test, so tests clear them or compare with an earlier size.
class KBMessageFramesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KBChatContext::setShared(std::make_shared<Context>());
        // The cached group list: one group muted.
        auto groups = alloc<ZVGroupListArarryModel>();
        for (const auto& [id, mute] :
             std::map<std::string, std::string>{{kFramesGroup, "0"}, {kMutedGroup, "1"}}) {
            auto g = alloc<ZVGroupListModel>();
            g->group_id = id;
            g->group_name = "G" + id;
            g->status = "1";
            g->is_mute = mute;
            groups->dataAr.push_back(g);
        }
        // Saving makes the list available to code that does not hold this object. The sound test
        // relies on it, since the handler must find there that kMutedGroup is muted.
        groups->saveData();

        installMessageFrameHandler();
        // Every notification the tests count has to be listed here. One that is not observed would
        // always count as zero, and a test expecting none would pass for the wrong reason.
        for (const char* name : {kVoicePlay, kChangeFriends, kChangeGroup})
            observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                name, nullptr, nullptr,
                [this](const NSNotification& n) { posted_.push_back(n.name); }));
        // Registered without a conversation, so tab_ hears the frames of every room, unlike the
        // chat screens that tests register for a single room.
        KBMessage::shared()->addDelegate(tab_, std::nullopt);
    }

    void TearDown() override {
        // The observer blocks write to posted_ through this. Members are destroyed in reverse
        // order, so posted_ would go before observers_ if the tokens were not dropped here first.
        observers_.clear();
        KBChatContext::setShared(nullptr);
    }

    // Sends the frame as text, the way it comes from the socket, so parsing is part of every test.
    static void push(const JsonValue& f) { KBMessage::shared()->didReceiveMessage(f.dump()); }

    static Ref<KBMsgListItemModel> stored(const std::string& room, const std::string& msgId) {
        return KBMSGConversation::conversationWithTarget(room)->loadMessageWithId(msgId);
    }

    static int64_t rows(const std::string& room) {
        // A count that could not be taken shows as -1 and so cannot be mistaken for a room with no
        // rows.
        return BGStore::shared()->count("BG_" + room).value_or(-1);
    }

    int count(const std::string& name) const {
        return static_cast<int>(std::count(posted_.begin(), posted_.end(), name));
    }

    // Declared first so that it is set up before the other members and torn down after them.
    platform::testing::Harness harness_;
    kits::testing::LogCapture logs_;
    std::shared_ptr<Recorder> tab_ = std::make_shared<Recorder>();
    std::vector<NotificationToken> observers_;
    std::vector<std::string> posted_;
};

TEST_F(KBMessageFramesTest, TextFrameIsStoredConvertedAndReachesTheScreensOfItsRoom) {
    auto open = std::make_shared<Recorder>();
    // The room given here is the filter. This receiver must get the same message as tab_, while
    // the one registered further down for another room must get nothing.
    KBMessage::shared()->addDelegate(open, KBMSGRegisteredConversation{1, kPair});

    push(frame(kPair, "1042", kBob, "msg", "你好"));

    auto row = stored(kPair, "1042");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msg, "你好");
    EXPECT_EQ(row->sender, kBob);
    EXPECT_EQ(row->chatroom, kPair);
    EXPECT_EQ(row->msg_type, "msg");
    EXPECT_EQ(row->p, "msgSend");
    EXPECT_EQ(row->uuid, "ios" + kPair + "1767225600001");
    EXPECT_EQ(row->time, 1767225600123.0);

    for (const auto& receiver : {tab_, open}) {
        ASSERT_EQ(receiver->received.size(), 1u);
        auto shown = receiver->last();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->type, KBChatMessageTypeText);
        EXPECT_EQ(shown->content, "你好");
        EXPECT_EQ(shown->msgID, "1042");
        // The sender is kBob, not the id returned by the context, so the message is shown as
        // another person's.
        EXPECT_EQ(shown->owner, KBChatMessageOwnerOther);
        EXPECT_EQ(shown->chatRoom, kPair);
    }
    // Two receivers were told, yet the sound is posted once: it belongs to the frame, not to each
    // receiver.
    EXPECT_EQ(count(kVoicePlay), 1);

    // A chat screen of another room hears nothing of this room.
    auto other = std::make_shared<Recorder>();
    KBMessage::shared()->addDelegate(other, KBMSGRegisteredConversation{2, kFramesGroup});
    push(frame(kPair, "1043", kBob, "msg", "again"));
    EXPECT_TRUE(other->received.empty());
    EXPECT_EQ(tab_->received.size(), 2u);
}

TEST_F(KBMessageFramesTest, AFramePushedTwiceLeavesOneRowAndKeepsTheFirst) {
    push(frame(kFramesGroup, "7", kBob, "msg", "first"));
    // Same room and msg_id but another text, so the row shows which of the two was kept. The store
    // refuses the second, yet delivery does not depend on that.
    push(frame(kFramesGroup, "7", kBob, "msg", "second"));
    EXPECT_EQ(rows(kFramesGroup), 1);
    EXPECT_EQ(stored(kFramesGroup, "7")->msg, "first");
    // Receivers hear both pushes; the screen replaces by message id.
    EXPECT_EQ(tab_->received.size(), 2u);
}

TEST_F(KBMessageFramesTest, RecallSwapsTheStoredMessageAndShowsTheNotice) {
    auto open = std::make_shared<Recorder>();
    KBMessage::shared()->addDelegate(open, KBMSGRegisteredConversation{1, kPair});
    const auto original = frame(kPair, "1042", kBob, "msg", "你好");
    push(original);
    // Forgets the sound of the original message, so the count at the end belongs to the recall
    // alone.
    posted_.clear();

    push(recallOf(original, kBob));

    // The recall changes the existing row instead of adding one, so the room still has a single
    // row under the same id.
    EXPECT_EQ(rows(kPair), 1);
    auto row = stored(kPair, "1042");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->del, "1");
    EXPECT_EQ(row->del_by, kBob);
    EXPECT_EQ(row->p, "msgRecall");

    ASSERT_EQ(open->received.size(), 2u);
    auto shown = open->last();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->msgID, "1042");  // the screen replaces the bubble in place
    EXPECT_EQ(shown->type, KBChatMessageTypeSystem);
    // The notice reads "Bob recalled a message". It takes the place of the original text on
    // screen.
    EXPECT_EQ(shown->content, "Bob撤回了一条消息");
    // A recall by someone else plays the sound as a new message does.
    EXPECT_EQ(count(kVoicePlay), 1);
}

TEST_F(KBMessageFramesTest, RecallOfAMessageOrRoomNotHeldIsIgnored) {
    // Gives the group one stored message, so the first case fails only on the id and not on an
    // unknown room. What this push itself caused is cleared before the cases run.
    push(frame(kFramesGroup, "5", kBob, "msg", "kept"));
    tab_->received.clear();
    posted_.clear();

    struct Case {
        const char* what;
        std::string room, msgId;
    } cases[] = {
        {"message not stored", kFramesGroup, "6"},
        {"room never seen", "2000000077", "5"},
        {"no message id", kFramesGroup, ""},
    };
    for (const auto& c : cases) {
        auto f = recallOf(frame(c.room, c.msgId, kBob, "msg", "x"), kBob);
        // An empty id in the table stands for a frame without the key, not for one with an empty
        // string.
        if (c.msgId.empty()) f.erase("msg_id");
        push(f);
        EXPECT_TRUE(tab_->received.empty()) << c.what;
        EXPECT_TRUE(posted_.empty()) << c.what;
    }
    EXPECT_EQ(rows(kFramesGroup), 1);
    // Still the empty mark the frame carried: not recalled.
    EXPECT_EQ(stored(kFramesGroup, "5")->del, std::optional<std::string>(""));
    // The refused recall must not leave a row behind in a room that was never seen.
    EXPECT_EQ(rows("2000000077"), 0);
    EXPECT_FALSE(logs_.texts(kits::LogFlag::Warning).empty());
}

// Checks that the sound depends on sender and room, while storing and delivery do not. A muted
// group silences everyone, and the user's own messages are silent everywhere.
TEST_F(KBMessageFramesTest, NewMessageSoundUnlessFromTheUserOrMuted) {
    struct Case {
        const char* what;
        std::string room, sender;
        int sounds;
    } cases[] = {
        {"from a friend", kPair, kBob, 1},
        {"from the user", kPair, kMe, 0},
        {"into a group", kFramesGroup, kBob, 1},
        {"into a muted group", kMutedGroup, kBob, 0},
        {"own message into a muted group", kMutedGroup, kMe, 0},
    };
    int id = 100;
    for (const auto& c : cases) {
        posted_.clear();
        const auto before = tab_->received.size();
        // The id grows before each use, giving 101 to 105. A repeated id in the same room would be
        // taken for a message already stored.
        push(frame(c.room, std::to_string(++id), c.sender, "msg", "hi"));
        EXPECT_EQ(count(kVoicePlay), c.sounds) << c.what;
        // Stored and dispatched either way.
        EXPECT_TRUE(stored(c.room, std::to_string(id))) << c.what;
        EXPECT_EQ(tab_->received.size(), before + 1) << c.what;
    }
}

TEST_F(KBMessageFramesTest, NoticeCodesPostTheirNotifications) {
    struct Case {
        std::string code;
        // Holds one of the notification constants themselves, so comparing the pointers below is
        // enough. A nullptr equals neither constant, and both counts are then expected to be zero.
        const char* expected;  // nullptr: none
    } cases[] = {
        {"alreadyFriends", kChangeFriends}, {"groupMembersSub", kChangeGroup},
        {"updateGroupName", kChangeGroup},  {"groupLeave", kChangeGroup},
        {"addGroupMembers", kChangeGroup},  {"somethingElse", nullptr},
    };
    int id = 200;
    for (const auto& c : cases) {
        posted_.clear();
        const auto before = tab_->received.size();
        // The code travels as JSON text inside msg, for example {"m":"groupLeave"}, so the handler
        // has to parse the body a second time to find it.
        push(frame(kFramesGroup, std::to_string(++id), kBob, "notice", JsonValue{{"m", c.code}}.dump()));
        EXPECT_EQ(count(kChangeFriends), c.expected == kChangeFriends ? 1 : 0) << c.code;
        EXPECT_EQ(count(kChangeGroup), c.expected == kChangeGroup ? 1 : 0) << c.code;
        // The sound is played for notices too, even when the code is unknown. A code adds its own
        // notification and replaces nothing.
        EXPECT_EQ(count(kVoicePlay), 1) << c.code;
        EXPECT_EQ(tab_->received.size(), before + 1) << c.code;
    }
    // A notice body that is not JSON posts no code notification.
    posted_.clear();
    push(frame(kFramesGroup, "299", kBob, "notice", "not json"));
    EXPECT_EQ(count(kChangeGroup) + count(kChangeFriends), 0);
}

// A notice body of another shape than an object is read through the checked
// operations: no code notification, one error entry naming the body's kind,
// and the frame otherwise handled as any notice (stored, sound played).
TEST_F(KBMessageFramesTest, NoticeBodiesOfAnotherShapeAskForNothingAndWriteTheirEntry) {
    struct Case {
        JsonValue body;
        // Only a body that is an array leaves an entry, even when it wraps a well-formed notice.
        // In an object, an m of the wrong type or a missing m is passed over without an error.
        const char* entry;  // nullptr: none
    } cases[] = {
        {JsonValue::array({"alreadyFriends"}), "[NSArray objectForKey:]"},
        {JsonValue::array({JsonValue{{"m", "groupLeave"}}}), "[NSArray objectForKey:]"},
        {JsonValue{{"m", JsonValue::array({"alreadyFriends"})}}, nullptr},
        {JsonValue{{"m", JsonValue{{"m", "groupLeave"}}}}, nullptr},
        {JsonValue{{"code", "alreadyFriends"}}, nullptr},
    };
    int id = 600;
    for (const auto& c : cases) {
        posted_.clear();
        const std::string msgId = std::to_string(++id);
        // A fresh capture for each case, since the check below compares the complete list of
        // errors and entries of earlier cases would spoil it.
        kits::testing::LogCapture logs;
        EXPECT_NO_THROW(push(frame(kFramesGroup, msgId, kBob, "notice", c.body.dump()))) << c.body;
        EXPECT_EQ(count(kChangeGroup) + count(kChangeFriends), 0) << c.body;
        EXPECT_EQ(count(kVoicePlay), 1) << c.body;
        EXPECT_TRUE(stored(kFramesGroup, msgId)) << c.body;
        EXPECT_EQ(logs.texts(kits::LogFlag::Error),
                  c.entry ? std::vector<std::string>{c.entry} : std::vector<std::string>{})
            << c.body;
    }
}

TEST_F(KBMessageFramesTest, FramesWithoutAUsableRoomAreDropped) {
    struct Case {
        const char* what;
        // Null marks the case where the key is removed. Every other value, including the empty
        // string, is put into the frame as it stands.
        JsonValue room;  // null: key absent
    } cases[] = {
        {"quote and statement", "2000000001\"; DROP TABLE x; --"},
        {"path", "../2000000001"},
        {"space", "2000 000001"},
        {"too long", std::string(200, '1')},
        {"empty", ""},
        {"absent", nullptr},
        {"object", JsonValue{{"id", kFramesGroup}}},
        {"array", JsonValue{kFramesGroup}},
    };
    int id = 300;
    for (const auto& c : cases) {
        // Starts from a frame that is valid in everything else, with a new id each time, so the
        // room alone can be the reason it is dropped.
        auto f = frame(kFramesGroup, std::to_string(++id), kBob, "msg", "hi");
        if (c.room.is_null())
            f.erase("chatroom");
        else
            f["chatroom"] = c.room;
        push(f);
        EXPECT_TRUE(tab_->received.empty()) << c.what;
        EXPECT_TRUE(posted_.empty()) << c.what;
    }
    // Two of the cases carry the valid group id inside an object or an array. It must not be
    // picked out of there, so no table for that group may appear.
    EXPECT_FALSE(BGStore::shared()->tableExists("BG_" + kFramesGroup));
    // Each dropped frame writes exactly one error, so the total equals the number of cases.
    EXPECT_EQ(logs_.texts(kits::LogFlag::Error).size(), std::size(cases));
}

TEST_F(KBMessageFramesTest, FramesWithoutAMessageIdAreDropped) {
    struct Case {
        const char* what;
        JsonValue id;  // null: key absent
    } cases[] = {{"absent", nullptr},
                 {"empty", ""},
                 {"object", JsonValue{{"id", "1"}}},
                 {"array", JsonValue{"1"}}};
    for (const auto& c : cases) {
        auto f = frame(kFramesGroup, "x", kBob, "msg", "hi");
        if (c.id.is_null())
            f.erase("msg_id");
        else
            f["msg_id"] = c.id;
        // Pushed twice on purpose: a frame without a usable id must be dropped the second time as
        // well, not treated as a repeat of the first.
        push(f);
        push(f);
        EXPECT_TRUE(tab_->received.empty()) << c.what;
        EXPECT_TRUE(posted_.empty()) << c.what;
    }
    EXPECT_EQ(rows(kFramesGroup), 0);
}

TEST_F(KBMessageFramesTest, FieldsOfTheWrongTypeReadAsAbsent) {
    auto f = frame(kFramesGroup, "400", kBob, "msg", "hi");
    // Only these three fields have the wrong type. Each must read as not set, while the rest of
    // the message is still stored and delivered.
    f["name"] = JsonValue{{"nested", true}};
    f["role"] = JsonValue::array({"3"});
    f["time"] = "not a number";
    push(f);
    auto row = stored(kFramesGroup, "400");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msg, "hi");
    EXPECT_EQ(row->name, std::nullopt);
    EXPECT_EQ(row->role, std::nullopt);
    EXPECT_EQ(row->time, std::nullopt);
    EXPECT_EQ(tab_->received.size(), 1u);
}

TEST_F(KBMessageFramesTest, InstallingTwiceHandlesEachFrameOnce) {
    // SetUp has already installed the handler. A second handler beside the first would deliver the
    // frame twice and play two sounds, which the counts below would show.
    installMessageFrameHandler();
    push(frame(kFramesGroup, "500", kBob, "msg", "once"));
    EXPECT_EQ(tab_->received.size(), 1u);
    EXPECT_EQ(count(kVoicePlay), 1);
}

TEST_F(KBMessageFramesTest, LogsAboveDebugCarryIdsNeverText) {
    const std::string secretText = "my bank pin is 4321";
    const auto original = frame(kFramesGroup, "600", kBob, "msg", secretText);
    // The four pushes take different ways through the handler: a new message, a repeat, a recall
    // that finds its message and a recall for one that is not stored. Each may log, and none may
    // include the text.
    push(original);
    push(original);
    push(recallOf(original, kBob));
    push(recallOf(frame(kFramesGroup, "601", kBob, "msg", secretText), kBob));

    bool sawId = false;
    for (auto flag : {kits::LogFlag::Error, kits::LogFlag::Warning, kits::LogFlag::Info}) {
        for (const auto& text : logs_.texts(flag)) {
            EXPECT_EQ(text.find(secretText), std::string::npos) << text;
            // Requires that id 600 turns up at least once. Without it the test would also pass if
            // nothing had been logged at all.
            if (text.find("600") != std::string::npos) sawId = true;
        }
    }
    EXPECT_TRUE(sawId);
}

// An id must consist of plain digits and fit a signed 64-bit number. The largest accepted is
// 9223372036854775807 and one more is refused. Full-width digits are digits to a reader but not to
// this rule.
TEST_F(KBMessageFramesTest, OnlyTheServicesDigitIdsAreStoredAndLogsEscapeTheRest) {
    struct Case {
        const char* what;
        std::string id;
        bool stored;
    } cases[] = {
        {"digits", "701", true},
        {"the largest id", "9223372036854775807", true},
        {"beyond 64 bits", "9223372036854775808", false},
        {"far too long", "1234567890123456789012345678901234567890", false},
        {"letters", "70a", false},
        {"sign", "-702", false},
        {"space", "70 3", false},
        {"full-width digits", "\xef\xbc\x97\xef\xbc\x90", false},
        {"a forged log line", "704\n[ERROR] forged line", false},
        {"quote", "705' OR '1'='1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tab_->received.clear();
        push(frame(kFramesGroup, c.id, kBob, "msg", "hi"));
        // Looks the message up under the very id that was pushed, so a refused id must not be
        // found in any form.
        EXPECT_EQ(stored(kFramesGroup, c.id) != nullptr, c.stored);
        EXPECT_EQ(tab_->received.size(), c.stored ? 1u : 0u);
    }
    // Only 701 and the largest id remain. The other eight cases left no row.
    EXPECT_EQ(rows(kFramesGroup), 2);
    for (auto flag : {kits::LogFlag::Error, kits::LogFlag::Warning, kits::LogFlag::Info}) {
        for (const auto& text : logs_.texts(flag)) {
            // A line break inside an id must not reach the log as a real line break, or a single
            // entry would read as two.
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
            EXPECT_EQ(text.find("1234567890123456789012345678901234567890"), std::string::npos)
                << "ids are cut short";
        }
    }
}

TEST_F(KBMessageFramesTest, AMessageOverTheSizeCapIsRefusedWithALoggedReason) {
    // The limit itself is still allowed. One byte more is refused, and so is a text of 10 << 20,
    // that is 10485760, bytes.
    push(frame(kFramesGroup, "801", kBob, "msg", std::string(kKBMsgContentMaxBytes, 'a')));
    EXPECT_TRUE(stored(kFramesGroup, "801"));
    push(frame(kFramesGroup, "802", kBob, "msg", std::string(kKBMsgContentMaxBytes + 1, 'a')));
    push(frame(kFramesGroup, "803", kBob, "msg", std::string(10 << 20, 'a')));
    EXPECT_FALSE(stored(kFramesGroup, "802"));
    EXPECT_FALSE(stored(kFramesGroup, "803"));
    EXPECT_EQ(rows(kFramesGroup), 1);
    EXPECT_EQ(tab_->received.size(), 1u);
    int refusals = 0;
    for (const auto& text : logs_.texts(kits::LogFlag::Warning))
        if (text.find("exceeds") != std::string::npos) ++refusals;
    // One warning for each of the two refused messages. The one exactly at the limit must not
    // cause any.
    EXPECT_EQ(refusals, 2);
}

TEST_F(KBMessageFramesTest, ARecallThatArrivesBeforeItsMessageIsAppliedWhenItIsStored) {
    // A recall is kept for later only if its room is known. This message makes the group known,
    // while the recall for 903 goes to an unseen room and is not kept.
    push(frame(kFramesGroup, "900", kBob, "msg", "makes the room known"));
    const auto pushedLater = frame(kFramesGroup, "901", kBob, "msg", "recalled before pushed");
    push(recallOf(pushedLater, kBob));
    push(recallOf(frame(kFramesGroup, "902", kBob, "msg", "x"), kBob));
    push(recallOf(frame("2000000078", "903", kBob, "msg", "x"), kBob));  // room never seen
    EXPECT_TRUE(KBPendingRecalls::shared().contains(kFramesGroup, "901"));
    EXPECT_TRUE(KBPendingRecalls::shared().contains(kFramesGroup, "902"));
    EXPECT_FALSE(KBPendingRecalls::shared().contains("2000000078", "903"));
    // Waiting recalls are held apart from the messages, so the only row is still the one that made
    // the room known.
    EXPECT_EQ(rows(kFramesGroup), 1);

    // Pushed after its recall: stored and shown as recalled.
    tab_->received.clear();
    // The frame itself carries an empty del. The mark and the name of the one who recalled it can
    // therefore come only from the recall kept earlier.
    push(pushedLater);
    auto row = stored(kFramesGroup, "901");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->del, "1");
    EXPECT_EQ(row->del_by, kBob);
    ASSERT_TRUE(tab_->last());
    EXPECT_EQ(tab_->last()->type, KBChatMessageTypeSystem);

    // Fetched with the history after its recall: stored recalled as well.
    auto conversation = KBMSGConversation::conversationWithTarget(kFramesGroup);
    auto fetched = KBMsgListItemModel::configJsonDic(frame(kFramesGroup, "902", kBob, "msg", "x"));
    // Saving fetched history takes another way into the store than a pushed frame, and it has to
    // apply waiting recalls too.
    conversation->saveDBModelNSArray({fetched});
    row = stored(kFramesGroup, "902");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->del, "1");
    // The conversation's list in memory must show the recall as well, not only the stored row, or
    // a screen reading that list would show the withdrawn text.
    EXPECT_EQ(conversation->messages().back()->del, "1");
    // Both recalls were used up when their messages were stored. The one for the unseen room was
    // never in the list.
    EXPECT_EQ(KBPendingRecalls::shared().size(), 0u);

    // Applied once: the same message pushed again is left alone.
    EXPECT_FALSE(KBPendingRecalls::shared().applyTo(kFramesGroup, *fetched));
}

TEST_F(KBMessageFramesTest, EachFrameOfABurstIsStoredAndAnsweredOnItsOwn) {
    // Pushed back to back, the frames' writes queue up and share a
    // transaction; the repeated one is refused alone.
    for (const char* id : {"1100", "1101", "1100", "1102"})
        push(frame(kFramesGroup, id, kBob, "msg", std::string("burst ") + id));
    EXPECT_EQ(rows(kFramesGroup), 3);
    EXPECT_EQ(stored(kFramesGroup, "1100")->msg, "burst 1100");
    // Four deliveries for three rows: the repeated 1100 is refused by the store but still handed
    // to the receivers.
    EXPECT_EQ(tab_->received.size(), 4u);

    const std::string room = "chatroom=" + kFramesGroup + " msg_id=";
    // The texts mean "message received" and, for the repeat, "message received, already exists".
    // The extra words stand before the room, so the line of the refused frame cannot be taken for
    // that of the stored one.
    const std::vector<std::string> answers = {
        "接收消息 " + room + "1100", "接收消息 " + room + "1101",
        "接收消息 ---- 已存在 " + room + "1100", "接收消息 " + room + "1102"};
    auto logged = [&](const std::string& line) {
        for (const auto& text : logs_.texts(kits::LogFlag::Info))
            if (text.find(line) != std::string::npos) return true;
        return false;
    };
    // The log lines need not be there as soon as the pushes return, so the test waits until all
    // four have appeared, in whatever order.
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return std::all_of(answers.begin(), answers.end(), logged); }));
}

TEST(KBPendingRecallsTest, KeepsTheNewestRecallsUpToItsCapacity) {
    platform::testing::Harness harness;
    auto& pending = KBPendingRecalls::shared();
    // Ten more than fit. Ids run from 1 to n, so 1 to 10 must have been pushed out and 11 is the
    // oldest one left.
    const size_t n = KBPendingRecalls::kCapacity + 10;
    for (size_t i = 1; i <= n; ++i) {
        auto recall = alloc<KBMsgListItemModel>();
        recall->msg_id = std::to_string(i);
        recall->del = "1";
        recall->p = "msgRecall";
        pending.remember("R", *recall);
    }
    EXPECT_EQ(pending.size(), KBPendingRecalls::kCapacity);
    for (size_t i = 1; i <= 10; ++i) EXPECT_FALSE(pending.contains("R", std::to_string(i))) << i;
    EXPECT_TRUE(pending.contains("R", "11"));
    EXPECT_TRUE(pending.contains("R", std::to_string(n)));
    // Recalls are kept by room and id together, so the same id in another room is not found.
    EXPECT_FALSE(pending.contains("other room", std::to_string(n)));

    // Remembering and applying many more stays within the capacity: the
    // first one past it pushes out the oldest, each is then applied.
    for (size_t i = n + 1; i <= n + 3 * KBPendingRecalls::kCapacity; ++i) {
        auto m = alloc<KBMsgListItemModel>();
        m->msg_id = std::to_string(i);
        m->del = "1";
        pending.remember("R", *m);
        // The recall just remembered must still be there to apply, which means that making room
        // removes the oldest entry and not the newest.
        EXPECT_TRUE(pending.applyTo("R", *m));
    }
    // In the first round the full list drops its oldest entry, takes the new one and loses it
    // again when applied, leaving kCapacity - 1. Each later round adds one and removes one, so the
    // size stays there.
    EXPECT_EQ(pending.size(), KBPendingRecalls::kCapacity - 1);
}

}  // namespace
