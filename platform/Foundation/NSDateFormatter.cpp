/*
 * Formats and parses dates through one ICU formatter that is built on demand from the stored
 * settings and then kept. Setters change a setting and drop the formatter, and the next call that
 * needs it builds a new one. If ICU rejects the settings, nothing is kept and the caller gets an
 * empty result. Const methods may build the formatter too, so even they change shared state.
 */
#include "Foundation/NSDateFormatter.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace {
std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// ICU's weekday arrays are indexed by UCAL_SUNDAY (1) … UCAL_SATURDAY (7);
// index 0 is unused.
std::vector<std::string> weekdays(const icu::DateFormatSymbols& syms,
                                  icu::DateFormatSymbols::DtWidthType width) {
    int32_t count = 0;
    const icu::UnicodeString* names =
        syms.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    std::vector<std::string> out;
    // Starting at 1 puts Sunday at out[0] and Saturday, names[7], at out[6].
    for (int32_t i = 1; i < count && out.size() < 7; ++i) out.push_back(utf8(names[i]));
    return out;
}
}  // namespace

struct NSDateFormatter::Impl {
    std::string format;
    NSLocale locale = NSLocale::currentLocale();
    NSTimeZone zone = NSTimeZone::defaultTimeZone();
    std::vector<std::string> wide;  // overrides, empty: the locale's
    std::vector<std::string> shortNames;
    // Mutable because const methods fill it on first use. The name does not hide the namespace:
    // lookup before "::" skips variables.
    mutable std::unique_ptr<icu::SimpleDateFormat> icu;  // rebuilt after a change

    // Must follow every change of a field above, or the old formatter stays in use.
    void invalidate() { icu.reset(); }

    // The result belongs to this object and is valid until the next invalidate(). Null means that
    // ICU reported a failure.
    icu::SimpleDateFormat* formatter() const {
        if (icu) return icu.get();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale loc(locale.localeIdentifier().c_str());
        auto fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(format),
                                                           loc, status);
        if (U_FAILURE(status)) return nullptr;
        std::unique_ptr<icu::TimeZone> tz(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.name())));
        // Set explicitly because a locale may bring another calendar: th_TH would count Buddhist
        // years, 2567 for 2024. The constructor clones the zone, so tz still owns its own.
        auto* cal = new icu::GregorianCalendar(*tz, loc, status);
        if (U_FAILURE(status)) {
            // Not adopted yet, so it has to be freed here; after adoptCalendar the formatter owns
            // it.
            delete cal;
            return nullptr;
        }
        fmt->adoptCalendar(cal);
        // Makes February 30 fail to parse instead of rolling into March. The calendar holds this
        // setting, so it has to come after the adoption.
        fmt->setLenient(false);
        if (!wide.empty() || !shortNames.empty()) {
            // Works on a copy of the locale's symbols, so month names and the rest stay as they
            // are.
            icu::DateFormatSymbols syms(*fmt->getDateFormatSymbols());
            auto apply = [&](const std::vector<std::string>& names,
                             icu::DateFormatSymbols::DtWidthType width) {
                if (names.empty()) return;
                icu::UnicodeString arr[8];
                // Reads seven names unchecked, relying on the setters' size test. Sunday moves
                // from names[0] to arr[1], as ICU counts.
                for (size_t i = 0; i < 7; ++i) arr[i + 1] = icu::UnicodeString::fromUTF8(names[i]);
                syms.setWeekdays(arr, 8, icu::DateFormatSymbols::FORMAT, width);
                // Standalone names serve the "c" letters, which would otherwise still print the
                // locale's.
                syms.setWeekdays(arr, 8, icu::DateFormatSymbols::STANDALONE, width);
            };
            apply(wide, icu::DateFormatSymbols::WIDE);
            apply(shortNames, icu::DateFormatSymbols::ABBREVIATED);
            apply(shortNames, icu::DateFormatSymbols::SHORT);
            fmt->setDateFormatSymbols(syms);
        }
        // Stored only when fully set up, so a failed build never leaves a half-configured
        // formatter behind.
        icu = std::move(fmt);
        return icu.get();
    }
};

NSDateFormatter::NSDateFormatter() : impl_(std::make_unique<Impl>()) {}
NSDateFormatter::~NSDateFormatter() = default;

const std::string& NSDateFormatter::dateFormat() const {
    return impl_->format;
}
void NSDateFormatter::setDateFormat(const std::string& format) {
    impl_->format = format;
    impl_->invalidate();
}
NSLocale NSDateFormatter::locale() const {
    return impl_->locale;
}
void NSDateFormatter::setLocale(const NSLocale& locale) {
    impl_->locale = locale;
    impl_->invalidate();
}
NSTimeZone NSDateFormatter::timeZone() const {
    return impl_->zone;
}
void NSDateFormatter::setTimeZone(const NSTimeZone& zone) {
    impl_->zone = zone;
    impl_->invalidate();
}

std::vector<std::string> NSDateFormatter::weekdaySymbols() const {
    // Overrides are returned without building a formatter, so they can be read even when the
    // format is invalid.
    if (!impl_->wide.empty()) return impl_->wide;
    auto* fmt = impl_->formatter();
    return fmt ? weekdays(*fmt->getDateFormatSymbols(), icu::DateFormatSymbols::WIDE)
               : std::vector<std::string>{};
}
void NSDateFormatter::setWeekdaySymbols(const std::vector<std::string>& symbols) {
    // Keeps the rule that an override list is empty or holds seven names. An empty list is ignored
    // too, so it does not bring back the locale's names.
    if (symbols.size() != 7) return;
    impl_->wide = symbols;
    impl_->invalidate();
}
std::vector<std::string> NSDateFormatter::shortWeekdaySymbols() const {
    if (!impl_->shortNames.empty()) return impl_->shortNames;
    auto* fmt = impl_->formatter();
    return fmt ? weekdays(*fmt->getDateFormatSymbols(), icu::DateFormatSymbols::ABBREVIATED)
               : std::vector<std::string>{};
}
void NSDateFormatter::setShortWeekdaySymbols(const std::vector<std::string>& symbols) {
    if (symbols.size() != 7) return;
    impl_->shortNames = symbols;
    impl_->invalidate();
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    auto* fmt = impl_->formatter();
    if (!fmt) return {};
    icu::UnicodeString out;
    // Whole milliseconds, so that 0.123 s does not print as .122 through binary noise.
    fmt->format(std::round(date.secondsSince1970 * 1000.0), out);
    return utf8(out);
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    auto* fmt = impl_->formatter();
    if (!fmt || text.empty()) return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    UDate when = fmt->parse(input, pos);
    // parse() stops quietly at the first character it cannot use, so the end must be checked: for
    // "yyyy-MM-dd", "2024-01-05x" stops at 10 of 11 and is refused.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    // ICU counts milliseconds: 1500 becomes 1.5 s.
    return NSDate{when / 1000.0};
}
