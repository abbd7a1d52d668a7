/*
 * Reads bet slips and betting reports from the JSON text of a share message. Both cofigJson
 * methods start with dataOf, which lets through only a body whose "data" is a non-empty list, so
 * element 0 can be read directly. A slip takes its header from that element through headerFrom and
 * then reads the whole list, the first element included, as lines; a report uses the first element
 * alone. The two functions at the end shorten names and issues for display, stepping by whole
 * UTF-8 characters.
 */
#include "modules/plans/Model/KBShareRecords.h"

#include "Core/BoundedJson.h"
#include "modules/plans/Model/KBPlanNumbers.h"

namespace {
#define KB_READ(obj, rec, name) \
    if (!kb_readText(obj, #name, (rec).name)) return std::nullopt

// Serves the slip header and the slip's lines alike, since both types carry these eleven members
// under the same names.
template <class T>
std::optional<T> lineFrom(const JsonValue& j) {
    if (!j.is_object()) return std::nullopt;
    T r;
    KB_READ(j, r, lotteryCode);
    KB_READ(j, r, playDetailCode);
    KB_READ(j, r, bettingNumber);
    KB_READ(j, r, bettingCount);
    KB_READ(j, r, bettingAmount);
    KB_READ(j, r, bettingPoint);
    KB_READ(j, r, bettingUnit);
    KB_READ(j, r, bettingIssue);
    KB_READ(j, r, graduationCount);
    KB_READ(j, r, lotteryType);
    KB_READ(j, r, lotteryName);
    return r;
}

// The first line's header with its "betDetail" list and "betType".
std::optional<KBShareZDModel> headerFrom(const JsonValue& j) {
    auto slip = lineFrom<KBShareZDModel>(j);
    if (!slip) return std::nullopt;
    // Absent or null leaves no display texts, and followable() then refuses a slip that has lines.
    // Any other value that is not a list of texts and numbers rejects the whole slip.
    if (auto d = j.find("betDetail"); d != j.end() && !d->is_null()) {
        if (!d->is_array()) return std::nullopt;
        for (const JsonValue& e : *d) {
            if (e.is_string())
                slip->betDetail.push_back(e.get<std::string>());
            else if (e.is_number())
                slip->betDetail.push_back(e.dump());
            else
                return std::nullopt;
        }
    }
    KB_READ(j, *slip, betType);
    return slip;
}

// Hands back the whole body rather than the list, because a slip also needs the top-level
// "betType".
std::optional<JsonValue> dataOf(const std::string& text) {
    auto body = platform::parseJsonBounded(text).value;
    if (!body || !body->is_object()) return std::nullopt;
    auto data = body->find("data");
    if (data == body->end() || !data->is_array() || data->empty()) return std::nullopt;
    return body;
}

// A code point's length in UTF-8 from its first byte (1 for a stray byte).
size_t charLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}
}  // namespace

std::optional<KBShareZDModel> KBShareZDModel::cofigJson(const std::string& text) {
    auto body = dataOf(text);
    if (!body) return std::nullopt;
    const JsonValue& data = body->at("data");
    auto slip = headerFrom(data[0]);
    if (!slip) return std::nullopt;
    // The top-level bet type wins when it is a number, or a text reading as
    // 1 or 2; null and an empty text leave the first line's value.
    if (auto t = body->find("betType"); t != body->end()) {
        // The value is stored in the form editable() compares with: 2, 2.0 and the text "2x" all
        // become "2". The number 1.5, the text "3" or a boolean leave the first line's value.
        if (t->is_number_integer() || t->is_number_unsigned())
            slip->betType = t->dump();
        else if (t->is_number_float() && t->get<double>() == static_cast<int64_t>(t->get<double>()))
            slip->betType = std::to_string(static_cast<int64_t>(t->get<double>()));
        else if (t->is_string() && !t->get<std::string>().empty()) {
            const int64_t v = kb_integerValue(t->get<std::string>());
            if (v == 1 || v == 2) slip->betType = std::to_string(v);
        }
    }
    for (const JsonValue& e : data) {
        auto line = lineFrom<KBShareZDItemModel>(e);
        // headerFrom has already read the first element with the same rules, so only later lines
        // can fail and be counted.
        if (line)
            slip->itemDatas.push_back(std::move(*line));
        else
            ++slip->droppedLines;
    }
    return slip;
}

std::optional<KBShareDataModel> KBShareDataModel::cofigJson(const std::string& text) {
    auto body = dataOf(text);
    if (!body) return std::nullopt;
    const JsonValue& j = body->at("data")[0];
    if (!j.is_object()) return std::nullopt;
    KBShareDataModel r;
    KB_READ(j, r, activityAmount);
    KB_READ(j, r, outAmount);
    KB_READ(j, r, betAmount);
    KB_READ(j, r, rebateAmount);
    KB_READ(j, r, inAmount);
    KB_READ(j, r, hbSendAmount);
    KB_READ(j, r, profit);
    KB_READ(j, r, sendAmount);
    KB_READ(j, r, hbGetAmount);
    KB_READ(j, r, returnAmount);
    KB_READ(j, r, getAmount);
    return r;
}

std::string kb_maskedSharer(const std::string& name) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < name.size();) {
        // Clamped so that a sequence cut off at the end of the name stays within the string.
        const size_t n = std::min(charLength(static_cast<unsigned char>(name[i])), name.size() - i);
        chars.push_back(name.substr(i, n));
        i += n;
    }
    // The test also keeps chars[0] and chars[1] in range; an empty name gives "***" alone.
    if (chars.size() < 3) return name + "***";
    return chars[0] + chars[1] + "***" + chars.back();
}

std::string kb_trimmedIssue(const std::string& issue) {
    // Issues are digits; the four units dropped are counted in UTF-16 all the same.
    size_t units = 0, at = 0;
    // A character that starts before the fourth unit is dropped whole, even when it ends at the
    // fifth.
    for (; at < issue.size() && units < 4;) {
        const size_t n =
            std::min(charLength(static_cast<unsigned char>(issue[at])), issue.size() - at);
        units += n == 4 ? 2 : 1;
        at += n;
    }
    size_t total = 0;
    for (size_t i = 0; i < issue.size();) {
        const size_t n =
            std::min(charLength(static_cast<unsigned char>(issue[i])), issue.size() - i);
        total += n == 4 ? 2 : 1;
        i += n;
    }
    // "20240101001" has 11 units and gives "0101001"; "2024" has 4 and is returned whole.
    return total > 4 ? issue.substr(at) : issue;
}

#undef KB_READ
