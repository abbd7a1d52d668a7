/*
 * Keeps an alert as plain strings and builds a new UIAlertController from them whenever show goes
 * ahead. Each button becomes an action whose closure carries the button's index to clicked, which
 * passes it on to the delegate.
 */
#include "UIKit/UIAlertView.h"

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

UIAlertView::~UIAlertView() = default;

void UIAlertView::initWithTitle(std::string title, std::string message,
                                const Weak<UIAlertViewDelegate>& delegate,
                                std::string cancelButtonTitle,
                                std::vector<std::string> otherButtonTitles) {
    if (PF_REQUIRE_MAIN("UIAlertView.initWithTitle")) return;
    title_ = std::move(title);
    message_ = std::move(message);
    delegate_ = delegate;
    buttons_.clear();
    cancelIndex_ = -1;
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

std::string UIAlertView::buttonTitleAtIndex(int64_t index) const {
    // Checked while still signed, so the -1 of a missing cancel button gives an empty title
    // instead of a huge index.
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[static_cast<size_t>(index)];
}

bool UIAlertView::isVisible() const {
    const auto alert = shown_.lock();
    return alert && alert->presentingViewController() && !alert->isBeingDismissed();
}

void UIAlertView::show() {
    if (PF_REQUIRE_MAIN("UIAlertView.show")) return;
    // Stricter than isVisible: a controller that is on its way out but still exists also blocks a
    // new show.
    if (shown_.lock()) {
        NSLog("UIAlertView: \"%s\" already shows", title_.c_str());
        return;
    }
    const auto window = UIApplication::sharedApplication()->keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        NSLog("UIAlertView: no key window with a root controller to show \"%s\" on",
              title_.c_str());
        return;
    }
    auto alert = UIAlertController::alertControllerWithTitle(title_, message_,
                                                             UIAlertControllerStyle::Alert);
    // The actions keep this alert view alive until the alert controller goes.
    const auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const auto index = static_cast<int64_t>(i);
        const auto style =
            index == cancelIndex_ ? UIAlertActionStyle::Cancel : UIAlertActionStyle::Default;
        // The index is fixed here, so the place on screen does not matter: with three buttons
        // Cancel is shown last but still answers 0.
        alert->addAction(UIAlertAction::actionWithTitle(
            buttons_[i], style,
            [self, index](const Ref<UIAlertAction>&) { self->clicked(index); }));
    }
    // Weak, so once this method returns the controller lives on only through its presentation.
    shown_ = alert;
    root->presentViewController(alert, true);
}

void UIAlertView::clicked(int64_t index) {
    // Cleared before the delegate is told, so that it can call show on this same alert view from
    // its callback.
    shown_.reset();
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
}
