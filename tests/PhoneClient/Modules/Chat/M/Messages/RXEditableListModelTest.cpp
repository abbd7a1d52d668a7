#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

namespace {

Ref<KBMsgListItemModel> item(std::optional<std::string> id, std::string text = "") {
    auto m = alloc<KBMsgListItemModel>();
    m->msg_id = std::move(id);
    m->msg = std::move(text);
    return m;
}

// The list as "id:text" entries, to compare whole states at once.
std::vector<std::string> dump(const RXEditableListModel& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.allItems()) {
        auto m = std::dynamic_pointer_cast<KBMsgListItemModel>(entry);
        out.push_back(m->msg_id.value_or("nil") + ":" + m->msg.value_or(""));
    }
    return out;
}

Ref<RXEditableListModel> listOf(std::initializer_list<const char*> ids) {
    auto list = alloc<RXEditableListModel>();
    for (const char* id : ids) list->allItems().push_back(item(std::string(id), "old"));
    return list;
}

TEST(RXEditableListModelTest, EditOperationsKeepOneEntryPerKey) {
    using Op = void (RXEditableListModel::*)(const RXListItemRef&);
    struct Case {
        const char* name;
        Op op;
        std::optional<std::string> key;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"replace keeps the place",
         &RXEditableListModel::replaceItem,
         "d",
         {"a:old", "b:old", "c:old", "d:new", "e:old"}},
        {"replace of an absent key goes to the front",
         &RXEditableListModel::replaceItem,
         "z",
         {"z:new", "a:old", "b:old", "c:old", "d:old", "e:old"}},
        {"add moves the key to the front",
         &RXEditableListModel::addItem,
         "e",
         {"e:new", "a:old", "b:old", "c:old", "d:old"}},
        {"append moves the key to the end",
         &RXEditableListModel::appendItem,
         "a",
         {"b:old", "c:old", "d:old", "e:old", "a:new"}},
        {"remove by another object with the same key",
         &RXEditableListModel::removeItem,
         "c",
         {"a:old", "b:old", "d:old", "e:old"}},
        {"remove of an absent key changes nothing",
         &RXEditableListModel::removeItem,
         "z",
         {"a:old", "b:old", "c:old", "d:old", "e:old"}},
        {"replace with a nil key inserts at the front",
         &RXEditableListModel::replaceItem,
         std::nullopt,
         {"nil:new", "a:old", "b:old", "c:old", "d:old", "e:old"}},
        {"remove with a nil key removes nothing",
         &RXEditableListModel::removeItem,
         std::nullopt,
         {"a:old", "b:old", "c:old", "d:old", "e:old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = listOf({"a", "b", "c", "d", "e"});
        ((*list).*c.op)(item(c.key, "new"));
        EXPECT_EQ(dump(*list), c.expected);
    }
}

TEST(RXEditableListModelTest, LookupFindsTheStoredEntryAndNilKeysMatchNothing) {
    auto list = alloc<RXEditableListModel>();
    auto stored = item("7", "stored");
    list->allItems().push_back(item(std::nullopt, "keyless"));
    list->allItems().push_back(stored);
    list->allItems().push_back(item("7", "later duplicate"));
    EXPECT_EQ(list->isAlreadyInList(item("7")), stored);  // first in array order
    EXPECT_EQ(list->isAlreadyInList(item(std::nullopt)), nullptr);
    EXPECT_EQ(list->isAlreadyInList(item("07")), nullptr);  // exact text, not numeric
    list->isAlreadyInList(nullptr);
    list->replaceItem(nullptr);  // nil does nothing
    EXPECT_EQ(list->allItems().size(), 3u);
}

TEST(RXEditableListModelTest, ItemListIsNeverAbsentNorMapped) {
    auto list = alloc<RXEditableListModel>();
    list->setAllItems({});
    EXPECT_TRUE(list->allItems().empty());
    list->allItems().push_back(item("1"));
    list->removeAllItems();
    EXPECT_TRUE(list->allItems().empty());

    auto record = item("5", "hi");
    record->allItems().push_back(item("9"));
    JsonValue json = record->toDictionary();
    EXPECT_FALSE(json.contains("allItems"));
    EXPECT_EQ(json, (JsonValue{{"msg_id", "5"}, {"msg", "hi"}}));
}

}  // namespace
