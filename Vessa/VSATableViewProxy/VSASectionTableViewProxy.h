#pragma once
// The table proxy for tables of several sections: `viewModels` holds one
// section view model (VSATableViewSectionViewModel) per section, each with
// its rows and optionally a header and a footer view model. Rows, heights
// and closures work as in VSATableViewProxy; this adds the section count,
// header and footer views and their heights, and changes to whole sections
// or to rows inside sections.
//
// A section's rows change only when its section view model offers them as
// a mutable list; row changes aimed at any other section (or at an element
// that is no section view model) are logged and left out, and the table is
// told only about the rows that really changed.
#include "Vessa/VSATableViewProxy/VSATableViewProxy.h"

class VSASectionTableViewProxy : public VSATableViewProxy {
    PF_CLASS(VSASectionTableViewProxy, VSATableViewProxy)
  public:
    // proxy(table, false).
    template <class T = VSASectionTableViewProxy>
    static Ref<T> proxy(const Ref<UITableView>& tableView) {
        return proxy<T>(tableView, false);
    }
    // A proxy made with initWithTableView whose viewForHeader and
    // viewForFooter closures are the header and footer providers (so its
    // class answers both questions from then on). The flag changes nothing.
    template <class T = VSASectionTableViewProxy>
    static Ref<T> proxy(const Ref<UITableView>& tableView, bool customHeaderFooterView) {
        auto made = VSATableViewProxy::proxy<T>(tableView);
        made->installHeaderFooterProviders();
        return made;
    }

    // The element at `section` when it is a section view model; otherwise a
    // warning line "%@ not conforms to %@" and nothing. Past the end:
    // nothing.
    static VSATableViewSectionViewModel* viewModelForSection(int64_t section,
                                                             const ViewModels& from);
    // Removes rows inside sections: grouped by section, each section whose
    // rows can change loses its rows in one step and its paths join the
    // result; the others are logged ("无法从指定的section删除内容. section:%@")
    // and left out.
    static std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths, ViewModels& from);

    // ---- Whole sections ----
    using VSATableViewProxy::appendViewModels;
    using VSATableViewProxy::insertViewModels;
    using VSATableViewProxy::removeViewModelsAtIndexPaths;
    // Sections n … n+k−1.
    void appendViewModels(const ViewModels& viewModels, bool updateViewModels,
                          UITableViewRowAnimation animation) override;
    void insertViewModels(const ViewModels& viewModels, const std::vector<uint64_t>& sections) {
        insertViewModels(viewModels, sections, UITableViewRowAnimation::Automatic);
    }
    // The section view models take the (distinct, ascending) section
    // numbers as positions after the insertion. Refused with an error line
    // unless the numbers are distinct, as many as the view models and
    // inside the grown list.
    void insertViewModels(const ViewModels& viewModels, const std::vector<uint64_t>& sections,
                          UITableViewRowAnimation animation);
    void reloadViewModelsAtSection(uint64_t section) {
        reloadViewModelsAtSection(section, UITableViewRowAnimation::Automatic);
    }
    // The caller changes the section view model first; the list is not
    // touched.
    void reloadViewModelsAtSection(uint64_t section, UITableViewRowAnimation animation);

    // ---- Rows inside sections ----
    void appendViewModels(const ViewModels& viewModels, uint64_t section) {
        appendViewModels(viewModels, section, UITableViewRowAnimation::Automatic);
    }
    // Logged ("无法向指定的section追加内容. section:%@") and left out when the
    // section's rows cannot change.
    void appendViewModels(const ViewModels& viewModels, uint64_t section,
                          UITableViewRowAnimation animation);
    void insertViewModels(const ViewModels& viewModels, const std::vector<NSIndexPath>& indexPaths,
                          bool updateViewModels, UITableViewRowAnimation animation) override;
    std::vector<NSIndexPath> removeViewModelsAtIndexPaths(
        const std::vector<NSIndexPath>& indexPaths, bool updateViewModels,
        UITableViewRowAnimation animation) override;

    // ---- Lookups ----
    VSATableViewSectionViewModel* viewModelForSection(int64_t section);
    Ref<NSObject> headerViewModelForSection(int64_t section);
    Ref<NSObject> footerViewModelForSection(int64_t section);
    ViewModels cellViewModelsForSection(int64_t section) override;
    Ref<NSObject> viewModelForRow(const NSIndexPath& indexPath) override;

    // ---- Table operations of its own ----
    std::optional<int64_t> numberOfSectionsInTableView(UITableView& tableView) override;
    std::optional<CGFloat> heightForHeaderInSection(UITableView& tableView,
                                                    int64_t section) override;
    std::optional<CGFloat> heightForFooterInSection(UITableView& tableView,
                                                    int64_t section) override;

  protected:
    std::vector<NSIndexPath> removeViewModelsFrom(const std::vector<NSIndexPath>& indexPaths,
                                                  ViewModels& from) const override {
        return removeViewModelsAtIndexPaths(indexPaths, from);
    }

  private:
    void installHeaderFooterProviders();
    // The header (or footer) view of `section`, configured, or nothing.
    Ref<UIView> provideSectionView(UITableView& tableView, int64_t section, bool header);
    CGFloat sectionViewHeight(UITableView& tableView, int64_t section, bool header);
};
