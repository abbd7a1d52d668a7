/*
 * Shows a group's members in sections by initial and hands the tapped one to the opener's block.
 * The handed members are cleaned and named once when the view loads, and that full list stays the
 * source for both the grouping and the search. Grouping and searching each replace the titles and
 * the rows together and reload the table, so the table methods only read those two vectors. Typing
 * goes through the text field's delegate call, which edits the field itself and starts the search.
 * Clearing the field, by icon or by deleting, brings the grouped list back.
 */
#include "modules/contacts/Screens/ZVChooseAllGroupVc.h"

#include "Foundation/NSStringUtil.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVNameArGroup.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

namespace {
constexpr uint64_t kSearchUnits = 30;
}  // namespace

// The block and the members are set before the push, because viewDidLoad() reads the members.
// Without a navigation controller nothing is shown, yet the chooser is still returned.
Ref<ZVChooseAllGroupVc> ZVChooseAllGroupVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const std::vector<Member>& requestParams,
                                                       Block success) {
    auto vc = alloc<ZVChooseAllGroupVc>();
    vc->init();
    vc->block_ = std::move(success);
    vc->allDataAr_ = requestParams;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

std::vector<ZVChooseAllGroupVc::Member> ZVChooseAllGroupVc::craetData() {
    std::vector<Member> out;
    out.reserve(allDataAr_.size());
    // Null records are dropped here, which lets the search read `name` without checking the
    // record. The records are shared with the opener, so the `name` written here shows there too.
    for (const auto& m : allDataAr_) {
        if (!m) continue;
        const std::string alias = m->member_alias.value_or("");
        m->name = alias.empty() ? m->user_name.value_or("") : alias;
        out.push_back(m);
    }
    return out;
}

void ZVChooseAllGroupVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("选择群成员");
    // The cleaned list replaces the handed one before anything is grouped. Searching and clearing
    // both start from it, so it must stay complete.
    allDataAr_ = craetData();
    auto self = std::static_pointer_cast<ZVChooseAllGroupVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    const CGFloat W = zv::screenWidth();

    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(s(15), 0, W - s(15) - s(55), s(54)));
    textFileld_->setPlaceholder("搜索");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    view()->addSubview(textFileld_);

    closeIm_ = alloc<UIImageView>();
    // The field ends s(55) short of the right edge; the icon follows after a gap of s(10) and is
    // centred in the s(54) high row.
    closeIm_->initWithFrame(
        CGRectMake(CGRectGetMaxX(textFileld_->frame()) + s(10), (s(54) - s(16)) / 2, s(16), s(16)));
    closeIm_->setImage(UIImage::imageNamed("icon_Me_close"));
    closeIm_->setUserInteractionEnabled(true);
    closeIm_->setHidden(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVChooseAllGroupVc::tapActions);
    closeIm_->addGestureRecognizer(tap);
    view()->addSubview(closeIm_);

    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(54), W, 0.5));
    line->setBackgroundColor(ColorWithHexString("#EEEFF2"));
    view()->addSubview(line);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, s(55), W, zvcontacts::belowNavigationBar() - s(55)),
                                UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVRootListViewCell::classInfo(),
                                                      ZVRootListViewCell::kIdentifier);
    ZVSectionTitleView::sectionHeaderViewWith(myTableView_);
    view()->addSubview(myTableView_);

    // Comes last, because grouping reloads the table, which needs its data source and cell class
    // by then.
    arraryToGroup(allDataAr_);
}

void ZVChooseAllGroupVc::arraryToGroup(const std::vector<Member>& members) {
    // Titles and sections come from one result, so title n belongs to section n; change them only
    // together.
    auto groups = ZVNameArGroup::sortObjectsAccordingToInitialWith(members, "name");
    titleAr_ = std::move(groups.titles);
    dataAr_ = std::move(groups.sections);
    if (myTableView_) myTableView_->reloadData();
}

void ZVChooseAllGroupVc::textFieldString(const std::string& text) {
    if (text.empty()) {
        tapActions();
        return;
    }
    // Filters the whole member list and not the last result, so deleting a letter can bring rows
    // back. The result is one section headed by the typed text, and that section is empty when
    // nothing matches.
    auto found = kits::PinyinSearch::filter(
        allDataAr_, [](const Member& m) { return m->name.value_or(""); }, text);
    titleAr_ = {text};
    dataAr_ = {std::move(found)};
    if (myTableView_) myTableView_->reloadData();
}

// Serves both the icon and a field emptied by typing, so the text may already be empty when it
// runs.
void ZVChooseAllGroupVc::tapActions() {
    if (textFileld_) textFileld_->setText("");
    if (closeIm_) closeIm_->setHidden(true);
    arraryToGroup(allDataAr_);
}

std::optional<bool> ZVChooseAllGroupVc::shouldChangeCharactersInRange(UITextField& field,
                                                                      NSRange range,
                                                                      const std::string& string) {
    // Ranges count UTF-16 units, not the bytes of the string, so the cutting goes through the
    // utf16 helpers. Replacing location 1, length 2 of "abcd" with "x" joins "a", "x" and "d".
    const std::string& text = field.text();
    const uint64_t units = utf16Length(text);
    // A range that reaches past the text is refused, which leaves the field as it was.
    if (range.location > units || range.location + range.length > units) return false;
    std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    edited = zvcontacts::prefixUnits(edited, kSearchUnits);
    field.setText(edited);
    // Shown before the search, because an edit that empties the field ends in tapActions(), which
    // hides the icon again. The other order would leave it beside an empty field.
    closeIm_->setHidden(false);
    textFieldString(edited);
    // The field already holds the edited text; allowing the change would apply it a second time.
    return false;
}

std::optional<int64_t> ZVChooseAllGroupVc::numberOfSectionsInTableView(UITableView&) {
    return int64_t(titleAr_.size());
}

int64_t ZVChooseAllGroupVc::numberOfRowsInSection(UITableView&, int64_t section) {
    if (section < 0 || size_t(section) >= dataAr_.size()) return 0;
    return int64_t(dataAr_[size_t(section)].size());
}

Ref<UITableViewCell> ZVChooseAllGroupVc::cellForRowAtIndexPath(UITableView& table,
                                                               const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVRootListViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVRootListViewCell::kIdentifier));
    cell->setAllGroup(dataAr_[size_t(indexPath.section)][size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVChooseAllGroupVc::heightForRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath&) {
    return s(53);
}

std::optional<CGFloat> ZVChooseAllGroupVc::heightForHeaderInSection(UITableView&, int64_t) {
    return s(24);
}

std::optional<Ref<UIView>> ZVChooseAllGroupVc::viewForHeaderInSection(UITableView& table,
                                                                      int64_t section) {
    auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier("ZVSectionTitleView"));
    if (!header) return std::nullopt;
    if (section >= 0 && size_t(section) < titleAr_.size())
        header->titleLabel()->setText(titleAr_[size_t(section)]);
    return Ref<UIView>(header);
}

void ZVChooseAllGroupVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // A negative index becomes huge as size_t and fails the same test.
    if (size_t(indexPath.section) >= dataAr_.size() ||
        size_t(indexPath.row) >= dataAr_[size_t(indexPath.section)].size())
        return;
    // Copied rather than referenced, so the record stays valid if the block causes the sections to
    // be replaced.
    const Member picked = dataAr_[size_t(indexPath.section)][size_t(indexPath.row)];
    // Kept alive through the block, which may push or present over it.
    auto self = std::static_pointer_cast<ZVChooseAllGroupVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    if (block_) block_(picked);
    // The chooser is looked up on the stack after the block has run, so a screen the block pushed
    // stays on top while this one goes from beneath it.
    zvcontacts::removeFromStack(self, true);
}

void ZVChooseAllGroupVc::scrollViewWillBeginDragging(UIScrollView&) {
    view()->endEditing(true);
}
