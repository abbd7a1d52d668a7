// The table operations the proxy hands to the screen's closures. Those the
// proxy always answers call their closure when set; the optional ones are
// answered only once registered on the proxy's class, and then with the
// closure's answer or, without a closure, the fixed default.
#include "UIKit/UITableViewCell.h"
#include "Vessa/VSATableViewProxy/VSATableViewProxy.h"

// ---- Always answered ----

void VSATableViewProxy::moveRowAtIndexPath(UITableView& t, const NSIndexPath& from,
                                           const NSIndexPath& to) {
    // `auto c` takes the proxy's own closure into a local, tests it and calls it through that
    // local. If the closure reassigns `moveRow_` while it runs, the call in progress still goes
    // through `c`. Every callback below follows this pattern, so keep it when adding one. With no
    // closure set the move is dropped silently, since a void return cannot report it.
    if (auto c = moveRow_) c(*this, t, from, to);
}
void VSATableViewProxy::willDisplayHeaderView(UITableView& t, UIView& view, int64_t section) {
    if (auto c = willDisplayHeaderView_) c(*this, t, view, section);
}
void VSATableViewProxy::willDisplayFooterView(UITableView& t, UIView& view, int64_t section) {
    if (auto c = willDisplayFooterView_) c(*this, t, view, section);
}
void VSATableViewProxy::didEndDisplayingCell(UITableView& t, UITableViewCell& cell,
                                             const NSIndexPath& p) {
    // The cell and its index path reach the closure as the table gave them; the proxy does not
    // look the cell up again from `p`, so the closure has to treat the two as one report.
    if (auto c = didEndDisplayingCell_) c(*this, t, cell, p);
}
void VSATableViewProxy::didEndDisplayingHeaderView(UITableView& t, UIView& view, int64_t section) {
    if (auto c = didEndDisplayingHeaderView_) c(*this, t, view, section);
}
void VSATableViewProxy::didEndDisplayingFooterView(UITableView& t, UIView& view, int64_t section) {
    if (auto c = didEndDisplayingFooterView_) c(*this, t, view, section);
}
std::optional<CGFloat> VSATableViewProxy::heightForHeaderInSection(UITableView& t,
                                                                   int64_t section) {
    // Although the return type is optional, neither path here yields `nullopt` by itself: there is
    // no `answers()` check, and the line below supplies a real 0. A caller therefore sees "height
    // 0", not "not answered", when no closure is set.
    if (auto c = heightForHeader_) return c(*this, t, section);
    return CGFloat(0);
}
std::optional<CGFloat> VSATableViewProxy::heightForFooterInSection(UITableView& t,
                                                                   int64_t section) {
    if (auto c = heightForFooter_) return c(*this, t, section);
    // Same rule as the header height: an unset closure gives an engaged optional holding 0.
    // Returning `nullopt` instead would tell the caller that the operation is not answered at all.
    return CGFloat(0);
}
void VSATableViewProxy::accessoryButtonTappedForRowWithIndexPath(UITableView& t,
                                                                 const NSIndexPath& p) {
    if (auto c = accessoryButtonTappedForRowWithIndexPath_) c(*this, t, p);
}
void VSATableViewProxy::didHighlightRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    // Highlight, unhighlight, select and deselect each test their own closure, so a screen may set
    // one without its counterpart. The proxy neither pairs the calls nor remembers which row was
    // last reported.
    if (auto c = didHighlightRow_) c(*this, t, p);
}
void VSATableViewProxy::didUnhighlightRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (auto c = didUnhighlightRow_) c(*this, t, p);
}
void VSATableViewProxy::didSelectRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (auto c = didSelectRow_) c(*this, t, p);
}
void VSATableViewProxy::didDeselectRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (auto c = didDeselectRow_) c(*this, t, p);
}
void VSATableViewProxy::willBeginEditingRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (auto c = willBeginEditingRow_) c(*this, t, p);
}
void VSATableViewProxy::didEndEditingRowAtIndexPath(UITableView& t,
                                                    const std::optional<NSIndexPath>& p) {
    // `p` may be empty here, unlike the row path in the matching begin call. It is forwarded
    // unchecked, so the closure must test it before reading a row from it.
    if (auto c = didEndEditingRow_) c(*this, t, p);
}
void VSATableViewProxy::performAction(UITableView& t, Sel action, const NSIndexPath& p,
                                      const Ref<NSObject>& sender) {
    // Nothing here consults `canPerformAction`; the action is forwarded whatever that method would
    // answer. Any gating has to happen in the caller or in the closure.
    if (auto c = performAction_) c(*this, t, action, p, sender);
}
void VSATableViewProxy::didUpdateFocusInContext(UITableView& t) {
    // The closure receives only the proxy and the table. This signature carries no focus context,
    // so the closure must find out by other means what gained or lost focus.
    if (auto c = didUpdateFocusInContext_) c(*this, t);
}

// ---- Optional: answered once registered on the class ----

// The closure's answer, else `fallback`; nothing while the operation is
// not registered on this proxy's class.
#define VSA_OPTIONAL_ANSWER(selector, closure, fallback, ...) \
    if (!answers(selector)) return std::nullopt;              \
    if (auto c = closure) return c(*this, __VA_ARGS__);       \
    return fallback;

std::optional<int64_t> VSATableViewProxy::numberOfSectionsInTableView(UITableView& t){
    // Three outcomes are possible: unregistered gives `nullopt`, registered without a closure
    // gives 1, and a closure returning 3 gives 3. The macro expands to the rest of the body,
    // including its returns and the last semicolon, so nothing placed after it would run. The
    // closing brace and the next method's signature follow on the same line.
    VSA_OPTIONAL_ANSWER(
        "numberOfSectionsInTableView:", numberOfSections_, int64_t(1),
        t)} std::optional<std::string> VSATableViewProxy::titleForHeaderInSection(UITableView& t,
                                                                                  int64_t section) {
    if (!answers("tableView:titleForHeaderInSection:")) return std::nullopt;
    // A registered operation answers; "no title" is an empty answer here
    // too, which the table reads as no title.
    if (auto c = titleForHeader_) return c(*this, t, section);
    // This matches the unregistered result, so a caller cannot tell a missing closure from a
    // missing registration. The macro is not used because there is no fixed title to fall back on.
    return std::nullopt;
}
std::optional<std::string> VSATableViewProxy::titleForFooterInSection(UITableView& t,
                                                                      int64_t section) {
    if (!answers("tableView:titleForFooterInSection:")) return std::nullopt;
    if (auto c = titleForFooter_) return c(*this, t, section);
    return std::nullopt;
}
std::optional<bool> VSATableViewProxy::canEditRowAtIndexPath(UITableView& t, const NSIndexPath& p){
    // Registration belongs to the class while closures belong to one proxy, so a proxy can reach
    // the fallback because its class answers the operation for others. It then says false for
    // every row, which is a definite refusal and not the same as `nullopt`.
    VSA_OPTIONAL_ANSWER(
        "tableView:canEditRowAtIndexPath:", canEditRow_, false, t,
        p)} std::optional<bool> VSATableViewProxy::canMoveRowAtIndexPath(UITableView& t,
                                                                         const NSIndexPath& p){
    VSA_OPTIONAL_ANSWER("tableView:canMoveRowAtIndexPath:", canMoveRow_, false, t,
                        p)} std::optional<std::vector<std::string>> VSATableViewProxy::
    sectionIndexTitlesForTableView(UITableView& t) {
    if (!answers("sectionIndexTitlesForTableView:")) return std::nullopt;
    if (auto c = sectionIndexTitles_) return c(*this, t);
    // An empty list, unlike `nullopt`, still counts as an answer: the operation is registered and
    // there are no index titles.
    return std::vector<std::string>{};
}
std::optional<int64_t> VSATableViewProxy::sectionForSectionIndexTitle(UITableView& t,
                                                                      const std::string& title,
                                                                      int64_t index) {
    // Both the title and its position go to the closure, in that order after the table. Without a
    // closure every title maps to section 0; title "M" at index 12 gives 0, not 12.
    VSA_OPTIONAL_ANSWER("tableView:sectionForSectionIndexTitle:atIndex:",
                        sectionForSectionIndexTitle_, int64_t(0), t, title, index)
}
bool VSATableViewProxy::answersCommitEditingStyle() {
    // `commitEditingStyle` returns void and so cannot signal "not answered" with `nullopt`; this
    // query lets a caller ask beforehand. Both use the same selector constant, which keeps their
    // answers in step.
    return answers(kUITableViewCommitEditingStyleSelector);
}
void VSATableViewProxy::commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style,
                                           const NSIndexPath& p) {
    // The registration check is repeated here, so a direct call without the query does nothing on
    // an unregistered class. A registered class without a closure also does nothing, even though
    // the query returns true.
    if (!answers(kUITableViewCommitEditingStyleSelector)) return;
    if (auto c = commitEditingStyle_) c(*this, t, style, p);
}
std::optional<CGFloat> VSATableViewProxy::estimatedHeightForHeaderInSection(UITableView& t,
                                                                            int64_t section){
    VSA_OPTIONAL_ANSWER("tableView:estimatedHeightForHeaderInSection:", estimatedHeightForHeader_,
                        CGFloat(0), t, section)} std::optional<CGFloat> VSATableViewProxy::
    estimatedHeightForFooterInSection(UITableView& t, int64_t section){VSA_OPTIONAL_ANSWER(
        "tableView:estimatedHeightForFooterInSection:", estimatedHeightForFooter_, CGFloat(0), t,
        section)} std::optional<Ref<UIView>> VSATableViewProxy::viewForHeaderInSection(UITableView&
                                                                                           t,
                                                                                       int64_t
                                                                                           section){
        // The fallback is an empty `Ref` inside an engaged optional: "answered, with no view".
        // Callers need two tests, first whether the optional has a value and then whether the
        // `Ref` holds a view.
        VSA_OPTIONAL_ANSWER("tableView:viewForHeaderInSection:", viewForHeader_, Ref<UIView>(), t,
                            section)} std::optional<Ref<UIView>> VSATableViewProxy::
        viewForFooterInSection(UITableView& t, int64_t section){
            VSA_OPTIONAL_ANSWER("tableView:viewForFooterInSection:", viewForFooter_, Ref<UIView>(),
                                t, section)} std::optional<bool> VSATableViewProxy::
            shouldHighlightRowAtIndexPath(UITableView& t, const NSIndexPath& p){
                // Once registered, a missing closure means false for every row, so registering
                // this operation alone already changes the answer from `nullopt` to a refusal.
                VSA_OPTIONAL_ANSWER("tableView:shouldHighlightRowAtIndexPath:", shouldHighlightRow_,
                                    false, t, p)} UITableViewIndexPathAnswer
    VSATableViewProxy::willSelectRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (!answers("tableView:willSelectRowAtIndexPath:")) return std::nullopt;
    // The answer has two layers: the outer one says whether the operation is answered, the inner
    // one which row to select. The explicit wrap keeps an empty path from the closure as an answer
    // instead of merging it with `nullopt`.
    if (auto c = willSelectRow_) return UITableViewIndexPathAnswer(c(*this, t, p));
    // Answered with no path, which in UIKit's contract for this call means the row is not
    // selected. Shortening this to `nullopt` would turn the refusal into "not answered".
    return UITableViewIndexPathAnswer(std::optional<NSIndexPath>());
}
UITableViewIndexPathAnswer VSATableViewProxy::willDeselectRowAtIndexPath(UITableView& t,
                                                                         const NSIndexPath& p) {
    if (!answers("tableView:willDeselectRowAtIndexPath:")) return std::nullopt;
    if (auto c = willDeselectRow_) return UITableViewIndexPathAnswer(c(*this, t, p));
    // As with selection, the engaged but empty path is a refusal, here of the deselection, and
    // must stay distinct from the `nullopt` returned above.
    return UITableViewIndexPathAnswer(std::optional<NSIndexPath>());
}
std::optional<UITableViewCellEditingStyle> VSATableViewProxy::editingStyleForRowAtIndexPath(
    UITableView& t, const NSIndexPath& p){
    VSA_OPTIONAL_ANSWER("tableView:editingStyleForRowAtIndexPath:", editingStyleForRow_,
                        UITableViewCellEditingStyle::None, t,
                        p)} std::optional<std::string> VSATableViewProxy::
    titleForDeleteConfirmationButtonForRowAtIndexPath(UITableView& t, const NSIndexPath& p) {
    if (!answers("tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:"))
        return std::nullopt;
    if (auto c = titleForDeleteConfirmationButtonForRow_) return c(*this, t, p);
    return std::nullopt;
}
std::optional<std::vector<UITableViewRowAction>> VSATableViewProxy::editActionsForRowAtIndexPath(
    UITableView& t, const NSIndexPath& p) {
    if (!answers("tableView:editActionsForRowAtIndexPath:")) return std::nullopt;
    if (auto c = editActionsForRow_) return c(*this, t, p);
    // No closure gives `nullopt`, not an empty list as for the section index titles, so the caller
    // sees the same result as for an unregistered operation.
    return std::nullopt;
}
std::optional<bool> VSATableViewProxy::shouldIndentWhileEditingRowAtIndexPath(UITableView& t,
                                                                              const NSIndexPath& p){
    VSA_OPTIONAL_ANSWER("tableView:shouldIndentWhileEditingRowAtIndexPath:",
                        shouldIndentWhileEditingRow_, false, t,
                        p)} std::optional<NSIndexPath> VSATableViewProxy::
    targetIndexPathForMoveFromRowAtIndexPath(UITableView& t, const NSIndexPath& from,
                                             const NSIndexPath& proposed) {
    if (!answers("tableView:targetIndexPathForMoveFromRowAtIndexPath:toProposedIndexPath:"))
        return std::nullopt;
    if (auto c = targetIndexPathForMoveFromRow_) return c(*this, t, from, proposed);
    // The proposed path is not echoed back. For a move from section 0, row 2 to a proposed section
    // 1, row 0, a missing closure yields `nullopt`, and the caller must decide the destination
    // itself.
    return std::nullopt;
}
std::optional<int64_t> VSATableViewProxy::indentationLevelForRowAtIndexPath(
    UITableView& t, const NSIndexPath& p){VSA_OPTIONAL_ANSWER(
    "tableView:indentationLevelForRowAtIndexPath:", indentationLevelForRow_, int64_t(0), t,
    p)} std::optional<bool> VSATableViewProxy::shouldShowMenuForRowAtIndexPath(UITableView& t,
                                                                               const NSIndexPath&
                                                                                   p){
    VSA_OPTIONAL_ANSWER(
        "tableView:shouldShowMenuForRowAtIndexPath:", shouldShowMenuForRow_, false, t,
        p)} std::optional<bool> VSATableViewProxy::canPerformAction(UITableView& t, Sel action,
                                                                    const NSIndexPath& p,
                                                                    const Ref<NSObject>&
                                                                        sender){VSA_OPTIONAL_ANSWER(
    "tableView:canPerformAction:forRowAtIndexPath:withSender:", canPerformAction_, false, t, action,
    p, sender)} std::optional<bool> VSATableViewProxy::canFocusRowAtIndexPath(UITableView& t,
                                                                              const NSIndexPath& p){
    VSA_OPTIONAL_ANSWER(
        "tableView:canFocusRowAtIndexPath:", canFocusRow_, false, t,
        p)} std::optional<bool> VSATableViewProxy::shouldUpdateFocusInContext(UITableView& t){
    VSA_OPTIONAL_ANSWER("tableView:shouldUpdateFocusInContext:", shouldUpdateFocusInContext_, false,
                        t)} std::optional<NSIndexPath> VSATableViewProxy::
    indexPathForPreferredFocusedView(UITableView& t) {
    if (!answers("indexPathForPreferredFocusedViewInTableView:")) return std::nullopt;
    if (auto c = indexPathForPreferredFocusedView_) return c(*this, t);
    // A missing closure and a missing registration look alike here too: both mean that no
    // preferred row is named.
    return std::nullopt;
}

#undef VSA_OPTIONAL_ANSWER
