#pragma once
// The platform's own alert for a title, a message and a list of buttons:
// each RXAlertAction record (title, style passed through, optional block)
// becomes a button whose tap runs the record's block with the tapped
// platform action. The alert is an RXPortraitAlertController, which never
// rotates and supports portrait only. A manager is made for one alert and
// may be released at once; the buttons keep working. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UIAlertController.h"

class RXAlertAction : public NSObject {
    PF_CLASS(RXAlertAction, NSObject)
  public:
    using Block = std::function<void(const Ref<UIAlertAction>& action)>;
    std::string title;
    int64_t style = 0;  // 0 default, 1 cancel, 2 destructive
    Block block;        // may be empty: the button only closes the alert
};

class RXPortraitAlertController : public UIAlertController {
    PF_CLASS(RXPortraitAlertController, UIAlertController)
  public:
    bool shouldAutorotate() const override { return false; }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
        return UIInterfaceOrientationMaskPortrait;
    }
};

class RXAlertManager : public NSObject {
    PF_CLASS(RXAlertManager, NSObject)
  public:
    ~RXAlertManager() override;

    // Presents from the root view controller of the key window.
    void alertMessage(const std::string& message, const std::string& title,
                      const std::vector<Ref<RXAlertAction>>& actions);
    void alertMessage(const std::string& message, const std::string& title,
                      const std::vector<Ref<RXAlertAction>>& actions,
                      const Ref<UIViewController>& presenter);
};
