/*
 * Exercises the class tree that PF_CLASS builds: names, superclass links, lookup by name, kind
 * tests, selector answers and weak references. A small family of classes is registered before each
 * test and then created either through alloc or through the factory of a ClassInfo found by name.
 * The static_asserts pin the compile-time side, namely which classes alloc accepts and that none
 * of those checked can be constructed directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Core/NSObject.h"
#include "Core/Registration.h"
#include "CoreTestSupport.h"

namespace {

class Animal : public NSObject {
    PF_CLASS(Animal, NSObject, PF_RESPONDS("speak"))
};
class Dog : public Animal {
    PF_CLASS(Dog, Animal, PF_RESPONDS("fetch", "tableView:commitEditingStyle:forRowAtIndexPath:"))
};
// Declares no selectors, so whatever it answers to is inherited from Dog and Animal.
class Puppy : public Dog {
    PF_CLASS(Puppy, Dog)
};
// No factory: abstract classes cannot be made by name.
class Shape : public NSObject {
    PF_CLASS(Shape, NSObject)
  public:
    virtual double area() const = 0;
};

// Takes its name at construction and looks for its owner there, before any
// owner exists.
class Named : public NSObject {
    PF_CLASS(Named, NSObject)
  public:
    // weakFrom runs in the initialiser list, before alloc has handed the object to a Ref, so it
    // stores an empty reference that stays empty afterwards.
    explicit Named(std::string name) : name_(std::move(name)), ownerDuringInit_(weakFrom(this)) {}
    const std::string& name() const { return name_; }
    const Weak<Named>& ownerDuringInit() const { return ownerDuringInit_; }

  private:
    std::string name_;
    Weak<Named> ownerDuringInit_;
};

// Objects come only from alloc: a class of the tree cannot be made on the
// stack, with new or with make_shared, so weakFrom always finds an owner.
static_assert(!std::is_default_constructible_v<NSObject>);
static_assert(!std::is_default_constructible_v<Dog>);
// The string constructor is public, yet the class is still abstract, so only alloc can reach it.
static_assert(!std::is_constructible_v<Named, std::string>);
// A concrete class of the tree is abstract too, which means alloc has to instantiate a type
// derived from it. The tests below check that this derived type never shows in names or
// membership.
static_assert(std::is_abstract_v<Puppy>);
static_assert(platform::detail::allocatable<NSObject>);
static_assert(platform::detail::allocatable<Puppy>);
static_assert(platform::detail::allocatable<Named, std::string>);
// There is no default constructor, so alloc needs the name argument.
static_assert(!platform::detail::allocatable<Named>);
// area() is still pure, so no type derived merely for allocation could be instantiated.
static_assert(!platform::detail::allocatable<Shape>);

void registerTestAnimals() {
    PF_REGISTER_CLASS(Animal);
    PF_REGISTER_CLASS(Dog);
    PF_REGISTER_CLASS(Puppy);
    // Registered although it cannot be made: the name is found, but its alloc gives null.
    PF_REGISTER_CLASS(Shape);
}

class Runtime : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registrar has to be added before registerAllClasses, which is what runs it.
        platform::addClassRegistrar(&registerTestAnimals);
        platform::registerAllClasses();
    }
};

TEST_F(Runtime, NamesAreReportedExactlyThroughAnyStaticType) {
    // The static type is deliberately a base, so the name must come from the object and not from
    // the Ref's type.
    Ref<NSObject> asRoot = alloc<Puppy>();
    Ref<Animal> asAnimal = alloc<Dog>();
    EXPECT_EQ(NSStringFromClass(asRoot->objcClass()), "Puppy");
    EXPECT_EQ(NSStringFromClass(asAnimal->objcClass()), "Dog");
    EXPECT_EQ(NSStringFromClass(Puppy::classInfo()), "Puppy");
    EXPECT_EQ(NSStringFromClass(NSObject::classInfo()), "NSObject");
    // Class infos are compared by address, so each class must have exactly one.
    EXPECT_EQ(Puppy::classInfo().superclass(), &Dog::classInfo());

    const std::string d = asRoot->description();
    // rfind with position 0 tests for a prefix; the address after it differs between runs.
    EXPECT_EQ(d.rfind("<Puppy: 0x", 0), 0u) << d;
    EXPECT_EQ(d.back(), '>');
}

TEST_F(Runtime, RegistryFindsKnownNamesOnlyAndMakesInstancesOfThem) {
    struct Case {
        const char* name;
        const ClassInfo* expected;
        bool makesInstance;
    };
    const Case cases[] = {
        {"NSObject", &NSObject::classInfo(), true},
        {"Dog", &Dog::classInfo(), true},
        {"Puppy", &Puppy::classInfo(), true},
        {"Shape", &Shape::classInfo(), false},
        {"Kitten", nullptr, false},
        {"dog", nullptr, false},  // names are case-sensitive
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClassInfo* found = NSClassFromString(c.name);
        EXPECT_EQ(found, c.expected);
        // An unknown name has no class to allocate from.
        if (!found) continue;
        Ref<NSObject> made = found->alloc();
        // A class without a factory answers alloc with null instead of failing, so callers that
        // create by name must check the result.
        EXPECT_EQ(made != nullptr, c.makesInstance);
        if (made) {
            EXPECT_TRUE(made->isMemberOfClass(*found));
        }
    }
}

TEST_F(Runtime, KindAndMemberWalkTheChainUpwardOnly) {
    // The chain is Dog, Animal, NSObject. Kind holds for all three and member only for Dog; Puppy
    // lies below and Shape on another branch, so both fail.
    Ref<NSObject> dog = alloc<Dog>();
    struct Case {
        const ClassInfo* cls;
        bool kind;
        bool member;
    };
    const Case cases[] = {
        {&NSObject::classInfo(), true, false}, {&Animal::classInfo(), true, false},
        {&Dog::classInfo(), true, true},       {&Puppy::classInfo(), false, false},
        {&Shape::classInfo(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls->name()));
        EXPECT_EQ(dog->isKindOfClass(*c.cls), c.kind);
        EXPECT_EQ(dog->isMemberOfClass(*c.cls), c.member);
    }
    EXPECT_TRUE(isKind<Animal>(dog));
    EXPECT_FALSE(isKind<Puppy>(dog));
    // A null reference is of no kind, even its own static type's kind.
    EXPECT_FALSE(isKind<Dog>(Ref<NSObject>()));
    EXPECT_NE(cast<Animal>(dog), nullptr);
    EXPECT_EQ(cast<Puppy>(dog), nullptr);
}

TEST_F(Runtime, RespondsToInheritsDownwardNeverUpwardIncludingRunTimeAdditions) {
    struct Case {
        const ClassInfo* cls;
        const char* sel;
        bool responds;
    };
    auto check = [](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.cls->name()) + " " + c.sel);
            EXPECT_EQ(c.cls->respondsTo(c.sel), c.responds);
        }
    };
    check({
        {&Animal::classInfo(), "speak", true},
        {&Dog::classInfo(), "speak", true},
        {&Puppy::classInfo(), "speak", true},
        {&Animal::classInfo(), "fetch", false},
        {&Dog::classInfo(), "fetch", true},
        {&Puppy::classInfo(), "tableView:commitEditingStyle:forRowAtIndexPath:", true},
        {&NSObject::classInfo(), "speak", false},
    });

    // Answers added at run time reach every instance of the class and its
    // subclasses, old and new, and never the base.
    Ref<NSObject> oldPuppy = alloc<Puppy>();
    const char* added = "viewForZoomingInScrollView:";
    EXPECT_FALSE(oldPuppy->respondsToSelector(added));
    Dog::classInfo().addRespondsTo(added);
    Dog::classInfo().addRespondsTo(added);  // adding twice is harmless
    check({
        {&Dog::classInfo(), added, true},
        {&Puppy::classInfo(), added, true},
        {&Animal::classInfo(), added, false},
        {&NSObject::classInfo(), added, false},
    });
    // This object was made before the addition, so the answer must be looked up through the class
    // at call time rather than fixed at alloc.
    EXPECT_TRUE(oldPuppy->respondsToSelector(added));
    EXPECT_FALSE(alloc<Animal>()->respondsToSelector(added));
}

TEST_F(Runtime, LockOrGivesTheObjectWhileAliveThenTheFallback) {
    auto fallback = alloc<Dog>();
    auto dog = alloc<Dog>();
    Weak<Dog> weak = dog;
    EXPECT_EQ(lockOr(weak, fallback), dog);
    // Drops the only strong reference, which expires weak at once.
    dog.reset();
    EXPECT_EQ(lockOr(weak, fallback), fallback);
    // A null fallback is passed through, so the result may be null.
    EXPECT_EQ(lockOr(weak, Ref<Dog>()), nullptr);
}

TEST_F(Runtime, WeakFromThisIsTypedAndDoesNotOwn) {
    auto dog = alloc<Dog>();
    Weak<Dog> w = weakFrom(dog.get());
    EXPECT_EQ(w.lock(), dog);
    dog.reset();
    EXPECT_TRUE(w.expired());
}

// During construction no owner holds the object yet: weakFrom answers an
// empty reference instead of throwing out of the constructor.
TEST_F(Runtime, WeakFromDuringConstructionIsEmptyAndAllocHidesItsSubclass) {
    // Declared outside the macro, whose statement has a scope of its own, so that the object is
    // still there for the checks below.
    Ref<Named> named;
    ASSERT_NO_THROW(named = alloc<Named>("rex"));
    EXPECT_EQ(named->name(), "rex");
    EXPECT_TRUE(named->ownerDuringInit().expired());
    // Once alloc has returned, the same call finds the owner.
    EXPECT_EQ(weakFrom(named.get()).lock(), named);

    EXPECT_TRUE(named->isMemberOfClass(Named::classInfo()));
    EXPECT_EQ(NSStringFromClass(named->objcClass()), "Named");
    EXPECT_EQ(named->description().rfind("<Named: 0x", 0), 0u);
    EXPECT_FALSE(Named::classInfo().hasFactory());  // no default initialiser
    EXPECT_TRUE(Dog::classInfo().hasFactory());
}

}  // namespace
