/*
 * Checks how a view tree keeps subview order, layer order, window membership and hook calls in
 * step. Each row of the main table builds a fresh tree, applies one operation, then compares the
 * subview names of both parents and the hook log with the row's lists. The views of one tree write
 * to one shared log, cleared once the tree is built, so that only the operation under test is
 * recorded. The later tests build small trees by hand for cycles, ownership, tag search and window
 * lookup.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include <functional>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"

namespace {

// Views and layers are made by alloc only: never on the stack, with new or
// with make_shared, so every one has the shared owner weak links need.
static_assert(std::is_abstract_v<UIView> && std::is_abstract_v<UIWindow> &&
              std::is_abstract_v<CALayer>);
// A class nobody can create would pass the abstract check too, so this half proves that alloc
// still works for the three types.
static_assert(platform::detail::allocatable<UIView> && platform::detail::allocatable<UIWindow> &&
              platform::detail::allocatable<CALayer>);

using namespace uikittest;
using Names = std::vector<std::string>;

// Keeps the order of the views, so comparing the result with a Names list checks back-to-front
// order as well as membership.
Names names(const std::vector<Ref<UIView>>& views) {
    Names out;
    for (const auto& v : views) out.push_back(nameOf(v));
    return out;
}

// A: in window W, holding x, y, z. B: outside any window, holding b1.
// n: a new view with one subview c.
struct Tree {
    // One log for the whole tree: make() hands it to each view, so entries of different views
    // stand in the order the hooks ran.
    Log log = std::make_shared<std::vector<std::string>>();
    Ref<UIWindow> W;
    Ref<HookView> A, B, x, y, z, b1, n, c;

    Ref<HookView> make(const std::string& name) {
        auto v = makeView<HookView>(CGRectMake(0, 0, 10, 10), name);
        v->log = log;
        return v;
    }
    explicit Tree(Ref<UIWindow> window) : W(std::move(window)) {
        A = make("A");
        B = make("B");
        x = make("x");
        y = make("y");
        z = make("z");
        b1 = make("b1");
        n = make("n");
        c = make("c");
        W->addSubview(A);
        for (const auto& v : {x, y, z}) A->addSubview(v);
        B->addSubview(b1);
        n->addSubview(c);
        // Building the tree runs hooks too, such as n gaining c; left in the log they would come
        // before every row's expected entries.
        log->clear();
    }
};

// a and b are the expected subviews of A and B, back to front. hooks is the exact log, so an empty
// list means the operation must log nothing.
struct TreeCase {
    const char* name;
    std::function<void(Tree&)> op;
    Names a, b;
    Names hooks;
};

class UIViewTree : public UIKitTest {};

TEST_F(UIViewTree, OperationsOrderSubviewsLayersAndHooks) {
    // Reordering within one parent logs nothing. A move between parents logs the moved view's will
    // hooks before the old parent's willRemoveSubview, while removeFromSuperview logs
    // willRemoveSubview first. Window hooks run down the subtree, and the new parent's
    // didAddSubview comes last. Positions count without the moved view: y sent to index 99 of x,
    // y, z leaves x, z and then lands at the end, giving x, z, y.
    const std::vector<TreeCase> cases = {
        {"add puts a new view in front, telling its subtree about the window",
         [](Tree& t) { t.A->addSubview(t.n); },
         {"x", "y", "z", "n"},
         {"b1"},
         {"n.willMoveToSuperview(A)", "n.willMoveToWindow(W)", "c.willMoveToWindow(W)",
          "n.didMoveToWindow", "c.didMoveToWindow", "n.didMoveToSuperview", "A.didAddSubview(n)"}},
        {"add of a subview only brings it to front",
         [](Tree& t) { t.A->addSubview(t.x); },
         {"y", "z", "x"},
         {"b1"},
         {}},
        {"insert at an index",
         [](Tree& t) { t.A->insertSubviewAtIndex(t.n, 1); },
         {"x", "n", "y", "z"},
         {"b1"},
         {"n.willMoveToSuperview(A)", "n.willMoveToWindow(W)", "c.willMoveToWindow(W)",
          "n.didMoveToWindow", "c.didMoveToWindow", "n.didMoveToSuperview", "A.didAddSubview(n)"}},
        {"an index past the end appends",
         [](Tree& t) { t.A->insertSubviewAtIndex(t.y, 99); },
         {"x", "z", "y"},
         {"b1"},
         {}},
        {"insert above a sibling",
         [](Tree& t) { t.A->insertSubviewAboveSubview(t.x, t.y); },
         {"y", "x", "z"},
         {"b1"},
         {}},
        {"insert below a sibling",
         [](Tree& t) { t.A->insertSubviewBelowSubview(t.z, t.x); },
         {"z", "x", "y"},
         {"b1"},
         {}},
        {"a sibling that is not a subview puts the view in front",
         [](Tree& t) { t.A->insertSubviewBelowSubview(t.x, t.b1); },
         {"y", "z", "x"},
         {"b1"},
         {}},
        {"bring to front",
         [](Tree& t) { t.A->bringSubviewToFront(t.x); },
         {"y", "z", "x"},
         {"b1"},
         {}},
        {"send to back", [](Tree& t) { t.A->sendSubviewToBack(t.z); }, {"z", "x", "y"}, {"b1"}, {}},
        {"bring to front of a view that is not a subview does nothing",
         [](Tree& t) { t.A->bringSubviewToFront(t.b1); },
         {"x", "y", "z"},
         {"b1"},
         {}},
        {"remove from superview",
         [](Tree& t) { t.y->removeFromSuperview(); },
         {"x", "z"},
         {"b1"},
         {"A.willRemoveSubview(y)", "y.willMoveToSuperview(nil)", "y.willMoveToWindow(nil)",
          "y.didMoveToWindow", "y.didMoveToSuperview"}},
        {"move between parents, out of the window",
         [](Tree& t) { t.B->addSubview(t.x); },
         {"y", "z"},
         {"b1", "x"},
         {"x.willMoveToSuperview(B)", "x.willMoveToWindow(nil)", "A.willRemoveSubview(x)",
          "x.didMoveToWindow", "x.didMoveToSuperview", "B.didAddSubview(x)"}},
        {"move between parents, into the window, below a sibling",
         [](Tree& t) { t.A->insertSubviewBelowSubview(t.b1, t.y); },
         {"x", "b1", "y", "z"},
         {},
         {"b1.willMoveToSuperview(A)", "b1.willMoveToWindow(W)", "B.willRemoveSubview(b1)",
          "b1.didMoveToWindow", "b1.didMoveToSuperview", "A.didAddSubview(b1)"}},
        {"nil is ignored", [](Tree& t) { t.A->addSubview(nullptr); }, {"x", "y", "z"}, {"b1"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs its own tree, because the operation changes it and the expected lists
        // start from the initial layout.
        Tree t(makeWindow(CGRectMake(0, 0, 100, 100)));
        c.op(t);
        EXPECT_EQ(names(t.A->subviews()), c.a);
        EXPECT_EQ(names(t.B->subviews()), c.b);
        EXPECT_EQ(*t.log, c.hooks);
        // Layers mirror the views, in the same order, and parents point back.
        for (const auto& parent : {Ref<UIView>(t.A), Ref<UIView>(t.B)}) {
            const auto& subs = parent->subviews();
            // Stops the test on a mismatch, since the loop below uses the view index to read the
            // sublayers as well.
            ASSERT_EQ(parent->layer()->sublayers().size(), subs.size());
            for (size_t i = 0; i < subs.size(); ++i) {
                EXPECT_EQ(parent->layer()->sublayers()[i], subs[i]->layer());
                EXPECT_EQ(subs[i]->superview(), parent);
            }
        }
        // Only A is in the window, so x has a window exactly while it is below A. The row that
        // moves x to B makes both sides false.
        EXPECT_EQ(t.x->window() != nullptr, t.x->isDescendantOfView(t.A));
    }
}

TEST_F(UIViewTree, CyclesAreRefusedWithAnAssertion) {
    auto a = makeView(CGRectMake(0, 0, 10, 10), "a");
    auto b = makeView(CGRectMake(0, 0, 10, 10), "b");
    a->addSubview(b);
    b->addSubview(a);
    a->addSubview(a);
    b->insertSubviewAtIndex(a, 0);
    // One failure for each refused call: adding the superview, adding a view to itself, and
    // inserting the superview by index. The valid first add records none.
    EXPECT_EQ(takeFailures().size(), 3u);
    EXPECT_EQ(names(a->subviews()), Names{"b"});
    EXPECT_TRUE(b->subviews().empty());
    // A refused call must leave both views as they were, so a gains no superview and keeps b.
    EXPECT_EQ(a->superview(), nullptr);
}

TEST_F(UIViewTree, ParentsOwnChildrenAndChildrenDoNotOwnParents) {
    Weak<UIView> child;
    Weak<UIView> parentWeak;
    {
        auto parent = makeView(CGRectMake(0, 0, 10, 10));
        parentWeak = parent;
        {
            auto c = makeView(CGRectMake(0, 0, 5, 5));
            child = c;
            parent->addSubview(c);
        }
        ASSERT_FALSE(child.expired()) << "held by its superview";
        // The strong reference from lock() is a temporary that ends with this statement; held in a
        // variable, it would keep the child alive through the next check.
        child.lock()->removeFromSuperview();
        EXPECT_TRUE(child.expired()) << "released once removed";

        // Here both are still linked when the scope ends. If the child owned its parent as well,
        // the two would keep each other alive and neither weak link would expire.
        auto kept = makeView(CGRectMake(0, 0, 5, 5));
        parent->addSubview(kept);
        child = kept;
    }
    EXPECT_TRUE(parentWeak.expired()) << "a subview does not keep its superview alive";
    EXPECT_TRUE(child.expired());
}

TEST_F(UIViewTree, ViewWithTagSearchesDepthFirstIncludingItself) {
    auto root = makeView(CGRectMake(0, 0, 10, 10), "root");
    auto a = makeView(CGRectMake(0, 0, 10, 10), "a");
    auto a1 = makeView(CGRectMake(0, 0, 10, 10), "a1");
    auto b = makeView(CGRectMake(0, 0, 10, 10), "b");
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    root->setTag(1);
    a1->setTag(7);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(1), root);
    // Both a1 and b carry tag 7. The walk goes root, a, a1 and stops there; a search level by
    // level would have met b first.
    EXPECT_EQ(root->viewWithTag(7), a1) << "depth first: a's subtree before b";
    EXPECT_EQ(b->viewWithTag(7), b);
    EXPECT_EQ(root->viewWithTag(42), nullptr);
}

TEST_F(UIViewTree, WindowIsTheRootWindowOfTheTree) {
    auto w = makeWindow(CGRectMake(0, 0, 100, 100));
    auto v = makeView(CGRectMake(0, 0, 10, 10));
    auto inner = makeView(CGRectMake(0, 0, 10, 10));
    v->addSubview(inner);
    EXPECT_EQ(inner->window(), nullptr);
    w->addSubview(v);
    // inner was never added to the window itself; it finds w through v, and loses it again when v
    // is removed.
    EXPECT_EQ(inner->window(), w);
    EXPECT_EQ(w->window(), w);
    v->removeFromSuperview();
    EXPECT_EQ(inner->window(), nullptr);
}

}  // namespace
