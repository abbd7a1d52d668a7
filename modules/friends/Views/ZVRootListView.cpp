/*
 * Sorts friends or groups into lettered sections and shows them as an indexed table, along with
 * the rows and the head above the list. reloadViewDataWith filters the records, asks sectionKey
 * for each one's letter and stores the result in keyArs_, the letters in display order, and
 * dataDics_, the records behind each letter. The table callbacks read only these two, so both must
 * be rebuilt together before reloadData. myType_ decides which record type is expected and how
 * rows are filled and edited. The head view reports taps by number through its own block.
 */
#include "modules/friends/Views/ZVRootListView.h"

#include <algorithm>
#include <unordered_map>

#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewIndex.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/contacts/View/ZVSearchView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

namespace zvfriends {

namespace {

// The base letter of a Latin vowel that carries a tone mark (pinyin's ā á
// ǎ à and the like, ü with its tones), else 0.
char baseOfToned(char32_t c) {
    // Marks of both cases share one entry, so the result is a capital letter either way. Each
    // string ends in a zero, which stops the scan before the comparison; a c of 0 therefore
    // matches nothing and gives 0.
    struct Range {
        const char32_t* marks;
        char base;
    };
    static const Range kTable[] = {
        {U"ĀÁǍÀāáǎàÂâÃãÄä", 'A'}, {U"ĒÉĚÈēéěèÊêËë", 'E'}, {U"ĪÍǏÌīíǐìÎîÏï", 'I'},
        {U"ŌÓǑÒōóǒòÔôÕõÖö", 'O'}, {U"ŪÚǓÙūúǔùÛû", 'U'},   {U"ǕǗǙǛÜǖǘǚǜü", 'U'},
        {U"ŃŇǸńňǹÑñ", 'N'},       {U"Ḿḿ", 'M'},
    };
    for (const auto& r : kTable)
        for (const char32_t* p = r.marks; *p; ++p)
            if (*p == c) return r.base;
    return 0;
}

// The first code point of UTF-8 text (0 for none or a broken sequence).
char32_t firstCodePoint(const std::string& text) {
    if (text.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (p[0] < 0x80) return p[0];
    // The lead byte tells the length. A continuation byte (0x80 to 0xBF) cannot start a character
    // and gives 0, as does a sequence cut off by the end of the text.
    int len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (len == 0 || size_t(len) > n) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. For "中" (E4 B8 AD) c goes from 0x4 to 0x138 to 0x4E2D.
    char32_t c = p[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    return c;
}

}  // namespace

// Returns one capital letter or "#", the only keys reloadViewDataWith collects; a record under
// another key would vanish from the list.
std::string sectionKey(const std::string& name) {
    if (name.empty()) return "#";
    // Only the first character decides: transforming it alone gives the
    // same letter as the whole name, at a fraction of the cost.
    const char32_t lead = firstCodePoint(name);
    if (lead >= 'A' && lead <= 'Z') return std::string(1, char(lead));
    if (lead >= 'a' && lead <= 'z') return std::string(1, char(lead - 32));
    // Catches digits, punctuation and also broken UTF-8, for which firstCodePoint returned 0. Past
    // this point the name starts with a complete multi-byte character, which the length taken from
    // p[0] below relies on.
    if (lead < 0x80) return "#";
    // The letter depends on that character alone, and the transform is the
    // dearest step of a list rebuild: a list of thousands of names has only
    // a few hundred distinct first characters, so each is transformed once.
    // One memo per thread, as the transform itself is kept per thread.
    thread_local std::unordered_map<char32_t, std::string> letters;
    if (auto known = letters.find(lead); known != letters.end()) return known->second;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
    const std::string first = stringFristCharWithString(name.substr(0, std::min(len, name.size())));
    const char32_t c = firstCodePoint(first);
    std::string letter = "#";
    // The transform's result may be a plain letter of either case or one with a tone mark: "ā" is
    // filed under A. Anything else stays at "#", and that answer is remembered as well.
    if (c >= 'A' && c <= 'Z') letter = std::string(1, char(c));
    else if (c >= 'a' && c <= 'z') letter = std::string(1, char(c - 32));
    else if (char base = baseOfToned(c)) letter = std::string(1, base);
    return letters.emplace(lead, std::move(letter)).first->second;
}

}  // namespace zvfriends

// ---- the row ----

void ZVRootListViewCell::initWithStyle(UITableViewCellStyle style,
                                       const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    // An empty view without a colour stands in for the default selection background, so a selected
    // row shows no highlight of its own.
    auto plain = alloc<UIView>();
    plain->init();
    setSelectedBackgroundView(plain);
}

const Ref<ZVUserHeaderView>& ZVRootListViewCell::headLabel() {
    if (!headLabel_) {
        headLabel_ = alloc<ZVUserHeaderView>();
        headLabel_->initWithFrame(CGRectMake(s(16), s(6), s(43), s(43)));
        headLabel_->setFont(UIFont::systemFontOfSize(s(11)));
        contentView()->addSubview(headLabel_);
        // The separator is made together with the avatar, which is why cellLine() calls
        // headLabel() before it returns the member; otherwise it could hand out null.
        cellLine_ = alloc<UIView>();
        cellLine_->initWithFrame(
            CGRectMake(s(16), s(ZVRootListView::kRowHeight) - 1, zv::screenWidth() - s(16), 1));
        cellLine_->setBackgroundColor(ColorWithHexString("#F0F0F6"));
        contentView()->addSubview(cellLine_);
    }
    return headLabel_;
}

const Ref<UIView>& ZVRootListViewCell::cellLine() {
    headLabel();
    return cellLine_;
}

const Ref<UILabel>& ZVRootListViewCell::nameLabel() {
    if (!nameLabel_) {
        // Reading the frame through headLabel() creates the avatar first if needed. In unscaled
        // units the name starts at 16 + 43 + 11 = 70.
        const CGRect head = headLabel()->frame();
        nameLabel_ = alloc<UILabel>();
        nameLabel_->initWithFrame(CGRectMake(CGRectGetMaxX(head) + s(11), s(15), s(260),
                                             s(ZVRootListView::kRowHeight) - s(30)));
        nameLabel_->setFont(UIFont::systemFontOfSize(s(14)));
        nameLabel_->setTextColor(ColorWithHexString("#424243"));
        contentView()->addSubview(nameLabel_);
    }
    return nameLabel_;
}

void ZVRootListViewCell::show(const std::string& text, const std::string& id) {
    headLabel()->relaodDataWith(text, id);
    nameLabel()->setText(text);
}

// The alias wins over the user name when it is not empty. reloadViewDataWith picks the name by the
// same rule, so a row stands under the letter of the name it shows; change both together. A null
// model leaves the old texts in place.
void ZVRootListViewCell::setModel(const Ref<ZVFriendListModel>& model) {
    model_ = model;
    if (!model) return;
    const std::string shown = model->user_alias && !model->user_alias->empty()
                                  ? *model->user_alias
                                  : model->user_name.value_or("");
    show(shown, model->user_id.value_or(""));
}

void ZVRootListViewCell::setGroupModel(const Ref<ZVGroupListModel>& model) {
    if (!model) return;
    show(model->group_name.value_or(""), model->group_id.value_or(""));
}

// A member's alias within the group comes before the user name, and an empty alias counts as
// absent.
void ZVRootListViewCell::setAllGroup(const Ref<ZVGroupItemsDatModel>& model) {
    if (!model) return;
    const std::string alias = model->member_alias.value_or("");
    show(alias.empty() ? model->user_name.value_or("") : alias, model->user_id.value_or(""));
}

void ZVRootListViewCell::setDataWith(const std::string& text, const std::string& ids) {
    show(text, ids);
    // These two changes stay on the cell, as show() resets neither the label's height nor its
    // touch handling.
    nameLabel()->setUserInteractionEnabled(true);
    CGRect f = nameLabel()->frame();
    f.size.height = s(26);
    nameLabel()->setFrame(f);
}

// ---- the list ----

void ZVRootListView::initWithFrame(CGRect frame, const Ref<UIView>& tableHeaderView,
                                   uint64_t listType, Block block) {
    UITableView::initWithFrame(frame, UITableViewStyle::Plain);
    block_ = std::move(block);
    myType_ = listType;
    // With no keys the table reports zero sections until reloadViewDataWith is called.
    keyArs_.clear();
    auto self = std::static_pointer_cast<ZVRootListView>(shared_from_this());
    // The table is its own data source and delegate; the weak references keep it from owning
    // itself. The object must already be held by a shared pointer for shared_from_this to work.
    setDataSource(Weak<UITableViewDataSource>(self));
    setDelegate(Weak<UITableViewDelegate>(self));
    registerClassForCellReuseIdentifier(ZVRootListViewCell::classInfo(),
                                        ZVRootListViewCell::kIdentifier);
    ZVSectionTitleView::sectionHeaderViewWith(self);
    setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    setSectionIndexColor(ColorWithHexString(kIndexColor));
    if (tableHeaderView) setTableHeaderView(tableHeaderView);
}

void ZVRootListView::reloadViewDataWith(const std::vector<Ref<RXJSONModel>>& records) {
    // The display order is spelled out because "#" sorts before "A" in the map, while the list
    // shows it last.
    static const std::vector<std::string> kKeys = [] {
        std::vector<std::string> keys;
        for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
        keys.emplace_back("#");
        return keys;
    }();
    std::map<std::string, std::vector<Ref<RXJSONModel>>> sections;
    for (const auto& record : records) {
        std::string name;
        RXText status;
        // Type 1 expects groups, any other type friends. A record of the wrong class, or a null
        // one, is skipped.
        if (myType_ == 1) {
            auto group = std::dynamic_pointer_cast<ZVGroupListModel>(record);
            if (!group) continue;
            name = group->group_name.value_or("");
            status = group->status;
        } else {
            auto person = std::dynamic_pointer_cast<ZVFriendListModel>(record);
            if (!person) continue;
            name = person->user_alias && !person->user_alias->empty()
                       ? *person->user_alias
                       : person->user_name.value_or("");
            status = person->status;
        }
        // Only records with status "1" are listed; an absent status differs from "1" and is
        // skipped too.
        if (status != "1") continue;
        sections[zvfriends::sectionKey(name)].push_back(record);
    }
    keyArs_.clear();
    dataDics_.clear();
    // Letters without records get no section. Active friends named "bob", "Anna" and "7up" give
    // the keys A, B and #. Within a section the records keep the order in which they were passed.
    for (const auto& key : kKeys) {
        auto it = sections.find(key);
        if (it == sections.end()) continue;
        keyArs_.push_back(key);
        dataDics_[key] = std::move(it->second);
    }
    reloadData();
}

// Throws std::out_of_range for a path outside the current data. The reference points into
// dataDics_ and is valid only until the next reload.
const Ref<RXJSONModel>& ZVRootListView::recordAt(const NSIndexPath& indexPath) const {
    return dataDics_.at(keyArs_.at(size_t(indexPath.section))).at(size_t(indexPath.row));
}

std::optional<int64_t> ZVRootListView::numberOfSectionsInTableView(UITableView&) {
    return int64_t(keyArs_.size());
}

int64_t ZVRootListView::numberOfRowsInSection(UITableView&, int64_t section) {
    if (section < 0 || size_t(section) >= keyArs_.size()) return 0;
    return int64_t(dataDics_.at(keyArs_[size_t(section)]).size());
}

Ref<UITableViewCell> ZVRootListView::cellForRowAtIndexPath(UITableView& table,
                                                           const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVRootListViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVRootListViewCell::kIdentifier));
    const auto& record = recordAt(indexPath);
    if (myType_ == 0)
        cell->setModel(std::dynamic_pointer_cast<ZVFriendListModel>(record));
    else if (myType_ == 1)
        cell->setGroupModel(std::dynamic_pointer_cast<ZVGroupListModel>(record));
    return cell;
}

std::optional<std::vector<std::string>> ZVRootListView::sectionIndexTitlesForTableView(
    UITableView&) {
    // The same vector that defines the sections, so the position of a letter in the index equals
    // its section number.
    return keyArs_;
}

std::optional<bool> ZVRootListView::canEditRowAtIndexPath(UITableView&, const NSIndexPath&) {
    // Rows can be swiped only when a handler is set, since commitEditingStyle would otherwise do
    // nothing.
    return static_cast<bool>(remarksBlock_);
}

void ZVRootListView::commitEditingStyle(UITableView&, UITableViewCellEditingStyle style,
                                        const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete || !remarksBlock_) return;
    // Copied rather than referenced, because the handler may reload the list and so destroy the
    // stored entry while the record is still in use.
    const auto record = recordAt(indexPath);
    if (myType_ == 1) {
        auto group = std::dynamic_pointer_cast<ZVGroupListModel>(record);
        if (!group) return;
        // The row is not removed here. Status "0" makes the next reloadViewDataWith leave this
        // group out, provided it is given the same record object. Friends are handed over
        // unchanged, with an empty id.
        group->status = "0";
        remarksBlock_(record, group->group_id.value_or(""));
        return;
    }
    remarksBlock_(record, "");
}

std::optional<CGFloat> ZVRootListView::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(kRowHeight);
}

std::optional<CGFloat> ZVRootListView::heightForHeaderInSection(UITableView&, int64_t) {
    return s(kHeaderHeight);
}

std::optional<Ref<UIView>> ZVRootListView::viewForHeaderInSection(UITableView& table,
                                                                  int64_t section) {
    auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kZVSectionTitleViewIdentifier));
    // Without a reusable header of the expected class the table is told that there is no custom
    // view for the section.
    if (!header) return std::nullopt;
    if (section >= 0 && size_t(section) < keyArs_.size())
        header->titleLabel()->setText(keyArs_[size_t(section)]);
    return Ref<UIView>(header);
}

void ZVRootListView::willDisplayHeaderView(UITableView&, UIView&, int64_t) {
    // The index strip belongs to the table and may not exist yet, so it is adjusted whenever a
    // header is about to appear. Repeating this does no harm, as the values are fixed.
    if (auto index = sectionIndexView()) {
        index->setFont(UIFont::systemFontOfSize(s(12)));
        // 30 wide; the strip keeps the height the table gave it, so every
        // letter stays legible (a 30-high strip would stack them).
        CGRect b = index->bounds();
        b.size.width = s(30);
        index->setBounds(b);
    }
}

std::optional<std::string> ZVRootListView::titleForDeleteConfirmationButtonForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    // Both list types use the table's delete action; only the wording differs, and for friends it
    // opens with "备注" instead of a deletion.
    if (myType_ == 0) return std::string("备注");
    if (myType_ == 1) return std::string("删除");
    return std::string();
}

void ZVRootListView::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    // Deselects before the handler runs, so the row is already released if the handler reloads the
    // list or leaves the screen.
    table.deselectRowAtIndexPath(indexPath, true);
    if (block_) block_(recordAt(indexPath));
}

// ---- the head ----

void ZVRootListHeadCell::initWithFrame(CGRect frame, const std::string& title,
                                       const std::string& icon) {
    UIView::initWithFrame(frame);
    const CGFloat W = frame.size.width, H = frame.size.height;
    icon_ = alloc<UIImageView>();
    icon_->initWithFrame(CGRectMake(s(15), s(6), s(41), s(41)));
    icon_->layer()->setCornerRadius(s(41) / 2);
    icon_->setClipsToBounds(true);
    icon_->setBackgroundColor(ColorWithHexString("#F0F0F6"));
    icon_->setImage(UIImage::imageNamed(icon));
    addSubview(icon_);

    auto line = alloc<UIView>();
    // Starts where the title starts: 15 + 41 + 10 = 66 in unscaled units.
    line->initWithFrame(CGRectMake(s(66), H - 1, W - s(66), 1));
    line->setBackgroundColor(ColorWithHexString("#F0F0F6"));
    addSubview(line);

    titleLabel_ = alloc<UILabel>();
    titleLabel_->initWithFrame(
        CGRectMake(CGRectGetMaxX(icon_->frame()) + s(10), s(10), s(150), H - s(20)));
    titleLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    titleLabel_->setTextColor(ColorWithHexString("#424243"));
    titleLabel_->setText(title);
    addSubview(titleLabel_);

    numberLabel_ = alloc<ZVNumberLabel>();
    numberLabel_->initWithFrame(CGRectMake(W - s(43), s(16), s(27), s(20)));
    numberLabel_->setNumber(std::nullopt);
    addSubview(numberLabel_);
}

void ZVRootListHeadView::initWithTitleAr(const std::vector<std::string>& titles,
                                         const std::vector<std::string>& icons) {
    const CGFloat W = zv::screenWidth();
    // A title without an icon, or the reverse, gets no row.
    const size_t n = std::min(titles.size(), icons.size());
    // Rows begin at 41 + 52 * i and are 51 high, so the last one ends at 40 + 52 * n, the view's
    // height. Four rows give 248 in unscaled units.
    UIView::initWithFrame(CGRectMake(0, 0, W, s(40 + 52 * CGFloat(n))));
    auto self = std::static_pointer_cast<ZVRootListHeadView>(shared_from_this());
    search_ = alloc<ZVSearchView>();
    search_->initWithFrame(CGRectMake(0, 0, W, s(50)));
    // The search view is held by this view and keeps the block, so a strong capture would form a
    // cycle.
    const Weak<ZVRootListHeadView> weak = self;
    search_->setBlock([weak](const std::string&) {
        if (auto me = weak.lock()) me->rowTapped(0);
    });
    addSubview(search_);
    // The search view reaches down to 50 and the first row starts at 41; the rows are added later
    // and so lie on top of that overlap.
    for (size_t i = 0; i < n; ++i) {
        auto cell = alloc<ZVRootListHeadCell>();
        cell->initWithFrame(CGRectMake(0, s(41 + 52 * CGFloat(i)), W, s(51)), titles[i], icons[i]);
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->setTag(int64_t(3000 + i));
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(self, &ZVRootListHeadView::cellTapped);
        cell->addGestureRecognizer(tap);
        addSubview(cell);
        cellAr_.push_back(cell);
    }
}

void ZVRootListHeadView::cellTapped(UITapGestureRecognizer* tap) {
    auto cell = tap ? tap->view() : nullptr;
    // The tag carries the row: 3000 for the first, reported as 1, and 3001 for the second,
    // reported as 2. The number 0 is left for the search field.
    if (cell && cell->tag() >= 3000) rowTapped(uint64_t(cell->tag() - 3000 + 1));
}

void ZVRootListHeadView::rowTapped(uint64_t index) {
    if (block_) block_(index, 0);
}

// The index counts from 0 here, unlike the number rowTapped reports: the row that reports 1 has
// its count set with index 0. An index past the last row is ignored, and a count of zero or less
// clears the number.
void ZVRootListHeadView::numberItme(uint64_t index, int64_t count) {
    if (index >= cellAr_.size()) return;
    cellAr_[index]->numberLabel()->setNumber(count > 0 ? std::optional(std::to_string(count))
                                                       : std::nullopt);
}
