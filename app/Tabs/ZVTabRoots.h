#pragma once
// The root screens of the tabs whose subsystems have not moved them to
// their own folders yet (the "me" tab lives in modules/me). Each is an
// empty list under its title; the chats tab opens the push socket.
#include <string>

#include "Foundation/NSNotificationCenter.h"
#include "app/Base/ZVBasicVc.h"

class UITableView;

// An empty list filling the screen.
class ZVTabListVc : public ZVBasicVc {
    PF_CLASS(ZVTabListVc, ZVBasicVc)
  public:
    void viewDidLoad() override;
    const Ref<UITableView>& tableView() const { return tableView_; }

  protected:
    virtual std::string screenTitle() const = 0;

  private:
    Ref<UITableView> tableView_;
};

// Opens the push socket when it loads, with the session's token, and
// fetches the unread list; the conversation list itself comes with the chat
// screens.
class ZVChatRootVc : public ZVTabListVc {
    PF_CLASS(ZVChatRootVc, ZVTabListVc)
  public:
    void viewDidLoad() override;

  protected:
    std::string screenTitle() const override { return "佐维"; }
};

class ZVFriendRootVc : public ZVTabListVc {
    PF_CLASS(ZVFriendRootVc, ZVTabListVc)
  protected:
    std::string screenTitle() const override { return "佐友"; }
};

class ZVGroupRootVc : public ZVTabListVc {
    PF_CLASS(ZVGroupRootVc, ZVTabListVc)
  protected:
    std::string screenTitle() const override { return "佐群"; }
};

class ZVAppletsRootVc : public ZVTabListVc {
    PF_CLASS(ZVAppletsRootVc, ZVTabListVc)
  protected:
    std::string screenTitle() const override { return "小程序"; }
};
