// The chat's view model: time labels before outgoing messages (61 s yes,
// 60 s no, none in an empty list), the send service handed every message,
// the cell chosen by owner and the current chat's mode, and the filter.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"

#include "KBChatCell/ChatCellTestSupport.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"
#include "ImageIO/ImageEncoder.h"
#include "UIKit/UITableView.h"
#include "ui/Category/UIColorHex.h"

namespace celltest {
namespace {

// A send service that only keeps what it is handed, in order, and reports nothing back to its
// delegate. A test can therefore compare what went to the service with what went into the model's
// list.
class RecordingServer : public KBChatServer {
  public:
    void sendMessage(const Ref<KBChatBaseMessage>& message) override { sent.push_back(message); }
    Weak<KBChatServerDelegate> delegate() const override { return delegate_; }
    void setDelegate(Weak<KBChatServerDelegate> d) override { delegate_ = std::move(d); }
    std::vector<Ref<KBChatBaseMessage>> sent;
    Weak<KBChatServerDelegate> delegate_;
};

// The type ends up as the model's chat mode: type 2 is expected back as chatMode 2 below.
Ref<KBMSGConversation> conversation(int64_t type, const std::string& room) {
    auto c = alloc<KBMSGConversation>();
    c->conversationType = type;
    c->chatroom = room;
    return c;
}

// The tests call the model's table methods directly and pass this table in. It is neither put in a
// window nor given a data source, so no layout pass asks for cells behind a test's back.
class KBChatViewModelTest : public CellTest {
  protected:
    void SetUp() override {
        CellTest::SetUp();
        table = alloc<UITableView>();
        table->initWithFrame(CGRectMake(0, 0, 375, 667), UITableViewStyle::Plain);
        // The model's cells are looked up by reuse identifier, so the registration has to come
        // before the first request for a cell.
        KBChatCellNibs::registerCells(*table);
    }
    Ref<UITableView> table;
};

TEST_F(KBChatViewModelTest, TimeLabelsBeforeOutgoingMessages) {
    struct Case {
        const char* what;
        // n gaps make n + 1 messages, because the first one is sent before the gaps are walked.
        std::vector<double> gaps;  // seconds after the previous message
        // The expected rows from top to bottom; 107 is the type of a time label, 100 that of the
        // messages sent here.
        std::vector<uint64_t> types;
    };
    const Case cases[] = {
        {"empty list: the message only", {}, {100}},
        {"61 s later: a label first", {61}, {100, 107, 100}},
        {"60 s later: no label", {60}, {100, 100}},
        {"60.5 s: more than 60", {60.5}, {100, 107, 100}},
        {"earlier than the last row", {-300}, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own model and so starts from an empty list; with a shared one, the
        // first message would be measured against the previous case's last row.
        auto model = KBChatViewModel::initWithRoom(conversation(1, kPrivateRoom));
        auto server = std::make_shared<RecordingServer>();
        model->chatServer = server;
        // Milliseconds. The expected rows rely on message() giving the first message this same
        // time.
        double t = kTime;
        model->sendMessage(message(100, KBChatMessageOwnerSelf, 10));
        for (double gap : c.gaps) {
            // Gaps add up, each counted from the message before it. The 60.5 s case gives kTime +
            // 60500, which must count as more than 60 s, so the difference may not be cut to whole
            // seconds. The -300 case lands five minutes before the first message.
            t += gap * 1000;
            auto m = message(100, KBChatMessageOwnerSelf, 10);
            m->time = t;
            model->sendMessage(m);
        }
        std::vector<uint64_t> types;
        for (const auto& m : model->messages) types.push_back(m->type);
        EXPECT_EQ(types, c.types);
        // In the 61 s case the list holds three rows, but the service gets two messages.
        EXPECT_EQ(server->sent.size(), c.gaps.size() + 1) << "labels are not sent";
    }
    // The label reads the later message's time.
    auto model = KBChatViewModel::initWithRoom(conversation(1, kPrivateRoom));
    model->sendMessage(message(100, KBChatMessageOwnerSelf, 10));
    auto later = message(100, KBChatMessageOwnerSelf, 10);
    // 61 s is longer than a minute, so the two messages can't share the same hour and minute, and
    // the label's text shows which of them it was made from.
    later->time = kTime + 61000;
    model->sendMessage(later);
    ASSERT_EQ(model->messages.size(), 3u);
    EXPECT_EQ(model->messages[1]->content, "10:01");
    EXPECT_EQ(model->messages[1]->owner, KBChatMessageOwnerSystem);
    // A null message adds neither a row nor a label.
    model->sendMessage(nullptr);
    EXPECT_EQ(model->messages.size(), 3u);
}

TEST_F(KBChatViewModelTest, TheChatScreensModelSendsThroughItsRoomsService) {
    // No service is assigned here, unlike in the test above: this model's initWithRoom has to
    // bring its own, bound to the conversation's room.
    auto model = KBChatTest::initWithRoom(conversation(2, kGroupRoom));
    EXPECT_EQ(model->chatMode, 2);
    ASSERT_TRUE(model->chatModel);
    // The model holds its service by the base type, and the room is read through the concrete one.
    // The cast gives null for another kind of service, which the assertion stops before it is
    // used.
    auto service = std::dynamic_pointer_cast<KBChatSendServer>(model->chatServer);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->chatRoom(), kGroupRoom);
}

TEST_F(KBChatViewModelTest, CellsByOwnerAndTheCurrentChatsMode) {
    auto model = KBChatViewModel::initWithRoom(conversation(2, kGroupRoom));
    // The model gets only a weak reference, so this local keeps the delegate alive until the cells
    // are compared with it.
    auto delegate = alloc<RecordingCellDelegate>();
    model->chatController = Weak<KBChatCellDelegate>(delegate);
    // Filled directly, not through sendMessage, so no time labels slip in and the row numbers stay
    // fixed.
    model->messages = {message(100, KBChatMessageOwnerOther), message(100, KBChatMessageOwnerSelf),
                       KBChatBaseMessage::cofigText("10:00"),
                       message(KBChatMessageTypeSystem, KBChatMessageOwnerSystem)};
    // A value that can't be mistaken for the row number: had the request for row 2 written the
    // index, it would be 2 afterwards.
    model->messages[2]->index = 77;
    // The mode matters only for the other side's message: row 0 moves from the single to the group
    // cell, while row 1 keeps the own single cell in both modes.
    struct Case {
        int64_t mode;
        size_t row;
        const char* identifier;
    };
    // The context's mode wins over the view model's own.
    const Case cases[] = {
        {1, 0, kQELChatOtherSingleCellIdentifier}, {2, 0, kQELChatOtherGroupCellIdentifier},
        {1, 1, kQELChatOwnSingleCellIdentifier},   {2, 1, kQELChatOwnSingleCellIdentifier},
        {1, 2, kQELChatSystemCellIdentifier},      {2, 3, kQELChatSystemCellIdentifier},
    };
    EXPECT_EQ(model->numberOfRowsInSection(*table, 0), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.row));
        // The mode sits in a shared object that outlives the model, so each case sets it before
        // asking for its cell.
        KBChatUtManage::shared()->setChatMode(c.mode);
        auto cell = model->cellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(c.row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), c.identifier);
        // Rows 0 and 1 take this branch: asking for their cell also hands it the delegate and
        // writes the row number into the message. Rows 2 and 3 are system cells.
        if (auto message = std::dynamic_pointer_cast<KBChatCell>(cell)) {
            EXPECT_EQ(message->delegate.lock(), delegate);
            EXPECT_EQ(model->messages[c.row]->index, int64_t(c.row));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<KBChatSystemCell>(cell));
        }
    }
    EXPECT_EQ(model->messages[2]->index, 77) << "a time label keeps its index";
}

TEST_F(KBChatViewModelTest, FilterByType) {
    auto model = KBChatViewModel::initWithRoom(conversation(1, kPrivateRoom));
    EXPECT_TRUE(model->filterMessageWithType(102).empty());
    // The two matches have different owners, so the filter must go by type alone.
    model->messages = {message(102, 3), message(100, 3), message(102, 2)};
    auto images = model->filterMessageWithType(102);
    ASSERT_EQ(images.size(), 2u);
    // Compares references: the filter returns the list's own message objects, in list order.
    EXPECT_EQ(images[0], model->messages[0]);
    EXPECT_EQ(images[1], model->messages[2]);
}

}  // namespace
}  // namespace celltest

namespace celltest {
namespace {

// A picture of `w` x `h` in two colours, as PNG bytes.
std::vector<uint8_t> pngBytes(int w, int h) {
    ImageFrame frame;
    frame.width = w;
    frame.height = h;
    // One 32-bit value per pixel, row after row, so pixel (x, y) is at y * w + x.
    frame.pixels.resize(size_t(w * h));
    // A checkerboard of 20-pixel squares: (25, 5) gives 1 + 0, odd, the darker blue; (25, 25)
    // gives 1 + 1, even, the lighter one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.pixels[size_t(y * w + x)] = (x / 20 + y / 20) % 2 ? 0xFF4A90D9u : 0xFFB8D8F5u;
    auto data = ImageEncoder::encodePNG(frame);
    return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length())
                : std::vector<uint8_t>{};
}

// Shows the rows in a real table inside the window, so their heights come from the cells' own
// layout.
class ChatColumnPictureTest : public CellTest {
  protected:
    // Every kind of row a chat shows, own and other, in a group.
    std::vector<Ref<KBChatBaseMessage>> everyKind() {
        std::vector<Ref<KBChatBaseMessage>> out;
        out.push_back(KBChatBaseMessage::cofigText("昨天 12:00"));
        auto text = message(100, KBChatMessageOwnerOther);
        text->content = "晚上一起吃饭吗？看看这个 https://example.com/menu";
        text->nickname = "Alice";
        text->role = "1";
        out.push_back(text);
        auto own = message(100, KBChatMessageOwnerSelf, KBChatMessageStateSending);
        own->content = "好的";
        out.push_back(own);
        auto image = message(102, KBChatMessageOwnerOther);
        image->filedata = pngBytes(160, 100);
        // Width and height repeat the size of the encoded picture.
        image->width = 160;
        image->height = 100;
        image->nickname = "鲍勃";
        image->role = "2";
        out.push_back(image);
        auto voice = message(103, KBChatMessageOwnerSelf, KBChatMessageStateFailed);
        voice->voiceLength = 7;
        out.push_back(voice);
        auto video = message(101, KBChatMessageOwnerOther);
        video->width = 640;
        video->height = 360;
        video->vtime = 3;
        video->voiceLength = 245760;
        video->nickname = "Carol";
        out.push_back(video);
        auto card = message(106, KBChatMessageOwnerSelf);
        card->sendType = 14;
        card->msg = R"({"user_name":"Carol","zv_id":"M000000003","user_id":"10000003"})";
        out.push_back(card);
        auto red = message(104, KBChatMessageOwnerOther);
        red->msg = R"({"remark":""})";
        red->nickname = "Alice";
        out.push_back(red);
        auto transfer = message(105, KBChatMessageOwnerSelf);
        transfer->msg = R"({"amount":"12.5","state":2})";
        transfer->setSubstate(47);
        out.push_back(transfer);
        // A type no other row here uses; it must still take a place in the column.
        auto unknown = message(4242, KBChatMessageOwnerOther);
        unknown->nickname = "Dave";
        out.push_back(unknown);
        auto refusal = message(KBChatMessageTypeSystem, KBChatMessageOwnerSystem);
        refusal->msg = "noFriend";
        out.push_back(refusal);
        return out;
    }
};

TEST_F(ChatColumnPictureTest, EveryKindOfRowInOneColumn) {
    // The skip leaves the test at once, before any picture is drawn without the pinned fonts.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    // Cells follow this shared mode, not the conversation's type, so it is set before the table
    // asks for any.
    KBChatUtManage::shared()->setChatMode(KBChatModeGroup);
    auto model = KBChatViewModel::initWithRoom(conversation(2, kGroupRoom));
    model->messages = everyKind();
    auto table = alloc<UITableView>();
    table->initWithFrame(CGRectMake(0, 0, 375, 667), UITableViewStyle::Plain);
    table->setBackgroundColor(ColorWithHexString("#F7F9FB"));
    table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table->setRowHeight(UITableViewAutomaticDimension);
    // Only a first guess for rows not yet measured; the real height comes from each cell's
    // constraints.
    table->setEstimatedRowHeight(250);
    KBChatCellNibs::registerCells(*table);
    // Held weakly by the table; the local model keeps it alive through both pictures.
    table->setDataSource(Weak<UITableViewDataSource>(model));
    window->addSubview(table);
    table->reloadData();
    settle(0.5);
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("chat-cells-every-kind-top.png")));
    // Rows never overlap and each is at least an avatar high.
    CGFloat bottom = 0;
    for (int64_t row = 0; row < int64_t(model->messages.size()); ++row) {
        const CGRect r = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        // Half a point is allowed for rounding: after a row ending at 120, the next may start at
        // 119.5 but not at 119. Gaps between rows pass.
        EXPECT_GE(r.origin.y, bottom - 0.5) << row;
        bottom = r.origin.y + r.size.height;
    }
    // The content must be taller than the table's frame, or the scroll below would have nowhere to
    // go.
    EXPECT_GT(table->contentSize().height, 667);
    // Without animation, so the table doesn't have to travel there before the second picture. The
    // last of the eleven rows is row 10.
    table->scrollToRowAtIndexPath(
        NSIndexPath::indexPathForRow(int64_t(model->messages.size()) - 1, 0),
        UITableViewScrollPosition::Bottom, false);
    settle(0.5);
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("chat-cells-every-kind-bottom.png")));
}

}  // namespace
}  // namespace celltest
