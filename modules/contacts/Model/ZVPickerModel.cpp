/*
 * Holds the picker's state as marks on shared records plus a list of the chosen ones, and the mode
 * decides nearly every branch. A data step fills baseDataAr_; prepareSections(), computeSections()
 * and applySections() then turn it into the sections shown, while search() replaces those with one
 * section of matches. A generation number, raised by each pass, search or unsectioned listing,
 * lets late results be dropped. confirm() judges the chosen list, and requestBody() writes it out
 * for the modes that send a request.
 */
#include "modules/contacts/Model/ZVPickerModel.h"

#include <algorithm>
#include <unordered_set>

#include "Foundation/NSStringUtil.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "modules/contacts/Model/ZVNameArGroup.h"

namespace {

constexpr const char* kClearedSearch = "$$^&%";
// Reaching this length stops further names from being added; it does not cut the text.
constexpr size_t kGroupNameUnits = 25;

ZVFriendListModel* personOf(const ZVPickerModel::Row& row) {
    return dynamic_cast<ZVFriendListModel*>(row.get());
}
ZVGroupListModel* groupOf(const ZVPickerModel::Row& row) {
    return dynamic_cast<ZVGroupListModel*>(row.get());
}
// Points into the record itself, so a write through it is seen by everyone who shares that record.
// Null for a null row or another kind of record.
RXText* selectedField(const ZVPickerModel::Row& row) {
    if (auto* p = personOf(row)) return &p->isSelected;
    if (auto* g = groupOf(row)) return &g->isSelected;
    return nullptr;
}
std::string statusOf(const ZVPickerModel::Row& row) {
    if (auto* p = personOf(row)) return p->status.value_or("");
    if (auto* g = groupOf(row)) return g->status.value_or("");
    return {};
}
std::string text(const RXText& t) {
    return t.value_or("");
}

// The server limit of a mode and its text, nullptr for a mode without one.
const RXText* limitField(const ZVBaseConfigGModel& l, int64_t mode) {
    // Modes 1 and 6 share one limit, as do 9 and 10. Mode 7 and unknown modes have none, and
    // limit() then answers 1000.
    switch (mode) {
        case 0:
            return &l.friendDelByList_max;
        case 1:
        case 6:
            return &l.group_member_max;
        case 2:
            return &l.tag_member_max;
        case 3:
            return &l.group_admin_max;
        case 4:
            return &l.groupMembersAdd_max;
        case 5:
            return &l.groupMembersSub_max;
        case 8:
            return &l.groupBanListSet_max;
        case 9:
        case 10:
            return &l.msgSendByList_max;
        default:
            return nullptr;
    }
}

}  // namespace

ZVPickerModel::ZVPickerModel(int64_t mode) : mode_(mode) {}

std::string ZVPickerModel::title() const {
    static const char* const kTitles[] = {"批量删除", "新建佐群", "添加到标签", "管理员",
                                          "邀请加群", "移除成员", "新建佐群",   "群转让",
                                          "成员禁言", "选择佐友", "选择佐群"};
    // The mode is the index into kTitles, so the order of the titles must follow the mode numbers.
    return mode_ >= 0 && mode_ <= 10 ? kTitles[mode_] : "";
}

int64_t ZVPickerModel::limit() const {
    auto limits = ZVBaseConfigGModel::getData();
    // Missing cached limits are treated like a mode without a limit.
    const RXText* field = limits ? limitField(*limits, mode_) : nullptr;
    return field ? ZVBaseConfigGModel::limitValue(*field) : 1000;
}

std::string ZVPickerModel::limitText() const {
    auto limits = ZVBaseConfigGModel::getData();
    const RXText* field = limits ? limitField(*limits, mode_) : nullptr;
    // The field's text is passed on unparsed, so an absent value shows as "" here, not as "1000".
    return field ? text(*field) : "1000";
}

std::string ZVPickerModel::counterText() const {
    return "已经选择 （" + std::to_string(chooseDataAr_.size()) + "/" + std::to_string(limit()) +
           ")";
}

bool ZVPickerModel::overLimit() const {
    // Reaching the limit is still allowed: with a limit of 50, 50 chosen rows pass and 51 do not.
    return static_cast<int64_t>(chooseDataAr_.size()) > limit();
}

std::string ZVPickerModel::initialCounterText() const {
    return mode_ == 3 ? "已经选择 （0/" + limitText() + ")" : "已经选择 （0/0)";
}

bool ZVPickerModel::isChosen(const Row& row) {
    RXText* s = selectedField(row);
    return s && *s == "1";
}

bool ZVPickerModel::isDisabled(const Row& row) {
    // Only friend records carry this mark, so a group row is never disabled.
    auto* p = personOf(row);
    return p && p->noChoose == "1";
}

std::string ZVPickerModel::nameOf(const Row& row) {
    if (auto* p = personOf(row)) return text(p->name);
    if (auto* g = groupOf(row))
        return g->name && !g->name->empty() ? *g->name : text(g->group_name);
    return {};
}

std::string ZVPickerModel::idOf(const Row& row) {
    if (auto* p = personOf(row)) return text(p->user_id);
    if (auto* g = groupOf(row)) return text(g->group_id);
    return {};
}

// Changes the mark and chooseDataAr_ together, since rows are drawn from the one and counts and
// requests come from the other.
void ZVPickerModel::setChosen(const Row& row, bool chosen) {
    RXText* s = selectedField(row);
    if (!s) return;
    *s = chosen ? "1" : "0";
    // The lookup keeps a row that is already chosen from being listed twice, and new rows go to
    // the end to keep choosing order.
    auto at = std::find(chooseDataAr_.begin(), chooseDataAr_.end(), row);
    if (chosen && at == chooseDataAr_.end()) chooseDataAr_.push_back(row);
    if (!chosen && at != chooseDataAr_.end()) chooseDataAr_.erase(at);
}

void ZVPickerModel::setHandedMembers(const Rows& members) {
    chooseDataAr_.clear();
    baseDataAr_.clear();
    if (mode_ == 5) {
        // Removal works on copies: the opener's member records stay as they are.
        for (const auto& m : members) {
            auto* p = personOf(m);
            if (!p || text(p->user_name).empty()) continue;
            auto copy = alloc<ZVFriendListModel>();
            copy->user_id = p->user_id;
            copy->user_name = p->user_name;
            copy->user_alias = p->user_alias;
            // prepareSections() and chooseModelTyoe() pass over friends whose status is not "1",
            // so the copies need it to be listed.
            copy->status = "1";
            copy->name = p->user_name;
            baseDataAr_.push_back(copy);
        }
        return;
    }
    // These are the opener's own records, so choosing here changes their marks too. Modes 3 and 7
    // start with the members already marked.
    baseDataAr_ = members;
    if (mode_ == 3 || mode_ == 7)
        for (const auto& m : baseDataAr_)
            if (isChosen(m)) chooseDataAr_.push_back(m);
}

void ZVPickerModel::setFriends(const std::vector<Ref<ZVFriendListModel>>& friends) {
    baseDataAr_.clear();
    for (const auto& f : friends)
        if (f && f->is_blacklist != "1") baseDataAr_.push_back(f);
    chooseDataAr_.clear();
    // Must come before chooseModelTyoe(), which would otherwise clear marks only in the search
    // result instead of the new list.
    keyStr_.reset();
    chooseModelTyoe(false);
    if (mode_ == 9) {
        // Rows are chosen while walking the list, so the starting order is the list's, not that of
        // the ids handed in.
        const std::unordered_set<std::string> ids(isChooseIds_.begin(), isChooseIds_.end());
        for (const auto& row : baseDataAr_)
            if (ids.count(idOf(row))) setChosen(row, true);
        // The ids count once: a later answer starts with nothing chosen.
        isChooseIds_.clear();
    }
}

void ZVPickerModel::setGroups(const std::vector<Ref<ZVGroupListModel>>& groups) {
    baseDataAr_.assign(groups.begin(), groups.end());
    std::erase(baseDataAr_, nullptr);
    chooseDataAr_.clear();
    keyStr_.reset();
    chooseModelTyoe(false);
    const std::unordered_set<std::string> ids(isChooseIds_.begin(), isChooseIds_.end());
    for (const auto& row : baseDataAr_)
        if (ids.count(idOf(row))) setChosen(row, true);
    isChooseIds_.clear();
}

// Needs the members in place first. Ids that match no member are skipped, and rows already chosen
// stay chosen.
void ZVPickerModel::setBanList(const std::vector<std::string>& userIds) {
    for (const auto& id : userIds) {
        auto it = std::find_if(baseDataAr_.begin(), baseDataAr_.end(),
                               [&](const Row& r) { return idOf(r) == id; });
        if (it != baseDataAr_.end()) setChosen(*it, true);
    }
}

bool ZVPickerModel::isChooseData(const std::string& userId) const {
    return std::any_of(isChooseRecords_.begin(), isChooseRecords_.end(),
                       [&](const Row& r) { return idOf(r) == userId; });
}

ZVPickerModel::Snapshot ZVPickerModel::prepareSections() {
    Snapshot snap;
    // Raising the number makes applySections() refuse the result of any earlier pass.
    snap.generation = ++generation_;
    std::unordered_set<std::string> disabled;
    for (const auto& r : isChooseRecords_) disabled.insert(idOf(r));
    for (const auto& row : baseDataAr_) {
        if (groupsMode()) {
            auto* g = groupOf(row);
            if (!g) continue;
            // rows, keys and names grow together, so one index means the same record in all three.
            // Groups are filed by group_name but ordered by name.
            snap.rows.push_back(row);
            snap.keys.push_back(text(g->group_name));
            snap.names.push_back(text(g->name));
            continue;
        }
        auto* p = personOf(row);
        // Friends with another status or without a user_name are not listed.
        if (!p || p->status != "1" || text(p->user_name).empty()) continue;
        // The alias wins over the user name: alias "Bo" with user name "Robert" is filed and shown
        // as "Bo". The result is stored in the record, where nameOf() and the search read it.
        p->name = text(p->user_alias).empty() ? p->user_name : p->user_alias;
        p->noChoose = disabled.count(text(p->user_id)) ? "1" : "0";
        snap.rows.push_back(row);
        snap.keys.push_back(*p->name);
        snap.names.push_back(*p->name);
    }
    return snap;
}

// Works from the copied texts and moves only references to the records, never reading a record's
// fields, which the main thread may be changing.
ZVPickerModel::Sections ZVPickerModel::computeSections(const Snapshot& snapshot) {
    Sections out;
    out.generation = snapshot.generation;
    out.listed = snapshot.rows.size();
    auto placed = ZVNameArGroup::place(snapshot.keys, snapshot.names);
    out.titles = std::move(placed.titles);
    for (const auto& positions : placed.sections) {
        Rows rows;
        rows.reserve(positions.size());
        for (size_t i : positions) rows.push_back(snapshot.rows[i]);
        out.sections.push_back(std::move(rows));
    }
    return out;
}

bool ZVPickerModel::applySections(Sections result) {
    // If pass 3 is still sorting when a search raises the number to 4, its result is dropped. A
    // pass prepared during a search has the current number, hence the second test on keyStr_.
    if (result.generation != generation_ || keyStr_) return false;
    dataAr_ = std::move(result.sections);
    titleAr_ = std::move(result.titles);
    listed_ = result.listed;
    return true;
}

void ZVPickerModel::showMembersUnsectioned() {
    // Keeps a pass still being sorted from replacing this listing.
    ++generation_;
    titleAr_ = {" "};
    dataAr_ = {baseDataAr_};
    listed_ = baseDataAr_.size();
}

bool ZVPickerModel::toggle(const Row& row) {
    // Mode 7 does not choose through marks, so a tap changes nothing here.
    if (!row || mode_ == 7) return false;
    if (!groupsMode() && isDisabled(row)) return false;
    setChosen(row, !isChosen(row));
    return true;
}

bool ZVPickerModel::unchooseAt(size_t index) {
    if (index >= chooseDataAr_.size()) return false;
    // The argument refers to an element that setChosen() erases as its last step; the row must not
    // be read through it afterwards.
    setChosen(chooseDataAr_[index], false);
    return true;
}

void ZVPickerModel::chooseModelTyoe(bool all) {
    // Every earlier choice is dropped first, including rows outside the current search result, so
    // choosing all during a search replaces the choice rather than adding to it.
    for (const auto& r : chooseDataAr_)
        if (RXText* s = selectedField(r)) *s = "0";
    chooseDataAr_.clear();
    // During a search the scope is the single result section; otherwise it is the whole base list,
    // whatever sections are shown.
    const Rows& scope = keyStr_ ? (dataAr_.empty() ? Rows{} : dataAr_.front()) : baseDataAr_;
    const Rows list = scope;  // the scope may be the list being rebuilt
    for (const auto& r : list) {
        if (statusOf(r) != "1") continue;
        // A friend without a name is never listed, so "全选" cannot take him.
        if (auto* p = personOf(r); p && text(p->user_name).empty()) continue;
        if (RXText* s = selectedField(r)) *s = all ? "1" : "0";
        // Disabled friends stay out of the chosen list, so the counter and the request leave them
        // out.
        if (all && (groupsMode() || !isDisabled(r))) chooseDataAr_.push_back(r);
    }
}

void ZVPickerModel::chooseAll() {
    // Each call flips between all and none; search() sets the flag back, so the next call chooses
    // all again.
    isAll_ = !isAll_;
    chooseModelTyoe(isAll_);
}

void ZVPickerModel::muteAll(bool on) {
    for (const auto& r : chooseDataAr_)
        if (RXText* s = selectedField(r)) *s = "0";
    chooseDataAr_.clear();
    // Takes each member whatever its status or disabled mark, unlike chooseModelTyoe().
    for (const auto& r : baseDataAr_) {
        if (RXText* s = selectedField(r)) *s = on ? "1" : "0";
        if (on) chooseDataAr_.push_back(r);
    }
    showMembersUnsectioned();
}

bool ZVPickerModel::search(const std::string& typed) {
    isAll_ = false;
    if (typed != kClearedSearch && !typed.empty()) {
        // A pass still being sorted must not overwrite the matches.
        ++generation_;
        keyStr_ = typed;
        const bool groups = groupsMode();
        Rows found = kits::PinyinSearch::filter(
            baseDataAr_,
            [groups](const Row& r) {
                // Groups are matched by group_name alone, although nameOf() would prefer their
                // name.
                if (groups) {
                    auto* g = groupOf(r);
                    return g ? text(g->group_name) : std::string();
                }
                return nameOf(r);
            },
            typed);
        listed_ = found.size();
        // There is one section even when nothing matches, titled with the typed text.
        titleAr_ = {typed};
        dataAr_ = {std::move(found)};
        return false;
    }
    keyStr_.reset();
    if (mode_ == 8) {
        showMembersUnsectioned();
        return false;
    }
    // The old matches stay in dataAr_ until the caller runs the new pass.
    return true;
}

ZVPickerModel::Confirm ZVPickerModel::confirm() const {
    const auto n = static_cast<int64_t>(chooseDataAr_.size());
    // Tested before the empty check because mode 3 may hand over an empty choice, which leaves no
    // one selected.
    if (mode_ == 3) return n > limit() ? Confirm::OverLimit : Confirm::HandOver;
    if (n == 0) return Confirm::Nothing;
    switch (mode_) {
        case 0:
            return n > limit() ? Confirm::OverLimit : Confirm::AskBatchDelete;
        case 1:
        case 2:
        case 9:
        case 10:
            return n > limit() ? Confirm::OverLimit : Confirm::HandOver;
        case 4:
        case 5:
        case 6:
            return n > limit() ? Confirm::OverLimit : Confirm::Send;
        case 8:
            return Confirm::Send;
        // Mode 7 and unknown modes have nothing to confirm here.
        default:
            return Confirm::Nothing;
    }
}

std::vector<std::string> ZVPickerModel::chosenIds() const {
    std::vector<std::string> ids;
    ids.reserve(chooseDataAr_.size());
    for (const auto& r : chooseDataAr_) ids.push_back(idOf(r));
    return ids;
}

JsonValue ZVPickerModel::requestBody(const std::string& groupId) const {
    switch (mode_) {
        case 0:
            return JsonValue{{"user_ids", chosenIds()}};
        case 4:
        case 5:
            return JsonValue{{"group_id", groupId}, {"group_members", chosenIds()}};
        case 6:
            return JsonValue{{"group_info", ""},
                             {"group_members", chosenIds()},
                             {"group_name", defaultGroupName()}};
        case 8: {
            // The list opens with "0" ahead of the ids: choosing 12 and 15 sends ["0", "12",
            // "15"].
            JsonValue ban = JsonValue::array({"0"});
            for (auto& id : chosenIds()) ban.push_back(id);
            return JsonValue{{"group_id", groupId}, {"ban_list", ban}};
        }
        default:
            return JsonValue::object();
    }
}

std::string ZVPickerModel::defaultGroupName() const {
    std::string name;
    for (const auto& r : chooseDataAr_) {
        // The length is tested before adding, so the result can pass 25 units: at 24 units one
        // more whole name still goes in.
        if (utf16Length(name) >= kGroupNameUnits) break;
        auto* p = personOf(r);
        // Each name goes in front, so choosing Ann and then Bob gives "Bob,Ann,". Friends appear
        // by user_name, not by alias.
        name = (p ? text(p->user_name) : nameOf(r)) + "," + name;
    }
    return name;
}

std::string ZVPickerModel::refusedNames(const std::vector<std::string>& notAllow) const {
    // Ids that are not among the chosen rows add nothing. Prepending reverses the order of
    // notAllow.
    std::string names;
    for (const auto& id : notAllow)
        for (const auto& r : chooseDataAr_)
            if (idOf(r) == id) names = nameOf(r) + "," + names;
    return names;
}
