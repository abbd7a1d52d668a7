/*
 * Works out where each declared field of a reply is read from: a string entry in the key map wins,
 * otherwise contentInDataField() decides.
 */
#include "Vessa/Networking/Records/RXJSONResponse.h"

#include "Kits/Logging/LogFacade.h"

JsonValue RXJSONResponse::keyMapperDictionary() const {
    return JsonValue{{"s", "s"}, {"m", "m"}, {"r", "r"}, {"t", "t"}};
}

std::string RXJSONResponse::keyForProperty(const std::string& name) const {
    JsonValue map = keyMapperDictionary();
    auto it = map.find(name);
    if (it != map.end() && it->is_string()) return it->get<std::string>();
    // The field "uid" is read from "d.uid", or from plain "uid" when contentInDataField() is
    // false.
    return contentInDataField() ? "d." + name : name;
}

bool RXJSONResponse::propertyIsOptional(const std::string& name) const {
    return name != "s" && name != "m";
}

void RXJSONResponse::validateKeyMapper() const {
    JsonValue map = keyMapperDictionary();
    for (const char* k : {"s", "m", "r", "t"}) {
        if (map.contains(k)) return;
    }
    std::string name(objcClass().name());
    LOG_WARNING("%s 请继承父类的映射表", name.c_str());
}
