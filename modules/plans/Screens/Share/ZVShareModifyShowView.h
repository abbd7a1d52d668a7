#pragma once
// The "分享注单" popup over the first window: who shared the slip, the game
// and issue, the total stake, the bet contents, and "我要跟投", which places
// the slip's lines through the betting call.
#include <optional>
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "modules/plans/Model/KBShareRecords.h"
#include "modules/plans/Screens/Share/ZVShareModifyView.h"

class ZVShareModifyShowView : public UIView {
    PF_CLASS(ZVShareModifyShowView, UIView)
  public:
    static constexpr double kToastSeconds = 2;

    // Builds the popup for a slip (none when the body could not be read) and
    // puts it on the application's first window.
    static Ref<ZVShareModifyShowView> initWithWebShareBox(const std::optional<KBShareZDModel>& slip,
                                                          const std::string& userName);

    void tapActionSh();
    void myTaps();
    void leftActionss();
    void rightActionShare();

    const std::optional<KBShareZDModel>& mo() const { return mo_; }
    void setMo(std::optional<KBShareZDModel> slip) { mo_ = std::move(slip); }
    const Ref<UIView>& card() const { return vie_; }
    const Ref<UILabel>& amountRow() const { return manoyLa_; }
    const Ref<UILabel>& editLink() const { return editLa_; }
    // The box the bet contents scroll in.
    const Ref<UIScrollView>& contentsBox() const { return contentsBox_; }
    const Ref<ZVShareModifyView>& listView() const { return listView_; }
    // Writes the total of the slip into the amount row.
    void showTotal();

  private:
    void build(const std::string& userName);
    std::optional<KBShareZDModel> mo_;
    Ref<UIView> vie_;
    Ref<UILabel> manoyLa_, editLa_;
    Ref<UIScrollView> contentsBox_;
    Ref<ZVShareModifyView> listView_;
};
