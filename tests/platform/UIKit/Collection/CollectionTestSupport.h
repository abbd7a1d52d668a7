/*
 * Puts a flow-layout collection view into a test window and records how it deals with its data
 * source and delegate. CollectionTest::make connects the view to the fixture's one Source and lays
 * it out; the view then asks Source for cells, and Source dequeues a CountingCell, stamps it with
 * its item and hands it back. Display, selection and end-of-animation calls go to the log, whereas
 * count queries only raise a counter. As that first layout already logs, tests usually clear the
 * log before they act. Time passes only when the virtual clock is advanced, by settle or by the
 * finger.
 */
#pragma once
// Fixtures of the collection view tests: a shown 375-point window on the
// virtual clock, a data source that is also the (flow layout) delegate and
// writes every call it hears into one list, a cell that counts its reuses,
// and a finger that waits by advancing the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Testing/Harness.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIWindow.h"

namespace coltest {

using Strings = std::vector<std::string>;

// Gives "section.row", so item 2 of section 0 reads "0.2"; the log entries and the tests' expected
// strings both depend on this form.
inline std::string name(const NSIndexPath& p) {
    return std::to_string(p.section) + "." + std::to_string(p.row);
}

// Takes the section first, to match the "section.row" form of the log, whereas the factory it
// calls takes the item first.
inline NSIndexPath at(int64_t section, int64_t item) {
    return NSIndexPath::indexPathForItem(item, section);
}

// The tolerance is absolute and far below a pixel: it absorbs rounding in the layout's sums, not
// real misplacement.
inline bool nearRect(CGRect a, CGRect b) {
    constexpr CGFloat eps = 1e-9;
    return std::abs(a.origin.x - b.origin.x) < eps && std::abs(a.origin.y - b.origin.y) < eps &&
           std::abs(a.size.width - b.size.width) < eps &&
           std::abs(a.size.height - b.size.height) < eps;
}

class CountingCell : public UICollectionViewCell {
    PF_CLASS(CountingCell, UICollectionViewCell)
  public:
    int reuses = 0;
    // Set by Source at each dequeue and not cleared on reuse, so a cell that has left the screen
    // still names its last item.
    NSIndexPath item;
    void prepareForReuse() override {
        // The base runs first so that its own cleaning still takes place; the counter is only
        // added to it.
        UICollectionViewCell::prepareForReuse();
        ++reuses;
    }
};

// The optional hooks answer nullopt while unset, and the layout then uses its own settings, which
// is how the values given to make take effect. Setting a hook overrides that value per item or per
// section.
class Source : public NSObject,
               public UICollectionViewDataSource,
               public UICollectionViewDelegateFlowLayout {
    PF_CLASS(Source, NSObject)
  public:
    // One entry per section: {3, 2} means two sections, of three and two items.
    std::vector<int64_t> counts{10};
    Strings log;
    // Every cell the data source was given, once each.
    std::set<UICollectionViewCell*> cellsSeen;
    int countQueries = 0;
    // Empty gives the view no answer, and a tap then selects; false refuses the tap.
    std::optional<bool> allowSelection;
    std::function<std::optional<CGSize>(const NSIndexPath&)> size;
    std::function<std::optional<UIEdgeInsets>(int64_t)> inset;
    std::function<std::optional<CGFloat>(int64_t)> lineSpacing;
    std::function<std::optional<CGFloat>(int64_t)> itemSpacing;
    // Fills each new cell (colours for the pictures).
    std::function<void(const Ref<CountingCell>&)> configure;

    std::optional<int64_t> numberOfSectionsInCollectionView(UICollectionView&) override {
        return static_cast<int64_t>(counts.size());
    }
    int64_t numberOfItemsInSection(UICollectionView&, int64_t section) override {
        ++countQueries;
        // The checked access throws for a section that does not exist, so a view that asked for
        // one would fail its test loudly.
        return counts.at(static_cast<size_t>(section));
    }
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view,
                                                     const NSIndexPath& path) override {
        auto cell = std::dynamic_pointer_cast<CountingCell>(
            view.dequeueReusableCellWithReuseIdentifier("cell", path));
        // Reached when the identifier yields no cell or one of another class.
        if (!cell) return nullptr;
        cell->item = path;
        cellsSeen.insert(cell.get());
        // Runs for reused cells as well as new ones, so the hook must set again whatever depends
        // on the item.
        if (configure) configure(cell);
        return cell;
    }

    std::optional<bool> shouldSelectItemAtIndexPath(UICollectionView&,
                                                    const NSIndexPath& p) override {
        log.push_back("shouldSelect " + name(p));
        return allowSelection;
    }
    void didSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& p) override {
        log.push_back("didSelect " + name(p));
    }
    void didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath& p) override {
        log.push_back("didDeselect " + name(p));
    }
    void willDisplayCell(UICollectionView&, const Ref<UICollectionViewCell>& cell,
                         const NSIndexPath& p) override {
        log.push_back("willDisplay " + name(p));
    }
    void didEndDisplayingCell(UICollectionView&, const Ref<UICollectionViewCell>&,
                              const NSIndexPath& p) override {
        log.push_back("didEndDisplaying " + name(p));
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        log.push_back("didEndScrollingAnimation");
    }

    std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                 const NSIndexPath& p) override {
        // Calling an empty std::function throws, hence the test before the call here and in the
        // three methods below.
        return size ? size(p) : std::nullopt;
    }
    std::optional<UIEdgeInsets> insetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                       int64_t s) override {
        return inset ? inset(s) : std::nullopt;
    }
    std::optional<CGFloat> minimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                               UICollectionViewLayout&,
                                                               int64_t s) override {
        return lineSpacing ? lineSpacing(s) : std::nullopt;
    }
    std::optional<CGFloat> minimumInteritemSpacingForSectionAtIndex(UICollectionView&,
                                                                    UICollectionViewLayout&,
                                                                    int64_t s) override {
        return itemSpacing ? itemSpacing(s) : std::nullopt;
    }
};

// A flow layout's settings, as a screen configures one.
struct FlowSpec {
    // Designated initialisers have to name the fields in this order; those left out keep their
    // defaults, so spacing and insets are zero unless given.
    CGRect frame{};
    UIEdgeInsets contentInset{};
    UICollectionViewScrollDirection direction = UICollectionViewScrollDirection::Vertical;
    CGSize itemSize{};
    CGFloat lineSpacing = 0;
    CGFloat itemSpacing = 0;
    UIEdgeInsets sectionInset{};
    std::vector<int64_t> counts;
};

class CollectionTest : public ::testing::Test {
  protected:
    CollectionTest() {
        window->initWithFrame(CGRectMake(0, 0, kWidth, 667));
        window->makeKeyAndVisible();
    }

    // A collection view in the window, set up as `spec` says, laid out.
    Ref<UICollectionView> make(const FlowSpec& spec) {
        // Each call replaces this member, so after several calls it refers to the newest view's
        // layout only.
        layout = alloc<UICollectionViewFlowLayout>();
        layout->setScrollDirection(spec.direction);
        layout->setItemSize(spec.itemSize);
        layout->setMinimumLineSpacing(spec.lineSpacing);
        layout->setMinimumInteritemSpacing(spec.itemSpacing);
        layout->setSectionInset(spec.sectionInset);
        auto view = alloc<UICollectionView>();
        view->initWithFrame(spec.frame, layout);
        view->setContentInset(spec.contentInset);
        // Must come before the layout below, which already dequeues cells under this identifier.
        view->registerClass(CountingCell::classInfo(), "cell");
        // The source is shared by all views a test makes, so a later call changes the counts
        // behind earlier views too.
        source->counts = spec.counts;
        view->setDataSource(source);
        view->setDelegate(source);
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }

    // A vertical list of full-width rows 100 high, one per line.
    Ref<UICollectionView> makeRows(CGRect frame, int64_t count) {
        // An item as wide as the frame leaves room for one per line, and with no spacing row i
        // spans 100 × i to 100 × (i + 1).
        return make(
            {.frame = frame, .itemSize = CGSizeMake(frame.size.width, 100), .counts = {count}});
    }

    static void settle(double seconds = 1) { platform::testing::advance(seconds); }

    static constexpr CGFloat kWidth = 375;

    // Members are built in this order and destroyed in reverse: the harness exists before the
    // window and outlives it, and the finger needs the window already made.
    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<Source> source = alloc<Source>();
    Ref<UICollectionViewFlowLayout> layout;
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

}  // namespace coltest

// Stands outside the namespace because GoogleTest finds a printer through the namespace of the
// type printed, and NSIndexPath is a global name.
inline std::ostream& operator<<(std::ostream& os, const NSIndexPath& p) {
    return os << "[" << p.section << "," << p.row << "]";
}
