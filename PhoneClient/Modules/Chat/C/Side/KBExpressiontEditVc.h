#pragma once
// "表情管理": the user's own stickers in a grid of five. "整理" enters edit
// mode, where stickers are selected and then moved to the front or deleted
// on the file service; a change the service accepted is applied to the grid
// and announced with "kChangeEMJ" so the sticker panel reloads. Outside
// edit mode a tap opens the sticker in the image browser.
//
// A cell's select button always shows whether its sticker is selected:
// what is shown is what a move or delete will act on.
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCellDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionView.h"
#include "app/Base/ZVBasicVc.h"

class KBNormalNavBarView;

class KBExpressiontEditVc : public ZVBasicVc,
                            public UICollectionViewDataSource,
                            public UICollectionViewDelegate,
                            public KBExpressionCellDelegate {
    PF_CLASS(KBExpressiontEditVc, ZVBasicVc)
  public:
    static constexpr const char* kTitle = "表情管理";
    static constexpr const char* kEdit = "整理";
    static constexpr const char* kDone = "完成";
    static constexpr const char* kMoveFirst = "移到最前面";
    static constexpr const char* kDelete = "删除";
    static constexpr const char* kDeletePrompt = "删除的表情无法恢复";
    static constexpr const char* kChangeEMJ = "kChangeEMJ";

    void setDataArray(std::vector<Ref<KBExpressionModel>> records);
    const std::vector<Ref<KBExpressionModel>>& dataArray() const { return dataArray_; }
    const std::vector<Ref<KBExpressionModel>>& tempArry() const { return tempArry_; }
    bool isBtnEditing() const { return isBtnEditing_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void defaultNaviBarLeftBtnPressed();
    void defaultNaviBarRightBtnPressed();
    void moveButtonAction();
    void delButtonAction();
    void actionIndexPath(const NSIndexPath& indexPath, bool isSelect) override;
    void browseImageMessageAtIndexPath(const NSIndexPath& indexPath);

    // The body of a sort or delete: the selection's keys in selection order.
    JsonValue fileBody() const;

    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    const Ref<KBNormalNavBarView>& normalNavBarView() const { return normalNavBarView_; }
    const Ref<UIView>& toolView() const { return toolView_; }
    const Ref<UIButton>& leftBtn() const { return leftBtn_; }
    const Ref<UIButton>& rightBtn() const { return rightBtn_; }

    int64_t numberOfItemsInSection(UICollectionView&, int64_t) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) override;

  private:
    Ref<KBExpressiontEditVc> me();
    void updateToolBar();
    void layoutToolBar();
    // After a change the service accepted: selection emptied, edit mode
    // left, grid reloaded, the panel told.
    void finishChange();
    void forinArry();
    void forDelArry();
    bool selected(const Ref<KBExpressionModel>& record) const;

    std::vector<Ref<KBExpressionModel>> dataArray_;
    std::vector<Ref<KBExpressionModel>> tempArry_;
    bool isBtnEditing_ = false;
    bool busy_ = false;
    Ref<UICollectionView> collectionView_;
    Ref<KBNormalNavBarView> normalNavBarView_;
    Ref<UIView> toolView_;
    Ref<UIButton> leftBtn_;
    Ref<UIButton> rightBtn_;
    Ref<UIView> lineView_;
};
