#pragma once
// The search lists use to filter records by a name while the user types.
// A record matches the typed text T when its name V (both compared without
// regard to case):
//   - contains T, when T has a Chinese character;
//   - else, when V has a Chinese character, its full pinyin (no tone marks,
//     syllables joined, other characters kept) or the string of its
//     characters' initials contains T;
//   - else contains T.
// An empty T matches nothing. An empty list finds nothing and tells the
// empty-source handler, which by default puts up the "提示" alert.
//
// Pure apart from two caches: the pinyin of each Chinese character seen
// (ICU's transliterator is slow to run per name) and the prepared forms of
// recent names, so a keystroke over ten thousand contacts stays cheap.
// Safe from any thread; the default handler hops to the main thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

class PinyinSearch {
  public:
    // The forms of one name that the search compares against.
    struct Forms {
        std::string lowered;   // the name in lower case
        std::string pinyin;    // full pinyin, lower case, syllables joined
        std::string initials;  // first pinyin letter per Chinese character
        bool hasChinese = false;
    };

    template <class T, class KeyFn>
    static std::vector<T> filter(const std::vector<T>& items, KeyFn&& key, std::string_view text) {
        std::vector<T> found;
        if (items.empty()) {
            reportEmptySource();
            return found;
        }
        const Query q = prepareQuery(text);
        if (q.empty) return found;
        for (const T& item : items) {
            if (matches(q, key(item))) found.push_back(item);
        }
        return found;
    }

    // Whether one name matches the typed text, by the rule above.
    static bool matches(std::string_view name, std::string_view text);

    static Forms formsOf(std::string_view name);
    static bool containsChinese(std::string_view text);

    // What an empty list reports. The default shows the alert "提示" /
    // "数据源不能为空" / "确定" over the key window's top screen; tests
    // replace it. An empty function restores the default.
    static void setEmptySourceHandler(std::function<void()> handler);
    static void reportEmptySource();

  private:
    struct Query {
        std::string lowered;
        bool hasChinese = false;
        bool empty = true;
    };
    static Query prepareQuery(std::string_view text);
    static bool matches(const Query& q, std::string_view name);
};

}  // namespace kits
