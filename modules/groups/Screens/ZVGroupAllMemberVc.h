#pragma once
// "全部群成员": every member of a group, in the order the opener holds them,
// under a search field that filters by name, pinyin or pinyin initials. A
// tap opens the member's detail where the viewer may see member details in
// this group; otherwise a toast refuses. Sends nothing of its own.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVBasicVc.h"

class UIImageView;

class ZVGroupAllMemberVc : public ZVBasicVc,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public UITextFieldDelegate {
    PF_CLASS(ZVGroupAllMemberVc, ZVBasicVc)
  public:
    using Members = std::vector<Ref<ZVGroupItemsDatModel>>;
    static Ref<ZVGroupAllMemberVc> pushFromVC(const Ref<UIViewController>& from,
                                              const Members& requestParams,
                                              const std::string& groupId, bool isAllow,
                                              std::function<void()> success = {});
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void textFieldString(const std::string& text);
    void tapActions();

    Members allDataAr;
    Members dataAr;
    std::string groupid;
    bool allow = false;
    std::function<void()> block;  // kept, never called

    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIm() const { return closeIm_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }

    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVGroupAllMemberVc> me();

    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIm_;
    Ref<UITableView> myTableView_;
};
