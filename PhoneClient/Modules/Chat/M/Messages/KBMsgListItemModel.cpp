#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"

#include "Vessa/JSON/JSON.h"

namespace {

// Whether `j` can fill a field of `kind` at all; anything else is dropped
// so that one odd value does not cost the whole message.
bool fits(FieldKind kind, const JsonValue& j) {
    switch (kind) {
        case FieldKind::String:
            return j.is_string() || j.is_number() || j.is_boolean();
        case FieldKind::Number:
            return j.is_number() || j.is_boolean() || j.is_string();
        default:
            return true;
    }
}

}  // namespace

Ref<KBMsgListItemModel> KBMsgListItemModel::configJsonDic(const JsonValue& dict) {
    if (!dict.is_object()) return nullptr;
    JsonValue clean = dict;
    for (const FieldInfo* f : allFields(classInfo(), FieldOrder::BasesThenOwn)) {
        auto it = clean.find(f->name);
        if (it != clean.end() && !it->is_null() && !fits(f->kind, *it)) clean.erase(it);
    }
    auto model = RXJSONModel::modelWithDictionary<KBMsgListItemModel>(clean);
    if (!model) {
        // A number that cannot become its field (text that is not a number):
        // read those fields as absent too.
        for (const FieldInfo* f : allFields(classInfo(), FieldOrder::BasesThenOwn)) {
            if (f->kind == FieldKind::Number) clean.erase(f->name);
        }
        model = RXJSONModel::modelWithDictionary<KBMsgListItemModel>(clean);
    }
    return model;
}

Ref<KBMsgListItemModel> KBMsgListItemModel::configJson(const std::string& text) {
    auto parsed = JSON::parse(text);
    if (!parsed) return nullptr;
    return configJsonDic(*parsed);
}
