#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"

#include <algorithm>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactNotices.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootView.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIUserNotificationSettings.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVOpeners.h"
#include "ui/Popup/XYMenuExtensions.h"

using chat::store::BGChange;
using chat::store::BGStore;

namespace {

// Posted by the sign-out once the list is emptied, and when the own account
// number becomes known.
constexpr const char* kListEmptiedNotice = "kChangeGroupList";

// Letters, digits, "_" and "-", at least one: what a message table's name
// may hold.
bool isUsableChatTarget(const std::string& id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

const char* changeText(BGChange change) {
    switch (change) {
        case BGChange::Insert:
            return "有数据插入";
        case BGChange::Update:
            return "有数据更新";
        case BGChange::Delete:
            return "有数据删删除";
        case BGChange::Drop:
            return "有表删除";
    }
    return "";
}

}  // namespace

void ZVChatRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);

    addButton_ = UIButton::buttonWithType(UIButtonType::System);
    addButton_->setImage(UIImage::imageNamed("nav_add_buttonicon"), UIControlState::Normal);
    addButton_->sizeToFit();
    if (auto self = weakSelf.lock())
        addButton_->addTarget(self, &ZVChatRootVc::addButtonClicked,
                              UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(addButton_);
    navigationItem()->setRightBarButtonItem(item);

    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const CGFloat bars = screen.height < 812 ? 64 + 49 : 88 + 83;
    chatView_ = alloc<ZVChatRootView>();
    chatView_->initWithFrame(CGRectMake(0, 0, screen.width, screen.height - bars),
                             [weakSelf](const Ref<KBMSGConversation>& conversation) {
                                 if (auto self = weakSelf.lock()) self->pushVc(conversation);
                             });
    // A chat screen on its way (or shown): a second tap opens nothing.
    chatView_->setBusyBlock([weakSelf] {
        auto self = weakSelf.lock();
        auto nav = self ? self->navigationController() : nullptr;
        return nav && (nav->isInTransition() || nav->topViewController() != self);
    });
    view()->addSubview(chatView_);

    // Receive-only: the host of the API host, the session's token. A client
    // that already has a socket keeps it.
    const std::string url = KBMessage::channelURL(AppConfig::shared()->apiHost(),
                                                  RXLogonSingleton::shared()->token().value_or(""));
    auto message = KBMessage::setupKBMessageForChannel(url);
    message->connectServer();
    if (auto self = weakSelf.lock())
        message->addDelegate(std::static_pointer_cast<KBMSGMessageDelegate>(self), std::nullopt);

    if (auto own = KBChatManager::ownAccountNumber()) {
        startData(*own);
    } else {
        LOG_INFO("会话列表等待本人账号");
    }

    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(weakSelf, kChangeGroup, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->loadMsg();
    });
    center->addObserver(weakSelf, kListEmptiedNotice, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->clearData();
    });
    center->addObserver(weakSelf, kChangeLoginList, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->loadMsgData();
    });
    // Names, pins and mutes come from the cached lists, which may have been
    // empty at the first merge on a fresh device, and change with a remark,
    // a pin or a mute set anywhere: the rows follow at once.
    center->addObserver(weakSelf, kZVContactListsChanged, nullptr,
                        [weakSelf](const NSNotification&) {
                            auto self = weakSelf.lock();
                            if (!self) return;
                            if (KBChatManager::sharedManager()->retakeContactFlags())
                                self->reloadList();
                        });
}

void ZVChatRootVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    navigationItem()->setTitle(kTitle);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
    if (!KBChatManager::sharedManager()->allItems().empty()) reloadList();
}

void ZVChatRootVc::startData(const std::string& account) {
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);
    auto manager = KBChatManager::sharedManager();
    // The kept copy draws at once; the stored rows replace it when read.
    if (manager->showListSnapshot()) reloadList();
    manager->getAllConversationFromDBComplete([weakSelf] {
        Dispatch::ui([weakSelf] {
            if (auto self = weakSelf.lock()) self->reloadList();
        });
    });
    loadMsg();
    observeStore(account);
}

void ZVChatRootVc::observeStore(const std::string& table) {
    // The store may still be opening at launch: the registration waits for
    // it without holding up the first frame.
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);
    BGStore::whenShared([weakSelf, table](std::shared_ptr<BGStore> store) {
        if (auto self = weakSelf.lock(); self && store) self->observeOpenStore(*store, table);
    });
}

void ZVChatRootVc::observeOpenStore(BGStore& store, const std::string& table) {
    if (!observedTable_.empty() && observedTable_ != table)
        store.removeChange(observedTable_, kStoreObserver);
    observedTable_ = table;
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);
    store.registerChange(table, kStoreObserver, weakSelf, [weakSelf](BGChange change) {
        LOG_INFO("%s", changeText(change));
        if (auto self = weakSelf.lock()) self->reloadList();
    });
}

void ZVChatRootVc::reloadList() {
    updateBage();
    if (chatView_) chatView_->reloadData();
}

void ZVChatRootVc::loadMsg() {
    if (!KBChatManager::ownAccountNumber()) {
        LOG_INFO("未读列表等待本人账号");
        return;
    }
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);
    KBChatSync::syncUnread([weakSelf](bool) {
        Dispatch::ui([weakSelf] {
            if (auto self = weakSelf.lock()) self->reloadList();
        });
    });
}

void ZVChatRootVc::loadMsgData() {
    auto manager = KBChatManager::sharedManager();
    manager->removeAllItems();
    if (chatView_) chatView_->reloadData();
    auto own = KBChatManager::ownAccountNumber();
    if (!own) {
        updateBage();
        return;
    }
    startData(*own);
}

void ZVChatRootVc::clearData() {
    if (chatView_) chatView_->reloadData();
}

void ZVChatRootVc::updateBage() {
    const auto text = KBChatManager::sharedManager()->getNumber();
    if (auto nav = navigationController()) nav->tabBarItem()->setBadgeValue(text);
    auto app = UIApplication::sharedApplication();
    registerUserNotificationSettings(
        *app, UIUserNotificationSettings::settingsForTypes(UIUserNotificationTypeAlert |
                                                           UIUserNotificationTypeBadge |
                                                           UIUserNotificationTypeSound));
    app->setApplicationIconBadgeNumber(!text ? 0 : (*text == "99+" ? 99 : intValue(*text)));
}

void ZVChatRootVc::onReceiveMessage(const Ref<NSObject>&) {
    loadMsg();
}

void ZVChatRootVc::pushVc(const std::any& requestParams) {
    auto self = weakFrom(this).lock();
    if (!self) return;
    // The chat room names the chat's message table: an id the store cannot
    // take as a table name (it came from outside) opens no chat.
    std::string target;
    if (const auto* conversation = std::any_cast<Ref<KBMSGConversation>>(&requestParams)) {
        target = *conversation ? (*conversation)->chatroom.value_or("") : std::string();
    } else if (const auto* id = std::any_cast<std::string>(&requestParams)) {
        target = *id;
    }
    if (!isUsableChatTarget(target)) {
        LOG_WARNING("会话 id 不可用，未打开聊天 (%zu 个字符)", target.size());
        return;
    }
    ZVChatVcOpening::pushFromVC()(self, requestParams, [] {});
}

void ZVChatRootVc::addButtonClicked() {
    auto nav = navigationController();
    if (!nav) return;
    const Weak<ZVChatRootVc> weakSelf = weakFrom(this);
    xy_showMenuWithImages(
        navigationItem()->rightBarButtonItem(), {"iocn_group", "icon_add_friends", "iocn_scanning"},
        {"新建佐群", "添加佐友", "扫一扫"}, 1, nav, [weakSelf](int64_t index) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto& openers = ZVOpeners::shared();
            switch (index) {
                case 1:
                    openers.ZVFriendDeleteVc.pushFromVC(
                        self, std::any{}, 6, [weakSelf](const std::any& value) {
                            auto me = weakSelf.lock();
                            const auto* groupId = std::any_cast<std::string>(&value);
                            if (!me || !groupId || groupId->empty()) return;
                            if (auto nav = me->navigationController())
                                nav->popViewControllerAnimated(false);
                            me->pushVc(*groupId);
                        });
                    break;
                case 2:
                    openers.ZVCreatZvGroupVc.pushFromVC(self, nullptr, 1);
                    break;
                case 3:
                    if (auto scan = openers.ZVQrScanVc.make()) {
                        if (auto nav = self->navigationController())
                            nav->pushViewController(scan, true);
                    }
                    break;
                default:
                    break;
            }
        });
}
