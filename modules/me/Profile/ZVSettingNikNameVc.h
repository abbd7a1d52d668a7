#pragma once
// The nickname editor: one field of at most 16 UTF-16 units (never half a
// character) that refuses a space typed into it while empty. "完成" sends
// accountUpdate with the new name and the profile's region and sex; once
// the server took it, the opener hears the new name and the editor goes
// back. While the request runs the button takes no second tap.
//
// In group mode (opened with a group record) the same field renames the
// group: groupUpdate carries the new name with the group's introduction as
// the server holds it just then (fetched first, so an introduction changed
// meanwhile is not overwritten; the held one when the fetch fails). The
// opener hears the name, the screen goes back, and the cached group list is
// re-synchronised.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRecords.h"

class ZVSettingNikNameVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVSettingNikNameVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr uint64_t kMaxUnits = 16;
    static constexpr const char* kTitle = "设置昵称";
    static constexpr const char* kPlaceholder = "输入新昵称";
    static constexpr const char* kEmptyName = "昵称不能为空!";
    static constexpr const char* kGroupTitle = "设置群名称";
    static constexpr const char* kGroupCaption = "佐维名称";
    static constexpr const char* kGroupPlaceholder = "输入新群名称";

    static Ref<ZVSettingNikNameVc> pushFromVC(const Ref<UIViewController>& from,
                                              const Ref<KBAccountGetModel>& record, Block success);
    // Group mode.
    static Ref<ZVSettingNikNameVc> pushFromVC(const Ref<UIViewController>& from,
                                              const Ref<ZVGroupDetailDataModel>& group,
                                              Block success);

    void viewDidLoad() override;
    void tapActions();
    void actiongClicked();
    void settingUserName(const std::string& name);
    void settingGrooupName(const std::string& name);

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
    const Ref<ZVGroupDetailDataModel>& groupMoel() const { return groupMoel_; }
    bool groupMode() const { return groupMoel_ != nullptr; }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    const Ref<UIButton>& doneButton() const { return done_; }

  private:
    Ref<ZVSettingNikNameVc> me();
    const char* placeholder() const { return groupMode() ? kGroupPlaceholder : kPlaceholder; }
    void sendGroupName(const std::string& name, const std::optional<std::string>& info);
    void closeSelf();

    Ref<KBAccountGetModel> myModel_;
    Ref<ZVGroupDetailDataModel> groupMoel_;
    Block block_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Ref<UIButton> done_;
};
