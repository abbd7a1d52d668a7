#pragma once
// "个人信息": the own profile in an avatar row and five rows (nickname,
// number, sex, region, signature). It shows the record it was opened with
// at once, fetches a fresh copy for itself (kept by this screen alone), and
// patches its record from each editor's completion. The sex is changed in
// place and sent at once; a refusal, or no reply, puts the previous value
// back and says why.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/me/Views/ZVInformationHeadView.h"

class ZVInformationVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVInformationVc, ZVBasicVc)
  public:
    static Ref<ZVInformationVc> pushFromVC(const Ref<UIViewController>& from,
                                           const Ref<KBAccountGetModel>& record,
                                           std::function<void(const std::string&)> success);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getSelfInformation();
    // The detail text of a row ("" without a record or for another row).
    std::string cellDetalStringWithRow(int64_t row) const;
    void chengSex();
    void chengSexData(int64_t choice);
    void pushAdderssVc();

    const std::vector<std::string>& dataAr() const { return dataAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<KBAccountGetModel>& myModel() const { return myModel_; }
    void setMyModel(Ref<KBAccountGetModel> record) { myModel_ = std::move(record); }
    const Ref<ZVInformationHeadView>& headView() const { return headView_; }

    // ---- table ----
    int64_t numberOfRowsInSection(UITableView&, int64_t) override { return 5; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVInformationVc> me();
    void refill();
    void openAvatar();

    std::vector<std::string> dataAr_;
    Ref<UITableView> myTableView_;
    Ref<KBAccountGetModel> myModel_;
    Ref<ZVInformationHeadView> headView_;
};
