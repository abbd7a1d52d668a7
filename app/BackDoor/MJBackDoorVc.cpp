/*
 * Lets the user pick the API host and restarts the app's state around it. The two preset buttons
 * and the typed field both end in hostStr_, and reset() then judges that string, whichever way it
 * came. A refused host only brings up a prompt. An accepted one runs sign-out, storing and a
 * delayed exit in that order, and the running process is not repointed. Layout must be built
 * before configUI(), which colours the buttons.
 */
#include "app/BackDoor/MJBackDoorVc.h"

#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Object/VSAResourceSettings.h"
#include "app/BackDoor/MJBackDoorExit.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Login/ZVLoginVc.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {

const char* const kLayoutColour = "#333333";

}  // namespace

// The result has exactly two entries whatever the resource holds, so viewDidLoad() can index it
// unchecked. Entries past the second are ignored, and one that is not a string leaves its place
// empty: a list of "a" and 5 gives "a" and "".
std::vector<std::string> MJBackDoorVc::presetHosts() {
    std::vector<std::string> hosts(2);
    auto plist = vsa::resourcePlist("backdoor");
    if (!plist) return hosts;
    auto list = plist->find("presetHosts");
    if (list == plist->end() || !list->is_array()) return hosts;
    for (size_t i = 0; i < hosts.size() && i < list->size(); ++i)
        if ((*list)[i].is_string()) hosts[i] = (*list)[i].get<std::string>();
    return hosts;
}

// Needs a shared pointer that already owns the screen, so it cannot be called from a constructor.
Ref<MJBackDoorVc> MJBackDoorVc::me() {
    return std::static_pointer_cast<MJBackDoorVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The host itself is the button's title, and hostAct() and configUI() read it back from there.
// Changing the title to a friendlier label would change the host that gets stored.
Ref<UIButton> MJBackDoorVc::makeHostButton(CGFloat y, const std::string& host) {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(CGRectMake(s(20), y, zv::screenWidth() - s(40), s(44)));
    button->setTitle(host, UIControlState::Normal);
    button->setTitleColor(ColorWithHexString(kLayoutColour), UIControlState::Normal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(s(15)));
    button->setBackgroundColor(UIColor::whiteColor());
    button->layer()->setCornerRadius(s(5));
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(ColorWithHexString("#D1D1D5").CGColor());
    button->addTarget(me(), &MJBackDoorVc::hostAct, UIControlEvents::TouchUpInside);
    view()->addSubview(button);
    return button;
}

void MJBackDoorVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    // The layout: the two presets, the field for a typed host and its
    // confirm button.
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto hosts = presetHosts();
    auto first = makeHostButton(s(30), hosts[0]);
    // Each control is placed from the bottom of the one above. With s() leaving values unchanged,
    // the first button spans 30 to 74, the second 90 to 134, the field 164 to 208 and the confirm
    // button 228 to 272.
    auto second = makeHostButton(CGRectGetMaxY(first->frame()) + s(16), hosts[1]);
    // The view tree owns the buttons and the field; these members are weak, so their getters can
    // return null and callers check for it.
    b1_ = first;
    b2_ = second;

    auto field = alloc<UITextField>();
    field->initWithFrame(
        CGRectMake(s(20), CGRectGetMaxY(second->frame()) + s(30), W - s(40), s(44)));
    field->setPlaceholder("http(s)://主机[:端口]");
    field->setBorderStyle(UITextBorderStyle::RoundedRect);
    field->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(field);
    tx_ = field;

    done_ = UIButton::buttonWithType(UIButtonType::System);
    done_->setFrame(CGRectMake(s(20), CGRectGetMaxY(field->frame()) + s(20), W - s(40), s(44)));
    done_->setTitle("确定", UIControlState::Normal);
    done_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    done_->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    done_->setBackgroundColor(ColorWithHexString("#32CD5A"));
    done_->layer()->setCornerRadius(s(5));
    done_->setClipsToBounds(true);
    done_->addTarget(me(), &MJBackDoorVc::doneAct, UIControlEvents::TouchUpInside);
    view()->addSubview(done_);

    configUI();
}

void MJBackDoorVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void MJBackDoorVc::configUI() {
    setTitle(kTitle);
    const std::string current = AppConfig::shared()->apiHost();
    // The match is exact text, so a current host that differs from a preset even by a trailing
    // slash leaves both buttons in their normal colour.
    for (const auto& button : {b1(), b2()}) {
        if (button && button->titleForState(UIControlState::Normal) == current)
            button->setTitleColor(UIColor::redColor(), UIControlState::Normal);
    }
}

void MJBackDoorVc::hostAct(UIButton* sender) {
    if (!sender) return;
    hostStr_ = sender->titleForState(UIControlState::Normal).value_or("");
    reset();
}

void MJBackDoorVc::doneAct() {
    // Ends editing whether the host is then accepted or refused, so the keyboard does not stay up
    // over the prompt.
    view()->endEditing(true);
    auto field = tx();
    hostStr_ = field ? field->text() : std::string();
    reset();
}

void MJBackDoorVc::reset() {
    // Only what the configuration would use: anything else would be stored,
    // ignored at the next start, and the user signed out for nothing.
    if (!AppConfig::isValidAPIHost(hostStr_)) {
        auto app = UIApplication::existingApplication();
        // Without a window there is nowhere to show the prompt, so the refusal is silent; the
        // sign-out and the stored host are still left untouched.
        if (!app || app->windows().empty()) return;
        auto box = alloc<ZVShowBoxView>();
        box->initWithTitle(std::string(kInvalidHost), std::string(ZVShowBoxView::kConfirm));
        app->windows().front()->addSubview(box);
        return;
    }
    // The request carries the token; dropping it locally at once means the
    // next start is signed out whether or not the reply comes in time.
    ZVLoginVc::userLogout();
    ZVLoginVc::cleaLoginData();
    JTCache::sharedCache()->setObject(kits::KVObject(JsonValue(hostStr_)),
                                      JTCacheKeys::kConfigAppHost);
    // The closure captures nothing from the screen, so the exit happens even if the screen is
    // closed during the delay. Status 0 reports a normal end.
    Dispatch::after(kExitDelay, [] { backdoor::endProcess(0); });
}
