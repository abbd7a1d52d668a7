#pragma once
// The region picker: up to three pushed pages of one screen sharing one
// selection record. Page 0 lists "中国", page 1 the provinces, page 2 the
// chosen province's cities with "完成", which sends accountUpdate with
// "<province>/<city>" and, once the server took it, hands the text back
// along the chain and returns to the personal information screen.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "app/Base/ZVBasicVc.h"

// One pick's choices, shared by its pages.
class ZVaddressUserModel : public NSObject {
    PF_CLASS(ZVaddressUserModel, NSObject)
  public:
    std::string province;
    std::string myCity;  // cleared whenever a page comes into view
    std::optional<std::string> userName;
    std::optional<std::string> userSex;
    int64_t myType = 0;  // the chosen province's index in the region list
};

class ZVAdderssVcCell : public UITableViewCell {
    PF_CLASS(ZVAdderssVcCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVAdderssVcCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    const Ref<UILabel>& titelLabel() const { return titelLabel_; }
    const Ref<UIImageView>& im() const { return im_; }

  private:
    Ref<UILabel> titelLabel_;
    Ref<UIImageView> im_;
};

class ZVAdderssVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVAdderssVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr const char* kNoCity = "选择的城市不能为空!";
    static constexpr const char* kCountry = "中国";

    static Ref<ZVAdderssVc> pushFromVC(const Ref<UIViewController>& from,
                                       const Ref<ZVaddressUserModel>& record, int64_t page,
                                       Block success);

    // The region list's provinces and their cities ("zvCity.plist"), read
    // once per call; empty when the resource is missing or unreadable.
    struct Province {
        std::string state;
        std::vector<std::string> cities;
    };
    static std::vector<Province> regionList();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<std::string> showArray() const;
    void actiongClicked();

    const Ref<ZVaddressUserModel>& myModel() const { return myModel_; }
    int64_t myPage() const { return myPage_; }
    const std::vector<std::string>& myDataArrary() const { return myDataArrary_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<UILabel>& detelLabel();
    const Ref<UIButton>& doneButton() const { return done_; }

    // ---- table ----
    int64_t numberOfRowsInSection(UITableView&, int64_t) override {
        return int64_t(myDataArrary_.size());
    }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVAdderssVc> me();

    Ref<ZVaddressUserModel> myModel_;
    Block block_;
    int64_t myPage_ = 0;
    std::vector<std::string> myDataArrary_;
    Ref<UITableView> myTableView_;
    Ref<UILabel> detelLabel_;
    Ref<UIButton> done_;
    // The row whose city the label marks, followed across cell reuse.
    std::optional<int64_t> chosenRow_;
};
