/*
 * Builds sets of Unicode code points on ICU's UnicodeSet and answers membership queries on them.
 * Each set is filled, frozen and then handed over through a pointer to const, so it no longer
 * changes once wrapped. The predefined sets are function-local statics, built once on first use
 * even under concurrent calls, while custom and inverted sets are built anew on each call.
 */
#include "Foundation/NSCharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace platform::detail {
struct CharacterSetData {
    icu::UnicodeSet set;
};
}  // namespace platform::detail

using platform::detail::CharacterSetData;

namespace {
std::shared_ptr<const CharacterSetData> fromPattern(const char* pattern) {
    auto d = std::make_shared<CharacterSetData>();
    UErrorCode status = U_ZERO_ERROR;
    // US_INV needs a pattern made of ICU's invariant ASCII characters; -1 means it ends at the
    // NUL.
    d->set.applyPattern(icu::UnicodeString(pattern, -1, US_INV), status);
    d->set.freeze();
    return d;
}

std::shared_ptr<const CharacterSetData> asciiAlnumPlus(const char* extra) {
    auto d = std::make_shared<CharacterSetData>();
    d->set.add('a', 'z').add('A', 'Z').add('0', '9');
    // Each byte is taken as one code point, so the extra characters must be ASCII.
    for (const char* p = extra; *p; ++p) d->set.add(static_cast<UChar32>(*p));
    d->set.freeze();
    return d;
}
}  // namespace

NSCharacterSet NSCharacterSet::whitespaceCharacterSet() {
    // Tab plus the space separators: U+00A0 is a member, a newline is not.
    static const auto d = fromPattern("[\\u0009\\p{Zs}]");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::whitespaceAndNewlineCharacterSet() {
    // \p{Z} also brings in the line and paragraph separators, U+2028 and U+2029.
    static const auto d = fromPattern("[\\u0009-\\u000D\\u0085\\p{Z}]");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLQueryAllowedCharacterSet() {
    static const auto d = asciiAlnumPlus("!$&'()*+,-./:;=?@_~");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLPathAllowedCharacterSet() {
    // Unlike the query set, this one omits "?" and ";".
    static const auto d = asciiAlnumPlus("!$&'()*+,-./:=@_~");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLHostAllowedCharacterSet() {
    static const auto d = asciiAlnumPlus("!$&'()*+,-.:;=[]_~");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLFragmentAllowedCharacterSet() {
    static const auto d = asciiAlnumPlus("!$&'()*+,-./:;=?@_~");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLUserAllowedCharacterSet() {
    static const auto d = asciiAlnumPlus("!$&'()*+,-.;=_~");
    return NSCharacterSet(d);
}
NSCharacterSet NSCharacterSet::URLPasswordAllowedCharacterSet() {
    static const auto d = asciiAlnumPlus("!$&'()*+,-.;=_~");
    return NSCharacterSet(d);
}

NSCharacterSet NSCharacterSet::characterSetWithCharactersInString(std::string_view chars) {
    auto d = std::make_shared<CharacterSetData>();
    // addAll adds the code points one by one, not the text as a single element: "aab" gives a set
    // of "a" and "b".
    d->set.addAll(icu::UnicodeString::fromUTF8(
        icu::StringPiece(chars.data(), static_cast<int32_t>(chars.size()))));
    d->set.freeze();
    return NSCharacterSet(d);
}

NSCharacterSet NSCharacterSet::invertedSet() const {
    auto d = std::make_shared<CharacterSetData>();
    // A frozen set can't be modified, so the complement is taken on an unfrozen copy and this set
    // stays as it was.
    std::unique_ptr<icu::UnicodeSet> thawed(d_->set.cloneAsThawed());
    d->set = *thawed;
    d->set.complement();
    d->set.freeze();
    return NSCharacterSet(d);
}

bool NSCharacterSet::characterIsMember(char32_t c) const {
    return d_->set.contains(static_cast<UChar32>(c));
}
