#pragma once
// "群共享链接": turns a group's guest link on or off and, while it is on,
// shows the link; a tap on the link area copies it.
//
// The switch stores nothing the server has not agreed to: on a refusal or a
// failure the switch, the cached record's flag and the link area go back to
// where they were. While a change is on its way, further changes are put
// back, so one tap sends one request.
#include <functional>
#include <string>

#include "app/Base/ZVBasicVc.h"

class UILabel;
class UISwitch;
class ZVGroupListModel;

class ZVGroupsSharLinkVc : public ZVBasicVc {
    PF_CLASS(ZVGroupsSharLinkVc, ZVBasicVc)
  public:
    static Ref<ZVGroupsSharLinkVc> pushFromVC(const Ref<UIViewController>& from,
                                              const std::string& groupId,
                                              std::function<void()> success = {});
    void viewDidLoad() override;

    void switchChange(UISwitch* sender);
    void postupData();
    void tapActions();

    std::string groupId;

    const Ref<ZVGroupListModel>& myMo() const { return myMo_; }
    const Ref<UISwitch>& mySwitch() const { return mySwitch_; }
    const Ref<UILabel>& titelLabel() const { return titelLabel_; }
    // The link area, nullptr until it first shows.
    const Ref<UIView>& textView() const { return textView_; }
    bool linkShown() const;
    bool sending() const { return sending_; }

  private:
    Ref<ZVGroupsSharLinkVc> me();
    void showLink(bool shown);

    Ref<ZVGroupListModel> myMo_;
    Ref<UISwitch> mySwitch_;
    Ref<UILabel> titelLabel_;
    Ref<UIView> textView_;
    Ref<UILabel> linkLabel_;
    bool sending_ = false;
};
