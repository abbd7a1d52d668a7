/*
 * Does the stake arithmetic of a slip that is being followed or edited. Editing runs on the copy
 * from kb_workingCopy: KBStakeRow::fill loads a row from it, the row's steps write changes back,
 * and kb_recount then gives the new total. In multiple mode a row edits graduationCount and the
 * unit, so bettingAmount is out of date until that recount; in stake mode the row writes
 * bettingAmount itself. kb_bettingLines turns the resulting lines into the request.
 */
#include "modules/plans/Model/KBStakeEditing.h"

#include "modules/plans/Model/KBPlanNumbers.h"

#include <limits>

namespace {
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // A sum can overflow only when both operands have the same sign, so b alone tells which limit
    // was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                                  : std::numeric_limits<int64_t>::max();
    return r;
}

KBShareZDItemModel* lineAt(KBShareZDModel& copy, size_t row) {
    return row < copy.itemDatas.size() ? &copy.itemDatas[row] : nullptr;
}
}  // namespace

int64_t kb_slipTotalCents(const KBShareZDModel& slip) {
    int64_t sum = 0;
    for (const KBShareZDItemModel& line : slip.itemDatas)
        sum = saturatingAdd(sum, kb_centsValue(line.bettingAmount));
    return sum;
}

std::string kb_yuanText(int64_t cents) {
    return kb_centsText(cents) + "元";
}

std::string kb_confirmAmountText(int64_t cents) {
    return " (" + kb_yuanText(cents) + ")";
}

std::string kb_confirmLineText(int64_t cents) {
    return "确认: " + kb_confirmAmountText(cents);
}

KBShareZDModel kb_workingCopy(const KBShareZDModel& slip) {
    KBShareZDModel copy;
    copy.betDetail = slip.betDetail;
    copy.betType = slip.betType;
    // Carried over so that followable() still refuses a copy of a slip that lost lines.
    copy.droppedLines = slip.droppedLines;
    copy.itemDatas = slip.itemDatas;
    return copy;
}

std::string kb_multipleAmount(const KBShareZDItemModel& line) {
    // Each step rounds to float, so reordering the factors could change the printed cents. A
    // multiple of 3, a unit of 1 and a count of 4 give 2 × 12 = "24.00"; a missing field reads 0
    // and gives "0.00".
    const float m = static_cast<float>(kb_integerValue(line.graduationCount));
    const float u = static_cast<float>(kb_floatValue(line.bettingUnit));
    const float c = static_cast<float>(kb_floatValue(line.bettingCount));
    const float x = m * u * c;
    const float twice = 2.0f * x;
    return kb_fixed2(static_cast<double>(twice));
}

int64_t kb_recount(KBShareZDModel& copy, const std::string& betType) {
    if (betType == "2")
        for (KBShareZDItemModel& line : copy.itemDatas)
            line.bettingAmount = kb_multipleAmount(line);
    return kb_slipTotalCents(copy);
}

KBStakeRow::Unit kb_unitOf(const KBText& bettingUnit) {
    // Compared as text, not as a number, so "0.10" selects Yuan.
    if (bettingUnit == "0.1") return KBStakeRow::Jiao;
    if (bettingUnit == "0.01") return KBStakeRow::Fen;
    return KBStakeRow::Yuan;
}

const char* kb_unitText(KBStakeRow::Unit unit) {
    switch (unit) {
        case KBStakeRow::Jiao:
            return "0.1";
        case KBStakeRow::Fen:
            return "0.01";
        case KBStakeRow::Yuan:
            break;
    }
    return "1";
}

void KBStakeRow::fill(const KBShareZDModel& copy, size_t row) {
    title = row < copy.betDetail.size() ? copy.betDetail[row] : std::string();
    const KBShareZDItemModel* line = row < copy.itemDatas.size() ? &copy.itemDatas[row] : nullptr;
    if (multiple) {
        unit = kb_unitOf(line ? line->bettingUnit : KBText());
        value = line ? line->graduationCount.value_or("") : "";
        return;
    }
    // The whole stake per bet; a count of 0 gives 0 without dividing.
    const int64_t amount = line ? kb_integerValue(line->bettingAmount) : 0;
    const int64_t count = line ? kb_integerValue(line->bettingCount) : 0;
    int64_t each = 0;
    // The smallest int64_t divided by -1 does not fit the type, which is undefined behaviour, so
    // each stays 0 there.
    if (count != 0 && !(amount == std::numeric_limits<int64_t>::min() && count == -1))
        each = amount / count;
    value = std::to_string(each);
}

void KBStakeRow::store(KBShareZDModel& copy, size_t row, int64_t v) {
    value = std::to_string(v);
    KBShareZDItemModel* line = lineAt(copy, row);
    if (!line) return;
    // Multiple mode writes v as it is. Stake mode writes the line's whole amount, so 5 per bet
    // with a count of 3 stores "15".
    if (multiple)
        line->graduationCount = std::to_string(v);
    else
        line->bettingAmount = std::to_string(saturatingMul(kb_integerValue(line->bettingCount), v));
}

bool KBStakeRow::add(KBShareZDModel& copy, size_t row) {
    lessDark = true;
    store(copy, row, saturatingAdd(kb_integerValue(value), 1));
    return true;
}

bool KBStakeRow::less(KBShareZDModel& copy, size_t row) {
    const int64_t v = kb_integerValue(value);
    // A step down can reach 1 but not go below it. The refusal leaves the copy alone, and the next
    // add() makes the button dark again.
    if (v <= 1) {
        lessDark = false;
        return false;
    }
    lessDark = true;
    store(copy, row, v - 1);
    return true;
}

bool KBStakeRow::pickUnit(KBShareZDModel& copy, size_t row, Unit u) {
    unit = u;
    // Changes the unit only; the amount follows when kb_recount runs with "2".
    if (KBShareZDItemModel* line = lineAt(copy, row)) line->bettingUnit = kb_unitText(u);
    return true;
}

JsonValue kb_bettingLines(const KBShareZDModel& slip) {
    JsonValue lines = JsonValue::array();
    for (const KBShareZDItemModel& l : slip.itemDatas) {
        JsonValue o = JsonValue::object();
        auto put = [&](const char* key, const KBText& v) {
            if (v) o[key] = *v;
        };
        put("lotteryCode", l.lotteryCode);
        put("playDetailCode", l.playDetailCode);
        put("bettingNumber", l.bettingNumber);
        put("bettingCount", l.bettingCount);
        put("bettingAmount", l.bettingAmount);
        o["bettingPoint"] = "-1";
        put("bettingUnit", l.bettingUnit);
        put("bettingIssue", l.bettingIssue);
        put("graduationCount", l.graduationCount);
        lines.push_back(std::move(o));
    }
    return lines;
}

JsonValue kb_bettingParameters(const KBShareZDModel& slip) {
    // The lines travel as one text inside the form field. The replace handler substitutes invalid
    // UTF-8, where the default one would throw.
    return JsonValue{{"bettingData", kb_bettingLines(slip).dump(
                                         -1, ' ', false, JsonValue::error_handler_t::replace)}};
}
