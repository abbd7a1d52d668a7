#include <gtest/gtest.h>

#include <string>

#include "Core/NSObject.h"
#include "Core/Registration.h"
#include "Testing/Harness.h"

namespace {

struct Declared {
    const char* name;
    const char* file;
};

// Every PF_CLASS use of the libraries, listed by the build from their files.
const Declared kDeclared[] = {
#include "AllDeclaredClasses.inc"
};

class ClassRegistryTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    // As in a process that has made no object and looked nothing up yet.
    void SetUp() override { platform::testing::resetClassRegistryForTest(); }
    void TearDown() override { platform::registerAllClasses(); }
};

TEST_F(ClassRegistryTest, EveryDeclaredClassResolvesByItsName) {
    for (const auto& d : kDeclared) {
        const ClassInfo* cls = NSClassFromString(d.name);
        ASSERT_NE(cls, nullptr) << d.name << " (" << d.file << ") is not in any class table";
        EXPECT_EQ(cls->name(), d.name);
        EXPECT_TRUE(cls->isSubclassOf(NSObject::classInfo())) << d.name;
    }
}

// A guard on the list itself: classes of every layer are in it, with their
// place in the hierarchy, and those with a default initialiser can be made
// by name.
TEST_F(ClassRegistryTest, ClassesOfEveryLayerResolveWithTheirSuperclass) {
    struct Case {
        const char* name;
        const char* superclass;
        bool makeable;
    } cases[] = {
        {"NSObject", nullptr, true},
        {"UIView", "UIResponder", true},
        {"UIWindow", "UIView", true},
        {"CALayer", "NSObject", true},
        {"NSTimer", "NSObject", false},
        {"UIImage", "NSObject", true},
        {"NSURLCredential", "NSObject", true},
        {"VSAResult", "NSObject", true},
        {"KBLoginRequest", "RXJSONPostReuqest", true},
        {"KBMsgListItemModel", "RXEditableListModel", true},
        {"KBMSGConversation", "RXEditableListModel", true},
        {"KBChatMessagePutReuqest", "KBPutImageReuqest", true},
        {"JTWebImageManager", "NSObject", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool listed = false;
        for (const auto& d : kDeclared) listed = listed || std::string(d.name) == c.name;
        EXPECT_TRUE(listed || std::string(c.name) == "NSObject");

        const ClassInfo* cls = NSClassFromString(c.name);
        ASSERT_NE(cls, nullptr);
        if (c.superclass) {
            ASSERT_NE(cls->superclass(), nullptr);
            EXPECT_EQ(cls->superclass()->name(), c.superclass);
        } else {
            EXPECT_EQ(cls->superclass(), nullptr);
        }
        if (c.makeable) {
            auto object = cls->alloc();
            ASSERT_TRUE(object);
            EXPECT_EQ(&object->objcClass(), cls);
        }
    }
    EXPECT_EQ(NSClassFromString("NoSuchClass"), nullptr);
}

}  // namespace
