// The money model's tables: amount texts and cents, the envelope of the three
// operations, the pay digest, reply records from hostile data, and the
// decision of a tap on a money entry.
#include <gtest/gtest.h>

#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Result/VSAResult.h"
#include "modules/money/Model/KBAllowTransRequest.h"
#include "modules/money/Model/KBMoneyChecks.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRecords.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Model/KBSendTrans.h"
#include "modules/money/Model/KBTransferState.h"

namespace {

// The rule is applied to a field while it is typed in, so unfinished texts such as "", "0." and
// "1." must pass. The limits are nine digits before the point and two after it, with no needless
// leading zero, no sign, no exponent and no full-width digits.
TEST(KBMoneyAmount, AmountFieldAcceptsOnlyTheCanonicalForm) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},      {"0", true},      {"0.", true},          {"0.99", true},
        {"1.", true},    {"12.5", true},   {"131072.01", true},   {"999999999.99", true},
        {"1..5", false}, {"1.2.3", false}, {"00012", false},      {"007", false},
        {".5", false},   {"12,5", false},  {"1.234", false},      {"-1", false},
        {"1e3", false},  {" 1", false},    {"1000000000", false}, {"１", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kb_amountTextAcceptable(c.text), c.ok) << c.text;
}

// The empty text passes so that the field can be cleared. The first digit must be 1 to 9, which
// shuts out 0 as well as 01, and 999999 is the largest count.
TEST(KBMoneyAmount, CountFieldAcceptsOneToSixDigitsWithoutLeadingZero) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", true},    {"1", true},        {"999999", true}, {"0", false},
                 {"01", false}, {"1000000", false}, {"1.5", false},   {"-2", false}};
    for (const Case& c : cases) EXPECT_EQ(kb_countTextAcceptable(c.text), c.ok) << c.text;
}

TEST(KBMoneyAmount, TextBecomesCentsExactly) {
    struct Case {
        const char* text;
        // No value for a text that is no amount, the empty one included; "0" is a real amount of 0
        // cents.
        std::optional<int64_t> cents;
        // The form without a trailing point, so "1." becomes "1". A text that is refused comes
        // back as it was.
        const char* canonical;
    } cases[] = {
        {"8.8", 880, "8.8"},
        {"0.29", 29, "0.29"},
        {"1.", 100, "1"},
        {"131072.01", 13107201, "131072.01"},
        {"0", 0, "0"},
        {"", std::nullopt, ""},
        {"1..5", std::nullopt, "1..5"},
        {"999999999.99", 99999999999, "999999999.99"},
    };
    for (const Case& c : cases) {
        // A missing value must not compare equal to 0, which is why the expected cents are
        // optional.
        EXPECT_EQ(kb_centsOfText(c.text), c.cents) << c.text;
        EXPECT_EQ(kb_canonicalAmountText(c.text), c.canonical) << c.text;
    }
}

// Numbers in replies are floating point and are rounded, unlike typed text. Numeric strings are
// read as well. Null, arrays, booleans and other text give no value, and neither does a number too
// large to hold: 1e20 would need 1e22 cents, beyond the range of int64_t, while 1e13 still fits.
TEST(KBMoneyAmount, ReplyNumbersRoundToTheNearestCent) {
    struct Case {
        JsonValue value;
        std::optional<int64_t> cents;
    } cases[] = {
        {0.1, 10},
        {8.8, 880},
        {0.29, 29},
        {131072.01, 13107201},
        {12, 1200},
        {0.125, 13},  // a half rounds away from zero
        {-0.125, -13},
        {0.005, 1},
        {"12.5", 1250},
        {"abc", std::nullopt},
        {1e20, std::nullopt},
        {JsonValue(), std::nullopt},
        {JsonValue::array(), std::nullopt},
        {true, std::nullopt},
        {1e13, 1000000000000000},
    };
    // Prints the JSON value on failure, since the rows have no names.
    for (const Case& c : cases) EXPECT_EQ(kb_centsOfJson(c.value), c.cents) << c.value.dump();
}

// Turns cents back into text in two forms. 20000 is "200.00" in the first and "200" in the second,
// which drops zeros at the end and then a point left bare. A negative amount has one sign in
// front: -150 is "-1.50".
TEST(KBMoneyAmount, DisplayForms) {
    struct Case {
        int64_t cents;
        const char *twoDecimals, *plain;
    } cases[] = {{880, "8.80", "8.8"},
                 {10, "0.10", "0.1"},
                 {13107201, "131072.01", "131072.01"},
                 {125050, "1250.50", "1250.5"},
                 {20000, "200.00", "200"},
                 {19955, "199.55", "199.55"},
                 {0, "0.00", "0"},
                 {-150, "-1.50", "-1.5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(kb_moneyTwoDecimals(c.cents), c.twoDecimals);
        EXPECT_EQ(kb_moneyPlain(c.cents), c.plain);
    }
}

// Which failures without a reply mean nothing left the device, and which
// leave the outcome unknown (the host may have taken the money).
TEST(KBSendTrans, TransportFailuresSplitIntoNotSentAndUnknown) {
    // The outcome depends on domain and code together. The last row has a code that means not sent
    // in the URL domain, but in a foreign domain it proves nothing and stays unknown.
    struct Case {
        std::string domain;
        int64_t code;
        KBMoneySendOutcome outcome;
    } cases[] = {
        {NSURLErrorDomain, NSURLErrorNotConnectedToInternet, KBMoneySendOutcome::NotSent},
        {NSURLErrorDomain, NSURLErrorCannotFindHost, KBMoneySendOutcome::NotSent},
        {NSURLErrorDomain, NSURLErrorCannotConnectToHost, KBMoneySendOutcome::NotSent},
        {NSURLErrorDomain, NSURLErrorSecureConnectionFailed, KBMoneySendOutcome::NotSent},
        {NSURLErrorDomain, NSURLErrorServerCertificateUntrusted, KBMoneySendOutcome::NotSent},
        {NSURLErrorDomain, NSURLErrorTimedOut, KBMoneySendOutcome::Unknown},
        {NSURLErrorDomain, NSURLErrorNetworkConnectionLost, KBMoneySendOutcome::Unknown},
        {NSURLErrorDomain, NSURLErrorBadServerResponse, KBMoneySendOutcome::Unknown},
        {NSURLErrorDomain, NSURLErrorCannotDecodeContentData, KBMoneySendOutcome::Unknown},
        {"OtherDomain", NSURLErrorNotConnectedToInternet, KBMoneySendOutcome::Unknown},
    };
    for (const Case& c : cases) {
        NSError error;
        error.domain = c.domain;
        error.code = c.code;
        // Wraps the error the way a call without a reply would deliver it, then sorts it.
        const auto result = kb_moneySendResult(VSAResult::resultWithError(error));
        EXPECT_EQ(result.outcome, c.outcome) << c.domain << " " << c.code;
        // No reply means no text from the host, so the message stays empty and the caller has to
        // supply its own.
        EXPECT_EQ(result.message, "") << c.code;
    }
    // No result at all is also unknown: claiming that nothing was sent could lead to paying twice.
    EXPECT_EQ(kb_moneySendResult(nullptr).outcome, KBMoneySendOutcome::Unknown);
}

// Fixed vectors, so a change to how the digest is built shows up here. The first two rows differ
// just in the account's first letter and still give different digests: the account must be passed
// in exactly as written. The third covers text outside ASCII.
TEST(KBSendTrans, PayDigestVectors) {
    struct Case {
        const char *account, *pin, *digest;
    } cases[] = {
        {"alice", "123456", "997c95e2d8f7e7f35e6e786d2c470035"},
        {"Alice", "123456", "646550b5bd5f8e63455dc8276e2bd7ef"},
        {"账号", "000000", "d4a1574f2901cd44084e8562ef2e6a8e"},
    };
    for (const Case& c : cases) EXPECT_EQ(kb_payDigest(c.account, c.pin), c.digest) << c.account;
}

// A complete input from which tests change single fields. The count and the style are filled in
// even where the operation has no use for them, so the tests also show that they are left out
// there.
KBMoneyEnvelopeInput input(bool transfer, int64_t mode) {
    KBMoneyEnvelopeInput in;
    in.transfer = transfer;
    in.amount = "50";
    in.chatMode = mode;
    // Mode 1 gets a room between two users, any other mode a group room. The room is passed
    // through to the envelope unchanged.
    in.chatRoom = mode == 1 ? "1000000110000002" : "2000000001";
    in.ownId = "10000001";
    in.ownName = "Alice";
    in.receiverId = "10000002";
    in.receiverName = "Bob";
    in.num = "5";
    in.styleType = "2";
    // A fixed time makes the envelope predictable; it comes out as the text uuid of a red packet.
    in.nowMs = 1700000000123;
    return in;
}

TEST(KBSendTrans, EnvelopeOfEachOperationAndChatMode) {
    // The same digest as the first row of the vectors, written out in the expected texts below.
    const std::string digest = kb_payDigest("alice", "123456");
    // The four expected envelopes differ in their rules. A personal red packet names the receiver
    // and the sender's nickname; a group one has num and type in their place. Both transfers use
    // one path and carry no uuid, and in a group the inner p becomes "transferPrivate" while the
    // receiver stays.
    struct Case {
        bool transfer;
        int64_t mode;
        JsonValue expected;
    } cases[] = {
        {false, 1, JsonValue::parse(R"({"p": "/v1/transfer/sendPersonalRedEnvelope", "d": {
            "third": {"amount": "50", "wishingRemark": "恭喜发财，钧翼发发发", "muid": "10000001",
                      "muidTarget": "10000002", "vantrelNickname": "Alice",
                      "safetyPassword": "997c95e2d8f7e7f35e6e786d2c470035"},
            "msgPush": {"msg_type": "red", "chatroom": "1000000110000002", "uuid": "1700000000123",
                        "msg": {"remark": "恭喜发财，钧翼发发发", "id": "##RECORDID##", "user_id": "10000001"}}}})")},
        {false, 2, JsonValue::parse(R"({"p": "/v1/transfer/sendRedEnvelopeExternal", "d": {
            "third": {"amount": "50", "wishingRemark": "恭喜发财，钧翼发发发", "muid": "10000001",
                      "safetyPassword": "997c95e2d8f7e7f35e6e786d2c470035", "num": "5", "type": "2"},
            "msgPush": {"msg_type": "red", "chatroom": "2000000001", "uuid": "1700000000123",
                        "msg": {"remark": "恭喜发财，钧翼发发发", "id": "##RECORDID##", "user_id": "10000001",
                                "num": "5", "type": "2"}}}})")},
        {true, 1, JsonValue::parse(R"({"p": "/v1/transfer/sendTransfer", "d": {
            "third": {"amount": "50", "openUserName": "Bob", "remark": "", "muid": "10000001",
                      "muidTarget": "10000002", "safetyPassword": "997c95e2d8f7e7f35e6e786d2c470035"},
            "msgPush": {"msg_type": "transfer", "chatroom": "1000000110000002",
                        "msg": {"p": "transfer", "id": "##RECORDID##", "muid": "10000001",
                                "muidTarget": "10000002", "amount": "50", "remark": "", "state": "1"}}}})")},
        {true, 2, JsonValue::parse(R"({"p": "/v1/transfer/sendTransfer", "d": {
            "third": {"amount": "50", "openUserName": "Bob", "remark": "", "muid": "10000001",
                      "muidTarget": "10000002", "safetyPassword": "997c95e2d8f7e7f35e6e786d2c470035"},
            "msgPush": {"msg_type": "transfer", "chatroom": "2000000001",
                        "msg": {"p": "transferPrivate", "id": "##RECORDID##", "muid": "10000001",
                                "muidTarget": "10000002", "amount": "50", "remark": "", "state": "1"}}}})")},
    };
    for (const Case& c : cases) {
        auto env = kb_moneyEnvelope(input(c.transfer, c.mode), digest);
        // Stops before the optional is read through.
        ASSERT_TRUE(env);
        // "msg" travels as JSON text, never as an object.
        ASSERT_TRUE((*env)["d"]["msgPush"]["msg"].is_string());
        // Works on a copy and turns the inner text into an object, so the comparison does not
        // depend on the order of members in that text.
        JsonValue parsed = *env;
        parsed["d"]["msgPush"]["msg"] =
            JsonValue::parse((*env)["d"]["msgPush"]["msg"].get<std::string>());
        // Compares the whole envelope, so a member too many fails just as one too few does.
        EXPECT_EQ(parsed, c.expected) << parsed.dump();
        // No top-level member "r" may be added by the builder.
        EXPECT_FALSE(env->contains("r"));
        // Numbers such as the amount and the count must travel as text as well.
        for (const auto& [k, v] : (*env)["d"]["third"].items()) EXPECT_TRUE(v.is_string()) << k;
    }
}

TEST(KBSendTrans, EnvelopeRulesForTypedAndMissingValues) {
    const std::string digest = kb_payDigest("alice", "123456");
    // A typed note reaches both remarks of a transfer; a typed greeting both of a red packet.
    auto note = input(true, 1);
    note.remark = "房租";
    auto env = kb_moneyEnvelope(note, digest);
    // The same text must stand in both parts of the envelope, once for the money operation and
    // once for the chat message, or the two would disagree.
    EXPECT_EQ((*env)["d"]["third"]["remark"], "房租");
    EXPECT_EQ(JsonValue::parse((*env)["d"]["msgPush"]["msg"].get<std::string>())["remark"], "房租");
    auto greeting = input(false, 1);
    greeting.wishingRemark = "周末快乐";
    env = kb_moneyEnvelope(greeting, digest);
    EXPECT_EQ((*env)["d"]["third"]["wishingRemark"], "周末快乐");
    // An own profile without a name leaves the member out.
    auto nameless = input(false, 1);
    // Clears an optional, which is different from an empty name: the member must be missing, not
    // empty.
    nameless.ownName.reset();
    env = kb_moneyEnvelope(nameless, digest);
    EXPECT_FALSE((*env)["d"]["third"].contains("vantrelNickname"));

    // Nothing is built that could send a wrong operation.
    struct Case {
        const char* name;
        // Breaks one thing in an otherwise good input, so a refusal can have just one cause.
        std::function<void(KBMoneyEnvelopeInput&)> spoil;
    } refused[] = {
        {"no own id", [](auto& in) { in.ownId.clear(); }},
        {"chat mode 3", [](auto& in) { in.chatMode = 3; }},
        {"chat mode 0", [](auto& in) { in.chatMode = 0; }},
        {"no amount", [](auto& in) { in.amount.clear(); }},
        {"group without count",
         [](auto& in) {
             // The mode is switched along with the count, because a count is needed for a group
             // and not for a single chat, where the envelope has none.
             in.chatMode = 2;
             in.num.clear();
         }},
        {"no receiver", [](auto& in) { in.receiverId.clear(); }},
    };
    for (const Case& c : refused) {
        // A fresh input for each case, so that one fault does not carry over to the next.
        auto in = input(false, 1);
        c.spoil(in);
        // Refusal is an empty optional, so a caller has nothing in hand that it could send.
        EXPECT_FALSE(kb_moneyEnvelope(in, digest)) << c.name;
    }
    // The input is good here and the digest is missing; that alone must stop the build.
    EXPECT_FALSE(kb_moneyEnvelope(input(false, 1), ""));
}

TEST(KBMoneyRecords, HostileRepliesReadAsMissing) {
    // A wrong type must neither throw nor turn into a plausible value. Text that is no number
    // leaves amount and state absent, and a numeric sendMuid is read as text.
    auto state = KBQueryTransfConfigDataModel::from(JsonValue::parse(
        R"({"amount": "lots", "state": "pending", "sendMuid": 10000001, "sendTime": "x"})"));
    EXPECT_FALSE(state.amount);
    EXPECT_FALSE(state.state);
    EXPECT_EQ(state.sendMuid, "10000001");
    // Times have no absent state: a time that cannot be read and one that is missing both give 0.
    EXPECT_EQ(state.sendTime, 0);
    EXPECT_EQ(state.reveiveTime, 0);

    // Three more faults: an object where a list belongs, an amount far out of range and a count
    // that is not whole.
    auto detail = KBQueryReceiveRedEnvelopeDataModel::from(
        JsonValue::parse(R"({"rows": {"muid": "1"}, "amountTotal": -1e30, "numTotal": 2.5})"));
    // The object is not taken as a list of one row.
    EXPECT_TRUE(detail.rows.empty());
    EXPECT_FALSE(detail.amountTotal);
    EXPECT_FALSE(detail.numTotal);

    auto empty = KBQueryConfigDataModel::from(JsonValue());
    // A null reply still gives a record, and complete() is what tells callers not to use its
    // limits.
    EXPECT_FALSE(empty.complete());
    // All six members are present and one is negative, so being complete also takes values that
    // make sense.
    auto negative = KBQueryConfigDataModel::from(JsonValue::parse(
        R"({"amount": 1, "maxAmount": -1, "dayLimitCount": 1, "dayLimitSendCount": 0,
            "dayLimitAmount": 1, "dayLimitSendAmount": 0})"));
    EXPECT_FALSE(negative.complete());
    // The lowest good case. One count arrives as text and is accepted, and zeros for what was sent
    // so far are valid.
    auto full = KBQueryConfigDataModel::from(JsonValue::parse(
        R"({"amount": 1000, "maxAmount": 200, "dayLimitCount": 50, "dayLimitSendCount": "0",
            "dayLimitAmount": 5000, "dayLimitSendAmount": 0})"));
    EXPECT_TRUE(full.complete());
    // Amounts are kept in cents, so 1000 becomes 100000, while the count on the next line stays as
    // it came.
    EXPECT_EQ(full.amount, 100000);
    EXPECT_EQ(full.dayLimitSendCount, 0);
}

// The last text is the one the envelope puts where the record's id belongs. If it comes back, it
// names no record and must not be used in a request.
TEST(KBMoneyRequests, RecordIdsThatMayBeSent) {
    EXPECT_TRUE(kb_moneyRecordIdUsable("R000000000001"));
    EXPECT_FALSE(kb_moneyRecordIdUsable(""));
    EXPECT_FALSE(kb_moneyRecordIdUsable("##RECORDID##"));
}

// Builds the record from JSON text with the generic mapper, so the cases below pass through the
// same mapping.
Ref<KBAllowTransData> allowReply(const char* json) {
    return RXJSONModel::modelWithDictionary<KBAllowTransData>(JsonValue::parse(json));
}

TEST(KBAllowTrans, RepliesMapWhateverTheyHold) {
    auto refused = allowReply(R"({"s": "-1", "m": "noFriend"})");
    ASSERT_TRUE(refused);
    // Without "d" there is no model, although the record itself exists; callers have to test both.
    EXPECT_FALSE(refused->model());
    EXPECT_EQ(refused->m, "noFriend");
    // Not even s or m is there, and the mapping still returns a record.
    auto bare = allowReply(R"({"t": "1"})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->model());
    // Flags come as numbers here, and just one kind is present on each side.
    auto partial = allowReply(
        R"({"s": "1", "d": {"self": {"is_allow_red": 1}, "target": {"is_allow_red": 0}}})");
    // Checks the record before its model, so that the lines after it can read through both.
    ASSERT_TRUE(partial && partial->model());
    EXPECT_EQ(partial->model()->selfAllow()->is_allow_red, 1);
    EXPECT_EQ(partial->model()->targetAllow()->is_allow_red, 0);
    EXPECT_FALSE(partial->model()->selfAllow()->is_allow_transfer);  // absent is not 0
}

// Without a record the caller has to ask again. With s "1" the flags for the tapped entry decide,
// and flags for the other entry alone lead to nothing. With s "-1" the word in m decides, and what
// it does depends on the entry and on the kind of chat.
TEST(KBAllowTrans, DecisionTable) {
    using A = KBMoneyEntryAction;
    const auto red = KBMoneyEntry::RedPacket;
    const auto transfer = KBMoneyEntry::Transfer;
    struct Case {
        // Two pairs of rows are easily mixed up. With both sides off, a red packet reports the own
        // side, while a transfer has an action for both. The word noFriend gives a notice for a
        // red packet and nothing for a transfer.
        const char* reply;  // nullptr: no record
        KBMoneyEntry entry;
        // In a group the target is not consulted: the rows for groups have a self part alone and
        // can still open.
        bool group;
        A action;
        // The text that goes with Notice and ShowMessage; for the other actions it must be empty.
        const char* word;
    } cases[] = {
        {nullptr, red, false, A::AskAgain, ""},
        {nullptr, transfer, true, A::AskAgain, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":1},"target":{"is_allow_red":1}}})", red, false,
         A::Open, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":1},"target":{"is_allow_red":1}}})", transfer,
         false, A::Nothing, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":0},"target":{"is_allow_red":0}}})", red, false,
         A::OwnOff, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":1},"target":{"is_allow_red":0}}})", red, false,
         A::OtherOff, ""},
        {R"({"s":"-1","m":"blacklisted"})", red, false, A::Notice, "blacklisted"},
        {R"({"s":"-1","m":"noFriend"})", red, false, A::Notice, "noFriend"},
        {R"({"s":"-1","m":"noFriend"})", transfer, false, A::Nothing, ""},
        {R"({"s":"-1","m":"other"})", red, false, A::Nothing, ""},
        {R"({"s":"1","d":{"self":{"is_allow_transfer":0},"target":{"is_allow_transfer":0}}})",
         transfer, false, A::BothOff, ""},
        {R"({"s":"1","d":{"self":{"is_allow_transfer":1},"target":{"is_allow_transfer":0}}})",
         transfer, false, A::OtherOff, ""},
        {R"({"s":"1","d":{"self":{"is_allow_transfer":1},"target":{"is_allow_transfer":1}}})",
         transfer, false, A::Open, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":1}}})", red, true, A::Open, ""},
        {R"({"s":"1","d":{"self":{"is_allow_red":0}}})", red, true, A::OwnOff, ""},
        {R"({"s":"-1","m":"noGroupMember"})", red, true, A::ShowMessage, "noGroupMember"},
        {R"({"s":"-1","m":"noGroupMember"})", transfer, true, A::Nothing, ""},
        {R"({"s":"1","d":{"self":{"is_allow_transfer":1}}})", transfer, true, A::Open, ""},
        {R"({"s":"1","d":{"self":{"is_allow_transfer":0}}})", transfer, true, A::OwnOff, ""},
    };
    for (const Case& c : cases) {
        // The record stays owned here, and the decision sees a plain pointer that may be null.
        auto record = c.reply ? allowReply(c.reply) : nullptr;
        auto d = kb_moneyEntryDecision(record.get(), c.entry, c.group);
        // Adds the reply and the chat kind to the failure text, since several rows share the same
        // reply.
        EXPECT_EQ(d.action, c.action) << (c.reply ? c.reply : "none") << " group " << c.group;
        EXPECT_EQ(d.word, c.word) << (c.reply ? c.reply : "none");
    }
}

}  // namespace

namespace {

// The JSON has amounts in whole units, and the record turns them into cents before the checks
// compare them.
KBQueryConfigDataModel limits(const char* json) {
    return KBQueryConfigDataModel::from(JsonValue::parse(json));
}

// Balance 100, max 200, 10 a day with 2 sent, 500 a day with 480 sent.
constexpr const char* kLimits =
    R"({"amount": 100, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 2,
        "dayLimitAmount": 500, "dayLimitSendAmount": 480})";

// Each check returns the first message that applies, so a draft with several faults shows their
// order. 150 against these limits is above the balance of 100 and also above the 20 left for the
// day, and the balance is the one reported.
TEST(KBMoneyChecks, RedPacketChecksInOrder) {
    struct Case {
        // In order: the amount as typed, whether it goes to a group, the style (1 normal, 2 by
        // luck), the count as typed and the greeting.
        KBRedPacketDraft draft;
        // The limits apply to the sum debited. 100 × 3 in the normal style is 300 and breaks a
        // maximum of 199.5, though one packet would pass. In the luck style the amount is already
        // the total, so 2.5 passes against a balance of 9 where 2.5 × 4 = 10 does not.
        const char* limits;
        // No value means that the draft may be sent. Equality passes: 480 + 20 is exactly the 500
        // of the day, while 20.01 is refused. The greeting is counted in characters, so 20 Chinese
        // ones pass although they take 60 bytes in UTF-8.
        std::optional<std::string> message;
    } cases[] = {
        {{"", false, 1, "", ""}, kLimits, "金额不能为空"},
        {{"0.5", false, 1, "", ""}, kLimits, "金额不能小于1元"},
        {{"0.99", false, 1, "", ""}, kLimits, "金额不能小于1元"},
        {{"1.5", true, 1, "", ""}, kLimits, "红包个数不能为空"},
        {{"1.5", true, 1, "1", ""}, kLimits, "红包个数大于1"},
        {{"150", false, 1, "", ""}, kLimits, "超过了余额"},
        // A normal group packet debits amount × count: 2.5 × 4 against a balance of 9.
        {{"2.5", true, 1, "4", ""},
         R"({"amount": 9, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 500, "dayLimitSendAmount": 0})",
         "超过了余额"},
        {{"2.5", true, 2, "4", ""},
         R"({"amount": 9, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 500, "dayLimitSendAmount": 0})",
         std::nullopt},
        {{"100", true, 1, "3", ""},
         R"({"amount": 1000, "maxAmount": 199.5, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 0})",
         "单次红包金额不允许大于199.5 元"},
        {{"10", false, 1, "", ""},
         R"({"amount": 100, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 10,
             "dayLimitAmount": 500, "dayLimitSendAmount": 0})",
         "你每日可发红包次数为10  次，已超限制"},
        {{"20.01", false, 1, "", ""}, kLimits, "每日累计红包金额不可超过500元 你还可发20 元"},
        {{"20", false, 1, "", ""}, kLimits, std::nullopt},
        {{"20", false, 1, "", "一二三四五六七八九十一二三四五六七八九十一"},
         kLimits,
         "红包提示文字不能大于20"},
        {{"20", false, 1, "", "一二三四五六七八九十一二三四五六七八九十"}, kLimits, std::nullopt},
        {{"1", false, 1, "", ""}, R"({"amount": 100})", "数据异常 请检查"},
    };
    // The last row has a valid amount but limits with one member, so it must end in the data
    // message and not slip through.
    for (const Case& c : cases)
        EXPECT_EQ(kb_redPacketCheck(c.draft, limits(c.limits)), c.message)
            << c.draft.amountText << " × " << c.draft.countText;
}

// Follows the same pattern as the red packet, without count and greeting and with its own wording.
// 100.01 is above the balance and would also break the day's sum; again the balance is reported
// first.
TEST(KBMoneyChecks, TransferChecksInOrder) {
    struct Case {
        const char* amount;
        // Most rows bring their own limits, so that just the bound under test can be reached. With
        // the shared ones, 480 + 100 = 580 would break the day's 500 before equality with the
        // balance could be shown.
        const char* limits;
        // The amount left for the day is the limit minus what was sent, 500 - 480 = 20. Once the
        // day is used up, as in the last row, it reads 0.
        std::optional<std::string> message;
    } cases[] = {
        {"", kLimits, "金额不能为空"},
        {"0.99", kLimits, "金额不能小于1元"},
        {"1", kLimits, std::nullopt},
        {"100", kLimits,
         "每日累计转账金额不可超过500元 你还可发20 元"},  // the day counts this send
        {"100",
         R"({"amount": 100, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 0})",
         std::nullopt},  // equal to the balance passes
        {"100.01", kLimits, "超过了余额"},
        {"200",
         R"({"amount": 3000, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 0})",
         std::nullopt},  // equal to maxAmount passes
        {"200.01",
         R"({"amount": 3000, "maxAmount": 200, "dayLimitCount": 10, "dayLimitSendCount": 0,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 0})",
         "单次转账金额不允许大于200 元"},
        {"1",
         R"({"amount": 3000, "maxAmount": 200, "dayLimitCount": 3, "dayLimitSendCount": 3,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 0})",
         "你每日可转账次数为3  次，已超限制"},
        {"30",
         R"({"amount": 3000, "maxAmount": 200, "dayLimitCount": 3, "dayLimitSendCount": 0,
             "dayLimitAmount": 5000, "dayLimitSendAmount": 5000})",
         "每日累计转账金额不可超过5000元 你还可发0 元"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kb_transferCheck(c.amount, limits(c.limits)), c.message) << c.amount;
}

// The rule steps in when the amount is above the maximum; 150 with a balance of 100 and a maximum
// of 200 is left as typed. Above the maximum, the balance replaces the amount if that is exceeded
// too, otherwise the maximum does: 5000 with 3000 and 2000 becomes 3000, and 2500 becomes 2000.
TEST(KBMoneyChecks, AmountRuleClampsToBalanceOrMax) {
    struct Case {
        const char* amount;
        int balance, max;
        // No value means the field keeps its text, which also holds for an empty field and for an
        // amount equal to the maximum.
        std::optional<std::string> replacement;
    } cases[] = {
        {"300", 100, 200, "100"},           {"300", 500, 200, "200"},
        {"150", 100, 200, std::nullopt},    {"2500", 3000, 2000, "2000"},
        {"5000", 3000, 2000, "3000"},       {"5000", 1500, 2000, "1500"},
        {"2000", 3000, 2000, std::nullopt}, {"", 3000, 2000, std::nullopt},
    };
    for (const Case& c : cases) {
        // Just these two members are filled, so the rule must work on a record that is not
        // complete.
        JsonValue l{{"amount", c.balance}, {"maxAmount", c.max}};
        EXPECT_EQ(kb_amountRule(c.amount, KBQueryConfigDataModel::from(l)), c.replacement)
            << c.amount;
    }
}

// Outside a group the subtitle is the normal one even for style 2, as the third row shows.
TEST(KBMoneyChecks, PopupTextsAndStyleLine) {
    struct Case {
        KBRedPacketDraft draft;
        // A normal group packet shows the computed total with two decimals, 2.5 × 4 as "10.00".
        // The other drafts show the typed amount in its canonical form, so "12." becomes "12".
        const char *subtitle, *amount;
    } cases[] = {
        {{"2.5", true, 1, "4", ""}, "普通红包", "10.00"},
        {{"10", true, 2, "4", ""}, "手气红包", "10"},
        {{"8.8", false, 2, "", ""}, "普通红包", "8.8"},
        {{"12.", false, 1, "", ""}, "普通红包", "12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kb_redPacketPopupSubtitle(c.draft), c.subtitle);
        EXPECT_EQ(kb_redPacketPopupAmount(c.draft), c.amount);
    }
    // The first half names the present style and the second half the one to change to, so the
    // halves swap between styles 1 and 2.
    EXPECT_EQ(kb_redPacketStyleLine(1),
              std::make_pair(std::string("当前为普通红包, "), std::string("改为拼手气红包")));
    EXPECT_EQ(kb_redPacketStyleLine(2),
              std::make_pair(std::string("当前为拼手气红包, "), std::string("改为普通红包")));
}

}  // namespace

namespace {

// State 1 is waiting and 2 is received. 3, 0 and a missing state all read as returned, so an
// unclear state never offers the buttons.
TEST(KBTransferState, TypeTableForSenderReceiverAndThirdParty) {
    struct Case {
        std::optional<int64_t> state;
        // Both false is a third member of a group, who sees the receiver's title for a waiting
        // transfer but gets neither the rule nor the buttons.
        bool sentByMe, receiverIsMe;
        // Sender and receiver have their own number for each state: 5 and 6 while waiting, 2 and 3
        // once received, 1 and 4 once returned.
        int64_t type;
        // The rule is filled just while a transfer waits and the time word just after that, so the
        // two never appear together in these rows.
        const char *title, *rule, *timeWord, *icon;
        // True in a single row: waiting, and seen by the receiver.
        bool actions;
    } cases[] = {
        {1, true, false, 5, "待Bob确认", "12小时内朋友未确认，将退还给你。", "", "confirmedzz",
         false},
        {1, false, true, 6, "待确认", "12小时内未确认，将退还给对方。", "", "confirmedzz", true},
        {1, false, false, 6, "待确认", "", "", "confirmedzz", false},  // a third member
        {2, true, false, 2, "Bob已收钱", "", "收钱时间", "confirmzz", false},
        {2, false, true, 3, "已确认", "", "收钱时间", "confirmzz", false},
        {3, true, false, 1, "Bob已退还", "", "退还时间", "returnzz", false},
        {3, false, true, 4, "已退还", "", "退还时间", "returnzz", false},
        {0, false, true, 4, "已退还", "", "退还时间", "returnzz", false},
        {std::nullopt, true, false, 1, "Bob已退还", "", "退还时间", "returnzz", false},
    };
    for (const Case& c : cases) {
        // The name is passed in every case but shows up in the sender's titles alone.
        auto p = kb_transferPresentation(c.state, c.sentByMe, c.receiverIsMe, "Bob");
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.rule, c.rule);
        EXPECT_EQ(p.timeWord, c.timeWord);
        EXPECT_EQ(p.icon, c.icon);
        EXPECT_EQ(p.actions, c.actions) << c.title;
    }
}

}  // namespace
