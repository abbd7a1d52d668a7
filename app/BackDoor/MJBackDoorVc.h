#pragma once
// Points the app at another API host: one of two preset hosts (settings
// of the resource "backdoor.plist", key "presetHosts") or a typed one. The
// choice must be an absolute http or https URL with a host, as the
// configuration accepts; anything else is refused with a prompt and
// nothing changes. An accepted host signs the user out (the request goes
// out and the token is dropped locally at once), is stored as the cached
// API host, and 1.5 s later the process ends so the next start uses it
// everywhere.
#include <string>
#include <vector>

#include "UIKit/UIButton.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"

class MJBackDoorVc : public ZVBasicVc {
    PF_CLASS(MJBackDoorVc, ZVBasicVc)
  public:
    static constexpr const char* kTitle = "红色为当前环境";
    static constexpr const char* kInvalidHost = "请输入以http://或https://开头的完整地址";
    static constexpr double kExitDelay = 1.5;

    // The two preset hosts from the resource; missing entries are "".
    static std::vector<std::string> presetHosts();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void configUI();
    void hostAct(UIButton* sender);
    void doneAct();
    void reset();

    Ref<UIButton> b1() const { return b1_.lock(); }
    Ref<UIButton> b2() const { return b2_.lock(); }
    Ref<UITextField> tx() const { return tx_.lock(); }
    const Ref<UIButton>& doneButton() const { return done_; }
    const std::string& hostStr() const { return hostStr_; }
    void setHostStr(std::string host) { hostStr_ = std::move(host); }

  private:
    Ref<MJBackDoorVc> me();
    Ref<UIButton> makeHostButton(CGFloat y, const std::string& host);

    Weak<UIButton> b1_;
    Weak<UIButton> b2_;
    Weak<UITextField> tx_;
    Ref<UIButton> done_;
    std::string hostStr_;
};
