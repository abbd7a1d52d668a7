#pragma once
// "选择群成员": one member of a group picked from an A-Z list with a search
// field. The opener passes the members; the block gets the picked record
// itself (its `name` set to the member alias, else the user name), then the
// chooser takes itself off the stack. Sends nothing. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"

class UIImageView;

class ZVChooseAllGroupVc : public ZVBasicVc,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public UITextFieldDelegate {
    PF_CLASS(ZVChooseAllGroupVc, ZVBasicVc)
  public:
    using Member = Ref<ZVGroupItemsDatModel>;
    using Block = std::function<void(const Member&)>;

    static Ref<ZVChooseAllGroupVc> pushFromVC(const Ref<UIViewController>& from,
                                              const std::vector<Member>& requestParams,
                                              Block success);

    void viewDidLoad() override;

    // The members with `name` filled (member alias, else user name).
    std::vector<Member> craetData();
    void arraryToGroup(const std::vector<Member>& members);
    void textFieldString(const std::string& text);
    void tapActions();

    const std::vector<Member>& allDataAr() const { return allDataAr_; }
    const std::vector<std::string>& titleAr() const { return titleAr_; }
    const std::vector<std::vector<Member>>& dataAr() const { return dataAr_; }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }

    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

  private:
    Block block_;
    std::vector<Member> allDataAr_;
    std::vector<std::string> titleAr_;
    std::vector<std::vector<Member>> dataAr_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Ref<UITableView> myTableView_;
};
