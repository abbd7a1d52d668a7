/*
 * Checks that helpers which refer to objects weakly stop giving them out once the last strong
 * reference is gone, and that retained associations keep them alive. The tests make an Item, reach
 * it through a package, a proxy or a key on an owner, then drop their own reference and look
 * again. A Weak handle shows whether an object has died without keeping it alive itself. Dead or
 * null inputs are expected to give null, zero, an empty string or no value.
 */
#include "Vessa/Object/ObjectHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "Testing/Harness.h"
#include "Vessa/Object/VSAWeakPackage.h"
#include "Vessa/Object/VSAWeakProxy.h"

namespace {

class Item : public NSObject {
    PF_CLASS(Item, NSObject)
  public:
    int count = 0;
    int bump(int by) { return count += by; }
    std::string description() const override { return "item"; }
};
// Shares NSObject with Item but is not in its class chain, so casts and kind checks against it
// must fail.
class Unrelated : public NSObject {
    PF_CLASS(Unrelated, NSObject)
};

class ObjectHelpersTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(ObjectHelpersTest, WeakPackageReadsTheObjectOnlyWhileItLives) {
    auto item = alloc<Item>();
    auto box = VSAWeakPackage::package(item);
    EXPECT_EQ(box->value(), item);
    EXPECT_EQ(box->valueAs<Item>(), item);
    EXPECT_EQ(box->valueAs<Unrelated>(), nullptr);
    EXPECT_EQ(box->description(), "item");
    item.reset();
    EXPECT_EQ(box->value(), nullptr);
    EXPECT_EQ(box->description(), "");
    EXPECT_EQ(VSAWeakPackage::package(Ref<Item>())->value(), nullptr);
}

TEST_F(ObjectHelpersTest, WeakProxyForwardsWhileTheTargetLivesAndAnswersZeroAfter) {
    auto item = alloc<Item>();
    auto proxy = VSAWeakProxy<Item>::proxy(item);
    EXPECT_TRUE(proxy->isProxy());
    EXPECT_EQ(proxy->call(&Item::bump, 2), 2);
    proxy->call([](Item& i) { i.count += 10; });
    // 2 from bump plus 10 from the closure: both forms of call change the target itself, not a
    // copy.
    EXPECT_EQ(item->count, 12);
    EXPECT_TRUE(proxy->isKindOfClass(NSObject::classInfo()));
    EXPECT_TRUE(proxy->isMemberOfClass(Item::classInfo()));
    EXPECT_FALSE(proxy->isKindOfClass(Unrelated::classInfo()));
    EXPECT_EQ(proxy->objcClass(), &Item::classInfo());
    EXPECT_EQ(proxy->superclass(), &NSObject::classInfo());
    EXPECT_TRUE(proxy->isEqual(item.get()));
    EXPECT_EQ(proxy->hash(), item->hash());
    EXPECT_EQ(proxy->description(), "item");

    item.reset();
    EXPECT_EQ(proxy->target(), nullptr);
    EXPECT_EQ(proxy->call(&Item::bump, 2), 0);
    bool called = false;
    proxy->call([&](Item&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(proxy->isKindOfClass(NSObject::classInfo()));
    EXPECT_EQ(proxy->objcClass(), nullptr);
    EXPECT_EQ(proxy->description(), "");
}

TEST_F(ObjectHelpersTest, DecorateCallsTheClosureAndReturnsTheReceiver) {
    auto item = alloc<Item>();
    auto same = tov_decorate<Item>(item, [](const Ref<Item>& i) { i->count = 5; });
    EXPECT_EQ(same, item);
    EXPECT_EQ(item->count, 5);
    // A null closure is skipped and the receiver still comes back, so count stays 5.
    EXPECT_EQ(tov_decorate<Item>(item, nullptr), item);
    EXPECT_EQ(item->count, 5);
    // With a null receiver the closure must not run; FAIL() inside it would fail the test.
    EXPECT_EQ(tov_decorate<Item>(nullptr, [](const Ref<Item>&) { FAIL(); }), nullptr);
}

TEST_F(ObjectHelpersTest, AssociatedValuesRetainedOrWeak) {
    // All three hold 0, so entries are told apart by the address of the key and not by its value.
    // Static storage keeps those addresses fixed.
    static const char kFormatter = 0, kCalendar = 0, kText = 0;
    auto owner = alloc<Item>();

    auto kept = alloc<Item>();
    Weak<Item> weakKept = kept;
    kbt_setObject(owner, kept, &kFormatter, true);
    auto notKept = alloc<Item>();
    Weak<Item> weakNotKept = notKept;
    kbt_setObject(owner, notKept, &kCalendar, false);
    kbt_setObject(owner, std::any(std::string("v")), &kText, true);

    auto read = [&](const void* key) {
        auto v = kbt_objectWithAssociatedKey(owner, key);
        // any_cast matches the exact type, so an associated Item has to come back as
        // Ref<NSObject>, not Ref<Item>. Other contents read as null.
        auto* o = std::any_cast<Ref<NSObject>>(&v);
        return o ? *o : nullptr;
    };
    EXPECT_EQ(read(&kFormatter), kept);
    EXPECT_EQ(read(&kCalendar), notKept);
    EXPECT_EQ(std::any_cast<std::string>(kbt_objectWithAssociatedKey(owner, &kText)), "v");

    kept.reset();
    notKept.reset();
    EXPECT_FALSE(weakKept.expired());  // retained by the owner
    EXPECT_TRUE(weakNotKept.expired());
    EXPECT_EQ(read(&kCalendar), nullptr);  // never a dangling reference

    kbt_setObject(owner, std::any(), &kText, true);  // nothing removes
    EXPECT_FALSE(kbt_objectWithAssociatedKey(owner, &kText).has_value());
    // A null reference clears the entry just as an empty any does. The owner held the last
    // reference to this object, so it dies here.
    kbt_setObject(owner, Ref<Item>(), &kFormatter, true);
    EXPECT_TRUE(weakKept.expired());

    kbt_setObject(nullptr, std::any(1), &kText, true);  // a null receiver does nothing
    EXPECT_FALSE(kbt_objectWithAssociatedKey(nullptr, &kText).has_value());
}

TEST_F(ObjectHelpersTest, RetainedValueLivesAsLongAsTheOwner) {
    static const char kKey = 0;
    auto value = alloc<Item>();
    Weak<Item> weak = value;
    {
        // The inner scope ends the owner's life while the weak handle outside it can still be
        // checked.
        auto owner = alloc<Item>();
        kbt_setObject(owner, value, &kKey, true);
        value.reset();
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

}  // namespace
