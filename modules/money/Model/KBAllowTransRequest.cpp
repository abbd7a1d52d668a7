/*
 * Decides what a tap on a red-packet or transfer entry leads to, from a server record with the
 * switches of both sides. The payload is parsed on demand, and a part that is not an object
 * becomes null and then an unknown switch. The decision runs through the cases in order and the
 * first match wins.
 */
#include "modules/money/Model/KBAllowTransRequest.h"

namespace {
Ref<KBAllowTransTargetModel> side(const JsonValue& j) {
    if (!j.is_object()) return nullptr;
    return RXJSONModel::modelWithDictionary<KBAllowTransTargetModel>(j);
}

// 1 on, 0 off, anything else neither.
std::optional<bool> switchOf(const Ref<KBAllowTransTargetModel>& s, bool red) {
    if (!s) return std::nullopt;
    const auto& v = red ? s->is_allow_red : s->is_allow_transfer;
    if (v == 1) return true;
    if (v == 0) return false;
    return std::nullopt;
}
}  // namespace

Ref<KBAllowTransTargetModel> KBAllowTransDataModel::selfAllow() const {
    return side(self);
}

Ref<KBAllowTransTargetModel> KBAllowTransDataModel::targetAllow() const {
    return side(target);
}

JsonValue KBAllowTransData::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"d", "d"}});
}

Ref<KBAllowTransDataModel> KBAllowTransData::model() const {
    if (!d.is_object()) return nullptr;
    return RXJSONModel::modelWithDictionary<KBAllowTransDataModel>(d);
}

KBMoneyEntryDecision kb_moneyEntryDecision(const KBAllowTransData* record, KBMoneyEntry entry,
                                           bool group) {
    using A = KBMoneyEntryAction;
    // Only a missing record asks again; a record whose switches cannot be read goes on as unknown.
    if (!record) return {A::AskAgain, ""};
    const bool red = entry == KBMoneyEntry::RedPacket;
    const auto model = record->model();
    const auto own = switchOf(model ? model->selfAllow() : nullptr, red);
    const auto other = switchOf(model ? model->targetAllow() : nullptr, red);
    const std::string s = record->s.value_or(""), m = record->m.value_or("");
    if (group) {
        // Unknown equals neither true nor false, so these comparisons must not be shortened to own
        // or !own. The other side's switch plays no part in a group.
        if (own == true) return {A::Open, ""};
        if (own == false) return {A::OwnOff, ""};
        // A transfer's member chooser opens only on the own switch.
        if (red && !m.empty()) return {A::ShowMessage, m};
        return {A::Nothing, ""};
    }
    if (own == true && other == true) return {A::Open, ""};
    if (!red) {
        // Has to come before the single tests, which would otherwise catch it. With both switches
        // 0 a transfer gives BothOff, while a red packet gives OwnOff below.
        if (own == false && other == false) return {A::BothOff, ""};
        if (own == false) return {A::OwnOff, ""};
        if (other == false) return {A::OtherOff, ""};
        return {A::Nothing, ""};
    }
    if (own == false) return {A::OwnOff, ""};
    if (other == false) return {A::OtherOff, ""};
    // Reached only when neither switch is off and at least one is unknown. For example, s "-1"
    // with m "blacklist" and no payload gives a Notice carrying "blacklist"; another m gives
    // Nothing.
    if (s == "-1" && (m == "blacklist" || m == "noFriend" || m == "blacklisted"))
        return {A::Notice, m};
    return {A::Nothing, ""};
}
