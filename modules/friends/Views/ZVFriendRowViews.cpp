/*
 * Builds the button bar of the detail screens and fills the rows of the new-friends list. The bar
 * routes a tap through actions or actions1 to one shared block, which tells the buttons apart by
 * "0" and "1". A row is filled either from a friend request or from a group notice; static helpers
 * turn the record's codes into texts, and the fill method then shifts the labels to suit the
 * number of lines. finish comes last in both paths, since the separator and badge depend on the
 * row height chosen there.
 */
#include "modules/friends/Views/ZVFriendRowViews.h"

#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/Text/UIFont.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

namespace {
// Changes only the vertical position, so x and size stay as they were set when the view was
// created.
void moveY(const Ref<UIView>& v, CGFloat y) {
    CGRect f = v->frame();
    f.origin.y = y;
    v->setFrame(f);
}
}  // namespace

// ---- bottom bar ----

Ref<UIButton> ZVUserInforDetaiBottomView::button(CGRect frame, const std::string& title,
                                                 const std::string& color, bool second) {
    // The target is taken from shared_from_this, so the bar must already be owned by a shared
    // pointer when an initializer runs. The block is looked up at tap time and may therefore be
    // set after the buttons exist.
    auto b = UIButton::buttonWithType(UIButtonType::Custom);
    b->setFrame(frame);
    b->setTitle(title, UIControlState::Normal);
    b->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    b->setBackgroundColor(ColorWithHexString(color));
    b->layer()->setCornerRadius(s(6));
    b->setClipsToBounds(true);
    auto self = std::static_pointer_cast<ZVUserInforDetaiBottomView>(shared_from_this());
    if (second)
        b->addTarget(self, &ZVUserInforDetaiBottomView::actions1, UIControlEvents::TouchUpInside);
    else
        b->addTarget(self, &ZVUserInforDetaiBottomView::actions, UIControlEvents::TouchUpInside);
    addSubview(b);
    return b;
}

void ZVUserInforDetaiBottomView::initWithFrame(CGRect frame, const std::string& title) {
    UIView::initWithFrame(frame);
    button(CGRectMake(s(23), s(21), s(330), s(44)), title, kSingleColor, false);
}

// In unscaled units the left button covers 23 to 180 and the right one 195 to 352, leaving a gap
// of 15.
void ZVUserInforDetaiBottomView::initWithFrame(CGRect frame, const std::string& left,
                                               const std::string& right) {
    UIView::initWithFrame(frame);
    button(CGRectMake(s(23), s(21), s(157), s(44)), left, kRefuseColor, false);
    button(CGRectMake(s(195), s(21), s(157), s(44)), right, kAcceptColor, true);
}

// Both buttons share the accept colour here, so only the reported value tells them apart. They
// cover 10 to 50 and 56 to 96 vertically, in unscaled units.
void ZVUserInforDetaiBottomView::initWithFrameStacked(CGRect frame, const std::string& top,
                                                      const std::string& bottom) {
    UIView::initWithFrame(frame);
    button(CGRectMake(s(23), s(10), s(330), s(40)), top, kAcceptColor, false);
    button(CGRectMake(s(23), s(56), s(330), s(40)), bottom, kAcceptColor, true);
}

void ZVUserInforDetaiBottomView::actions() {
    if (block_) block_("0");
}

void ZVUserInforDetaiBottomView::actions1() {
    if (block_) block_("1");
}

// ---- new-friend row ----

const Ref<UILabel>& ZVNewFriendCell::detailLabelN() {
    // Created at y 0 and aligned with the name's left edge as it is at that moment; the fill
    // methods set the real y on each call.
    if (!detailLabelN_) {
        detailLabelN_ = alloc<UILabel>();
        detailLabelN_->initWithFrame(CGRectMake(nameLabel()->frame().origin.x, 0, s(230), s(14)));
        detailLabelN_->setFont(UIFont::systemFontOfSize(s(12)));
        detailLabelN_->setTextColor(ColorWithHexString("#A5A5A5"));
        contentView()->addSubview(detailLabelN_);
    }
    return detailLabelN_;
}

const Ref<UILabel>& ZVNewFriendCell::detailLabelT() {
    if (!detailLabelT_) {
        detailLabelT_ = alloc<UILabel>();
        detailLabelT_->initWithFrame(CGRectMake(nameLabel()->frame().origin.x, 0, s(230), s(12)));
        detailLabelT_->setFont(UIFont::systemFontOfSize(s(12)));
        detailLabelT_->setTextColor(ColorWithHexString("#A5A5A5"));
        contentView()->addSubview(detailLabelT_);
    }
    return detailLabelT_;
}

const Ref<UILabel>& ZVNewFriendCell::tapLable() {
    if (!tapLable_) {
        tapLable_ = alloc<UILabel>();
        tapLable_->initWithFrame(CGRectMake(s(310), s(18), s(54), s(24)));
        tapLable_->setFont(UIFont::systemFontOfSize(s(12)));
        tapLable_->setTextColor(ColorWithHexString("#9D9D9D"));
        tapLable_->setTextAlignment(NSTextAlignment::Center);
        contentView()->addSubview(tapLable_);
        // The first use of the badge also moves the separator's start to s(59), the avatar's right
        // edge (16 + 43). This happens once per cell, because the label is then kept.
        CGRect f = cellLine()->frame();
        f.origin.x = s(59);
        cellLine()->setFrame(f);
    }
    return tapLable_;
}

// Only type "1" needs a name. With a sourceUid of "88" the friend's name is looked up, and "88"
// itself is shown if the lookup gives nothing; userId steps in only when sourceUid is empty. An
// unknown or absent type gives an empty line.
std::string ZVNewFriendCell::typToString(const RXText& sourceType, const RXText& sourceUid,
                                         const RXText& userId) {
    const std::string type = sourceType.value_or("");
    if (type == "1") {
        const std::string uid = sourceUid.value_or("");
        std::string name =
            uid.empty() ? "" : ZVDetermineFriend::returnUserNameFriendWithUsserId(uid);
        if (name.empty()) name = !uid.empty() ? uid : userId.value_or("");
        return "来源: " + name + " 好友分享名片";
    }
    if (type == "2") return "来源： 群分享名片";
    if (type == "3") return "来源： 通过群添加";
    if (type == "4") return "来源： 通过邀请码添加";
    return "";
}

std::string ZVNewFriendCell::badgeText(const RXText& inviteState) {
    static const char* const kTexts[] = {"查看",   "已请求", "已拒绝", "被拒绝",
                                         "已添加", "已通过", "已过期"};
    // States count from 1 while the table counts from 0, so "1" gives "查看" and "5" gives "已添加". An
    // absent state becomes 0 and, like a number above 7, gives no badge.
    const int64_t n = inviteState ? integerValue(*inviteState) : 0;
    return n >= 1 && n <= 7 ? kTexts[n - 1] : "";
}

// A null record clears mo_ but leaves the labels as they were. Otherwise every label is set again,
// even to an empty text, so that a reused row shows nothing of its previous record.
void ZVNewFriendCell::cellDataWith(const Ref<ZVNewFriendListItemModel>& r) {
    mo_ = r;
    if (!r) return;
    headLabel()->relaodDataWith(r->user_name, r->user_id);
    nameLabel()->setText(r->user_name.value_or(""));
    const bool hasMsg = r->msg && !r->msg->empty();
    // The source line needs a message as well as a source type other than "0". An absent type also
    // counts as different from "0": the row then takes the tall layout although typToString
    // returns an empty text.
    const bool sourced = hasMsg && r->source_type.value_or("") != "0";
    moveY(detailLabelN(), s(34));
    moveY(detailLabelT(), s(49));
    moveY(headLabel(), s(sourced ? 15 : 8));
    moveY(nameLabel(), s(sourced ? 2 : hasMsg ? 8 : 13));
    detailLabelN()->setText(hasMsg ? *r->msg : "");
    detailLabelT()->setText(sourced ? typToString(r->source_type, r->source_uid, r->user_id) : "");
    const std::string badge = badgeText(r->invite_state);
    tapLable()->setHidden(badge.empty());
    tapLable()->setText(badge);
    // The green look depends on the badge's wording, so this literal must stay equal to the first
    // entry in badgeText.
    const bool look = badge == "查看";
    tapLable()->setBackgroundColor(look ? ColorWithHexString("#03B703") : UIColor::whiteColor());
    tapLable()->setTextColor(look ? UIColor::whiteColor() : ColorWithHexString("#9D9D9D"));
    finish(s(sourced ? 77 : 63));
}

// Only places views for the given height; it does not resize the row. The badge is s(24) high, so
// subtracting s(12) from the middle centres it: unscaled, a row of 63 puts it at 19.5 to 43.5.
void ZVNewFriendCell::finish(CGFloat rowHeight) {
    moveY(cellLine(), rowHeight - 1);
    moveY(tapLable(), rowHeight / 2 - s(12));
}

// ---- group notice row ----

std::string ZVNewFriendCell::userIdToName(const JsonValue& party) {
    const std::string id = ZVGroupNotiModel::person(party, "user_id");
    auto own = KBAccountGetModel::getData();
    // The check for an empty id keeps a party without an id from matching an account whose id is
    // empty too.
    if (own && own->user_id && !id.empty() && *own->user_id == id) return "你";
    return ZVGroupNotiModel::person(party, "user_name");
}

namespace {
bool hasEntry(const JsonValue& party) {
    return (party.is_object() || party.is_array()) && !party.empty();
}
}  // namespace

// The order of the tests matters for "applying": a handled application must be caught first, or it
// would lose its second text with the handler. If the signed-in user handled it, that text reads
// "处理人: “你”". For "delMember", done is the one who removes and from the one removed.
std::pair<std::string, std::string> ZVNewFriendCell::noticeLines(const ZVGroupNotiModel& n) {
    const std::string kind = n.type.value_or("");
    const std::string from = userIdToName(n.from);
    if (kind == "applying" && !ZVGroupNotiModel::person(n.done, "user_id").empty())
        return {"“" + from + "” 申请加入群", "处理人: “" + userIdToName(n.done) + "”"};
    if (kind == "applying" && hasEntry(n.from)) return {"“" + from + "” 申请加入群", ""};
    if (kind == "group_disband") return {"该群已被群主解散", ""};
    if (kind == "upgrade_admin") return {"你已成为管理员", ""};
    if (kind == "downgrade_admin") return {"你已被取消群管理员", ""};
    if (kind == "delMember") return {"“" + userIdToName(n.done) + "”把“" + from + "”移出群", ""};
    if (kind == "memberInvited") return {"成员邀请“" + from + "”加入群", ""};
    if (kind == "adminInvited") return {"管理员邀请“" + from + "”加入群", ""};
    if (kind == "applying") return {"“" + from + "”申请加入群", ""};
    return {"", ""};
}

std::string ZVNewFriendCell::noticeBadge(const ZVGroupNotiModel& n, bool* look) {
    const std::string kind = n.type.value_or("");
    const std::string state = n.state.value_or("");
    auto own = KBAccountGetModel::getData();
    const std::string applicant = ZVGroupNotiModel::person(n.from, "user_id");
    // An open application asks for an answer unless the signed-in user sent it. The same notice in
    // state "0" thus reads "查看" for others and "申请中" for the applicant. Without a known account id
    // it counts as waiting.
    const bool waiting = kind == "applying" && state == "0" &&
                         !(own && own->user_id && *own->user_id == applicant);
    // Written before any return, so a caller that passes a pointer gets a value on every path;
    // null is accepted.
    if (look) *look = waiting;
    if (waiting) return "查看";
    if (kind == "group_disband" || kind == "upgrade_admin" || kind == "downgrade_admin" ||
        kind == "delMember")
        return "";
    static const char* const kTexts[] = {"申请中", "已同意", "已拒绝", "已经过期"};
    const int64_t v = integerValue(state);
    return v >= 0 && v <= 3 ? kTexts[v] : "";
}

void ZVNewFriendCell::cellDataGroupWith(const Ref<ZVGroupNotiModel>& n) {
    groupMo_ = n;
    // Dropping the request keeps mo() from returning the one this reused row showed before.
    mo_ = nullptr;
    if (!n) return;
    headLabel()->relaodDataWith(n->group_name, n->group_id);
    CGRect name = nameLabel()->frame();
    name.origin.x = headLabel()->frame().origin.x + headLabel()->frame().size.width + s(11);
    name.origin.y = s(12);
    name.size = CGSizeMake(s(260), s(20));
    nameLabel()->setFrame(name);
    nameLabel()->setText(n->group_name.value_or(""));
    moveY(detailLabelN(), s(34));
    moveY(detailLabelT(), s(49));
    const auto [second, third] = noticeLines(*n);
    // The same test as the first case in noticeLines, so the tall layout is used exactly when a
    // third line exists. Keep the two in step.
    const bool handled = n->type.value_or("") == "applying" &&
                         !ZVGroupNotiModel::person(n->done, "user_id").empty();
    moveY(headLabel(), s(handled ? 15 : 8));
    detailLabelN()->setText(second);
    detailLabelT()->setText(third);
    bool look = false;
    const std::string badge = noticeBadge(*n, &look);
    tapLable()->setHidden(badge.empty());
    tapLable()->setText(badge);
    tapLable()->setBackgroundColor(look ? ColorWithHexString("#03B703") : UIColor::whiteColor());
    tapLable()->setTextColor(look ? UIColor::whiteColor() : ColorWithHexString("#9D9D9D"));
    finish(s(handled ? 77 : 63));
}
