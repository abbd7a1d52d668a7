/*
 * Searches friends, groups and chat history for the text in the field and shows the matches as
 * three table sections. An edit goes from shouldChangeCharactersInRange to searchWith, which
 * rearranges the top of the screen, matches the two lists held in memory and then asks for
 * history, whose rows arrive through a callback. generation_ links the steps: a new search and a
 * clear both raise it, which makes earlier history answers stale. Choices leave through block_ as
 * an id or a marker, or through typeBlock_ for a network lookup. initWithFrame has to run first,
 * since it makes the views and loads the lists.
 */
#include "modules/contacts/Screens/ZVSearchListView.h"

#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/contacts/Model/ZVGlobalSearchMatch.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "modules/contacts/Screens/ZVSearchViewCell.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

namespace {
constexpr uint64_t kGlobalSearchUnits = 30;
constexpr const char* kGlobalMassSendName = "群发助手";
// These sizes are unscaled and go through s() where they are used. The 140 of the header is 48 for
// the search bar, 27 for the "功能" caption and 65 for the mass-send row.
constexpr CGFloat kGlobalHeaderHeight = 140;
constexpr CGFloat kGlobalBarHeight = 48;
constexpr CGFloat kGlobalLookupTop = 105;
constexpr CGFloat kGlobalLookupHeight = 65;
// Indexed by section number, so the order must match the sections in rowsIn, cellForRowAtIndexPath
// and didSelectRowAtIndexPath.
const char* const kGlobalSectionTitles[] = {"佐友", "佐群", "消息"};
}  // namespace

ZVSearchListView::Layout ZVSearchListView::layoutFor(const std::string& text) {
    Layout out;
    // Any part of the name matches, so "群发" and "助手" both bring up the functions block. The empty
    // test is needed because an empty string is found at position 0 of every string, and a cleared
    // field would take this branch.
    if (!text.empty() && std::string(kGlobalMassSendName).find(text) != std::string::npos) {
        out.top = kGlobalHeaderHeight;
    } else if (ZVToolsObject::judgmentZVIds(text)) {
        // A caption is what makes addGroupView show the lookup row, and kind is what a tap on it
        // passes to typeBlock_. The branches are tried in order, so a text that both number checks
        // accept is offered as a 佐维号.
        out.top = kGlobalLookupTop;
        out.caption = "网络查找佐维号：" + text;
        out.kind = 0;
    } else if (ZVToolsObject::judgmentGroupIds(text)) {
        // Group numbers are looked up whatever their length: the row says
        // "群号", so the tap must do that.
        out.top = kGlobalLookupTop;
        out.caption = "网络查找佐群号：" + text;
        out.kind = 2;
    }
    return out;
}

void ZVSearchListView::initWithFrame(CGRect frame, int64_t /*type*/, Block success) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#F5F5F9"));
    block_ = std::move(success);
    // searchWith calls the history search through this member, and leaves history out when the
    // member is empty.
    historySearch_ = [](const std::string& keyword,
                        std::function<void(const HistoryResults&)> done) {
        KBChatManager::sharedManager()->searchChatHistoryWithKeyword(keyword, std::move(done));
    };
    // Comes before the table so that the table lies above the header, and before addGroupView,
    // which uses the field, the header and the functions block.
    creatHeaderView();

    auto self = std::static_pointer_cast<ZVSearchListView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, s(kGlobalBarHeight), frame.size.width,
                                           frame.size.height - s(kGlobalBarHeight)),
                                UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // This view owns the table, so the table refers back to it weakly; strong references would
    // form a cycle.
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVSearchViewCell::classInfo(),
                                                      ZVSearchViewCell::kIdentifier);
    ZVSectionTitleView::sectionHeaderViewWith(myTableView_);
    addSubview(myTableView_);
    // Applies the layout for an empty field. It sets the table's frame, so the table must exist by
    // now.
    addGroupView("");
    // Decoding the stored lists costs tens of milliseconds at a few thousand
    // records: done as the screen opens, the first keystroke costs no more
    // than the ones after it.
    readCachedFriends();
    readCachedGroups();
}

namespace {
uint64_t cacheGeneration(const char* key) {
    const auto cache = JTCache::sharedCache();
    // Without a shared cache the answer is 0 each time, so searchWith sees no change and doesn't
    // read the lists again.
    return cache ? cache->generation(key) : 0;
}
}  // namespace

void ZVSearchListView::readCachedFriends() {
    // Noted before the list is read: if a new list is stored between the two steps, the number
    // here is the older one and searchWith reads again. In the other order that change would go
    // unnoticed.
    friendsGeneration_ = cacheGeneration(JTCacheKeys::kFriendDataKey);
    // Emptied first, so that when nothing is stored any more the old friends don't stay
    // searchable.
    cachedFriends_.clear();
    if (auto cached = ZVFriendListArarryModel::getData()) cachedFriends_ = cached->dataAr;
}

void ZVSearchListView::readCachedGroups() {
    // Groups keep their own number, so a change to one list doesn't cause the other to be decoded
    // again. The order matters as it does for friends.
    groupsGeneration_ = cacheGeneration(JTCacheKeys::kGruopListDataKey);
    cachedGroups_.clear();
    if (auto cached = ZVGroupListArarryModel::getData()) cachedGroups_ = cached->dataAr;
}

void ZVSearchListView::creatHeaderView() {
    auto self = std::static_pointer_cast<ZVSearchListView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // Everything here is laid out from the view's own width, so UIView::initWithFrame must have
    // set the frame already.
    const CGFloat W = frame().size.width;
    headerView_ = alloc<UIView>();
    headerView_->initWithFrame(CGRectMake(0, 0, W, s(kGlobalHeaderHeight)));
    addSubview(headerView_);

    auto box = alloc<UIView>();
    // The box ends 51 from the right edge, which leaves 6 before the "取消" label that starts 45
    // from it.
    box->initWithFrame(CGRectMake(s(16), s(12), W - s(67), s(24)));
    box->setBackgroundColor(UIColor::whiteColor());
    box->layer()->setCornerRadius(s(12));
    headerView_->addSubview(box);

    auto icon = alloc<UIImageView>();
    icon->initWithFrame(CGRectMake(s(10), s(5), s(14), s(14)));
    icon->setImage(UIImage::imageNamed("icon_friend_search"));
    box->addSubview(icon);

    const CGFloat fieldX = CGRectGetMaxX(icon->frame()) + s(6);
    const CGFloat closeSize = s(16);
    textFileld_ = alloc<UITextField>();
    // Inside the box the field starts at 10 + 14 + 6 = 30 and ends 30 before the right side; the
    // clear icon starts 24 before it, so text never runs under the icon.
    textFileld_->initWithFrame(
        CGRectMake(fieldX, 0, box->frame().size.width - fieldX - closeSize - s(14), s(24)));
    textFileld_->setPlaceholder("搜索");
    textFileld_->setFont(UIFont::systemFontOfSize(s(14)));
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    box->addSubview(textFileld_);

    clseIcon_ = alloc<UIImageView>();
    clseIcon_->initWithFrame(CGRectMake(box->frame().size.width - closeSize - s(8),
                                        (s(24) - closeSize) / 2, closeSize, closeSize));
    clseIcon_->setImage(UIImage::imageNamed("icon_Me_close"));
    clseIcon_->setUserInteractionEnabled(true);
    clseIcon_->setHidden(true);
    auto clearTap = alloc<UITapGestureRecognizer>();
    clearTap->initWithTarget(self, &ZVSearchListView::clearSearch);
    clseIcon_->addGestureRecognizer(clearTap);
    box->addSubview(clseIcon_);

    cancelLabel_ = alloc<UILabel>();
    // The label is as tall as the whole bar, which gives a larger area to tap than its text alone.
    cancelLabel_->initWithFrame(CGRectMake(W - s(45), 0, s(40), s(kGlobalBarHeight)));
    cancelLabel_->setText("取消");
    cancelLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    cancelLabel_->setTextColor(ColorWithHexString("#A1A1A3"));
    // Labels, like image views, ignore touches by default in UIKit, so the tap needs this.
    cancelLabel_->setUserInteractionEnabled(true);
    auto cancelTap = alloc<UITapGestureRecognizer>();
    cancelTap->initWithTarget(self, &ZVSearchListView::cancelTapped);
    cancelLabel_->addGestureRecognizer(cancelTap);
    headerView_->addSubview(cancelLabel_);

    // The functions block: "功能" and the mass-send row.
    functionsView_ = alloc<UIView>();
    functionsView_->initWithFrame(
        CGRectMake(0, s(kGlobalBarHeight), W, s(kGlobalHeaderHeight) - s(kGlobalBarHeight)));
    headerView_->addSubview(functionsView_);
    const CGFloat rowHeight = s(65);
    // What is left of the block above the row: 140 - 48 - 65 = 27 before scaling.
    const CGFloat captionHeight = functionsView_->frame().size.height - rowHeight;
    auto caption = alloc<UILabel>();
    caption->initWithFrame(CGRectMake(s(16), 0, W - s(32), captionHeight));
    caption->setText("功能");
    caption->setFont(UIFont::systemFontOfSize(s(14)));
    caption->setTextColor(ColorWithHexString("#999999"));
    functionsView_->addSubview(caption);

    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, captionHeight, W, rowHeight));
    row->setBackgroundColor(UIColor::whiteColor());
    row->setUserInteractionEnabled(true);
    auto rowTap = alloc<UITapGestureRecognizer>();
    rowTap->initWithTarget(self, &ZVSearchListView::massSendTapped);
    row->addGestureRecognizer(rowTap);
    functionsView_->addSubview(row);

    auto rowIcon = alloc<UIImageView>();
    rowIcon->initWithFrame(CGRectMake(s(16), (rowHeight - s(43)) / 2, s(43), s(43)));
    rowIcon->setImage(UIImage::imageNamed("icon_addGroup_head"));
    row->addSubview(rowIcon);

    auto rowLabel = alloc<UILabel>();
    rowLabel->initWithFrame(
        CGRectMake(CGRectGetMaxX(rowIcon->frame()) + s(11), 0, s(200), rowHeight));
    // Uses the constant that layoutFor matches against, so the name shown and the name searched
    // for can't drift apart.
    rowLabel->setText(kGlobalMassSendName);
    rowLabel->setFont(UIFont::systemFontOfSize(s(17)));
    rowLabel->setTextColor(ColorWithHexString("#333333"));
    row->addSubview(rowLabel);
}

void ZVSearchListView::addGroupView(const std::string& text) {
    // Kept in a member because otherViewTapped later reads the caption and kind from it.
    layout_ = layoutFor(text);
    // The row is taken out on every change and put back only if the new text has a caption. The
    // object itself is kept for reuse.
    if (otherView_) otherView_->removeFromSuperview();
    const CGFloat W = frame().size.width;
    if (!layout_.caption.empty()) {
        // The tap recognizer is attached only when the row is made; adding one on every keystroke
        // would report a single tap several times.
        if (!otherView_) {
            otherView_ = alloc<ZVRootListViewCell>();
            otherView_->initWithStyle(UITableViewCellStyle::Default, "");
            otherView_->setBackgroundColor(UIColor::whiteColor());
            otherView_->setUserInteractionEnabled(true);
            auto self = std::static_pointer_cast<ZVSearchListView>(
                std::static_pointer_cast<NSObject>(shared_from_this()));
            auto tap = alloc<UITapGestureRecognizer>();
            tap->initWithTarget(self, &ZVSearchListView::otherViewTapped);
            otherView_->addGestureRecognizer(tap);
        }
        // 25 below the bottom of the field's own frame (the field fills
        // the 24-high box), so the results at 105 leave its content clear.
        otherView_->setFrame(
            CGRectMake(0, CGRectGetMaxY(textFileld_->frame()) + s(25), W, s(kGlobalLookupHeight)));
        otherView_->setDataWith(layout_.caption, "");
        headerView_->addSubview(otherView_);
    }
    // Comparing floating-point values for equality works here because layoutFor copies this same
    // constant into top without any arithmetic.
    functionsView_->setHidden(layout_.top != kGlobalHeaderHeight);
    myTableView_->setFrame(CGRectMake(0, s(layout_.top), W, frame().size.height - s(layout_.top)));
    // The header is 140 high and reaches under the table whenever the table starts higher than
    // that, so the table has to be in front for its first rows to be seen and tapped.
    bringSubviewToFront(myTableView_);
}

void ZVSearchListView::searchWith(const std::string& text) {
    // The callback below carries this number. Typing "a" and then "ab" as the first two searches
    // gives 1 and 2, so a late answer for "a" arrives with 1, no longer equals generation_ and is
    // dropped.
    const uint64_t generation = ++generation_;
    addGroupView(text);
    if (!searched_) {
        // The screen searches the lists as they are at its first keystroke:
        // one stored again since opening (a sync answering, a sign-out) is
        // read again; otherwise what opening read is used as it is.
        searched_ = true;
        if (cacheGeneration(JTCacheKeys::kFriendDataKey) != friendsGeneration_)
            readCachedFriends();
        if (cacheGeneration(JTCacheKeys::kGruopListDataKey) != groupsGeneration_)
            readCachedGroups();
    }
    friends_ = ZVGlobalSearchMatch::friends(cachedFriends_, text);
    groups_ = ZVGlobalSearchMatch::groups(cachedGroups_, text);
    // The old history rows belong to the previous text. They go at once, so the table shows the
    // new friends and groups while the history answer is still out.
    history_.clear();
    myTableView_->reloadData();

    if (!historySearch_) return;
    // Held weakly because the answer may come after the screen has gone; a strong Ref would keep
    // the view alive just to receive it.
    Weak<ZVSearchListView> weak = std::static_pointer_cast<ZVSearchListView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    historySearch_(text, [weak, generation](const HistoryResults& rows) {
        auto self = weak.lock();
        // An answer for an earlier text, or one that came after clearing,
        // would put results under a text that no longer asks for them.
        if (!self || generation != self->generation_) return;
        self->history_ = rows;
        self->myTableView_->reloadData();
    });
}

void ZVSearchListView::clearSearch() {
    // No new search follows, so raising the number is what turns away a history answer still on
    // its way.
    ++generation_;
    textFileld_->setText("");
    clseIcon_->setHidden(true);
    // The shown results go, but cachedFriends_ and cachedGroups_ stay, and searched_ stays set:
    // the next text is matched against the same lists without another read.
    friends_.clear();
    groups_.clear();
    history_.clear();
    addGroupView("");
    myTableView_->reloadData();
}

void ZVSearchListView::cancelTapped() {
    // Markers and record ids share this one block, so the owner has to compare with the markers
    // before it treats the string as an id.
    if (block_) block_(kCancelMarker);
}

void ZVSearchListView::massSendTapped() {
    if (block_) block_(kMassSendMarker);
}

void ZVSearchListView::otherViewTapped() {
    // An empty caption means the current text has no network lookup, and kind then has no meaning.
    if (layout_.caption.empty()) return;
    // Passes the bare text of the field, not the caption with its label in front. The kind is 0
    // for a 佐维号 and 2 for a group number.
    if (typeBlock_) typeBlock_(layout_.kind, textFileld_->text());
}

std::optional<bool> ZVSearchListView::shouldChangeCharactersInRange(UITextField& field,
                                                                    NSRange range,
                                                                    const std::string& string) {
    const std::string& text = field.text();
    const uint64_t units = utf16Length(text);
    // Refuses a range that reaches past the text; the unsigned subtraction for the tail below
    // would otherwise wrap.
    if (range.location > units || range.location + range.length > units) return false;
    std::string edited =
        utf16Substring(text, 0, range.location) + string +
        utf16Substring(text, range.location + range.length, units - range.location - range.length);
    // The limit applies to the whole edited text, not just the inserted part, so a long paste is
    // cut as well.
    edited = zvcontacts::prefixUnits(edited, kGlobalSearchUnits);
    // Deleting the last character ends the search in the same way as the clear icon, instead of
    // searching for an empty text.
    if (edited.empty()) {
        clearSearch();
        return false;
    }
    // The field is written here, before searchWith, and the method then returns false so that the
    // field doesn't apply the edit a second time.
    field.setText(edited);
    clseIcon_->setHidden(false);
    searchWith(edited);
    return false;
}

// The row count, header height and header view all ask this one method, so a section can't have a
// header without rows.
int64_t ZVSearchListView::rowsIn(int64_t section) const {
    switch (section) {
        case 0:
            return int64_t(friends_.size());
        case 1:
            return int64_t(groups_.size());
        case 2:
            return int64_t(history_.size());
        default:
            return 0;
    }
}

std::optional<int64_t> ZVSearchListView::numberOfSectionsInTableView(UITableView&) {
    // The number stays 3 even when a list is empty, so a section number means the same kind of
    // result throughout. An empty section takes no space: it has no rows and a header height of 0.
    return 3;
}

int64_t ZVSearchListView::numberOfRowsInSection(UITableView&, int64_t section) {
    return rowsIn(section);
}

Ref<UITableViewCell> ZVSearchListView::cellForRowAtIndexPath(UITableView& table,
                                                             const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVSearchViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVSearchViewCell::kIdentifier));
    const size_t row = size_t(indexPath.row);
    // The row is checked against the list before it is used as an index, and the same holds for
    // the other two sections.
    if (indexPath.section == 0 && row < friends_.size()) {
        const auto& f = friends_[row];
        // The alias is preferred; a missing or empty one falls back to the user name.
        const std::string alias = f->user_alias.value_or("");
        cell->searchViewDataWith(f->user_id.value_or(""),
                                 alias.empty() ? f->user_name.value_or("") : alias,
                                 f->zv_id.value_or(""));
    } else if (indexPath.section == 1 && row < groups_.size()) {
        const auto& g = groups_[row];
        cell->searchViewDataWith(g->group_id.value_or(""), g->name.value_or(""),
                                 g->group_no.value_or(""));
    } else if (indexPath.section == 2 && row < history_.size()) {
        const auto& h = history_[row];
        cell->searchViewDataWith(h->userID, h->title, h->text);
    }
    return cell;
}

std::optional<CGFloat> ZVSearchListView::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(63);
}

std::optional<CGFloat> ZVSearchListView::heightForHeaderInSection(UITableView&, int64_t section) {
    return rowsIn(section) > 0 ? s(24) : 0;
}

std::optional<Ref<UIView>> ZVSearchListView::viewForHeaderInSection(UITableView& table,
                                                                    int64_t section) {
    // The range test also protects the index into kGlobalSectionTitles, which has entries for 0 to
    // 2 only.
    if (section < 0 || section > 2 || rowsIn(section) == 0) return Ref<UIView>();
    auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier("ZVSectionTitleView"));
    if (!header) return std::nullopt;
    header->titleLabel()->setText(kGlobalSectionTitles[section]);
    header->contentView()->setBackgroundColor(ColorWithHexString("#F7F7F7"));
    return Ref<UIView>(header);
}

void ZVSearchListView::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const size_t row = size_t(indexPath.row);
    // A copy, not a reference into the lists: the block may clear or change the results while it
    // runs, and the id must outlive that.
    std::string id;
    if (indexPath.section == 0 && row < friends_.size())
        id = friends_[row]->user_id.value_or("");
    else if (indexPath.section == 1 && row < groups_.size())
        id = groups_[row]->group_id.value_or("");
    else if (indexPath.section == 2 && row < history_.size())
        id = history_[row]->userID;
    else
        return;
    // Records without an id can be listed but not opened; the tap ends here and the owner isn't
    // called.
    if (id.empty()) return;
    // Kept alive through the block, which pushes a screen over this one.
    auto self = shared_from_this();
    if (block_) block_(id);
}

void ZVSearchListView::scrollViewWillBeginDragging(UIScrollView&) {
    // Puts the keyboard away so that it doesn't cover the results being scrolled. The text and the
    // results stay as they are.
    endEditing(true);
}
