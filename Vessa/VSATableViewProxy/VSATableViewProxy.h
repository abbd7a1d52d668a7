/*
 * Ties table callbacks, stored closures and list edits together in one class. Each closure has a
 * type alias, a private field and a getter and setter stamped out by one of two macros; the setter
 * of the optional kind also registers a selector. The list edits are short overloads that fill in
 * defaults and lead to one virtual form, so a subclass replaces a single method per edit. The row
 * methods rely on virtual hooks for identifiers and lookup. A screen makes the proxy, sets
 * closures and then calls updateViewModels; append, insert and remove do not attach it.
 */
#pragma once
// The data source and delegate of a table whose rows are view models. The
// proxy derives each row's reuse identifier from its view model, dequeues
// and configures the cells, works heights out from the view models (or by
// measuring a template cell through the table's height cache), and applies
// list changes (replace, append, insert, remove) to its list and to the
// table together. Every other table event goes to a closure the screen sets
// (VSATableViewProxyCallbacks.cpp); optional table questions are answered
// only once their closure has been set on some proxy of the class, and from
// then on by every proxy of that class and its subclasses (see
// VSAScrollViewProxy for the registry).
//
// The base proxy shows one flat list: every section the table asks about
// shows the whole of `viewModels`. Rows reach their view model only through
// viewModelForRow and counts only through cellViewModelsForSection, which
// is how the sectioned proxy re-uses all of this.
//
// The table holds the proxy weakly: the screen keeps it as long as the
// table uses it. Main thread only.
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "Vessa/VSATableViewProxy/VSAScrollViewProxy.h"
#include "Vessa/VSATableViewProxy/VSAViewModelProtocols.h"

class VSATableViewProxy : public VSAScrollViewProxy,
                          public UITableViewDataSource,
                          public UITableViewDelegate {
    PF_CLASS(VSATableViewProxy, VSAScrollViewProxy)
  public:
    using ViewModels = std::vector<Ref<NSObject>>;
    using Proxy = VSATableViewProxy;
    using Table = UITableView;
    using Path = NSIndexPath;

    // ---- Class operations ----
    template <class T = VSATableViewProxy>
    static Ref<T> proxy(const Ref<UITableView>& tableView) {
        // alloc puts the object under a Ref before the initialiser runs, which attachToTable later
        // needs for shared_from_this. initWithTableView is virtual, so a subclass T gets its own
        // set-up.
        auto made = alloc<T>();
        made->initWithTableView(tableView);
        return made;
    }
    // The default rule behind cellReuseIdentifier. Static functions are not virtual: a subclass
    // that only declares its own version under this name changes nothing for the row code, which
    // calls the hook, and the hook calls this one.
    static std::string reuseIdentifierFromCellViewModel(const Ref<NSObject>& viewModel);
    static std::string reuseIdentifierFromReuseViewViewModel(const Ref<NSObject>& viewModel);
    // The rows of the paths, ascending; sections ignored, equal rows once.
    static std::vector<int64_t> indexSetFromIndexPaths(const std::vector<NSIndexPath>& indexPaths);
    // Removes the objects at the paths' rows in one step (every row is a
    // position before the removal) and returns the paths unchanged. Rows
    // must be distinct and inside the list (the instance operations check).
    static std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths, ViewModels& from);

    // ---- Set-up ----
    // Keeps the table weakly with an empty list; does not attach to it
    // (updateViewModels does).
    virtual void initWithTableView(const Ref<UITableView>& tableView);
    // Not a supported initialiser: reported ("call initWithTableView
    // instead"); if the handler returns, the proxy goes on with a new plain
    // table of its own.
    void initWithScrollView(const Ref<UIScrollView>& scrollView) override;
    void init() override;

    Ref<UITableView> tableView() const { return tableView_.lock(); }
    // Swaps the reference and nothing else: the list stays, and the new table gets its data source
    // and delegate at the next updateViewModels.
    void setTableView(const Ref<UITableView>& tableView) { tableView_ = tableView; }
    const ViewModels& viewModels() const { return viewModels_; }
    // Edits made through this reference are not announced to the table. Follow them with a
    // matching table update or a reload; otherwise the table's row count and the list's length
    // drift apart.
    ViewModels& mutableViewModels() { return viewModels_; }
    // Stores the list as given; the table is not told.
    void setViewModels(ViewModels viewModels) { viewModels_ = std::move(viewModels); }

    // ---- List changes ----
    // Copies the list, attaches the proxy (data source, then delegate) and
    // reloads. Every call attaches anew.
    virtual void updateViewModels(const ViewModels& viewModels);
    // Each short form fills in one default and calls the next: Automatic animation here,
    // updateViewModels true in the one below, and then the virtual form. A subclass that overrides
    // the virtual form hides the short ones by C++ name lookup and needs a using declaration to
    // keep them callable, as VSASectionTableViewProxy has.
    void appendViewModels(const ViewModels& viewModels) {
        appendViewModels(viewModels, UITableViewRowAnimation::Automatic);
    }
    void appendViewModels(const ViewModels& viewModels, UITableViewRowAnimation animation) {
        appendViewModels(viewModels, true, animation);
    }
    // Rows n … n+k−1 of section 0, n being the list's length at the call.
    virtual void appendViewModels(const ViewModels& viewModels, bool updateViewModels,
                                  UITableViewRowAnimation animation);
    void insertViewModels(const ViewModels& viewModels,
                          const std::vector<NSIndexPath>& indexPaths) {
        insertViewModels(viewModels, indexPaths, UITableViewRowAnimation::Automatic);
    }
    // The list grows with this form, so the limit is its new length: inserting 1 view model into
    // an empty list is accepted at row 0 and refused at row 1.
    void insertViewModels(const ViewModels& viewModels, const std::vector<NSIndexPath>& indexPaths,
                          UITableViewRowAnimation animation) {
        insertViewModels(viewModels, indexPaths, true, animation);
    }
    // The view models, in their order, take the rows in ascending order
    // (positions after the insertion); the table is told the paths as
    // given. Refused with an error line, changing nothing, unless the rows
    // are distinct, as many as the view models and inside the new list.
    virtual void insertViewModels(const ViewModels& viewModels,
                                  const std::vector<NSIndexPath>& indexPaths, bool updateViewModels,
                                  UITableViewRowAnimation animation);
    std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths) {
        return removeViewModelsAtIndexPaths(indexPaths, UITableViewRowAnimation::Automatic);
    }
    // The static operation of the same name also takes two arguments; the second one tells them
    // apart, an animation here and a list there. The static one edits the list it is given and
    // tells no table.
    std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation) {
        return removeViewModelsAtIndexPaths(indexPaths, true, animation);
    }
    // The paths whose rows the table deleted. Refused with an error line
    // (nothing changes, nothing comes back) unless the rows are distinct
    // and, when the list is updated, inside it.
    virtual std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths, bool updateViewModels,
        UITableViewRowAnimation animation);
    // Runs `updates` inside one animation transaction whose completion is
    // `completion`; each change inside brackets its own table updates.
    void perform(const std::function<void(VSATableViewProxy& proxy)>& updates,
                 std::function<void()> completion);

    // ---- Rows ----
    virtual ViewModels cellViewModelsForSection(int64_t section);
    // Null when the row is negative or past the end. An override has to keep to that, because the
    // cell and height methods ask without checking the bounds first.
    virtual Ref<NSObject> viewModelForRow(const NSIndexPath& indexPath);

    // ---- Closures that always have a table operation ----
    using MoveRow = std::function<void(Proxy&, Table&, const Path& from, const Path& to)>;
    using CellEvent = std::function<void(Proxy&, Table&, UITableViewCell& cell, const Path&)>;
    using SectionViewEvent = std::function<void(Proxy&, Table&, UIView& view, int64_t section)>;
    using RowHeight = std::function<CGFloat(Proxy&, Table&, const Path&)>;
    using SectionHeight = std::function<CGFloat(Proxy&, Table&, int64_t section)>;
    using RowEvent = std::function<void(Proxy&, Table&, const Path&)>;
    using EndEditingRow = std::function<void(Proxy&, Table&, const std::optional<Path>&)>;
    using PerformAction =
        std::function<void(Proxy&, Table&, Sel action, const Path&, const Ref<NSObject>& sender)>;
    using TableEvent = std::function<void(Proxy&, Table&)>;
    // ---- Closures the proxy calls from its own logic ----
    using SeparatorEdgeInsets = std::function<UIEdgeInsets(Proxy&, Table&, const Path&)>;
    using DidSelectRowComponent =
        std::function<void(Proxy&, Table&, const Path&, const std::any& component)>;
    using DidSelectSectionView =
        std::function<void(Proxy&, const Ref<UIView>& view, int64_t section, const std::any&)>;
    using AccessoryType = std::function<UITableViewCellAccessoryType(Proxy&, Table&, const Path&)>;
    // ---- Optional operations ----
    using NumberOfSections = std::function<int64_t(Proxy&, Table&)>;
    using SectionTitle = std::function<std::optional<std::string>(Proxy&, Table&, int64_t)>;
    using RowFlag = std::function<bool(Proxy&, Table&, const Path&)>;
    using IndexTitles = std::function<std::optional<std::vector<std::string>>(Proxy&, Table&)>;
    using SectionForIndexTitle =
        std::function<int64_t(Proxy&, Table&, const std::string& title, int64_t index)>;
    using CommitEditingStyle =
        std::function<void(Proxy&, Table&, UITableViewCellEditingStyle, const Path&)>;
    using SectionView = std::function<Ref<UIView>(Proxy&, Table&, int64_t section)>;
    using RowPath = std::function<std::optional<Path>(Proxy&, Table&, const Path&)>;
    using EditingStyle = std::function<UITableViewCellEditingStyle(Proxy&, Table&, const Path&)>;
    using RowTitle = std::function<std::optional<std::string>(Proxy&, Table&, const Path&)>;
    using EditActions = std::function<std::optional<std::vector<UITableViewRowAction>>(
        Proxy&, Table&, const Path&)>;
    using TargetForMove =
        std::function<std::optional<Path>(Proxy&, Table&, const Path& from, const Path& proposed)>;
    using Indentation = std::function<int64_t(Proxy&, Table&, const Path&)>;
    using CanPerformAction =
        std::function<bool(Proxy&, Table&, Sel action, const Path&, const Ref<NSObject>& sender)>;
    using TableFlag = std::function<bool(Proxy&, Table&)>;
    using PreferredFocus = std::function<std::optional<Path>(Proxy&, Table&)>;

// Makes the getter and setter of a closure that needs no registration. `name##_` glues an
// underscore to the name, so the private field must match: (RowEvent, didSelectRow, DidSelectRow)
// gives didSelectRow() and setDidSelectRow() over didSelectRow_. The setter replaces the former
// closure, and an empty function clears it.
#define VSA_PROXY_CLOSURE(Type, name, Name) \
    const Type& name() const {              \
        return name##_;                     \
    }                                       \
    void set##Name(Type block) {            \
        name##_ = std::move(block);         \
    }
// Makes the same pair and then registers the selector. The closure is stored first, so it is in
// place by the time the operation is registered. Setting an empty function clears the field but
// still registers, as the setter does not look at what it was given. The selector text is the key,
// so the same text has to be used wherever the operation is looked up.
#define VSA_PROXY_OPTIONAL(Type, name, Name, selector) \
    const Type& name() const {                         \
        return name##_;                                \
    }                                                  \
    void set##Name(Type block) {                       \
        name##_ = std::move(block);                    \
        registerOptionalOperation(selector);           \
    }

    // A new closure needs a type alias above if none fits, a line in this list and a private field
    // of the same type at the end of the class. Choosing the optional macro is what makes its
    // setter affect the whole class instead of one proxy.
    VSA_PROXY_CLOSURE(MoveRow, moveRow, MoveRow)
    VSA_PROXY_CLOSURE(CellEvent, willDisplayCell, WillDisplayCell)
    VSA_PROXY_CLOSURE(SectionViewEvent, willDisplayHeaderView, WillDisplayHeaderView)
    VSA_PROXY_CLOSURE(SectionViewEvent, willDisplayFooterView, WillDisplayFooterView)
    VSA_PROXY_CLOSURE(CellEvent, didEndDisplayingCell, DidEndDisplayingCell)
    VSA_PROXY_CLOSURE(SectionViewEvent, didEndDisplayingHeaderView, DidEndDisplayingHeaderView)
    VSA_PROXY_CLOSURE(SectionViewEvent, didEndDisplayingFooterView, DidEndDisplayingFooterView)
    VSA_PROXY_CLOSURE(RowHeight, heightForRow, HeightForRow)
    VSA_PROXY_CLOSURE(RowHeight, estimatedHeightForRow, EstimatedHeightForRow)
    VSA_PROXY_CLOSURE(SectionHeight, heightForHeader, HeightForHeader)
    VSA_PROXY_CLOSURE(SectionHeight, heightForFooter, HeightForFooter)
    VSA_PROXY_CLOSURE(RowEvent, accessoryButtonTappedForRowWithIndexPath,
                      AccessoryButtonTappedForRowWithIndexPath)
    VSA_PROXY_CLOSURE(RowEvent, didHighlightRow, DidHighlightRow)
    VSA_PROXY_CLOSURE(RowEvent, didUnhighlightRow, DidUnhighlightRow)
    VSA_PROXY_CLOSURE(RowEvent, didSelectRow, DidSelectRow)
    VSA_PROXY_CLOSURE(RowEvent, didDeselectRow, DidDeselectRow)
    VSA_PROXY_CLOSURE(RowEvent, willBeginEditingRow, WillBeginEditingRow)
    VSA_PROXY_CLOSURE(EndEditingRow, didEndEditingRow, DidEndEditingRow)
    VSA_PROXY_CLOSURE(PerformAction, performAction, PerformAction)
    VSA_PROXY_CLOSURE(TableEvent, didUpdateFocusInContext, DidUpdateFocusInContext)

    VSA_PROXY_CLOSURE(SeparatorEdgeInsets, separatorEdgeInsets, SeparatorEdgeInsets)
    VSA_PROXY_CLOSURE(DidSelectRowComponent, didSelectRowComponent, DidSelectRowComponent)
    VSA_PROXY_CLOSURE(DidSelectSectionView, didSelectHeaderView, DidSelectHeaderView)
    VSA_PROXY_CLOSURE(DidSelectSectionView, didSelectFooterView, DidSelectFooterView)
    // Kept for screens that set it; nothing calls it.
    VSA_PROXY_CLOSURE(AccessoryType, accessoryTypeForRowWithIndexPath,
                      AccessoryTypeForRowWithIndexPath)

    VSA_PROXY_OPTIONAL(NumberOfSections, numberOfSections, NumberOfSections,
                       "numberOfSectionsInTableView:")
    VSA_PROXY_OPTIONAL(SectionTitle, titleForHeader, TitleForHeader,
                       "tableView:titleForHeaderInSection:")
    VSA_PROXY_OPTIONAL(SectionTitle, titleForFooter, TitleForFooter,
                       "tableView:titleForFooterInSection:")
    VSA_PROXY_OPTIONAL(RowFlag, canEditRow, CanEditRow, "tableView:canEditRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowFlag, canMoveRow, CanMoveRow, "tableView:canMoveRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(IndexTitles, sectionIndexTitles, SectionIndexTitles,
                       "sectionIndexTitlesForTableView:")
    VSA_PROXY_OPTIONAL(SectionForIndexTitle, sectionForSectionIndexTitle,
                       SectionForSectionIndexTitle,
                       "tableView:sectionForSectionIndexTitle:atIndex:")
    VSA_PROXY_OPTIONAL(CommitEditingStyle, commitEditingStyle, CommitEditingStyle,
                       kUITableViewCommitEditingStyleSelector)
    VSA_PROXY_OPTIONAL(SectionHeight, estimatedHeightForHeader, EstimatedHeightForHeader,
                       "tableView:estimatedHeightForHeaderInSection:")
    VSA_PROXY_OPTIONAL(SectionHeight, estimatedHeightForFooter, EstimatedHeightForFooter,
                       "tableView:estimatedHeightForFooterInSection:")
    VSA_PROXY_OPTIONAL(SectionView, viewForHeader, ViewForHeader,
                       "tableView:viewForHeaderInSection:")
    VSA_PROXY_OPTIONAL(SectionView, viewForFooter, ViewForFooter,
                       "tableView:viewForFooterInSection:")
    VSA_PROXY_OPTIONAL(RowFlag, shouldHighlightRow, ShouldHighlightRow,
                       "tableView:shouldHighlightRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowPath, willSelectRow, WillSelectRow, "tableView:willSelectRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowPath, willDeselectRow, WillDeselectRow,
                       "tableView:willDeselectRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(EditingStyle, editingStyleForRow, EditingStyleForRow,
                       "tableView:editingStyleForRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowTitle, titleForDeleteConfirmationButtonForRow,
                       TitleForDeleteConfirmationButtonForRow,
                       "tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(EditActions, editActionsForRow, EditActionsForRow,
                       "tableView:editActionsForRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowFlag, shouldIndentWhileEditingRow, ShouldIndentWhileEditingRow,
                       "tableView:shouldIndentWhileEditingRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(TargetForMove, targetIndexPathForMoveFromRow, TargetIndexPathForMoveFromRow,
                       "tableView:targetIndexPathForMoveFromRowAtIndexPath:toProposedIndexPath:")
    VSA_PROXY_OPTIONAL(Indentation, indentationLevelForRow, IndentationLevelForRow,
                       "tableView:indentationLevelForRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(RowFlag, shouldShowMenuForRow, ShouldShowMenuForRow,
                       "tableView:shouldShowMenuForRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(CanPerformAction, canPerformAction, CanPerformAction,
                       "tableView:canPerformAction:forRowAtIndexPath:withSender:")
    VSA_PROXY_OPTIONAL(RowFlag, canFocusRow, CanFocusRow, "tableView:canFocusRowAtIndexPath:")
    VSA_PROXY_OPTIONAL(TableFlag, shouldUpdateFocusInContext, ShouldUpdateFocusInContext,
                       "tableView:shouldUpdateFocusInContext:")
    VSA_PROXY_OPTIONAL(PreferredFocus, indexPathForPreferredFocusedView,
                       IndexPathForPreferredFocusedView,
                       "indexPathForPreferredFocusedViewInTableView:")
#undef VSA_PROXY_CLOSURE
#undef VSA_PROXY_OPTIONAL

    // ---- UITableViewDataSource ----
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    // The cell gets its separator inset, then its view model, then its click closure. On a new
    // cell setViewModel therefore runs before clickComponent is filled, so a cell should read the
    // closure at the time of the event.
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                               const NSIndexPath& indexPath) override;
    // An empty optional stands for a question left unanswered. UIKit then shows one section, which
    // agrees with appendViewModels building its paths in section 0.
    std::optional<int64_t> numberOfSectionsInTableView(UITableView& tableView) override;
    std::optional<std::string> titleForHeaderInSection(UITableView& tableView,
                                                       int64_t section) override;
    std::optional<std::string> titleForFooterInSection(UITableView& tableView,
                                                       int64_t section) override;
    std::optional<bool> canEditRowAtIndexPath(UITableView& tableView,
                                              const NSIndexPath& indexPath) override;
    std::optional<bool> canMoveRowAtIndexPath(UITableView& tableView,
                                              const NSIndexPath& indexPath) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(
        UITableView& tableView) override;
    // `index` is the position of the title in the index list, not a section number; the answer is
    // the section to scroll to. With titles A, C and M, M has index 2 whatever section it leads
    // to.
    std::optional<int64_t> sectionForSectionIndexTitle(UITableView& tableView,
                                                       const std::string& title,
                                                       int64_t index) override;
    // Whether the operation exists is a question of its own, because commitEditingStyle returns
    // nothing and cannot say that it went unanswered. In UIKit the presence of that operation is
    // what turns on swipe to delete.
    bool answersCommitEditingStyle() override;
    // In UIKit this reports the button that was tapped and leaves the row in place. The closure
    // has to remove or insert the row itself, for example with removeViewModelsAtIndexPaths, which
    // changes list and table together.
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    // UIKit calls this when the row has already moved on screen, so the list must follow without a
    // further table edit.
    void moveRowAtIndexPath(UITableView& tableView, const NSIndexPath& from,
                            const NSIndexPath& to) override;

    // ---- UITableViewDelegate ----
    void willDisplayCell(UITableView& tableView, UITableViewCell& cell,
                         const NSIndexPath& indexPath) override;
    void willDisplayHeaderView(UITableView& tableView, UIView& view, int64_t section) override;
    void willDisplayFooterView(UITableView& tableView, UIView& view, int64_t section) override;
    // UIKit can report a cell after its row was deleted, so the path may be past the end of the
    // list or name a different row by now.
    void didEndDisplayingCell(UITableView& tableView, UITableViewCell& cell,
                              const NSIndexPath& indexPath) override;
    void didEndDisplayingHeaderView(UITableView& tableView, UIView& view, int64_t section) override;
    void didEndDisplayingFooterView(UITableView& tableView, UIView& view, int64_t section) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView& tableView,
                                                   const NSIndexPath& indexPath) override;
    std::optional<CGFloat> estimatedHeightForRowAtIndexPath(UITableView& tableView,
                                                            const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView& tableView,
                                                    int64_t section) override;
    std::optional<CGFloat> heightForFooterInSection(UITableView& tableView,
                                                    int64_t section) override;
    std::optional<CGFloat> estimatedHeightForHeaderInSection(UITableView& tableView,
                                                             int64_t section) override;
    std::optional<CGFloat> estimatedHeightForFooterInSection(UITableView& tableView,
                                                             int64_t section) override;
    // There are two levels of absence: an empty optional leaves the question unanswered, while an
    // optional holding a null Ref answers that the section has no view.
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& tableView,
                                                      int64_t section) override;
    std::optional<Ref<UIView>> viewForFooterInSection(UITableView& tableView,
                                                      int64_t section) override;
    void accessoryButtonTappedForRowWithIndexPath(UITableView& tableView,
                                                  const NSIndexPath& indexPath) override;
    // In UIKit a false answer ends the touch there: the row is neither highlighted nor selected,
    // so willSelectRowAtIndexPath and didSelectRowAtIndexPath do not follow.
    std::optional<bool> shouldHighlightRowAtIndexPath(UITableView& tableView,
                                                      const NSIndexPath& indexPath) override;
    void didHighlightRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didUnhighlightRowAtIndexPath(UITableView& tableView,
                                      const NSIndexPath& indexPath) override;
    // The closure can return the same path, another path to redirect the selection, or none, which
    // in UIKit refuses it. None is thus a real answer, and a plain optional could not also express
    // a question left unanswered; hence the separate answer type.
    UITableViewIndexPathAnswer willSelectRowAtIndexPath(UITableView& tableView,
                                                        const NSIndexPath& indexPath) override;
    UITableViewIndexPathAnswer willDeselectRowAtIndexPath(UITableView& tableView,
                                                          const NSIndexPath& indexPath) override;
    // Tells of the table's own selection of a row. didSelectRowComponent is a separate route: it
    // starts from the click closure inside a cell and carries a component.
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<UITableViewCellEditingStyle> editingStyleForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::vector<UITableViewRowAction>> editActionsForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<bool> shouldIndentWhileEditingRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    void willBeginEditingRowAtIndexPath(UITableView& tableView,
                                        const NSIndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(UITableView& tableView,
                                     const std::optional<NSIndexPath>& indexPath) override;
    std::optional<NSIndexPath> targetIndexPathForMoveFromRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& from, const NSIndexPath& proposed) override;
    std::optional<int64_t> indentationLevelForRowAtIndexPath(UITableView& tableView,
                                                             const NSIndexPath& indexPath) override;
    // The first of three menu steps in UIKit: the row has to allow a menu, then canPerformAction
    // is asked about the actions, and performAction runs the one chosen.
    std::optional<bool> shouldShowMenuForRowAtIndexPath(UITableView& tableView,
                                                        const NSIndexPath& indexPath) override;
    std::optional<bool> canPerformAction(UITableView& tableView, Sel action,
                                         const NSIndexPath& indexPath,
                                         const Ref<NSObject>& sender) override;
    void performAction(UITableView& tableView, Sel action, const NSIndexPath& indexPath,
                       const Ref<NSObject>& sender) override;
    std::optional<bool> canFocusRowAtIndexPath(UITableView& tableView,
                                               const NSIndexPath& indexPath) override;
    std::optional<bool> shouldUpdateFocusInContext(UITableView& tableView) override;
    void didUpdateFocusInContext(UITableView& tableView) override;
    std::optional<NSIndexPath> indexPathForPreferredFocusedView(UITableView& tableView) override;

    VSA_FORWARD_SCROLL_VIEW_DELEGATE(VSAScrollViewProxy)

  protected:
    // The class-level rules, as this proxy's class applies them; a subclass
    // replaces these to change them.
    virtual std::string cellReuseIdentifier(const Ref<NSObject>& viewModel) const {
        return reuseIdentifierFromCellViewModel(viewModel);
    }
    virtual std::string reuseViewReuseIdentifier(const Ref<NSObject>& viewModel) const {
        return reuseIdentifierFromReuseViewViewModel(viewModel);
    }
    // An override returns exactly the paths whose rows it removed from `from`, because
    // removeViewModelsAtIndexPaths passes the result straight to deleteRowsAtIndexPaths. Reporting
    // a row that was kept would make the table drop a row the list still has.
    virtual std::vector<NSIndexPath> removeViewModelsFrom(
        const std::vector<NSIndexPath>& indexPaths, ViewModels& from) const {
        return removeViewModelsAtIndexPaths(indexPaths, from);
    }
    // The table as a data source and delegate reference to this proxy.
    void attachToTable(UITableView& tableView);

  private:
    // Returns a fresh closure at each call. It holds neither the cell nor a path, so it stays
    // right when the cell is reused for another row.
    VSAClickComponent rowClickComponent();

    // Weak, so the proxy does not keep the table alive after its screen has let go. A locked Ref
    // holds it for the length of one operation.
    Weak<UITableView> tableView_;
    // One element per row in this class. VSASectionTableViewProxy stores one element per section
    // here, so code that reads the field directly as rows belongs only in methods that such a
    // subclass overrides.
    ViewModels viewModels_;

    // The closure fields start empty. Calling an empty std::function throws
    // std::bad_function_call, so a method has to test its field before the call.
    MoveRow moveRow_;
    CellEvent willDisplayCell_;
    SectionViewEvent willDisplayHeaderView_;
    SectionViewEvent willDisplayFooterView_;
    CellEvent didEndDisplayingCell_;
    SectionViewEvent didEndDisplayingHeaderView_;
    SectionViewEvent didEndDisplayingFooterView_;
    // Once set, it answers for all rows: the cache, the view models' heights and the measuring are
    // passed over, and the closure has no way to hand a single row back to them.
    RowHeight heightForRow_;
    // Independent of heightForRow_: with only that one set, estimates still come from the cache,
    // the view model or the automatic dimension, so a screen with fixed heights may want to set
    // both.
    RowHeight estimatedHeightForRow_;
    SectionHeight heightForHeader_;
    SectionHeight heightForFooter_;
    RowEvent accessoryButtonTappedForRowWithIndexPath_;
    RowEvent didHighlightRow_;
    RowEvent didUnhighlightRow_;
    RowEvent didSelectRow_;
    RowEvent didDeselectRow_;
    RowEvent willBeginEditingRow_;
    EndEditingRow didEndEditingRow_;
    PerformAction performAction_;
    TableEvent didUpdateFocusInContext_;
    SeparatorEdgeInsets separatorEdgeInsets_;
    // The component arrives as std::any, so a closure has to any_cast it to the exact type the
    // cell passed.
    DidSelectRowComponent didSelectRowComponent_;
    DidSelectSectionView didSelectHeaderView_;
    DidSelectSectionView didSelectFooterView_;
    AccessoryType accessoryTypeForRowWithIndexPath_;
    // The fields from here on belong to the optional closures. One can be empty although its
    // operation is registered, because another proxy of the class may have set its own, so a
    // registered selector is no proof that this proxy has a closure to call.
    NumberOfSections numberOfSections_;
    SectionTitle titleForHeader_;
    SectionTitle titleForFooter_;
    RowFlag canEditRow_;
    RowFlag canMoveRow_;
    IndexTitles sectionIndexTitles_;
    SectionForIndexTitle sectionForSectionIndexTitle_;
    CommitEditingStyle commitEditingStyle_;
    SectionHeight estimatedHeightForHeader_;
    SectionHeight estimatedHeightForFooter_;
    // A sectioned proxy made by its own factory fills this field and the next with its header and
    // footer providers, so setting either closure on such a proxy replaces the provider.
    SectionView viewForHeader_;
    SectionView viewForFooter_;
    RowFlag shouldHighlightRow_;
    RowPath willSelectRow_;
    RowPath willDeselectRow_;
    EditingStyle editingStyleForRow_;
    RowTitle titleForDeleteConfirmationButtonForRow_;
    EditActions editActionsForRow_;
    RowFlag shouldIndentWhileEditingRow_;
    TargetForMove targetIndexPathForMoveFromRow_;
    Indentation indentationLevelForRow_;
    RowFlag shouldShowMenuForRow_;
    CanPerformAction canPerformAction_;
    RowFlag canFocusRow_;
    TableFlag shouldUpdateFocusInContext_;
    // The closure returns an optional path, so it can decline to name a row and leave the choice
    // of focus to the table.
    PreferredFocus indexPathForPreferredFocusedView_;
};
