/*
 * Serves a table whose list holds one view model per section, each giving its rows, header and
 * footer. Lookups, heights and header or footer views go through viewModelForSection, which gives
 * a borrowed section view model or null. List edits by index path are grouped by section and
 * checked with rowsFit; a section that fails is logged and skipped while the others go on. Where a
 * table is alive, the list changes between its beginUpdates and endUpdates, so the counts it reads
 * back match the changes it is told.
 */
#include "Vessa/VSATableViewProxy/VSASectionTableViewProxy.h"

#include <map>
#include <set>

#include "Kits/CellHeightCache/CellHeightCache.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UITableViewHeaderFooterView.h"
#include "Vessa/Extension/Guards/ArrayGuards.h"
#include "Vessa/Extension/VSAArray.h"

namespace {

// "%@" of a section view model, "(null)" for none.
std::string describe(const VSATableViewSectionViewModel* section) {
    if (!section) return "(null)";
    // The section interface is not an NSObject by itself, so description is reached by casting
    // across to the object behind it.
    if (auto* object = dynamic_cast<const NSObject*>(section)) return object->description();
    return "<VSATableViewSectionViewModel>";
}

std::string describe(const Ref<NSObject>& object) {
    return object ? object->description() : "(null)";
}

// The paths of one section with their view models, in the given order.
struct SectionRows {
    std::vector<NSIndexPath> paths;
    // Runs parallel to `paths` when view models are grouped along, and stays empty when only paths
    // are, as for a removal.
    std::vector<Ref<NSObject>> viewModels;
};

// `viewModels`, when given, must be at least as long as `paths`, since it is read at the same
// positions. The map yields sections in ascending order, whatever the input order: section/row
// paths 2/5, 0/1, 2/0 give section 0 with row 1, then section 2 with rows 5 and 0.
std::map<int64_t, SectionRows> groupBySection(const std::vector<NSIndexPath>& paths,
                                              const std::vector<Ref<NSObject>>* viewModels) {
    std::map<int64_t, SectionRows> groups;
    vsa_each(paths, [&](const NSIndexPath& p, size_t i) {
        SectionRows& g = groups[p.section];
        g.paths.push_back(p);
        if (viewModels) g.viewModels.push_back((*viewModels)[i]);
    });
    return groups;
}

// Distinct, non-negative rows, every one below `limit`.
bool rowsFit(const std::vector<NSIndexPath>& paths, size_t limit) {
    // With a limit of 3, rows 0 and 2 fit; 2 and 2 fail at the second insert, and 3 fails the
    // limit. An empty list fits. Sections are not compared, so callers pass the paths of one
    // section at a time.
    std::set<int64_t> rows;
    for (const auto& p : paths) {
        if (p.row < 0 || size_t(p.row) >= limit || !rows.insert(p.row).second) return false;
    }
    return true;
}

// Which section shows `view` as its header (footer) now.
std::optional<int64_t> sectionShowing(UITableView& table, const Ref<UIView>& view, bool header) {
    if (!view) return std::nullopt;
    const int64_t sections = table.numberOfSections();
    // Views are compared by identity, and the first section showing this very view wins.
    for (int64_t s = 0; s < sections; ++s) {
        const Ref<UIView> shown =
            header ? table.headerViewForSection(s) : table.footerViewForSection(s);
        if (shown == view) return s;
    }
    return std::nullopt;
}

}  // namespace

// ---- Class operations ----

VSATableViewSectionViewModel* VSASectionTableViewProxy::viewModelForSection(
    int64_t section, const ViewModels& from) {
    // Past the end the checked read logs and gives nothing; a negative
    // number counts as past the end.
    const Ref<NSObject>* found = vsa::guarded::objectAtIndex(from, uint64_t(section));
    if (!found) return nullptr;
    const Ref<NSObject>& element = *found;
    auto* sectionViewModel = dynamic_cast<VSATableViewSectionViewModel*>(element.get());
    // A null element ends here too and is logged as "(null)".
    if (!sectionViewModel) {
        LOG_WARNING("%s not conforms to %s", describe(element).c_str(),
                    "VSATableViewSectionViewModel");
    }
    // Borrowed: the element in `from` owns it, so the pointer must not outlive that element.
    return sectionViewModel;
}

// Returns the paths really removed, ordered by section and in the given order within each. Refused
// sections are left out, so a caller can tell the table just what left the lists.
std::vector<NSIndexPath> VSASectionTableViewProxy::removeViewModelsAtIndexPaths(
    const std::vector<NSIndexPath>& indexPaths, ViewModels& from) {
    std::vector<NSIndexPath> removed;
    for (auto& [section, group] : groupBySection(indexPaths, nullptr)) {
        VSATableViewSectionViewModel* sectionViewModel = viewModelForSection(section, from);
        // Null both when the section is not found and when its view model offers no list to
        // change.
        ViewModels* rows = sectionViewModel ? sectionViewModel->mutableCellViewModels() : nullptr;
        if (!rows) {
            LOG_ERROR("无法从指定的section删除内容. section:%s",
                      describe(sectionViewModel).c_str());
            continue;
        }
        // Rows that are not there (or named twice) would make the table
        // delete rows the list still has: the section is left alone.
        if (!rowsFit(group.paths, rows->size())) {
            LOG_ERROR("refused to remove rows of section %lld: rows must be distinct and exist",
                      (long long)section);
            continue;
        }
        // The qualified call picks the base class's operation on a flat list, applied here to the
        // rows of this one section.
        VSATableViewProxy::removeViewModelsAtIndexPaths(group.paths, *rows);
        removed.insert(removed.end(), group.paths.begin(), group.paths.end());
    }
    return removed;
}

// ---- Lookups ----

VSATableViewSectionViewModel* VSASectionTableViewProxy::viewModelForSection(int64_t section) {
    return viewModelForSection(section, viewModels());
}

Ref<NSObject> VSASectionTableViewProxy::headerViewModelForSection(int64_t section) {
    auto* s = viewModelForSection(section);
    // Null stands both for a section that is not found and for one without a header.
    return s ? s->header() : nullptr;
}

Ref<NSObject> VSASectionTableViewProxy::footerViewModelForSection(int64_t section) {
    auto* s = viewModelForSection(section);
    return s ? s->footer() : nullptr;
}

VSATableViewProxy::ViewModels VSASectionTableViewProxy::cellViewModelsForSection(int64_t section) {
    auto* s = viewModelForSection(section);
    // The caller gets a list by value; changing it does not change the section. Edits go through
    // mutableCellViewModels instead.
    return s ? s->cellViewModels() : ViewModels{};
}

Ref<NSObject> VSASectionTableViewProxy::viewModelForRow(const NSIndexPath& indexPath) {
    const ViewModels rows = cellViewModelsForSection(indexPath.section);
    // A row outside the section gives null without a log entry, unlike a section past the end.
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) return nullptr;
    return rows[size_t(indexPath.row)];
}

// ---- Table operations ----

std::optional<int64_t> VSASectionTableViewProxy::numberOfSectionsInTableView(UITableView&) {
    // The table's section count is the list's size, so inserting sections into one without the
    // other would break the table's update.
    return int64_t(viewModels().size());
}

std::optional<CGFloat> VSASectionTableViewProxy::heightForHeaderInSection(UITableView& tableView,
                                                                          int64_t section) {
    return sectionViewHeight(tableView, section, true);
}

std::optional<CGFloat> VSASectionTableViewProxy::heightForFooterInSection(UITableView& tableView,
                                                                          int64_t section) {
    return sectionViewHeight(tableView, section, false);
}

// The first source that applies wins: no view model gives 0, even when a height closure is set;
// then the closure; then the view model's own height; last the measured one. An own height of 44
// is returned as it is, while 0 does not count and leads to measuring.
CGFloat VSASectionTableViewProxy::sectionViewHeight(UITableView& tableView, int64_t section,
                                                    bool header) {
    const Ref<NSObject> viewModel =
        header ? headerViewModelForSection(section) : footerViewModelForSection(section);
    if (!viewModel) return 0;
    if (auto closure = header ? heightForHeader() : heightForFooter())
        return closure(*this, tableView, section);
    if (auto* heights = dynamic_cast<const VSAViewModelHeights*>(viewModel.get())) {
        const auto given = heights->viewHeight();
        if (given && vsa_heightCounts(*given)) return *given;
    }
    // The filling closure holds its own Ref to the view model, so the object stays alive for as
    // long as the closure does.
    return CellHeightCache::forTableView(tableView)->heightForHeaderFooterViewWithIdentifier(
        reuseViewReuseIdentifier(viewModel), [viewModel](UITableViewHeaderFooterView& view) {
            if (auto* supports = dynamic_cast<VSASupportViewModel*>(&view))
                supports->setViewModel(viewModel);
        });
}

// ---- Header and footer providers ----

void VSASectionTableViewProxy::installHeaderFooterProviders() {
    // The providers keep a reference to this ClassInfo, not to the proxy: the proxy comes in as an
    // argument at each call, so it does not end up owning itself through its own closures. The
    // ClassInfo must outlive them.
    const ClassInfo& factoryClass = objcClass();
    auto provider = [&factoryClass](bool header) {
        return [&factoryClass, header](VSATableViewProxy& proxy, UITableView& tableView,
                                       int64_t section) -> Ref<UIView> {
            auto* self = dynamic_cast<VSASectionTableViewProxy*>(&proxy);
            // A provider run for a proxy of another class, one not derived from the installing
            // class, gives no view.
            if (!self || !proxy.isKindOfClass(factoryClass)) return nullptr;
            return self->provideSectionView(tableView, section, header);
        };
    };
    setViewForHeader(provider(true));
    setViewForFooter(provider(false));
}

Ref<UIView> VSASectionTableViewProxy::provideSectionView(UITableView& tableView, int64_t section,
                                                         bool header) {
    const Ref<NSObject> viewModel =
        header ? headerViewModelForSection(section) : footerViewModelForSection(section);
    if (!viewModel) return nullptr;
    const std::string identifier = reuseViewReuseIdentifier(viewModel);
    Ref<UITableViewHeaderFooterView> view =
        tableView.dequeueReusableHeaderFooterViewWithIdentifier(identifier);
    // No view came back for this identifier, so there is nothing to fill.
    if (!view) return nullptr;
    // Headers prefer the form with the section; footers only get the plain one.
    auto* withSection = header ? dynamic_cast<VSASupportViewModelAndSection*>(view.get()) : nullptr;
    // A header supporting both forms is filled once, with the section. That number is the one at
    // filling time; later inserts do not update it.
    if (withSection) {
        withSection->setViewModel(viewModel, section);
    } else if (auto* supports = dynamic_cast<VSASupportViewModel*>(view.get())) {
        supports->setViewModel(viewModel);
    }
    // Set each time a view is provided, because a reused view may still carry the closure from its
    // earlier use.
    if (auto* clickable = dynamic_cast<VSASupportClickComponent*>(view.get())) {
        // Weak, so a view that outlives the screen does not keep the proxy alive. shared_from_this
        // needs the proxy to be held by a Ref already.
        Weak<VSASectionTableViewProxy> proxy =
            std::dynamic_pointer_cast<VSASectionTableViewProxy>(shared_from_this());
        clickable->setClickComponent([proxy, header](const Ref<UIView>& tapped,
                                                     const std::any& component) {
            // The locked Ref also keeps the proxy alive until the callback returns.
            auto self = proxy.lock();
            if (!self) return;
            auto table = self->tableView();
            if (!table) return;
            // The section the view shows at the time of the tap: sections
            // inserted or removed since it was provided move it.
            const auto section = sectionShowing(*table, tapped, header);
            // The tapped view is no longer any section's header (or footer), so there is no number
            // to report and the tap is dropped.
            if (!section) return;
            if (auto callback = header ? self->didSelectHeaderView() : self->didSelectFooterView())
                callback(*self, tapped, *section, component);
        });
    }
    return view;
}

// ---- Whole sections ----

void VSASectionTableViewProxy::appendViewModels(const ViewModels& viewModels, bool updateViewModels,
                                                UITableViewRowAnimation animation) {
    // Taken before the list grows: with 3 sections, two appended ones are numbered 3 and 4.
    const int64_t n = int64_t(this->viewModels().size());
    std::vector<int64_t> sections;
    for (size_t i = 0; i < viewModels.size(); ++i) sections.push_back(n + int64_t(i));
    auto table = tableView();
    if (table) table->beginUpdates();
    if (updateViewModels) {
        ViewModels& list = mutableViewModels();
        // `viewModels` must not be the proxy's own list, since a vector cannot insert a range of
        // itself.
        list.insert(list.end(), viewModels.begin(), viewModels.end());
    }
    if (table) {
        table->insertSections(sections, animation);
        table->endUpdates();
    }
}

// Section numbers are positions in the finished list, and view models pair with them in ascending
// order, not in the order given. Inserting X and Y at 0 and 3 into A, B gives X, A, B first and
// then X, A, B, Y.
void VSASectionTableViewProxy::insertViewModels(const ViewModels& viewModels,
                                                const std::vector<uint64_t>& sections,
                                                UITableViewRowAnimation animation) {
    const std::set<uint64_t> distinct(sections.begin(), sections.end());
    const size_t after = this->viewModels().size() + viewModels.size();
    // A smaller set reveals duplicates. With distinct numbers, checking the largest is enough:
    // each ascending insert then lands inside the list or right at its end. The check runs before
    // beginUpdates, so a refusal leaves no update open.
    if (distinct.size() != sections.size() || sections.size() != viewModels.size() ||
        (!distinct.empty() && *distinct.rbegin() >= after)) {
        LOG_ERROR(
            "refused to insert %zu section view models at %zu sections into a list of %zu: "
            "sections must be distinct, as many as the view models and inside the list",
            viewModels.size(), sections.size(), this->viewModels().size());
        return;
    }
    auto table = tableView();
    if (table) table->beginUpdates();
    ViewModels& list = mutableViewModels();
    size_t i = 0;
    for (uint64_t s : distinct) list.insert(list.begin() + int64_t(s), viewModels[i++]);
    if (table) {
        table->insertSections(std::vector<int64_t>(distinct.begin(), distinct.end()), animation);
        table->endUpdates();
    }
}

// Changes no list: the table just asks again for what the section now holds. Without a table there
// is nothing to do, and the number is not checked here.
void VSASectionTableViewProxy::reloadViewModelsAtSection(uint64_t section,
                                                         UITableViewRowAnimation animation) {
    auto table = tableView();
    if (!table) return;
    table->beginUpdates();
    table->reloadSections({int64_t(section)}, animation);
    table->endUpdates();
}

// ---- Rows inside sections ----

void VSASectionTableViewProxy::appendViewModels(const ViewModels& viewModels, uint64_t section,
                                                UITableViewRowAnimation animation) {
    VSATableViewSectionViewModel* sectionViewModel = viewModelForSection(int64_t(section));
    ViewModels* rows = sectionViewModel ? sectionViewModel->mutableCellViewModels() : nullptr;
    if (!rows) {
        LOG_ERROR("无法向指定的section追加内容. section:%s", describe(sectionViewModel).c_str());
        return;
    }
    // Read before the insert, so the paths start right behind the old rows: 4 rows and 2 new ones
    // give rows 4 and 5.
    const int64_t m = int64_t(rows->size());
    std::vector<NSIndexPath> paths;
    for (size_t i = 0; i < viewModels.size(); ++i)
        paths.push_back(NSIndexPath::indexPathForRow(m + int64_t(i), int64_t(section)));
    auto table = tableView();
    if (table) table->beginUpdates();
    rows->insert(rows->end(), viewModels.begin(), viewModels.end());
    if (table) {
        table->insertRowsAtIndexPaths(paths, animation);
        table->endUpdates();
    }
}

void VSASectionTableViewProxy::insertViewModels(const ViewModels& viewModels,
                                                const std::vector<NSIndexPath>& indexPaths,
                                                bool updateViewModels,
                                                UITableViewRowAnimation animation) {
    // Must come before the grouping, which reads a view model for each path by position.
    if (indexPaths.size() != viewModels.size()) {
        LOG_ERROR("refused to insert %zu view models at %zu index paths: they must pair up",
                  viewModels.size(), indexPaths.size());
        return;
    }
    auto table = tableView();
    // The caller has changed the lists itself, so the paths go to the table unchecked.
    if (!updateViewModels) {
        if (!table) return;
        table->beginUpdates();
        table->insertRowsAtIndexPaths(indexPaths, animation);
        table->endUpdates();
        return;
    }
    if (table) table->beginUpdates();
    std::vector<NSIndexPath> inserted;
    for (auto& [section, group] : groupBySection(indexPaths, &viewModels)) {
        VSATableViewSectionViewModel* sectionViewModel = viewModelForSection(section);
        ViewModels* rows = sectionViewModel ? sectionViewModel->mutableCellViewModels() : nullptr;
        if (!rows) {
            LOG_ERROR("无法向指定的section追加内容. section:%s",
                      describe(sectionViewModel).c_str());
            // Skipped sections do not reach `inserted`, so the table is not told of rows their
            // lists never got.
            continue;
        }
        // Paths name rows as they stand after the insert, so the limit includes the new ones: a
        // section of 3 taking 2 may use rows up to 4, while row 5 would leave a gap.
        if (!rowsFit(group.paths, rows->size() + group.paths.size())) {
            LOG_ERROR(
                "refused to insert rows into section %lld: rows must be distinct and inside "
                "the section",
                (long long)section);
            continue;
        }
        const std::vector<int64_t> at = indexSetFromIndexPaths(group.paths);
        for (size_t i = 0; i < at.size(); ++i)
            rows->insert(rows->begin() + at[i], group.viewModels[i]);
        inserted.insert(inserted.end(), group.paths.begin(), group.paths.end());
    }
    if (table) {
        table->insertRowsAtIndexPaths(inserted, animation);
        table->endUpdates();
    }
}

std::vector<NSIndexPath> VSASectionTableViewProxy::removeViewModelsAtIndexPaths(
    const std::vector<NSIndexPath>& indexPaths, bool updateViewModels,
    UITableViewRowAnimation animation) {
    auto table = tableView();
    if (table) table->beginUpdates();
    // Without updateViewModels the given paths go to the table as they are, and the caller must
    // have removed the rows from the lists already.
    std::vector<NSIndexPath> deleted = indexPaths;
    // The paths reported by the list edit replace the requested ones, so table and lists drop the
    // same rows. The caller gets the same paths back, with or without a table.
    if (updateViewModels) deleted = removeViewModelsFrom(indexPaths, mutableViewModels());
    if (table) {
        table->deleteRowsAtIndexPaths(deleted, animation);
        table->endUpdates();
    }
    return deleted;
}
