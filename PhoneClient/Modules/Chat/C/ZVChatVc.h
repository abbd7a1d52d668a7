#pragma once
// The chat screen of one conversation, a one-to-one chat (mode 1) or a group
// (mode 2): the message list under a caption pill, the input bar at the
// foot, and under the bar the keyboard or the emoji and sticker panel. The
// right navigation button opens the chat's information screen.
//
// The screen is split over several files by concern:
//   ZVChatVc.cpp          opening, views, layout, title, notifications,
//                         keyboard and panel switching, life cycle
//   ZVChatVcMessages.cpp  the first page from the store with the server's
//                         refresh, older pages, pushed messages
//   ZVChatVcSending.cpp   the send gate with its refusal notices, text
//                         input with mentions, stickers
//   ZVChatVcActions.cpp   taps, double taps and long presses on the list,
//                         the long-press menu, recall and resend
//   ZVChatVcMore.cpp      the "more" panel's tiles with the money
//                         permissions, the name card
//   ZVChatVcMedia.cpp     picked photos and videos, the video upload
//   ZVChatVcVoice.cpp     voice clips: playing one at a time, recording
//   ZVChatVcMoney.cpp     taps on red packets and transfers
//
// Nothing the user typed is lost to a send that does not get through: the
// input keeps its text and mentions until the gate has listed the message
// (allowed, or refused and shown as a failed bubble). While the gate is
// deciding, a second send is ignored.
//
// Every notification a chat screen hears is posted to all of them; the
// panel, link and "more" events act only in the screen that is its
// navigation controller's top screen and is in a window, and a resend acts
// only on a message of the screen's own room. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/RichText/RichTextView.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"
#include "PhoneClient/Modules/Chat/V/KBImagePicker/KBImagePickerManage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewProtocols.h"
#include "app/Base/ZVBasicVc.h"

class KBAllowTransData;
class KBChatBaseMessage;
class KBChatExpressionView;
class KBChatOtherView;
class KBfileStsGetDataOssinfoModel;
class KBfileStsGetDataTokenModel;
class QELAudioPlayer;
class QELAudioRecorder;
class RXJSONModel;
namespace kits {
class ObservationController;
class VODUploadClient;
}  // namespace kits
class KBChatTest;
class KBChatViewModel;
class KBMSGConversation;
class KBMsgListItemModel;
class UIButton;
class UIGestureRecognizer;
class UILongPressGestureRecognizer;
class UIRefreshControl;
class UITableView;
class UITapGestureRecognizer;
class VSAResult;
class ZVFriendListModel;
class ZVGroupItemsDatModel;
class ZVGroupListModel;

// The table's header: one grey pill with a fixed caption.
class KBChatVcHeadView : public UIView {
    PF_CLASS(KBChatVcHeadView, UIView)
  public:
    // Two blanks before, six after: the pill's padding.
    static constexpr const char* kCaption = "  为了您的信息安全，请勿泄露密码和验证码      ";
    static constexpr CGFloat kPillHeight = 22;

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;
    // The mass-send composer's caption: the text on a clear background.
    void cofigGroupSendText(const std::string& text);

    Ref<UILabel> nameLabel;
};

class ZVChatVc : public ZVBasicVc,
                 public UITableViewDelegate,
                 public KBChatBarDelegate,
                 public RichTextViewDelegate,
                 public KBChatCellDelegate,
                 public KBMSGMessageDelegate,
                 public KBImagePickerManageDelegate {
    PF_CLASS(ZVChatVc, ZVBasicVc)
  public:
    static constexpr int32_t kPageSize = 22;
    static constexpr double kRecallWindowSeconds = 86400;
    static constexpr const char* kOfflineText = "当前断网断开, 无法发送消息";
    static constexpr const char* kBlockedText = "对方屏蔽了你的消息";
    static constexpr const char* kNoGroupMemberText = "你已不属于该佐群成员";
    static constexpr const char* kMentionAll = "@所有人";
    static constexpr const char* kMentionMember = "选择成员";
    static constexpr const char* kDeleteTitle = "是否要删除改条消息？";
    static constexpr const char* kCopied = "已复制成功";
    static constexpr const char* kStickerAdded = "添加表情成功";
    static constexpr const char* kRecalled = "撤回消息成功";
    static constexpr const char* kRecalledNotice = "您撤回了一条消息";
    static constexpr const char* kRevoked = "撤销消息成功";
    static constexpr const char* kResendTitle = "重发该消息";
    // Posted by the resend prompt with the message as object.
    static constexpr const char* kResendNotice = "kAngMsgSendDatas";
    static constexpr const char* kRemoveMessageNotice = "kRemoveMessage";
    static constexpr const char* kVideoDownloadNotice = "kVideoDownloadSuccess";
    static constexpr const char* kOtherItemNotice = "com.KBChatOtherItemNotification";
    static constexpr const char* kStickersChangedNotice = "kChangeEMJ";
    static constexpr const char* kRedOffOwnPrivate = "你已设置关闭红功能";
    static constexpr const char* kRedOffOwn = "你已设置关闭红包功能";
    static constexpr const char* kRedOffOther = "对方已设置关闭红包功能";
    static constexpr const char* kTransferOffOwn = "你已设置关闭转账功能";
    static constexpr const char* kTransferOffOther = "对方已设置关闭转账功能";
    static constexpr const char* kVideoTooBig = "文件太大 保持大小100M";
    static constexpr const char* kUploadDone = "上传成功等后台推送";
    static constexpr const char* kUploadFailed = "上传失败";
    static constexpr uint64_t kMaxVideoBytes = 104857600;
    static constexpr const char* kRecordCanceled = "已取消录音";
    static constexpr const char* kRecordTooShort = "录音时间太短";

    ~ZVChatVc() override;

    // ---- Opening ----
    // Makes the screen for a conversation record (Ref<KBMSGConversation>)
    // or a target id (std::string: a user id of at most 8 characters, else
    // a group id) and pushes it, animated. An id the store cannot use as a
    // table name opens nothing and is logged. Answers the screen pushed.
    static Ref<ZVChatVc> pushFromVC(const Ref<UIViewController>& from,
                                    const std::any& requestParams, std::function<void()> success);
    // The chat room of a one-to-one chat: both ids, the smaller (as text)
    // first.
    static std::string privateRoom(const std::string& ownId, const std::string& targetId);

    void setChatViewModel(const Ref<KBChatViewModel>& model);
    const Ref<KBChatViewModel>& chatViewModel() const { return chatViewModel_; }
    int64_t chatMode() const;
    const Ref<UITableView>& tableView();

    // ---- Life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // ---- Views ----
    void setupUI();
    void configLayout();
    void updateTitle();
    void addButtonClicked();
    void loadGroupUser();
    void groupUserLevel();
    std::optional<std::string> groupUserLevelForUserId(const std::string& userId) const;
    void friendUpdatedChanged(const NSNotification& note);

    // ---- Keyboard and panels ----
    void handleKeyboard(const NSNotification& note);
    void chatBarShowingViewDidChanged(uint64_t showingView) override;
    void handleKeyhiddenKeybord();
    void handleExpressionChanged(const NSNotification& note);
    void handleMessageClicked(const NSNotification& note);
    // The bar's height, and how far above the view's bottom it stands.
    CGFloat barHeight() const { return barHeight_; }
    CGFloat barBottomOffset() const { return barBottom_; }

    // ---- Messages ----
    void sendMessage(const Ref<KBChatBaseMessage>& message);
    void tableViewReloadData();
    void scrollBottom(bool animated);
    void setupDownRefresh();
    void refreshStateChange(UIRefreshControl* control);
    void getMsgList();
    void cofigMessageModel(const std::vector<Ref<KBMsgListItemModel>>& records);
    void loadcofigMessageModel(const std::vector<Ref<KBMsgListItemModel>>& records);
    // The server's page of history older than every message listed, asked
    // once the store has run out; listed and stored once each, and the
    // control goes when the server has nothing older.
    void getOlderMsgList();
    // Whether an older page (the store's or the server's) is on its way.
    bool isLoadingOlder() const { return olderLoading_; }
    void onReceiveMessage(const Ref<NSObject>& message) override;
    void removeMessage();
    void downloadVideo(const Ref<KBChatBaseMessage>& message);
    void videoDownloadSuccess();
    Ref<KBChatBaseMessage> isAlreadyInList(const Ref<KBChatBaseMessage>& message) const;
    void replaceItem(const Ref<KBChatBaseMessage>& message);

    // ---- Sending ----
    // The gate: online, allowed by the server, then handed on; a refusal
    // with a known code word lists a failed bubble and a notice row. No
    // message: the mention text waiting in `attext`.
    void getsendMessage(const Ref<KBChatBaseMessage>& message);
    void sendnoFriend(const Ref<KBChatBaseMessage>& message, const std::string& code);
    void sendblacklist(const Ref<KBChatBaseMessage>& message, const std::string& code);
    void sendblacklistEnd(const Ref<KBChatBaseMessage>& message, const std::string& code);
    void sendToUser();
    void sendKBChatExpressionGIFkey(const std::string& fileKey);
    // The mentions of the input, in text order (UTF-16 ranges).
    std::vector<NSRange> findAllAt() const;
    static std::vector<std::string> getLongStr(const std::string& text);
    // The input's text with every emoji given back as its code.
    std::string inputPlainText() const;
    // Whether a send is waiting for the gate.
    bool isGateBusy() const { return gateBusy_; }

    std::optional<bool> textViewShouldBeginEditing(RichTextView& textView) override;
    void textViewDidChange(RichTextView& textView) override;
    void textViewDidChangeSelection(RichTextView& textView) override;
    std::optional<bool> shouldChangeTextInRange(RichTextView& textView, NSRange range,
                                                const std::string& text) override;
    void textViewDidEndEditing(RichTextView& textView) override;

    // ---- Gestures, menu, recall, resend ----
    void setupGestures();
    void handleTapAction(UITapGestureRecognizer* recognizer);
    void handleDoubleTapAction(UITapGestureRecognizer* recognizer);
    void handleLongPress(UILongPressGestureRecognizer* recognizer);
    void cleanMenu();
    void messageCellDidTapContent(const Ref<KBChatCell>& cell) override;
    void messageCellDidTapAvatar(const Ref<KBChatCell>& cell) override;
    void messageCellDidTapState(const Ref<KBChatCell>& cell) override;
    void messageCellDidDoubleTapContent(const Ref<KBChatCell>& cell) override;
    void messageCellDidLongContent(const Ref<KBChatCell>& cell) override;
    void messageAngSend(const Ref<KBChatCell>& cell) override;
    // The long-press entries offered for a message at `nowMs`.
    static std::vector<std::string> menuEntriesFor(const KBChatBaseMessage& message, double nowMs);
    void performMenuEntry(const std::string& entry, const Ref<KBChatBaseMessage>& message,
                          const NSIndexPath& indexPath);
    void deleteMessage(const Ref<KBChatBaseMessage>& message);
    void browseImageMessageAtIndexPath(const NSIndexPath& indexPath);
    Ref<UIView> viewAtIndex(int64_t row);
    void addEimagForMessage(const Ref<KBChatBaseMessage>& message);
    void msgRecallMessage(const Ref<KBChatBaseMessage>& message, const NSIndexPath& indexPath);
    void MsgRecallByAdminMessage(const Ref<KBChatBaseMessage>& message,
                                 const NSIndexPath& indexPath);
    void angSendMessageStateFailed(const Ref<KBChatBaseMessage>& message);

    // ---- The "more" panel and the money entries ----
    // Asks the server which money may move in this chat; `then` runs on a
    // usable reply (kept in `allowTrans`).
    void loadAllowTrans(std::function<void()> then = {});
    void handleOtherItemAction(const NSNotification& note);
    void handleOtherItemIndex(int64_t index);
    void pushChatOherViewBcard();
    // Sends a chosen friend (kind 0) or group card through the gate.
    void sendNameCard(const Ref<RXJSONModel>& record);
    void pushKBSendMoneyViewController();
    void pushKBTransferViewController();
    void transferPrivateTO();

    // ---- Photos and videos ----
    void selectPickerSelectedPhotos(const std::vector<UIImageRef>& photos,
                                    const std::vector<Ref<PHAsset>>& assets, bool isOriginalPhoto,
                                    const Ref<KBData>& data, const std::string& outPutPath,
                                    int64_t kind) override;
    // The image message of one picked photo.
    Ref<KBChatBaseMessage> imageMessageFor(const UIImageRef& photo);
    // The gate allowed a video: its credentials, then the upload or, for a
    // video the server has, the message at once.
    void sendDataForkeyMessage(const Ref<KBChatBaseMessage>& message);
    void sendForVideoMessage(const Ref<KBChatBaseMessage>& message,
                             const Ref<KBfileStsGetDataTokenModel>& token,
                             const Ref<KBfileStsGetDataOssinfoModel>& oss,
                             const std::string& dataMd5);

    // ---- Voice ----
    void setupVoiceUI();
    void handleRecording();
    void playVoiceMessage(const Ref<KBChatBaseMessage>& message);
    void stopPlaying();
    void hanldeRecordFinished();
    void handleRecordCanceled();
    void handleReleaseRecordState();
    void handleCancelRecordState();
    void clean();
    const Ref<QELAudioPlayer>& player() const { return player_; }
    void setPlayer(const Ref<QELAudioPlayer>& player) { player_ = player; }
    const Ref<QELAudioRecorder>& recorder();
    bool isCancel() const { return isCancel_; }
    void setCancel(bool cancel) { isCancel_ = cancel; }

    // ---- Red packets and transfers ----
    void openRedPacketActionMessage(const Ref<KBChatBaseMessage>& message);
    void signOpenMessage(const Ref<KBChatBaseMessage>& message);
    void groupOpenMessage(const Ref<KBChatBaseMessage>& message);
    void getMoneyOpenMessage(const Ref<KBChatBaseMessage>& message);
    void openTransferMessage(const Ref<KBChatBaseMessage>& message);
    void playVideoMessage(const Ref<KBChatBaseMessage>& message);

    // UITableViewDelegate
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;

    // ---- State ----
    Ref<KBMSGConversation> conversation;
    std::string foId;
    Ref<KBChatBar> chatBar;
    Ref<KBChatExpressionView> faceView;
    uint64_t showingViewType = 0;
    Ref<KBChatVcHeadView> headView;
    Ref<UIRefreshControl> control;
    int32_t index = 1;
    std::optional<std::string> hostType;
    std::vector<Ref<ZVGroupItemsDatModel>> group_members;
    Ref<ZVFriendListModel> friendModel;
    Ref<ZVGroupListModel> groupmodel;
    // The mentions of the input in text order: "all" or a member record.
    std::vector<std::any> atArry;
    std::string attext;
    std::function<void()> block;
    Ref<KBChatOtherView> otherView;
    // The money permissions of this chat; nullptr until a reply came.
    Ref<KBAllowTransData> allowTrans;

    const Ref<UIButton>& addButton() const { return addButton_; }
    // The recognisers on the list (for tests and the control socket).
    const Ref<UITapGestureRecognizer>& tapRecognizer() const { return tap_; }
    const Ref<UILongPressGestureRecognizer>& longPressRecognizer() const { return longPress_; }

  private:
    // The panel, link and "more" events go to the chat in front only.
    bool isFrontChat();
    // The notice row of a refusal, after the failed bubble.
    void listRefusal(const Ref<KBChatBaseMessage>& message, const std::string& code);
    void observeNotifications();
    void handOn(const Ref<KBChatBaseMessage>& message);
    // `decided` runs once the gate has answered (or could not be asked),
    // whatever it said.
    void runGate(const Ref<KBChatBaseMessage>& message, bool fromInput,
                 std::function<void()> decided = nullptr);
    // Empties the input once the gate has listed what it held (only when it
    // still holds exactly that); true when it did.
    bool takeInputAfterListing(bool keepForMentionPost);
    void updateBarForText();
    void insertMention(const std::string& name, std::any entry);
    Ref<KBChatCell> messageCellAt(CGPoint point, std::optional<NSIndexPath>* indexPath = nullptr);
    Ref<KBChatBaseMessage> messageOfCell(const Ref<KBChatCell>& cell,
                                         std::optional<NSIndexPath>* indexPath = nullptr);
    void layoutBar();
    CGFloat bottomInset() const;
    std::string chatRoom() const;
    void convertInto(const std::vector<Ref<KBMsgListItemModel>>& records,
                     std::vector<Ref<KBChatBaseMessage>>& out, bool firstAlwaysLabelled);
    void rebuildFromLoadedItems();
    // A page shorter than a full one (`full` rows) is the last.
    void pagingStep(size_t count, size_t full);

    Ref<KBChatViewModel> chatViewModel_;
    Ref<UITableView> tableView_;
    Ref<UIButton> addButton_;
    Ref<UITapGestureRecognizer> tap_, doubleTap_;
    Ref<UILongPressGestureRecognizer> longPress_;
    CGFloat barHeight_ = KBChatBar::kMinHeight;
    CGFloat barBottom_ = 0;
    bool gateBusy_ = false;
    // A text sent through the gate, held until the gate has listed it.
    std::optional<KBChatBarDraft> pendingDraft_;
    std::vector<std::any> pendingMentions_;
    // A mention text allowed by the gate, until its post has answered.
    std::optional<KBChatBarDraft> lastMentionDraft_;
    // Sticker file keys whose send is running.
    std::set<std::string> stickersSending_;
    // When each sticker was last tapped or its gate answered
    // (CACurrentMediaTime): the second tap of a double tap sends nothing
    // more.
    std::map<std::string, double> stickersTapped_;
    // How many rows at the top came from older pages, and the messages the
    // first page's conversion made (a rebuild replaces exactly those).
    size_t olderCount_ = 0;
    std::set<Ref<KBChatBaseMessage>> pageItems_;
    // An older page (the store's, then the server's) is on its way.
    bool olderLoading_ = false;
    // The smallest message id of the records listed; 0 before any.
    int64_t oldestMsgId_ = 0;
    void prependOlder(const std::vector<Ref<KBMsgListItemModel>>& records);
    void noteOldest(const KBMsgListItemModel& record);
    void keepingPlace(const std::function<void()>& change);
    void rememberPlayFailure(const Ref<KBChatBaseMessage>& clip);
    void forgetPlayFailure(const Ref<KBChatBaseMessage>& clip);
    // Voice: the clip playing, the recorder, the overlay's cancel.
    Ref<QELAudioPlayer> player_;
    Ref<QELAudioRecorder> recorder_;
    bool isCancel_ = false;
    std::shared_ptr<kits::ObservationController> playerObservation_;
    // Clips whose play failed, with the state each read before: a later
    // play that starts gives it back, so a passing fault leaves no mark.
    std::vector<std::pair<Weak<KBChatBaseMessage>, uint64_t>> playFailures_;
    bool allowTransLoading_ = false;
};
