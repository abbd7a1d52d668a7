#pragma once
// "我在本群的昵称": the name under which the other members of a group see
// the signed-in user. "完成" sends it; on success the opener gets the new
// alias, the cached group list re-synchronises and the screen closes.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"

class UIButton;
class UIImageView;

class ZVGroupNikNameVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVGroupNikNameVc, ZVBasicVc)
  public:
    static Ref<ZVGroupNikNameVc> pushFromVC(const Ref<UIViewController>& from,
                                            const Ref<ZVGroupItemsDatModel>& member,
                                            const std::string& groupIds,
                                            std::function<void(const std::string&)> success);
    void viewDidLoad() override;

    void actiongClicked();
    void tapActions();

    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIcon() const { return closeIcon_; }
    // Whether the alias is on its way (further taps on "完成" send nothing).
    bool sending() const { return sending_; }

    Ref<ZVGroupItemsDatModel> myMode;
    std::string groupIds;
    std::function<void(const std::string&)> block;

  private:
    Ref<ZVGroupNikNameVc> me();
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIcon_;
    Ref<UIButton> done_;
    bool sending_ = false;
};
