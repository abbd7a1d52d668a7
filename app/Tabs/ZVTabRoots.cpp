#include "app/Tabs/ZVTabRoots.h"

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

void ZVTabListVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle(screenTitle());
    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(view()->bounds());
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView_);
}

void ZVChatRootVc::viewDidLoad() {
    ZVTabListVc::viewDidLoad();
    // Receive-only: the host of the API host, the session's token. A client
    // that already has a socket keeps it.
    const std::string url = KBMessage::channelURL(AppConfig::shared()->apiHost(),
                                                  RXLogonSingleton::shared()->token().value_or(""));
    KBMessage::setupKBMessageForChannel(url)->connectServer();
    // What came while the app was closed: the unread list since the last
    // reply, merged into the conversation list.
    KBChatSync::syncUnread();
}
