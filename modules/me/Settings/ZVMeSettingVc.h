#pragma once
// The "设置" list: the five settings pages, the about row with the app's
// version and the logout row. The privacy record is fetched once when the
// list loads; the notification, privacy and trade pages open only once it
// has arrived, and they edit that very record.
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/me/Settings/ZVUserPrivateModel.h"

class ZVMeSettingVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVMeSettingVc, ZVBasicVc)
  public:
    static constexpr double kLogoutSheetHeight = 185;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getMyPrivateData();
    void showLogoutSheet();

    const std::vector<std::string>& dataAr() const { return dataAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVUserPrivateModel>& myPrivateModel() const { return myPrivateModel_; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 3; }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVMeSettingVc> me();

    std::vector<std::string> dataAr_;
    Ref<UITableView> myTableView_;
    Ref<ZVUserPrivateModel> myPrivateModel_;
};

// "关于佐维": one fixed text.
class ZVAboutZvVc : public ZVBasicVc {
    PF_CLASS(ZVAboutZvVc, ZVBasicVc)
  public:
    static constexpr const char* kText =
        "佐维是由Vantrel团队与Roderodir共同合作开发的即时通讯社交软件，主要面向中国大陆地区，"
        "追求私密的社交娱乐。";
    void viewDidLoad() override;
};
