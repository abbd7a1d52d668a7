#pragma once
// The receivers of one red packet: the sender's header, a summary of how
// much of the packet is taken, and one row per receiver with the amount,
// the time and, on a lucky packet of several shares, the luckiest one's
// crown. Pages of 10 load as the user scrolls to the end. The load-more
// control is attached only once the first page has been handled, so a
// load-more can never cancel the first page.
#include <optional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"
#include "modules/money/Model/KBMoneyRecords.h"

class KBNormalNavBarView;
class KBRedHeadListView;
class LoadMoreFooter;

class KBRedListTableViewCell : public UITableViewCell {
    PF_CLASS(KBRedListTableViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "KBRedListTableViewCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void layoutSubviews() override;
    void fillWithModel(const KBQueryReceiveRedEnvelopeRowItemModel& model);
    // Hides the crown.
    void uibest();

    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UILabel>& nameImageLabel() const { return nameImageLabel_; }
    const Ref<UILabel>& moneyLabel() const { return moneyLabel_; }
    const Ref<UILabel>& timeLabel() const { return timeLabel_; }
    // The crown and "手气最佳", shown together.
    const Ref<UIView>& crownLabel() const { return crownLabel_; }

  private:
    Ref<UILabel> timeLabel_, nameImageLabel_, nameLabel_, moneyLabel_;
    Ref<UIImageView> stateImageView_;
    Ref<UIView> crownLabel_, lineView_;
};

class KBRedListViewController : public UIViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate {
    PF_CLASS(KBRedListViewController, UIViewController)
  public:
    void setModel(Ref<KBConverterModel> model) { model_ = std::move(model); }
    void setMessage(Ref<KBChatBaseMessage> message) { message_ = std::move(message); }

    void viewDidLoad() override;
    void loadListView();
    void loadMoreData();
    void defaultNaviBarLeftBtnPressed();
    // "红包记录": a new received list on each press.
    void defaultNaviBarRightBtnPressed();

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

    // The summary row's text for the reply kept so far.
    std::string summaryText() const;
    const std::vector<KBQueryReceiveRedEnvelopeRowItemModel>& kbArry() const { return kbArry_; }
    int64_t index() const { return index_; }
    const Ref<UITableView>& tableView() const { return tableView_; }
    const Ref<LoadMoreFooter>& footer() const { return footer_; }
    const Ref<KBRedHeadListView>& header() const { return header_; }
    bool loading() const { return loading_; }

  private:
    void load(bool more);
    void handleReply(bool more, const Ref<KBQueryReceiveRedEnvelopeModel>& reply);
    Ref<KBRedListViewController> me() {
        return std::static_pointer_cast<KBRedListViewController>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }

    Ref<KBConverterModel> model_;
    Ref<KBChatBaseMessage> message_;
    Ref<UITableView> tableView_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<KBRedHeadListView> header_;
    Ref<LoadMoreFooter> footer_;
    std::vector<KBQueryReceiveRedEnvelopeRowItemModel> kbArry_;
    int64_t index_ = 1;
    std::optional<KBQueryReceiveRedEnvelopeDataModel> textmodel_;
    bool loading_ = false;
};
