#pragma once
// What the send screens decide before they ask for the pay password: the
// checks of a red packet and of a transfer against the limits reply, the
// amount rule that rewrites the amount field while typing, and the texts of
// the pay popup. Every comparison is in cents; the debit of a normal group
// red packet is the amount of one packet times the count.
#include <cstdint>
#include <optional>
#include <string>

#include "modules/money/Model/KBMoneyRecords.h"

struct KBRedPacketDraft {
    std::string amountText;  // as the amount field holds it
    bool group = false;
    int64_t styleType = 1;  // 1 normal, 2 lucky; always 1 one-to-one
    std::string countText;  // group only
    std::string greeting;   // as typed
};

// What the send takes from the balance in cents, or nullopt for an amount or
// count that is not usable.
std::optional<int64_t> kb_redPacketDebit(const KBRedPacketDraft& draft);
// The first failing check's banner text, or nullopt when the red packet may
// go on to the pay password. `limits` must be complete.
std::optional<std::string> kb_redPacketCheck(const KBRedPacketDraft& draft,
                                             const KBQueryConfigDataModel& limits);
// The same for a transfer of `amountText`.
std::optional<std::string> kb_transferCheck(const std::string& amountText,
                                            const KBQueryConfigDataModel& limits);
// The amount rule: the text the amount field takes instead of `amountText`
// when the amount passes "maxAmount" (the balance when it passes that too,
// else "maxAmount", each in its plain form); nullopt to keep it.
std::optional<std::string> kb_amountRule(const std::string& amountText,
                                         const KBQueryConfigDataModel& limits);
// The pay popup's subtitle and amount for a red packet.
std::string kb_redPacketPopupSubtitle(const KBRedPacketDraft& draft);
std::string kb_redPacketPopupAmount(const KBRedPacketDraft& draft);
// The style line of a group red packet: the prefix and the link.
std::pair<std::string, std::string> kb_redPacketStyleLine(int64_t styleType);
