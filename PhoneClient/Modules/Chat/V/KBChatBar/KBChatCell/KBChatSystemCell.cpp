/*
 * Shows a centred notice row in a chat and makes two kinds of notice tappable.
 * configCellWithMessage chooses the text from the message's msg and keeps a weak reference to a
 * "noFriend" or "blacklist" message; a tap reads it back and starts the friend request or the
 * unblocking. A friend request takes an alert for the greeting, then addUser to fetch the peer's
 * record, then finalyAddUser to post the application. The peer comes from the chat room that is
 * open, not from the message.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSAttributedString.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITextField.h"
#include "Vessa/Result/VSAResult.h"
#include "app/Base/ZVAppHooks.h"
#include "ui/Category/UIColorHex.h"

namespace {

using A = NSLayoutAttribute;

// Reads as a.aa = b.ba + k, or the given relation, with a multiplier of 1. Hence insets on the
// left and top are negative when a is to reach outside b.
Ref<NSLayoutConstraint> noticeEq(const Ref<UIView>& a, A aa, const Ref<UIView>& b, A ba,
                                 CGFloat k = 0, NSLayoutRelation r = NSLayoutRelation::Equal) {
    return NSLayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, k);
}

template <class T>
Ref<T> noticeView() {
    auto v = alloc<T>();
    v->initWithFrame(CGRectZero);
    // Left on, the zero frame would be turned into constraints of its own, which would conflict
    // with those added in makeLayout.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// The reply record of a result, whatever its "s"; null without one.
template <class T>
Ref<T> replyOf(const Ref<VSAResult>& result) {
    if (!result) return nullptr;
    // The pointer form of any_cast gives null instead of throwing. It matches the exact type
    // Ref<NSObject>, so a value stored as a Ref of a subclass would not be found; a reply record
    // of another class fails the cast below.
    const auto* object = std::any_cast<Ref<NSObject>>(&result->value());
    return object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
}

// Callers take this view once and capture it for the reply, so the HUD is hidden on the view it
// was shown on even if the current navigation controller has changed meanwhile.
Ref<UIView> hudView() {
    auto nav = ZVAppHooks::currentNav();
    return nav ? nav->view() : nullptr;
}

}  // namespace

// Builds the subviews and connects the outlets, but leaves colours, fonts and the tap action to
// awakeFromNib, which skips outlets that are not set. The order of adding matters: the background
// lies behind the title and the button on top of both.
Ref<KBChatSystemCell> KBChatSystemCell::makeLayout() {
    auto cell = alloc<KBChatSystemCell>();
    cell->initWithFrame(CGRectMake(0, 0, 375, 44));
    const Ref<UIView>& content = cell->contentView();
    auto bg = noticeView<UILabel>();
    auto title = noticeView<UILabel>();
    auto button = noticeView<UIButton>();
    content->addSubview(bg);
    content->addSubview(title);
    content->addSubview(button);
    const CGFloat maxText = 0.7 * KBChatScreenWidth();
    // The title drives the row height. With a title 15 high, it spans 14 to 29, the background 10
    // to 33, and the content ends at 43. On a screen 375 wide the text wraps at 262.5.
    std::vector<Ref<NSLayoutConstraint>> cs{
        noticeEq(title, A::CenterX, content, A::CenterX),
        noticeEq(title, A::Top, content, A::Top, 14),
        NSLayoutConstraint::constraintWithItem(title, A::Width, NSLayoutRelation::LessThanOrEqual,
                                               nullptr, A::NotAnAttribute, 1, maxText),
        noticeEq(bg, A::Left, title, A::Left, -6),
        noticeEq(bg, A::Right, title, A::Right, 6),
        noticeEq(bg, A::Top, title, A::Top, -4),
        noticeEq(bg, A::Bottom, title, A::Bottom, 4),
    };
    // Just below required, like the message rows: a row laid out before the
    // table gives it its height does not conflict.
    auto bottom = noticeEq(content, A::Bottom, bg, A::Bottom, 10);
    bottom->setPriority(UILayoutPriorityRequired - 1);
    cs.push_back(bottom);
    // The button matches the grey box, so the whole box takes the tap and not just the coloured
    // words.
    for (A a : {A::Left, A::Right, A::Top, A::Bottom}) cs.push_back(noticeEq(button, a, bg, a));
    content->addConstraints(cs);
    // A label of several lines needs this width to work out its wrapped height; it is the same
    // limit as the width constraint, so the two agree.
    title->setPreferredMaxLayoutWidth(maxText);
    cell->bgView = bg;
    cell->titleLabel = title;
    cell->tapBtn = button;
    return cell;
}

void KBChatSystemCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    setBackgroundColor(UIColor::clearColor());
    contentView()->setBackgroundColor(UIColor::clearColor());
    if (bgView) {
        bgView->setBackgroundColor(ColorWithHexString("#DDDDDD"));
        bgView->layer()->setCornerRadius(4);
        // Makes the rounded corners cut the label's background as well.
        bgView->setClipsToBounds(true);
    }
    if (titleLabel) {
        titleLabel->setTextColor(ColorWithHexString("#FFFFFF"));
        titleLabel->setFont(UIFont::systemFontOfSize(12));
        titleLabel->setNumberOfLines(0);
    }
    if (tapBtn) {
        // Stays off until configCellWithMessage meets a notice that has an action.
        tapBtn->setEnabled(false);
        // tapAction is overloaded; the declared pointer type selects the version that takes the
        // button.
        void (KBChatSystemCell::*action)(UIButton*) = &KBChatSystemCell::tapAction;
        tapBtn->addTarget(std::static_pointer_cast<KBChatSystemCell>(shared_from_this()), action,
                          UIControlEvents::TouchUpInside);
    }
}

// The second run differs from the first in colour alone. It carries no link attribute: the tap is
// handled by the button over the text.
NSAttributedString KBChatSystemCell::linkStrLeft(const std::string& left,
                                                 const std::string& right) {
    NSAttributes l, r;
    l[NSFontAttributeName] = UIFont::boldSystemFontOfSize(13);
    l[NSForegroundColorAttributeName] = ColorWithHexString("#FFFFFF");
    r[NSFontAttributeName] = UIFont::boldSystemFontOfSize(13);
    r[NSForegroundColorAttributeName] = ColorWithHexString("#7DA7FD");
    NSMutableAttributedString text(left, l);
    text.appendAttributedString(NSAttributedString(right, r));
    return text;
}

void KBChatSystemCell::configCellWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !titleLabel || !tapBtn) return;
    // Cells are reused, so both branches set the text, aMessage and the button's enabled state;
    // one left out would carry over from the previous row.
    if (message->msg == "noFriend" || message->msg == "blacklist") {
        const bool noFriend = message->msg == "noFriend";
        titleLabel->setAttributedText(linkStrLeft(noFriend ? kNoFriendLeft : kBlacklistLeft,
                                                  noFriend ? kNoFriendRight : kBlacklistRight));
        aMessage = message;
        tapBtn->setEnabled(true);
    } else {
        titleLabel->setText(" " + message->content + " ");
        aMessage.reset();
        tapBtn->setEnabled(false);
    }
    setNeedsLayout();
}

// Looked up afresh on each call, from the room open at that moment. An empty result means no peer
// is known, and the callers then send nothing.
std::string KBChatSystemCell::peerUserId() {
    return KBChatManager::sharedManager()->getUserIdForChatRoom(
        KBChatUtManage::shared()->chatRoom());
}

// aMessage is weak, so a tap after the message has been released does nothing. The two msg values
// must match those tested in configCellWithMessage.
void KBChatSystemCell::tapAction(UIButton*) {
    auto message = aMessage.lock();
    if (!message) return;
    if (message->msg == "noFriend")
        tapAction();
    else if (message->msg == "blacklist")
        unblock();
}

// Posts is_blacklist "0" for the peer. The reply handler captures the HUD's view and not the cell,
// so the outcome is still shown if the cell has gone by then.
void KBChatSystemCell::unblock() {
    const std::string peer = peerUserId();
    if (peer.empty()) {
        LOG_WARNING("unblock: the open chat %s has no peer",
                    KBChatUtManage::shared()->chatRoom().c_str());
        return;
    }
    auto view = hudView();
    RXHUD::showLoadingOn(view);
    alloc<ZVBlackListFriendReuqst>()->post(
        JsonValue{{"target_id", peer}, {"is_blacklist", "0"}},
        [view](const Ref<VSAResult>& result) {
            // Hidden before the reply is examined, so a result without a usable record still ends
            // the loading display.
            RXHUD::hideHUDForView(view, true);
            auto reply = replyOf<RXJSONResponse>(result);
            if (!reply) return;
            if (reply->s == "1")
                RXHUD::showMessage(std::string("黑名单解除成功"));
            else
                RXHUD::showMessage(reply->m);
        });
}

// Asks for a greeting; the request starts when the user confirms. Without a current navigation
// controller there is nothing to present on, and the tap ends here.
void KBChatSystemCell::tapAction() {
    auto nav = ZVAppHooks::currentNav();
    if (!nav) return;
    auto alert = UIAlertController::alertControllerWithTitle(
        "添加佐友", "填写验证信息，并发送申请添加好友。", UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::Default));
    alert->addTextFieldWithConfigurationHandler(
        [](const Ref<UITextField>& field) { field->setPlaceholder(""); });
    Weak<KBChatSystemCell> weakCell =
        std::static_pointer_cast<KBChatSystemCell>(shared_from_this());
    // The alert owns its action and the action owns this handler, so a strong reference to the
    // alert would form a cycle and keep it alive.
    Weak<UIAlertController> weakAlert = alert;
    alert->addAction(UIAlertAction::actionWithTitle(
        "确定", UIAlertActionStyle::Default, [weakCell, weakAlert](const Ref<UIAlertAction>&) {
            auto cell = weakCell.lock();
            auto a = weakAlert.lock();
            if (!cell) return;
            // A missing alert or text field counts as empty text, and empty text is replaced by
            // the default greeting on the next line.
            std::string text = a && !a->textFields().empty() ? a->textFields().front()->text() : "";
            cell->addUser(text.empty() ? kDefaultGreeting : text);
        }));
    nav->presentViewController(alert, true);
}

// First of two requests: the application needs the zv_id from the peer's record, so that record is
// fetched here and passed on with the greeting.
void KBChatSystemCell::addUser(const std::string& text) {
    const std::string peer = peerUserId();
    if (peer.empty()) {
        LOG_WARNING("friend request: the open chat %s has no peer",
                    KBChatUtManage::shared()->chatRoom().c_str());
        return;
    }
    Weak<KBChatSystemCell> weakCell =
        std::static_pointer_cast<KBChatSystemCell>(shared_from_this());
    alloc<ZVGetFriendInfroReuqest>()->post(JsonValue{{"target_id", peer}},
                                           [weakCell, text](const Ref<VSAResult>& result) {
                                               auto cell = weakCell.lock();
                                               auto record = replyOf<ZVFriendInfroModel>(result);
                                               // The record carries its own status: anything but
                                               // "1" ends the sequence here, as does a cell
                                               // released while the request was running.
                                               if (!cell || !record || record->s != "1") return;
                                               cell->finalyAddUser(record, text);
                                           });
}

void KBChatSystemCell::finalyAddUser(const Ref<ZVFriendInfroModel>& record,
                                     const std::string& text) {
    const std::string peer = peerUserId();
    if (!record || peer.empty()) return;
    auto view = hudView();
    RXHUD::showLoadingOn(view);
    JsonValue msgs = JsonValue::array();
    // msgs is an array even for one greeting: "hi" is sent as ["hi"], and an empty text as [].
    if (!text.empty()) msgs.push_back(text);
    // user_id is the peer looked up above, while zv_id comes from the fetched record and becomes
    // an empty string when the record has none.
    JsonValue body{{"invite_code", ""},  {"zv_id", record->zv_id.value_or("")},
                   {"msgs", msgs},       {"source_gid", ""},
                   {"source_type", "0"}, {"source_uid", ""},
                   {"user_id", peer}};
    alloc<ZVrReuqestNewFriendReuqest>()->post(body, [view](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(view, true);
        auto reply = replyOf<RXJSONResponse>(result);
        if (!reply) return;
        if (reply->s == "1")
            RXHUD::showMessage(std::string("添加好友消息发送成功"));
        else
            RXHUD::showMessage(reply->m);
    });
}
