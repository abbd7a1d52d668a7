#pragma once
// Picks the friend or the group whose name card a chat sends. Friends mode
// lists the synchronised friend list with a pinyin search and a "选择佐群"
// row that opens the same picker in groups mode on top; a pick hands the one
// record to the opener and closes the picker (from groups mode, both).
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"

class RXJSONModel;
class UITextField;
class ZVListBottomNumberLa;
class ZVNewGroupHeaderView;

class ZVChatFriendSearchVc : public ZVBasicVc,
                             public UITableViewDataSource,
                             public UITableViewDelegate {
    PF_CLASS(ZVChatFriendSearchVc, ZVBasicVc)
  public:
    using Block = std::function<void(int64_t kind, const Ref<RXJSONModel>& record)>;
    // The header's clear icon sends this instead of a text.
    static constexpr const char* kClearSentinel = "$$^&%";
    static constexpr CGFloat kRowHeight = 63;

    static void pushFromVC(const Ref<UIViewController>& from, uint64_t vcType, Block success);

    uint64_t myType = 0;  // 0 friends, 1 groups
    Block block;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void addViews();
    void shearchAtion(const std::string& text);
    void getFriendListData();
    void getRroupList();
    void tapAction();

    const std::vector<Ref<RXJSONModel>>& baseDataAr() const { return baseDataAr_; }
    const std::vector<Ref<RXJSONModel>>& dataAr() const { return dataAr_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVNewGroupHeaderView>& headerView() const { return headerView_; }
    const Ref<UITextField>& searchField() const;
    const Ref<ZVListBottomNumberLa>& bottomLa();

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVChatFriendSearchVc> me();
    void loaded(std::vector<Ref<RXJSONModel>> records);
    void showCount();

    Ref<ZVNewGroupHeaderView> headerView_;
    Ref<UITableView> myTableView_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    std::vector<Ref<RXJSONModel>> baseDataAr_;
    std::vector<Ref<RXJSONModel>> dataAr_;
};
