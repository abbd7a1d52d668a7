#pragma once
// The five settings pages, one screen by mode: 1 privacy, 2 new-message
// notification, 3 trade, 4 storage, 5 account security.
//
// Privacy and trade edit the privacy record the settings list holds (the
// same object). On leaving, the page sends privateUpdate only when a flag
// differs from what the page opened with; a refusal, or no reply, puts the
// record back to those flags and says why on the application's first
// window (the page itself is leaving). The notification switches are
// device settings written to the shared cache at once; storage clears the
// image and downloaded-media caches after a confirmation; account security
// leads to the change-password screen.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/me/Settings/ZVUserPrivateModel.h"

class ZVPrivateSettingVc : public ZVBasicVc,
                           public UITableViewDataSource,
                           public UITableViewDelegate {
    PF_CLASS(ZVPrivateSettingVc, ZVBasicVc)
  public:
    static constexpr const char* kStorageTitle = "将删除佐维所有缓存";
    static constexpr const char* kStorageCleared = "清除成功";
    static constexpr const char* kBlackListTitle = "通讯录黑名单";

    // Makes the page for `mode` over `record` (nil for modes 4 and 5) and
    // pushes it onto the opener's navigation controller.
    static Ref<ZVPrivateSettingVc> pushFromVC(const Ref<UIViewController>& from, int64_t mode,
                                              const Ref<ZVUserPrivateModel>& record);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    bool returnBoolWith(int64_t row) const;
    void chengCelllWith(int64_t row, const std::string& value);
    // Sends privateUpdate when a flag changed since the last send (or the
    // opening); answers whether it sent.
    bool upMyPrivteData();
    // The update's parameters from the record, absent flags left out.
    static JsonValue updateParameters(const ZVUserPrivateModel& record);
    // Empties the remote-image cache and the downloaded-media caches.
    static void clearCaches();

    int64_t myType() const { return myType_; }
    void setMyType(int64_t mode) { myType_ = mode; }
    const Ref<ZVUserPrivateModel>& myPrivateModel() const { return myPrivateModel_; }
    void setMyPrivateModel(Ref<ZVUserPrivateModel> record);
    const std::vector<std::string>& titleAr() const { return titleAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    using Flags = std::array<std::optional<std::string>, 5>;
    static Flags flagsOf(const ZVUserPrivateModel& record);
    static void setFlags(ZVUserPrivateModel& record, const Flags& flags);
    Ref<ZVPrivateSettingVc> me();

    int64_t myType_ = 0;
    std::vector<std::string> titleAr_;
    Ref<UITableView> myTableView_;
    Ref<ZVUserPrivateModel> myPrivateModel_;
    // The flags the server holds as far as this page knows: those it opened
    // with, then those of each update sent.
    std::optional<Flags> sentFlags_;
};
