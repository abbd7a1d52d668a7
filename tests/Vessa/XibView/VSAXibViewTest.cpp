// Interface-file views over the nib registry: a placeholder tagged −1 stands
// aside for its class's own view with its frame, autoresizing and
// constraints; anything else keeps the placeholder (with a warning when the
// file or its view is missing); viewFromNib finds the class's view among
// the file's objects.
#include <gtest/gtest.h>

#include <mutex>

#include "Kits/Logging/LogFacade.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "Vessa/XibView/UIViewNib.h"
#include "Vessa/XibView/VSAXibView.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

// Registers builders in place of interface files, keyed by view class name, and checks what
// awakeAfterUsingCoder() and viewFromNib() make of them. The three view classes stand for three
// outcomes: a file holding the right view, no file, and a file whose object is not a view. The
// fixture sets up the builders and a log collector before a test runs, so a test can compare both
// the view returned and the warnings written. Placeholders come from one helper, which gives them
// recognisable geometry and a width constraint to follow across the swap.
class XibPanelView : public VSAXibView {
    PF_CLASS(XibPanelView, VSAXibView)
  public:
    XibPanelView() = default;
};
// No builder is registered under this class name, so loading finds no file.
class XibMissingView : public VSAXibView {
    PF_CLASS(XibMissingView, VSAXibView)
  public:
    XibMissingView() = default;
};
// Its builder returns a bare NSObject, so the file exists but holds no view of this class.
class XibNotAView : public VSAXibView {
    PF_CLASS(XibNotAView, VSAXibView)
  public:
    XibNotAView() = default;
};

namespace {

class Lines : public kits::Logger {
  public:
    void logMessage(const kits::LogMessage& m) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(m.text);
    }
    std::vector<std::string> take() {
        // Flushing comes before locking: pending messages arrive through logMessage(), which takes
        // the same mutex, so flushing with it held could block for good.
        kits::LogFacade::shared().flush();
        std::lock_guard<std::mutex> lock(mutex);
        // Leaves the collection empty, so each call returns just the lines logged since the
        // previous one.
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class XibViewTest : public vctest::ControllersTest {
  protected:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        kits::LogFacade::shared().addLogger(lines);
        // The panel's own file: the designed view (tag 0) with a title.
        UINib::registerBuilder("XibPanelView", [](const Ref<NSObject>&) {
            auto panel = alloc<XibPanelView>();
            panel->initWithFrame(CGRectMake(0, 0, 320, 80));
            panel->setBackgroundColor(UIColor::blueColor());
            auto title = alloc<UILabel>();
            title->initWithFrame(CGRectMake(10, 10, 100, 20));
            title->setText("designed");
            panel->addSubview(title);
            return UINib::TopLevelObjects{panel};
        });
        UINib::registerBuilder("XibNotAView", [](const Ref<NSObject>&) {
            auto other = alloc<NSObject>();
            return UINib::TopLevelObjects{other};
        });
    }
    void TearDown() override {
        // Undoes SetUp in reverse, detaching the collector before the base fixture is torn down.
        kits::LogFacade::shared().removeLogger(lines);
        vctest::ControllersTest::TearDown();
    }
    template <class T>
    Ref<T> placeholder(int64_t tag) {
        auto p = alloc<T>();
        p->initWithFrame(CGRectMake(10, 20, 50, 50));
        p->setTag(tag);
        p->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        p->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The constraint asks for a width of 100 while the frame is 50 wide, so a later layout
        // shows whether the constraint took effect.
        p->addConstraint(NSLayoutConstraint::constraintWithItem(
            p, NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
            NSLayoutAttribute::NotAnAttribute, 1, 100));
        return p;
    }

    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
};

TEST_F(XibViewTest, APlaceholderStandsAsideForItsDesignedView) {
    auto p = placeholder<XibPanelView>(VSAXibView::kPlaceholderTag);
    p->addSubview(alloc<UIView>());  // the placeholder's own content goes with it
    auto loaded = p->awakeAfterUsingCoder();
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, p);
    EXPECT_TRUE(isKind<XibPanelView>(loaded));
    // The designed view keeps its own tag of 0; the placeholder's tag is not carried over with the
    // geometry.
    EXPECT_EQ(loaded->tag(), 0);
    // The placeholder's frame replaces the designed 320 × 80 at the origin.
    EXPECT_EQ(loaded->frame(), CGRectMake(10, 20, 50, 50));
    EXPECT_EQ(loaded->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
    EXPECT_FALSE(loaded->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(loaded->backgroundColor(), UIColor::blueColor());
    // The one subview is the designed title; the view added to the placeholder would have made it
    // two.
    ASSERT_EQ(loaded->subviews().size(), 1u);
    ASSERT_EQ(loaded->constraints().size(), 1u);
    const auto& c = loaded->constraints().front();
    // The copy must name the loaded view as its item. A constraint still pointing at the discarded
    // placeholder would not size the new view.
    EXPECT_EQ(c->firstItem(), loaded);
    EXPECT_EQ(c->firstAttribute(), NSLayoutAttribute::Width);
    EXPECT_EQ(c->constant(), 100);

    // In the tree, the copied width constraint holds.
    auto parent = alloc<UIView>();
    parent->initWithFrame(CGRectMake(0, 0, 375, 300));
    window->addSubview(parent);
    parent->addSubview(loaded);
    // Left, top and height are supplied here and width is left out on purpose, so the copied
    // constraint alone decides it: the frame goes from 50 to 100 wide.
    parent->addConstraint(NSLayoutConstraint::constraintWithItem(loaded, NSLayoutAttribute::Left,
                                                                 NSLayoutRelation::Equal, parent,
                                                                 NSLayoutAttribute::Left, 1, 10));
    parent->addConstraint(NSLayoutConstraint::constraintWithItem(loaded, NSLayoutAttribute::Top,
                                                                 NSLayoutRelation::Equal, parent,
                                                                 NSLayoutAttribute::Top, 1, 20));
    parent->addConstraint(NSLayoutConstraint::constraintWithItem(
        loaded, NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
        NSLayoutAttribute::NotAnAttribute, 1, 50));
    window->layoutIfNeeded();
    EXPECT_EQ(loaded->frame(), CGRectMake(10, 20, 100, 50));
    // A successful swap writes no warning.
    EXPECT_TRUE(lines->take().empty());
}

TEST_F(XibViewTest, PlaceholdersThatStay) {
    struct Row {
        const char* name;
        Ref<VSAXibView> view;
        std::vector<std::string> logged;
    };
    // A tag of 0 means no loading is attempted and nothing is logged. The other two carry the
    // placeholder tag, fail to load, and give the same wording for a missing file and for a file
    // without a view.
    const Row rows[] = {
        {"tag 0", placeholder<XibPanelView>(0), {}},
        {"no file", placeholder<XibMissingView>(-1), {"can not load view from XibMissingView"}},
        {"file without a view",
         placeholder<XibNotAView>(-1),
         {"can not load view from XibNotAView"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.view->awakeAfterUsingCoder(), r.view);
        // The view that stays keeps its width constraint; a failed load must not strip it.
        EXPECT_EQ(r.view->constraints().size(), 1u);
        // Taking the lines also empties the collector, so one row's warning cannot count for the
        // next.
        EXPECT_EQ(lines->take(), r.logged);
    }
}

TEST_F(XibViewTest, ViewFromNibFindsTheClassesView) {
    // Takes the place of the builder from SetUp under the same name. The label comes first, so
    // picking the first object would be wrong; tag 7 marks the view that should be found.
    UINib::registerBuilder("XibPanelView", [](const Ref<NSObject>&) {
        auto first = alloc<UILabel>();
        first->init();
        auto second = alloc<XibPanelView>();
        second->initWithFrame(CGRectMake(0, 0, 10, 10));
        second->setTag(7);
        return UINib::TopLevelObjects{first, second};
    });
    auto panel = viewFromNib<XibPanelView>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tag(), 7);
    // Both a missing file and a file without a matching view give a null result.
    EXPECT_FALSE(viewFromNib<XibMissingView>());
    EXPECT_FALSE(viewFromNib<XibNotAView>());
}

TEST_F(XibViewTest, NibNameIsOnlyStored) {
    auto p = placeholder<XibPanelView>(-1);
    p->setNibName("SomethingElse");
    EXPECT_EQ(p->nibName(), "SomethingElse");
    EXPECT_TRUE(isKind<XibPanelView>(p->awakeAfterUsingCoder()));
}

}  // namespace
