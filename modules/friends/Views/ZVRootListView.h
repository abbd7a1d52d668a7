#pragma once
// The A–Z contact list of the friends and groups tabs, its avatar-and-name
// row and the head above it (a search box and entry rows with badges).
//
// Sections "A" … "Z" then "#", holding only the records whose status is
// "1", in the order they came in; a name whose first Latin letter carries a
// tone mark (阿 → ā) counts as its base letter. The index at the right edge
// lists only the letters that have rows. Sizes are for a 375-point screen,
// scaled by W / 375. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIView.h"

class RXJSONModel;
class UIImageView;
class UITapGestureRecognizer;
class ZVFriendListModel;
class ZVGroupListModel;
class ZVNumberLabel;
class ZVSearchView;
class ZVUserHeaderView;

namespace zvfriends {
// The section key of a shown name: its first letter after the Mandarin to
// Latin transform, upper-cased and without tone mark, else "#".
std::string sectionKey(const std::string& name);
}  // namespace zvfriends

class ZVGroupItemsDatModel;

class ZVRootListViewCell : public UITableViewCell {
    PF_CLASS(ZVRootListViewCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVRootListViewCell";
    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    // Remark when not empty, else the name; the avatar of user_id.
    void setModel(const Ref<ZVFriendListModel>& model);
    void setGroupModel(const Ref<ZVGroupListModel>& model);
    // A group member: the alias in the group when not empty, else the name.
    void setAllGroup(const Ref<ZVGroupItemsDatModel>& model);
    // A plain text and an id; the name label then takes touches and is
    // 26 high.
    void setDataWith(const std::string& text, const std::string& ids);

    const Ref<ZVUserHeaderView>& headLabel();
    const Ref<UILabel>& nameLabel();
    const Ref<UIView>& cellLine();
    const Ref<ZVFriendListModel>& model() const { return model_; }

  private:
    void show(const std::string& text, const std::string& id);

    Ref<ZVUserHeaderView> headLabel_;
    Ref<UILabel> nameLabel_;
    Ref<UIView> cellLine_;
    Ref<ZVFriendListModel> model_;
};

class ZVRootListView : public UITableView,
                       public UITableViewDataSource,
                       public UITableViewDelegate {
    PF_CLASS(ZVRootListView, UITableView)
  public:
    using Block = std::function<void(const Ref<RXJSONModel>& record)>;
    // Type 0: the friend record; type 1: the group id (as a text record is
    // not at hand, the id travels in `groupId`).
    using RemarksBlock =
        std::function<void(const Ref<RXJSONModel>& record, const std::string& groupId)>;

    static constexpr CGFloat kRowHeight = 54;
    static constexpr CGFloat kHeaderHeight = 24;
    static constexpr const char* kIndexColor = "#A9A9AE";

    void initWithFrame(CGRect frame, const Ref<UIView>& tableHeaderView, uint64_t listType,
                       Block block);
    // Rebuilds the sections from the records and reloads.
    void reloadViewDataWith(const std::vector<Ref<RXJSONModel>>& records);
    void setRemarksBlock(RemarksBlock block) { remarksBlock_ = std::move(block); }

    uint64_t myType() const { return myType_; }
    const std::vector<std::string>& keyArs() const { return keyArs_; }
    const std::map<std::string, std::vector<Ref<RXJSONModel>>>& dataDics() const {
        return dataDics_;
    }

    // ---- table ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(UITableView&) override;
    std::optional<bool> canEditRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    bool answersCommitEditingStyle() override { return static_cast<bool>(remarksBlock_); }
    void commitEditingStyle(UITableView&, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void willDisplayHeaderView(UITableView&, UIView&, int64_t) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;

  private:
    const Ref<RXJSONModel>& recordAt(const NSIndexPath& indexPath) const;

    uint64_t myType_ = 0;
    Block block_;
    RemarksBlock remarksBlock_;
    std::vector<std::string> keyArs_;
    std::map<std::string, std::vector<Ref<RXJSONModel>>> dataDics_;
};

class ZVRootListHeadCell : public UIView {
    PF_CLASS(ZVRootListHeadCell, UIView)
  public:
    void initWithFrame(CGRect frame, const std::string& title, const std::string& icon);
    const Ref<ZVNumberLabel>& numberLabel() const { return numberLabel_; }
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    const Ref<UIImageView>& iconView() const { return icon_; }

  private:
    Ref<UIImageView> icon_;
    Ref<UILabel> titleLabel_;
    Ref<ZVNumberLabel> numberLabel_;
};

class ZVRootListHeadView : public UIView {
    PF_CLASS(ZVRootListHeadView, UIView)
  public:
    // The tapped place (0 the search box, i + 1 entry row i) and 0.
    using Block = std::function<void(uint64_t index, uint64_t unused)>;

    void initWithTitleAr(const std::vector<std::string>& titles,
                         const std::vector<std::string>& icons);
    // The badge of entry row `index`: hidden at 0, "99+" above 99.
    void numberItme(uint64_t index, int64_t count);

    const std::vector<Ref<ZVRootListHeadCell>>& cellAr() const { return cellAr_; }
    const Ref<ZVSearchView>& searchView() const { return search_; }
    void setBlock(Block block) { block_ = std::move(block); }

    // The place tapped: 0 the search box, i + 1 entry row i.
    void rowTapped(uint64_t index);

  private:
    void cellTapped(UITapGestureRecognizer* tap);

    Ref<ZVSearchView> search_;
    std::vector<Ref<ZVRootListHeadCell>> cellAr_;
    Block block_;
};
