#pragma once
// The root screens of the tabs whose subsystems have not moved them to
// their own folders yet (the chats tab's lives with the chat screens, the
// "me" tab's in modules/me, the friends tab's in modules/friends, the groups
// tab's in modules/groups). Their content comes with the
// subsystems that own them; until then each is an empty list under its title.
// (The applets tab's root lives in modules/me/Applets.)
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
