// Tolerant pictures of the side screens as a person sees them: the
// forwarding chooser with a tick, the chat information of a friend, the
// sticker editor in edit mode with a selection, and the mass-send composer
// for two chosen chats with the keyboard up.
#include "Automation/Gestures.h"
#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/KBExpressiontEditVc.h"
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendUserInforVc.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVOpeners.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

namespace chatstab {
namespace goldens {
namespace {

// Each test brings one screen into a settled state, partly by calling its methods directly, and
// then compares the whole window with a stored picture. Whatever loads late has to be waited for
// first, or the picture would change from run to run.
class SideGoldenTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        // Comes before any test uses the opener slots, from which three of the four screens are
        // made.
        ZVChatSideScreens::install();
        signIn();
        syncContacts();
        showTab(5);
    }

    void expectPicture(const std::string& name) {
        // Applies pending layout first; without it the picture could show frames from before the
        // last change.
        window_->layoutIfNeeded();
        RenderOptions options;
        // Two pixels per point, so the stored picture has twice the window's size in each
        // direction.
        options.scale = 2;
        auto picture = Renderer::renderView(window_, options);
        // Stops here on a failed rendering, since the comparison below uses the picture.
        ASSERT_TRUE(picture);
        PC_EXPECT_GOLDEN(picture.get(), name);
    }

    // The key window with the keyboard's window drawn over it.
    void expectWindowPicture(const std::string& name) {
        window_->layoutIfNeeded();
        RenderOptions options;
        options.scale = 2;
        // renderWindow is used in place of renderView because the keyboard lives in a window of
        // its own, which a picture of the key window's views would leave out.
        auto picture = Renderer::renderWindow(window_, options);
        ASSERT_TRUE(picture);
        PC_EXPECT_GOLDEN(picture.get(), name);
    }
};

TEST_F(SideGoldenTest, ForwardingChooserWithATick) {
    auto vc = std::dynamic_pointer_cast<KBForwardingViewController>(
        ZVOpeners::shared().KBForwardingViewController.make(KBChatBaseMessage::initWithContent(
            "x", KBChatMessageTypeText, KBChatMessageStateDone, KBChatMessageOwnerSelf)));
    ASSERT_TRUE(vc);
    tab_->navigationController()->pushViewController(vc, false);
    settle(1);
    // Ticks the third recent chat (row 2 of section 1) through the chooser's own method instead of
    // a tap. The reload after it makes the cells show the new state.
    vc->actionIndexPath(NSIndexPath::indexPathForRow(2, 1), true);
    vc->myTableView()->reloadData();
    settle(0.5);
    expectPicture("chat/side_forward_chooser.png");
}

TEST_F(SideGoldenTest, ChatInformation) {
    ZVOpeners::shared().ZVChatFriendUserInforVc.pushFromVC(tab_, kEve);
    settle(1);
    auto vc = std::dynamic_pointer_cast<ZVChatFriendUserInforVc>(
        tab_->navigationController()->topViewController());
    ASSERT_TRUE(vc);
    // The friend arrives after the push; a picture taken before that would show the screen without
    // its data.
    ASSERT_TRUE(waitUntil([&] { return vc->model() != nullptr; }));
    settle(0.5);
    expectPicture("chat/side_chat_info.png");
}

TEST_F(SideGoldenTest, StickerEditorEditing) {
    ZVOpeners::Records records;
    for (int i = 1; i <= 7; ++i) {
        auto r = alloc<KBExpressionModel>();
        // Gives the seven records different keys, g1 to g7.
        r->file_key = "g" + std::to_string(i);
        records.push_back(r);
    }
    auto vc = std::dynamic_pointer_cast<KBExpressiontEditVc>(
        ZVOpeners::shared().KBExpressiontEditVc.make(records));
    ASSERT_TRUE(vc);
    tab_->navigationController()->presentViewController(vc, false, nullptr);
    settle(1);
    // The right bar button switches to edit mode, which has to come before the selection on the
    // next line.
    vc->defaultNaviBarRightBtnPressed();
    // Selects the second item, since items count from 0. The collection view is reloaded
    // afterwards so that the mark is drawn.
    vc->actionIndexPath(NSIndexPath::indexPathForItem(1, 0), true);
    vc->collectionView()->reloadData();
    settle(1);
    expectPicture("chat/side_sticker_editor.png");
}

TEST_F(SideGoldenTest, ComposerForTwoChatsWithTheKeyboard) {
    auto vc = alloc<KBChatConversationViewController>();
    vc->init();
    vc->type = 4;
    // The two arrays run in parallel: 小E belongs to kDaveEve and Frank to kDaveFrank. They and the
    // type are set before the push, so the values are there when the view loads.
    vc->chatRoomArry = {kDaveEve, kDaveFrank};
    vc->titleArry = {"小E", "Frank"};
    tab_->navigationController()->pushViewController(vc, false);
    settle(1);
    auto input = vc->chatBar()->textView();
    input->setText("周六早上八点，老地方集合");
    // The text was set by code and not typed, so the change is reported by hand to let the
    // composer react to it.
    vc->textViewDidChange(*input);
    vc->chatBarShowingViewDidChanged(4);
    // The keyboard comes up some time after the call above; the settle that follows lets the bar
    // finish moving before the picture is taken.
    ASSERT_TRUE(waitUntil([] { return platform::Keyboard::current().isVisible(); }));
    settle(1);
    // A bottom above 0 shows that the bar was raised for the keyboard.
    EXPECT_GT(vc->barBottom(), 0);
    expectWindowPicture("chat/side_composer_keyboard.png");
}

}  // namespace
}  // namespace goldens
}  // namespace chatstab
