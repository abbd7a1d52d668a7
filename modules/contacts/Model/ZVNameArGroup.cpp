/*
 * Turns two parallel text lists into indexed sections of positions. place() files each position by
 * its key, orders each section by name, and has SortFirstChar() build the matching titles. The
 * header's template reads the texts with textOf() and maps the positions back to records.
 */
#include "modules/contacts/Model/ZVNameArGroup.h"

#include <algorithm>
#include <set>

#include "Foundation/NSStringUtil.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UILocalizedIndexedCollation.h"

std::string ZVNameArGroup::textOf(const NSObject& record, const std::string& key) {
    // A field that holds something other than a string counts as "".
    const FieldValue v = ::valueForKey(record, key);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

std::vector<std::string> ZVNameArGroup::SortFirstChar(const std::vector<std::string>& titles) {
    // The set drops duplicates, so {"#", "B", "A", "B"} ends up as {"A", "B", "#"}.
    std::set<std::string> distinct(titles.begin(), titles.end());
    std::vector<std::string> out(distinct.begin(), distinct.end());
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return compare(a, b, NSNumericSearch) == NSComparisonResult::Ascending;
    });
    if (auto hash = std::find(out.begin(), out.end(), "#"); hash != out.end()) {
        out.erase(hash);
        out.push_back("#");
    }
    return out;
}

// `names` must be at least as long as `keys`, because both are read at the same index.
ZVNameArGroup::Placement ZVNameArGroup::place(const std::vector<std::string>& keys,
                                              const std::vector<std::string>& names) {
    auto collation = UILocalizedIndexedCollation::currentCollation();
    const auto& all = collation->sectionTitles();
    std::vector<std::vector<size_t>> buckets(all.size());
    std::vector<std::string> placed;
    placed.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const int64_t s = collation->sectionForString(keys[i]);
        // An index outside the collation's titles is filed in the last section, so no record is
        // lost.
        const size_t at =
            s >= 0 && static_cast<size_t>(s) < all.size() ? static_cast<size_t>(s) : all.size() - 1;
        buckets[at].push_back(i);
        placed.push_back(all[at]);
        LOG_DEBUG("sectionNumbersectionNumber %ld %s", static_cast<long>(at), all[at].c_str());
    }
    Placement out;
    out.titles = SortFirstChar(placed);
    // Sections come out in collation order while titles were sorted on their own, so pairing by
    // position relies on both orders agreeing.
    for (auto& bucket : buckets) {
        if (bucket.empty()) continue;
        std::vector<std::string> bucketNames;
        bucketNames.reserve(bucket.size());
        for (size_t i : bucket) bucketNames.push_back(names[i]);
        std::vector<size_t> ordered;
        ordered.reserve(bucket.size());
        // The sorted order counts within the bucket: bucket {4, 7} with order {1, 0} gives records
        // {7, 4}.
        for (size_t j : collation->sortedOrder(bucketNames)) ordered.push_back(bucket[j]);
        out.sections.push_back(std::move(ordered));
    }
    return out;
}
