#pragma once
// The contact picker's views, which the chat side screens share: the
// selection bar (counter and "确认"), the selectable contact row, the header
// with the chosen avatars and the search field, and the "全部禁言" strip.
// They keep no choice of their own; the owner writes them after every
// change. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UITextField.h"
#include "modules/friends/Views/ZVRootListView.h"

class RXJSONModel;
class UIButton;
class UIImageView;
class UILabel;
class UISwitch;
class ZVGroupListModel;
class ZVUserHeaderView;

// "已经选择 （n/limit)" on the left, the green "确认" on the right.
class ZVNewGroupBottomView : public UIView {
    PF_CLASS(ZVNewGroupBottomView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    void initWithFrame(CGRect frame) override;
    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    const Ref<UIButton>& bu() const { return bu_; }
    void setBlock(Block block) { block_ = std::move(block); }

  private:
    void buTapped();
    Ref<UILabel> nameLabel_;
    Ref<UIButton> bu_;
    Block block_;
};

// The contact row with a round check mark at its right end.
class ZVNewGroupCell : public ZVRootListViewCell {
    PF_CLASS(ZVNewGroupCell, ZVRootListViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVNewGroupCell";
    // Made on first use; not touchable, so a tap on it is a tap on the row.
    const Ref<UIButton>& chooseBu();
    // A friend or member: name, avatar, and the mark ("noChoose" wins).
    void reloadDataWithModel(const Ref<ZVFriendListModel>& model);
    // A group with its mark.
    void setChatTurnGroupModel(const Ref<ZVGroupListModel>& model);
    // The image name the mark shows ("" before any).
    const std::string& markImage() const { return markImage_; }

  private:
    void setMark(const std::string& image);
    Ref<UIButton> chooseBu_;
    std::string markImage_;
};

// One chosen avatar with its close badge.
class ZVGroupChooseCell : public UICollectionViewCell {
    PF_CLASS(ZVGroupChooseCell, UICollectionViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVGroupChooseCell";
    const Ref<ZVUserHeaderView>& itemView();

  private:
    Ref<ZVUserHeaderView> itemView_;
    Ref<UIImageView> badge_;
};

class ZVNewGroupHeaderView : public UIView,
                             public UICollectionViewDataSource,
                             public UICollectionViewDelegate,
                             public UITextFieldDelegate {
    PF_CLASS(ZVNewGroupHeaderView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    // What the owner is told when the clear icon empties the field.
    static constexpr const char* kCleared = "$$^&%";

    void initWithFrame(CGRect frame) override;
    // The chosen records (friends, or groups when `isGroup`), newest last.
    void relaodDataWith(const std::vector<Ref<RXJSONModel>>& records, bool isGroup);

    void setBlock(Block block) { block_ = std::move(block); }
    void setTextFilelBlock(Block block) { textFilelBlock_ = std::move(block); }
    const Ref<UICollectionView>& myCollectionView() const { return myCollectionView_; }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& closeIcon() const { return closeIcon_; }
    const std::vector<Ref<RXJSONModel>>& dataAr() const { return dataAr_; }
    void closeTapped();

    int64_t numberOfItemsInSection(UICollectionView&, int64_t) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

  private:
    std::vector<Ref<RXJSONModel>> dataAr_;
    bool isGroup_ = false;
    Ref<UICollectionView> myCollectionView_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> closeIcon_;
    Block block_, textFilelBlock_;
};

// Mode 8's section header: "全部禁言" and a switch that reports "1" or "0".
class ZVGroupMiniHeaderView : public UIView {
    PF_CLASS(ZVGroupMiniHeaderView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    void initWithFrame(CGRect frame) override;
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UISwitch>& switchView() const { return switch_; }

  private:
    void switched();
    Ref<UISwitch> switch_;
    Block block_;
};
