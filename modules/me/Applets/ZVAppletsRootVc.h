#pragma once
// The applets tab: the tenant's applet as one card. A tap signs the user in
// to the applet (thirdLogin) and pushes the applet page with the token; the
// page is made once and reused while the list lives. The page hands back a
// share, which opens the recipient chooser 0.25 s later on the navigation
// controller then in front, and an expired token, which makes the next tap
// sign in again. The token lives in memory only.
//
// The tenant configuration is fetched on every appearance until one reply
// succeeds. One tap, one login: a tap while the login runs starts nothing.
#include <optional>
#include <string>

#include "Core/Json.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "app/Base/ZVBasicVc.h"

class UIImageView;
class UINavigationController;
class ZVAppletsWebVc;

class ZVAppletsRootVcCell : public UITableViewCell {
    PF_CLASS(ZVAppletsRootVcCell, UITableViewCell)
  public:
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    // The tenant logo at `path` on the logo host; none for a path that does
    // not make an address there.
    void addImageURLString(const std::optional<std::string>& path);
    // Made with the card on first use.
    const Ref<UIImageView>& mainImageView();
    const Ref<UIImageView>& cardView();

  private:
    Ref<UIImageView> card_;
    Ref<UIImageView> logo_;
};

class ZVAppletsRootVc : public ZVBasicVc, public UITableViewDataSource, public UITableViewDelegate {
    PF_CLASS(ZVAppletsRootVc, ZVBasicVc)
  public:
    static constexpr const char* kTitle = "小程序";
    static constexpr const char* kCellId = "ZVAppletsRootVcCell";
    static constexpr const char* kConfigFailedText = "数据获取有误";
    static constexpr double kShareDelay = 0.25;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getDataList();
    void entWebVc();
    void loadWebView();
    void entVcWith(const JsonValue& object);
    static Ref<UINavigationController> navigationViewControllerss();

    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const std::optional<JsonValue>& myDataDic() const { return myDataDic_; }
    const std::optional<std::string>& webToken() const { return webToken_; }
    const Ref<ZVAppletsWebVc>& webPage() const { return myWebView_; }
    bool loggingIn() const { return loggingIn_; }

    // UITableViewDataSource / UITableViewDelegate.
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView& tableView,
                                                   const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

  private:
    Ref<ZVAppletsRootVc> me();
    void sendLogin(const std::string& zvid);

    Ref<UITableView> myTableView_;
    std::optional<JsonValue> myDataDic_;
    std::optional<std::string> webToken_;
    Ref<ZVAppletsWebVc> myWebView_;
    bool loggingIn_ = false;
};
