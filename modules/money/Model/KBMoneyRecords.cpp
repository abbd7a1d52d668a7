/*
 * Reads the "data" of money replies into plain records without failing on odd input. Each from()
 * looks its keys up through field(), then converts the value with the reader for its kind: cents,
 * count, text or time. A missing key, a wrong type or a "data" that is no object ends as an empty
 * optional, an empty text or a zero time. Callers therefore test the fields they need, as
 * complete() does for the limits.
 */
#include "modules/money/Model/KBMoneyRecords.h"

#include <cmath>
#include <regex>

#include "modules/money/Model/KBMoneyAmount.h"

namespace {
const JsonValue& field(const JsonValue& obj, const char* key) {
    // The shared null value lives for the whole program, so a reference to it can be returned for
    // a missing key. A found value is a reference into obj, which must outlive it.
    static const JsonValue none;
    if (!obj.is_object()) return none;
    auto it = obj.find(key);
    return it == obj.end() ? none : *it;
}

std::optional<int64_t> cents(const JsonValue& obj, const char* key) {
    return kb_centsOfJson(field(obj, key));
}
}  // namespace

// Accepts the forms a whole number may arrive in: 3, 3.0 and "3" all give 3, while 3.5, "3.5" and
// true are missing.
std::optional<int64_t> kb_moneyCount(const JsonValue& obj, const char* key) {
    const JsonValue& v = field(obj, key);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Up to 1e15 a double holds every whole number exactly, so the cast below loses nothing.
        if (!std::isfinite(d) || std::fabs(d) > 1e15 || d != std::floor(d)) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (v.is_string()) {
        // Fifteen digits at most, so stoll cannot throw for range.
        static const std::regex re("^-?[0-9]{1,15}$");
        const std::string& s = v.get_ref<const std::string&>();
        if (std::regex_match(s, re)) return std::stoll(s);
    }
    return std::nullopt;
}

std::string kb_moneyText(const JsonValue& obj, const char* key) {
    const JsonValue& v = field(obj, key);
    if (v.is_string()) return v.get<std::string>();
    // An id sent as 12345 or "12345" reads the same; floats, booleans and null give an empty text.
    if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
    return {};
}

double kb_moneyTime(const JsonValue& obj, const char* key) {
    const JsonValue& v = field(obj, key);
    // Numeric texts are not accepted here, unlike for counts and amounts: "1000" reads as 0.
    if (!v.is_number()) return 0;
    const double d = v.get<double>();
    return std::isfinite(d) ? d : 0;
}

KBQueryConfigDataModel KBQueryConfigDataModel::from(const JsonValue& data) {
    KBQueryConfigDataModel m;
    m.amount = cents(data, "amount");
    m.maxAmount = cents(data, "maxAmount");
    m.dayLimitAmount = cents(data, "dayLimitAmount");
    m.dayLimitSendAmount = cents(data, "dayLimitSendAmount");
    m.dayLimitCount = kb_moneyCount(data, "dayLimitCount");
    m.dayLimitSendCount = kb_moneyCount(data, "dayLimitSendCount");
    return m;
}

bool KBQueryConfigDataModel::complete() const {
    // Amounts and counts share one type, so one loop over pointers covers all six. Zero is
    // accepted; a negative value fails, which keeps the sums in the send checks meaningful.
    for (const auto* v : {&amount, &maxAmount, &dayLimitAmount, &dayLimitSendAmount, &dayLimitCount,
                          &dayLimitSendCount})
        if (!*v || **v < 0) return false;
    return true;
}

KBQueryTransfConfigDataModel KBQueryTransfConfigDataModel::from(const JsonValue& data) {
    KBQueryTransfConfigDataModel m;
    m.amount = cents(data, "amount");
    m.sendMuid = kb_moneyText(data, "sendMuid");
    m.reveiveMuid = kb_moneyText(data, "reveiveMuid");
    m.state = kb_moneyCount(data, "state");
    m.sendTime = kb_moneyTime(data, "sendTime");
    m.reveiveTime = kb_moneyTime(data, "reveiveTime");
    return m;
}

KBQueryReceiveRedEnvelopeDataModel KBQueryReceiveRedEnvelopeDataModel::from(const JsonValue& data) {
    KBQueryReceiveRedEnvelopeDataModel m;
    m.numTotal = kb_moneyCount(data, "numTotal");
    m.receiveNum = kb_moneyCount(data, "receiveNum");
    m.type = kb_moneyCount(data, "type");
    m.state = kb_moneyCount(data, "state");
    m.total = kb_moneyCount(data, "total");
    m.amountTotal = cents(data, "amountTotal");
    m.receiveAmount = cents(data, "receiveAmount");
    m.amount = cents(data, "amount");
    const JsonValue& rows = field(data, "rows");
    // Anything but a list leaves rows empty. An element that is no object still adds a row with
    // blank fields, so the row count matches the list's length.
    if (rows.is_array()) {
        m.rows.reserve(rows.size());
        for (const JsonValue& r : rows) {
            KBQueryReceiveRedEnvelopeRowItemModel row;
            row.muid = kb_moneyText(r, "muid");
            row.userName = kb_moneyText(r, "userName");
            row.imageUrl = kb_moneyText(r, "imageUrl");
            row.amount = cents(r, "amount");
            row.receiveTime = kb_moneyTime(r, "receiveTime");
            row.luckiest = kb_moneyCount(r, "luckiest");
            m.rows.push_back(std::move(row));
        }
    }
    return m;
}

// The totals come from the reply's own fields and are not summed from the rows, so the two need
// not agree.
KBQueryFrontReceiveRedEnvelopeByUseridDataModel
KBQueryFrontReceiveRedEnvelopeByUseridDataModel::from(const JsonValue& data) {
    KBQueryFrontReceiveRedEnvelopeByUseridDataModel m;
    m.totalAmount = cents(data, "totalAmount");
    m.total = kb_moneyCount(data, "total");
    const JsonValue& rows = field(data, "rows");
    // As with the receivers above, a malformed element becomes a blank row instead of being
    // dropped.
    if (rows.is_array()) {
        m.rows.reserve(rows.size());
        for (const JsonValue& r : rows) {
            KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel row;
            row.userId = kb_moneyText(r, "userId");
            row.userName = kb_moneyText(r, "userName");
            row.vantrelNickname = kb_moneyText(r, "vantrelNickname");
            row.imageUrl = kb_moneyText(r, "imageUrl");
            row.state = kb_moneyCount(r, "state");
            row.dispatchType = kb_moneyCount(r, "dispatchType");
            row.amount = cents(r, "amount");
            row.receiveTime = kb_moneyTime(r, "receiveTime");
            m.rows.push_back(std::move(row));
        }
    }
    return m;
}
