/*
 * Keeps money calls from going out with an empty or unfilled record id.
 */
#include "modules/money/Model/KBMoneyRequests.h"

bool kb_moneyRecordIdUsable(const std::string& recordId) {
    return !recordId.empty() && recordId != kKBRecordIdPlaceholder;
}
