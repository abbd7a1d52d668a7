#pragma once
// "中奖记录": a plan's past forecasts, ten at a time, loaded further by the
// footer at the end of the list until a page comes back short.
#include <string>
#include <vector>

#include "Kits/Refresh/LoadMoreFooter.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/plans/Model/KBPlanNowIssue.h"

class KBPlanRecordViewController : public ZVBasicVc,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate {
    PF_CLASS(KBPlanRecordViewController, ZVBasicVc)
  public:
    static constexpr CGFloat kRowHeight = 100;
    static constexpr double kToastSeconds = 1;

    void setPlayID(const std::string& playID) { playID_ = playID; }
    const std::string& playID() const { return playID_; }

    void viewDidLoad() override;
    void loadListView();
    void loadMoreData();

    const Ref<UITableView>& tableView();
    const std::vector<KBPlanNowIssueItemMode>& dfArry() const { return dfArry_; }
    int64_t index() const { return index_; }
    const Ref<LoadMoreFooter>& footer() const { return footer_; }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 1; }
    int64_t numberOfRowsInSection(UITableView&, int64_t) override {
        return static_cast<int64_t>(dfArry_.size());
    }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return kRowHeight;
    }

  private:
    Ref<KBPlanRecordViewController> me();
    void request(bool first);
    // A page's reply: rows appended and the footer set, or the failure told.
    void pageArrived(const Ref<VSAResult>& result, bool first);

    std::string playID_;
    Ref<UITableView> tableView_;
    std::vector<KBPlanNowIssueItemMode> dfArry_;
    int64_t index_ = 1;
    Ref<LoadMoreFooter> footer_;
};

namespace kb_plans {
// Fills the chat's opener slot for this screen.
void installRecordScreen();
}  // namespace kb_plans
