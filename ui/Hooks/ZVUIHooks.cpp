/*
 * Plugs the toolkit into the engine's hooks and unplugs it again.
 */
#include "ui/Hooks/ZVUIHooks.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "app/Tools/ZVToolsObject.h"
#include "ui/Banner/JMNotifyHook.h"
#include "ui/Category/UIViewControllerScreenNode.h"

namespace ZVUIHooks {

void install() {
    JMNotifyHook::install();
    // The window is looked up when the source is called, not at install, so a later change of key
    // window or root controller is seen.
    ZVToolsObject::setKeyWindowRootSource([]() -> std::shared_ptr<ZVScreenNode> {
        auto app = UIApplication::existingApplication();
        auto window = app ? app->keyWindow() : nullptr;
        return window ? UIViewControllerScreenNode::nodeFor(window->rootViewController()) : nullptr;
    });
}

void uninstall() {
    JMNotifyHook::uninstall();
    ZVToolsObject::setKeyWindowRootSource(nullptr);
}

}  // namespace ZVUIHooks
