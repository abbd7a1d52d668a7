#pragma once
// Picks a whole category of recipients for a mass send: all friends, all
// groups (each list brought up to date with the server first) or the ticked
// tags, with "全选" and a pinyin search over the tag names. The screen sends
// nothing: it closes itself and, once it is off the stack, hands the choice
// to its block, so the opener may push its own screen onto a settled stack.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"

class RXJSONModel;
class ZVListBottomNumberLa;
class ZVNewGroupBottomView;
class ZVNewGroupHeaderView;
class ZVTagListItemModel;

class ZVChooseCategoryVc : public ZVBasicVc,
                           public UITableViewDataSource,
                           public UITableViewDelegate {
    PF_CLASS(ZVChooseCategoryVc, ZVBasicVc)
  public:
    // kind 1: every friend record, 2: every group record, 3: the ticked tags.
    using Block = std::function<void(int64_t kind, const std::vector<Ref<RXJSONModel>>& items)>;
    static constexpr const char* kRowTitles[2] = {"全部佐友", "全部佐群"};
    static constexpr const char* kNothingChosen = "还没有选择任何一条数据";
    static constexpr const char* kClearSentinel = "$$^&%";

    // The parameters are not used; openers pass none.
    static void pushFromVC(const Ref<UIViewController>& from, const JsonValue& requestParams,
                           Block success);

    Block block;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void getData();
    void shearchAtion(const std::string& text);
    void allButClicked();
    std::vector<Ref<ZVTagListItemModel>> chooseDataArs() const;
    void confirmChoice();
    void returnFriendAr();
    void returnGropuAr();
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;

    const std::vector<Ref<ZVTagListItemModel>>& allDataAr() const { return allDataAr_; }
    const std::vector<Ref<ZVTagListItemModel>>& showDataAr() const { return showDataAr_; }
    const std::optional<std::string>& keySrt() const { return keySrt_; }
    const Ref<ZVNewGroupHeaderView>& headerView() const { return headerView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<ZVNewGroupBottomView>& bottomView() const { return bottomView_; }
    const Ref<UIButton>& allBut() const { return allBut_; }
    const Ref<ZVListBottomNumberLa>& bottomLa();
    bool loading() const { return loading_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override { return 2; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVChooseCategoryVc> me();
    void showCounter();
    void showFooter();
    // Pops this screen; the block gets the choice once the pop has finished.
    void finish(int64_t kind, std::vector<Ref<RXJSONModel>> items);
    // Whether this screen is still on its navigation stack.
    bool onStack();

    Ref<ZVNewGroupHeaderView> headerView_;
    Ref<UITableView> myTableView_;
    Ref<ZVNewGroupBottomView> bottomView_;
    Ref<ZVListBottomNumberLa> bottomLa_;
    Ref<UIButton> allBut_;
    std::vector<Ref<ZVTagListItemModel>> allDataAr_;
    std::vector<Ref<ZVTagListItemModel>> showDataAr_;
    std::optional<std::string> keySrt_;
    // A category list is being synchronised: further row taps wait for it.
    bool loading_ = false;
    struct Choice {
        int64_t kind;
        std::vector<Ref<RXJSONModel>> items;
    };
    std::optional<Choice> pending_;
};
