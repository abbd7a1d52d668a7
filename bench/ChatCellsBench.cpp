// Scrolling a chat of 200 mixed messages (texts with links, pictures, voice
// clips, videos, name cards, red packets, transfers, notices and time
// labels) through the chat's own cells: each frame moves the list 40 pt, as
// a brisk fling at 60 Hz does, lays it out and draws it. Reported: the
// frame time's 95th percentile and maximum (the target is p95 < 16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "ImageIO/ImageEncoder.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCellNibs.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UITableView.h"

namespace {

// Multiples of 7 become time labels, so the 200 rows are 29 labels and 171 messages.
constexpr int kMessages = 200;
constexpr CGFloat kFlingStep = 40;

// The two variables are set before the harness is built, so whatever it starts already sees them.
// The last argument of 0 keeps a value the caller has exported. The harness is a function static:
// it is made on the first call and lives until the process exits.
void ensureEnvironment() {
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    // No service answers: avatars and pictures come from the messages' own
    // bytes, as for what the user just sent.
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 0);
    static platform::testing::Harness harness;
}

// Encodes a one-colour PNG of w by h pixels; an encoder that returns nothing yields an empty
// vector, not an error.
std::vector<uint8_t> picture(int w, int h) {
    ImageFrame frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.assign(size_t(w * h), 0xFF4A90D9u);
    auto data = ImageEncoder::encodePNG(frame);
    return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length())
                : std::vector<uint8_t>{};
}

// Depends only on the row index, so each run scrolls the same list.
std::vector<Ref<KBChatBaseMessage>> mixedMessages() {
    const auto png = picture(160, 100);
    std::vector<Ref<KBChatBaseMessage>> out;
    double t = 1768442400000.0;
    for (int i = 0; i < kMessages; ++i) {
        // The clock moves on for labels too, with a longer gap before each, so message times
        // strictly increase down the list.
        t += i % 7 == 0 ? 120000 : 5000;
        if (i % 7 == 0) {
            // The minutes stay within 10 to 59, always two digits: row 49 reads 10:59 and row 56
            // reads 10:16. The text is not derived from t.
            out.push_back(KBChatBaseMessage::cofigText("10:" + std::to_string(10 + i % 50)));
            continue;
        }
        const uint64_t owner = i % 2 ? KBChatMessageOwnerSelf : KBChatMessageOwnerOther;
        // The index wraps at 11 entries, and 11 shares no factor with 7, so the labels do not keep
        // displacing the same kind. Row 15 takes entry 4, which is 103. 4242 has no case below and
        // keeps just the common fields.
        const uint64_t kinds[] = {100, 100, 100, 102, 103, 101, 106, 104, 105, 1, 4242};
        const uint64_t type = kinds[size_t(i) % std::size(kinds)];
        auto m = KBChatBaseMessage::initWithtype(type, KBChatMessageStateDone,
                                                 type == 1 ? KBChatMessageOwnerSystem : owner);
        m->time = t;
        m->nickname = "成员" + std::to_string(i % 9);
        // Multiples of 11 also select entry 0 of kinds, so role 1 occurs only on messages of type
        // 100.
        m->role = i % 11 == 0 ? "1" : "3";
        switch (type) {
            case 100:
                m->content = i % 3
                                 ? "好的，晚上见"
                                 : "今天的会议改到下午三点，资料在这里 https://example.com/notes/" +
                                       std::to_string(i) + " 请提前看一下，有问题随时找我。";
                break;
            case 102:
                // The width and height set here must match the size passed to picture above.
                m->filedata = png;
                m->width = 160;
                m->height = 100;
                break;
            case 103:
                m->voiceLength = 1 + i % 60;
                break;
            case 101:
                m->width = 640;
                m->height = 360;
                m->vtime = 3;
                m->voiceLength = 245760;
                break;
            case 106:
                m->sendType = 14;
                m->msg = R"({"user_name":"Carol","zv_id":"M000000003","user_id":"10000003"})";
                break;
            case 104:
                m->msg = R"({"remark":"新年快乐"})";
                break;
            case 105:
                m->msg = R"({"amount":"12.5","state":1})";
                break;
            case 1:
                m->content = "你已添加了Carol，现在可以开始聊天了。";
                break;
            default:
                break;
        }
        out.push_back(m);
    }
    return out;
}

// The chat mode and the conversation's fields are set before the view model is created from them,
// and the messages are in place before the table first asks for rows.
void BM_ScrollMixedChat(benchmark::State& state) {
    ensureEnvironment();
    KBChatUtManage::shared()->setChatMode(KBChatModeGroup);
    auto conversation = alloc<KBMSGConversation>();
    conversation->conversationType = 2;
    conversation->chatroom = std::string("2000000001");
    auto model = KBChatViewModel::initWithRoom(conversation);
    model->messages = mixedMessages();
    auto table = alloc<UITableView>();
    table->initWithFrame(CGRectMake(0, 0, 375, 667), UITableViewStyle::Plain);
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table->setRowHeight(UITableViewAutomaticDimension);
    table->setEstimatedRowHeight(250);
    KBChatCellNibs::registerCells(*table);
    // The table gets only a weak reference; the local model keeps the data source alive for the
    // whole run.
    table->setDataSource(Weak<UITableViewDataSource>(model));
    table->layoutIfNeeded();

    std::vector<double> frames;
    for (auto _ : state) {
        // Each pass returns to the top before any frame's clock starts, so the long jump back is
        // not among the frame times.
        table->setContentOffset(CGPointMake(0, 0));
        table->layoutIfNeeded();
        // The limit is read again at every step, so the loop follows the content height if it
        // changes as estimated rows are measured.
        for (CGFloat y = 0; y < table->maximumContentOffset().y; y += kFlingStep) {
            const auto start = std::chrono::steady_clock::now();
            table->setContentOffset(CGPointMake(0, y));
            table->layoutIfNeeded();
            auto surface = Renderer::renderView(table);
            benchmark::DoNotOptimize(surface.get());
            // The clock is read while surface still exists, so releasing it is not counted.
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    // Frames of all passes are pooled and sorted, which the percentile lookup and back() rely on.
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["frames"] = double(frames.size());
        // The index is rounded down: with 300 frames, 299 * 0.95 = 284.05 picks frames[284].
        state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
        state.counters["max_ms"] = frames.back();
    }
}
// The time the library itself reports is for one whole scroll, not for one frame.
BENCHMARK(BM_ScrollMixedChat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
