/*
 * Presents a list of button titles through a UIAlertController and reports the chosen index to a
 * weakly held delegate. initWithTitle fixes the titles and their order, and showInView finds a
 * presenting controller and makes one alert action per title. A tap and
 * dismissWithClickedButtonIndex end the same way: controller_ is emptied first, then the delegate
 * is told.
 */
#include "UIKit/UIActionSheet.h"

#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

void UIActionSheet::initWithTitle(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate,
                                  std::optional<std::string> cancelButtonTitle,
                                  std::vector<std::string> otherButtonTitles) {
    title_ = std::move(title);
    delegate_ = std::move(delegate);
    titles_ = std::move(otherButtonTitles);
    if (cancelButtonTitle) {
        // Taken before the push, so it is the position the cancel title is about to get: with two
        // other buttons it is 2. Without a cancel title the index keeps its initial -1.
        cancelIndex_ = int64_t(titles_.size());
        titles_.push_back(*cancelButtonTitle);
    }
}

int64_t UIActionSheet::numberOfButtons() const {
    return int64_t(titles_.size());
}

std::string UIActionSheet::buttonTitleAtIndex(int64_t index) const {
    // The sign is tested before the cast, so -1 from cancelButtonIndex gives an empty string.
    return index >= 0 && size_t(index) < titles_.size() ? titles_[size_t(index)] : std::string();
}

bool UIActionSheet::isVisible() const {
    // Holding a controller is not enough, since it may no longer be presented.
    return controller_ && controller_->presentingViewController() != nullptr;
}

void UIActionSheet::showInView(const Ref<UIView>& view) {
    if (!view || isVisible()) return;
    // The view controller that shows the view, then whatever it presents.
    Ref<UIViewController> host;
    // The walk starts at the view itself and stops at the nearest view controller up the responder
    // chain; the window's root controller is the fallback.
    for (Ref<UIResponder> r = view; r && !host; r = r->nextResponder())
        host = std::dynamic_pointer_cast<UIViewController>(r);
    if (!host)
        if (auto window = view->window()) host = window->rootViewController();
    if (!host) return;
    while (host->presentedViewController()) host = host->presentedViewController();

    controller_ = UIAlertController::alertControllerWithTitle(title_, "",
                                                              UIAlertControllerStyle::ActionSheet);
    // The owner keeps the sheet; the actions only point back at it.
    const Weak<UIActionSheet> weak = std::static_pointer_cast<UIActionSheet>(shared_from_this());
    for (int64_t i = 0; i < int64_t(titles_.size()); ++i) {
        const auto style =
            i == cancelIndex_ ? UIAlertActionStyle::Cancel : UIAlertActionStyle::Default;
        controller_->addAction(UIAlertAction::actionWithTitle(
            titles_[size_t(i)], style, [weak, i](const Ref<UIAlertAction>&) {
                // A strong capture would form a cycle from sheet to controller to action and back.
                // Once locked, self keeps the sheet alive through the delegate call.
                auto self = weak.lock();
                if (!self) return;
                // Cleared before the delegate hears of the choice, so it may show the sheet again
                // from inside its callback.
                self->controller_.reset();
                if (auto delegate = self->delegate_.lock())
                    delegate->clickedButtonAtIndex(*self, i);
            }));
    }
    host->presentViewController(controller_, true, nullptr);
}

void UIActionSheet::dismissWithClickedButtonIndex(int64_t index, bool animated) {
    if (!controller_) return;
    // Moving the controller out first makes a repeated or nested call return at the check above,
    // so the delegate is told once per showing.
    auto controller = std::move(controller_);
    if (controller->presentingViewController()) controller->dismissViewControllerAnimated(animated);
    if (auto delegate = delegate_.lock()) delegate->clickedButtonAtIndex(*this, index);
}
