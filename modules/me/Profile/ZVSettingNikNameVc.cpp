/*
 * Runs a one-field name editor whose mode depends on whether groupMoel_ is set, which must happen
 * before viewDidLoad picks the title, caption and starting text. Each typed change passes through
 * shouldChangeCharactersInRange, which asks edit for a verdict and updates the clearing cross. The
 * done button leads through actiongClicked to one request for a nickname, or to a fetch followed
 * by an update for a group. Both paths disable the button before posting and end in finishSave,
 * whose success block tells the opener before the screen closes.
 */
#include "modules/me/Profile/ZVSettingNikNameVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/me/Profile/ZVUpDataInforReuqest.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {

// 0xD800 to 0xDBFF is the first half of a UTF-16 surrogate pair; it means nothing without the unit
// after it.
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

Ref<ZVSettingNikNameVc> ZVSettingNikNameVc::me() {
    return std::static_pointer_cast<ZVSettingNikNameVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVSettingNikNameVc> ZVSettingNikNameVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const Ref<KBAccountGetModel>& record,
                                                       Block success) {
    auto screen = alloc<ZVSettingNikNameVc>();
    screen->init();
    // Set before the push so that viewDidLoad can prefill the field. A null record is accepted:
    // the field starts without text and the save sends no region or sex.
    screen->setMyModel(record);
    screen->setBlock(std::move(success));
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

Ref<ZVSettingNikNameVc> ZVSettingNikNameVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const Ref<ZVGroupDetailDataModel>& group,
                                                       Block success) {
    auto screen = alloc<ZVSettingNikNameVc>();
    screen->init();
    // This assignment is what switches on group mode. A null group would leave the screen working
    // as the nickname editor.
    screen->groupMoel_ = group;
    screen->setBlock(std::move(success));
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

void ZVSettingNikNameVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const CGFloat W = zv::screenWidth();
    setTitle(groupMode() ? kGroupTitle : kTitle);
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    done_ = zvme::rightBarButton(*this, "完成");
    done_->addTarget(me(), &ZVSettingNikNameVc::actiongClicked, UIControlEvents::TouchUpInside);

    auto caption = zvme::editorCaption(*view(), groupMode() ? kGroupCaption : kTitle);

    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, CGRectGetMaxY(caption->frame()), W, s(44)));
    row->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(row);

    textFileld_ = alloc<UITextField>();
    // The width leaves s(15) on both sides plus s(16) for the cross. The cross starts s(5) after
    // the field and so reaches s(5) into the right margin.
    textFileld_->initWithFrame(
        CGRectMake(s(15), 0, W - 2 * s(15) - s(16), row->frame().size.height));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(me()));
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    row->addSubview(textFileld_);

    closeIm_ = alloc<UIImageView>();
    closeIm_->initWithFrame(CGRectMake(CGRectGetMaxX(textFileld_->frame()) + s(5),
                                       textFileld_->frame().size.height / 2 - s(8), s(16), s(16)));
    closeIm_->setImage(UIImage::imageNamed("icon_Me_close"));
    // UIKit image views ignore touches by default, so without this the tap recognizer would never
    // fire.
    closeIm_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(me(), &ZVSettingNikNameVc::tapActions);
    closeIm_->addGestureRecognizer(tap);
    row->addSubview(closeIm_);

    if (groupMode())
        textFileld_->setText(groupMoel_->group_name.value_or(""));
    else if (myModel_ && myModel_->user_name && !myModel_->user_name->empty())
        textFileld_->setText(*myModel_->user_name);
    textFileld_->setPlaceholder(placeholder());
}

// Hides the cross itself, as there is nothing left to clear; the next accepted typing brings it
// back through shouldChangeCharactersInRange.
void ZVSettingNikNameVc::tapActions() {
    textFileld_->setText("");
    closeIm_->setHidden(true);
    textFileld_->setPlaceholder(placeholder());
}

// Works in UTF-16 units, the units of NSRange and of the cap. With 15 letters held, an emoji of
// two units gives 17; the cut at 16 would end on its first half, so it moves back to 15 and the
// emoji is dropped whole.
std::optional<ZVSettingNikNameVc::Edit> ZVSettingNikNameVc::edit(const std::string& current,
                                                                 NSRange range,
                                                                 const std::string& inserted) {
    if (inserted == " " && current.empty()) return std::nullopt;
    std::u16string text = toUTF16(current);
    // Clamping the start first keeps the subtraction for the length from wrapping and keeps
    // replace within the text, even for a range beyond its end.
    const size_t at = std::min<size_t>(range.location, text.size());
    const size_t len = std::min<size_t>(range.length, text.size() - at);
    text.replace(at, len, toUTF16(inserted));
    // The cap applies to the result, not to the insertion: deleting one unit from a 20-unit text
    // leaves 19, which is still cut to 16.
    if (text.size() <= kMaxUnits) return Edit{true, {}};
    size_t cut = kMaxUnits;
    // Never keep half of a character outside the basic plane.
    if (isHighSurrogate(text[cut - 1])) --cut;
    return Edit{false, fromUTF16(text.substr(0, cut))};
}

std::optional<bool> ZVSettingNikNameVc::shouldChangeCharactersInRange(UITextField& field,
                                                                      NSRange range,
                                                                      const std::string& string) {
    const std::string current = field.text();
    auto change = edit(current, range, string);
    if (!change) return false;
    // The length the text would have if the change were applied. Limiting the removed part to the
    // current length avoids unsigned wrap-around: deleting all of "abc" gives 3 - 3 + 0 = 0, and
    // the cross is hidden.
    const uint64_t after = utf16Length(current) -
                           std::min<uint64_t>(range.length, utf16Length(current)) +
                           utf16Length(string);
    closeIm_->setHidden(range.location == 0 && after == 0);
    // Returning false makes the field discard the typed change, so the shortened text has to be
    // set by hand.
    if (!change->accept) {
        field.setText(change->text);
        closeIm_->setHidden(change->text.empty());
    }
    field.setPlaceholder(placeholder());
    return change->accept;
}

void ZVSettingNikNameVc::actiongClicked() {
    // A save is out: a second tap sends nothing.
    if (!done_->isEnabled()) return;
    const std::string name = textFileld_->text();
    // Despite its name, a false result from handleStringIsNull is what counts as an empty name
    // here. The check precedes the HUD and the disabling of the button, so the user can correct
    // the name and tap again.
    if (!handleStringIsNull(std::optional<std::string>(name))) {
        zvme::toast(kEmptyName, view());
        return;
    }
    RXHUD::showLoadingOn(view());
    if (groupMode())
        settingGrooupName(name);
    else
        settingUserName(name);
}

// If the user has already gone back, or another screen lies on top, an unconditional pop would
// remove the wrong screen. The group path makes this possible, because its callbacks keep the
// editor alive after it has left the stack.
void ZVSettingNikNameVc::closeSelf() {
    // Only this screen, and only while it is the one shown on its stack.
    auto navigation = navigationController();
    if (navigation && navigation->topViewController().get() == this)
        navigation->popViewControllerAnimated(true);
}

void ZVSettingNikNameVc::settingGrooupName(const std::string& name) {
    // One tap, one request.
    done_->setEnabled(false);
    // The screen stays alive until the rename has been answered.
    const auto self = me();
    const std::string groupId = groupMoel_->group_id.value_or("");
    alloc<ZVGroupDetailDataReuqest>()->post(
        JsonValue{{"group_id", groupId}}, [self, name](const Ref<VSAResult>& result) {
            auto reply = zvme::replyOf<ZVGroupDetailDataModel>(result);
            // Starts from the held introduction and is replaced after a successful fetch. A failed
            // fetch therefore does not stop the rename.
            std::optional<std::string> info = self->groupMoel_->group_info;
            if (zvme::succeeded(reply)) info = reply->group_info;
            self->sendGroupName(name, info);
        });
}

// Second step of the group rename, with the button still disabled from the first. An absent
// introduction is sent as an empty string.
void ZVSettingNikNameVc::sendGroupName(const std::string& name,
                                       const std::optional<std::string>& info) {
    const auto self = me();
    const JsonValue params{{"group_id", groupMoel_->group_id.value_or("")},
                           {"group_info", info.value_or("")},
                           {"group_name", name}};
    alloc<ZVGroupInforUpdateReuqest>()->post(params, [self, name](const Ref<VSAResult>& result) {
        // The block captures by reference, so it may run only while this reply handler is still
        // active.
        zvme::finishSave(*self, *self->done_, result, [&] {
            // The opener is told through the block alone; the held group record is not changed
            // here.
            if (self->block_) self->block_(name);
            self->closeSelf();
            ZVGroupListArarryModel::onlyGetGroupData();
        });
    });
}

// Region and sex are sent with the name, as they stand in the record at the moment of the tap.
void ZVSettingNikNameVc::settingUserName(const std::string& name) {
    // One tap, one request.
    done_->setEnabled(false);
    const auto params =
        ZVUpDataInforReuqest::parameters(name, myModel_ ? myModel_->user_area : std::nullopt,
                                         myModel_ ? myModel_->user_sex : std::nullopt);
    auto request = alloc<ZVUpDataInforReuqest>();
    // Held weakly, unlike in the group path: no second request depends on this screen, and a reply
    // that arrives after it has gone is dropped.
    const Weak<ZVSettingNikNameVc> weakSelf = me();
    request->post(params, [weakSelf, name](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        zvme::finishSave(*self, *self->done_, result, [&] {
            // Tells the opener before closing; updating the profile record is left to that
            // callback, since nothing here writes to myModel_.
            if (self->block_) self->block_(name);
            self->closeSelf();
        });
    });
}
