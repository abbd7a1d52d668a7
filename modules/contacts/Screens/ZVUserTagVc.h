#pragma once
// "标签": the user's tags, each with its members' names. "新建标签" and a tap
// on a tag open the tag editor; a swipe deletes a tag at once. The list is
// the one saved under "kTagListDataKey", so a row removed here leaves that
// record too; a deletion the server refuses puts the row back.
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/contacts/Model/ZVTagRecords.h"

class UIImageView;
class UILabel;

class ZVUserTagCell : public UITableViewCell {
    PF_CLASS(ZVUserTagCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVUserTagCell";
    // The title, with the separator line and the arrow built beside it.
    const Ref<UILabel>& titleLabel();
    const Ref<UILabel>& detailLabel();
    const Ref<UIView>& lienVi() { return lienVi_; }
    const Ref<UIImageView>& imageVi() { return imageVi_; }
    // Fills the row with the tag and its members' names (`names` indexes
    // the cached friends).
    void setMyModel(const Ref<ZVTagListItemModel>& tag, const ZVTagMemberNames& names);

  private:
    Ref<UILabel> titleLabel_, detailLabel_;
    Ref<UIView> lienVi_;
    Ref<UIImageView> imageVi_;
};

class ZVUserTagVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVUserTagVc, ZVBasicVc)
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getData();
    void deleteTagWith(const Ref<ZVTagListItemModel>& tag, size_t row);
    void newTagActions();

    const std::vector<Ref<ZVTagListItemModel>>& dataAr() const;
    const Ref<ZVTagListDataModel>& myModel() const { return myModel_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&,
                                                   const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    bool answersCommitEditingStyle() override { return true; }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override;

  private:
    Ref<ZVUserTagVc> me() {
        return std::static_pointer_cast<ZVUserTagVc>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    }
    void openEditor(const Ref<ZVTagListItemModel>& tag);
    std::vector<Ref<ZVTagListItemModel>>& rows();

    // The saved reply; its dataAr is the list shown.
    Ref<ZVTagListDataModel> myModel_ = alloc<ZVTagListDataModel>();
    Ref<UITableView> myTableView_;
    std::unique_ptr<ZVTagMemberNames> names_;
};
