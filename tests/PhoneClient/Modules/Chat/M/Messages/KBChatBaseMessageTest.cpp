/*
 * Pins down how a chat message works out what it shows and sends from its plain fields. Most tests
 * allocate a bare message, set a few fields and compare what a getter returns; the numeric type
 * selects the request body and the summary title, while the substate can override the stored
 * state. Some calls also write to the message, as jsonStr does with msg, so the order of call and
 * check matters. Tests that depend on the clock, the temporary directory or the image cache create
 * a Harness first, and the creation test also swaps the shared chat context for its duration.
 */
#include <gtest/gtest.h>

#include <limits>

#include <type_traits>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"
#include "ImageIO/ImageEncoder.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/JTWebImageManager.h"
#include "Vessa/JSON/JSON.h"

namespace {

// Messages and images are objects made by alloc only.
static_assert(std::is_abstract_v<KBChatBaseMessage> && std::is_abstract_v<UIImage>);
// Being abstract would also hold for a class that alloc cannot build, so this second check is
// needed beside the first.
static_assert(platform::detail::allocatable<KBChatBaseMessage> &&
              platform::detail::allocatable<UIImage>);

// Gives a fixed own user id, which a newly created message takes as its fromuid.
class MeContext : public KBChatContext {
  public:
    std::string ownUserId() const override { return "me"; }
};

// Installs a context for the test and restores the default afterwards.
struct ContextScope {
    ContextScope() { KBChatContext::setShared(std::make_shared<MeContext>()); }
    // Runs even when a failed ASSERT leaves the test early, so the shared context does not leak
    // into later tests.
    ~ContextScope() { KBChatContext::setShared(nullptr); }
};

// The substate decides first: here 30 reads as 10, and 31, 42 and 45 read as 21, whatever success
// value is stored. The other rows give back the stored state, including the one with the unlisted
// substate 99.
TEST(KBChatBaseMessageTest, StateReadsThroughTheSubstate) {
    struct Case {
        uint64_t stored;
        uint64_t substate;
        uint64_t reads;
    };
    const Case cases[] = {
        {20, 0, 20},  {20, 30, 10}, {20, 31, 21}, {20, 42, 21}, {20, 45, 21}, {10, 41, 10},
        {20, 44, 20}, {20, 47, 20}, {20, 32, 20}, {21, 40, 21}, {20, 99, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.substate);
        auto m = alloc<KBChatBaseMessage>();
        m->setState(c.stored);
        m->setSubstate(c.substate);
        EXPECT_EQ(m->state(), c.reads);
        EXPECT_EQ(m->substate(), c.substate);
    }
}

TEST(KBChatBaseMessageTest, StateSubstateAndChangeAreObservable) {
    auto m = alloc<KBChatBaseMessage>();
    auto observer = alloc<NSObject>();
    // Set before the observers are added, so this change is not among those recorded.
    m->setState(20);
    std::vector<std::pair<std::string, uint64_t>> seen;
    std::vector<std::string> changes;
    auto record = [&](NSObject&, const std::string& key, const KVOChange& change) {
        // "change" carries a string and the other two keys carry integers; any_cast throws on the
        // wrong type, so the key has to choose the cast.
        if (key == "change") {
            changes.push_back(std::any_cast<std::string>(change.newValue));
        } else {
            seen.emplace_back(key, std::any_cast<uint64_t>(change.newValue));
        }
    };
    auto t1 = m->addObserver(observer, "state", KVOOptions::New, record);
    auto t2 = m->addObserver(observer, "substate", KVOOptions::New, record);
    auto t3 = m->addObserver(observer, "change", KVOOptions::New, record);
    m->setSubstate(31);  // failed: the read state changes with it
    m->setState(20);
    m->setChange("x");
    // setSubstate(31) reports the state first, already as 21, and then the substate. The later
    // setState(20) reports 21 as well, because observers get the value as read through substate
    // 31, not the one just stored.
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"state", 21}, {"substate", 31}, {"state", 21}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(changes, std::vector<std::string>{"x"});
}

TEST(KBChatBaseMessageTest, CreationStampsUuidAndTimeInWholeMilliseconds) {
    platform::testing::Harness harness;
    ContextScope scope;
    // The extra 0.4 ms must vanish: uuid and time both come from the whole millisecond count, one
    // as text and one as a number.
    platform::testing::advance(0.1234);  // 123.4 ms past a whole second
    auto m = KBChatBaseMessage::initWithContent("hi", 100, 10, 2);
    EXPECT_EQ(m->uuid, "1768442400123");
    EXPECT_EQ(m->time, 1768442400123.0);
    EXPECT_EQ(m->fromuid, "me");
    EXPECT_EQ(m->content, "hi");
    EXPECT_EQ(m->type, 100u);
    EXPECT_EQ(m->owner, 2u);
    EXPECT_EQ(m->state(), 10u);

    // A label is a message of its own type, 107, that starts in state 20 and so never passes
    // through the sending state 10.
    auto label = KBChatBaseMessage::cofigText("昨天 10:00");
    EXPECT_EQ(label->type, 107u);
    EXPECT_EQ(label->state(), 20u);
    EXPECT_EQ(label->owner, 1u);
    EXPECT_EQ(label->content, "昨天 10:00");
    EXPECT_TRUE(KBChatBaseMessage::initWithtype(102, 10, 2)->content.empty());
}

// The copy keeps the identity and the media fields but not the room, sendType or name card, which
// return to their defaults. Its state is reset in both parts: the source reads 21 through substate
// 31, while the copy has state 10 with substate 30.
TEST(KBChatBaseMessageTest, CopyStartsOverAsAMessageToSend) {
    auto m = alloc<KBChatBaseMessage>();
    m->setState(21);
    m->setSubstate(31);
    m->msgID = "9";
    m->uuid = "u9";
    m->time = 5;
    m->chatRoom = "room";
    m->sendType = 7;
    m->nameCardDic = JsonValue{{"a", 1}};
    m->fileKey = "k";
    m->width = 10;
    auto c = std::dynamic_pointer_cast<KBChatBaseMessage>(m->copy());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state(), 10u);
    EXPECT_EQ(c->substate(), 30u);
    EXPECT_EQ(c->msgID, "9");
    EXPECT_EQ(c->uuid, "u9");
    EXPECT_EQ(c->time, 5);
    EXPECT_EQ(c->fileKey, "k");
    EXPECT_EQ(c->width, 10.0);
    EXPECT_TRUE(c->chatRoom.empty());
    EXPECT_EQ(c->sendType, 0);
    EXPECT_TRUE(c->nameCardDic.is_null());
}

TEST(KBChatBaseMessageTest, RequestBodies) {
    auto image = alloc<KBChatBaseMessage>();
    image->type = 102;
    image->fileKey = "k1";
    image->width = 640;
    image->height = 480;
    // jsonStr also fills msg, so msg can be checked only after this call. For an image the body's
    // "msg" is itself JSON in a string, which is why it is parsed separately below.
    auto body = image->jsonStr();
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["msg_type"], "img");
    EXPECT_EQ(JSON::parse(image->msg), (JsonValue{{"src", "k1"}, {"width", 640}, {"height", 480}}));
    EXPECT_EQ((*body)["msg"], image->msg);
    EXPECT_EQ(image->msg.find(".0"), std::string::npos);  // whole numbers stay whole

    auto text = alloc<KBChatBaseMessage>();
    text->type = 100;
    text->content = "你好";
    EXPECT_EQ(text->jsonStr(), (JsonValue{{"msg", "你好"}, {"msg_type", "msg"}}));
    EXPECT_EQ(text->msg, "你好");

    auto voice = alloc<KBChatBaseMessage>();
    voice->type = 103;
    voice->fileKey = "v";
    // For a voice message this is the length in seconds, and it is sent as the string "12", not as
    // a number.
    voice->voiceLength = 12;
    EXPECT_EQ((*voice->jsonStr())["msg_type"], "audio");
    EXPECT_EQ(JSON::parse(voice->msg), (JsonValue{{"src", "v"}, {"time", "12"}}));

    auto video = alloc<KBChatBaseMessage>();
    video->type = 101;
    video->vtime = 125.9;
    // In a video voiceLength is the size in bytes and vtime is the duration: 125.9 s is cut to
    // 125, which is 2 * 60 + 5, so "02:05".
    video->voiceLength = 4096;
    EXPECT_EQ((*video->jsonStr())["msg_type"], "video");
    // No file key and no size: those pairs are left out.
    EXPECT_EQ(JSON::parse(video->msg), (JsonValue{{"time", "02:05"}, {"size", "4096"}}));

    // These types have no request body, so a caller must test the result before using it. Types
    // 104 to 106 are among them although they do have summary titles.
    for (uint64_t type : {1, 104, 105, 106, 107, 108, 109, 110, 0}) {
        SCOPED_TRACE(type);
        auto m = alloc<KBChatBaseMessage>();
        m->type = type;
        EXPECT_FALSE(m->jsonStr());
    }
}

TEST(KBChatBaseMessageTest, MediaHelpers) {
    // Below 1048576 bytes the size is in whole K, with halves rounded up: 512 / 1024 = 0.5 gives
    // "1K", where printf's "%.0f" would normally give 0. One byte under the limit therefore shows
    // "1024K", and from the limit on the unit is M with two decimals.
    const std::pair<double, const char*> sizes[] = {
        {1048575, "1024K"}, {1048576, "1.00M"}, {512, "1K"}, {0, "0K"}, {3 * 1048576, "3.00M"}};
    for (const auto& [bytes, text] : sizes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KBChatBaseMessage::getFileSizeString(bytes), text);
    }

    auto m = alloc<KBChatBaseMessage>();
    m->vtime = 125.9;
    EXPECT_EQ(m->getDurationStr(), "02:05");
    // A ready-made time string takes precedence over vtime, which is still 125.9 here.
    m->vTimeStr = "00:09";
    EXPECT_EQ(m->getDurationStr(), "00:09");

    EXPECT_FALSE(m->voicePath());
    EXPECT_EQ(m->audioFileHost(), "3");
    m->acurl = "http://h/x";
    EXPECT_EQ(m->voicePath(), "http://h/x");
    // The local path wins over acurl once both are set, and audioFileHost changes from "3" to "1"
    // with it.
    m->localaddress = "/tmp/rec.wav";
    EXPECT_EQ(m->voicePath(), "/tmp/rec.wav");
    EXPECT_EQ(m->audioFileHost(), "1");

    // The body is parsed from msg, with "id" landing in hid and "operator" in a nested model.
    m->msg = R"({"id":"h1","operator":{"user_id":"u"},"amount":"5.00"})";
    auto body = m->getContextModel();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->hid, "h1");
    EXPECT_EQ(body->amount, "5.00");
    ASSERT_TRUE(body->operatorDic);
    EXPECT_EQ(body->operatorDic->user_id, "u");
}

TEST(KBChatBaseMessageTest, VoiceFileAndBubbleSize) {
    auto m = alloc<KBChatBaseMessage>();
    EXPECT_FALSE(m->audioFileURL());
    EXPECT_EQ(m->fileTypeID(), 0u);
    m->acurl = "http://h/v.mp3";
    // The code follows the file name's extension, since nothing is written at either address, and
    // it packs four ASCII characters with the first in the highest byte. With no address it is 0.
    EXPECT_EQ(m->fileTypeID(), 0x4D504733u);  // 'MPG3'
    m->localaddress = "/tmp/rec.wav";
    ASSERT_TRUE(m->audioFileURL());
    EXPECT_EQ(m->audioFileURL()->scheme(), "file");
    EXPECT_EQ(m->fileTypeID(), 0x57415645u);  // 'WAVE'

    struct Case {
        std::optional<double> w, h;
        double outW, outH;
    };
    // A width above the limit becomes 170 and the height follows in proportion: 500 * 170 / 1000 =
    // 85. A width of 200 is under 212.5 and stays. If either side is missing or the width is not
    // positive, the default 200 x 112.5 is used.
    const Case cases[] = {
        {1000, 500, 170, 85}, {200, 100, 200, 100},  {640, std::nullopt, 200, 112.5},
        {0, 100, 200, 112.5}, {-5, 100, 200, 112.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outW);
        m->width = c.w;
        m->height = c.h;
        auto [w, h] = m->cellOfPicSize(375);  // limit 212.5
        EXPECT_DOUBLE_EQ(w, c.outW);
        EXPECT_DOUBLE_EQ(h, c.outH);
    }
}

// Sizes from other people's bodies: whatever arrives, the bubble is finite,
// positive and at most one screen high.
TEST(KBChatBaseMessageTest, HostilePictureSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> w, h;
        double outW, outH;
    };
    // NaN, infinity, a negative side or a value too big for a float (about 3.4e38) falls back to
    // the default bubble. Other sizes are scaled by width first and then cut to the screen height,
    // so 100 x 1e9 keeps its width of 100 and loses its proportions.
    const Case cases[] = {
        {"NaN width", nan, 100, 200, 112.5},
        {"NaN height", 100, nan, 200, 112.5},
        {"infinite width", inf, 100, 200, 112.5},
        {"infinite height", 100, -inf, 200, 112.5},
        {"beyond a float", 1e39, 100, 200, 112.5},
        {"negative height", 1e9, -5, 200, 112.5},
        {"1e9 wide", 1e9, 500, 170, 170 / 1e9 * 500},
        {"1e9 high: one screen", 100, 1e9, 100, 667},
        {"1e9 square: scaled down", 1e9, 1e9, 170, 170},
        {"exactly a screen", 100, 667, 100, 667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = alloc<KBChatBaseMessage>();
        m->width = c.w;
        m->height = c.h;
        auto [w, h] = m->cellOfPicSize(375, 667);
        // The tolerance is well below the smallest expected height, 170 / 1e9 * 500 = 0.000085, so
        // a height of zero would still fail.
        EXPECT_NEAR(w, c.outW, 1e-6);
        EXPECT_NEAR(h, c.outH, 1e-6);
    }
}

TEST(KBChatBaseMessageTest, SummaryTitles) {
    // An empty title and no title are different results: 107 and 0 give an empty string, while 108
    // to 110 and a null message give nullopt. Types 1 and 100 show the content itself.
    const std::pair<uint64_t, std::optional<std::string>> cases[] = {
        {1, "notice"},       {100, "notice"}, {101, "[视频]"},     {102, "[图片]"},
        {103, "[语音]"},     {104, "[红包]"}, {105, "[转账]"},     {106, "[名片]"},
        {107, ""},           {0, ""},         {108, std::nullopt}, {109, std::nullopt},
        {110, std::nullopt},
    };
    for (const auto& [type, title] : cases) {
        SCOPED_TRACE(type);
        auto m = alloc<KBChatBaseMessage>();
        m->type = type;
        m->content = "notice";
        EXPECT_EQ(KBChatBaseMessage::messageTypeTitle(m.get()), title);
    }
    EXPECT_FALSE(KBChatBaseMessage::messageTypeTitle(nullptr));
}

}  // namespace

namespace {

// A real PNG of `width` × 1 opaque pixels.
std::vector<uint8_t> pngOfWidth(int width) {
    // The width is the mark by which the image test tells which source a picture came from, so
    // each source gets its own.
    ImageFrame frame;
    frame.width = width;
    frame.height = 1;
    frame.pixels.assign(size_t(width), 0xFF0000FFu);
    auto data = ImageEncoder::encodePNG(frame);
    return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length())
                : std::vector<uint8_t>{};
}

}  // namespace

TEST(KBChatBaseMessageTest, ImageComesFromTheCacheThenTheBytesThenTheFile) {
    platform::testing::Harness harness;
    const std::string file = stringByAppendingPathComponent(NSTemporaryDirectory(), "picture.png");
    ASSERT_TRUE(NSData(pngOfWidth(4)).writeToFile(file, true));
    // Only encoded bytes are stored, with no decoded image, so image() has to get a picture from
    // them.
    JTWebImageManager::sharedManager()->storeImage(nullptr, pngOfWidth(2), "cached-key", true);

    // The first source that is set decides, even if it yields nothing: an unknown key or
    // undecodable bytes give no image although the local file is valid.
    struct Case {
        const char* name;
        std::string fileKey;
        std::vector<uint8_t> filedata;
        std::string localaddress;
        double width;  // 0: no image
    } cases[] = {
        {"cached file key", "cached-key", pngOfWidth(3), file, 2},
        // A file key wins even when the cache has nothing under it.
        {"unknown file key", "missing-key", pngOfWidth(3), file, 0},
        {"bytes", "", pngOfWidth(3), file, 3},
        {"local file", "", {}, file, 4},
        {"bytes that are no image", "", {1, 2, 3}, file, 0},
        {"nothing", "", {}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = KBChatBaseMessage::initWithtype(KBChatMessageTypeImage, 10, 1);
        m->fileKey = c.fileKey;
        m->filedata = c.filedata;
        m->localaddress = c.localaddress;
        auto image = m->image();
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            // Must be an ASSERT, since the next line dereferences the image.
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size().width, c.width);
        }
    }
}

// The frame is the chat bubble scaled to the full screen width. With no size that is 112.5 * 375 /
// 200 = 210.9375 high, and y is (667 - 210.9375) / 2 = 228.03125. Centring the 1500 high picture
// would give y = -416.5, hiding its top, so y stays at 0.
TEST(KBChatBaseMessageTest, PhotoEnlargedToTheScreenWidth) {
    platform::testing::Harness harness;
    struct Case {
        const char* what;
        std::optional<double> w, h;
        KBChatBaseMessage::PhotoFrame frame;
    } cases[] = {
        // Bubble 170 x 85 on a 375 x 667 screen: 375 x 187.5, centred.
        {"wide, centred", 1000, 500, {0, 239.75, 375, 187.5}},
        // Bubble 100 x 400: 375 x 1500, taller than the screen, from the top.
        {"tall, from the top", 100, 400, {0, 0, 375, 1500}},
        // No size: the default bubble 200 x 112.5.
        {"no size", std::nullopt, std::nullopt, {0, 228.03125, 375, 210.9375}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = KBChatBaseMessage::initWithtype(KBChatMessageTypeImage, 10, 1);
        m->width = c.w;
        m->height = c.h;
        auto f = m->photoLargerInWindow(375, 667);
        EXPECT_DOUBLE_EQ(f.x, c.frame.x);
        EXPECT_DOUBLE_EQ(f.y, c.frame.y);
        EXPECT_DOUBLE_EQ(f.width, c.frame.width);
        EXPECT_DOUBLE_EQ(f.height, c.frame.height);
    }
    auto m = KBChatBaseMessage::initWithtype(KBChatMessageTypeImage, 10, 1);
    // With no other address set, the picture's path is the content.
    m->content = "https://example.invalid/p.png";
    EXPECT_EQ(m->imagePath(), "https://example.invalid/p.png");
}
