#pragma once
// The table of the chats tab: one row per listed conversation (the shared
// conversation list, read afresh at every question), a header with the
// search box and, while the device is offline, the no-network banner above
// it. A row tap clears the row's unread count, stores it, queues the read
// receipt and hands the conversation to the tab; a swipe deletes the
// conversation with or without its messages, on this device only.
//
// The header is built when the view is made, from the app's online flag,
// and again on every "networkHaveChanged". Sizes are for a 375-point screen,
// scaled by the screen width unless said otherwise. Main thread only.
#include <functional>
#include <string>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UITableView.h"

class KBMSGConversation;
class UIActivityIndicatorView;
class UILabel;
class ZVSearchView;

// The banner over the search box while the device is offline: 40 points
// high, not scaled.
class ZVNoNetworkView : public UIView {
    PF_CLASS(ZVNoNetworkView, UIView)
  public:
    static constexpr const char* kText = "网络状态检测中，请稍后...";
    static constexpr CGFloat kHeight = 40;

    void init() override;
    void initWithFrame(CGRect frame) override;

    const Ref<UILabel>& networklab() const { return networklab_; }
    const Ref<UIActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    void layoutSubviews() override;

  private:
    void configUI();
    Ref<UILabel> networklab_;
    Ref<UIActivityIndicatorView> activityIndicator_;
};

class ZVChatRootView : public UITableView,
                       public UITableViewDataSource,
                       public UITableViewDelegate {
    PF_CLASS(ZVChatRootView, UITableView)
  public:
    using Block = std::function<void(const Ref<KBMSGConversation>&)>;
    // Asked before a row tap does anything; true leaves the tap unanswered
    // (a chat screen is on its way already).
    using BusyBlock = std::function<bool()>;

    static constexpr const char* kDeleteTitle =
        "删除会话的同时，也会同时清 空聊天记录，确认删除吗？";
    static constexpr const char* kDeleteAll = "会话和聊天记录";
    static constexpr const char* kDeleteConversationOnly = "仅删除会话";
    static constexpr const char* kCancel = "取消";

    void initWithFrame(CGRect frame, Block block);

    // "networkHaveChanged": the object's "network" flag.
    void reloadNetwork(const NSNotification& notification);
    // A new header: the banner when offline, then the search box.
    void addSearchBar(bool online);

    const Block& block() const { return block_; }
    void setBusyBlock(BusyBlock busy) { busy_ = std::move(busy); }
    // The banner of the current header (kept after going online, off screen).
    const Ref<ZVNoNetworkView>& networkView() const { return networkView_; }
    const Ref<ZVSearchView>& searchView() const { return searchView_; }

    // The table's own questions, beside the data source's answers below.
    using UITableView::cellForRowAtIndexPath;
    using UITableView::numberOfRowsInSection;

    // ---- data source and delegate ----
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                               const NSIndexPath& indexPath) override;
    std::optional<int64_t> numberOfSectionsInTableView(UITableView& tableView) override;
    std::optional<bool> canEditRowAtIndexPath(UITableView& tableView,
                                              const NSIndexPath& indexPath) override;
    bool answersCommitEditingStyle() override { return true; }
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView& tableView,
                                                   const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

  private:
    void deleteConversationAt(const Ref<KBMSGConversation>& conversation, bool withMessages);

    Block block_;
    BusyBlock busy_;
    Ref<ZVNoNetworkView> networkView_;
    Ref<ZVSearchView> searchView_;
};
