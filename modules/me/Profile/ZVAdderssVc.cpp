/*
 * Lets the user pick a region in three steps with one screen class: myPage_ 0 lists the country, 1
 * the provinces and 2 the cities. Each step pushes the next one and hands it the same record, in
 * which the province step stores its row and name and the city step the city. The last step posts
 * the region, and the result travels back through the blocks of the earlier screens, which must
 * still be alive then.
 */
#include "modules/me/Profile/ZVAdderssVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Profile/ZVInformationVc.h"
#include "modules/me/Profile/ZVUpDataInforReuqest.h"
#include "modules/me/Views/ZVMeTexts.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

// Builds the fixed parts of a row laid out for a height of s(43), the value
// heightForRowAtIndexPath returns; change both together. If s(n) were n and the width 375, the
// arrow would sit at x = 375 - 19 - 12 = 344 and y = (43 - 12) / 2 = 15.5.
void ZVAdderssVcCell::initWithStyle(UITableViewCellStyle style,
                                    const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    const CGFloat W = zv::screenWidth();
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    titelLabel_ = alloc<UILabel>();
    titelLabel_->initWithFrame(CGRectMake(s(16), s(5), W / 2, s(33)));
    titelLabel_->setFont(UIFont::systemFontOfSize(15));
    titelLabel_->setTextColor(ColorWithHexString("#424243"));
    contentView()->addSubview(titelLabel_);
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(43) - 1.5, W, 1));
    line->setBackgroundColor(ColorWithHexString("#F2F3F4"));
    contentView()->addSubview(line);
    im_ = alloc<UIImageView>();
    im_->initWithFrame(CGRectMake(W - s(19) - s(12), (s(43) - s(12)) / 2, s(12), s(12)));
    im_->setImage(UIImage::imageNamed("icon_Me_entrance"));
    contentView()->addSubview(im_);
}

Ref<ZVAdderssVc> ZVAdderssVc::me() {
    return std::static_pointer_cast<ZVAdderssVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVAdderssVc> ZVAdderssVc::pushFromVC(const Ref<UIViewController>& from,
                                         const Ref<ZVaddressUserModel>& record, int64_t page,
                                         Block success) {
    // Record, block and page number are set before the push, because viewDidLoad reads them to
    // choose rows and buttons. Without a navigation controller the screen is still returned, just
    // not shown.
    auto screen = alloc<ZVAdderssVc>();
    screen->init();
    screen->myModel_ = record;
    screen->block_ = std::move(success);
    screen->myPage_ = page;
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

// A missing or malformed file gives an empty list. Positions in the result matter: the province
// step stores a row number that the city step uses as an index into a fresh call of this method.
std::vector<ZVAdderssVc::Province> ZVAdderssVc::regionList() {
    std::vector<Province> out;
    const std::string path = NSBundle::mainBundle()->pathForResource("zvCity", "plist");
    if (path.empty()) return out;
    auto list = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!list || !list->is_array()) return out;
    for (const auto& entry : *list) {
        // Skipped entries do not count: of an object, a string and an object, the third becomes
        // index 1. Both steps read the list through this same filter, so their indices agree.
        if (!entry.is_object()) continue;
        Province p;
        // An entry without a usable name or city list is kept with that part empty, and still
        // takes up an index.
        if (auto st = entry.find("state"); st != entry.end() && st->is_string())
            p.state = st->get<std::string>();
        if (auto cs = entry.find("cities"); cs != entry.end() && cs->is_array())
            for (const auto& c : *cs)
                if (c.is_string()) p.cities.push_back(c.get<std::string>());
        out.push_back(std::move(p));
    }
    return out;
}

// The city step depends on myType set by the province step; a missing record, a negative index or
// one past the end gives no rows. So does any page number other than 0, 1 or 2.
std::vector<std::string> ZVAdderssVc::showArray() const {
    if (myPage_ == 0) return {kCountry};
    if (myPage_ != 1 && myPage_ != 2) return {};
    const auto list = regionList();
    std::vector<std::string> names;
    if (myPage_ == 1) {
        for (const auto& p : list) names.push_back(p.state);
    } else if (myModel_ && myModel_->myType >= 0 && size_t(myModel_->myType) < list.size()) {
        names = list[size_t(myModel_->myType)].cities;
    }
    return names;
}

void ZVAdderssVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myDataArrary_ = showArray();
    // Only the city step saves, so done_ stays null on the other two.
    if (myPage_ == 2) {
        done_ = zvme::rightBarButton(*this, "完成");
        done_->addTarget(me(), &ZVAdderssVc::actiongClicked, UIControlEvents::TouchUpInside);
    }
    const CGFloat W = zv::screenWidth();
    myTableView_ = zvme::rowsTable(
        me(), CGRectMake(0, 0, W, zv::screenHeight() - zvme::navBarHeight()),
        UITableViewStyle::Plain, ZVAdderssVcCell::classInfo(), ZVAdderssVcCell::kIdentifier);
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, 0, W, s(21)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setTableHeaderView(band);
    view()->addSubview(myTableView_);
}

void ZVAdderssVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // The record is shared by the three screens, so going back to the provinces also drops the
    // city picked further on. The province stays until another one is tapped.
    if (myModel_) myModel_->myCity = "";
    // The page's own mark goes with the cleared choice.
    chosenRow_.reset();
    // The label is taken out of its cell directly, as nothing here reloads the rows; the label
    // itself is kept for the next choice.
    if (detelLabel_) detelLabel_->removeFromSuperview();
}

// One label serves the whole list. Adding it to another cell takes it out of the former one, so
// two rows cannot be marked at once.
const Ref<UILabel>& ZVAdderssVc::detelLabel() {
    if (detelLabel_) return detelLabel_;
    const CGFloat W = zv::screenWidth();
    detelLabel_ = alloc<UILabel>();
    detelLabel_->initWithFrame(CGRectMake(W - W / 3 - s(16), s(5), W / 3, s(33)));
    detelLabel_->setTextAlignment(NSTextAlignment::Right);
    detelLabel_->setFont(UIFont::systemFontOfSize(15));
    detelLabel_->setTextColor(ColorWithHexString("#969799"));
    return detelLabel_;
}

Ref<UITableViewCell> ZVAdderssVc::cellForRowAtIndexPath(UITableView& table,
                                                        const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVAdderssVcCell>(
        table.dequeueReusableCellWithIdentifier(ZVAdderssVcCell::kIdentifier));
    const size_t row = size_t(indexPath.row);
    // Text and arrow are set on every pass because a reused cell still carries those of its former
    // row.
    cell->titelLabel()->setText(row < myDataArrary_.size() ? myDataArrary_[row] : "");
    cell->im()->setHidden(myPage_ == 2);
    // The mark follows its row, not the cell that last showed it.
    if (chosenRow_ && *chosenRow_ == indexPath.row)
        cell->contentView()->addSubview(detelLabel());
    else if (detelLabel_ && detelLabel_->superview() == cell->contentView())
        detelLabel_->removeFromSuperview();
    return cell;
}

std::optional<CGFloat> ZVAdderssVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(43);
}

void ZVAdderssVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Rows show no selection; a kept one would swallow the next tap on it.
    table.deselectRowAtIndexPath(indexPath, false);
    const size_t row = size_t(indexPath.row);
    if (row >= myDataArrary_.size() || !myModel_) return;
    const Weak<ZVAdderssVc> weakSelf = me();
    // Each step hands the region to its own block: city to province, province to country, country
    // to the first caller. Weak pointers keep the chain from holding screens alive, but it breaks
    // if one of them is gone.
    auto passOn = [weakSelf](const std::string& region) {
        if (auto self = weakSelf.lock(); self && self->block_) self->block_(region);
    };
    if (myPage_ == 0) {
        pushFromVC(me(), myModel_, 1, passOn);
    } else if (myPage_ == 1) {
        // Stored before the push, since the next screen works out its cities from myType as its
        // view loads.
        myModel_->myType = indexPath.row;
        myModel_->province = myDataArrary_[row];
        pushFromVC(me(), myModel_, 2, passOn);
    } else if (myPage_ == 2) {
        myModel_->myCity = myDataArrary_[row];
        detelLabel()->setText(myDataArrary_[row]);
        // Remembering the row lets cellForRowAtIndexPath put the mark back after the row has
        // scrolled away and returned.
        chosenRow_ = indexPath.row;
        if (auto cell = table.cellForRowAtIndexPath(indexPath))
            cell->contentView()->addSubview(detelLabel());
    }
}

void ZVAdderssVc::actiongClicked() {
    // The city alone shows whether a choice was made, as viewWillAppear empties it each time the
    // screen appears.
    if (!myModel_ || myModel_->myCity.empty()) {
        zvme::toast(kNoCity, view());
        return;
    }
    // Province and city are joined by a slash, so province A and city B give A/B.
    const std::string region = zvme::format("%@/%@", myModel_->province, myModel_->myCity);
    RXHUD::showLoadingOn(view());
    // One tap, one request.
    done_->setEnabled(false);
    auto request = alloc<ZVUpDataInforReuqest>();
    const Weak<ZVAdderssVc> weakSelf = me();
    // Name and sex from the record are sent along with the region. The closure keeps its own copy
    // of the region, so the blocks receive exactly what was posted even if the record changes
    // meanwhile.
    request->post(ZVUpDataInforReuqest::parameters(myModel_->userName, region, myModel_->userSex),
                  [weakSelf, region](const Ref<VSAResult>& result) {
                      auto self = weakSelf.lock();
                      // If the screen has gone before the reply, nothing is passed on and nothing
                      // is popped.
                      if (!self) return;
                      // The inner closure captures by reference, so it must run before finishSave
                      // returns and must not be stored.
                      zvme::finishSave(*self, *self->done_, result, [&] {
                          // The block runs before the pop: afterwards the earlier screens may be
                          // freed and the region would not get through to the first caller.
                          if (self->block_) self->block_(region);
                          auto navigation = self->navigationController();
                          if (!navigation) return;
                          // Back to the personal information screen.
                          for (const auto& screen : navigation->viewControllers()) {
                              // Goes back over all the region steps at once. The return ends the
                              // closure, so the single pop below happens only when no information
                              // screen is on the stack.
                              if (std::dynamic_pointer_cast<ZVInformationVc>(screen)) {
                                  navigation->popToViewController(screen, true);
                                  return;
                              }
                          }
                          navigation->popViewControllerAnimated(true);
                      });
                  });
}
