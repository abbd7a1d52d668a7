/*
 * Matches names against typed text, in Chinese characters, full pinyin or initials. A name is
 * turned once into its lowered, pinyin and initials forms, which are cached; a query is prepared
 * once and then searched for as a substring of the forms that suit it. The caches and the
 * empty-source handler live in one state per runtime under a shared mutex: lookups take it shared,
 * changes exclusive. Slow conversion runs with the lock released.
 */
#include "Kits/PinyinSearch/PinyinSearch.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/CFStringTransform.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace kits {
namespace {

// Prepared names are kept up to this many, then the cache starts afresh:
// contact lists are a few thousand names, and a long session must not
// grow without end.
constexpr size_t kMaxCachedNames = 50000;

struct PinyinState {
    std::shared_mutex mutex;
    std::unordered_map<UChar32, std::string> syllables;          // per Chinese character
    std::unordered_map<std::string, PinyinSearch::Forms> names;  // recent names
    std::function<void()> emptySourceHandler;
};

PinyinState& state() {
    return platform::Runtime::current().slot<PinyinState>();
}

bool isChinese(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

void appendUtf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, U8_MAX_LENGTH, c, error);
    // A code point that UTF-8 cannot encode adds nothing.
    if (!error) out.append(buf, static_cast<size_t>(n));
}

// Lower case, code point by code point (simple case mapping is enough for
// names; it keeps lengths predictable and needs no locale).
std::string lowered(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        // ASCII bytes skip the decoder; the rest are decoded, and U8_NEXT moves the index on even
        // past a bad sequence.
        if (s[i] < 0x80) {
            const char c = static_cast<char>(s[i++]);
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c < 0) continue;  // an invalid sequence is dropped, never copied half
        appendUtf8(out, u_tolower(c));
    }
    return out;
}

// The toneless pinyin of one Chinese character, through ICU once per
// character and then from the cache.
std::string syllableOf(UChar32 c) {
    PinyinState& st = state();
    {
        // Scoped so the shared lock is gone before the exclusive one below; the mutex cannot be
        // upgraded, and taking both would deadlock.
        std::shared_lock lock(st.mutex);
        auto it = st.syllables.find(c);
        if (it != st.syllables.end()) return it->second;
    }
    std::string s;
    appendUtf8(s, c);
    // The first transform gives pinyin with tone marks, the second removes the marks: 中 becomes
    // "zhōng", then "zhong".
    CFStringTransform(s, kCFStringTransformMandarinLatin, false);
    CFStringTransform(s, kCFStringTransformStripDiacritics, false);
    std::string syllable;
    for (char ch : lowered(s)) {
        if (ch != ' ') syllable.push_back(ch);
    }
    std::unique_lock lock(st.mutex);
    // Two threads may convert the same character at once; emplace keeps the first entry, and both
    // return the same syllable.
    st.syllables.emplace(c, syllable);
    return syllable;
}

// Builds all forms in one pass over the lowered name. "张San" gives lowered "张san", pinyin
// "zhangsan" and initials "zsan": a Chinese character adds its syllable to one and the first
// letter to the other, and anything else goes into both unchanged.
PinyinSearch::Forms computeForms(std::string_view name) {
    PinyinSearch::Forms f;
    f.lowered = lowered(name);
    const auto* s = reinterpret_cast<const uint8_t*>(f.lowered.data());
    const auto n = static_cast<int32_t>(f.lowered.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c >= 0 && isChinese(c)) {
            f.hasChinese = true;
            const std::string syllable = syllableOf(c);
            f.pinyin += syllable;
            // An empty syllable has no first letter to take.
            if (!syllable.empty()) f.initials.push_back(syllable.front());
        } else {
            const std::string_view piece(f.lowered.data() + start, static_cast<size_t>(i - start));
            f.pinyin += piece;
            f.initials += piece;
        }
    }
    return f;
}

void showDefaultAlert() {
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window = app ? app->keyWindow() : nullptr;
    Ref<UIViewController> top = window ? window->rootViewController() : nullptr;
    // Climbs to the front-most presented controller, stopping below one that is being dismissed,
    // as an alert shown on that one would go away with it.
    while (top && top->presentedViewController() &&
           !top->presentedViewController()->isBeingDismissed()) {
        top = top->presentedViewController();
    }
    if (!top) return;  // nothing on screen to show it over
    auto alert = UIAlertController::alertControllerWithTitle("提示", "数据源不能为空",
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("确定", UIAlertActionStyle::Default, nullptr));
    top->presentViewController(alert, true, nullptr);
}

}  // namespace

bool PinyinSearch::containsChinese(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c >= 0 && isChinese(c)) return true;
    }
    return false;
}

PinyinSearch::Forms PinyinSearch::formsOf(std::string_view name) {
    PinyinState& st = state();
    const std::string key(name);
    {
        std::shared_lock lock(st.mutex);
        auto it = st.names.find(key);
        if (it != st.names.end()) return it->second;
    }
    // Computed without the lock, because syllableOf takes the same mutex and it is not recursive.
    Forms f = computeForms(name);
    std::unique_lock lock(st.mutex);
    // Drops all entries, so no reference into the map may be held without the lock.
    if (st.names.size() >= kMaxCachedNames) st.names.clear();
    st.names.emplace(key, f);
    return f;
}

PinyinSearch::Query PinyinSearch::prepareQuery(std::string_view text) {
    Query q;
    // Judged on the raw text. An empty query matches no name, whereas a substring search for
    // nothing would match every one.
    q.empty = text.empty();
    q.lowered = lowered(text);
    q.hasChinese = containsChinese(text);
    return q;
}

bool PinyinSearch::matches(const Query& q, std::string_view name) {
    if (q.empty) return false;
    PinyinState& st = state();
    const Forms* forms = nullptr;
    Forms computed;
    // Stays held until the return on a cache hit, because forms then points into the map, which
    // another thread could clear.
    std::shared_lock lock(st.mutex);
    auto it = st.names.find(std::string(name));
    if (it != st.names.end()) {
        forms = &it->second;
    } else {
        // Released first, because formsOf may take the same mutex exclusively. The result is a
        // copy, so it needs no lock.
        lock.unlock();
        computed = formsOf(name);
        forms = &computed;
    }
    // A query with Chinese is compared with the characters themselves, and a name without Chinese
    // has the same text in all its forms. Otherwise Latin input is tried on both: for 张三, "zhangs"
    // is found in the pinyin and "zs" in the initials.
    if (q.hasChinese || !forms->hasChinese) {
        return forms->lowered.find(q.lowered) != std::string::npos;
    }
    return forms->pinyin.find(q.lowered) != std::string::npos ||
           forms->initials.find(q.lowered) != std::string::npos;
}

bool PinyinSearch::matches(std::string_view name, std::string_view text) {
    return matches(prepareQuery(text), name);
}

void PinyinSearch::setEmptySourceHandler(std::function<void()> handler) {
    PinyinState& st = state();
    std::unique_lock lock(st.mutex);
    st.emptySourceHandler = std::move(handler);
}

void PinyinSearch::reportEmptySource() {
    std::function<void()> handler;
    {
        PinyinState& st = state();
        std::shared_lock lock(st.mutex);
        // Copied out so that it runs with the lock released and may itself set another handler.
        handler = st.emptySourceHandler;
    }
    if (handler) {
        handler();
        return;
    }
    // The default alert is put on the main queue because it uses UIKit; a handler, by contrast,
    // runs on the caller's thread before this returns.
    dispatch_async(dispatch_get_main_queue(), [] { showDefaultAlert(); });
}

}  // namespace kits
