#pragma once
// The global search's content: the search bar with "取消", the functions
// block ("群发助手"), the number-lookup row and the results in three
// sections (friends, groups, chat history). Friends and groups are matched
// on the main thread against the cached lists as the user types; the chat
// history is searched in the background and shown when it answers, unless
// the text changed meanwhile. The cached lists are read as the screen opens
// and kept from its first search on. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class KBMessageSearchResultModel;
class UIImageView;
class UILabel;
class ZVFriendListModel;
class ZVGroupListModel;
class ZVRootListViewCell;

class ZVSearchListView : public UIView,
                         public UITableViewDataSource,
                         public UITableViewDelegate,
                         public UITextFieldDelegate {
    PF_CLASS(ZVSearchListView, UIView)
  public:
    // Reports a tapped row's id, or one of the two markers below.
    using Block = std::function<void(const std::string&)>;
    // Reports a tap on the number-lookup row: kind 0 an account number,
    // kind 2 a group number, and the text.
    using TypeBlock = std::function<void(int64_t kind, const std::string& text)>;
    using HistoryResults = std::vector<Ref<KBMessageSearchResultModel>>;
    // Searches the stored chat history; `done` runs on the main thread.
    using HistorySearch =
        std::function<void(const std::string& keyword, std::function<void(const HistoryResults&)>)>;

    static constexpr const char* kCancelMarker = "%$&QuXiao$%&";
    static constexpr const char* kMassSendMarker = "%$&QunFa$%&";

    // What shows above the results for a text: where they start, the
    // lookup row's caption ("" for none) and the kind its tap reports.
    struct Layout {
        double top = 48;
        std::string caption;
        int64_t kind = 0;
        bool operator==(const Layout&) const = default;
    };
    // In points at the 375-point reference width.
    static Layout layoutFor(const std::string& text);

    void initWithFrame(CGRect frame, int64_t type, Block success);

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const TypeBlock& typeBlock() const { return typeBlock_; }
    void setTypeBlock(TypeBlock block) { typeBlock_ = std::move(block); }
    // The chat-history search; the chat manager's unless a test sets one.
    void setHistorySearch(HistorySearch search) { historySearch_ = std::move(search); }

    // Runs the search for `text` (already capped), as an edit does.
    void searchWith(const std::string& text);
    // Empties the field and the results, as the clear icon does.
    void clearSearch();
    // Calls the type block for the lookup row's text.
    void otherViewTapped();

    const std::vector<Ref<ZVFriendListModel>>& friends() const { return friends_; }
    const std::vector<Ref<ZVGroupListModel>>& groups() const { return groups_; }
    const HistoryResults& history() const { return history_; }
    const Ref<UITextField>& textFileld() const { return textFileld_; }
    const Ref<UIImageView>& clseIcon() const { return clseIcon_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    const Ref<UIView>& headerView() const { return headerView_; }
    // Null until first needed; shown only while it has a caption.
    const Ref<ZVRootListViewCell>& otherView() const { return otherView_; }
    const Layout& layout() const { return layout_; }

    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t section) override;
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
    std::optional<bool> shouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                      const std::string& string) override;

  private:
    void creatHeaderView();
    void readCachedFriends();
    void readCachedGroups();
    void addGroupView(const std::string& text);
    void cancelTapped();
    void massSendTapped();
    int64_t rowsIn(int64_t section) const;

    Block block_;
    TypeBlock typeBlock_;
    HistorySearch historySearch_;
    // Bumped by every search and every clearing: a history answer carrying
    // an older value belongs to a text no longer shown.
    uint64_t generation_ = 0;
    Layout layout_;
    // The cached friend and group lists, read as the screen opens and again
    // at the first search for a list stored since (its cache generation
    // moved); kept from then on.
    bool searched_ = false;
    uint64_t friendsGeneration_ = 0;
    uint64_t groupsGeneration_ = 0;
    std::vector<Ref<ZVFriendListModel>> cachedFriends_;
    std::vector<Ref<ZVGroupListModel>> cachedGroups_;
    std::vector<Ref<ZVFriendListModel>> friends_;
    std::vector<Ref<ZVGroupListModel>> groups_;
    HistoryResults history_;
    Ref<UIView> headerView_;
    Ref<UIView> functionsView_;
    Ref<UITextField> textFileld_;
    Ref<UIImageView> clseIcon_;
    Ref<UILabel> cancelLabel_;
    Ref<UITableView> myTableView_;
    Ref<ZVRootListViewCell> otherView_;
};
