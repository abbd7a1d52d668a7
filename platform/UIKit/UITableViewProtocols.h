#pragma once
// The values a table speaks in and the two protocols its screens adopt.
// Optional methods that return a value return std::optional: empty means
// "does not answer" and the table falls back to its default. Void methods
// are notifications with empty bodies, except commitEditingStyle, whose
// presence alone switches swipe-to-delete on: a data source declares it in
// its class with PF_RESPONDS(kUITableViewCommitEditingStyleSelector).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/Graphics/UIGeometry.h"
#include "UIKit/UIScrollView.h"

class UITableView;
class UITableViewCell;
class UIView;

enum class UITableViewStyle : int64_t { Plain = 0, Grouped = 1 };

enum class UITableViewRowAnimation : int64_t {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};

enum class UITableViewScrollPosition : int64_t { None = 0, Top = 1, Middle = 2, Bottom = 3 };

enum class UITableViewCellSeparatorStyle : int64_t { None = 0, SingleLine = 1 };

enum class UITableViewCellEditingStyle : int64_t { None = 0, Delete = 1, Insert = 2 };

// rowHeight's "ask the cell's constraints".
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

inline constexpr Sel kUITableViewCommitEditingStyleSelector =
    "tableView:commitEditingStyle:forRowAtIndexPath:";

// An answer that may itself be "no row" (nil): the outer optional is
// whether the delegate answered at all.
using UITableViewIndexPathAnswer = std::optional<std::optional<NSIndexPath>>;

class UITableViewDataSource {
  public:
    virtual ~UITableViewDataSource() = default;
    virtual int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) = 0;
    virtual Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                                       const NSIndexPath& indexPath) = 0;

    // No answer: one section.
    virtual std::optional<int64_t> numberOfSectionsInTableView(UITableView& tableView) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForHeaderInSection(UITableView& tableView,
                                                               int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(UITableView& tableView,
                                                               int64_t section) {
        return std::nullopt;
    }
    // No answer: every row can be edited.
    virtual std::optional<bool> canEditRowAtIndexPath(UITableView& tableView,
                                                      const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<bool> canMoveRowAtIndexPath(UITableView& tableView,
                                                      const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    // No answer (or an empty list): no section index.
    virtual std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(
        UITableView& tableView) {
        return std::nullopt;
    }
    // No answer: the title's position in the index is its section.
    virtual std::optional<int64_t> sectionForSectionIndexTitle(UITableView& tableView,
                                                               const std::string& title,
                                                               int64_t index) {
        return std::nullopt;
    }
    // Declared with PF_RESPONDS(kUITableViewCommitEditingStyleSelector) to
    // offer swipe-to-delete, or answered at run time through
    // answersCommitEditingStyle by a data source that decides it later.
    virtual bool answersCommitEditingStyle() { return false; }
    virtual void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                    const NSIndexPath& indexPath) {}
    virtual void moveRowAtIndexPath(UITableView& tableView, const NSIndexPath& from,
                                    const NSIndexPath& to) {}
};

// A row action shown in place of the delete button; kept for screens that
// declare them (the table shows the delete button only).
struct UITableViewRowAction {
    std::string title;
};

// Also the table's scroll view delegate: set as the table's delegate, it
// hears the scrolling calls too.
class UITableViewDelegate : public UIScrollViewDelegate {
  public:
    // ---- Display ----
    virtual void willDisplayCell(UITableView& tableView, UITableViewCell& cell,
                                 const NSIndexPath& indexPath) {}
    virtual void willDisplayHeaderView(UITableView& tableView, UIView& view, int64_t section) {}
    virtual void willDisplayFooterView(UITableView& tableView, UIView& view, int64_t section) {}
    virtual void didEndDisplayingCell(UITableView& tableView, UITableViewCell& cell,
                                      const NSIndexPath& indexPath) {}
    virtual void didEndDisplayingHeaderView(UITableView& tableView, UIView& view, int64_t section) {
    }
    virtual void didEndDisplayingFooterView(UITableView& tableView, UIView& view, int64_t section) {
    }

    // ---- Heights ----
    virtual std::optional<CGFloat> heightForRowAtIndexPath(UITableView& tableView,
                                                           const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> heightForHeaderInSection(UITableView& tableView,
                                                            int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> heightForFooterInSection(UITableView& tableView,
                                                            int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> estimatedHeightForRowAtIndexPath(UITableView& tableView,
                                                                    const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> estimatedHeightForHeaderInSection(UITableView& tableView,
                                                                     int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> estimatedHeightForFooterInSection(UITableView& tableView,
                                                                     int64_t section) {
        return std::nullopt;
    }

    // ---- Views ----
    // An answer of nullptr counts as no view.
    virtual std::optional<Ref<UIView>> viewForHeaderInSection(UITableView& tableView,
                                                              int64_t section) {
        return std::nullopt;
    }
    virtual std::optional<Ref<UIView>> viewForFooterInSection(UITableView& tableView,
                                                              int64_t section) {
        return std::nullopt;
    }

    // ---- Selection ----
    virtual void accessoryButtonTappedForRowWithIndexPath(UITableView& tableView,
                                                          const NSIndexPath& indexPath) {}
    // No answer: rows highlight.
    virtual std::optional<bool> shouldHighlightRowAtIndexPath(UITableView& tableView,
                                                              const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void didHighlightRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual void didUnhighlightRowAtIndexPath(UITableView& tableView,
                                              const NSIndexPath& indexPath) {}
    // No answer: the touched row. An inner nullopt selects nothing.
    virtual UITableViewIndexPathAnswer willSelectRowAtIndexPath(UITableView& tableView,
                                                                const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual UITableViewIndexPathAnswer willDeselectRowAtIndexPath(UITableView& tableView,
                                                                  const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}

    // ---- Editing ----
    // No answer: Delete for rows that can be edited.
    virtual std::optional<UITableViewCellEditingStyle> editingStyleForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    // No answer: "Delete".
    virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<std::vector<UITableViewRowAction>> editActionsForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldIndentWhileEditingRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual void willBeginEditingRowAtIndexPath(UITableView& tableView,
                                                const NSIndexPath& indexPath) {}
    virtual void didEndEditingRowAtIndexPath(UITableView& tableView,
                                             const std::optional<NSIndexPath>& indexPath) {}
    virtual std::optional<NSIndexPath> targetIndexPathForMoveFromRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& from, const NSIndexPath& proposed) {
        return std::nullopt;
    }
    virtual std::optional<int64_t> indentationLevelForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) {
        return std::nullopt;
    }

    // ---- Menu and focus: declared for screens that forward them; the
    // table never asks. ----
    virtual std::optional<bool> shouldShowMenuForRowAtIndexPath(UITableView& tableView,
                                                                const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<bool> canPerformAction(UITableView& tableView, Sel action,
                                                 const NSIndexPath& indexPath,
                                                 const Ref<NSObject>& sender) {
        return std::nullopt;
    }
    virtual void performAction(UITableView& tableView, Sel action, const NSIndexPath& indexPath,
                               const Ref<NSObject>& sender) {}
    virtual std::optional<bool> canFocusRowAtIndexPath(UITableView& tableView,
                                                       const NSIndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldUpdateFocusInContext(UITableView& tableView) {
        return std::nullopt;
    }
    virtual void didUpdateFocusInContext(UITableView& tableView) {}
    virtual std::optional<NSIndexPath> indexPathForPreferredFocusedView(UITableView& tableView) {
        return std::nullopt;
    }
};
