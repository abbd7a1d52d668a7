#pragma once
// The app's toolbox: class-level operations only. Number plausibility
// checks, trimming, JSON text to a dictionary, the two derived forms of the
// API host, the network-status watch, the top-most screen, QR-code images,
// the photo-album permission and the day grouping of the new-friend and
// group-notice lists.
//
// Sources above this layer (the API host of the app configuration, the key
// window of the UI layer, the photo library's authorisation) are installed
// as small functions by those layers at start-up; tests install fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/Json.h"

class ZVScreenNode;

class UIImage;
class CIImage;

// The photo library's authorisation states, in the platform's numbering.
enum class ZVPhotoAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ZVToolsObject {
  public:
    ZVToolsObject() = delete;

    // --- input checks -----------------------------------------------------
    // Exactly 10 characters beginning with "M" or "m" (an account number).
    static bool judgmentZVIds(std::string_view text);
    // More than 3 characters (a plausible group number).
    static bool judgmentGroupIds(std::string_view text);
    // Leading and trailing spaces, tabs and line breaks removed; nothing
    // for a missing text.
    static std::optional<std::string> stringByTrimmingCharactersInSet(
        const std::optional<std::string>& text);
    // The parsed object (array or object at the top), or nothing: for a
    // missing text silently, for invalid JSON after the console line
    // "json解析失败：%@" with the parse error (never the text itself).
    [[nodiscard]] static std::optional<JsonValue> dictionaryWithJsonString(
        const std::optional<std::string>& jsonString);

    // --- the API host -----------------------------------------------------
    // The configured API host (scheme "://" host[:port][/path]). The HTTP
    // layer installs the default source when it is linked in, reading the
    // app configuration on demand; a source set with setAPIHostSource (a
    // test's) takes its place until a reset. Without either the host is
    // empty.
    static void setAPIHostSource(std::function<std::string()> source);
    static void setDefaultAPIHostSource(std::function<std::string()> source);
    static std::string apiHost();
    // The host without its scheme and "://": "http://a.b:80/x" → "a.b:80/x".
    // A host without "://" is returned as it is.
    static std::string getTypeUrl();
    // The last two "."-separated parts of the whole host text joined with
    // "." ("http://a.b.c:8080" → "b.c:8080"); a host without "." is
    // returned whole.
    static std::string getTypeComUrl();

    // --- network ----------------------------------------------------------
    // Starts (or restarts) the shared reachability monitor and makes
    // `block` the one receiver of its statuses (−1 unknown, 0 none, 1 WWAN,
    // 2 Wi-Fi), on the main thread. A later call replaces the receiver.
    static void netWorkState(std::function<void(int64_t status)> block);

    // --- screens ----------------------------------------------------------
    static void setKeyWindowRootSource(std::function<std::shared_ptr<ZVScreenNode>()> source);
    // The top-most visible screen: through selected tabs, visible
    // navigation screens and presented screens; nothing without a root.
    static std::shared_ptr<ZVScreenNode> getCurrentVC();

    // --- QR codes ---------------------------------------------------------
    // The QR image of the text's UTF-8 bytes (the platform's QR generator at
    // its default settings), scaled without smoothing to fit a square of
    // `size` points: every module a sharp square. Null when the text fits no
    // symbol or the size leaves no pixels.
    static std::shared_ptr<const UIImage> generateQRCodeWithString(std::string_view text,
                                                                   double size);
    // The scaling step: s = min(size / w, size / h) over the image's
    // integral extent; an 8-bit grey image of trunc(w·s) × trunc(h·s)
    // pixels drawn with interpolation off. Null for a null image or a size
    // that leaves no pixels.
    static std::shared_ptr<const UIImage> createNonInterpolatedUIImageFromCIImage(
        const std::shared_ptr<const CIImage>& image, double size);

    // --- photo album ------------------------------------------------------
    static void setPhotoAuthorizationStatusSource(
        std::function<ZVPhotoAuthorizationStatus()> source);
    // NO when restricted or denied; YES when not determined or authorised.
    static bool isOpenPhotoAlbum();

    // --- dates and day grouping --------------------------------------------
    // Local midnight of today (YES) or of yesterday (NO), in seconds since
    // 1970, as "%.0f".
    static std::string getTodaytime(bool today);
    // "周日" … "周六" for the instant (seconds since 1970, integer value).
    static std::string dateWeekWithDateString(std::string_view seconds);
    // The time of day "HH:mm:ss" of a millisecond stamp, in the device's
    // time zone.
    static std::string timeWithTimeIntervalString(std::string_view milliseconds);
    // Start of today plus the given years, months and days, "%ld" seconds.
    static std::string getExpectTimestamp(int64_t years, uint64_t months, uint64_t days);

    // Sorts records by their `time` (millisecond text), newest first, and
    // groups them by calendar day: each record of today under its own
    // "HH:mm:ss" title, yesterday's under "昨天", every other day under its
    // weekday name (one group per calendar date). Calls `success` once,
    // synchronously, when given. `R` is a record or a pointer to one with
    // a `time` field (text or optional text).
    template <class R>
    static void ararryToGroupArraryWith(
        const std::vector<R>& records, bool isGroup,
        const std::function<void(std::vector<std::string>, std::vector<std::vector<R>>)>& success);

    struct DayGrouping {
        std::vector<std::string> titles;
        std::vector<std::vector<size_t>> groups;  // indexes into the input
    };
    // The grouping of the record times (the template above maps it back).
    static DayGrouping groupByDay(const std::vector<std::string>& times);
};

namespace zv::detail {
inline std::string timeText(const std::string& t) {
    return t;
}
inline std::string timeText(const std::optional<std::string>& t) {
    return t.value_or("");
}
template <class R>
std::string recordTime(const R& record) {
    if constexpr (requires { record->time; }) {
        return record ? timeText(record->time) : std::string();
    } else {
        return timeText(record.time);
    }
}
}  // namespace zv::detail

template <class R>
void ZVToolsObject::ararryToGroupArraryWith(
    const std::vector<R>& records, bool isGroup,
    const std::function<void(std::vector<std::string>, std::vector<std::vector<R>>)>& success) {
    // Group notices and friend records sort and group the same way.
    (void)isGroup;
    std::vector<std::string> times;
    times.reserve(records.size());
    for (const auto& r : records) times.push_back(zv::detail::recordTime(r));
    DayGrouping grouping = groupByDay(times);
    std::vector<std::vector<R>> groups;
    for (const auto& indexes : grouping.groups) {
        std::vector<R> group;
        for (size_t i : indexes) group.push_back(records[i]);
        groups.push_back(std::move(group));
    }
    if (success) success(std::move(grouping.titles), std::move(groups));
}
