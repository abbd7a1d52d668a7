/*
 * Keeps an ordered list of entries and a map from key to position that lets lookups skip a scan.
 * Every edit first finds its entry through indexOf, which rebuilds the map when an earlier edit
 * marked it out of date. Edits that shift positions only clear `indexed_`, so a run of them costs
 * one rebuild at the next lookup.
 */
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

bool RXEditableListModel::propertyIsOptional(const std::string& /*name*/) const {
    return true;
}

void RXEditableListModel::reindex() const {
    positions_.clear();
    positions_.reserve(allItems_.size());
    for (size_t i = 0; i < allItems_.size(); ++i) {
        const auto& entry = allItems_[i];
        if (!entry) continue;
        // try_emplace leaves a key already present alone, so keys A, B, A give A position 0: the
        // first entry wins. Null and keyless entries get no position.
        if (auto key = entry->uniqueID()) positions_.try_emplace(std::move(*key), i);
    }
    indexed_ = true;
}

std::ptrdiff_t RXEditableListModel::indexOfKey(const std::string& key) const {
    if (!indexed_) reindex();
    auto it = positions_.find(key);
    if (it == positions_.end()) return -1;
    // An entry whose key changed after it was listed leaves the map behind:
    // it is built again once and asked again.
    const auto& entry = it->second < allItems_.size() ? allItems_[it->second] : nullptr;
    const auto listed = entry ? entry->uniqueID() : std::nullopt;
    if (listed && *listed == key) return std::ptrdiff_t(it->second);
    reindex();
    it = positions_.find(key);
    return it == positions_.end() ? -1 : std::ptrdiff_t(it->second);
}

std::ptrdiff_t RXEditableListModel::indexOf(const RXListItemRef& item) const {
    if (!item) return -1;
    auto key = item->uniqueID();
    if (!key) return -1;
    return indexOfKey(*key);
}

RXListItemRef RXEditableListModel::isAlreadyInList(const RXListItemRef& item) const {
    auto i = indexOf(item);
    return i < 0 ? nullptr : allItems_[size_t(i)];
}

void RXEditableListModel::removeItem(const RXListItemRef& item) {
    auto i = indexOf(item);
    if (i < 0) return;
    allItems_.erase(allItems_.begin() + i);
    // The entries after it moved up.
    indexed_ = false;
}

void RXEditableListModel::addItem(const RXListItemRef& item) {
    if (!item) return;
    removeItem(item);
    allItems_.insert(allItems_.begin(), item);
    indexed_ = false;
}

void RXEditableListModel::appendItem(const RXListItemRef& item) {
    if (!item) return;
    removeItem(item);
    allItems_.push_back(item);
    // Removing an old entry has cleared `indexed_`, so the map is extended only when no position
    // shifted. A new key appended to three entries is stored at 3.
    if (!indexed_) return;
    if (auto key = item->uniqueID()) positions_.try_emplace(std::move(*key), allItems_.size() - 1);
}

void RXEditableListModel::replaceItem(const RXListItemRef& item) {
    if (!item) return;
    auto i = indexOf(item);
    if (i >= 0) {
        // Same key, same place: the map stays right.
        allItems_[size_t(i)] = item;
    } else {
        allItems_.insert(allItems_.begin(), item);
        indexed_ = false;
    }
}
