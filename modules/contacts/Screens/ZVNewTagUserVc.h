/*
 * Declares the editor's controller, which is both data source and delegate of its table, and the
 * name-entry header, which is the delegate for a text field. The controller keeps Refs to the
 * header, table and label, and its table callbacks and senders all work on the same object's
 * state.
 */
#pragma once
// "新建标签" / "编辑标签": the tag's name and its members. Members are added
// through the contact picker (mode 2) and removed by swiping; "完成" sends
// tagCreate, or tagUpdate with only the members added and removed. On
// success the block gets "1" and the editor leaves.
#include <functional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "modules/friends/Views/ZVRootListView.h"

// A shared pointer can hold a type that is still incomplete, so the forward declaration is enough
// here; code that calls into the label must include its header.
class UILabel;

class LNewTagUserHeaderView : public UIView, public UITextFieldDelegate {
    PF_CLASS(LNewTagUserHeaderView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    void initWithBlock(Block block);
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    void searchAction();
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

  private:
    // The controller holds this view, so a block that captured a strong Ref to the controller
    // would form a cycle and neither would be freed.
    Block block_;
    Ref<UITextField> textFileld_;
};

class ZVNewTagUserVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVNewTagUserVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static Ref<ZVNewTagUserVc> pushFromVC(const Ref<UIViewController>& from,
                                          const Ref<ZVTagListItemModel>& requestParams,
                                          Block success);
    void viewDidLoad() override;
    void completeClicked();

    // These accessors return references to the live members, not copies: an iterator taken from
    // dataAr() is no longer valid once the vector reallocates.
    const std::vector<Ref<ZVFriendListModel>>& dataAr() const { return dataAr_; }
    const Ref<LNewTagUserHeaderView>& headerView() const { return headerView_; }
    const Ref<UILabel>& bottomView() const { return bottomView_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    bool busy() const { return busy_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    bool answersCommitEditingStyle() override { return true; }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override;

  private:
    // Shares ownership with the existing Refs instead of starting a second count. It needs a Ref
    // to own the controller already, so it can't be used in a constructor.
    Ref<ZVNewTagUserVc> me() {
        return std::static_pointer_cast<ZVNewTagUserVc>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }
    void addMembers();
    void send(bool create);
    void showCount();

    Ref<ZVTagListItemModel> myModel_;
    std::vector<std::string> oldeAr_;
    std::vector<Ref<ZVFriendListModel>> dataAr_;
    Block block_;
    Ref<LNewTagUserHeaderView> headerView_;
    Ref<UITableView> myTableView_;
    Ref<UILabel> bottomView_;
    // Whether "完成" has a request out: further taps are ignored.
    bool busy_ = false;
};
