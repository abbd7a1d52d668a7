#pragma once
// The QR card of a group (a group detail record) or of a person (any
// other record): name, avatar, number and a code another user scans to
// find them. A tap on the name or the number copies the number.
#include <string>

#include "app/Base/ZVBasicVc.h"

class RXJSONModel;
class UIImageView;
class UILabel;
class ZVUserHeaderView;

class ZVGroupQrViewVc : public ZVBasicVc {
    PF_CLASS(ZVGroupQrViewVc, ZVBasicVc)
  public:
    static Ref<ZVGroupQrViewVc> pushFromVC(const Ref<UIViewController>& from,
                                           const Ref<RXJSONModel>& record);
    void viewDidLoad() override;
    void tapAction();

    Ref<RXJSONModel> dataModel;
    // Exactly a group detail record; a subclass counts as a person.
    bool isGroup() const;
    const Ref<ZVUserHeaderView>& headerView() const { return headerView_; }
    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& detailsLabel() const { return detailsLabel_; }
    const Ref<UILabel>& captionLabel() const { return captionLabel_; }
    const Ref<UIImageView>& qrView() const { return qrView_; }
    // The text the code carries.
    const std::string& qrText() const { return qrText_; }

  private:
    Ref<ZVGroupQrViewVc> me();
    Ref<ZVUserHeaderView> headerView_;
    Ref<UILabel> nameLabel_;
    Ref<UILabel> detailsLabel_;
    Ref<UILabel> captionLabel_;
    Ref<UIImageView> qrView_;
    std::string qrText_;
};
