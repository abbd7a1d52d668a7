#pragma once
// "设置标签": which tags one friend is in. Chosen tags show as removable green
// chips with a field for a new tag's name behind them; below, every cached
// tag, the chosen ones marked. "完成" creates the typed tag (once), then sends
// the tags added and removed, hands the chosen list back and leaves.
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/contacts/Model/ZVTagRecords.h"

class UIButton;
class UILabel;

class ZVSettingUserTagVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVSettingUserTagVc, ZVBasicVc)
  public:
    using Tags = std::vector<Ref<ZVTagListItemModel>>;
    using Block = std::function<void(const Tags&)>;
    static Ref<ZVSettingUserTagVc> pushFromVC(const Ref<UIViewController>& from,
                                              const Tags& requestParams, const std::string& userID,
                                              Block success);
    void viewDidLoad() override;

    void addChoseTagLa();
    void chooseTagActioin(size_t index);
    void allTagActioin(size_t index);
    void rightButtonClicked();

    const Tags& tagmAr() const { return tagmAr_; }
    const Tags& allTagAr() const { return allTagAr_; }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    // The chips of each area, in order.
    const std::vector<Ref<UIButton>>& chosenChips() const { return chosenChips_; }
    const std::vector<Ref<UIButton>>& allChips() const { return allChips_; }
    bool busy() const { return busy_; }

    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

  private:
    Ref<ZVSettingUserTagVc> me() {
        return std::static_pointer_cast<ZVSettingUserTagVc>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }
    void getAllTagAr();
    void ceartTag(const std::string& name);
    void upUserTag();
    bool tagIsContains(const std::string& tagId) const;
    void chipTapped(UIButton* chip);

    Tags tagmAr_, allTagAr_;
    std::vector<std::string> oldeAr_;
    std::string userID_;
    Block block_;
    Ref<UITextField> textFileld_;
    Ref<UIView> chooseView_, allTagView_;
    Ref<UILabel> allLa_;
    std::vector<Ref<UIButton>> chosenChips_, allChips_;
    bool busy_ = false;
};
