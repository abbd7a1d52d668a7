/*
 * Draws a QR name card for a single record, either a group or a person, and copies its number when
 * the name or number is tapped. pushFromVC stores the record before the push, because viewDidLoad
 * builds the whole card from it once. isGroup picks the branch there and again in tapAction, so
 * both treat the record as the same kind. The branches supply the name, number, avatar id, title
 * and QR text, and the shared code after them fills the views.
 */
#include "modules/groups/Screens/ZVGroupQrViewVc.h"

#include <algorithm>


#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRecords.h"
#include "ui/Category/UIColorHex.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

namespace {
std::string textOf(const std::optional<std::string>& text) { return text.value_or(""); }
}  // namespace

Ref<ZVGroupQrViewVc> ZVGroupQrViewVc::me() {
    return std::static_pointer_cast<ZVGroupQrViewVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVGroupQrViewVc> ZVGroupQrViewVc::pushFromVC(const Ref<UIViewController>& from,
                                                 const Ref<RXJSONModel>& record) {
    auto vc = alloc<ZVGroupQrViewVc>();
    vc->init();
    vc->dataModel = record;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

bool ZVGroupQrViewVc::isGroup() const {
    // Tests for exactly this class, so an instance of a subclass counts as not a group, and so
    // does a null record. The static casts to the group model elsewhere rely on this check having
    // passed.
    return dataModel && dataModel->isMemberOfClass(ZVGroupDetailDataModel::classInfo());
}

void ZVGroupQrViewVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const CGFloat cardW = W - s(64);
    const auto self = me();

    auto card = alloc<UIView>();
    card->initWithFrame(CGRectMake(s(32), s(82), cardW, s(456)));
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(s(3));
    // Whatever reaches past the card's edge is cut off, which also bounds how far the caption can
    // grow.
    card->setClipsToBounds(true);
    view()->addSubview(card);

    headerView_ = alloc<ZVUserHeaderView>();
    headerView_->initWithFrame(CGRectMake(s(24), s(21), s(48), s(48)));
    card->addSubview(headerView_);

    nameLabel_ = alloc<UILabel>();
    nameLabel_->initWithFrame(CGRectMake(s(24 + 48 + 8), s(22), cardW - s(100), s(20)));
    nameLabel_->setFont(UIFont::systemFontOfSize(s(17)));
    nameLabel_->setTextColor(ColorWithHexString("#424243"));
    card->addSubview(nameLabel_);

    detailsLabel_ = alloc<UILabel>();
    detailsLabel_->initWithFrame(CGRectMake(s(24 + 48 + 8), s(22 + 20 + 9), cardW - s(100), s(14)));
    detailsLabel_->setFont(UIFont::systemFontOfSize(s(14)));
    detailsLabel_->setTextColor(ColorWithHexString("#A1A1A1"));
    card->addSubview(detailsLabel_);

    // The square follows the card's width, and the caption hangs below it. With W = 375 and s
    // leaving values unchanged, cardW is 311 and side 261; the code spans 93 to 354, the caption
    // starts at 392, and 64 points remain to the card's bottom at 456.
    const CGFloat side = cardW - s(50);
    qrView_ = alloc<UIImageView>();
    qrView_->initWithFrame(CGRectMake(s(25), s(21 + 48 + 24), side, side));
    card->addSubview(qrView_);

    captionLabel_ = alloc<UILabel>();
    captionLabel_->initWithFrame(CGRectMake(0, s(21 + 48 + 24) + side + s(38), cardW, s(34)));
    captionLabel_->setFont(UIFont::systemFontOfSize(s(13)));
    captionLabel_->setTextColor(ColorWithHexString("#A1A1A1"));
    captionLabel_->setTextAlignment(NSTextAlignment::Center);
    captionLabel_->setNumberOfLines(2);
    card->addSubview(captionLabel_);

    std::string name, number, avatarId;
    if (isGroup()) {
        auto group = std::static_pointer_cast<ZVGroupDetailDataModel>(dataModel);
        name = textOf(group->group_name);
        number = textOf(group->group_no);
        avatarId = textOf(group->group_id);
        navigationItem()->setTitle("群二维码名片");
        detailsLabel_->setText("佐群号: " + number);
        qrText_ = "vantrel://?to=/userInfo?group_no=" + number;
        captionLabel_->setText("使用佐维扫一扫功能\n拍摄上面的二维码图案，加入佐群");
    } else {
        // A record of another type gives null here rather than a bad pointer; the id, name and
        // number then stay empty.
        auto person = std::dynamic_pointer_cast<ZVFriendListModel>(dataModel);
        avatarId = person ? textOf(person->user_id) : "";
        // A friend's card reads from the friend list, where the remark is.
        auto shownRecord = avatarId.empty() ? nullptr
                                            : ZVDetermineFriend::getFriendInforWith(avatarId);
        // Someone who is not found in the friend list is shown from the record that was passed in.
        if (!shownRecord) shownRecord = person;
        if (shownRecord) {
            name = textOf(shownRecord->user_alias);
            // The remark wins over the person's own name, and the name is used only when the
            // remark is missing or empty.
            if (name.empty()) name = textOf(shownRecord->user_name);
            number = textOf(shownRecord->zv_id);
        }
        navigationItem()->setTitle(name + " 二维码");
        detailsLabel_->setText("佐维号: " + number);
        qrText_ = "vantrel://?to=/userInfo?zv_id=" + number;
        captionLabel_->setText("使用佐维扫一扫功能\n拍摄上面的二维码图案, 加我佐维");
    }
    // The two caption lines must both show: where the font's lines are
    // taller than the usual 34 points allow, the caption grows to fit.
    {
        // Measured only now, because the text depends on the branch taken above. A measured height
        // of 40 is used as it is, while 31 still gives 34, both at a scale of 1.
        auto frame = captionLabel_->frame();
        frame.size.height =
            std::max<CGFloat>(s(34), stringWithStirng(captionLabel_->text(), s(13), cardW));
        captionLabel_->setFrame(frame);
    }
    nameLabel_->setText(name);
    headerView_->relaodDataWith(name, avatarId);
    auto qr = ZVToolsObject::generateQRCodeWithString(qrText_, 150);
    // If no image was made the view simply stays blank. The cast is needed because the generator
    // hands back a pointer to a const image, which setImage does not take.
    if (qr) qrView_->setImage(std::const_pointer_cast<UIImage>(qr));

    for (const auto& label : {nameLabel_, detailsLabel_}) {
        // Each label gets a recognizer of its own, since UIKit attaches a recognizer to one view
        // at a time, and labels ignore touches until interaction is switched on.
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(self, &ZVGroupQrViewVc::tapAction);
        label->addGestureRecognizer(tap);
        label->setUserInteractionEnabled(true);
    }
}

void ZVGroupQrViewVc::tapAction() {
    // The number is read from the record again rather than from the label, whose text carries a
    // prefix that should not land on the pasteboard. It stays unset when the record is neither
    // kind.
    std::optional<std::string> number;
    if (isGroup())
        number = std::static_pointer_cast<ZVGroupDetailDataModel>(dataModel)->group_no;
    else if (auto person = std::dynamic_pointer_cast<ZVFriendListModel>(dataModel))
        number = person->zv_id;
    UIPasteboard::generalPasteboard()->setString(
        ZVToolsObject::stringByTrimmingCharactersInSet(number));
    zvfriends::promptBox("已经复制", "确定");
}
