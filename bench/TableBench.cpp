// Tables of 10,000 rows: one frame of scrolling (the offset moves 12 pt and
// the table retiles) with fixed heights and with self-sizing rows measured
// through their constraints as they arrive, and reloadData with the layout
// that follows. The "cells" counter is how many cells the whole run made:
// it must stay near the number on screen (16), however far the table went.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unordered_set>

#include "Testing/Harness.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

constexpr int64_t kRows = 10000;
constexpr CGFloat kFrameStep = 12;
// The top-to-bottom pass moves as a brisk fling does: 2,400 pt/s at 60 Hz.
constexpr CGFloat kFlingStep = 40;

void ensureEnvironment() {
    // The pinned fonts, so labels measure as in the app.
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    static platform::testing::Harness harness;
}

// A label pinned inside the content view: the row's height comes from the
// label's text through the constraints.
class SizingCell : public UITableViewCell {
    PF_CLASS(SizingCell, UITableViewCell)
  public:
    Ref<UILabel> label = alloc<UILabel>();
    void initWithStyle(UITableViewCellStyle style, const std::string& id) override {
        UITableViewCell::initWithStyle(style, id);
        label->init();
        label->setNumberOfLines(0);
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        contentView()->addSubview(label);
        std::map<std::string, Ref<UIView>> views{{"l", label}};
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("H:|-15-[l]-15-|", 0, {}, views));
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("V:|-11-[l]-11-|", 0, {}, views));
    }
};

class Rows : public NSObject, public UITableViewDataSource {
    PF_CLASS(Rows, NSObject)
  public:
    bool sizing = false;
    int64_t made = 0;
    std::unordered_set<const UITableViewCell*> seen;
    int64_t numberOfRowsInSection(UITableView&, int64_t) override { return kRows; }
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPath& p) override {
        const char* id = sizing ? "sizing" : "plain";
        auto cell = t.dequeueReusableCellWithIdentifier(id, p);
        if (seen.insert(cell.get()).second) ++made;
        const std::string text = "Message " + std::to_string(p.row);
        if (sizing)
            std::static_pointer_cast<SizingCell>(cell)->label->setText(
                p.row % 3 == 0 ? text + ", which runs long enough to wrap onto a second line"
                               : text);
        else
            cell->textLabel()->setText(text);
        return cell;
    }
};

struct Table {
    Ref<UITableView> view = alloc<UITableView>();
    Ref<Rows> rows = alloc<Rows>();
};

Table makeTable(bool sizing) {
    ensureEnvironment();
    Table t;
    t.rows->sizing = sizing;
    t.view->initWithFrame(CGRectMake(0, 0, 375, 667));
    t.view->registerClassForCellReuseIdentifier(UITableViewCell::classInfo(), "plain");
    t.view->registerClassForCellReuseIdentifier(SizingCell::classInfo(), "sizing");
    if (sizing) {
        t.view->setRowHeight(UITableViewAutomaticDimension);
        t.view->setEstimatedRowHeight(44);
    }
    t.view->setDataSource(t.rows);
    t.view->layoutIfNeeded();
    return t;
}

void scroll(benchmark::State& state, bool sizing) {
    Table t = makeTable(sizing);
    CGFloat y = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        y += kFrameStep;
        if (y > t.view->maximumContentOffset().y) y = 0;
        t.view->setContentOffset(CGPointMake(0, y));
        ++frames;
    }
    state.counters["cells"] = double(t.rows->made);
    state.counters["frames"] = double(frames);
}

void BM_ScrollFixedRows(benchmark::State& state) {
    scroll(state, false);
}
void BM_ScrollSelfSizingRows(benchmark::State& state) {
    scroll(state, true);
}

// One pass from the top to the bottom of the self-sizing table per
// iteration, every row measured on the way.
void BM_ScrollSelfSizingTopToBottom(benchmark::State& state) {
    int64_t frames = 0;
    int64_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Table t = makeTable(true);
        state.ResumeTiming();
        for (CGFloat y = 0; y < t.view->maximumContentOffset().y; y += kFlingStep) {
            t.view->setContentOffset(CGPointMake(0, y));
            ++frames;
        }
        made = t.rows->made;
    }
    state.counters["cells"] = double(made);
    state.counters["us_per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void reload(benchmark::State& state, bool sizing) {
    Table t = makeTable(sizing);
    for (auto _ : state) {
        t.view->reloadData();
        t.view->layoutIfNeeded();
    }
}

void BM_ReloadDataFixed(benchmark::State& state) {
    reload(state, false);
}
void BM_ReloadDataSelfSizingEstimated(benchmark::State& state) {
    reload(state, true);
}

}  // namespace

BENCHMARK(BM_ScrollFixedRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollSelfSizingRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollSelfSizingTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReloadDataFixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadDataSelfSizingEstimated)->Unit(benchmark::kMicrosecond);
