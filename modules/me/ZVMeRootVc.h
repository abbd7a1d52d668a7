#pragma once
// The root screen of the "我的" tab: the own profile in the profile header
// over two rows, "设置" (the settings list) and "debug模式设置apihost" (the
// API-host switch; a build can hide it through "hideDebugRow" in
// backdoor.plist). A tap on the header's card opens "个人信息".
//
// From its creation with the tab bar it also works for the whole client:
// it fetches the own profile (again on every appearance and on a pull),
// installs it as this session's (see ZVMeProfile.h), fetches the server's
// limits once, and answers a frozen-account push with a local sign-out
// showing "该账号被冻结". The cached profile fills the header at load only
// when it is this session's account's.
#include <string>

#include "Foundation/NSBundle.h"
#include <vector>

#include "Kits/Refresh/RefreshHeader.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/me/Views/ZVMeRootHeadView.h"

class ZVMeRootell : public UITableViewCell {
    PF_CLASS(ZVMeRootell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVMeRootell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void setTitleString(const std::string& title, const std::string& iconImage);
    const Ref<UIImageView>& iconImage() const { return iconImage_; }
    const Ref<UILabel>& titelLabel() const { return titelLabel_; }

  private:
    Ref<UIImageView> iconImage_;
    Ref<UILabel> titelLabel_;
};

class ZVMeRootVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVMeRootVc, ZVBasicVc)
  public:
    static constexpr const char* kFrozenText = "该账号被冻结";
    static constexpr const char* kDebugRow = "debug模式设置apihost";

    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void addView();
    void getSelfInformation();
    void upDataInformation(const Ref<KBAccountGetModel>& record);
    // The frozen-account answer: local sign-out, no request.
    void outLogingVc();
    void getConfligData();
    // Whether the build offers the API-host row ("hideDebugRow" in the
    // bundle's backdoor.plist hides it).
    static bool showsDebugRow();
    static bool showsDebugRow(const NSBundle& bundle);

    const std::vector<std::vector<std::string>>& dataAr() const { return dataAr_; }
    const Ref<ZVMeRootHeadView>& headView() const { return headView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<KBAccountGetModel>& myModel() const { return myModel_; }
    const Ref<RefreshHeader>& refreshHeader() const { return refresh_; }

    // ---- table ----
    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVMeRootVc> me();

    std::vector<std::vector<std::string>> dataAr_;
    Ref<ZVMeRootHeadView> headView_;
    Ref<UITableView> myTableView_;
    Ref<KBAccountGetModel> myModel_;
    Ref<RefreshHeader> refresh_;
};
