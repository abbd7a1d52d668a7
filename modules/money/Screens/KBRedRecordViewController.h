#pragma once
// The red packets the user received in the last seven days, newest as the
// service orders them, under the user's header with the window's total and
// a count line. Pages of 10 load as the user scrolls to the end; a page of
// fewer than 10 ends the list. Only one page is asked for at a time: a
// second GET to the same path would cancel the running one.
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"
#include "modules/money/Model/KBMoneyRecords.h"

class KBNormalNavBarView;
class KBRedHeadListView;
class LoadMoreFooter;

class KBRedRecordViewController : public UIViewController,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate {
    PF_CLASS(KBRedRecordViewController, UIViewController)
  public:
    static constexpr int64_t kPageSize = 10;

    void viewDidLoad() override;
    void loadListView();
    void loadMoreData();
    void defaultNaviBarLeftBtnPressed();

    // The window's end (today) and start (the day 7 × 24 h ago), as
    // "yyyy-MM-dd" in the device's calendar and time zone.
    std::string gurrentdate() const { return gurrentdate(NSDate::date()); }
    std::string SevenDaysAgodate() const { return SevenDaysAgodate(NSDate::date()); }
    static std::string gurrentdate(const NSDate& now);
    static std::string SevenDaysAgodate(const NSDate& now);

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    // The summary row's text: empty until the first page has arrived.
    std::string summaryText() const;
    const std::vector<KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel>& rows() const {
        return rows_;
    }
    int64_t index() const { return index_; }
    bool loading() const { return loading_; }
    const Ref<UITableView>& tableView() const { return tableView_; }
    const Ref<LoadMoreFooter>& footer() const { return footer_; }
    const Ref<KBRedHeadListView>& listView() const { return listView_; }
    const Ref<KBNormalNavBarView>& normalNavBarView() const { return normalNavBarView_; }

  private:
    void load(bool more);
    void handleReply(bool more, const Ref<KBQueryFrontReceiveRedEnvelopeByUseridModel>& reply);
    Ref<KBRedRecordViewController> me() {
        return std::static_pointer_cast<KBRedRecordViewController>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Ref<UITableView> tableView_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<KBRedHeadListView> listView_;
    Ref<LoadMoreFooter> footer_;
    std::vector<KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel> rows_;
    int64_t index_ = 1;
    std::optional<KBQueryFrontReceiveRedEnvelopeByUseridDataModel> textmodel_;
    bool loading_ = false;
};
