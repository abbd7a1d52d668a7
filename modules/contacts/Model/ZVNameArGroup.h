#pragma once
// A-Z sectioning of records for the indexed lists of the pickers: each record
// goes into the section the indexed collation gives for one of its text
// fields, each section is ordered by the record's `name`, and empty sections
// are dropped. Keeps no state; safe on any thread as long as nobody changes
// the records meanwhile.
#include <string>
#include <vector>

#include "Core/KeyValueCoding.h"
#include "Core/NSObject.h"

// The sections (each a non-empty list of the caller's own records, in the
// collation's section order) and their titles, paired by position.
template <class T>
struct ZVNameGroups {
    std::vector<std::vector<Ref<T>>> sections;  // NameGroupSectionsKey
    std::vector<std::string> titles;            // NameGroupTitlesKey
};

class ZVNameArGroup {
  public:
    ZVNameArGroup() = delete;

    // Files `records` by the text field `key` and orders each section by
    // `name`. An empty list gives no section and no title.
    template <class T>
    static ZVNameGroups<T> sortObjectsAccordingToInitialWith(const std::vector<Ref<T>>& records,
                                                             const std::string& key) {
        std::vector<std::string> keys, names;
        keys.reserve(records.size());
        names.reserve(records.size());
        for (const auto& r : records) {
            keys.push_back(r ? textOf(*r, key) : std::string());
            names.push_back(r ? textOf(*r, "name") : std::string());
        }
        Placement placed = place(keys, names);
        ZVNameGroups<T> out;
        out.titles = std::move(placed.titles);
        out.sections.reserve(placed.sections.size());
        for (const auto& section : placed.sections) {
            std::vector<Ref<T>> rows;
            rows.reserve(section.size());
            for (size_t i : section) rows.push_back(records[i]);
            out.sections.push_back(std::move(rows));
        }
        return out;
    }

    // The distinct titles in ascending numeric-aware order, "#" moved last.
    static std::vector<std::string> SortFirstChar(const std::vector<std::string>& titles);

    // The same sectioning over texts alone (record i filed by keys[i] and
    // ordered by names[i]): positions per non-empty section, with the
    // titles. For a pass that must not read records off the main thread.
    struct Placement {
        std::vector<std::vector<size_t>> sections;
        std::vector<std::string> titles;
    };
    static Placement place(const std::vector<std::string>& keys,
                           const std::vector<std::string>& names);

  private:
    static std::string textOf(const NSObject& record, const std::string& key);
};
