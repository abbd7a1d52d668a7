#pragma once
// The remark of a friend, alone ("设置备注", type 1) or with the friend's
// tags ("设置备注与标签", type 0; the tag area opens the tag chooser, which
// saves the tags itself).
//
// "完成" saves the remark with "friendUpdate" (the cached mute and top
// flags sent unchanged) and takes no tap while that runs. Type 0 hands the
// opener the saved remark and the tags and closes once the service has
// accepted it; leaving without a save hands back the remark as last saved
// and the current tags. Type 1 tells "设置备注成功", hands the remark over
// and closes 2 s later. A refusal is told on the screen, which stays.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Base/ZVOpeners.h"

class ZVSettingTagRemarksVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVSettingTagRemarksVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&, const ZVOpeners::Records&)>;
    static constexpr CGFloat kChipHeight = 25;
    static constexpr CGFloat kRowStep = 31;

    static Ref<ZVSettingTagRemarksVc> pushFromVC(const Ref<UIViewController>& from,
                                                 const ZVOpeners::Records& tags,
                                                 const std::string& markString,
                                                 const std::string& userID, uint64_t type,
                                                 Block success);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;
    void tapActions();
    void rightButtonClicked();
    void entTagVcActioin();
    void addTagAr(const ZVOpeners::Records& tags);

    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIView>& tagView() const { return tagView_; }
    const Ref<UILabel>& notLa() const { return notLa_; }
    const Ref<UIButton>& doneButton() const { return done_; }

  private:
    Ref<ZVSettingTagRemarksVc> me();
    void upDataMarks();

    std::string userID_;
    uint64_t myType_ = 0;
    std::string markString_;  // the remark as last saved
    ZVOpeners::Records tagmAr_;
    Block block_;
    bool saved_ = false;   // the closure already has what holds
    bool saving_ = false;  // a save is on the wire
    Ref<UITextField> textFileld_;
    Ref<UIView> tagView_;
    Ref<UILabel> notLa_;
    Ref<UIImageView> clseIcon_;
    Ref<UIButton> done_;
};
