/*
 * Shows one text field with the user's current alias in a group and sends the edited text to the
 * server. pushFromVC fills in the member, group id and callback before the push, since viewDidLoad
 * reads the member for the first text. Each edit passes through the delegate method, which limits
 * the length and reveals the clear icon. A tap on the bar button posts the text, with sending_
 * blocking a second request until the reply arrives.
 */
#include "modules/groups/Screens/ZVGroupNikNameVc.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

Ref<ZVGroupNikNameVc> ZVGroupNikNameVc::me() {
    // shared_from_this needs a Ref that already owns the screen, so this cannot be called from a
    // constructor.
    return std::static_pointer_cast<ZVGroupNikNameVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVGroupNikNameVc> ZVGroupNikNameVc::pushFromVC(
    const Ref<UIViewController>& from, const Ref<ZVGroupItemsDatModel>& member,
    const std::string& groupIds, std::function<void(const std::string&)> success) {
    auto vc = alloc<ZVGroupNikNameVc>();
    vc->init();
    vc->block = std::move(success);
    vc->groupIds = groupIds;
    vc->myMode = member;
    // With no navigation controller nothing is pushed, yet the caller still receives the
    // configured screen.
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVGroupNikNameVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("我在本群的昵称");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();

    done_ = UIButton::buttonWithType(UIButtonType::System);
    done_->setTitle("完成", UIControlState::Normal);
    done_->sizeToFit();
    done_->addTarget(self, &ZVGroupNikNameVc::actiongClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(done_);
    navigationItem()->setRightBarButtonItem(item);

    auto caption = alloc<UILabel>();
    caption->initWithFrame(CGRectMake(s(15), 0, W - s(30), s(38)));
    caption->setFont(UIFont::systemFontOfSize(s(12)));
    caption->setTextColor(ColorWithHexString("#9D9D9D"));
    caption->setText("我在本群的昵称");
    view()->addSubview(caption);

    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, s(38), W, s(44)));
    row->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(row);

    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(15), 0, W - s(30), s(44)));
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    // The field holds its delegate weakly, so the screen and its own text field do not keep each
    // other alive.
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    std::string first;
    if (myMode) first = myMode->member_alias.value_or("");
    // A member without an alias starts from the user name; with no member at all the field starts
    // empty.
    if (first.empty() && myMode) first = myMode->user_name.value_or("");
    textFileld_->setText(first);
    row->addSubview(textFileld_);

    closeIcon_ = alloc<UIImageView>();
    closeIcon_->initWithFrame(CGRectMake(W - s(24), s(44) / 2 - s(8), s(16), s(16)));
    closeIcon_->setImage(UIImage::imageNamed("icon_Me_close"));
    // Image views ignore touches by default in UIKit, so the tap recognizer would never fire
    // without this.
    closeIcon_->setUserInteractionEnabled(true);
    closeIcon_->setHidden(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVGroupNikNameVc::tapActions);
    closeIcon_->addGestureRecognizer(tap);
    // Added after the field on purpose: the two overlap at the right edge, and the later view lies
    // on top and gets the tap.
    row->addSubview(closeIcon_);
}

std::optional<bool> ZVGroupNikNameVc::shouldChangeCharactersInRange(UITextField& field,
                                                                    NSRange range,
                                                                    const std::string& string) {
    // A single typed space is refused; spaces pasted with other text stay.
    if (string == " ") return false;
    bool cut = false;
    const std::string next =
        zvfriends::limitedEdit(field.text(), range.location, range.length, string, &cut);
    closeIcon_->setHidden(false);
    // When the result was cut, the shortened text is set here and the field's own edit refused;
    // returning true would apply the full replacement on top of it. When nothing was cut, next is
    // dropped and the field makes the edit itself.
    if (cut) {
        field.setText(next);
        return false;
    }
    return true;
}

void ZVGroupNikNameVc::tapActions() {
    textFileld_->setText("");
    // Setting the text in code does not run the delegate's edit check, so the icon's state has to
    // be changed here by hand.
    closeIcon_->setHidden(true);
}

void ZVGroupNikNameVc::actiongClicked() {
    if (sending_) return;
    const std::string text = textFileld_->text();
    if (text.empty()) {
        zvfriends::toast("编辑的数据不能为空", view());
        return;
    }
    sending_ = true;
    // The weak reference lets the screen go away while the request is running; the reply is then
    // ignored. The text is captured by value, so the callback gets the alias that was sent, even
    // if the field was edited meanwhile.
    const Weak<ZVGroupNikNameVc> weakSelf = me();
    alloc<ZVGroupNikNameUpdateReuqest>()->post(
        JsonValue{{"group_id", groupIds}, {"member_alias", text}},
        [weakSelf, text](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Cleared before the result is examined, so that after a failure the user can tap
            // again.
            self->sending_ = false;
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // The opener learns the alias before the group list is fetched again; with no callback
            // set, neither step runs.
            if (self->block) {
                self->block(text);
                ZVGroupListArarryModel::onlyGetGroupData();
            }
            // Only this screen, and only while it is the one shown.
            auto nav = self->navigationController();
            if (nav && nav->topViewController() == self) nav->popViewControllerAnimated(true);
        });
}
