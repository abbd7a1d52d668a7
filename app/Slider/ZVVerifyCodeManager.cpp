/*
 * Keeps one captcha client in a runtime slot and drives it through a manager acting as its
 * delegate. initWithKey configures and opens the client, and the verdict returns through
 * verifyCodeValidateFinish. A block must be set by then, or a pass goes unreported.
 */
#include "app/Slider/ZVVerifyCodeManager.h"

#include "Component/HUD/RXHUD.h"
#include "Core/Runtime.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace {
struct CaptchaSlot {
    std::shared_ptr<ZVCaptchaClient> client;
};
}  // namespace

std::shared_ptr<ZVCaptchaClient> ZVCaptchaClient::sharedInstance() {
    return platform::Runtime::current().slot<CaptchaSlot>().client;
}

void ZVCaptchaClient::setSharedInstance(std::shared_ptr<ZVCaptchaClient> client) {
    platform::Runtime::current().slot<CaptchaSlot>().client = std::move(client);
}

void ZVVerifyCodeManager::initWithKey(const std::string& captchaId) {
    manager_ = ZVCaptchaClient::sharedInstance();
    if (!manager_) return;
    // The client keeps only a weak link, so the caller must hold the manager until the verdict. A
    // second manager takes over this shared client.
    manager_->delegate = std::static_pointer_cast<ZVVerifyCodeManager>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    manager_->mode = 1;
    manager_->captchaId = captchaId;
    manager_->timeout = kTimeout;
    manager_->language = 1;
    manager_->alpha = 0.3;
    manager_->color = UIColor::blackColor();
    manager_->fallBackEnabled = true;
    manager_->fallBackCount = 3;
    manager_->closeButtonHidden = false;
    manager_->openVerifyCodeView();
}

void ZVVerifyCodeManager::verifyCodeValidateFinish(bool result, const std::string& validate,
                                                   const std::string& message) {
    if (result) {
        // A string of 11 bytes is passed on; one of 10 is dropped without a message.
        if (block_ && validate.size() >= kShortestValidate) block_(validate);
        return;
    }
    auto app = UIApplication::existingApplication();
    auto window = app && !app->windows().empty() ? app->windows().front() : nullptr;
    RXHUD::showMessage(message, 2, window);
}
