#pragma once
// The indexed collation behind A–Z lists: section titles "A" … "Z" then
// "#", the section a name belongs to, and names sorted the way a reader of
// Chinese expects. It sits on ICU's alphabetic index and collator for
// Simplified Chinese, so a Chinese name files under the letter of its
// pinyin ("张三" under "Z"), a Latin one under its letter whatever its
// case, and digits, symbols, emoji and empty names under "#". Titles and
// section numbers come from one ordered list, so section i is always
// headed by sectionTitles()[i].
//
// The ICU objects are slow to make: they are made once per runtime and
// shared. Every member is safe from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/NSObject.h"

class UILocalizedIndexedCollation : public NSObject {
    PF_CLASS(UILocalizedIndexedCollation, NSObject)
  public:
    struct Engine;

    // Every instance shares the runtime's ICU objects.
    UILocalizedIndexedCollation();

    static Ref<UILocalizedIndexedCollation> currentCollation();

    const std::vector<std::string>& sectionTitles() const;
    // The titles of the side index: the same list.
    const std::vector<std::string>& sectionIndexTitles() const;

    // The section of `name` (UTF-8), an index into sectionTitles().
    int64_t sectionForString(std::string_view name) const;
    // The section of `object` by the string `key` reads from it.
    template <class T, class Key>
    int64_t sectionForObject(const T& object, Key&& key) const {
        return sectionForString(std::invoke(std::forward<Key>(key), object));
    }

    // Positions of `names` in collation order; equal names keep their
    // order.
    std::vector<size_t> sortedOrder(const std::vector<std::string>& names) const;
    // A copy of `array` ordered by the string `key` reads from each
    // element; equal keys keep their order.
    template <class T, class Key>
    std::vector<T> sortedArrayFromArray(const std::vector<T>& array, Key&& key) const {
        std::vector<std::string> names;
        names.reserve(array.size());
        for (const auto& element : array) names.emplace_back(std::invoke(key, element));
        std::vector<T> out;
        out.reserve(array.size());
        for (size_t i : sortedOrder(names)) out.push_back(array[i]);
        return out;
    }

  private:
    std::shared_ptr<const Engine> engine_;
};
