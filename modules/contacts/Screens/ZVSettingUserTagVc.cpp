/*
 * Edits one friend's tags in memory and sends the outcome only when "完成" is tapped. Each change to
 * the chosen list ends in addChoseTagLa, which rebuilds both chip areas from that list and the
 * cached tags, so a chip's position always serves as its index. Finishing is a chain: a typed name
 * first becomes a tag whose id joins the chosen list, then one update carries the ids held at push
 * time and the ids chosen now. busy_ covers the whole chain, and only a successful update reports
 * the list and leaves the screen.
 */
#include "modules/contacts/Screens/ZVSettingUserTagVc.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/contacts/Model/ZVTagRequests.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// Counted in UTF-16 units: a common Chinese character takes one, most emoji take two or more.
constexpr uint64_t kNewTagUnits = 25;

// Lays chips out left to right in lines 31 apart, a gap of 6 between chips,
// a new line when a chip would pass 36 short of the right edge. Returns the
// bottom of the last line's chips; `x`, `y` end at the next free place.
struct Flow {
    // `right` limits a chip's right edge; the gap after the chip may pass it.
    CGFloat x, y, right;
    void place(const Ref<UIView>& chip, CGFloat width) {
        // A chip already at the line's start is never wrapped, so one wider than the whole line
        // overruns it instead of leaving an empty line above. At the 375-point width `right` is
        // 339: a chip 60 wide at x 290 would end at 350, so it moves to x 18, 31 lower, and the
        // next free place is x 84.
        if (x > s(18) && x + width > right) {
            x = s(18);
            y += s(31);
        }
        chip->setFrame(CGRectMake(x, y, width, s(25)));
        x += width + s(6);
    }
};
}  // namespace

Ref<ZVSettingUserTagVc> ZVSettingUserTagVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const Tags& requestParams,
                                                       const std::string& userID, Block success) {
    auto vc = alloc<ZVSettingUserTagVc>();
    vc->init();
    // The fields must be set before the push, because viewDidLoad draws the chips from them.
    vc->tagmAr_ = requestParams;
    // A snapshot of the ids before any edit, later sent beside the new choice. Null entries are
    // skipped; a tag without an id counts as "".
    for (const auto& t : requestParams)
        if (t) vc->oldeAr_.push_back(t->tag_id.value_or(""));
    vc->userID_ = userID;
    vc->block_ = std::move(success);
    // Without a navigation controller nothing is pushed, but the caller still gets the screen.
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVSettingUserTagVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("设置标签");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto self = me();
    auto done = UIButton::buttonWithType(UIButtonType::System);
    done->setTitle("完成", UIControlState::Normal);
    done->setFrame(CGRectMake(0, 0, s(44), s(30)));
    done->addTarget(self, &ZVSettingUserTagVc::rightButtonClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(done);
    navigationItem()->setRightBarButtonItem(item);

    const CGFloat W = zv::screenWidth();
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(15), s(12), s(200), s(15)));
    label->setText("标签");
    label->setFont(UIFont::systemFontOfSize(s(12)));
    label->setTextColor(ColorWithHexString("#999999"));
    view()->addSubview(label);
    chooseView_ = alloc<UIView>();
    chooseView_->initWithFrame(CGRectMake(0, CGRectGetMaxY(label->frame()) + s(10), W, s(43)));
    chooseView_->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(chooseView_);
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(18), s(2), W - s(32), s(43)));
    textFileld_->setPlaceholder("输入标签");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    chooseView_->addSubview(textFileld_);
    allLa_ = alloc<UILabel>();
    // The y given here, like that of the tag area below, is provisional: addChoseTagLa sets both
    // once it knows how tall the chosen area is.
    allLa_->initWithFrame(CGRectMake(s(15), 0, s(200), s(15)));
    allLa_->setText("所有标签");
    allLa_->setFont(UIFont::systemFontOfSize(s(12)));
    allLa_->setTextColor(ColorWithHexString("#999999"));
    view()->addSubview(allLa_);
    allTagView_ = alloc<UIView>();
    allTagView_->initWithFrame(CGRectMake(0, 0, W, W * 2 / 3));
    view()->addSubview(allTagView_);
    // Comes after all the views exist, since it moves each of them. It draws from the cache at
    // once; the fetch that follows draws again when its list arrives.
    addChoseTagLa();
    getAllTagAr();
}

void ZVSettingUserTagVc::getAllTagAr() {
    // The request keeps the screen alive: a late list is still cached.
    auto self = me();
    alloc<ZVTagListDataReuqest>()->post(JsonValue{{"time", ""}}, [self](const Ref<VSAResult>& r) {
        auto reply = zv::replyOf<ZVTagListDataModel>(r);
        // A failed fetch shows no message and leaves the chips drawn from the cache.
        if (!zv::succeeded(reply)) return;
        // The list has to be filtered and saved before the redraw, which reads the tags back from
        // the cache and not from this reply.
        reply->dataAr = ZVTagListDataModel::stateFilter(reply->dataAr);
        reply->saveData();
        self->addChoseTagLa();
    });
}

// Compares ids, not objects: the chosen tags come from the caller and the listed ones from the
// cache, so one tag can be two objects. A chosen tag without an id matches nothing, not even "".
bool ZVSettingUserTagVc::tagIsContains(const std::string& tagId) const {
    return std::any_of(tagmAr_.begin(), tagmAr_.end(),
                       [&](const Ref<ZVTagListItemModel>& t) { return t && t->tag_id == tagId; });
}

// Rebuilds both areas from scratch instead of patching them. The chosen area's height depends on
// how its chips wrap, and everything under it moves with that height, so the chosen chips are laid
// out first.
void ZVSettingUserTagVc::addChoseTagLa() {
    const CGFloat W = zv::screenWidth();
    auto self = me();
    for (const auto& chip : chosenChips_) chip->removeFromSuperview();
    chosenChips_.clear();
    Flow flow{s(18), s(9), W - s(36)};
    for (const auto& t : tagmAr_) {
        // A null tag still gets a chip, with no name, so that chip i keeps standing for
        // tagmAr_[i].
        const std::string name = t ? t->tag_name.value_or("") : "";
        auto chip = UIButton::buttonWithType(UIButtonType::Custom);
        chip->setTitle(name + " X", UIControlState::Normal);
        chip->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        chip->titleLabel()->setFont(UIFont::systemFontOfSize(s(14)));
        chip->setBackgroundColor(ColorWithHexString("#37D23B"));
        chip->layer()->setCornerRadius(s(12));
        chip->addTarget(self, &ZVSettingUserTagVc::chipTapped, UIControlEvents::TouchUpInside);
        // Only the name is measured; the extra 25 has to hold the " X" as well as the margins,
        // against 20 for the chips below.
        flow.place(chip, CGFloat(textWidthWithStirng(name, s(14), s(15))) + s(25));
        chooseView_->addSubview(chip);
        chosenChips_.push_back(chip);
    }
    CGFloat bottom;
    // With nothing chosen the field fills the area: 2 above it plus its height of 43 gives 45.
    if (tagmAr_.empty()) {
        textFileld_->setFrame(CGRectMake(s(18), s(2), W - s(32), s(43)));
        bottom = s(45);
    } else if (flow.x + s(100) <= flow.right) {
        textFileld_->setFrame(CGRectMake(flow.x, flow.y, s(100), s(25)));
        bottom = flow.y + s(25) + s(9);
    } else {
        textFileld_->setFrame(CGRectMake(s(18), flow.y + s(31), W / 2, s(25)));
        bottom = flow.y + s(31) + s(25) + s(9);
    }
    CGRect area = chooseView_->frame();
    area.size.height = bottom;
    chooseView_->setFrame(area);
    allLa_->setFrame(CGRectMake(s(15), CGRectGetMaxY(area) + s(11), s(200), s(15)));
    allTagView_->setFrame(CGRectMake(0, CGRectGetMaxY(allLa_->frame()) + s(2), W, W * 2 / 3));

    for (const auto& chip : allChips_) chip->removeFromSuperview();
    allChips_.clear();
    // Read anew at each redraw, which is how a freshly saved list comes on screen. With no cache
    // the area stays empty.
    auto cached = ZVTagListDataModel::getData();
    allTagAr_ = cached ? cached->dataAr : Tags{};
    Flow all{s(18), s(9), W - s(36)};
    for (const auto& t : allTagAr_) {
        const std::string name = t ? t->tag_name.value_or("") : "";
        const bool chosen = t && tagIsContains(t->tag_id.value_or(""));
        const UIColor tint = ColorWithHexString(chosen ? "#37D23B" : "#969799");
        auto chip = UIButton::buttonWithType(UIButtonType::Custom);
        chip->setTitle(name, UIControlState::Normal);
        chip->setTitleColor(tint, UIControlState::Normal);
        chip->titleLabel()->setFont(UIFont::systemFontOfSize(s(14)));
        chip->setBackgroundColor(UIColor::whiteColor());
        chip->layer()->setCornerRadius(s(12));
        chip->layer()->setBorderWidth(0.5);
        chip->layer()->setBorderColor(ColorWithHexString(chosen ? "#37D23B" : "#999999").CGColor());
        chip->addTarget(self, &ZVSettingUserTagVc::chipTapped, UIControlEvents::TouchUpInside);
        all.place(chip, CGFloat(textWidthWithStirng(name, s(14), s(15))) + s(20));
        allTagView_->addSubview(chip);
        allChips_.push_back(chip);
    }
}

// Serves the chips of both areas: the button is looked up by address and its position gives the
// index into the matching list. Each action may redraw and drop the tapped chip, so nothing may
// use `chip` after it.
void ZVSettingUserTagVc::chipTapped(UIButton* chip) {
    for (size_t i = 0; i < chosenChips_.size(); ++i)
        if (chosenChips_[i].get() == chip) return chooseTagActioin(i);
    for (size_t i = 0; i < allChips_.size(); ++i)
        if (allChips_[i].get() == chip) return allTagActioin(i);
}

void ZVSettingUserTagVc::chooseTagActioin(size_t index) {
    if (index >= tagmAr_.size()) return;
    // Only the local list changes; the friend keeps the tag until the update is sent.
    tagmAr_.erase(tagmAr_.begin() + int64_t(index));
    addChoseTagLa();
}

void ZVSettingUserTagVc::allTagActioin(size_t index) {
    if (index >= allTagAr_.size() || !allTagAr_[index]) return;
    const auto& tag = allTagAr_[index];
    // Toggles by id: a tag already chosen is removed, any other is appended, so the chosen chips
    // stand in the order they were picked.
    auto same = std::find_if(tagmAr_.begin(), tagmAr_.end(), [&](const Ref<ZVTagListItemModel>& t) {
        return t && t->tag_id == tag->tag_id;
    });
    if (same != tagmAr_.end())
        tagmAr_.erase(same);
    else
        tagmAr_.push_back(tag);
    // Has to come last: the redraw replaces allTagAr_, and `tag` refers to an element of it.
    addChoseTagLa();
}

std::optional<bool> ZVSettingUserTagVc::shouldChangeCharactersInRange(UITextField& field,
                                                                      NSRange range,
                                                                      const std::string& string) {
    const std::string& text = field.text();
    const uint64_t units = utf16Length(text);
    // Keeps the unsigned subtraction below from wrapping: with 5 units of text, a range of 4
    // starting at 3 would end at 7 and is refused.
    if (range.location > units || range.location + range.length > units) return false;
    const std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    if (utf16Length(edited) <= kNewTagUnits) return true;
    // An edit over the cap is written here already cut, and the false return stops the field from
    // applying the full edit on top. Pasting 3 units into 24 makes 27, of which 25 fit; when
    // pasting in the middle it is the end of the text that is lost.
    field.setText(zvcontacts::prefixUnits(edited, kNewTagUnits));
    return false;
}

void ZVSettingUserTagVc::rightButtonClicked() {
    // Ignores taps while a request is out, so one typed name can't create two tags.
    if (busy_) return;
    const std::string name = textFileld_->text();
    if (!name.empty())
        ceartTag(name);
    else
        upUserTag();
}

void ZVSettingUserTagVc::ceartTag(const std::string& name) {
    busy_ = true;
    RXHUD::showLoadingHUDOn(view());
    auto self = me();
    // The new tag starts with this friend as its only member.
    alloc<ZVTagCreateReuqest>()->post(zvtags::createParams(name, {userID_}),
                                      [self, name](const Ref<VSAResult>& r) {
                                          RXHUD::hideHUDForView(self->view(), true);
                                          auto reply = zv::replyOf<ZVDeteleTagBaseModel>(r);
                                          if (!zv::succeeded(reply)) {
                                              // The typed name stays in the field, so the next tap
                                              // tries to create the tag again.
                                              self->busy_ = false;
                                              if (reply) zv::showFailure(r, reply, self->view());
                                              return;
                                          }
                                          // The reply supplies the id; the name and the member are
                                          // filled in from what was sent.
                                          auto tag = alloc<ZVTagListItemModel>();
                                          tag->tag_id = reply->tag_id;
                                          tag->tag_members = JsonValue::array({self->userID_});
                                          tag->tag_name = name;
                                          self->tagmAr_.push_back(tag);
                                          // The tag exists now: a refused update followed by
                                          // another "完成" sends only the update, never a second
                                          // tag.
                                          self->textFileld_->setText("");
                                          self->addChoseTagLa();
                                          // Called directly with busy_ still set, so no tap can
                                          // slip in between the two requests.
                                          self->upUserTag();
                                      });
}

void ZVSettingUserTagVc::upUserTag() {
    busy_ = true;
    std::vector<std::string> ids;
    for (const auto& t : tagmAr_)
        if (t) ids.push_back(t->tag_id.value_or(""));
    auto self = me();
    // Neither edits nor failures touch oldeAr_, so a retry again describes the change from the
    // state at push time.
    alloc<ZVUpuserTagReuqest>()->post(zvtags::friendParams(userID_, oldeAr_, ids),
                                      [self](const Ref<VSAResult>& r) {
                                          self->busy_ = false;
                                          RXHUD::hideHUDForView(self->view(), true);
                                          auto reply = zv::replyOf<ZVDeteleTagBaseModel>(r);
                                          if (!zv::succeeded(reply)) {
                                              if (reply) zv::showFailure(r, reply, self->view());
                                              return;
                                          }
                                          if (self->block_) self->block_(self->tagmAr_);
                                          // The callback's own reference keeps the screen alive
                                          // while it is taken off the stack.
                                          zvcontacts::removeFromStack(self, true);
                                          ZVTagListDataModel::nolyGetData();
                                      });
}
