#pragma once
// The root screen of the chats tab: the conversation list under the
// navigation bar. When it loads it opens the push socket with the session's
// token and takes every pushed message as a reason to fetch the unread
// list again. It keeps the shared conversation list in step with the store
// and the server, shows the total unread count as the tab badge and the app
// icon badge, and offers the "+" menu (new group, add friend, scan). A row
// tap opens the chat.
//
// The conversation table is named after the own account number, so the
// stored list, the unread synchronisation and the store observer start
// only once that number is known: at load for a session that has it, else
// on "kChangeLoginList" (posted when the own profile brings it). Until then
// an unread reply would be cached with nowhere to store its rows, and the
// next synchronisation would never bring them again.
#include <any>
#include <string>

#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "app/Base/ZVBasicVc.h"

class UIButton;
class ZVChatRootView;
namespace chat::store {
class BGStore;
}

class ZVChatRootVc : public ZVBasicVc, public KBMSGMessageDelegate {
    PF_CLASS(ZVChatRootVc, ZVBasicVc)
  public:
    static constexpr const char* kTitle = "佐维";
    // The identifier of the store observer of the conversation table.
    static constexpr const char* kStoreObserver = "change";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The unread synchronisation; the badge and the table follow, also on
    // failure. Skipped while the own account number is unknown.
    void loadMsg();
    // Empties the list, reloads it from the own table (and moves the store
    // observer there), then loadMsg.
    void loadMsgData();
    // Shows the list as it is.
    void clearData();
    // The tab badge and the app icon badge from the unread sum.
    void updateBage();
    // Any pushed message: fetch the unread list.
    void onReceiveMessage(const Ref<NSObject>& message) override;
    // Opens the chat screen for a conversation record or a target id. An
    // empty id, or one with characters other than letters, digits, "_" and
    // "-", opens nothing and is logged.
    void pushVc(const std::any& requestParams);
    // The "+" menu.
    void addButtonClicked();

    const Ref<ZVChatRootView>& chatView() const { return chatView_; }
    const Ref<UIButton>& addButton() const { return addButton_; }
    // The table the store observer watches; "" before the data starts.
    const std::string& observedTable() const { return observedTable_; }

  private:
    // The stored list, the unread synchronisation and the store observer,
    // for the own account number now known.
    void startData(const std::string& account);
    void observeStore(const std::string& table);
    void observeOpenStore(chat::store::BGStore& store, const std::string& table);
    void reloadList();

    Ref<ZVChatRootView> chatView_;
    Ref<UIButton> addButton_;
    std::string observedTable_;
};
