/*
 * A composer that sends one text or photo to many recipients at once. Typed text and picked photos
 * become a KBChatBaseMessage and meet in getsendMessage, where type selects the request; a photo
 * is uploaded first and goes out under the file key it gets back. Around that, showingViewType
 * records what is open beneath the chat bar, while barBottom_ and barHeight_ are what layoutBar
 * places the bar and the table by. Set type before the view loads, because the caption is chosen
 * then.
 */
#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendEnvelope.h"
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendRequests.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVReplies.h"
#include "app/Tools/JTWebImageManager.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
// The destructor unregisters exactly these names, so the list has to match the registrations in
// viewDidLoad: a name added there belongs here too.
constexpr const char* kComposerObserved[] = {
    UIKeyboardWillChangeFrameNotification,
    KBChatConversationViewController::kOtherItemNotification,
    kKBChatExpressionNotification,
    kKBChatMessageClickedNotification,
    kKBMNChatOtherItemPushNotification,
};

Ref<UIWindow> composerFirstWindow() {
    // Null without an application or without windows; SendByListMessage then skips its box.
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

std::string namesText(const std::vector<std::string>& names) {
    std::string out;
    // The comma also follows the last name: "A" and "B" give "A,B,". The result is both the text
    // of the recipients row and the owners field of an upload, so a change for the display would
    // change the request.
    for (const auto& n : names) out += n + ",";
    return out;
}
}  // namespace

// ---- Recipients row ----

void KBGroupSendTableViewCell::initWithStyle(UITableViewCellStyle style,
                                             const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    // Creates the label that cofigText and heightForWidth use unchecked, so a cell has to be
    // initialised before it is filled.
    cofigUI();
}

void KBGroupSendTableViewCell::cofigUI() {
    box_ = alloc<UIView>();
    box_->initWithFrame(CGRectZero);
    box_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    box_->layer()->setCornerRadius(5);
    contentView()->addSubview(box_);
    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setFont(UIFont::systemFontOfSize(14));
    label_->setTextColor(ColorWithHexString("#999999"));
    box_->addSubview(label_);
}

void KBGroupSendTableViewCell::cofigText(const std::vector<std::string>& names) {
    label_->setText(namesText(names));
    setNeedsLayout();
}

CGFloat KBGroupSendTableViewCell::heightForWidth(CGFloat width) {
    // Takes off the margins that layoutSubviews applies: 21 on each side of the box and 10 on each
    // side of the label, so a width of 375 leaves 375 - 42 - 20 = 313. If the two methods drift
    // apart, the text wraps differently from how it was measured and gets cut off.
    const CGFloat labelWidth = std::max<CGFloat>(0, width - 21 * 2 - 10 * 2);
    // The 1e6 stands for unlimited height, so long lists wrap as far as they need. A text 34 high
    // gives a row of 34 + 5 + 5 = 44.
    return label_->sizeThatFits(CGSizeMake(labelWidth, 1e6)).height + 5 + 5;
}

void KBGroupSendTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // The clamps to 0 matter while the cell is still narrower than its margins, where the width
    // would come out negative.
    box_->setFrame(CGRectMake(21, 0, std::max<CGFloat>(0, b.size.width - 42), b.size.height));
    label_->setFrame(CGRectMake(10, 5, std::max<CGFloat>(0, b.size.width - 42 - 20),
                                std::max<CGFloat>(0, b.size.height - 10)));
}

// ---- Composer ----

Ref<KBChatConversationViewController> KBChatConversationViewController::me() {
    // Needs an owning Ref to exist, so it cannot be used in the destructor; that is why the
    // observers are removed there with the plain this.
    return std::static_pointer_cast<KBChatConversationViewController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

KBChatConversationViewController::~KBChatConversationViewController() {
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : kComposerObserved) center->removeObserver(this, name, nullptr);
}

CGFloat KBChatConversationViewController::bottomInset() const {
    return RXUIManage::sharedManager()->safeAreaInset().bottom;
}

void KBChatConversationViewController::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setHidesBottomBarWhenPushed(true);
    const auto self = me();
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;

    chatBar_ = alloc<KBChatBar>();
    chatBar_->initWithFrame(CGRectZero);
    view()->addSubview(chatBar_);
    chatBar_->setDelegate(Weak<KBChatBarDelegate>(self));
    chatBar_->textView()->setDelegate(std::static_pointer_cast<RichTextViewDelegate>(self));

    // The same height is given to the text view as extra accessory height when a panel opens, so
    // both should keep coming from panelHeight.
    const CGFloat panel = KBChatBar::panelHeight(bottomInset());
    faceView_ = alloc<KBChatExpressionView>();
    faceView_->initWithFrame(CGRectMake(0, 0, width, panel));
    // The "more" panel of a mass send holds the photo tile only.
    otherView_ = alloc<UIView>();
    otherView_->initWithFrame(CGRectMake(0, 0, width, panel));
    otherView_->setBackgroundColor(ColorWithHexString("#F7F9FB"));
    photoTile_ = UIButton::buttonWithType(UIButtonType::Custom);
    photoTile_->setFrame(CGRectMake(20, 20, 60, 80));
    photoTile_->setImage(UIImage::imageNamed("picture"), UIControlState::Normal);
    photoTile_->setTitle(kPhotoTile, UIControlState::Normal);
    photoTile_->setTitleColor(ColorWithHexString("#666666"), UIControlState::Normal);
    photoTile_->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    photoTile_->addTarget(self, &KBChatConversationViewController::photoTileTapped,
                          UIControlEvents::TouchUpInside);
    otherView_->addSubview(photoTile_);

    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(CGRectZero, UITableViewStyle::Plain);
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    tableView_->setEstimatedRowHeight(250);
    tableView_->setDelegate(Weak<UITableViewDelegate>(self));
    tableView_->setDataSource(Weak<UITableViewDataSource>(self));
    tableView_->registerClassForCellReuseIdentifier(KBGroupSendTableViewCell::classInfo(),
                                                    KBGroupSendTableViewCell::kIdentifier);
    view()->addSubview(tableView_);

    headView_ = alloc<KBChatVcHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, width, kHeadHeight));
    // type is 1-based and the captions 0-based: type 1 takes entry 0, type 4 entry 3. The range
    // check keeps other values from reading outside the array; they leave the caption unset.
    if (type >= 1 && type <= 4) headView_->cofigGroupSendText(kCaptions[type - 1]);
    tableView_->setTableHeaderView(headView_);

    // Both values have to be set before the first layoutBar, which computes the frames from them.
    // The bar starts at its smallest height, just above the bottom inset.
    barHeight_ = KBChatBar::kMinHeight;
    barBottom_ = bottomInset();
    layoutBar();

    const Weak<KBChatConversationViewController> weak = self;
    auto center = NSNotificationCenter::defaultCenter();
    auto on = [&](const char* name,
                  std::function<void(KBChatConversationViewController&, const NSNotification&)> fn) {
        // The stored handler holds the screen weakly, so being registered does not keep it alive.
        // It is locked for the length of each call, and a notification that arrives after the
        // screen is gone does nothing.
        center->addObserver(weak, name, nullptr, [weak, fn](const NSNotification& note) {
            if (auto s = weak.lock()) fn(*s, note);
        });
    };
    on(UIKeyboardWillChangeFrameNotification,
       [](auto& s, const NSNotification& n) { s.handleKeyboard(n); });
    on(kOtherItemNotification, [](auto& s, const NSNotification& n) { s.handleOtherItemAction(n); });
    on(kKBChatExpressionNotification,
       [](auto& s, const NSNotification& n) { s.handleExpressionChanged(n); });
    on(kKBChatMessageClickedNotification,
       [](auto& s, const NSNotification& n) { s.handleMessageClicked(n); });
    // Another part of the chat asks for the keyboard to go; the content of the notification is not
    // used.
    on(kKBMNChatOtherItemPushNotification,
       [](auto& s, const NSNotification&) { s.handleKeyhiddenKeybord(); });
}

void KBChatConversationViewController::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void KBChatConversationViewController::viewDidLayoutSubviews() {
    ZVBasicVc::viewDidLayoutSubviews();
    layoutBar();
}

void KBChatConversationViewController::layoutBar() {
    // Layout may be asked for before viewDidLoad has built the bar.
    if (!isViewLoaded() || !chatBar_) return;
    const CGRect bounds = view()->bounds();
    // Counts up from the bottom edge: in a view 812 high with an offset of 34 and a bar of 50 the
    // top is 812 - 34 - 50 = 728. The table gets everything above it, and nothing if the bar
    // passes the top.
    const CGFloat barTop = bounds.size.height - barBottom_ - barHeight_;
    chatBar_->setFrame(CGRectMake(0, barTop, bounds.size.width, barHeight_));
    tableView_->setFrame(CGRectMake(0, 0, bounds.size.width, std::max<CGFloat>(0, barTop)));
}

bool KBChatConversationViewController::isFrontScreen() {
    auto nav = navigationController();
    // Notifications reach every living composer, even one covered by another screen. Being on top
    // of the stack and in a window picks out the one the user is looking at.
    return nav && view()->window() && nav->topViewController() == me();
}

void KBChatConversationViewController::toast(const std::string& text) {
    RXHUD::showMessageBttom(text, view());
}

// ---- Table ----

int64_t KBChatConversationViewController::numberOfRowsInSection(UITableView&, int64_t) {
    // The names share a single row, so the count is 1 or 0, not the number of recipients. Types 1
    // and 2 show no row.
    return (type == 3 || type == 4) && !titleArry.empty() ? 1 : 0;
}

Ref<UITableViewCell> KBChatConversationViewController::cellForRowAtIndexPath(
    UITableView& table, const NSIndexPath&) {
    // Relies on the registration in viewDidLoad, which lets the table create a cell when there is
    // none to reuse. The identifier has to be the same in both places.
    auto cell = std::dynamic_pointer_cast<KBGroupSendTableViewCell>(
        table.dequeueReusableCellWithIdentifier(KBGroupSendTableViewCell::kIdentifier));
    cell->cofigText(titleArry);
    return cell;
}

std::optional<CGFloat> KBChatConversationViewController::heightForRowAtIndexPath(
    UITableView& table, const NSIndexPath&) {
    // A cell made just for measuring: the height depends on how the names wrap, and the visible
    // cell may not exist yet when the table asks.
    auto cell = alloc<KBGroupSendTableViewCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, KBGroupSendTableViewCell::kIdentifier);
    cell->cofigText(titleArry);
    return cell->heightForWidth(table.frame().size.width);
}

void KBChatConversationViewController::didSelectRowAtIndexPath(UITableView& table,
                                                               const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
}

void KBChatConversationViewController::scrollViewWillBeginDragging(UIScrollView& scrollView) {
    if (showingViewType == 0) return;
    // The text view reports its scrolling to this screen as well. Without this check, scrolling
    // through a long text would close the keyboard; the comparison is by address, so it singles
    // out this very view.
    if (chatBar_ && &scrollView == chatBar_->textView().get()) return;
    chatBarShowingViewDidChanged(0);
}

// ---- Bar, keyboard and panels ----

void KBChatConversationViewController::chatBarShowingViewDidChanged(uint64_t showingView) {
    // Has to be set before the responder changes below: giving up the keyboard calls
    // textViewDidEndEditing, which reads this value to decide whether to reset the bar's buttons.
    showingViewType = showingView;
    auto text = chatBar_ ? chatBar_->textView() : nullptr;
    if (!text) return;
    switch (showingView) {
        case 0:
        case 1:
            view()->endEditing(true);
            text->resignFirstResponder();
            // Folds the bar to its smallest height whatever the text view still contains; case 4
            // measures the text again on return to the keyboard.
            barBottom_ = bottomInset();
            barHeight_ = KBChatBar::kMinHeight;
            layoutBar();
            break;
        case 2:
        case 3:
            // The panel takes the keyboard's place as the input view. Reloading makes the swap
            // show when the text view is already being edited; becoming first responder brings the
            // panel up when it is not.
            text->setInputView(showingView == 2 ? Ref<UIView>(faceView_) : otherView_);
            text->setExtraAccessoryViewHeight(KBChatBar::panelHeight(bottomInset()));
            text->reloadInputViews();
            text->becomeFirstResponder();
            break;
        case 4: {
            updateBarForText();
            // Back on the keyboard the caret goes after the whole text, so
            // what is typed next continues it instead of splitting its last
            // character off.
            text->setSelectedRange(NSRange{text->attributedText().length(), 0});
            // A null input view brings the system keyboard back in place of a panel.
            text->setInputView(nullptr);
            text->reloadInputViews();
            text->becomeFirstResponder();
            break;
        }
        default:
            break;
    }
}

void KBChatConversationViewController::updateBarForText() {
    auto text = chatBar_->textView();
    // Measured at the text view's present size, then turned into a bar height by KBChatBar. The
    // same height decides whether the text scrolls inside the bar, so the two settings have to
    // change together.
    barHeight_ = KBChatBar::heightForTextHeight(text->sizeThatFits(text->bounds().size).height);
    text->setScrollEnabled(KBChatBar::scrollsAtHeight(barHeight_));
    layoutBar();
    view()->layoutIfNeeded();
}

void KBChatConversationViewController::handleKeyboard(const NSNotification& note) {
    const JsonValue& info = note.userInfo;
    // A notification without a usable frame counts as height 0, and one without a numeric duration
    // is applied at once instead of animated.
    std::optional<CGRect> end;
    double duration = 0;
    if (info.is_object()) {
        if (auto it = info.find(UIKeyboardFrameEndUserInfoKey); it != info.end())
            end = NSValueCGRectValue(*it);
        if (auto it = info.find(UIKeyboardAnimationDurationUserInfoKey);
            it != info.end() && it->is_number())
            duration = it->get<double>();
    }
    const CGFloat height = end ? end->size.height : 0;
    const Weak<KBChatConversationViewController> weak = me();
    // One closure serves both ways below, so the animated and the immediate change end in the same
    // layout. It holds the screen weakly because the animation receives a copy of it.
    auto change = [weak, height] {
        auto self = weak.lock();
        if (!self) return;
        self->barBottom_ = KBChatBar::bottomOffsetForKeyboard(height, self->bottomInset());
        self->layoutBar();
    };
    if (duration > 0)
        UIView::animateWithDuration(duration, change, [](bool) {});
    else
        change();
    view()->layoutIfNeeded();
}

void KBChatConversationViewController::handleKeyhiddenKeybord() {
    chatBarShowingViewDidChanged(0);
}

void KBChatConversationViewController::handleExpressionChanged(const NSNotification& note) {
    // The panel is shared by every screen that shows it: only the top one acts.
    if (!isFrontScreen()) return;
    const auto read = KBReadChatExpression(note);
    if (!read) return;
    const std::string& value = read->value;
    auto text = chatBar_->textView();
    switch (read->type) {
        case 0:
            text->insertText(value);
            // Keeps the end of the text in view by scrolling to its last character: a length of 5
            // gives the range 4, 1. The check for an empty text stops the start from dropping
            // below 0.
            text->scrollRangeToVisible(NSRange{
                text->attributedText().length() > 0 ? text->attributedText().length() - 1 : 0, 1});
            break;
        case 2:
            text->deleteBackward();
            break;
        case 3:
            // Sending from the face panel takes the same path as the Return key. The range is not
            // looked at there, so 0, 0 will do.
            shouldChangeTextInRange(*text, NSRange{0, 0}, "\n");
            break;
        default:  // stickers are not mass-sent
            break;
    }
}

void KBChatConversationViewController::handleOtherItemAction(const NSNotification& note) {
    if (!isFrontScreen()) return;
    const JsonValue* object = note.objectJson();
    if (!object || !object->is_object()) return;
    auto it = object->find(kOtherItemDataKey);
    // Item 0 is what photoTileTapped posts; other items, and data that is not a whole number, are
    // ignored.
    if (it == object->end() || !it->is_number_integer() || it->get<int64_t>() != 0) return;
    // The panel is closed first, whether the picker or the refusal follows.
    chatBarShowingViewDidChanged(0);
    // A category has no rooms to own an upload, so it takes texts only.
    if (type != 4) {
        toast(kNoCategoryImages);
        return;
    }
    auto picker = KBImagePickerManage::shared();
    picker->setDelegate(Weak<KBImagePickerManageDelegate>(me()));
    // One image per pick: the one that is sent.
    picker->showImagePickerControllerWithMaxCount(1, me(), 3, {}, {});
}

void KBChatConversationViewController::photoTileTapped() {
    // The tile does not open the picker itself, so its taps pass the same front-screen and type
    // checks as this notification from elsewhere.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kOtherItemNotification, JsonValue{{kOtherItemDataKey, 0}});
}

void KBChatConversationViewController::handleMessageClicked(const NSNotification& note) {
    if (!isFrontScreen()) return;
    const JsonValue& info = note.userInfo;
    if (!info.is_object()) return;
    auto it = info.find(kKBChatMessageClickedNotificationTextKey);
    if (it == info.end() || !it->is_string()) return;
    const std::string link = it->get<std::string>();
    if (!KBChatTextParser::isWebLink(link)) {
        LOG_WARNING("不是网页链接，未打开");
        return;
    }
    // Characters not allowed in a query are escaped before the address is parsed, so a space
    // becomes %20. If escaping or parsing fails, nothing is opened.
    auto encoded = stringByAddingPercentEncodingWithAllowedCharacters(
        link, NSCharacterSet::URLQueryAllowedCharacterSet());
    auto url = encoded ? NSURL::URLWithString(*encoded) : std::nullopt;
    if (url) UIApplication::sharedApplication()->openURL(*url);
    LOG_INFO(" you  clicked message :%s", info.dump().c_str());
}

void KBChatConversationViewController::selectPickerSelectedPhotos(
    const std::vector<UIImageRef>& photos, const std::vector<Ref<PHAsset>>&, bool,
    const Ref<KBData>& data, const std::string&, int64_t kind) {
    // Both the picture and its data are needed: the picture supplies width and height, the data
    // the bytes to upload. If one is missing, the pick is ignored.
    if (kind != 3 || photos.empty() || !photos.front() || !data || !data->data) return;
    const CGSize size = photos.front()->size();
    // Copied here because the closure below may run after the picker has let go of its data.
    const std::vector<uint8_t> bytes = data->data->vector();
    const Weak<KBChatConversationViewController> weak = me();
    Dispatch::ui([weak, size, bytes] {
        auto self = weak.lock();
        if (!self) return;
        // The message starts out without a file key, which is how sendMessage recognises an image
        // that still has to be uploaded.
        auto message = KBChatBaseMessage::initWithtype(
            KBChatMessageTypeImage, KBChatMessageStateSending, KBChatMessageOwnerSelf);
        message->filedata = bytes;
        message->width = double(size.width);
        message->height = double(size.height);
        if (auto user = RXLogonSingleton::shared()->userModel())
            message->fromuid = user->user_id.value_or("");
        self->getsendMessage(message);
    });
}

std::optional<bool> KBChatConversationViewController::textViewShouldBeginEditing(
    RichTextView& textView) {
    // Covers a direct tap into the text field, where no bar button has announced the change to the
    // keyboard.
    showingViewType = 4;
    KBChatBar::prepareForEditing(textView);
    return true;
}

void KBChatConversationViewController::textViewDidChange(RichTextView&) {
    updateBarForText();
}

void KBChatConversationViewController::textViewDidEndEditing(RichTextView&) {
    // Switching between keyboard and panels may end editing too; the buttons are reset just when
    // everything has been closed.
    if (showingViewType == 0) chatBar_->resetButtonState();
}

std::optional<bool> KBChatConversationViewController::shouldChangeTextInRange(
    RichTextView& textView, NSRange, const std::string& text) {
    // Return works as the send key: this one text is refused and sends instead, and all other
    // input goes in unchanged. A pasted text that merely contains a line break is not equal to
    // "\n" and is accepted.
    if (text != "\n") return true;
    // Sent as typed: spaces only are a message too.
    const std::string typed = textView.text();
    textView.setText("");
    updateBarForText();
    // With nothing typed, Return sends nothing and leaves the keyboard open.
    if (!typed.empty()) {
        getsendMessage(KBChatBaseMessage::initWithContent(
            typed, KBChatMessageTypeText, KBChatMessageStateSending, KBChatMessageOwnerSelf));
        chatBarShowingViewDidChanged(0);
    }
    return false;
}

// ---- Sending ----

void KBChatConversationViewController::getsendMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // Types 1 and 2 go to a whole audience and need no list; 3 and 4 both take theirs from
    // chatRoomArry. An unknown type sends nothing.
    switch (type) {
        case 4:
            sendMessage(message);
            break;
        case 1:
        case 2:
            msgSendAllType(type, message);
            break;
        case 3:
            // For type 3 the entries of chatRoomArry go out as tag ids, not as rooms.
            msgSendByTagIDsArry(chatRoomArry, message);
            break;
        default:
            break;
    }
}

void KBChatConversationViewController::sendMessage(const Ref<KBChatBaseMessage>& message) {
    if (chatRoomArry.empty()) return;
    // An image without a file key takes the detour through the upload, whose completion goes on to
    // the same choice between one room and several that follows here.
    if (message->type == KBChatMessageTypeImage && !message->fileKey) {
        sendImageAndVoiceForMessage(message);
        return;
    }
    if (chatRoomArry.size() < 2)
        sendForMessage(message);
    else
        SendByListMessage(message);
}

void KBChatConversationViewController::sendFailed(const Ref<VSAResult>& result,
                                                  const Ref<KBChatBaseMessage>& message) {
    // The server's own text is shown if it sent one; without it there is no toast.
    auto reply = zv::replyOf<RXJSONResponse>(result);
    if (reply && reply->m && !reply->m->empty()) toast(*reply->m);
    // What was typed is not lost: it comes back unless something new was typed.
    if (message && message->type == KBChatMessageTypeText && chatBar_ &&
        chatBar_->textView()->text().empty() && !message->content.empty()) {
        chatBar_->textView()->setText(message->content);
        updateBarForText();
    }
}

void KBChatConversationViewController::sendImageAndVoiceForMessage(
    const Ref<KBChatBaseMessage>& message) {
    RXHUD::showLoadingOn(view());
    JsonValue fields{{"type", "message"}};
    // The upload names who will own the file: one room goes into owner as it is, several go into
    // owners as one string, so "r1" and "r2" become "r1,r2,". The list was checked for being empty
    // in sendMessage, which front() depends on.
    if (chatRoomArry.size() < 2)
        fields["owner"] = chatRoomArry.front();
    else
        fields["owners"] = namesText(chatRoomArry);
    const Weak<KBChatConversationViewController> weak = me();
    alloc<KBPutImageReuqest>()->upload(
        NSData(message->filedata), fields, [weak, message](const Ref<VSAResult>& result) {
            // Leaving the screen during the upload drops the image.
            auto self = weak.lock();
            if (!self) return;
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zv::replyOf<KBPutFileModel>(result);
            // A reply that succeeds but carries no file key still counts as a failure, since the
            // message could not refer to the picture.
            if (!zv::succeeded(reply) || !reply->file_key || reply->file_key->empty()) {
                if (reply && reply->m && !reply->m->empty()) self->toast(*reply->m);
                return;
            }
            // The message has to have its key before it is sent below, because its content is
            // built from the message at that point.
            message->fileKey = *reply->file_key;
            // Files the bytes just sent under their new key, so the picture can be found locally
            // by that key.
            JTWebImageManager::sharedManager()->storeImage(nullptr, message->filedata,
                                                           *reply->file_key, true);
            if (self->chatRoomArry.size() < 2)
                self->sendForMessage(message);
            else
                self->SendByListMessage(message);
        });
}

void KBChatConversationViewController::sendForMessage(const Ref<KBChatBaseMessage>& message) {
    auto content = KBSendContent(*message);
    // Checked before the loading overlay goes up: returning later would leave it standing, as the
    // completion is what removes it.
    if (!content || chatRoomArry.empty()) return;
    RXHUD::showLoadingOn(view());
    // One stamp serves both the message and the request body, and the uuid is copied back from the
    // body, so the local message can be matched with what was sent.
    const int64_t stamp = KBSendStamp::next();
    message->time = double(stamp);
    KBSendBody body = KBSingleSendBody(*content, chatRoomArry.front(), stamp);
    message->uuid = body.uuid;
    // The completion keeps the screen until it has run.
    const auto self = me();
    alloc<KBMsgSendReuqest>()->post(body.body, [self, message](const Ref<VSAResult>& result) {
        // The overlay is removed before the outcome is looked at, so success and failure both
        // leave the screen free.
        RXHUD::hideHUDForView(self->view(), true);
        if (zv::succeeded(zv::replyOf<RXJSONResponse>(result)))
            self->toast("消息发送成功");
        else
            self->sendFailed(result, message);
    });
}

void KBChatConversationViewController::SendByListMessage(const Ref<KBChatBaseMessage>& message) {
    auto content = KBSendContent(*message);
    if (!content) return;
    // The kind says how the list is to be read: here as rooms, in msgSendByTagIDsArry as tag ids.
    // This method puts up no loading overlay, so its completion has none to remove.
    KBSendBody body = KBMassSendEnvelope(*content, {KBMassSendKind::ByList, chatRoomArry, 0},
                                         KBSendStamp::next());
    const auto self = me();
    alloc<KBMsgSendByList>()->post(body.body, [self, message](const Ref<VSAResult>& result) {
        if (!zv::succeeded(zv::replyOf<RXJSONResponse>(result))) {
            self->sendFailed(result, message);
            return;
        }
        auto box = alloc<ZVShowBoxView>();
        box->initWithTitle(std::string("发送成功"), std::string("确认"));
        // The box owns its block, so a strong reference inside the block would tie the two
        // together and the box would not be released after closing.
        const Weak<ZVShowBoxView> weakBox = box;
        box->setBlock([weakBox](const std::string&) {
            if (auto b = weakBox.lock()) b->removeFromSuperview();
        });
        // Added to the window and not to this screen's view, so the confirmation shows even if the
        // user has moved on to another screen.
        if (auto window = composerFirstWindow()) window->addSubview(box);
    });
}

void KBChatConversationViewController::msgSendAllType(uint64_t kind,
                                                      const Ref<KBChatBaseMessage>& message) {
    auto content = KBSendContent(*message);
    if (!content) return;
    RXHUD::showLoadingOn(view());
    // No recipients are listed: kind, which is 1 or 2 here, tells the request which audience is
    // meant, and it also picks the success text below.
    KBSendBody body = KBMassSendEnvelope(*content, {KBMassSendKind::All, {}, int64_t(kind)},
                                         KBSendStamp::next());
    const auto self = me();
    alloc<KBMsgSendAll>()->post(body.body, [self, kind, message](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        if (zv::succeeded(zv::replyOf<RXJSONResponse>(result)))
            self->toast(kind == 1 ? "群发佐友成功" : "群发佐群成功");
        else
            self->sendFailed(result, message);
    });
}

void KBChatConversationViewController::msgSendByTagIDsArry(const std::vector<std::string>& tagIds,
                                                           const Ref<KBChatBaseMessage>& message) {
    auto content = KBSendContent(*message);
    if (!content) return;
    RXHUD::showLoadingOn(view());
    KBSendBody body = KBMassSendEnvelope(*content, {KBMassSendKind::ByTagIDs, tagIds, 0},
                                         KBSendStamp::next());
    // Held strongly, as in the other sends: the completion uses the view and may restore the typed
    // text, so the screen has to last until the reply is in. The upload, in contrast, holds it
    // weakly.
    const auto self = me();
    alloc<KBMsgSendByTagIDs>()->post(body.body, [self, message](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        if (zv::succeeded(zv::replyOf<RXJSONResponse>(result)))
            self->toast("群发标签成功");
        else
            self->sendFailed(result, message);
    });
}
