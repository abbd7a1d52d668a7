/*
 * Asks for a greeting and sends it as a friend request to the person in the record given to
 * pushFromVC. The field starts with the user's own name, and edits pass through a length limit.
 * completeClicked posts the text; on success it hands the reply's message to the caller's block
 * and then leaves the screen, while on failure it shows the error and keeps the text for another
 * try.
 */
#include "modules/friends/Screens/ZVSendMsgVc.h"

#include "Component/HUD/RXHUD.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

Ref<ZVSendMsgVc> ZVSendMsgVc::me() {
    return std::static_pointer_cast<ZVSendMsgVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The screen is returned even if from is null or has no navigation controller; it is then just not
// shown. With a null record the screen opens, but its button sends nothing.
Ref<ZVSendMsgVc> ZVSendMsgVc::pushFromVC(const Ref<UIViewController>& from,
                                         const Ref<ZVNewFriendDetaiModel>& record, Block success) {
    auto vc = alloc<ZVSendMsgVc>();
    vc->init();
    vc->userModel_ = record;
    vc->block_ = std::move(success);
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVSendMsgVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("朋友验证");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();

    auto hint = alloc<UILabel>();
    hint->initWithFrame(CGRectMake(s(15), s(12), 300, s(13)));
    hint->setFont(UIFont::systemFontOfSize(s(12)));
    hint->setTextColor(ColorWithHexString("#999999"));
    hint->setText(kHint);
    view()->addSubview(hint);

    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, CGRectGetMaxY(hint->frame()) + s(12), W, s(43)));
    row->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(row);

    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(18), 0, W - s(36), s(43)));
    textFileld_->setPlaceholder(kPlaceholder);
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    auto own = KBAccountGetModel::getData();
    // Without account data or a user name only the prefix "我是：" is left.
    textFileld_->setText("我是：" + (own ? own->user_name.value_or("") : std::string()));
    row->addSubview(textFileld_);

    clseIcon_ = alloc<UIImageView>();
    clseIcon_->initWithFrame(CGRectMake(W - s(24), s(43) / 2 - s(8), s(16), s(16)));
    clseIcon_->setImage(UIImage::imageNamed("icon_Me_close"));
    clseIcon_->setUserInteractionEnabled(true);
    // The clear icon stays hidden over the prepared text and appears with the first edit.
    clseIcon_->setHidden(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVSendMsgVc::tapActions);
    clseIcon_->addGestureRecognizer(tap);
    row->addSubview(clseIcon_);

    done_ = UIButton::buttonWithType(UIButtonType::System);
    done_->setTitle("完成", UIControlState::Normal);
    done_->sizeToFit();
    done_->addTarget(self, &ZVSendMsgVc::completeClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(done_);
    navigationItem()->setRightBarButtonItem(item);
}

// Called before the field changes, so limitedEdit works out the text as it would be after the edit
// and reports through cut whether it had to be shortened.
std::optional<bool> ZVSendMsgVc::shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                               const std::string& string) {
    bool cut = false;
    const std::string next =
        zvfriends::limitedEdit(field.text(), range.location, range.length, string, &cut);
    clseIcon_->setHidden(false);
    if (cut) {
        // The shortened text is set by hand, and false then stops the field from applying the same
        // edit on top of it. An edit that fits returns true and is left to the field.
        field.setText(next);
        return false;
    }
    return true;
}

void ZVSendMsgVc::tapActions() {
    clseIcon_->setHidden(true);
    textFileld_->setText("");
}

void ZVSendMsgVc::completeClicked() {
    // One request at a time: a second tap while one runs would send twice.
    if (!userModel_ || sending_) return;
    const std::string text = textFileld_->text();
    JsonValue msgs = JsonValue::array();
    // An emptied field sends an empty list, not a list holding one empty string.
    if (!text.empty()) msgs.push_back(text);
    const JsonValue params{{"invite_code", ""},
                           {"zv_id", userModel_->zv_id.value_or("")},
                           {"msgs", msgs},
                           {"source_gid", ""},
                           {"source_type", "0"},
                           {"source_uid", ""},
                           {"user_id", userModel_->user_id.value_or("")}};
    RXHUD::showLoadingOn(view());
    done_->setEnabled(false);
    // Set together with the disabled button before posting; the reply resets both before it looks
    // at the result, so a failed request can be sent again.
    sending_ = true;
    // Held strongly, unlike in the scanner: the screen lives until the reply, so the caller's
    // block still hears of a success after the user has gone back.
    const auto self = me();
    alloc<ZVrReuqestNewFriendReuqest>()->post(params, [self](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        self->done_->setEnabled(true);
        self->sending_ = false;
        auto reply = zvfriends::replyOf<RXJSONResponse>(result);
        if (!zvfriends::succeeded(reply)) {
            zvfriends::showFailure(result, reply, zvfriends::firstWindow());
            return;
        }
        // Runs before the pop, with an empty string if the reply has no message. If the screen has
        // already left its navigation controller, there is nothing to pop.
        if (self->block_) self->block_(reply->m.value_or(""));
        if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
    });
}
