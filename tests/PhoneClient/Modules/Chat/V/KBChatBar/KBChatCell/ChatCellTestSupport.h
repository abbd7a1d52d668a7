#pragma once
// Fixtures of the message cell tests: a shown window at 375 x 667 on the
// virtual clock with the repository's resources, a signed-in own id, and
// messages of every kind made in one call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Automation/Gestures.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UINib.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCellNibs.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace celltest {

inline constexpr const char* kOwnId = "10000001";
inline constexpr const char* kPeerId = "10000002";
inline constexpr const char* kPrivateRoom = "1000000110000002";
inline constexpr const char* kGroupRoom = "2000000001";
inline constexpr double kTime = 1768442400000.0;

// Records what a cell tells the chat screen.
class RecordingCellDelegate : public NSObject, public KBChatCellDelegate {
    PF_CLASS(RecordingCellDelegate, NSObject)
  public:
    void messageAngSend(const Ref<KBChatCell>& cell) override { resends.push_back(cell); }
    std::vector<Ref<KBChatCell>> resends;
};

inline Ref<KBChatBaseMessage> message(uint64_t type, uint64_t owner,
                                      uint64_t state = KBChatMessageStateDone) {
    auto m = KBChatBaseMessage::initWithtype(type, state, owner);
    m->time = kTime;
    m->chatRoom = kPrivateRoom;
    return m;
}

class CellTest : public vctest::ControllersTest {
  protected:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        // Avatars and pictures ask the API host: a loopback server that
        // knows nothing answers them at once.
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        setenv("PHONECLIENT_API_HOST", server.url("").c_str(), 1);
        setenv(RXTransportSettings::kRandomEnv, "q9876543210", 1);
        auto profile = alloc<KBAccountGetModel>();
        profile->user_id = std::string(kOwnId);
        RXLogonSingleton::shared()->setUserModel(profile);
        KBChatUtManage::shared()->setChatMode(KBChatModePrivate);
        KBChatUtManage::shared()->setChatRoom(kPrivateRoom);
        KBChatUtManage::shared()->setName("Bob");
        KBChatCellNibs::install();
    }

    // Loads still on their way finish against the server before it goes.
    void TearDown() override {
        platform::testing::runUntilIdle();
        // Every picture a cell or content view asked for exists.
        EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
        vctest::ControllersTest::TearDown();
    }

    platform::testing::HttpFixture server;

    template <class T>
    Ref<T> fromNib(const std::string& name) {
        auto objects = loadNibNamed(name, nullptr);
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<T>(objects.back());
    }

    // A message cell configured with `m`, as a table would make it, in the
    // window at the top, laid out at the screen's width.
    template <class T>
    Ref<T> shownCell(const std::string& nib, const std::string& identifier,
                     const Ref<KBChatBaseMessage>& m) {
        auto cell = fromNib<T>(nib);
        if (!cell) return nullptr;
        cell->setReuseIdentifier(identifier);
        cell->configCellWithMessage(m);
        const CGSize fit = cell->contentView()->systemLayoutSizeFittingSize(
            CGSizeMake(375, 0), UILayoutPriorityRequired, UILayoutPriorityFittingSizeLevel);
        cell->setFrame(CGRectMake(0, 100, 375, fit.height));
        window->addSubview(cell);
        settle(0.1);
        return cell;
    }
};

}  // namespace celltest
