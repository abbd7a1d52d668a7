/*
 * Edits a friend's remark and, except in type 1, lists the friend's tags as chips that wrap over
 * several rows. A save goes from the button through upDataMarks to the service, and only an
 * accepted reply changes markString_, the friend cache and the opener's data, in that order. Tags
 * take another path: the chooser returns them to tagmAr_ and addTagAr draws them again. saving_
 * blocks a second save, and saved_ keeps viewWillDisappear from reporting again after a type 0
 * save.
 */
#include "modules/friends/Screens/ZVSettingTagRemarksVc.h"

#include <cmath>

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
Ref<UILabel> caption(const Ref<UIView>& parent, CGFloat y, const std::string& text) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectMake(s(15), y, 200, s(13)));
    l->setFont(UIFont::systemFontOfSize(s(12)));
    l->setTextColor(ColorWithHexString("#999999"));
    l->setText(text);
    parent->addSubview(l);
    return l;
}
// A null tag or one without "tag_name" gives an empty string, which addTagAr still draws as a chip
// of padding only.
std::string tagName(const Ref<RXJSONModel>& tag) {
    return tag ? tag->toDictionary().value("tag_name", std::string()) : std::string();
}
}  // namespace

Ref<ZVSettingTagRemarksVc> ZVSettingTagRemarksVc::me() {
    return std::static_pointer_cast<ZVSettingTagRemarksVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// Everything is stored before the push, since viewDidLoad builds the layout from myType_,
// markString_ and tagmAr_.
Ref<ZVSettingTagRemarksVc> ZVSettingTagRemarksVc::pushFromVC(const Ref<UIViewController>& from,
                                                             const ZVOpeners::Records& tags,
                                                             const std::string& markString,
                                                             const std::string& userID,
                                                             uint64_t type, Block success) {
    auto vc = alloc<ZVSettingTagRemarksVc>();
    vc->init();
    vc->myType_ = type;
    vc->userID_ = userID;
    vc->tagmAr_ = tags;
    vc->markString_ = markString;
    vc->block_ = std::move(success);
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVSettingTagRemarksVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();

    done_ = UIButton::buttonWithType(UIButtonType::System);
    done_->setTitle("完成", UIControlState::Normal);
    // The bar item takes the button as a custom view, so the button needs its size first.
    done_->sizeToFit();
    done_->addTarget(self, &ZVSettingTagRemarksVc::rightButtonClicked,
                     UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(done_);
    navigationItem()->setRightBarButtonItem(item);

    auto remarkCaption = caption(view(), s(12), "设置备注");
    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, CGRectGetMaxY(remarkCaption->frame()) + s(12), W, s(43)));
    row->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(row);
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(18), 0, W - s(36), s(43)));
    textFileld_->setPlaceholder("添加备注名");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    if (!markString_.empty()) textFileld_->setText(markString_);
    row->addSubview(textFileld_);
    clseIcon_ = alloc<UIImageView>();
    clseIcon_->initWithFrame(CGRectMake(W - s(24), s(43) / 2 - s(8), s(16), s(16)));
    clseIcon_->setImage(UIImage::imageNamed("icon_Me_close"));
    clseIcon_->setUserInteractionEnabled(true);
    // Stays hidden even over a prefilled remark; the first edit brings it out.
    clseIcon_->setHidden(true);
    auto clear = alloc<UITapGestureRecognizer>();
    clear->initWithTarget(self, &ZVSettingTagRemarksVc::tapActions);
    clseIcon_->addGestureRecognizer(clear);
    row->addSubview(clseIcon_);

    // Type 1 ends here, which leaves tagView_ and notLa_ null. Code that touches them has to check
    // first, as addTagAr does.
    if (myType_ == 1) {
        navigationItem()->setTitle("设置备注");
        return;
    }
    navigationItem()->setTitle("设置备注与标签");
    auto tagCaption = caption(view(), CGRectGetMaxY(row->frame()) + s(11), "设置标签");
    tagView_ = alloc<UIView>();
    tagView_->initWithFrame(CGRectMake(0, CGRectGetMaxY(tagCaption->frame()) + s(12), W, s(40)));
    tagView_->setBackgroundColor(UIColor::whiteColor());
    auto tapArea = alloc<UITapGestureRecognizer>();
    tapArea->initWithTarget(self, &ZVSettingTagRemarksVc::entTagVcActioin);
    tagView_->addGestureRecognizer(tapArea);
    view()->addSubview(tagView_);
    notLa_ = alloc<UILabel>();
    // The hint is a sibling laid over tagView_, not its child, because addTagAr removes all of
    // tagView_'s subviews. For the same reason it needs its own tap recognizer: a touch on it
    // doesn't reach tagView_.
    notLa_->initWithFrame(CGRectMake(s(15), tagView_->frame().origin.y, 200, s(40)));
    notLa_->setFont(UIFont::systemFontOfSize(s(15)));
    notLa_->setTextColor(ColorWithHexString("#999999"));
    notLa_->setText("通过标签给佐友进行分类");
    notLa_->setUserInteractionEnabled(true);
    auto tapHint = alloc<UITapGestureRecognizer>();
    tapHint->initWithTarget(self, &ZVSettingTagRemarksVc::entTagVcActioin);
    notLa_->addGestureRecognizer(tapHint);
    view()->addSubview(notLa_);
    auto arrow = alloc<UIImageView>();
    arrow->initWithFrame(
        CGRectMake(W - s(32), CGRectGetMaxY(tagCaption->frame()) + s(25), s(12), s(12)));
    arrow->setImage(UIImage::imageNamed("iconfont-platform"));
    view()->addSubview(arrow);
    addTagAr(tagmAr_);
}

void ZVSettingTagRemarksVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

// A type 0 save sets saved_ before it pops, so the opener isn't called a second time from here.
// Pushing the tag chooser also makes this screen disappear, and then the opener gets the values
// held at that moment.
void ZVSettingTagRemarksVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    // Leaving without a save: what holds is the remark as last saved.
    if (myType_ == 0 && block_ && !saved_) block_(markString_, tagmAr_);
}

// Rebuilds the chips from scratch, placing them from left to right, and then fits the area's
// height to the last row. x is the right edge of the previous chip, y the top of the current row.
void ZVSettingTagRemarksVc::addTagAr(const ZVOpeners::Records& tags) {
    if (!tagView_) return;
    // Loops over a copy, because removing a view changes the list of subviews being walked.
    for (const auto& sub : std::vector<Ref<UIView>>(tagView_->subviews()))
        sub->removeFromSuperview();
    const CGFloat R = zv::screenWidth() - s(58);
    CGFloat x = std::trunc(s(18)), y = std::trunc(s(9));
    for (const auto& tag : tags) {
        const std::string name = tagName(tag);
        const CGFloat w = textWidthWithStirng(name, s(14), s(15)) + s(20);
        // A chip that would pass R starts a new row. Where s(n) equals n and the screen is 375
        // wide, R is 317: a first chip of 60 sits at 24 and ends at 84, and a second of 240 would
        // reach 324, so it goes to x 18, y 40.
        if (x + w > R) {
            x = std::trunc(s(18));
            y = std::trunc(y + s(kRowStep));
        } else {
            x = std::trunc(x + s(6));
        }
        auto chip = alloc<UILabel>();
        chip->initWithFrame(CGRectMake(x, y, w, s(kChipHeight)));
        chip->setText(name);
        chip->setTextColor(UIColor::whiteColor());
        chip->setTextAlignment(NSTextAlignment::Center);
        chip->setFont(UIFont::systemFontOfSize(s(14)));
        chip->setBackgroundColor(ColorWithHexString("#37D23B"));
        chip->layer()->setCornerRadius(s(12));
        chip->setClipsToBounds(true);
        chip->setUserInteractionEnabled(true);
        tagView_->addSubview(chip);
        x = std::trunc(x + w);
    }
    // Only hides the hint. Showing it again once the last tag is gone is left to the chooser's
    // closure in entTagVcActioin.
    if (!tags.empty() && notLa_) notLa_->setHidden(true);
    CGRect f = tagView_->frame();
    // y is the top of the last row, so a single row gives 9 + 34 = 43 and two rows give 40 + 34 =
    // 74, where s(n) equals n.
    f.size.height = y + s(34);
    tagView_->setFrame(f);
}

// limitedEdit works out the text after the edit and reports through cut whether it had to shorten
// it. Returning true lets the field apply the edit itself.
std::optional<bool> ZVSettingTagRemarksVc::shouldChangeCharactersInRange(
    UITextField& field, NSRange range, const std::string& string) {
    bool cut = false;
    const std::string next =
        zvfriends::limitedEdit(field.text(), range.location, range.length, string, &cut);
    clseIcon_->setHidden(false);
    if (cut) {
        // The shortened text is set by hand, so the answer must be false; otherwise the field
        // would apply the typed string on top of it.
        field.setText(next);
        return false;
    }
    return true;
}

void ZVSettingTagRemarksVc::tapActions() {
    clseIcon_->setHidden(true);
    textFileld_->setText("");
}

// Hands the chooser the current tags and takes back the new list. The weak reference lets this
// screen go away while the chooser still holds the closure.
void ZVSettingTagRemarksVc::entTagVcActioin() {
    const Weak<ZVSettingTagRemarksVc> weak = me();
    ZVOpeners::shared().ZVSettingUserTagVc.pushFromVC(
        me(), tagmAr_, userID_, [weak](const ZVOpeners::Records& tags) {
            auto self = weak.lock();
            if (!self) return;
            self->tagmAr_ = tags;
            if (self->notLa_) self->notLa_->setHidden(!tags.empty());
            self->addTagAr(tags);
        });
}

void ZVSettingTagRemarksVc::rightButtonClicked() {
    if (myType_ == 0 || myType_ == 1) upDataMarks();
}

// Checks the input, sends the remark and finishes according to the type. With an empty field, type
// 1 asks for a remark, while type 0 just closes and viewWillDisappear reports the old one.
void ZVSettingTagRemarksVc::upDataMarks() {
    if (saving_) return;
    const std::string text = textFileld_->text();
    if (text.empty()) {
        if (myType_ == 1) {
            zvfriends::toast("输入的备注不能为空", view());
            return;
        }
        // Nothing to save: the remark stays as it was.
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    if (userID_.empty()) return;
    // The request also carries the mute and top flags, which this screen gets from the cache, so a
    // friend who isn't cached can't be saved. A flag without a value goes out as "0".
    auto cached = ZVDetermineFriend::getFriendInforWith(userID_);
    if (!cached) {
        zvfriends::toast("该用户已不是你好友", view());
        return;
    }
    RXHUD::showLoadingOn(view());
    done_->setEnabled(false);
    saving_ = true;
    // The strong reference keeps the screen alive until the reply, so the cache and the opener are
    // updated even if the user has left by then.
    const auto self = me();
    alloc<ZVUpDateFriendInforRequest>()->post(
        JsonValue{{"is_mute", cached->is_mute.value_or("0")},
                  {"is_top", cached->is_top.value_or("0")},
                  {"user_id", userID_},
                  {"user_alias", text}},
        [self, text](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVDetailFriendMorModel>(result);
            if (!zvfriends::succeeded(reply)) {
                // Only a failure reopens the button. After a success it stays blocked, which in
                // type 1 covers the 2 s before the screen closes.
                self->saving_ = false;
                self->done_->setEnabled(true);
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            self->markString_ = text;
            // The friend cache holds the saved remark too: the screen below
            // reads its record back from it when it shows again, and the
            // list and the chats name the friend by it.
            if (auto record = ZVDetermineFriend::getFriendInforWith(self->userID_)) {
                record->user_alias = text;
                ZVDetermineFriend::upFrienDataListWithModel(record);
            }
            if (self->myType_ == 0) {
                if (self->block_) self->block_(text, self->tagmAr_);
                // Must come before the pop, which triggers viewWillDisappear and its check of
                // saved_.
                self->saved_ = true;
                if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
                return;
            }
            // Type 1 shows no tags, so the opener gets an empty list, which says nothing about the
            // tags the friend has.
            if (self->block_) self->block_(text, {});
            zvfriends::toast("设置备注成功", zvfriends::firstWindow());
            // Weak here, so the delay doesn't keep a closed screen alive. If it is gone after 2 s,
            // nothing is popped.
            const Weak<ZVSettingTagRemarksVc> weak = self;
            Dispatch::after(2.0, [weak] {
                auto me = weak.lock();
                if (!me) return;
                if (auto nav = me->navigationController()) nav->popViewControllerAnimated(true);
            });
        });
}
