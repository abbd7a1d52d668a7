/*
 * Stores text as UTF-16 beside a list of runs, each a length and the attributes shared by that
 * many code units. Run lengths add up to the text length, no run is empty and equal neighbours are
 * merged. Edits clamp their range, split runs at both ends, change the runs between and normalize
 * again; queries walk the runs adding up lengths to find positions. Attribute values are held
 * through shared pointers to constants, so splitting or copying runs shares them, and they are
 * compared by pointer first and by content only when that fails.
 */
#include "Foundation/NSAttributedString.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "Foundation/NSParagraphStyle.h"

namespace {
// Maps a value type to the function that compares two values of it. The mutex guards the table,
// since registration and comparison may happen on different threads.
struct EqualityRegistry {
    std::mutex mutex;
    std::unordered_map<std::type_index, platform::detail::AnyEquality> table;

    EqualityRegistry() {
        table.emplace(typeid(NSParagraphStyle), [](const std::any& a, const std::any& b) {
            return *std::any_cast<NSParagraphStyle>(&a) == *std::any_cast<NSParagraphStyle>(&b);
        });
    }
};

EqualityRegistry& registry() {
    // Built on first use, so a registration made during static initialisation already finds the
    // table ready.
    static EqualityRegistry r;
    return r;
}

// Returns nullptr when the value is not a string, while a null C string reads as an empty one. The
// pointer borrows from `v` and is valid only as long as that value is.
const char* asCString(const std::any& v, std::string* holder) {
    if (auto* s = std::any_cast<std::string>(&v)) return s->c_str();
    if (auto* c = std::any_cast<const char*>(&v)) return *c ? *c : "";
    (void)holder;
    return nullptr;
}

// Arithmetic values (bool excepted) as long double, for cross-type equality.
bool asNumber(const std::any& v, long double* out) {
#define PF_TRY_NUMBER(T)                     \
    if (auto* p = std::any_cast<T>(&v)) {    \
        *out = static_cast<long double>(*p); \
        return true;                         \
    }
    // any_cast matches exact types only, so each arithmetic type needs its own line.
    PF_TRY_NUMBER(int)
    PF_TRY_NUMBER(long)
    PF_TRY_NUMBER(long long)
    PF_TRY_NUMBER(unsigned)
    PF_TRY_NUMBER(unsigned long)
    PF_TRY_NUMBER(unsigned long long)
    PF_TRY_NUMBER(short)
    PF_TRY_NUMBER(unsigned short)
    PF_TRY_NUMBER(double)
    PF_TRY_NUMBER(float)
#undef PF_TRY_NUMBER
    return false;
}
}  // namespace

// Registering a type again replaces its earlier comparison, including the built-in one for
// paragraph styles.
void platform::detail::registerAttributeEquality(std::type_index type, AnyEquality equal) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.table[type] = equal;
}

// Tries strings, then bool, then numbers, then registered types. Strings match across std::string
// and const char*, and numbers across arithmetic types, so int 1 equals double 1.0. A bool equals
// only another bool: true and int 1 differ, whichever comes first. Two empty values are equal.
bool NSAttributeValuesEqual(const std::any& a, const std::any& b) {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    std::string ha, hb;
    const char* sa = asCString(a, &ha);
    const char* sb = asCString(b, &hb);
    if (sa || sb) return sa && sb && std::string_view(sa) == std::string_view(sb);
    if (auto* x = std::any_cast<bool>(&a)) {
        auto* y = std::any_cast<bool>(&b);
        return y && *x == *y;
    }
    long double na, nb;
    const bool numA = asNumber(a, &na), numB = asNumber(b, &nb);
    if (numA || numB) return numA && numB && na == nb;
    if (a.type() != b.type()) return false;
    // The function is copied out under the lock and called after it is released, so a comparison
    // may itself compare attributes or register a type. A type with no entry compares unequal,
    // even to a copy of itself.
    platform::detail::AnyEquality equal = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.table.find(std::type_index(a.type()));
        if (it != r.table.end()) equal = it->second;
    }
    return equal && equal(a, b);
}

// --- NSAttributedString -----------------------------------------------------

NSAttributedString::NSAttributedString(std::string_view string, const NSAttributes& attributes)
    : text_(toUTF16(string)) {
    // Empty text gets no run, so attributes given with it are not kept.
    if (!text_.empty()) runs_.push_back(Run{text_.size(), store(attributes)});
}

std::string NSAttributedString::string() const {
    return fromUTF16(text_);
}

// Boxes each value once; runs that later copy this map share the boxes rather than the values.
NSAttributedString::RunAttributes NSAttributedString::store(const NSAttributes& attributes) {
    RunAttributes out;
    for (const auto& [k, v] : attributes) out.emplace(k, std::make_shared<const std::any>(v));
    return out;
}

// Hands out copies of the values, so a caller changing the result cannot affect the stored runs.
NSAttributes NSAttributedString::load(const RunAttributes& attributes) {
    NSAttributes out;
    for (const auto& [k, v] : attributes) out.emplace(k, *v);
    return out;
}

// Walks both maps in step, which relies on equal key sets iterating in the same order. The pointer
// test comes first for speed, and because values of an unregistered type can match only that way.
bool NSAttributedString::sameAttributes(const RunAttributes& a, const RunAttributes& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first) return false;
        if (i->second != j->second && !NSAttributeValuesEqual(*i->second, *j->second)) return false;
    }
    return true;
}

// Cuts the range to the text. With 5 units, {3, 10} becomes {3, 2}, {5, 1} becomes the empty {5,
// 0}, and {6, 0} is refused. Comparing against the remaining length avoids adding location and
// length, which could overflow.
bool NSAttributedString::clamp(NSRange& range) const {
    if (range.location > text_.size()) return false;
    range.length = std::min<uint64_t>(range.length, text_.size() - range.location);
    return true;
}

// Makes `pos` a run boundary and returns the index of the run starting there, or the run count
// when `pos` is the end of the text. With runs of 4 and 3, position 6 cuts the second into 2 and 1
// and returns 2; position 4 is already a boundary and returns 1. The split leaves equal
// neighbours, so callers must normalize afterwards.
size_t NSAttributedString::splitAt(uint64_t pos) {
    uint64_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (pos == start) return i;
        if (pos < start + runs_[i].length) {
            // The tail's length is worked out before the head is shortened, because it depends on
            // the old length.
            Run tail{start + runs_[i].length - pos, runs_[i].attributes};
            runs_[i].length = pos - start;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start += runs_[i].length;
    }
    return runs_.size();
}

// Restores the run rules after an edit: drops empty runs and joins neighbours with the same
// attributes. Equality of whole strings depends on this.
void NSAttributedString::normalize() {
    std::vector<Run> out;
    out.reserve(runs_.size());
    for (Run& r : runs_) {
        if (r.length == 0) continue;
        if (!out.empty() && sameAttributes(out.back().attributes, r.attributes)) {
            out.back().length += r.length;
        } else {
            out.push_back(std::move(r));
        }
    }
    runs_ = std::move(out);
}

// The effective range is the whole run holding `index`. An index at or past the end gives no
// attributes and a location of NSNotFound.
NSAttributes NSAttributedString::attributesAtIndex(uint64_t index, NSRange* effectiveRange) const {
    uint64_t start = 0;
    for (const Run& r : runs_) {
        if (index < start + r.length) {
            if (effectiveRange) *effectiveRange = {start, r.length};
            return load(r.attributes);
        }
        start += r.length;
    }
    if (effectiveRange) *effectiveRange = {NSNotFound, 0};
    return {};
}

// Looks at one key only, so its effective range may span several runs that differ in other keys.
// If units 0 to 3 are bold and 4 to 6 are bold and red, asking for bold at 5 gives {0, 7}.
// Neighbouring runs that both lack the key are joined in the same way.
std::any NSAttributedString::attributeAtIndex(std::string_view key, uint64_t index,
                                              NSRange* effectiveRange) const {
    if (index >= text_.size()) {
        if (effectiveRange) *effectiveRange = {NSNotFound, 0};
        return {};
    }
    // Per run: the value of `key`, or nullptr when absent.
    auto valueOf = [&](const Run& r) -> Value {
        auto it = r.attributes.find(key);
        return it == r.attributes.end() ? nullptr : it->second;
    };
    auto same = [](const Value& a, const Value& b) {
        if (a == b) return true;
        return a && b && NSAttributeValuesEqual(*a, *b);
    };
    // The bounds check above guarantees that the search ends inside the runs.
    size_t at = 0;
    uint64_t start = 0;
    while (index >= start + runs_[at].length) start += runs_[at++].length;
    const Value v = valueOf(runs_[at]);
    if (effectiveRange) {
        size_t lo = at, hi = at;
        uint64_t from = start, to = start + runs_[at].length;
        while (lo > 0 && same(valueOf(runs_[lo - 1]), v)) from -= runs_[--lo].length;
        while (hi + 1 < runs_.size() && same(valueOf(runs_[hi + 1]), v)) to += runs_[++hi].length;
        *effectiveRange = {from, to - from};
    }
    return v ? *v : std::any();
}

// Takes the overlap of each run with the range. With runs of 4 and 3, {3, 2} yields two runs of
// length 1. No normalize is needed, since neighbouring pieces come from neighbouring runs that
// already differ.
NSAttributedString NSAttributedString::attributedSubstringFromRange(NSRange range) const {
    NSAttributedString out;
    if (!clamp(range)) return out;
    out.text_ = text_.substr(range.location, range.length);
    uint64_t start = 0;
    for (const Run& r : runs_) {
        const uint64_t lo = std::max(start, range.location);
        const uint64_t hi = std::min(start + r.length, range.max());
        if (lo < hi) out.runs_.push_back(Run{hi - lo, r.attributes});
        start += r.length;
    }
    return out;
}

void NSAttributedString::enumerateAttributesInRange(
    NSRange range, const std::function<void(const NSAttributes&, NSRange, bool*)>& block) const {
    if (!block || !clamp(range)) return;
    bool stop = false;
    uint64_t start = 0;
    for (const Run& r : runs_) {
        const uint64_t lo = std::max(start, range.location);
        const uint64_t hi = std::min(start + r.length, range.max());
        // Advanced before the skip below, so runs outside the range still count towards later
        // positions.
        start += r.length;
        if (lo >= hi) continue;
        block(load(r.attributes), {lo, hi - lo}, &stop);
        if (stop) return;
    }
}

// Calls the block once per stretch over which this key's value stays the same, passing an empty
// value where the key is absent.
void NSAttributedString::enumerateAttributeInRange(
    std::string_view key, NSRange range,
    const std::function<void(const std::any&, NSRange, bool*)>& block) const {
    if (!block || !clamp(range)) return;
    bool stop = false;
    uint64_t pos = range.location;
    while (pos < range.max() && !stop) {
        NSRange effective;
        std::any v = attributeAtIndex(key, pos, &effective);
        // The effective range can begin before `pos` and end beyond the requested range, so both
        // ends are trimmed. It contains `pos`, so each pass moves forward.
        const uint64_t hi = std::min(effective.max(), range.max());
        block(v, {pos, hi - pos}, &stop);
        pos = hi;
    }
}

// Comparing run by run is enough because both strings keep their runs merged; equal attributes
// cannot be cut up differently.
bool NSAttributedString::isEqualToAttributedString(const NSAttributedString& other) const {
    if (text_ != other.text_ || runs_.size() != other.runs_.size()) return false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (runs_[i].length != other.runs_[i].length ||
            !sameAttributes(runs_[i].attributes, other.runs_[i].attributes))
            return false;
    }
    return true;
}

// --- NSMutableAttributedString ----------------------------------------------

void NSMutableAttributedString::editRuns(NSRange range,
                                         const std::function<void(RunAttributes&)>& edit) {
    if (!clamp(range) || range.length == 0) return;
    // The lower end is split first: the second split inserts only behind it, so `first` stays
    // valid.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.max());
    for (size_t i = first; i < last; ++i) edit(runs_[i].attributes);
    normalize();
}

void NSMutableAttributedString::setAttributes(const NSAttributes& attributes, NSRange range) {
    // One stored copy for the whole range, so its parts stay equal.
    const RunAttributes stored = store(attributes);
    editRuns(range, [&](RunAttributes& a) { a = stored; });
}

void NSMutableAttributedString::addAttribute(std::string_view key, std::any value, NSRange range) {
    // One box serves every run in the range, so the new value matches by pointer when neighbours
    // are merged, even if its type has no registered comparison.
    const Value stored = std::make_shared<const std::any>(std::move(value));
    editRuns(range, [&](RunAttributes& a) { a.insert_or_assign(std::string(key), stored); });
}

void NSMutableAttributedString::addAttributes(const NSAttributes& attributes, NSRange range) {
    const RunAttributes stored = store(attributes);
    editRuns(range, [&](RunAttributes& a) {
        // Overwrites keys already present and leaves a run's other attributes alone.
        for (const auto& [k, v] : stored) a.insert_or_assign(k, v);
    });
}

void NSMutableAttributedString::removeAttribute(std::string_view key, NSRange range) {
    editRuns(range, [&](RunAttributes& a) {
        if (auto it = a.find(key); it != a.end()) a.erase(it);
    });
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, std::string_view string) {
    if (!clamp(range)) return;
    // The attributes the new characters inherit.
    RunAttributes inherited;
    if (!text_.empty()) {
        uint64_t from = range.location;
        // An insertion takes the attributes of the unit before it, or of the first unit when made
        // at the start. A replacement takes those of the first unit replaced.
        if (range.length == 0) from = range.location > 0 ? range.location - 1 : 0;
        if (from >= text_.size()) from = text_.size() - 1;
        uint64_t start = 0;
        for (const Run& r : runs_) {
            if (from < start + r.length) {
                inherited = r.attributes;
                break;
            }
            start += r.length;
        }
    }
    NSAttributedString replacement(string);
    // Non-empty plain text has exactly one run, which receives the inherited attributes; empty
    // text has none, so the call becomes a deletion.
    if (!replacement.runs_.empty()) replacement.runs_[0].attributes = std::move(inherited);
    replaceCharactersInRange(range, replacement);
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range,
                                                         const NSAttributedString& string) {
    if (!clamp(range)) return;
    // Copy first: `string` may be this very object.
    const std::u16string newText = string.text_;
    const std::vector<Run> newRuns = string.runs_;
    // Both splits work on the old text positions, so they must come before the runs and the text
    // are replaced.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.max());
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), newRuns.begin(),
                 newRuns.end());
    text_.replace(range.location, range.length, newText);
    // Joins the new runs to the old ones at both seams where their attributes agree.
    normalize();
}

// A location past the end is refused by the clamp and leaves the string unchanged.
void NSMutableAttributedString::insertAttributedString(const NSAttributedString& string,
                                                       uint64_t location) {
    replaceCharactersInRange(NSRange{location, 0}, string);
}

// The location equal to the length is still accepted by the clamp, which is what lets this add at
// the end.
void NSMutableAttributedString::appendAttributedString(const NSAttributedString& string) {
    replaceCharactersInRange(NSRange{length(), 0}, string);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
    // An empty replacement brings no runs, so the range's runs and text are simply removed.
    replaceCharactersInRange(range, NSAttributedString());
}
