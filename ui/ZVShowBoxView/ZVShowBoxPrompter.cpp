/*
 * Shows the transport's prompts as boxes on the first window and tells it whether a screen is a
 * tab root, going by class names.
 */
#include "ui/ZVShowBoxView/ZVShowBoxPrompter.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "app/Tools/ZVScreenTree.h"
#include "ui/Category/UIViewControllerScreenNode.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

void ZVShowBoxPrompter::install() {
    RXTransportAlerts::setPrompter(std::make_shared<ZVShowBoxPrompter>());
}

void ZVShowBoxPrompter::showBox(const std::string& title, const std::string& button,
                                std::function<void()> onButton) {
    auto app = UIApplication::existingApplication();
    if (!app || app->windows().empty()) {
        if (onButton) onButton();
        return;
    }
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(title, button);
    // The handler moves into the box only now, after the early exit above could still use it. The
    // string the box passes is ignored, as there is only one button.
    box->setBlock([onButton = std::move(onButton)](const std::string&) {
        if (onButton) onButton();
    });
    app->windows().front()->addSubview(box);
}

bool ZVShowBoxPrompter::isTabRoot(const std::shared_ptr<ZVScreenNode>& screen) const {
    // Screens may come as the controllers themselves or wrapped as nodes.
    auto object = UIViewControllerScreenNode::objectOf(screen);
    if (!object) return false;
    // Climbs from the object's own class through its superclasses, so a direct subclass of
    // ZVChatRootVc matches on the second round.
    for (const ClassInfo* c = &object->objcClass(); c; c = c->superclass())
        for (const char* name : kTabRootClasses)
            if (c->name() == name) return true;
    return false;
}
