#include "PhoneClient/Modules/Chat/M/Store/BGRecordBaseColumns.h"

#include <mutex>

#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

namespace chat::store {
namespace {

// The description column is part of the layout, but nothing reads it back
// and a record's description here is its class name and heap address:
// writing that into every row would store meaningless text (and addresses)
// on disk, so the column stays NULL.
BGExtraColumn descriptionColumn() {
    BGExtraColumn c;
    c.name = "description";
    c.kind = FieldKind::String;
    return c;
}

}  // namespace

BGExtraColumn bgListEntriesColumn(const ClassInfo* fallback) {
    BGExtraColumn c;
    c.name = "allItems";
    c.kind = FieldKind::RecordArray;
    c.encode = [](const NSObject& record, const NSDateFormatter& dates,
                  bool& ok) -> std::optional<BGSqlValue> {
        auto* list = dynamic_cast<const RXEditableListModel*>(&record);
        if (!list) return std::nullopt;
        std::vector<const NSObject*> items;
        for (const auto& item : list->allItems()) {
            if (auto* obj = dynamic_cast<const NSObject*>(item.get())) items.push_back(obj);
        }
        return bgEncodeRecords(items, dates, ok);
    };
    c.decode = [fallback](NSObject& record, const BGSqlValue& value, const NSDateFormatter& dates) {
        auto* list = dynamic_cast<RXEditableListModel*>(&record);
        auto* text = std::get_if<std::string>(&value);
        if (!list || !text) return false;
        std::vector<RXListItemRef> items;
        for (auto& obj : bgDecodeRecords(*text, RXJSONModel::classInfo(), fallback, dates)) {
            if (auto item = std::dynamic_pointer_cast<RXEditableListItem>(obj)) {
                items.push_back(std::move(item));
            }
        }
        list->setAllItems(std::move(items));
        return true;
    };
    return c;
}

void bgDeclareRecordBaseColumns() {
    static std::once_flag once;
    std::call_once(once, [] {
        bgDeclareExtraColumns(RXEditableListModel::classInfo(), {bgListEntriesColumn(nullptr)});
        bgDeclareExtraColumns(RXJSONModel::classInfo(), {descriptionColumn()});
    });
}

}  // namespace chat::store
