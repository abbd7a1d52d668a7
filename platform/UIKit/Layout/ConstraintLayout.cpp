// Auto layout in the view tree: constraints in, frames out.
#include "UIKit/Layout/ConstraintLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "Foundation/NSLog.h"
#include "UIKit/Layout/LayoutSolver.h"
#include "UIKit/Layout/ViewConstraintState.h"
#include "UIKit/UIScrollView.h"

namespace platform::detail {

// A scroll view's content size as its constraints decide it, per axis;
// an axis no constraint reaches keeps the size it has.
struct ContentSize {
    // Weak, because the cache keeps these entries between layouts and must not keep a removed view
    // alive.
    Weak<UIScrollView> view;
    std::optional<CGFloat> width;
    std::optional<CGFloat> height;
};

// The outcome of one solve, stored in the state of the tree's root. While a newly built signature
// equals the stored one, layoutTree applies these frames and content sizes without solving again.
// The frames are ordered with superviews first and must stay so.
struct LayoutCache {
    std::vector<uint64_t> signature;
    std::vector<std::pair<Weak<UIView>, CGRect>> frames;
    std::vector<ContentSize> contentSizes;
};

namespace {

// Layout runs on the main thread only, so plain statics suffice.
uint64_t gGeneration = 1;
// The generation that layoutTree last worked on. It starts below gGeneration, so the first pass
// counts as outdated.
uint64_t gSolvedGeneration = 0;
// The number of ConstraintPass objects alive, which tells an outermost layout pass from a nested
// one.
int gDepth = 0;
// Set by the first constraint change and not cleared again. Until then passes return at once, so
// an app that lays out by frames pays nothing for the tree walk.
bool gAnyConstraints = false;

// The four variables of a view, in the space of the tree being solved.
enum : int { kX = 0, kY = 1, kW = 2, kH = 3, kVarsPerView = 4 };

// One view taking part in a solve. A fixed view enters with its current frame as required rows; a
// free one has its frame decided and adds its intrinsic size as wishes. The current frame is in
// the coordinates of the gathered space, not of the superview.
struct Participant {
    Ref<UIView> view;
    bool fixed = false;
    CGRect current{};
    CGSize intrinsic{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    int depth = 0;
};

// The input of one solve, with its numbering. View i has variables 4i to 4i + 3, and content slot
// s has two after all views: with three views, view 2 starts at variable 8 and slot 0 holds
// variables 12 and 13. build, framesFrom and contentSizesFrom all rely on this layout.
struct Gathered {
    Ref<UIView> space;  // whose bounds the variables are measured in
    std::vector<Ref<NSLayoutConstraint>> constraints;
    std::vector<Participant> views;
    std::unordered_map<const UIView*, int> index;
    // Scroll views whose content edges some constraint ties to their
    // content, by participant index, and the slot of their two content-size
    // variables (after every view's four).
    std::unordered_map<int, int> contentSlot;
    // The way back from a slot to its participant index. It grows together with contentAxes, so
    // both have one entry per slot.
    std::vector<int> contentOwners;
    // Per slot: whether a far edge (right or trailing, bottom) is tied, so
    // that the content width or height is the constraints' to decide.
    std::vector<std::pair<bool, bool>> contentAxes;
};

// Set for systemLayoutSizeFittingSize: the view being sized and what it is
// drawn to.
struct Fit {
    // Compared by address in gather and build to find the one view whose size is the question. It
    // is also the space of that solve.
    const UIView* view = nullptr;
    CGSize target{};
    UILayoutPriority horizontal = UILayoutPriorityFittingSizeLevel;
    UILayoutPriority vertical = UILayoutPriorityFittingSizeLevel;
};

// Between a scroll view and a view inside it, the scroll view's edges are
// those of its content (origin at the content's top-left, far edges at the
// content size), which the constraints decide; its width, height and
// centres stay those of its frame.
bool isContentEdge(const Ref<UIView>& item, NSLayoutAttribute attr, const Ref<UIView>& other);

// The view must be owned by a shared pointer already, so this cannot be used while it is being
// constructed.
Ref<UIView> refOf(UIView& view) {
    return std::static_pointer_cast<UIView>(view.shared_from_this());
}

// Counts the view itself as within, so a constraint between a view and its own subview passes for
// that view's subtree. A null view is within nothing.
bool within(const Ref<UIView>& view, const UIView* ancestor) {
    for (auto v = view; v; v = v->superview())
        if (v.get() == ancestor) return true;
    return false;
}

// Counted from the top of the whole tree, not from the space being solved. Only the comparison
// between views matters, so the common extra depth does no harm.
int depthOf(const Ref<UIView>& view) {
    int d = 0;
    for (auto v = view->superview(); v; v = v->superview()) ++d;
    return d;
}

// Active constraints of `view`'s subtree whose items are still where the
// constraint was installed.
void collect(UIView& view, std::vector<Ref<NSLayoutConstraint>>& out) {
    // Constraints are looked up on the views that hold them. One held by a view above the starting
    // one is therefore not seen, which is why ConstraintPass begins at the root.
    if (const ViewConstraintState* s = constraintStateIfAny(view)) {
        for (const auto& c : s->installed) {
            const Ref<UIView> first = c->firstItem();
            // An item that is gone or has moved out of the holder's subtree makes the constraint
            // sit out this solve. It stays installed and counts again if the item comes back.
            if (!first || !within(first, &view)) continue;
            if (c->secondAttribute() != NSLayoutAttribute::NotAnAttribute) {
                const Ref<UIView> second = c->secondItem();
                if (!second || !within(second, &view)) continue;
            }
            out.push_back(c);
        }
    }
    for (const auto& sub : view.subviews()) collect(*sub, out);
}

// Collects constraints, then numbers the views they name, then gives slots to scroll views with
// tied content edges. The order is needed: the last step looks views up in the index that the
// second one fills. A view that no constraint names does not take part, so its frame is left
// alone.
Gathered gather(const Ref<UIView>& space, const Fit* fit) {
    Gathered g;
    g.space = space;
    collect(*space, g.constraints);
    // The most recently installed gives way first, so the order matters.
    std::stable_sort(g.constraints.begin(), g.constraints.end(), [](const auto& a, const auto& b) {
        // The walk yields constraints in tree order; sorting by serial restores the order of
        // installation across views.
        return a->installSerial() < b->installSerial();
    });
    auto add = [&](const Ref<UIView>& v) {
        // A view named by several constraints is entered once. Its index is the position it is
        // about to take in the list.
        if (!v || g.index.count(v.get())) return;
        Participant p;
        p.view = v;
        // The fitted view is free although it is the space itself. Were it fixed, its present size
        // would be required and the solve could only return that.
        const bool isFitView = fit && fit->view == v.get();
        p.fixed =
            isFitView ? false : (v == space || v->translatesAutoresizingMaskIntoConstraints());
        p.current = isFitView ? v->bounds() : v->convertRectToView(v->bounds(), space);
        // Fixed views are not asked for an intrinsic size, since build adds no size wishes for
        // them.
        if (!p.fixed) p.intrinsic = cachedIntrinsicSize(*v);
        p.depth = depthOf(v);
        g.index.emplace(v.get(), int(g.views.size()));
        g.views.push_back(std::move(p));
    };
    // The fitted view is entered even when no constraint names it, because fittingSize looks its
    // index up unconditionally.
    if (fit) add(space);
    for (const auto& c : g.constraints) {
        add(c->firstItem());
        if (c->secondAttribute() != NSLayoutAttribute::NotAnAttribute) add(c->secondItem());
    }
    auto owner = [&](const Ref<UIView>& v, NSLayoutAttribute attr) {
        const int i = g.index.at(v.get());
        // The insertion succeeds only at the first tied edge of this scroll view. Later edges find
        // the same slot and just add their axis flag.
        if (g.contentSlot.emplace(i, int(g.contentOwners.size())).second) {
            g.contentOwners.push_back(i);
            g.contentAxes.emplace_back(false, false);
        }
        auto& axes = g.contentAxes[g.contentSlot.at(i)];
        // A near edge places content but says nothing about its extent, so it leaves the flags
        // unset. A child tied at top and bottom makes the height decided and the width not.
        if (attr == NSLayoutAttribute::Right || attr == NSLayoutAttribute::Trailing)
            axes.first = true;
        if (attr == NSLayoutAttribute::Bottom) axes.second = true;
    };
    // Either side of a constraint may be the scroll view, so both are tested, each with the
    // opposite item as the possible content.
    for (const auto& c : g.constraints) {
        if (c->secondAttribute() == NSLayoutAttribute::NotAnAttribute) continue;
        const Ref<UIView> a = c->firstItem();
        const Ref<UIView> b = c->secondItem();
        if (isContentEdge(a, c->firstAttribute(), b)) owner(a, c->firstAttribute());
        if (isContentEdge(b, c->secondAttribute(), a)) owner(b, c->secondAttribute());
    }
    return g;
}

// The same scroll view can play both parts: its edge counts as content toward a view inside it,
// and as the frame's edge toward a sibling or superview. gather and build must agree on this test,
// since gather hands out the slots that build looks up.
bool isContentEdge(const Ref<UIView>& item, NSLayoutAttribute attr, const Ref<UIView>& other) {
    if (!item || !other || item == other || !item->isKindOfClass(UIScrollView::classInfo()))
        return false;
    switch (attr) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Leading:
        case NSLayoutAttribute::Trailing:
        case NSLayoutAttribute::Top:
        case NSLayoutAttribute::Bottom:
            return within(other, item.get());
        default:
            return false;
    }
}

// The terms of a scroll view's content edge. The variables hold the frame
// as seen through the scroll view's own offset, so the content's origin
// lies the offset before the frame's: that constant goes to `rhs`.
void addContentEdge(std::vector<std::pair<int, double>>& terms, double& rhs, int base,
                    int contentBase, NSLayoutAttribute a, double scale, CGPoint offset) {
    // Take a scroll view at y = 64 scrolled by 100. A child whose top equals the scroll view's top
    // gets child.y - scroll.y = -100, so child.y is -36 in the space. framesFrom adds the 100 back
    // and the child's own frame starts at y = 0, wherever the view is scrolled.
    switch (a) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading:
            terms.emplace_back(base + kX, scale);
            rhs += scale * offset.x;
            break;
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing:
            terms.emplace_back(base + kX, scale);
            // The far edge is the content's origin plus its solved width; the frame's width plays
            // no part.
            terms.emplace_back(contentBase, scale);
            rhs += scale * offset.x;
            break;
        case NSLayoutAttribute::Top:
            terms.emplace_back(base + kY, scale);
            rhs += scale * offset.y;
            break;
        case NSLayoutAttribute::Bottom:
            terms.emplace_back(base + kY, scale);
            terms.emplace_back(contentBase + 1, scale);
            rhs += scale * offset.y;
            break;
        default:
            break;
    }
}

void addAttribute(std::vector<std::pair<int, double>>& terms, int base, NSLayoutAttribute a,
                  double scale) {
    // Writes an attribute as a sum over x, y, width and height, adding to terms already there. The
    // scale is 1 for the first item and minus the multiplier for the second, so it has to reach
    // every part of the sum.
    switch (a) {
        case NSLayoutAttribute::Left:
        case NSLayoutAttribute::Leading:
            terms.emplace_back(base + kX, scale);
            break;
        case NSLayoutAttribute::Right:
        case NSLayoutAttribute::Trailing:
            terms.emplace_back(base + kX, scale);
            terms.emplace_back(base + kW, scale);
            break;
        case NSLayoutAttribute::Top:
            terms.emplace_back(base + kY, scale);
            break;
        case NSLayoutAttribute::Bottom:
            terms.emplace_back(base + kY, scale);
            terms.emplace_back(base + kH, scale);
            break;
        case NSLayoutAttribute::Width:
            terms.emplace_back(base + kW, scale);
            break;
        case NSLayoutAttribute::Height:
            terms.emplace_back(base + kH, scale);
            break;
        case NSLayoutAttribute::CenterX:
            terms.emplace_back(base + kX, scale);
            // The centre is x plus half the width: at x = 10 and width 40 it is 30. Halving the
            // scale instead of the result keeps the row linear.
            terms.emplace_back(base + kW, scale / 2);
            break;
        case NSLayoutAttribute::CenterY:
            terms.emplace_back(base + kY, scale);
            terms.emplace_back(base + kH, scale / 2);
            break;
        case NSLayoutAttribute::NotAnAttribute:
            break;
    }
}

layout::Relation relationOf(NSLayoutRelation r) {
    switch (r) {
        case NSLayoutRelation::LessThanOrEqual:
            return layout::Relation::LessOrEqual;
        case NSLayoutRelation::GreaterThanOrEqual:
            return layout::Relation::GreaterOrEqual;
        case NSLayoutRelation::Equal:
            break;
    }
    return layout::Relation::Equal;
}

// What a solver row stands for, put into words only for a conflict report.
struct RowLabel {
    // The pointers are plain, so a label is good only while the Gathered it was built from holds
    // the constraints and views. solve keeps to that by reporting before it returns.
    const NSLayoutConstraint* constraint = nullptr;  // else a fact of the tree:
    const char* what = nullptr;
    const UIView* view = nullptr;

    std::string text() const {
        if (constraint) return constraint->description();
        return std::string("<") + what + " of " + layoutName(view) + ">";
    }
};

// Solver rows for the gathered tree; `labels` says what each row id is, for
// the conflict report. The tree's own facts (fixed frames, the fitting
// target, intrinsic sizes) come before the constraints, so that among
// conflicting required rows a constraint is what gives way.
std::unique_ptr<layout::LayoutSolver> build(const Gathered& g, const std::vector<double>& heights,
                                            const Fit* fit, std::vector<RowLabel>& labels) {
    // Adds the variables in the order that Gathered numbers them, then the rows. Rows refer to
    // variables by number alone, so a variable added out of turn would shift the ones after it.
    auto solver = layout::makeLayoutSolver();
    labels.clear();
    // Each row goes in through here so that its label lands at the same position as its id, which
    // reportBroken uses to look labels up.
    auto row = [&](std::vector<std::pair<int, double>> terms, layout::Relation rel, double rhs,
                   double priority, RowLabel label) {
        solver->addConstraint({std::move(terms), rel, rhs, priority});
        labels.push_back(label);
    };
    for (const auto& p : g.views) {
        const CGRect& r = p.current;
        solver->addVariable(r.origin.x);
        solver->addVariable(r.origin.y);
        solver->addVariable(r.size.width);
        solver->addVariable(r.size.height);
    }
    const int contentBase = int(g.views.size()) * kVarsPerView;
    for (int owner : g.contentOwners) {
        // Only scroll views get a slot, since isContentEdge checks the class, so the cast holds.
        const auto* scroll = static_cast<const UIScrollView*>(g.views[owner].view.get());
        solver->addVariable(scroll->contentSize().width);
        solver->addVariable(scroll->contentSize().height);
    }
    using layout::Relation;
    for (size_t i = 0; i < g.views.size(); ++i) {
        const Participant& p = g.views[i];
        const int base = int(i) * kVarsPerView;
        const UIView* named = p.view.get();
        const double values[] = {p.current.origin.x, p.current.origin.y, p.current.size.width,
                                 p.current.size.height};
        // Four required equalities pin the frame, and the size wishes below are skipped. Other
        // views can still be tied to it, but it does not move.
        if (p.fixed) {
            for (int k = 0; k < kVarsPerView; ++k)
                row({{base + k, 1}}, Relation::Equal, values[k], layout::kRequiredPriority,
                    {nullptr, "fixed frame", named});
            continue;
        }
        // The origin is pinned because only the size is asked for. Width and height are drawn to
        // the target at the caller's priorities, so a constraint with a higher priority can hold
        // them away from it.
        if (fit && fit->view == p.view.get()) {
            row({{base + kX, 1}}, Relation::Equal, values[kX], layout::kRequiredPriority,
                {nullptr, "fitting origin", named});
            row({{base + kY, 1}}, Relation::Equal, values[kY], layout::kRequiredPriority,
                {nullptr, "fitting origin", named});
            row({{base + kW, 1}}, Relation::Equal, fit->target.width, fit->horizontal,
                {nullptr, "fitting width", named});
            row({{base + kH, 1}}, Relation::Equal, fit->target.height, fit->vertical,
                {nullptr, "fitting height", named});
        }
        const UIView& v = *p.view;
        // The height comes from the separate list, not from the participant, because solve
        // replaces it with the height for the solved width in its second pass.
        const double size[2] = {p.intrinsic.width, heights[i]};
        const int var[2] = {base + kW, base + kH};
        const char* compression[2] = {"content width compression", "content height compression"};
        const char* hugging[2] = {"content width hugging", "content height hugging"};
        for (int a = 0; a < 2; ++a) {
            // A negative size means that the view has no wish on this axis, so it gets neither
            // row.
            if (size[a] < 0) continue;
            const auto ax =
                a == 0 ? UILayoutConstraintAxis::Horizontal : UILayoutConstraintAxis::Vertical;
            // A label 80 wide asks for a width of at least 80 at its compression resistance and at
            // most 80 at its hugging priority. Two rows rather than one equality let it resist
            // growing and shrinking with different strength.
            row({{var[a], 1}}, Relation::GreaterOrEqual, size[a],
                v.contentCompressionResistancePriorityForAxis(ax),
                {nullptr, compression[a], named});
            row({{var[a], 1}}, Relation::LessOrEqual, size[a], v.contentHuggingPriorityForAxis(ax),
                {nullptr, hugging[a], named});
        }
    }
    // The second item moves to the left side: width = 0.5 * other + 10 becomes width - 0.5 * other
    // = 10. The constant starts the right side, and content edges add their scroll offset to it.
    for (const auto& c : g.constraints) {
        std::vector<std::pair<int, double>> terms;
        double rhs = c->constant();
        const bool hasSecond = c->secondAttribute() != NSLayoutAttribute::NotAnAttribute;
        auto term = [&](const Ref<UIView>& item, NSLayoutAttribute attr, const Ref<UIView>& other,
                        double scale) {
            const int i = g.index.at(item.get());
            // Without a second attribute gather assigns no slot, so the check on hasSecond must
            // come first or the lookup below would fail.
            if (hasSecond && isContentEdge(item, attr, other)) {
                addContentEdge(terms, rhs, i * kVarsPerView, contentBase + g.contentSlot.at(i) * 2,
                               attr, scale, item->bounds().origin);
            } else {
                addAttribute(terms, i * kVarsPerView, attr, scale);
            }
        };
        term(c->firstItem(), c->firstAttribute(), c->secondItem(), 1);
        if (hasSecond)
            term(c->secondItem(), c->secondAttribute(), c->firstItem(), -c->multiplier());
        row(std::move(terms), relationOf(c->relation()), rhs, c->priority(),
            {c.get(), nullptr, nullptr});
    }
    return solver;
}

// Logs one message per broken row: first the whole conflicting set, then the row that gave way.
// The ids index the labels of the build that gave this result.
void reportBroken(const layout::SolveResult& result, const std::vector<RowLabel>& labels) {
    for (const auto& b : result.broken) {
        std::string list;
        for (int id : b.conflict) list += "\n    " + labels[id].text();
        NSLog(
            "Unable to simultaneously satisfy constraints.%s\nWill attempt to recover by breaking "
            "constraint\n    %s",
            list.c_str(), labels[b.id].text().c_str());
    }
}

// Solves, and once more where a view's intrinsic height at its solved
// width differs from the one used (wrapping text).
std::vector<double> solve(const Gathered& g, const Fit* fit) {
    // Begins with the views' own heights and corrects them by the widths found. A label 20 high on
    // one line that is solved to a width where it wraps to 60 gets 60 in the second pass. There
    // are at most two passes, so a height that keeps changing with the width cannot loop.
    std::vector<double> heights;
    for (const auto& p : g.views) heights.push_back(p.intrinsic.height);
    std::vector<RowLabel> labels;
    layout::SolveResult result;
    for (int pass = 0; pass < 2; ++pass) {
        // build clears and refills the labels, so after the loop they belong to the last result.
        result = build(g, heights, fit, labels)->solve();
        bool again = false;
        for (size_t i = 0; pass == 0 && i < g.views.size(); ++i) {
            if (g.views[i].fixed) continue;
            // A solved width can be negative when constraints push that way; the view is asked for
            // zero then.
            const auto h = g.views[i].view->intrinsicHeightForWidth(
                std::max(0.0, result.values[i * kVarsPerView + kW]));
            // The tolerance keeps rounding noise from costing a second solve.
            if (h && std::abs(*h - heights[i]) > 1e-6) {
                heights[i] = *h;
                again = true;
            }
        }
        if (!again) break;
    }
    // Reported after the last pass, so a conflict present in both passes is logged once.
    reportBroken(result, labels);
    // Sums of whole numbers come back with float dust.
    for (double& v : result.values) v = std::round(v * 1e6) / 1e6;
    // Rounding to a millionth turns 119.99999999 into 120, which also lets the comparison in apply
    // find settled frames unchanged.
    return result.values;
}

// Turns the solved rectangles, measured in the common space, into frames in each superview's
// coordinates. Fixed views are left out because their frames were input.
std::vector<std::pair<Weak<UIView>, CGRect>> framesFrom(const Gathered& g,
                                                        const std::vector<double>& values) {
    std::vector<std::pair<int, std::pair<Weak<UIView>, CGRect>>> out;
    for (size_t i = 0; i < g.views.size(); ++i) {
        const Participant& p = g.views[i];
        const Ref<UIView> parent = p.view->superview();
        if (p.fixed || !parent) continue;
        const double* v = &values[i * kVarsPerView];
        // The superview's solved origin is used where it took part, since its present frame may be
        // about to change. Otherwise its current place in the space holds.
        CGPoint parentOrigin;
        if (auto it = g.index.find(parent.get()); it != g.index.end()) {
            parentOrigin = CGPointMake(values[it->second * kVarsPerView + kX],
                                       values[it->second * kVarsPerView + kY]);
        } else {
            parentOrigin = parent->convertRectToView(parent->bounds(), g.space).origin;
        }
        // Subtracting the superview's origin gives a distance from its visible corner; adding its
        // bounds origin makes it a coordinate. A child at -36 in a scroll view at 64 with offset
        // 100 gets -36 - 64 + 100 = 0.
        const CGPoint inner = parent->bounds().origin;
        const CGRect f =
            CGRectMake(v[kX] - parentOrigin.x + inner.x, v[kY] - parentOrigin.y + inner.y,
                       std::max(0.0, v[kW]), std::max(0.0, v[kH]));
        // The depth travels along as the sort key and is dropped again below.
        out.push_back({p.depth, {p.view, f}});
    }
    // Superviews first, so their autoresizing does not undo their subviews.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<Weak<UIView>, CGRect>> frames;
    for (auto& [depth, f] : out) frames.push_back(std::move(f));
    return frames;
}

// Reads the two variables of each slot, but only for axes with a tied far edge. On other axes the
// variable took part in no constraint and its value says nothing, so the size is left empty and
// apply keeps the present one.
std::vector<ContentSize> contentSizesFrom(const Gathered& g, const std::vector<double>& values) {
    std::vector<ContentSize> out;
    const size_t contentBase = g.views.size() * kVarsPerView;
    for (size_t slot = 0; slot < g.contentOwners.size(); ++slot) {
        const auto [width, height] = g.contentAxes[slot];
        if (!width && !height) continue;
        ContentSize c;
        c.view = std::static_pointer_cast<UIScrollView>(g.views[g.contentOwners[slot]].view);
        if (width) c.width = std::max(0.0, values[contentBase + slot * 2]);
        if (height) c.height = std::max(0.0, values[contentBase + slot * 2 + 1]);
        out.push_back(std::move(c));
    }
    return out;
}

// Doubles are stored by their bits, so the comparison is exact and even a NaN equals itself.
// Values that differ only in bits, such as 0.0 and -0.0, cost at most one extra solve.
void push(std::vector<uint64_t>& s, double d) {
    s.push_back(std::bit_cast<uint64_t>(d));
}
void push(std::vector<uint64_t>& s, const void* p) {
    s.push_back(reinterpret_cast<uintptr_t>(p));
}

// Everything a solve depends on, to tell whether the cached one still holds.
std::vector<uint64_t> signatureOf(const Gathered& g) {
    // Anything new that a solve or framesFrom reads should be added here; otherwise the cache
    // would keep applying frames worked out from the old value.
    std::vector<uint64_t> s;
    const CGRect rb = g.space->bounds();
    for (double d : {rb.origin.x, rb.origin.y, rb.size.width, rb.size.height}) push(s, d);
    // The constraints are in installation order, so a change of order also changes the signature,
    // as it may change which one gives way.
    for (const auto& c : g.constraints) {
        push(s, c.get());
        push(s, c->constant());
        push(s, double(c->priority()));
    }
    // Content edges are solved through the scroll view's offset.
    for (int owner : g.contentOwners) {
        const CGPoint o = g.views[owner].view->bounds().origin;
        push(s, o.x);
        push(s, o.y);
    }
    for (const auto& p : g.views) {
        const UIView& v = *p.view;
        push(s, p.view.get());
        // The flag is stored because fixed and free views add different values after it. A free
        // view's present frame is left out, so moving such a view by hand causes no new solve: the
        // cached frame is simply set again.
        s.push_back(p.fixed);
        if (p.fixed) {
            for (double d : {p.current.origin.x, p.current.origin.y, p.current.size.width,
                             p.current.size.height})
                push(s, d);
            continue;
        }
        push(s, p.intrinsic.width);
        push(s, p.intrinsic.height);
        for (auto ax : {UILayoutConstraintAxis::Horizontal, UILayoutConstraintAxis::Vertical}) {
            push(s, double(v.contentHuggingPriorityForAxis(ax)));
            push(s, double(v.contentCompressionResistancePriorityForAxis(ax)));
        }
        const Ref<UIView> parent = v.superview();
        push(s, parent.get());
        // A superview outside the solve still shapes the result, because framesFrom subtracts its
        // origin and adds its bounds origin. One that takes part is covered by its own entry.
        if (parent && !g.index.count(parent.get())) {
            const CGRect pr = parent->convertRectToView(parent->bounds(), g.space);
            push(s, pr.origin.x);
            push(s, pr.origin.y);
            push(s, parent->bounds().origin.x);
            push(s, parent->bounds().origin.y);
        }
    }
    return s;
}

// An axis that the constraints do not decide takes the present value, so an app can set a content
// width by hand while the height follows the constraints.
void apply(const std::vector<ContentSize>& sizes) {
    for (const auto& c : sizes) {
        const Ref<UIScrollView> v = c.view.lock();
        if (!v) continue;
        const CGSize now = v->contentSize();
        const CGSize want = CGSizeMake(c.width.value_or(now.width), c.height.value_or(now.height));
        if (std::abs(now.width - want.width) > 1e-9 || std::abs(now.height - want.height) > 1e-9)
            v->setContentSize(want);
    }
}

void apply(const std::vector<std::pair<Weak<UIView>, CGRect>>& frames) {
    for (const auto& [weak, f] : frames) {
        // A frame set earlier in this loop may run code that releases a later view, so each one is
        // locked at its turn.
        const Ref<UIView> v = weak.lock();
        if (!v) continue;
        const CGRect now = v->frame();
        // Frames already in place are not set again, so repeating a settled layout causes no
        // further frame changes.
        if (std::abs(now.origin.x - f.origin.x) > 1e-9 ||
            std::abs(now.origin.y - f.origin.y) > 1e-9 ||
            std::abs(now.size.width - f.size.width) > 1e-9 ||
            std::abs(now.size.height - f.size.height) > 1e-9)
            v->setFrame(f);
    }
}

void layoutTree(const Ref<UIView>& root) {
    // Recorded before the work, not after: a constraint changed while frames are applied raises
    // gGeneration above this value, and a nested pass then knows to solve again.
    gSolvedGeneration = gGeneration;
    Gathered g = gather(root, nullptr);
    if (g.constraints.empty()) {
        // With the last constraint gone the old frames must not be kept. The state is looked up
        // without creating one, so a plain tree gets none here.
        if (const ViewConstraintState* s = constraintStateIfAny(*root); s && s->cache)
            constraintState(*root).cache.reset();
        return;
    }
    std::vector<uint64_t> signature = signatureOf(g);
    ViewConstraintState& state = constraintState(*root);
    // The gathering is done on each call and the solving only when something it depends on has
    // changed.
    if (!state.cache || state.cache->signature != signature) {
        auto cache = std::make_shared<LayoutCache>();
        cache->signature = std::move(signature);
        const std::vector<double> values = solve(g, nullptr);
        cache->frames = framesFrom(g, values);
        cache->contentSizes = contentSizesFrom(g, values);
        state.cache = std::move(cache);
    }
    // Kept alive across apply: frames set may run code that changes constraints.
    const std::shared_ptr<LayoutCache> cache = state.cache;
    apply(cache->contentSizes);
    apply(cache->frames);
}

}  // namespace

// Gives the class name, a colon and the address, then the accessibility identifier in brackets if
// there is one. The address tells views of one class apart in a conflict report.
std::string layoutName(const UIView* view) {
    if (!view) return "nil";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(view));
    std::string name = std::string(view->objcClass().name()) + ":" + address;
    if (!view->accessibilityIdentifier().empty())
        name += "(" + view->accessibilityIdentifier() + ")";
    return name;
}

// To be called after any change that can affect a solve. It does no layout itself; the next
// ConstraintPass sees the new number.
void constraintsChanged() {
    ++gGeneration;
    gAnyConstraints = true;
}

// Lives for the length of a view's layout pass. An outermost pass brings the tree's frames up to
// date each time; a nested one does so only if constraints have changed since the last solve,
// which keeps a deep tree from being gathered again at each level. The search goes up to the root
// so that constraints held by any superview take part.
ConstraintPass::ConstraintPass(UIView& view) {
    if (gAnyConstraints && (gDepth == 0 || gSolvedGeneration != gGeneration)) {
        Ref<UIView> root = refOf(view);
        while (auto parent = root->superview()) root = parent;
        layoutTree(root);
    }
    ++gDepth;
}

ConstraintPass::~ConstraintPass() {
    --gDepth;
}

// Has to run while the view still has its superview, since it finds the holders by walking up from
// there. Constraints held by the view itself or below it are not touched and leave with it.
void dropConstraintsLeavingWith(UIView& view) {
    if (!gAnyConstraints) return;
    for (auto above = view.superview(); above; above = above->superview()) {
        const ViewConstraintState* s = constraintStateIfAny(*above);
        if (!s || s->installed.empty()) continue;
        // Gathered first and removed afterwards, because removing changes the list being walked.
        std::vector<Ref<NSLayoutConstraint>> leaving;
        for (const auto& c : s->installed) {
            const Ref<UIView> first = c->firstItem();
            const Ref<UIView> second = c->secondItem();
            if ((first && within(first, &view)) || (second && within(second, &view)))
                leaving.push_back(c);
        }
        if (!leaving.empty()) above->removeConstraints(leaving);
    }
}

// Solves the view's subtree with the view itself as the space and returns the size without setting
// a frame or touching the cache. A zero target at low priorities draws the size down until
// stronger rows, such as a label's compression resistance, hold it. Constraints held by superviews
// play no part.
CGSize fittingSize(UIView& view, CGSize target, UILayoutPriority horizontal,
                   UILayoutPriority vertical) {
    const Fit fit{&view, target, horizontal, vertical};
    const Gathered g = gather(refOf(view), &fit);
    const std::vector<double> values = solve(g, &fit);
    const int i = g.index.at(&view);
    return CGSizeMake(std::max(0.0, values[i * kVarsPerView + kW]),
                      std::max(0.0, values[i * kVarsPerView + kH]));
}

// Measures the view once and keeps the answer in its state, as gather asks at every layout. While
// a value is stored the view is not asked again, so a change of content takes effect only after
// the stored size is cleared.
CGSize cachedIntrinsicSize(UIView& view) {
    ViewConstraintState& s = constraintState(view);
    if (!s.intrinsic) s.intrinsic = view.intrinsicContentSize();
    return *s.intrinsic;
}

}  // namespace platform::detail
