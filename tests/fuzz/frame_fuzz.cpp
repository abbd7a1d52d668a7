// Push frames from the service turned into message records and display
// messages: conversion never crashes, whatever the frame holds (deep content
// JSON, fields of the wrong type, unknown kinds).
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char home[] = "/tmp/frame-fuzz-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    ::setenv("PHONECLIENT_HOME", home, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    Ref<KBMsgListItemModel> record = KBMsgListItemModel::configJson(text);
    if (!record) return 0;
    if (record->msg) (void)KBConverterModel::cofigJson(*record->msg);
    const std::string room = record->chatroom.value_or("1000000110000002");
    for (int64_t type : {1, 2})
        (void)KBChatinfoData::cofigMessageForModel(*record, KBChatRoomInfo{room, type});
    return 0;
}
