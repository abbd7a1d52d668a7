// Auto layout: one layout pass of a screen held by 200 constraints (target
// under 2 ms a pass). The screen is a header and 28 rows of an icon and a
// label: fixed sizes, a chain down the screen, labels with an intrinsic size
// stretched by a 999 right edge. Each iteration changes one constant, so
// every pass solves; beside it the same pass with nothing changed (the
// cached result re-applied) and the solver alone, without the views.
#include <benchmark/benchmark.h>

#include <vector>

#include "Testing/Harness.h"
#include "UIKit/Layout/LayoutSolver.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

namespace {

using A = NSLayoutAttribute;

// Two benchmarks share one builder, which makes a view tree, pins it with active constraints and
// counts them. One pass is laid out before the timed loop, so the loop measures repeat passes
// through the root's layoutIfNeeded. The third benchmark skips the views and writes matching
// equations by hand into a new solver on each iteration. The row count, sizes and offsets appear
// in both descriptions, so a change to the screen has to be made in both for the timings to stay
// comparable.
constexpr int kRows = 28;  // 7 constraints each, plus 4 for the header: 200

class LabelView : public UIView {
    PF_CLASS(LabelView, UIView)
  public:
    CGSize intrinsicContentSize() const override { return CGSizeMake(120, 18); }
};

void ensureEnvironment() {
    // Built on the first call and then shared by the benchmarks that use views.
    static platform::testing::Harness harness;
}

// Ties a.attrA to b.attrB + c; a null b with NotAnAttribute makes c a plain size. The priority is
// set before activation, so the constraint enters the layout at its final strength.
Ref<NSLayoutConstraint> pin(const Ref<UIView>& a, A attrA, const Ref<UIView>& b, A attrB, CGFloat c,
                            UILayoutPriority priority = UILayoutPriorityRequired) {
    auto k =
        NSLayoutConstraint::constraintWithItem(a, attrA, NSLayoutRelation::Equal, b, attrB, 1, c);
    k->setPriority(priority);
    k->setActive(true);
    return k;
}

Ref<UIView> sub(const Ref<UIView>& parent, bool label) {
    Ref<UIView> v = label ? Ref<UIView>(alloc<LabelView>()) : alloc<UIView>();
    v->initWithFrame(CGRectZero);
    // Otherwise the zero frame would itself become constraints and conflict with the pins.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

struct Screen {
    Ref<UIView> root;
    Ref<NSLayoutConstraint> headerHeight;
    int constraints = 0;
};

Screen makeScreen() {
    Screen s;
    s.root = alloc<UIView>();
    s.root->initWithFrame(CGRectMake(0, 0, 375, 812));
    auto header = sub(s.root, false);
    pin(header, A::Left, s.root, A::Left, 0);
    pin(header, A::Right, s.root, A::Right, 0);
    pin(header, A::Top, s.root, A::Top, 44);
    s.headerHeight = pin(header, A::Height, nullptr, A::NotAnAttribute, 44);
    Ref<UIView> above = header;
    // Icon tops run 96, 124, 152 and so on: 44 + 44 + 8, then 28 a row. The last is at 852, below
    // the 812 root, which causes no conflict because nothing pins a bottom edge.
    for (int i = 0; i < kRows; ++i) {
        auto icon = sub(s.root, false);
        auto label = sub(s.root, true);
        pin(icon, A::Left, s.root, A::Left, 15);
        pin(icon, A::Top, above, A::Bottom, 8);
        pin(icon, A::Width, nullptr, A::NotAnAttribute, 40);
        pin(icon, A::Height, nullptr, A::NotAnAttribute, 20);
        pin(label, A::Left, icon, A::Right, 10);
        pin(label, A::Right, s.root, A::Right, -15, 999);
        pin(label, A::CenterY, icon, A::CenterY, 0);
        above = icon;
    }
    // Sizes are held by the view itself and two-view constraints by the root, their common
    // ancestor, so both are summed: 57 + 143 = 200.
    for (const auto& v : s.root->subviews()) s.constraints += int(v->constraints().size());
    s.constraints += int(s.root->constraints().size());
    return s;
}

void BM_LayoutPassSolving(benchmark::State& state) {
    ensureEnvironment();
    Screen s = makeScreen();
    s.root->layoutIfNeeded();
    int i = 0;
    for (auto _ : state) {
        // Runs 41 to 47, then 40, so each value differs from the one before, including the initial
        // 44. The header's height moves every row below it.
        s.headerHeight->setConstant(40 + (++i % 8));
        s.root->layoutIfNeeded();
    }
    state.counters["constraints"] = s.constraints;
}
BENCHMARK(BM_LayoutPassSolving)->Unit(benchmark::kMicrosecond);

void BM_LayoutPassCached(benchmark::State& state) {
    ensureEnvironment();
    Screen s = makeScreen();
    s.root->layoutIfNeeded();
    for (auto _ : state) {
        // Without this mark, layoutIfNeeded would have nothing to do.
        s.root->setNeedsLayout();
        s.root->layoutIfNeeded();
    }
    state.counters["constraints"] = s.constraints;
}
BENCHMARK(BM_LayoutPassCached)->Unit(benchmark::kMicrosecond);

// The same shape straight to the solver: 4 variables a view, the label
// sizes as hugging and compression rows.
void BM_SolverAlone(benchmark::State& state) {
    using platform::layout::LinearConstraint;
    using platform::layout::Relation;
    // Building the solver is inside the timed loop, so its cost is counted along with solve().
    for (auto _ : state) {
        auto solver = platform::layout::makeLayoutSolver();
        // View 0 is the root, 1 the header, then icon and label alternate: 58 views, 232
        // variables. var() relies on variables being numbered in the order they are added.
        const int views = 2 + 2 * kRows;
        for (int v = 0; v < views * 4; ++v) solver->addVariable(0);
        auto var = [](int view, int k) { return view * 4 + k; };  // x, y, w, h
        for (int k = 0; k < 4; ++k)
            solver->addConstraint({{{var(0, k), 1}},
                                   Relation::Equal,
                                   k == 2   ? 375.0
                                   : k == 3 ? 812.0
                                            : 0.0});
        for (int r = 0; r < 2 * kRows; r += 2) {
            const int label = 2 + r + 1;
            // The 999 right edge outranks the 250 hugging row, so the width becomes 360 - 65 =
            // 295, not 120.
            solver->addConstraint({{{var(label, 2), 1}}, Relation::GreaterOrEqual, 120, 750});
            solver->addConstraint({{{var(label, 2), 1}}, Relation::LessOrEqual, 120, 250});
            solver->addConstraint({{{var(label, 3), 1}}, Relation::GreaterOrEqual, 18, 750});
            solver->addConstraint({{{var(label, 3), 1}}, Relation::LessOrEqual, 18, 250});
        }
        solver->addConstraint({{{var(1, 0), 1}}, Relation::Equal, 0});
        // There is no right-edge variable, so the edge is written as x + w.
        solver->addConstraint({{{var(1, 0), 1}, {var(1, 2), 1}}, Relation::Equal, 375});
        solver->addConstraint({{{var(1, 1), 1}}, Relation::Equal, 44});
        solver->addConstraint({{{var(1, 3), 1}}, Relation::Equal, 44});
        int above = 1;
        for (int r = 0; r < kRows; ++r) {
            const int icon = 2 + 2 * r;
            const int label = icon + 1;
            solver->addConstraint({{{var(icon, 0), 1}}, Relation::Equal, 15});
            solver->addConstraint({{{var(icon, 1), 1}, {var(above, 1), -1}, {var(above, 3), -1}},
                                   Relation::Equal,
                                   8});
            solver->addConstraint({{{var(icon, 2), 1}}, Relation::Equal, 40});
            solver->addConstraint({{{var(icon, 3), 1}}, Relation::Equal, 20});
            solver->addConstraint({{{var(label, 0), 1}, {var(icon, 0), -1}, {var(icon, 2), -1}},
                                   Relation::Equal,
                                   10});
            solver->addConstraint(
                {{{var(label, 0), 1}, {var(label, 2), 1}}, Relation::Equal, 375 - 15, 999});
            // Centres are y + h/2: with the first icon at 96, the label's y is 96 + 10 - 9 = 97.
            solver->addConstraint({{{var(label, 1), 1},
                                    {var(label, 3), 0.5},
                                    {var(icon, 1), -1},
                                    {var(icon, 3), -0.5}},
                                   Relation::Equal,
                                   0});
            above = icon;
        }
        benchmark::DoNotOptimize(solver->solve());
    }
}
BENCHMARK(BM_SolverAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
