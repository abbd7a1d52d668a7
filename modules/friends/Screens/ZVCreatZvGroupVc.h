#pragma once
// Adding by number: a person by account number ("添加佐友", type 1) or a
// group by group number ("添加佐群", any other type), chosen with a switch
// lying over the navigation bar, and the own card with the QR code another
// user scans to find this one ("vantrel://?to=/userInfo?zv_id=" + own
// number). A tap on the own name or number copies the number.
#include <cstdint>
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"

class ZVUserHeaderView;

class ZVCreatVcNaviGaView : public UIView {
    PF_CLASS(ZVCreatVcNaviGaView, UIView)
  public:
    using Block = std::function<void(int64_t)>;
    void initWithType(int64_t type);
    void butAction1();
    void butAction2();
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UIButton>& but1() const { return but1_; }
    const Ref<UIButton>& but2() const { return but2_; }

  private:
    void choose(const Ref<UIButton>& on, const Ref<UIButton>& off);
    Ref<UIButton> but1_, but2_;
    Block block_;
};

class ZVCreatZvGroupVc : public ZVBasicVc, public UITextFieldDelegate {
    PF_CLASS(ZVCreatZvGroupVc, ZVBasicVc)
  public:
    static constexpr const char* kCardFormat = "vantrel://?to=/userInfo?zv_id=";
    static constexpr double kQrSide = 150;

    static Ref<ZVCreatZvGroupVc> pushFromVC(const Ref<UIViewController>& from, int64_t type);
    // The own card's QR text.
    static std::string ownCardText();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;
    void tapType(int64_t type);
    void butAction();
    void friendActioin();
    void groupAction();
    void tapActions();
    void tapAction();

    int64_t myType() const { return myType_; }
    const Ref<ZVCreatVcNaviGaView>& navigationView();
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    const Ref<UIImageView>& qrView() const { return qrView_; }
    const Ref<UIView>& card() const { return card_; }
    const Ref<UILabel>& detailsLabel() const { return detailsLabel_; }

  private:
    Ref<ZVCreatZvGroupVc> me();

    int64_t myType_ = 1;
    Ref<ZVCreatVcNaviGaView> navigationView_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Ref<ZVUserHeaderView> headerView_;
    Ref<UILabel> nameLabel_;
    Ref<UILabel> detailsLabel_;
    Ref<UIImageView> qrView_;
    Ref<UIView> card_;
};
