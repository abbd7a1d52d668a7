/*
 * Registers `user_id` as the members' unique store key, once per process however many threads
 * call.
 */
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"

#include <mutex>

#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

void ZVGroupItemsDatModel::declareStoreKeys() {
    static std::once_flag once;
    std::call_once(once, [] { chat::store::bgDeclareKeys(classInfo(), {{uniqueField()}, {}}); });
}
