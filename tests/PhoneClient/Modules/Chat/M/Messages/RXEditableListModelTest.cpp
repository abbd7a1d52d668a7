/*
 * Tests the editable list that keeps entries by their uniqueID, using KBMsgListItemModel as the
 * entry type. Small tables check where add, append, replace and remove leave an entry, with dump()
 * turning the whole list into text for comparison. The last test runs thousands of pseudo-random
 * edits and compares each lookup with a plain scan. That matters because callers may also change
 * the vector behind allItems(), or the key of a listed entry, without going through the edit
 * methods, and lookups must still find the first match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

namespace {

// The text tells apart entries with equal ids, and a nullopt id makes an entry without a key.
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
        // A missing id is printed as "nil", so an entry without a key is visible in the expected
        // lists.
        out.push_back(m->msg_id.value_or("nil") + ":" + m->msg.value_or(""));
    }
    return out;
}

// Fills the list directly through allItems(), so the starting state does not rely on the methods
// being tested. Every entry has the text "old"; a "new" in a result shows which object was put in.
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
    // The list starts as a, b, c, d, e. Replacing "d" puts the new object in the fourth place,
    // while adding "e" removes the old entry and puts the new one first. A replace that finds no
    // match, whether the key is absent or nil, inserts at the front, so replace can make the list
    // longer. Remove compares keys, not objects.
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
        // A new list for each row, because the operations change it.
        auto list = listOf({"a", "b", "c", "d", "e"});
        ((*list).*c.op)(item(c.key, "new"));
        EXPECT_EQ(dump(*list), c.expected);
    }
}

TEST(RXEditableListModelTest, LookupFindsTheStoredEntryAndNilKeysMatchNothing) {
    // The entry without a key stands first, so a lookup that treated two missing keys as equal
    // would return it.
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
    // Neither the lookups nor the nil replace may have added or removed anything.
    EXPECT_EQ(list->allItems().size(), 3u);
}

TEST(RXEditableListModelTest, ItemListIsNeverAbsentNorMapped) {
    auto list = alloc<RXEditableListModel>();
    list->setAllItems({});
    EXPECT_TRUE(list->allItems().empty());
    list->allItems().push_back(item("1"));
    list->removeAllItems();
    EXPECT_TRUE(list->allItems().empty());

    // A message record is itself such a list and has its own allItems. The nested entries must not
    // reach its dictionary, which holds just the fields that were set.
    auto record = item("5", "hi");
    record->allItems().push_back(item("9"));
    JsonValue json = record->toDictionary();
    EXPECT_FALSE(json.contains("allItems"));
    EXPECT_EQ(json, (JsonValue{{"msg_id", "5"}, {"msg", "hi"}}));
}

}  // namespace

namespace {

// The list's answers against a plain scan of the same entries, over a long
// mixed run of edits, lookups, changes made through allItems (appends of
// duplicates, sorting, erasing) and entries whose key changes after they
// were listed: the key map must never answer what a scan would not.
TEST(RXEditableListModelTest, KeyedLookupsAgreeWithAScanThroughEveryKindOfChange) {
    auto list = alloc<RXEditableListModel>();
    // The reference answer: the first entry in array order with this key, skipping empty
    // references and entries without a key.
    const auto scan = [&](const std::string& key) -> RXListItemRef {
        for (const auto& e : list->allItems()) {
            auto id = e ? e->uniqueID() : std::nullopt;
            if (id && *id == key) return e;
        }
        return nullptr;
    };
    // A fixed seed makes each run identical, so the step number in a failure message is enough to
    // reproduce it.
    uint32_t seed = 12345;
    const auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of this kind of generator repeat after short
        // periods. n must not be 0, as it is the divisor.
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 4000; ++step) {
        // Just 40 possible keys, so the steps hit existing entries and create duplicates often.
        const std::string key = std::to_string(next(40));
        auto fresh = item(key, "v" + std::to_string(step));
        // next(9) gives 0 to 8. The value 8 reaches the default branch, a step without an edit
        // that only looks up.
        switch (next(9)) {
            case 0:
                list->addItem(fresh);
                break;
            case 1:
                list->appendItem(fresh);
                break;
            case 2:
                list->replaceItem(fresh);
                break;
            case 3:
                list->removeItem(fresh);
                break;
            case 4:
                list->allItems().push_back(fresh);
                break;  // may duplicate a key
            case 5: {
                auto& items = list->allItems();
                std::reverse(items.begin(), items.end());
                break;
            }
            case 6: {
                auto& items = list->allItems();
                // The test for an empty list also guards next(), which would otherwise divide by
                // zero.
                if (!items.empty()) items.erase(items.begin() + next(uint32_t(items.size())));
                break;
            }
            case 7: {
                // A listed entry takes another key.
                const auto& items = std::as_const(*list).allItems();
                if (!items.empty()) {
                    auto m = std::dynamic_pointer_cast<KBMsgListItemModel>(
                        items[next(uint32_t(items.size()))]);
                    m->msg_id = std::to_string(next(40));
                }
                break;
            }
            default:
                break;
        }
        // Compares references, so with duplicates the lookup has to return the first of them, not
        // just some entry with the right key. Keys that are not listed must give null on both
        // sides.
        for (int probe = 0; probe < 3; ++probe) {
            const std::string asked = std::to_string(next(40));
            ASSERT_EQ(list->isAlreadyInList(item(asked)), scan(asked))
                << "step " << step << ", key " << asked;
        }
    }
}

}  // namespace
