#pragma once
// The nickname editor: one field of at most 16 UTF-16 units (never half a
// character) that refuses a space typed into it while empty. "完成" sends
// accountUpdate with the new name and the profile's region and sex; once
// the server took it, the opener hears the new name and the editor goes
// back. While the request runs the button takes no second tap.
//
// The group-name mode of the same screen comes with the group records.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVBasicVc.h"

class ZVSettingNikNameVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVSettingNikNameVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr uint64_t kMaxUnits = 16;
    static constexpr const char* kTitle = "设置昵称";
    static constexpr const char* kPlaceholder = "输入新昵称";
    static constexpr const char* kEmptyName = "昵称不能为空!";

    static Ref<ZVSettingNikNameVc> pushFromVC(const Ref<UIViewController>& from,
                                              const Ref<KBAccountGetModel>& record, Block success);

    void viewDidLoad() override;
    void tapActions();
    void actiongClicked();
    void settingUserName(const std::string& name);

    // The field's text after replacing `range` with `inserted`, cut to the
    // cap without splitting a character; nothing when the change is
    // refused outright (a space into an empty field).
    struct Edit {
        bool accept;       // apply the change as typed
        std::string text;  // else the field's new text
    };
    static std::optional<Edit> edit(const std::string& current, NSRange range,
                                    const std::string& inserted);

    std::optional<bool> shouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::string& string) override;

    const Ref<KBAccountGetModel>& myModel() const { return myModel_; }
    void setMyModel(Ref<KBAccountGetModel> record) { myModel_ = std::move(record); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    const Ref<UIButton>& doneButton() const { return done_; }

  private:
    Ref<ZVSettingNikNameVc> me();

    Ref<KBAccountGetModel> myModel_;
    Block block_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Ref<UIButton> done_;
};
