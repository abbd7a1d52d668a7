#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

bool RXEditableListModel::propertyIsOptional(const std::string& /*name*/) const {
    return true;
}

std::ptrdiff_t RXEditableListModel::indexOf(const RXListItemRef& item) const {
    if (!item) return -1;
    auto key = item->uniqueID();
    if (!key) return -1;
    for (size_t i = 0; i < allItems_.size(); ++i) {
        const auto& entry = allItems_[i];
        if (!entry) continue;
        auto other = entry->uniqueID();
        if (other && *other == *key) return std::ptrdiff_t(i);
    }
    return -1;
}

RXListItemRef RXEditableListModel::isAlreadyInList(const RXListItemRef& item) const {
    auto i = indexOf(item);
    return i < 0 ? nullptr : allItems_[size_t(i)];
}

void RXEditableListModel::removeItem(const RXListItemRef& item) {
    auto i = indexOf(item);
    if (i >= 0) allItems_.erase(allItems_.begin() + i);
}

void RXEditableListModel::addItem(const RXListItemRef& item) {
    if (!item) return;
    removeItem(item);
    allItems_.insert(allItems_.begin(), item);
}

void RXEditableListModel::appendItem(const RXListItemRef& item) {
    if (!item) return;
    removeItem(item);
    allItems_.push_back(item);
}

void RXEditableListModel::replaceItem(const RXListItemRef& item) {
    if (!item) return;
    auto i = indexOf(item);
    if (i >= 0) {
        allItems_[size_t(i)] = item;
    } else {
        allItems_.insert(allItems_.begin(), item);
    }
}
