// Records whose nested records are stored under their class name read back
// whole as the first thing a process does: no object of those classes was
// made and nothing registered them by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "Core/Runtime.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

using namespace chat::store;

// A field declared as the base holding a subclass: only the stored class
// name says which one to build.
class Pet : public NSObject {
    PF_CLASS(Pet, NSObject)
  public:
    std::string name;
    PF_FIELDS(Pet, (name))
};
class Parrot : public Pet {
    PF_CLASS(Parrot, Pet)
  public:
    int64_t words = 0;
    PF_FIELDS(Parrot, (words))
};
class Keeper : public NSObject {
    PF_CLASS(Keeper, NSObject)
  public:
    std::string key;
    Ref<Pet> pet;
    std::vector<Ref<Pet>> pets;
    PF_FIELDS(Keeper, (key)(pet)(pets))
};

void registerPetClasses() {
    PF_REGISTER_CLASS(Pet);
    PF_REGISTER_CLASS(Parrot);
    PF_REGISTER_CLASS(Keeper);
}

Ref<ZVGroupListArarryModel> groupsReply() {
    auto reply = alloc<ZVGroupListArarryModel>();
    reply->s = "1";
    for (auto id : {"g-1", "g-2"}) {
        auto g = alloc<ZVGroupListModel>();
        g->group_id = id;
        g->group_name = std::string("群") + id;
        g->role = "3";
        reply->dataAr.push_back(g);
    }
    return reply;
}

class RecordsByNameTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;

    // What a new process knows: no class looked up or registered yet.
    static void forgetClasses() { platform::testing::resetClassRegistryForTest(); }
};

TEST_F(RecordsByNameTest, CachedReplyWithNestedRecordsReadsBackFirstThing) {
    JTCache::sharedCache()->setObject(groupsReply(), JTCacheKeys::kGruopListDataKey);
    platform::Runtime::current().clear();  // forget the shared cache and its memory
    forgetClasses();

    auto back = JTCache::sharedCache()
                    ->objectForKey(JTCacheKeys::kGruopListDataKey)
                    .recordAs<ZVGroupListArarryModel>();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isMemberOfClass(ZVGroupListArarryModel::classInfo()));
    ASSERT_EQ(back->dataAr.size(), 2u);
    EXPECT_TRUE(back->dataAr[1]->isMemberOfClass(ZVGroupListModel::classInfo()));
    EXPECT_EQ(back->dataAr[1]->group_id, "g-2");
    EXPECT_EQ(back->dataAr[1]->group_name, "群g-2");
    EXPECT_EQ(back->dataAr[1]->role, "3");
}

TEST_F(RecordsByNameTest, StoredSubclassInABaseFieldReadsBackFirstThing) {
    platform::addClassRegistrar(&registerPetClasses);
    bgDeclareKeys(Keeper::classInfo(), {{"key"}, {}});
    auto store = BGStore::open(BGStore::defaultPath());
    ASSERT_TRUE(store);
    auto keeper = alloc<Keeper>();
    keeper->key = "k";
    auto parrot = alloc<Parrot>();
    parrot->name = "polly";
    parrot->words = 12;
    keeper->pet = parrot;
    keeper->pets = {alloc<Pet>(), parrot};
    ASSERT_TRUE(store->save("keepers", keeper.get()));
    forgetClasses();

    auto rows = store->query("keepers", Keeper::classInfo());
    ASSERT_EQ(rows.size(), 1u);
    auto back = std::dynamic_pointer_cast<Keeper>(rows[0].record);
    ASSERT_TRUE(back && back->pet);
    auto backParrot = std::dynamic_pointer_cast<Parrot>(back->pet);
    ASSERT_TRUE(backParrot) << back->pet->objcClass().name();
    EXPECT_EQ(backParrot->words, 12);
    EXPECT_EQ(backParrot->name, "polly");
    ASSERT_EQ(back->pets.size(), 2u);
    EXPECT_TRUE(back->pets[0]->isMemberOfClass(Pet::classInfo()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Parrot>(back->pets[1]));
}

}  // namespace
