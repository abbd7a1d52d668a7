#pragma once
// The root screens of four tabs (the chats tab's lives with the chat
// screens). Their content comes with the subsystems that own them; until
// then each is an empty list under its title. The "me" tab answers a
// frozen-account push from its creation on: the account is signed out
// locally with "该账号被冻结".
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

// The friends and groups roots bring the cached friend and group lists up
// to date when they are created (with the tab bar), so conversations get
// their names, pins and mutes on a fresh device.
class ZVFriendRootVc : public ZVTabListVc {
    PF_CLASS(ZVFriendRootVc, ZVTabListVc)
  public:
    void init() override;

  protected:
    std::string screenTitle() const override { return "佐友"; }
};

class ZVGroupRootVc : public ZVTabListVc {
    PF_CLASS(ZVGroupRootVc, ZVTabListVc)
  public:
    void init() override;

  protected:
    std::string screenTitle() const override { return "佐群"; }
};

class ZVAppletsRootVc : public ZVTabListVc {
    PF_CLASS(ZVAppletsRootVc, ZVTabListVc)
  protected:
    std::string screenTitle() const override { return "小程序"; }
};

class ZVMeRootVc : public ZVTabListVc {
    PF_CLASS(ZVMeRootVc, ZVTabListVc)
  public:
    static constexpr const char* kFrozenText = "该账号被冻结";
    void init() override;
    // The frozen-account answer: local sign-out, no request.
    void outLogingVc();

  protected:
    std::string screenTitle() const override { return "我的"; }
};
