#pragma once
// Writes one message and sends it to many recipients at once: all friends,
// all groups, the members of chosen tags, or a list of chosen chats. Each
// text (on return) and each picked image goes out as soon as it is composed
// and the screen stays, so several messages can follow one another. Nothing
// is stored locally: the recipients' chats get the message by push.
//
// A refused text goes back into the input when that is still empty, so
// nothing typed is lost. Whole categories take texts only: an image needs an
// upload owned by its recipients, and a category has no room list to own it.
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Kits/RichText/RichTextView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"
#include "PhoneClient/Modules/Chat/V/KBImagePicker/KBImagePickerManage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "app/Base/ZVBasicVc.h"

class KBChatBaseMessage;
class KBChatExpressionView;
class KBChatVcHeadView;
class NSNotification;
class VSAResult;

// The recipients row: one rounded box with every name followed by ",".
class KBGroupSendTableViewCell : public UITableViewCell {
    PF_CLASS(KBGroupSendTableViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "KBGroupSendTableViewCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void cofigText(const std::vector<std::string>& names);
    void layoutSubviews() override;
    // The row's height for its width.
    CGFloat heightForWidth(CGFloat width);

    const Ref<UILabel>& label() const { return label_; }
    const Ref<UIView>& box() const { return box_; }

  private:
    void cofigUI();
    Ref<UIView> box_;
    Ref<UILabel> label_;
};

class KBChatConversationViewController : public ZVBasicVc,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public KBChatBarDelegate,
                                         public RichTextViewDelegate,
                                         public KBImagePickerManageDelegate {
    PF_CLASS(KBChatConversationViewController, ZVBasicVc)
  public:
    static constexpr const char* kCaptions[4] = {
        "你将发送消息给全部佐友", "你将发送消息给全部佐群", "你将发送消息给以下标签",
        "你将发送消息给以下好友或群"};
    static constexpr const char* kOtherItemNotification = "com.KBChatOtherItemNotification";
    static constexpr const char* kOtherItemDataKey = "com.kKBChatOtherItemNotificationDataKey";
    static constexpr const char* kPhotoTile = "照片视频";
    static constexpr const char* kNoCategoryImages = "按类别群发暂不支持图片";
    static constexpr CGFloat kHeadHeight = 40;

    ~KBChatConversationViewController() override;

    // Set before the view loads: 1 all friends, 2 all groups, 3 tags (ids and
    // names), 4 chats (room ids and names).
    uint64_t type = 0;
    std::vector<std::string> chatRoomArry;
    std::vector<std::string> titleArry;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The one entry of every composed message.
    void getsendMessage(const Ref<KBChatBaseMessage>& message);
    void sendMessage(const Ref<KBChatBaseMessage>& message);
    void sendImageAndVoiceForMessage(const Ref<KBChatBaseMessage>& message);
    void sendForMessage(const Ref<KBChatBaseMessage>& message);
    void SendByListMessage(const Ref<KBChatBaseMessage>& message);
    void msgSendAllType(uint64_t kind, const Ref<KBChatBaseMessage>& message);
    void msgSendByTagIDsArry(const std::vector<std::string>& tagIds,
                             const Ref<KBChatBaseMessage>& message);

    // ---- Bar, keyboard and panels ----
    void chatBarShowingViewDidChanged(uint64_t showingView) override;
    void handleKeyboard(const NSNotification& note);
    void handleExpressionChanged(const NSNotification& note);
    void handleOtherItemAction(const NSNotification& note);
    void handleMessageClicked(const NSNotification& note);
    void handleKeyhiddenKeybord();
    void selectPickerSelectedPhotos(const std::vector<UIImageRef>& photos,
                                    const std::vector<Ref<PHAsset>>& assets, bool isOriginalPhoto,
                                    const Ref<KBData>& data, const std::string& outPutPath,
                                    int64_t kind) override;

    std::optional<bool> textViewShouldBeginEditing(RichTextView& textView) override;
    void textViewDidChange(RichTextView& textView) override;
    std::optional<bool> shouldChangeTextInRange(RichTextView& textView, NSRange range,
                                                const std::string& text) override;
    void textViewDidEndEditing(RichTextView& textView) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

    const Ref<UITableView>& tableView() const { return tableView_; }
    const Ref<KBChatVcHeadView>& headView() const { return headView_; }
    const Ref<KBChatBar>& chatBar() const { return chatBar_; }
    const Ref<KBChatExpressionView>& faceView() const { return faceView_; }
    const Ref<UIView>& otherView() const { return otherView_; }
    const Ref<UIButton>& photoTile() const { return photoTile_; }
    uint64_t showingViewType = 0;
    CGFloat barHeight() const { return barHeight_; }
    CGFloat barBottom() const { return barBottom_; }

  private:
    Ref<KBChatConversationViewController> me();
    CGFloat bottomInset() const;
    void layoutBar();
    void updateBarForText();
    bool isFrontScreen();
    void photoTileTapped();
    // Bottom toast on the screen's view.
    void toast(const std::string& text);
    // A refused or failed send: shows "m" and gives a text back to an empty
    // input.
    void sendFailed(const Ref<VSAResult>& result, const Ref<KBChatBaseMessage>& message);

    Ref<UITableView> tableView_;
    Ref<KBChatVcHeadView> headView_;
    Ref<KBChatBar> chatBar_;
    Ref<KBChatExpressionView> faceView_;
    Ref<UIView> otherView_;
    Ref<UIButton> photoTile_;
    CGFloat barHeight_ = KBChatBar::kMinHeight;
    CGFloat barBottom_ = 0;
};
