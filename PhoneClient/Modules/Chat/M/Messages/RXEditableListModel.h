#pragma once
// A JSON record that also owns an ordered list of entries keyed by a string
// (`uniqueID`). The edit operations keep at most one entry per key: a key
// already present is replaced or moved, never duplicated. Not thread-safe;
// each owner keeps its edits from overlapping.
//
// Finding an entry by key goes through a map of key to position, so that
// merging a list of thousands of rows costs the same per row as merging
// ten. The map is kept by the edit operations; handing out the entries for
// change (the non-const allItems) sets it aside until the next lookup.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vessa/Networking/Records/RXJSONModel.h"

// What every list entry offers. The list itself only calls uniqueID; an
// entry without one (nullopt) matches nothing.
class RXEditableListItem {
  public:
    virtual ~RXEditableListItem() = default;
    virtual std::optional<std::string> uniqueID() const = 0;
    virtual std::optional<std::string> zvid() const { return std::nullopt; }
    virtual std::optional<std::string> timeStr() const { return std::nullopt; }
};

using RXListItemRef = Ref<RXEditableListItem>;

class RXEditableListModel : public RXJSONModel {
    PF_CLASS(RXEditableListModel, RXJSONModel)
  public:
    // Every property is optional in mapping.
    bool propertyIsOptional(const std::string& name) const override;

    // The entries, in order. Never absent: an empty list when none.
    std::vector<RXListItemRef>& allItems() {
        indexed_ = false;
        return allItems_;
    }
    const std::vector<RXListItemRef>& allItems() const { return allItems_; }
    void setAllItems(std::vector<RXListItemRef> items) {
        allItems_ = std::move(items);
        indexed_ = false;
    }

    // The first entry whose uniqueID equals the item's, or nullptr.
    RXListItemRef isAlreadyInList(const RXListItemRef& item) const;
    // Removes the stored entry with the item's key (not the argument itself).
    void removeItem(const RXListItemRef& item);
    // Removes the item's key, then inserts the item at the front.
    void addItem(const RXListItemRef& item);
    // Removes the item's key, then adds the item at the end.
    void appendItem(const RXListItemRef& item);
    // Puts the item in place of the entry with its key, keeping that entry's
    // position; at the front when the key is not in the list.
    void replaceItem(const RXListItemRef& item);
    void removeAllItems() {
        allItems_.clear();
        indexed_ = false;
    }

  private:
    // Index of the first entry with the item's key, or -1.
    std::ptrdiff_t indexOf(const RXListItemRef& item) const;
    // Index of the first entry with `key`, or -1.
    std::ptrdiff_t indexOfKey(const std::string& key) const;
    void reindex() const;
    std::vector<RXListItemRef> allItems_;  // never mapped to or from JSON
    // Key to the position of its first entry; valid while `indexed_`.
    mutable std::unordered_map<std::string, size_t> positions_;
    mutable bool indexed_ = false;
};
