/*
 * Checks a red packet or transfer draft against the user's limits and builds the texts shown
 * around it. Both checks first require complete limits, then a usable amount of at least one yuan,
 * and then hand the debit in cents to limitChecks. The first failure wins, so the order of the
 * tests decides which message the user sees. Nothing is stored between calls; each answer depends
 * on the arguments alone.
 */
#include "modules/money/Model/KBMoneyChecks.h"

#include <algorithm>

#include "Foundation/NSStringUtil.h"
#include "modules/money/Model/KBMoneyAmount.h"

namespace {
// Counted in UTF-16 units; a greeting of exactly 20 still passes.
constexpr int64_t kGreetingMax = 20;

std::optional<int64_t> countOf(const std::string& text) {
    // An empty field is acceptable while typing but is no count, hence the separate test.
    if (text.empty() || !kb_countTextAcceptable(text)) return std::nullopt;
    return std::stoll(text);
}

bool normalGroup(const KBRedPacketDraft& d) {
    return d.group && d.styleType == 1;
}

// The checks both kinds share, on the debit.
std::optional<std::string> limitChecks(int64_t debit, const KBQueryConfigDataModel& l,
                                       const char* maxText, const char* countText,
                                       const char* dayText) {
    // The limits are dereferenced without a test, so callers must have seen complete() return
    // true.
    if (debit > *l.amount) return std::string("超过了余额");
    if (debit > *l.maxAmount) return std::string(maxText) + kb_moneyPlain(*l.maxAmount) + " 元";
    // This send would be one more, so having used 10 of 10 already refuses it.
    if (*l.dayLimitSendCount >= *l.dayLimitCount)
        return std::string(countText) + std::to_string(*l.dayLimitCount) + "  次，已超限制";
    // With a day limit of 100000 cents, 95000 sent and a debit of 6000, the sum 101000 is too much
    // and the text offers 50 yuan. The max keeps the remainder at 0 when more than the limit was
    // already sent.
    if (*l.dayLimitSendAmount + debit > *l.dayLimitAmount) {
        const int64_t left = std::max<int64_t>(0, *l.dayLimitAmount - *l.dayLimitSendAmount);
        return std::string(dayText) + kb_moneyPlain(*l.dayLimitAmount) + "元 你还可发" +
               kb_moneyPlain(left) + " 元";
    }
    return std::nullopt;
}
}  // namespace

std::optional<int64_t> kb_redPacketDebit(const KBRedPacketDraft& draft) {
    auto cents = kb_centsOfText(draft.amountText);
    if (!cents) return std::nullopt;
    // Outside a normal group packet the typed amount is the whole debit, and the count is not
    // looked at.
    if (!normalGroup(draft)) return cents;
    auto n = countOf(draft.countText);
    if (!n) return std::nullopt;
    // 8.80 for 5 people is 880 * 5 = 4400 cents. The largest texts give about 1e17, which int64_t
    // holds.
    return *cents * *n;
}

std::optional<std::string> kb_redPacketCheck(const KBRedPacketDraft& draft,
                                             const KBQueryConfigDataModel& limits) {
    if (!limits.complete()) return std::string("数据异常 请检查");
    if (kb_canonicalAmountText(draft.amountText).empty()) return std::string("金额不能为空");
    auto cents = kb_centsOfText(draft.amountText);
    // Text that does not parse gets the same message as an amount below 100 cents.
    if (!cents || *cents < 100) return std::string("金额不能小于1元");
    if (draft.group) {
        if (draft.countText.empty()) return std::string("红包个数不能为空");
        auto n = countOf(draft.countText);
        if (!n || *n <= 1) return std::string("红包个数大于1");
    }
    // The debit has a value here: the amount parsed above, and so did the count for a group.
    if (auto failed = limitChecks(*kb_redPacketDebit(draft), limits, "单次红包金额不允许大于",
                                  "你每日可发红包次数为", "每日累计红包金额不可超过"))
        return failed;
    if (static_cast<int64_t>(utf16Length(draft.greeting)) > kGreetingMax)
        return std::string("红包提示文字不能大于20");
    return std::nullopt;
}

std::optional<std::string> kb_transferCheck(const std::string& amountText,
                                            const KBQueryConfigDataModel& limits) {
    if (!limits.complete()) return std::string("数据异常 请检查");
    if (kb_canonicalAmountText(amountText).empty()) return std::string("金额不能为空");
    auto cents = kb_centsOfText(amountText);
    if (!cents || *cents < 100) return std::string("金额不能小于1元");
    return limitChecks(*cents, limits, "单次转账金额不允许大于", "你每日可转账次数为",
                       "每日累计转账金额不可超过");
}

std::optional<std::string> kb_amountRule(const std::string& amountText,
                                         const KBQueryConfigDataModel& limits) {
    auto cents = kb_centsOfText(amountText);
    // Only these two limits are needed, so the rule works even when complete() would be false. An
    // amount within maxAmount but above the balance is kept here and refused later by limitChecks.
    if (!cents || !limits.maxAmount || !limits.amount) return std::nullopt;
    if (*cents <= *limits.maxAmount) return std::nullopt;
    return kb_moneyPlain(*cents > *limits.amount ? *limits.amount : *limits.maxAmount);
}

std::string kb_redPacketPopupSubtitle(const KBRedPacketDraft& draft) {
    // One-to-one packets count as normal whatever styleType holds.
    const int64_t style = draft.group ? draft.styleType : 1;
    if (style == 1) return "普通红包";
    if (style == 2) return "手气红包";
    return "群红包";
}

std::string kb_redPacketPopupAmount(const KBRedPacketDraft& draft) {
    // A normal group packet shows the total for all receivers, such as "44.00" for 8.80 times 5.
    // Without a usable count it falls back to the typed amount.
    if (normalGroup(draft))
        if (auto debit = kb_redPacketDebit(draft)) return kb_moneyTwoDecimals(*debit);
    return kb_canonicalAmountText(draft.amountText);
}

std::pair<std::string, std::string> kb_redPacketStyleLine(int64_t styleType) {
    // The link names the style a tap would switch to, so it is the opposite of the prefix. Any
    // value other than 2 reads as normal.
    if (styleType == 2) return {"当前为拼手气红包, ", "改为普通红包"};
    return {"当前为普通红包, ", "改为拼手气红包"};
}
