#include "Foundation/CFStringTransform.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <utility>

namespace {
// One cache per thread: a transliterator is not safe to share between
// threads while it runs.
icu::Transliterator* transliterator(std::string_view id, bool reverse) {
    thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Transliterator>> cache;
    auto key = std::make_pair(std::string(id), reverse);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size()))),
        reverse ? UTRANS_REVERSE : UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
    // Unknown IDs are remembered as nullptr so they fail fast next time.
    return cache.emplace(std::move(key), std::move(t)).first->second.get();
}
}  // namespace

bool CFStringTransform(std::string& string, std::string_view transform, bool reverse) {
    icu::Transliterator* t = transliterator(transform, reverse);
    if (!t) return false;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(string.data(), static_cast<int32_t>(string.size())));
    t->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    string = std::move(out);
    return true;
}
