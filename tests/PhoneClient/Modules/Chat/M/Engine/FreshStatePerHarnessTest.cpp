// Process-wide state of every layer lives in the harness's runtime: what a
// test sets is gone for the next one, callers' references stay usable, and
// code running with no harness still has working state of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Core/Runtime.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Logging/LogRedactor.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "Testing/Harness.h"
#include "platform/Security/TestFolders.h"
#include "Vessa/Cache/JTMemoryCache.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

using platform::testing::Harness;

// Drops every message. Only its presence in the facade's list of loggers matters here.
class NullLogger : public kits::Logger {
  public:
    void logMessage(const kits::LogMessage&) override {}
};

// One representative piece of state per layer: how a test changes it, and
// whether it is changed.
struct Layer {
    // Both steps are functions, so each looks up its shared object when called and reaches
    // whichever runtime is current at that moment. A new layer needs an `isSet` that is false in a
    // fresh runtime, since the tests check that first.
    const char* name;
    std::function<void()> set;
    std::function<bool()> isSet;
};

// The table stores only the functions: building it changes no state, and one row can be run again
// under several harnesses.
const Layer kLayers[] = {
    {"Foundation: current locale",
     [] { NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US")); },
     [] { return NSLocale::currentLocale().localeIdentifier() == "en_US"; }},
    {"logging kit: attached logger",
     [] { kits::LogFacade::shared().addLogger(std::make_shared<NullLogger>()); },
     [] { return !kits::LogFacade::shared().allLoggers().empty(); }},
    {"logging kit: registered secret", [] { kits::LogRedactor::shared().addSecret("tok-81a7c2"); },
     [] { return kits::LogRedactor::shared().redact("tok-81a7c2") != "tok-81a7c2"; }},
    {"app tools: API host source",
     [] { ZVToolsObject::setAPIHostSource([] { return std::string("layer.test"); }); },
     [] { return ZVToolsObject::apiHost() == "layer.test"; }},
    {"Vessa: radio technology",
     [] { VSARadioAccess::setCurrentTechnology(VSARadioTechnology::LTE); },
     [] { return VSARadioAccess::currentTechnology().has_value(); }},
    {"Vessa: shared memory cache",
     [] { JTMemoryCache::sharedCache()->setObject(kits::KVObject(JsonValue("v")), "k"); },
     [] { return JTMemoryCache::sharedCache()->containsObjectForKey("k"); }},
    {"chat engine: started", [] { KBChatEngine::start(); }, [] { return KBChatEngine::started(); }},
    {"chat engine: pending recall",
     [] {
         // The recall is stored under a room and a message id, and the check below must use the
         // same two values to find it.
         auto recall = alloc<KBMsgListItemModel>();
         recall->msg_id = "1001";
         KBPendingRecalls::shared().remember("room", *recall);
     },
     [] { return KBPendingRecalls::shared().contains("room", "1001"); }},
};

TEST(FreshStatePerHarnessTest, StateSetInOneHarnessIsGoneInTheNext) {
    for (const auto& layer : kLayers) {
        {
            Harness h;
            // Checked before setting as well as after. Otherwise a check that always gave the same
            // answer would pass unnoticed, and the result in the next harness would mean nothing.
            ASSERT_FALSE(layer.isSet()) << layer.name;
            layer.set();
            ASSERT_TRUE(layer.isSet()) << layer.name;
        }
        Harness h;
        EXPECT_FALSE(layer.isSet()) << layer.name << " leaked into the next harness";
    }
}

// Here the state is set outside any harness. Each row then opens a harness on top, which must not
// see that state, and closes it, after which the outer state must be back.
TEST(FreshStatePerHarnessTest, WithNoHarnessStateWorksAndAHarnessShadowsIt) {
    // The process's own state, but never the real home's folders.
    platform::testing::TempDir home;
    ASSERT_FALSE(home.path().empty());
    // Set before any layer is touched. Being declared after `home`, it is destroyed before the
    // folder's object is.
    platform::testing::ScopedEnv homeEnv("PHONECLIENT_HOME", home.path().c_str());
    for (const auto& layer : kLayers) {
        layer.set();
        EXPECT_TRUE(layer.isSet()) << layer.name;
        {
            Harness h;
            EXPECT_FALSE(layer.isSet()) << layer.name << " seen inside the harness";
        }
        EXPECT_TRUE(layer.isSet()) << layer.name << " lost by a harness";
    }
    // Empties the process's own runtime, which no harness clears. The loop below proves that every
    // layer is gone, so none of it reaches later tests in the same process.
    platform::Runtime::current().clear();
    for (const auto& layer : kLayers) EXPECT_FALSE(layer.isSet()) << layer.name;
}

TEST(FreshStatePerHarnessTest, ObjectsCallersKeepOutliveTheirHarnessButNotItsObservers) {
    Ref<NSNotificationCenter> keptCenter;
    Ref<KBChatManager> keptManager;
    Ref<RXLogonSingleton> keptLogon;
    // The observer holds its own share of the counter, so the count stays valid however long the
    // center keeps the block.
    auto heard = std::make_shared<int>(0);
    // Declared outside the block so that it outlives the harness: if the observer falls silent,
    // the token's destruction cannot be the cause.
    NotificationToken token;
    {
        Harness h;
        keptCenter = NSNotificationCenter::defaultCenter();
        keptManager = KBChatManager::sharedManager();
        keptLogon = RXLogonSingleton::shared();
        token = keptCenter->addObserverForName("ping", nullptr, nullptr,
                                               [heard](const NSNotification&) { ++*heard; });
        keptCenter->postNotificationName("ping", nullptr);
        // Shows that the observer did run while its harness lived; without this, a count that
        // stays put later would prove nothing.
        ASSERT_EQ(*heard, 1);
    }
    Harness h;
    // The kept references hold the old objects alive, so a new one cannot reuse an old address and
    // the pointers are sure to differ if the objects do.
    EXPECT_NE(NSNotificationCenter::defaultCenter(), keptCenter);
    EXPECT_NE(KBChatManager::sharedManager(), keptManager);
    EXPECT_NE(RXLogonSingleton::shared(), keptLogon);
    // Still usable; the old test's observer no longer runs.
    keptCenter->postNotificationName("ping", nullptr);
    // The same name is posted to the new center too, so a registration carried over into it would
    // raise the count to 2.
    NSNotificationCenter::defaultCenter()->postNotificationName("ping", nullptr);
    EXPECT_EQ(*heard, 1);
    EXPECT_FALSE(keptLogon->hasLogin());
}

}  // namespace
