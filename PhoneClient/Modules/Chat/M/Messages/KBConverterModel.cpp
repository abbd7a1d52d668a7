#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"

#include "Vessa/JSON/JSON.h"

JsonValue KBConverterModel::keyMapperDictionary() const {
    return JsonValue{{"hid", "id"}, {"operatorDic", "operator"}};
}

Ref<KBConverterModel> KBConverterModel::cofigJsonDic(const JsonValue& dict) {
    if (!dict.is_object()) return nullptr;
    return RXJSONModel::modelWithDictionary<KBConverterModel>(dict);
}

Ref<KBConverterModel> KBConverterModel::cofigJson(const std::string& text) {
    auto parsed = JSON::parse(text);
    if (!parsed) return nullptr;
    return cofigJsonDic(*parsed);
}

Ref<KBGroupInfo> KBGroupInfo::cofigJsonDic(const JsonValue& dict) {
    if (!dict.is_object()) return nullptr;
    return RXJSONModel::modelWithDictionary<KBGroupInfo>(dict);
}

Ref<KBConverterMessage> KBConverterMessage::shared() {
    static const Ref<KBConverterMessage> instance = alloc<KBConverterMessage>();
    return instance;
}
