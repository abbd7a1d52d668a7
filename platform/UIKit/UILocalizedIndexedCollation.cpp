/*
 * Files names into lettered sections and sorts them by reading, using an ICU alphabetic index and
 * collator for the "zh" locale. The first instance builds an Engine under the state's mutex, and
 * later instances in the same runtime copy the pointer to it. The Engine is const from then on, so
 * lookups and sorts read it without a lock. Section lookups go from ICU bucket to title index,
 * while sorting compares byte keys from the collator.
 */
#include "UIKit/UILocalizedIndexedCollation.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "Core/Runtime.h"

namespace {

// Everything outside the letters (ICU's underflow, overflow and inflow
// buckets) is filed here, after the letters.
constexpr const char* kOtherTitle = "#";

// Pinyin order and letters.
const icu::Locale& collationLocale() {
    static const icu::Locale locale("zh", "", "", "");
    return locale;
}

}  // namespace

struct UILocalizedIndexedCollation::Engine {
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
    std::unique_ptr<icu::Collator> collator;
    std::vector<std::string> titles;
    // ICU bucket number → index into titles.
    std::vector<int64_t> sectionOfBucket;

    // The two ICU objects fail independently. Without an index there are no buckets, so "#" is the
    // only title; without a collator only the sorting changes.
    Engine() {
        UErrorCode status = U_ZERO_ERROR;
        icu::AlphabeticIndex builder(collationLocale(), status);
        if (U_SUCCESS(status)) index.reset(builder.buildImmutableIndex(status));
        if (U_FAILURE(status)) index.reset();
        // ICU calls do nothing when handed a failed status, so an index error must be cleared or
        // the collator would never be made.
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(collationLocale(), status));
        if (U_FAILURE(status)) collator.reset();

        const int32_t buckets = index ? index->getBucketCount() : 0;
        sectionOfBucket.assign(static_cast<size_t>(buckets), -1);
        // Only normal buckets add a title; the rest keep -1 until the title count is known. With
        // an underflow bucket first and then "A" to "Z", bucket 0 stays -1, bucket 1 maps to title
        // 0, and the -1 finally becomes 26, the place of "#".
        for (int32_t b = 0; b < buckets; ++b) {
            const auto* bucket = index->getBucket(b);
            if (bucket->getLabelType() != U_ALPHAINDEX_NORMAL) continue;
            std::string label;
            bucket->getLabel().toUTF8String(label);
            sectionOfBucket[static_cast<size_t>(b)] = static_cast<int64_t>(titles.size());
            titles.push_back(std::move(label));
        }
        const auto other = static_cast<int64_t>(titles.size());
        titles.emplace_back(kOtherTitle);
        for (auto& s : sectionOfBucket)
            if (s < 0) s = other;
    }

    int64_t sectionFor(std::string_view name) const {
        if (!index) return static_cast<int64_t>(titles.size()) - 1;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t b = index->getBucketIndex(
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size()))),
            status);
        // Failed lookups fall back to the last title, which is "#" because the constructor appends
        // it after the letters.
        if (U_FAILURE(status) || b < 0 || b >= static_cast<int32_t>(sectionOfBucket.size()))
            return static_cast<int64_t>(titles.size()) - 1;
        return sectionOfBucket[static_cast<size_t>(b)];
    }

    // Byte strings that compare as the collator orders the names.
    std::string sortKey(const std::string& name) const {
        // With no collator the name is its own key, which gives plain UTF-8 byte order.
        if (!collator) return name;
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
        std::string key(64, '\0');
        // getSortKey returns the length it needs even when the buffer is too small. A key of 90
        // bytes overflows the first 64, so the buffer grows to 90 and a second call fills it.
        int32_t length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()),
                                              static_cast<int32_t>(key.size()));
        if (length > static_cast<int32_t>(key.size())) {
            key.assign(static_cast<size_t>(length), '\0');
            length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
        }
        // Drops the unused zero bytes of the buffer, which would otherwise count in comparisons.
        key.resize(static_cast<size_t>(std::max(length, 0)));
        return key;
    }
};

namespace {

// The mutex guards both pointers, not the Engine's contents.
struct CollationState {
    std::mutex mutex;
    std::shared_ptr<const UILocalizedIndexedCollation::Engine> engine;
    Ref<UILocalizedIndexedCollation> current;
};

CollationState& collationState() {
    return platform::Runtime::current().slot<CollationState>();
}

}  // namespace

UILocalizedIndexedCollation::UILocalizedIndexedCollation() {
    auto& state = collationState();
    std::lock_guard lock(state.mutex);
    // Built with the lock held, so threads arriving together wait for one Engine instead of each
    // making their own.
    if (!state.engine) state.engine = std::make_shared<const Engine>();
    engine_ = state.engine;
}

Ref<UILocalizedIndexedCollation> UILocalizedIndexedCollation::currentCollation() {
    auto& state = collationState();
    {
        std::lock_guard lock(state.mutex);
        if (state.current) return state.current;
    }
    // Made outside the lock: the constructor takes it.
    auto collation = alloc<UILocalizedIndexedCollation>();
    std::lock_guard lock(state.mutex);
    // Another thread may have stored an instance between the two locks; the first one stored wins,
    // so callers all get the same object.
    if (!state.current) state.current = std::move(collation);
    return state.current;
}

const std::vector<std::string>& UILocalizedIndexedCollation::sectionTitles() const {
    return engine_->titles;
}

const std::vector<std::string>& UILocalizedIndexedCollation::sectionIndexTitles() const {
    return engine_->titles;
}

int64_t UILocalizedIndexedCollation::sectionForString(std::string_view name) const {
    return engine_->sectionFor(name);
}

// Each key is computed once, before sorting, so comparisons are cheap byte compares. The result
// holds positions: names "b", "a" give 1, 0.
std::vector<size_t> UILocalizedIndexedCollation::sortedOrder(
    const std::vector<std::string>& names) const {
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const auto& name : names) keys.push_back(engine_->sortKey(name));
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}
