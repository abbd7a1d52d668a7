// The chat screen's "more" panel and what its tiles and the money, video and
// voice bubbles lead to, in-process against the host with the real store:
// the tiles by chat kind, the money permissions and their texts, picked
// photos and videos through the gate and the video upload, red packet and
// transfer taps, and voice playing and recording.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AudioToolbox/PcmSource.h"
#include "AudioToolbox/WavCodec.h"
#include "Automation/ClockPump.h"
#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Automation/TableAutomation.h"
#include "Component/HUD/RXHUD.h"
#include "devhost/TestClient.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "PhoneClient/Modules/Chat/C/KBPlayVideoViewController.h"
#include "PhoneClient/Modules/Chat/C/ZVChatScreensInstall.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatOtherView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELChatRecordProgressHUD.h"
#include "UIKit/UIButton.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "Kits/ImageBrowser/ImageBrowser.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Path/KBFileManage.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "modules/money/Model/KBAllowTransRequest.h"
#include "modules/money/Screens/KBMoneyStateViewController.h"
#include "modules/money/Screens/KBSendMoneyViewController.h"
#include "modules/money/Screens/KBTransferViewController.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "tests/platform/Media/VideoFixtures.h"

namespace chatstab {
namespace {

using devhost::Json;

// The same id goes into the money record and into the message body's id, which ties the bubble to
// its record. Change it in one place through this constant.
constexpr const char* kPrivateRed = "R000000000101";
constexpr const char* kGroupRed = "R000000000102";

// The tab's small seed with a private red packet from Eve to Dave (held by
// the host's money records) and a transfer bubble from Eve.
Json moreSeed() {
    // Starts from the tab's own seed, so its rooms, users and messages stay; the money list below
    // is replaced outright, so the host knows just the two records added here.
    Json seed = chatstab::seed();
    seed["money"] = Json::array();
    // The shares add up to the total: a private packet has one receiver, so a single share of 666.
    // The age of 900000 ms puts it 15 minutes back, the same as its message below.
    seed["money"].push_back(Json{{"record_id", kPrivateRed},
                                 {"kind", "private"},
                                 {"sender", kEve},
                                 {"receiver", kDave},
                                 {"total", 666},
                                 {"shares", {666}},
                                 {"age_ms", 900000}});
    seed["messages"].push_back(Json{{"private", {kDave, kEve}},
                                    {"sender", kEve},
                                    {"msg_type", "red"},
                                    {"body", {{"id", kPrivateRed}, {"remark", "拿去花"}}},
                                    {"age_ms", 900000}});
    // A group red packet from Eve of which Dave already took his share.
    seed["money"].push_back(
        Json{{"record_id", kGroupRed},
             {"kind", "normal"},
             {"sender", kEve},
             {"chatroom", kHike},
             {"total", 300},
             {"shares", {Json{{"amount", 100}, {"taker", kDave}, {"age_ms", 800000}}, 100, 100}},
             {"age_ms", 850000}});
    // The message has the age of its record, 850000 ms, and Dave's share was taken at 800000 ms,
    // so the packet exists before the take.
    seed["messages"].push_back(Json{{"chatroom", kHike},
                                    {"sender", kEve},
                                    {"msg_type", "red"},
                                    {"body", {{"id", kGroupRed}, {"remark", "抢"}}},
                                    {"age_ms", 850000}});
    auto& messages = seed["messages"];
    // The new messages were appended at the end, whatever their age. Sorting by falling age puts
    // the oldest first, so 900000 comes before 850000, and the stable sort keeps messages of equal
    // age in seed order. The comparator reads age_ms as a number from the messages it compares, so
    // a new entry needs one.
    std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
        return a["age_ms"].get<int64_t>() > b["age_ms"].get<int64_t>();
    });
    return seed;
}

UIImageRef photo(int width, int height) {
    // One value per pixel, so the vector's length has to match width × height. The top byte ff
    // makes the plain colour fully opaque.
    std::vector<uint32_t> argb(size_t(width * height), 0xff30a0e0u);
    return UIImage::imageWithCGImage(
        CGImage::create(width, height, std::move(argb), platform::detail::PixelLayout::ARGB32));
}

// The fixture of the tests below. A test calls open() first, which fills chat_; the helpers that
// read the list, the presented screen or the store go through chat_ and can't be used before it.
// Red packet popups are not shown but collected in popups.
class ChatMore : public ChatsTabTest {
  protected:
    devhost::Json hostSeed() const override { return moreSeed(); }
    void SetUp() override {
        ChatsTabTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so it has to be
        // checked here before more is built on a half-made fixture.
        if (HasFatalFailure()) return;
        ZVChatScreens::install();
        ZVAppHooks::setHaveInternet(true);
        // Puts a recorder in place of the red packet popup. Tests read the message and the model
        // it would have been shown with, and an empty list means that no popup was asked for.
        ZVOpeners::shared().KBRedGetView.show.set(
            [this](const Ref<KBChatBaseMessage>& message, const JsonValue& model) {
                popups.emplace_back(message, model);
            });
    }

    // Opens the chat of a user id or group id from the chats tab, and waits
    // for its first page and its money permissions.
    void open(const std::string& target) {
        // Signing in and syncing contacts come before the push, since the chat is opened by a bare
        // user or group id. The function returns void because the ASSERT macros leave it with a
        // plain return.
        signIn();
        syncContacts();
        showTab(5);
        chat_ = ZVChatVc::pushFromVC(tab_, target, {});
        ASSERT_TRUE(chat_);
        // Three things have to hold at once: the chat is on top, its list has a message, and
        // allowTrans is set. A chat without messages would run into the timeout, so the target
        // needs at least one message in the seed.
        ASSERT_TRUE(waitUntil([&] {
            return tab_->navigationController()->topViewController() == chat_ &&
                   !chat_->chatViewModel()->messages.empty() && chat_->allowTrans;
        }));
        settle(1);
    }

    // A reference to the live list, not a copy. Messages that arrive while a test waits change it,
    // so take iterators and positions again after a wait.
    std::vector<Ref<KBChatBaseMessage>>& list() { return chat_->chatViewModel()->messages; }

    // Searches from the front, which is the oldest end of the list, and gives null when the type
    // is absent. Tests that want the newest match loop to the end instead.
    Ref<KBChatBaseMessage> firstOfType(uint64_t type) {
        for (const auto& m : list())
            if (m->type == type) return m;
        return nullptr;
    }

    size_t countOfType(uint64_t type) {
        return size_t(std::count_if(list().begin(), list().end(),
                                    [&](const auto& m) { return m->type == type; }));
    }

    // The screen presented over the chat (UIKit presents from the
    // outermost container).
    Ref<UIViewController> presented() {
        // Asks the chat, then its navigation controller, then the tabs, and returns the first
        // presented screen found. The null check matters as a chat outside a navigation stack has
        // no navigation controller.
        for (const Ref<UIViewController>& vc :
             {Ref<UIViewController>(chat_), Ref<UIViewController>(chat_->navigationController()),
              Ref<UIViewController>(tabs_)})
            if (vc && vc->presentedViewController()) return vc->presentedViewController();
        return nullptr;
    }

    // The whole screen, the keyboard's window (and the panel in it) included.
    void shot(const std::string& file) {
        // Applies pending layout first, or the picture could show frames from before the last
        // change.
        window_->layoutIfNeeded();
        EXPECT_TRUE(UIApplication::sharedApplication()->snapshotPNG(
            platform::testing::testOutputPath(file)))
            << file;
    }

    static bool showing(const std::string& text) {
        automation::Query query;
        query.text = text;
        return automation::find(query) != nullptr;
    }

    // Changes the switch in the host's state alone. The open chat keeps the permissions it already
    // has until it asks for them again, which is why the money test clears allowTrans after
    // calling this.
    void setPrivacy(const std::string& user, const std::string& flag, const std::string& value) {
        server_->withState([&](devhost::State& st) { st.userById(user)->privacy[flag] = value; });
    }

    // The stored record's money state of `message`.
    std::string storedState(const Ref<KBChatBaseMessage>& message) {
        auto record = chat_->conversation->loadMessageWithId(message->msgID);
        return record ? record->state.value_or("") : "<none>";
    }

    Ref<ZVChatVc> chat_;
    std::vector<std::pair<Ref<KBChatBaseMessage>, JsonValue>> popups;
};

// ---- The panel ----

TEST_F(ChatMore, ThePanelShowsFourRoundTilesTitledByTheChatKind) {
    open(kEve);
    // Calls the bar's callback directly in place of a tap. The half second that follows gives the
    // panel time to get its window, which is asserted before its grid is used.
    chat_->chatBarShowingViewDidChanged(3);
    settle(0.5);
    auto panel = chat_->otherView;
    ASSERT_TRUE(panel && panel->window());
    auto grid = panel->collectionView();
    // A collection view hands out cells for items it has laid out, so without this the cell
    // lookups below could give null.
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->numberOfItemsInSection(0), 4);
    // 375 wide, 215 high: (375 − 120) / 4 by (215 − 16) / 2.
    const CGSize tile = KBChatOtherView::itemSizeFor(375, 215);
    // 375 − 120 leaves 255 for four tiles, and 215 − 16 leaves 199 for two rows. Both quotients
    // are exact in binary.
    EXPECT_DOUBLE_EQ(tile.width, 63.75);
    EXPECT_DOUBLE_EQ(tile.height, 99.5);
    std::vector<std::string> titles;
    for (int64_t i = 0; i < 4; ++i) {
        auto cell = std::dynamic_pointer_cast<KBChatOtherItem>(
            grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
        ASSERT_TRUE(cell);
        titles.push_back(cell->btitle->text());
        // A radius of half the cell's width is what rounds an icon of that width into a full
        // circle.
        EXPECT_DOUBLE_EQ(cell->bicon->layer()->cornerRadius(), cell->bounds().size.width / 2);
    }
    // The order is part of the contract: a tile's position is the index that handleOtherItemIndex
    // takes, so 1 is the card, 2 the red packet and 3 the transfer in the tests below.
    EXPECT_EQ(titles, (std::vector<std::string>{"照片视频", "名片", "红包", "转账"}));
    shot("chat_more_panel.png");
    // A group chat titles the last tile for a transfer to one member.
    EXPECT_STREQ(KBChatOtherItem::titleFor(3, false), "私人转账");
    // The mass-send composer's panel has the first tile only.
    auto composer = alloc<KBChatOtherView>();
    composer->initWithFrame(CGRectMake(0, 0, 375, 215), true);
    EXPECT_EQ(composer->collectionView()->numberOfItemsInSection(0), 1);
}

TEST_F(ChatMore, ATileTapActsOnlyInTheChatInFront) {
    open(kEve);
    int opened = 0;
    // The card picker is replaced by a counter, so a tile tap that reaches the chat shows as one
    // more opening and no screen is pushed.
    ZVOpeners::shared().ZVChatFriendSearchVc.pushFromVC.set(
        [&](const Ref<UIViewController>&, uint64_t, auto) { ++opened; });
    // Sends what a tile tap sends, with the index inside the notification's object. Posting runs
    // the observers before it returns, so the counter can be checked right after without a wait.
    auto post = [](int64_t index) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kKBChatOtherItemNotification,
            NotificationObject(JsonValue{{kKBChatOtherItemNotificationDataKey, index}}));
    };
    post(1);
    EXPECT_EQ(opened, 1);
    post(7);  // no such tile
    EXPECT_EQ(opened, 1);
    // Another screen in front: the chat behind it does nothing.
    auto other = alloc<UIViewController>();
    other->init();
    // The chat stays in the stack under the new screen and can still receive the notification, so
    // the unchanged count below shows that it checks whether it is in front.
    tab_->navigationController()->pushViewController(other, false);
    settle(0.5);
    post(1);
    EXPECT_EQ(opened, 1);
}

// A card chosen in the picker goes through the gate as a friend card (14)
// or a group card (15), with the card's fields as its text.
TEST_F(ChatMore, AChosenFriendOrGroupIsSentAsItsCard) {
    open(kEve);
    auto grace = alloc<ZVFriendListModel>();
    grace->user_id = kGrace;
    grace->user_name = "Grace";
    grace->zv_id = "M000000007";
    // The group's image is left unset on purpose of the check below: the card still carries
    // group_image, as an empty string.
    auto hike = alloc<ZVGroupListModel>();
    hike->group_id = kHike;
    hike->group_name = "周末徒步";
    hike->group_no = "600002";
    // The picker stub captures this by reference, so one stub serves both rounds and hands back
    // whatever record the loop has put here.
    Ref<RXJSONModel> chosen;
    // Stands in for a user who picks at once: success is called before the opener returns. The
    // type 0 it checks is what the chat passes when it wants a card to send.
    ZVOpeners::shared().ZVChatFriendSearchVc.pushFromVC.set(
        [&](const Ref<UIViewController>&, uint64_t type,
            std::function<void(int64_t, const Ref<RXJSONModel>&)> success) {
            EXPECT_EQ(type, 0u);
            success(0, chosen);
        });
    struct Case {
        Ref<RXJSONModel> record;
        int64_t sendType;
        const char* wireType;
        Json card;
    };
    const Case cases[] = {
        {grace, 14, "friendCard",
         Json{{"user_id", kGrace}, {"user_name", "Grace"}, {"zv_id", "M000000007"}}},
        {hike, 15, "groupCard",
         Json{{"group_id", kHike},
              {"group_image", ""},
              {"group_name", "周末徒步"},
              {"group_no", "600002"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wireType);
        chosen = c.record;
        // Counted anew in each round, since the friend card of the first round is still listed in
        // the second: 0 becomes 1, then 1 becomes 2.
        const size_t cards = countOfType(KBChatMessageTypeNameCard);
        chat_->handleOtherItemIndex(1);
        ASSERT_TRUE(waitUntil([&] { return countOfType(KBChatMessageTypeNameCard) == cards + 1; }));
        // The loop doesn't stop at a match, so the last card wins. Taking the first would check
        // the friend card again in the group round.
        Ref<KBChatBaseMessage> card;
        for (const auto& m : list())
            if (m->type == KBChatMessageTypeNameCard) card = m;
        EXPECT_EQ(card->sendType, c.sendType);
        // Comparing parsed JSON leaves the order of the keys in the text free.
        EXPECT_EQ(Json::parse(card->msg), c.card);
        // The list shows the card before the host is known to have it, so the host's room is
        // waited for separately. Exactly one message of this wire type from Dave also rules out a
        // double send.
        ASSERT_TRUE(waitUntil([&] {
            size_t n = 0;
            server_->withState([&](devhost::State& st) {
                for (const auto& m : st.rooms.at(kDaveEve).messages)
                    n += m.msg_type == c.wireType && m.sender == kDave;
            });
            return n == 1;
        }));
        settle(1);
    }
}

// The money tiles read the permissions of this chat; with none kept they ask
// again and act on that reply.
TEST_F(ChatMore, MoneyTilesFollowBothSidesSwitches) {
    open(kEve);
    struct Case {
        const char* name;
        std::string ownRed, otherRed, ownTransfer, otherTransfer;
        int64_t tile;
        const char* toast;  // nullptr: the screen opens
    };
    // The columns are own red, other red, own transfer, other transfer. In the row with both
    // transfers off the text is the one for the other side, so the partner's switch is reported
    // before one's own.
    const Case cases[] = {
        {"own red off", "0", "1", "1", "1", 2, ZVChatVc::kRedOffOwnPrivate},
        {"other red off", "1", "0", "1", "1", 2, ZVChatVc::kRedOffOther},
        {"own transfer off", "1", "1", "0", "1", 3, ZVChatVc::kTransferOffOwn},
        {"both transfers off", "1", "1", "0", "0", 3, ZVChatVc::kTransferOffOther},
        {"red packet", "1", "1", "1", "1", 2, nullptr},
        {"transfer", "1", "1", "1", "1", 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The four switches are written in each round, so a row doesn't depend on what the row
        // before it left behind.
        setPrivacy(kDave, "is_allow_red", c.ownRed);
        setPrivacy(kEve, "is_allow_red", c.otherRed);
        setPrivacy(kDave, "is_allow_transfer", c.ownTransfer);
        setPrivacy(kEve, "is_allow_transfer", c.otherTransfer);
        chat_->allowTrans = nullptr;  // nothing kept: the tap asks again
        // Together with the check for asked + 1 below, this shows that a tap with no permissions
        // kept asks the host once, not twice.
        const size_t asked = requestLog("/api/srvc/v1/allowTrans").size();
        chat_->handleOtherItemIndex(c.tile);
        ASSERT_TRUE(waitUntil([&] { return chat_->allowTrans != nullptr; }));
        settle(1);  // a presentation has ended its transition
        EXPECT_EQ(requestLog("/api/srvc/v1/allowTrans").size(), asked + 1);
        auto shown = presented();
        if (c.toast) {
            EXPECT_TRUE(showing(c.toast));
            EXPECT_FALSE(shown);
        } else if (c.tile == 2) {
            // The cast gives null for another kind of screen as well as for none, so the assert
            // covers both before the fields are read.
            auto screen = std::dynamic_pointer_cast<KBSendMoneyViewController>(shown);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->chatRoom, kDaveEve);
            EXPECT_EQ(screen->foimid, kEve);
        } else {
            auto screen = std::dynamic_pointer_cast<KBTransferViewController>(shown);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->foimid, kEve);
        }
        // Without the dismissal, presented() would find this screen again in the next round.
        if (shown) shown->dismissViewControllerAnimated(false, nullptr);
        settle(3);  // the toast fades
    }
}

TEST_F(ChatMore, InAGroupOnlyManagersGetTheMemberChooser) {
    open(kHike);
    int chooser = 0;
    ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC.set(
        [&](const Ref<UIViewController>&, const auto&, auto) { ++chooser; });
    // open() waits for the permissions but not for hostType, which may still be empty when it
    // returns. The tile reads the role, so the tap has to come after it has arrived.
    ASSERT_TRUE(waitUntil([&] { return chat_->hostType.has_value(); }));
    EXPECT_EQ(chat_->hostType, "1");  // Dave owns the group
    chat_->handleOtherItemIndex(3);
    settle(0.3);
    EXPECT_EQ(chooser, 1);
    // The role is changed on the chat alone, with no request to the host. With \"3\" the same tile
    // leaves the counter at 1.
    chat_->hostType = "3";
    chat_->handleOtherItemIndex(3);
    settle(0.3);
    EXPECT_EQ(chooser, 1);
}

// ---- Photos and videos ----

TEST_F(ChatMore, NinePickedPhotosBecomeNineImageMessagesOneASecond) {
    open(kEve);
    std::vector<UIImageRef> photos;
    // The widths run from 40 to 48, so a photo can be recognised by its width after sending and
    // the order checked.
    for (int i = 0; i < 9; ++i) photos.push_back(photo(40 + i, 30));
    const size_t gate = requestLog("/api/srvc/v1/allowSend").size();
    // A photo pick passes no video data, an empty path and 3 as its last argument; the video tests
    // pass data, a path and 2.
    chat_->selectPickerSelectedPhotos(photos, {}, false, nullptr, "", 3);
    std::vector<size_t> listed;
    // Waits for exactly one more image per round. If the nine were listed in one go, the count
    // would jump past the expected 1 and the first wait would time out.
    for (int second = 0; second < 9; ++second) {
        ASSERT_TRUE(waitUntil([&] {
            return countOfType(KBChatMessageTypeImage) == size_t(second + 1);
        })) << "second "
            << second;
        listed.push_back(countOfType(KBChatMessageTypeImage));
        settle(1);
    }
    // The gate is asked once per photo, not once for the whole pick: nine photos, nine requests.
    EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gate + 9);
    ASSERT_TRUE(waitUntil(
        [&] {
            size_t n = 0;
            server_->withState([&](devhost::State& st) {
                for (const auto& m : st.rooms.at(kDaveEve).messages) n += m.msg_type == "img";
            });
            return n == 9;
        },
        30));
    // Each in the order picked, each as wide as its photo.
    double width = 40;
    // The expected width goes up by one with each image found: 40, 41 and so on to 48. A swapped
    // pair fails at its first member, and an image without a width reads as 0 and fails too.
    for (const auto& m : list())
        if (m->type == KBChatMessageTypeImage) {
            EXPECT_EQ(m->width.value_or(0), width++);
        }
}

TEST_F(ChatMore, ANewVideoIsUploadedAndTheSameVideoAgainIsListedAtOnce) {
    open(kEve);
    const std::string source =
        platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain);
    const std::string exported = harness_.home() + "/tmp/export-1.mp4";
    // Lays out the files a video pick starts from and then hands the pick to the chat. Both copies
    // are made afresh on each call because the temporary one is gone after an upload, as checked
    // below.
    auto pick = [&](const std::string& path) {
        std::filesystem::create_directories(harness_.home() + "/tmp");
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        // What the picker leaves besides the export.
        std::filesystem::copy_file(source, DGVideoStrFileHandle::tempFilePath(),
                                   std::filesystem::copy_options::overwrite_existing);
        auto data = alloc<KBData>();
        // The length in seconds; the bubble later shows it as 00:02.
        data->time = 2.0;
        chat_->selectPickerSelectedPhotos({photo(320, 240)}, {}, false, data, path, 2);
    };

    // A new video: uploaded, nothing listed until the server pushes it.
    pick(exported);
    // The upload's own text comes first and the bubble after it, so the two are waited for one
    // after the other.
    ASSERT_TRUE(waitUntil([&] { return showing(ZVChatVc::kUploadDone); }, 30));
    EXPECT_FALSE(std::filesystem::exists(DGVideoStrFileHandle::tempFilePath()));
    ASSERT_TRUE(waitUntil([&] { return countOfType(KBChatMessageTypeVideo) == 1; }, 30))
        << "the host's push lists it";
    // Lets the success text fade and the first send come to rest, so that the counts taken next
    // belong to the second pick.
    settle(3);

    // The same video again: known by its digest, listed at once, no upload.
    const std::string again = harness_.home() + "/tmp/export-2.mp4";
    // The second export has another name but the same bytes, so a match can't come from the path.
    // One fileStsGet request is still expected for it, hence uploads + 1 and not an unchanged
    // count.
    const size_t uploads = requestLog("/api/srvc/v1/fileStsGet").size();
    pick(again);
    ASSERT_TRUE(waitUntil([&] { return countOfType(KBChatMessageTypeVideo) == 2; }, 30));
    EXPECT_EQ(requestLog("/api/srvc/v1/fileStsGet").size(), uploads + 1);
    // The newest message is at the end of the list.
    auto video = list().back();
    ASSERT_EQ(video->type, KBChatMessageTypeVideo);
    // Asserted, not just expected, since the key is dereferenced in the checks below.
    ASSERT_TRUE(video->fileKey);
    EXPECT_FALSE(video->fileKey->empty());
    EXPECT_EQ(video->vTimeStr, "00:02");
    EXPECT_FALSE(video->thumburl.empty()) << "the cover shows at once";
    // It plays from the cache: the pushed copy of the first send is there.
    EXPECT_EQ(video->localaddress, DGVideoStrFileHandle::getMyCacheFile(*video->fileKey));
    EXPECT_TRUE(std::filesystem::exists(video->localaddress));
}

// An upload that ends without success, refused or with its credentials run
// out (they are not renewed), takes the overlay down, says so and lists
// nothing.
TEST_F(ChatMore, AFailedUploadSaysSoAndListsNothing) {
    open(kEve);
    const std::string source =
        platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain);
    struct Case {
        const char* name;
        Json reply;
    };
    const Case cases[] = {
        {"refused", Json{{"Code", "InternalError"}, {"Message", "down"}}},
        {"credentials expired", Json{{"Code", "SecurityTokenExpired"}, {"Message", "late"}}},
    };
    // Used twice in a round: it picks the status while the rule is built, 500 for the first case
    // and 403 for the second, and is counted up afterwards in the file name. Moving the increment
    // above the rule would give both cases 403.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devhost::testing::TestClient client(server_->port());
        // The fault applies to one request under the prefix. A silent second try would get past it
        // and end in the success text, so the wait for the failure text also shows that there is
        // no such retry.
        const Json rule{{"match", {{"path_prefix", "/__vod/"}}},
                        {"count", 1},
                        {"action", {{"status", n == 0 ? 500 : 403}, {"body", c.reply.dump()}}}};
        // If the rule were not accepted the upload would succeed, and the test would stall at the
        // wait below for a reason hard to see.
        ASSERT_TRUE(
            client.send("POST", "/__dev/fault", rule.dump(), {{"Content-Type", "application/json"}})
                .ok);
        const std::string exported = harness_.home() + "/tmp/fail-" + std::to_string(n++) + ".mp4";
        std::filesystem::create_directories(harness_.home() + "/tmp");
        std::filesystem::copy_file(source, exported,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(source, DGVideoStrFileHandle::tempFilePath(),
                                   std::filesystem::copy_options::overwrite_existing);
        auto data = alloc<KBData>();
        data->time = 2.0;
        chat_->selectPickerSelectedPhotos({photo(320, 240)}, {}, false, data, exported, 2);
        ASSERT_TRUE(waitUntil([&] { return showing(ZVChatVc::kUploadFailed); }, 30));
        // Checked while the failure text is still showing, so the busy overlay has to be gone by
        // the time the user reads it.
        EXPECT_TRUE(RXHUD::allHUDsForView(chat_->view()).empty()) << "the overlay is down";
        // Holds for both rounds because a failed upload leaves no bubble behind that the second
        // round would count.
        EXPECT_EQ(countOfType(KBChatMessageTypeVideo), 0u);
        settle(3);
    }
}

TEST_F(ChatMore, AVideoOverTheLimitIsRefusedBeforeTheGate) {
    open(kEve);
    const std::string big = harness_.home() + "/tmp/big.mp4";
    std::filesystem::create_directories(harness_.home() + "/tmp");
    // One byte over the limit is refused and exactly the limit is let through, which pins the
    // comparison to \"greater than\".
    for (const auto& [size, refused] : {std::pair{ZVChatVc::kMaxVideoBytes + 1, true},
                                        std::pair{ZVChatVc::kMaxVideoBytes, false}}) {
        SCOPED_TRACE(size);
        // Creates the file, or empties the one from the round before; resize_file needs a file
        // that exists.
        std::ofstream(big).close();
        std::filesystem::resize_file(big, size);  // sparse: costs no disk
        const size_t gate = requestLog("/api/srvc/v1/allowSend").size();
        chat_->selectPickerSelectedPhotos({photo(32, 24)}, {}, false, alloc<KBData>(), big, 2);
        // A refusal has no request to wait for, so a fixed half second passes before the text and
        // the gate count are read.
        settle(0.5);
        EXPECT_EQ(showing(ZVChatVc::kVideoTooBig), refused);
        // For the accepted size the test goes no further than the gate request: that is enough to
        // show that the size check let the file pass.
        if (!refused) {
            ASSERT_TRUE(
                waitUntil([&] { return requestLog("/api/srvc/v1/allowSend").size() == gate + 1; }));
        } else {
            EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gate);
        }
        settle(3);
    }
}

// ---- Money bubbles ----

TEST_F(ChatMore, APrivateRedPacketAsksItsStateThenShowsThePopup) {
    open(kEve);
    auto red = firstOfType(KBChatMessageTypeRedPacket);
    ASSERT_TRUE(red);
    // The bubble has to start unopened, or the check for the opened substate at the end would
    // prove nothing.
    EXPECT_NE(red->substate(), uint64_t(KBChatMessageSubstateOpened));
    chat_->openRedPacketActionMessage(red);
    ASSERT_TRUE(waitUntil([&] { return !popups.empty(); }));
    // Compares references: the popup gets the very object from the list, so a change made to it
    // there shows in the bubble.
    EXPECT_EQ(popups.front().first, red);
    EXPECT_TRUE(popups.front().second.is_object());
    EXPECT_EQ(requestLog("/api/v1/transfer/queryPersonaRedEnvelopeCircumstance").size(), 1u);
    EXPECT_EQ(red->substate(), uint64_t(KBChatMessageSubstateOpened));
    // The state is written to the store as well as to the bubble, so it outlives the loaded list.
    // The refused packet below is checked for the absence of this same value.
    EXPECT_EQ(storedState(red), "47");
}

// A group red packet whose snatch answers state 2 (already taken) goes on
// to the receive detail and shows the popup from its amount, in state 2.
TEST_F(ChatMore, AGroupRedPacketAlreadyTakenShowsTheReceiveDetail) {
    open(kHike);
    // The loop runs on to the last match, as the group has an older red packet too, which the
    // refusal test uses.
    Ref<KBChatBaseMessage> red;
    for (const auto& m : list())
        if (m->type == KBChatMessageTypeRedPacket) red = m;  // the newest: Eve's
    ASSERT_TRUE(red);
    chat_->openRedPacketActionMessage(red);
    ASSERT_TRUE(waitUntil([&] { return !popups.empty(); }));
    // One snatch and one detail request: the second follows from the answer to the first, and
    // neither is repeated.
    EXPECT_EQ(requestLog("/api/v1/transfer/snatchRedEnvelope").size(), 1u);
    EXPECT_EQ(requestLog("/api/v1/transfer/queryReceiveRedEnvelope").size(), 1u);
    EXPECT_EQ(popups.front().first, red);
    const JsonValue& model = popups.front().second;
    // The default of -1 makes a model without a state fail the check.
    EXPECT_EQ(model.value("state", -1), 2);
    EXPECT_TRUE(model.contains("amount"));
    EXPECT_EQ(red->substate(), uint64_t(KBChatMessageSubstateOpened));
}

TEST_F(ChatMore, ARefusedRedPacketShowsTheReplyAtTheBottomAndStaysUnopened) {
    open(kHike);
    // The first match is the older packet from the tab's own seed. moreSeed() replaced the money
    // list, so the host has no record for it and answers with the text waited for below.
    auto red = firstOfType(KBChatMessageTypeRedPacket);
    ASSERT_TRUE(red);
    chat_->openRedPacketActionMessage(red);
    ASSERT_TRUE(waitUntil([&] { return showing("记录不存在"); }));
    // By now the reply has been handled, so an empty list means that the popup was held back, not
    // that it is still to come.
    EXPECT_TRUE(popups.empty());
    EXPECT_NE(red->substate(), uint64_t(KBChatMessageSubstateOpened));
    EXPECT_NE(storedState(red), "47");
}

TEST_F(ChatMore, ATransferOpensItsStateScreenAndIsStoredAsOpened) {
    open(kEve);
    auto red = firstOfType(KBChatMessageTypeRedPacket);
    ASSERT_TRUE(red);
    // A transfer bubble of the same room, stored like any received one.
    red->type = KBChatMessageTypeTransfer;
    chat_->openTransferMessage(red);
    settle(1);
    // The state screen is pushed onto the stack, not presented, so it is looked for on top of the
    // navigation controller and not through presented().
    EXPECT_TRUE(std::dynamic_pointer_cast<KBMoneyStateViewController>(
        tab_->navigationController()->topViewController()));
    EXPECT_EQ(red->substate(), uint64_t(KBChatMessageSubstateOpened));
    // Changing the type in memory left the msgID alone, so the record is still found and shows the
    // new state.
    EXPECT_EQ(storedState(red), "47");
}

// ---- Voice and video ----

TEST_F(ChatMore, OneVoiceClipPlaysAtATime) {
    open(kEve);
    // Neither clip is given a file, so both plays are bound to fail. That is enough here: the test
    // follows which clip the player holds.
    auto first = KBChatBaseMessage::initWithtype(KBChatMessageTypeVoice, KBChatMessageStateDone,
                                                 KBChatMessageOwnerOther);
    auto second = KBChatBaseMessage::initWithtype(KBChatMessageTypeVoice, KBChatMessageStateDone,
                                                  KBChatMessageOwnerOther);
    chat_->playVoiceMessage(first);
    settle(0.2);
    ASSERT_TRUE(chat_->player());
    EXPECT_EQ(chat_->player()->audioFile(), first);
    // Another clip stops the first, which returns to the stopped look.
    chat_->playVoiceMessage(second);
    // Read without a wait: the first clip is reset inside the call that starts the second.
    EXPECT_EQ(first->substate(), uint64_t(KBChatMessageSubstateOpened));
    settle(0.2);
    ASSERT_TRUE(chat_->player());
    EXPECT_EQ(chat_->player()->audioFile(), second);
    // A clip that cannot be played reads as failed; the next tap stops it.
    ASSERT_TRUE(waitUntil([&] { return second->substate() == KBChatMessageSubstateVoiceFailed; }));
    EXPECT_EQ(second->state(), uint64_t(KBChatMessageStateFailed));
    // A tap on the clip the player holds stops it, even if the play has failed. The player is
    // dropped and the clip goes back to its resting look.
    chat_->playVoiceMessage(second);
    EXPECT_FALSE(chat_->player());
    EXPECT_EQ(second->substate(), uint64_t(KBChatMessageSubstateOpened));
}

// A play that failed marks the clip failed; once the clip can be played
// (its file arrived, the fault passed) the next play clears the mark and
// the clip reads as it did before, received or sent.
TEST_F(ChatMore, AClipThatPlaysAfterAFailureLosesItsFailureMark) {
    open(kEve);
    const std::string dir = NSHomeDirectory() + "/tmp/clips";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        uint64_t owner;
    };
    // Both owners run through the same steps, as a clip received and a clip sent must each get
    // back the state they had before the failure.
    const Case cases[] = {{"received", KBChatMessageOwnerOther}, {"own", KBChatMessageOwnerSelf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = KBChatBaseMessage::initWithtype(KBChatMessageTypeVoice, KBChatMessageStateDone,
                                                    c.owner);
        clip->localaddress = dir + "/" + c.what + ".wav";
        // Clears what an earlier run may have left, so the first play has no file and must fail.
        // Removing a file that isn't there is no error.
        std::filesystem::remove(clip->localaddress);
        chat_->playVoiceMessage(clip);
        ASSERT_TRUE(
            waitUntil([&] { return clip->substate() == KBChatMessageSubstateVoiceFailed; }));
        EXPECT_EQ(clip->state(), uint64_t(KBChatMessageStateFailed));
        // The tap that stops the failed player keeps the mark.
        chat_->playVoiceMessage(clip);
        // Stopping resets the substate but not the state: the failure stays visible until a play
        // succeeds.
        EXPECT_EQ(clip->state(), uint64_t(KBChatMessageStateFailed));

        // A failing play again does not forget the state before the first.
        chat_->playVoiceMessage(clip);
        // The clip is already marked failed when this second play fails. Were the remembered state
        // taken again here, it would become \"failed\" and the mark could not be cleared later.
        ASSERT_TRUE(
            waitUntil([&] { return clip->substate() == KBChatMessageSubstateVoiceFailed; }));
        chat_->playVoiceMessage(clip);

        // Half a second of silence: it plays, the mark goes.
        auto bytes = platform::audio::wavHeader(8000, 1, 8000);
        // 8000 bytes follow the header, the data size it was given. At 8000 samples a second on
        // one channel, half a second is 4000 samples of two bytes. The added bytes are zero, which
        // is silence.
        bytes.resize(bytes.size() + 8000);
        // The stream is a temporary and closes at the end of the statement, so the whole file is
        // on disk before the play below.
        std::ofstream(clip->localaddress, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        chat_->playVoiceMessage(clip);
        ASSERT_TRUE(
            waitUntil([&] { return clip->substate() == KBChatMessageSubstateVoicePlaying; }));
        EXPECT_EQ(clip->state(), uint64_t(KBChatMessageStateDone));
        // Stopped by hand, so the checks after it don't depend on whether the half second has run
        // out.
        chat_->stopPlaying();
        EXPECT_EQ(clip->substate(), uint64_t(KBChatMessageSubstateOpened));
        EXPECT_EQ(clip->state(), uint64_t(KBChatMessageStateDone));
    }
    // An own clip whose send failed still reads as failed after it plays.
    auto unsent = KBChatBaseMessage::initWithtype(KBChatMessageTypeVoice, KBChatMessageStateFailed,
                                                  KBChatMessageOwnerSelf);
    unsent->localaddress = dir + "/unsent.wav";
    // Needed twice over: the first play has to fail, and the copy below throws if the target
    // already exists.
    std::filesystem::remove(unsent->localaddress);
    chat_->playVoiceMessage(unsent);
    ASSERT_TRUE(waitUntil([&] { return unsent->substate() == KBChatMessageSubstateVoiceFailed; }));
    chat_->playVoiceMessage(unsent);
    // Uses the clip that the \"own\" round of the loop above wrote, so that case has to stay in
    // the table.
    std::filesystem::copy_file(dir + "/own.wav", unsent->localaddress);
    chat_->playVoiceMessage(unsent);
    ASSERT_TRUE(waitUntil([&] { return unsent->substate() == KBChatMessageSubstateVoicePlaying; }));
    chat_->stopPlaying();
    // The state from before the first failed play was itself \"failed\", from the send, and that
    // is what comes back. Clearing the mark to \"done\" would hide that the clip was not sent.
    EXPECT_EQ(unsent->state(), uint64_t(KBChatMessageStateFailed));
}

TEST_F(ChatMore, AVideoTapOpensTheFullScreenPlayer) {
    open(kFrank);
    auto video = firstOfType(KBChatMessageTypeVideo);
    ASSERT_TRUE(video);
    // The first part calls the handler directly; the loop further down goes through touches on the
    // cell.
    chat_->playVideoMessage(video);
    settle(0.5);
    auto player = std::dynamic_pointer_cast<KBPlayVideoViewController>(presented());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->message, video);
    player->dismissViewControllerAnimated(false, nullptr);
    settle(0.5);
    // A player left over here would be taken for the one opened by the taps below, so the test
    // stops if there is one.
    ASSERT_FALSE(presented());

    // A finger's single and double tap on the bubble each open one player.
    auto table = chat_->tableView();
    // The list and the table run in step, so the message's position in the list is its row in
    // section 0.
    const auto at = std::find(list().begin(), list().end(), video);
    ASSERT_NE(at, list().end());
    const auto path = NSIndexPath::indexPathForRow(int64_t(at - list().begin()), 0);
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "double tap" : "tap");
        // A table has cells for visible rows alone, and a touch has to land on the bubble, so the
        // row is scrolled into view in each round and its cell fetched anew.
        ASSERT_TRUE(automation::scrollTableTo(table, path));
        settle(0.3);
        auto cell = std::dynamic_pointer_cast<KBChatCell>(table->cellForRowAtIndexPath(path));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(twice ? automation::doubleTap(cell->messageContentView)
                          : automation::tap(cell->messageContentView));
        settle(0.8);
        auto shown = std::dynamic_pointer_cast<KBPlayVideoViewController>(presented());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message, video);
        // A double tap is also two single taps. If both were acted on, a second player would be
        // presented over the first and show up here.
        EXPECT_FALSE(shown->presentedViewController()) << "one full-screen player";
        shown->dismissViewControllerAnimated(false, nullptr);
        settle(0.5);
        EXPECT_FALSE(presented());
    }
}

// Holding the voice button records behind the overlay: a recording the
// overlay counted as 1 s is refused and deleted, one of 2 s goes through the
// send gate with its measured length, a cancelled one is deleted.
TEST_F(ChatMore, RecordingsShorterThanTwoTicksOrCancelledAreNotSent) {
    // A generated tone takes the place of the microphone and is set before the chat opens, so that
    // a recording has sound without a device.
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(440, 0.5));
    open(kEve);
    // Voice mode: the hold-to-talk button in place of the input.
    chat_->chatBar->voiceButton()->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
    settle(0.5);
    EXPECT_FALSE(chat_->chatBar->voiceRecordButton()->isHidden());
    shot("chat_voice_mode.png");

    struct Case {
        const char* name;
        double seconds;
        bool cancel;
        const char* shown;  // the overlay's last text
        bool sent;
    };
    // The overlay counts whole ticks: 1 s gives one and is refused, 2 s gives two and is sent. The
    // 3 s row is long enough to send, so there the cancel alone decides.
    const Case cases[] = {
        {"one tick", 1.0, false, ZVChatVc::kRecordTooShort, false},
        {"two ticks", 2.0, false, "录音成功", true},
        {"cancelled", 3.0, true, ZVChatVc::kRecordCanceled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t gate = requestLog("/api/srvc/v1/allowSend").size();
        const size_t voices = countOfType(KBChatMessageTypeVoice);
        // Touch down starts the recording. The release is played by calling the overlay's send or
        // cancel action below, not by a touch up on the button.
        chat_->chatBar->voiceRecordButton()->sendActionsForControlEvents(
            UIControlEvents::TouchDown);
        // Moves the virtual clock, so the ticks come at exact times and the test doesn't wait in
        // real time.
        automation::advanceVirtual(c.seconds);
        if (c.seconds == 2.0) shot("chat_voice_recording.png");
        auto hud = QELChatRecordProgressHUD::sharedView();
        if (c.cancel)
            hud->cancelAction();
        else
            hud->sendAction();
        // The end of a recording is worked off by queued tasks; the overlay's last text and the
        // file are settled once these have run.
        platform::testing::runUntilIdle();
        EXPECT_EQ(hud->centerLabel()->text(), c.shown);
        // Read from the recorder after the recording has ended, so it is the path of this round's
        // file.
        const std::string file =
            chat_->recorder()->filePath() + "/" + chat_->recorder()->filename();
        // One check for both outcomes: the file stays for a clip that is sent and is gone for one
        // that was refused or cancelled.
        EXPECT_EQ(std::filesystem::exists(file), c.sent);
        if (c.sent) {
            ASSERT_TRUE(
                waitUntil([&] { return countOfType(KBChatMessageTypeVoice) == voices + 1; }));
            EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gate + 1);
            auto voice = list().back();
            EXPECT_EQ(voice->type, KBChatMessageTypeVoice);
            // The length comes from the recording itself, 2 for the two seconds the clock was
            // moved.
            EXPECT_EQ(voice->voiceLength, 2);
            // The clip reaches the host as an audio message of 2 s.
            ASSERT_TRUE(waitUntil([&] {
                bool found = false;
                server_->withState([&](devhost::State& st) {
                    for (const auto& m : st.rooms.at(kDaveEve).messages)
                        found = found || m.msg_type == "audio";
                });
                return found;
            }));
        } else {
            // There is no event to wait for when nothing is sent, so half a second is given for a
            // wrong bubble or gate request to turn up.
            settle(0.5);
            EXPECT_EQ(countOfType(KBChatMessageTypeVoice), voices);
            EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gate);
        }
        // The cancel flag has to be down again after each round, the cancelled one included, or it
        // would carry over into the next recording.
        EXPECT_FALSE(chat_->isCancel());
        settle(3);  // the overlay fades
    }
}

// ---- Around the list ----

TEST_F(ChatMore, AnImageTapOpensTheBrowserOnItAndATapClosesIt) {
    open(kFrank);
    // Frank's picture, then one of Dave's own.
    chat_->selectPickerSelectedPhotos({photo(300, 200)}, {}, false, nullptr, "", 3);
    ASSERT_TRUE(waitUntil([&] { return countOfType(KBChatMessageTypeImage) == 2; }));
    settle(1);
    const auto& messages = list();
    // Ends as the row of the last image, Dave's own. It stays at -1 if there is none, which the
    // assert below catches before it becomes an index path.
    int64_t row = -1;
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i]->type == KBChatMessageTypeImage) row = int64_t(i);
    ASSERT_GE(row, 0);
    chat_->browseImageMessageAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    settle(1);
    auto browser = std::dynamic_pointer_cast<ImageBrowser>(presented());
    ASSERT_TRUE(browser);
    // The browser gets both pictures of the chat, not just the tapped one. Its index counts
    // pictures, not rows, so the second picture is 1 wherever its row is.
    EXPECT_EQ(browser->items().size(), 2u);
    EXPECT_EQ(browser->currentIndex(), 1u) << "on the tapped picture";
    shot("chat_image_browser.png");
    ASSERT_TRUE(automation::tap(browser->view()));
    settle(1);
    EXPECT_FALSE(presented());
    // A row past the end opens nothing.
    chat_->browseImageMessageAtIndexPath(NSIndexPath::indexPathForRow(int64_t(messages.size()), 0));
    // Gives a browser opened by mistake the time to appear before its absence is checked.
    settle(0.5);
    EXPECT_FALSE(presented());
}

TEST_F(ChatMore, OnlyWebLinksOpenAndOnlyFromTheChatInFront) {
    open(kEve);
    // The link travels in the notification's user info with no object, unlike the tile index
    // above, which is in the object.
    auto tapLink = [](const std::string& link) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kKBChatMessageClickedNotification, nullptr,
            JsonValue{{kKBChatMessageClickedNotificationTextKey, link}});
    };
    tapLink("https://example.org/a?b=1");
    tapLink("javascript:alert(1)");
    tapLink("file:///etc/passwd");
    tapLink("http://example.org/x");
    // Four links are tapped and two opened, in the order tapped: https and http pass, javascript
    // and file are dropped.
    EXPECT_EQ(platform::testing::openedURLs(),
              (std::vector<std::string>{"https://example.org/a?b=1", "http://example.org/x"}));
    auto other = alloc<UIViewController>();
    other->init();
    tab_->navigationController()->pushViewController(other, false);
    settle(0.5);
    tapLink("https://example.org/behind");
    // The count stays at two although the link is a good https one, so it is the screen in front
    // that holds it back.
    EXPECT_EQ(platform::testing::openedURLs().size(), 2u);
}

TEST_F(ChatMore, AFriendUpdateForThePartnerHidesTheMoreButton) {
    open(kEve);
    // The button has to be visible at the start, or the first row, which expects no change, would
    // mean nothing.
    ASSERT_FALSE(chat_->addButton()->isHidden());
    struct Case {
        const char* user;
        const char* status;
        bool hidden;
    };
    // Another user's update changes nothing; the partner's decides.
    for (const Case c : {Case{kFrank, "0", false}, Case{kEve, "0", true}, Case{kFrank, "1", true},
                         Case{kEve, "1", false}}) {
        // The rows build on one another and their order matters: Eve's \"0\" hides the button,
        // Frank's \"1\" leaves it hidden, and Eve's \"1\" brings it back.
        SCOPED_TRACE(std::string(c.user) + "/" + c.status);
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kFriendUpdated,
            NotificationObject(JsonValue{{"user_id", c.user}, {"status", c.status}}));
        EXPECT_EQ(chat_->addButton()->isHidden(), c.hidden);
    }
}

// The bar stands on a keyboard taller than the threshold, and on the safe
// area otherwise (a hardware keyboard's small bar, a keyboard going away).
TEST_F(ChatMore, TheBarFollowsTheKeyboardAboveTheThreshold) {
    open(kEve);
    const CGFloat viewHeight = chat_->view()->bounds().size.height;
    struct Case {
        CGFloat keyboard, offset;
    };
    // 70 and 69 stand on either side of the threshold: at 70 the bar is lifted by the full 70, at
    // 69 not at all. The last row is a keyboard that has gone.
    for (const Case c : {Case{291, 291}, Case{70, 70}, Case{69, 0}, Case{44, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.keyboard);
        // Posts the frame change itself, so no real keyboard is needed. The frame sits at the
        // bottom of a screen 667 high: for 291 it starts at 667 − 291 = 376, and for 0 it starts
        // at 667 with no height.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            UIKeyboardWillChangeFrameNotification, nullptr,
            JsonValue{{UIKeyboardFrameEndUserInfoKey,
                       NSValueWithCGRect(CGRectMake(0, 667 - c.keyboard, 375, c.keyboard))}});
        settle(0.5);
        EXPECT_EQ(chat_->barBottomOffset(), c.offset);
        const CGRect bar = chat_->chatBar->frame();
        // The bar's lower edge is lifted by the offset, so with 291 it is 291 above the view's
        // bottom, and with 0 it is on the bottom.
        EXPECT_DOUBLE_EQ(bar.origin.y + bar.size.height, viewHeight - c.offset);
        // The table gives up the room the bar takes: its height ends at the bar's top, so the last
        // messages aren't covered when the keyboard comes up.
        EXPECT_DOUBLE_EQ(chat_->tableView()->frame().size.height, bar.origin.y);
    }
}

}  // namespace
}  // namespace chatstab
