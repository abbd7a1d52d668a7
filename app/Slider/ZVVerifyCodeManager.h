#pragma once
// A wrapper over a web captcha client: configures the client's shared
// instance, opens the captcha and hands a validation string of more than
// 10 characters to `block`. No screen creates it today; without a shared
// client it stays unconfigured.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "UIKit/Graphics/UIColor.h"

class ZVCaptchaClient;

// What the captcha client tells its delegate.
class ZVCaptchaClientDelegate {
  public:
    virtual ~ZVCaptchaClientDelegate() = default;
    virtual void verifyCodeInitFinish() {}
    virtual void verifyCodeInitFailed(const std::string& /*error*/) {}
    virtual void verifyCodeValidateFinish(bool result, const std::string& validate,
                                          const std::string& message) = 0;
    virtual void verifyCodeCloseWindow() {}
    virtual void verifyCodeNetError(const std::string& /*error*/) {}
};

// The captcha client: options and the one call that opens it.
class ZVCaptchaClient {
  public:
    virtual ~ZVCaptchaClient() = default;
    // The process's client, if one is installed.
    static std::shared_ptr<ZVCaptchaClient> sharedInstance();
    static void setSharedInstance(std::shared_ptr<ZVCaptchaClient> client);

    std::weak_ptr<ZVCaptchaClientDelegate> delegate;
    int64_t mode = 0;
    std::string captchaId;
    double timeout = 0;
    int64_t language = 0;
    double alpha = 0;
    std::optional<UIColor> color;
    bool fallBackEnabled = false;
    int64_t fallBackCount = 0;
    bool closeButtonHidden = false;

    virtual void openVerifyCodeView() = 0;
};

class ZVVerifyCodeManager : public NSObject, public ZVCaptchaClientDelegate {
    PF_CLASS(ZVVerifyCodeManager, NSObject)
  public:
    using Block = std::function<void(const std::string& validate)>;
    static constexpr double kTimeout = 7;
    static constexpr size_t kShortestValidate = 11;

    void initWithKey(const std::string& captchaId);
    void mySuccessBlock(Block block) { block_ = std::move(block); }

    const std::shared_ptr<ZVCaptchaClient>& manager() const { return manager_; }
    void setManager(std::shared_ptr<ZVCaptchaClient> manager) { manager_ = std::move(manager); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

    void verifyCodeValidateFinish(bool result, const std::string& validate,
                                  const std::string& message) override;

  private:
    std::shared_ptr<ZVCaptchaClient> manager_;
    Block block_;
};
