#pragma once
// Fixtures of the table tests: a table filling a 375×667 window on the
// virtual clock, a data source and delegate whose answers a test sets and
// that log what they hear into one list, cells that count their reuse, and
// a cell whose height comes from its constraints.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Automation/Gestures.h"
#include "Automation/TableAutomation.h"
#include "Core/NSAssertionHandler.h"
#include "Testing/Harness.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewHeaderFooterView.h"
#include "UIKit/UITableViewIndex.h"
#include "UIKit/UIWindow.h"
#include "platform/Render/RenderTestSupport.h"

namespace tabletest {

using Log = std::vector<std::string>;

inline std::string str(const NSIndexPath& p) {
    return std::to_string(p.section) + "." + std::to_string(p.row);
}

// Counts the times it was handed out again.
class CountingCell : public UITableViewCell {
    PF_CLASS(CountingCell, UITableViewCell)
  public:
    int reuses = 0;
    void prepareForReuse() override {
        UITableViewCell::prepareForReuse();
        ++reuses;
    }
};

// A block whose height a test sets, for cells sized by constraints.
class BlockView : public UIView {
    PF_CLASS(BlockView, UIView)
  public:
    CGFloat height = 20;
    CGSize intrinsicContentSize() const override {
        return CGSizeMake(UIViewNoIntrinsicMetric, height);
    }
};

// The block pinned 10 pt inside the content view on every side.
class AutoCell : public UITableViewCell {
    PF_CLASS(AutoCell, UITableViewCell)
  public:
    Ref<BlockView> block = alloc<BlockView>();
    void initWithStyle(UITableViewCellStyle style, const std::string& id) override {
        UITableViewCell::initWithStyle(style, id);
        block->init();
        block->setTranslatesAutoresizingMaskIntoConstraints(false);
        contentView()->addSubview(block);
        std::map<std::string, Ref<UIView>> views{{"b", block}};
        auto h = NSLayoutConstraint::constraintsWithVisualFormat("H:|-10-[b]-10-|", 0, {}, views);
        auto v = NSLayoutConstraint::constraintsWithVisualFormat("V:|-10-[b]-10-|", 0, {}, views);
        NSLayoutConstraint::activateConstraints(h);
        NSLayoutConstraint::activateConstraints(v);
    }
};

// Rows per section set by the test; cells of class CountingCell labelled
// "row <section>.<row>" unless `make` says otherwise.
class Source : public NSObject, public UITableViewDataSource {
    PF_CLASS(Source, NSObject)
  public:
    std::vector<int64_t> rows{20};
    std::string identifier = "cell";
    std::function<Ref<UITableViewCell>(UITableView&, const NSIndexPath&)> make;
    std::optional<std::vector<std::string>> indexTitles;
    std::map<int64_t, std::string> headerTitles;
    Log* log = nullptr;
    int cellRequests = 0;

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override {
        return section < int64_t(rows.size()) ? rows[size_t(section)] : 0;
    }
    std::optional<int64_t> numberOfSectionsInTableView(UITableView&) override {
        return int64_t(rows.size());
    }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPath& p) override {
        ++cellRequests;
        if (make) return make(t, p);
        auto cell = t.dequeueReusableCellWithIdentifier(identifier, p);
        if (cell) cell->textLabel()->setText("row " + str(p));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, int64_t section) override {
        auto it = headerTitles.find(section);
        if (it == headerTitles.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(UITableView&) override {
        return indexTitles;
    }
};

// The same, declaring that it deletes rows (swipe-to-delete on).
class DeletingSource : public Source {
    PF_CLASS(DeletingSource, Source, PF_RESPONDS(kUITableViewCommitEditingStyleSelector))
  public:
    void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style,
                            const NSIndexPath& p) override {
        if (log) log->push_back("commit(" + std::to_string(int(style)) + ") " + str(p));
        rows[size_t(p.section)] -= 1;
        t.deleteRowsAtIndexPaths({p}, UITableViewRowAnimation::Left);
    }
};

class Delegate : public NSObject, public UITableViewDelegate {
    PF_CLASS(Delegate, NSObject)
  public:
    Log* log = nullptr;
    std::function<std::optional<CGFloat>(const NSIndexPath&)> height;
    std::function<std::optional<CGFloat>(const NSIndexPath&)> estimated;
    std::optional<CGFloat> headerHeight;
    std::function<Ref<UIView>(int64_t)> headerView;
    std::optional<bool> highlight;
    UITableViewIndexPathAnswer willSelect;
    std::optional<std::string> deleteTitle;
    std::vector<std::string> heightAsks;

    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        if (!height) return std::nullopt;
        heightAsks.push_back(str(p));
        return height(p);
    }
    std::optional<CGFloat> estimatedHeightForRowAtIndexPath(UITableView&,
                                                            const NSIndexPath& p) override {
        return estimated ? estimated(p) : std::nullopt;
    }
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, int64_t) override {
        return headerHeight;
    }
    std::optional<Ref<UIView>> viewForHeaderInSection(UITableView&, int64_t s) override {
        if (!headerView) return std::nullopt;
        return headerView(s);
    }
    void willDisplayCell(UITableView&, UITableViewCell&, const NSIndexPath& p) override {
        add("willDisplay " + str(p));
    }
    void didEndDisplayingCell(UITableView&, UITableViewCell&, const NSIndexPath& p) override {
        add("endDisplay " + str(p));
    }
    std::optional<bool> shouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        return highlight;
    }
    void didHighlightRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        add("highlight " + str(p));
    }
    void didUnhighlightRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        add("unhighlight " + str(p));
    }
    UITableViewIndexPathAnswer willSelectRowAtIndexPath(UITableView&,
                                                        const NSIndexPath& p) override {
        add("willSelect " + str(p));
        return willSelect;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        add("didSelect " + str(p));
    }
    void didDeselectRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        add("didDeselect " + str(p));
    }
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override {
        return deleteTitle;
    }
    void scrollViewDidScroll(UIScrollView&) override { ++scrolls; }
    int scrolls = 0;

    // Only what a test wants to read: display calls are left out unless
    // asked for.
    bool logDisplay = false;

  private:
    void add(const std::string& e) {
        if (!log) return;
        if (!logDisplay && (e.rfind("willDisplay", 0) == 0 || e.rfind("endDisplay", 0) == 0))
            return;
        log->push_back(e);
    }
};

class TableTest : public rendertest::RenderTest {
  protected:
    TableTest() {
        window->init();
        window->makeKeyAndVisible();
        source->log = &log;
        delegate->log = &log;
    }

    // Makes the table (plain unless told), registers CountingCell for
    // "cell", sets the data source and delegate and lays it out.
    void makeTable(UITableViewStyle style = UITableViewStyle::Plain,
                   const std::function<void(UITableView&)>& before = nullptr) {
        table = alloc<UITableView>();
        table->initWithFrame(window->bounds(), style);
        table->registerClassForCellReuseIdentifier(CountingCell::classInfo(), "cell");
        table->registerClassForCellReuseIdentifier(AutoCell::classInfo(), "auto");
        if (before) before(*table);
        table->setDataSource(source);
        table->setDelegate(delegate);
        window->addSubview(table);
        layout();
    }
    void layout() { window->layoutIfNeeded(); }
    void settle(double seconds = 1) {
        platform::testing::advance(seconds);
        layout();
    }
    // Rows with a cell, as "s.r".
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& p : table->indexPathsForVisibleRows()) out.push_back(str(p));
        return out;
    }
    // The centre of a row in window coordinates.
    CGPoint centreOfRow(const NSIndexPath& p) {
        const CGRect r = table->convertRectToView(table->rectForRowAtIndexPath(p), nullptr);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }
    // Takes the recorded assertion failures, so the harness does not fail
    // the test for them.
    std::vector<std::string> takeAssertions() {
        std::vector<std::string> out;
        for (const auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }

    Log log;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UITableView> table;
    Ref<Source> source = alloc<Source>();
    Ref<Delegate> delegate = alloc<Delegate>();
};

}  // namespace tabletest
