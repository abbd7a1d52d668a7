#include "UIKit/UINib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIKitTestSupport.h"

namespace {

using namespace uikittest;

// Says when it wakes, and what it could see of the nib at that moment.
class AwakeView : public UIView {
    PF_CLASS(AwakeView, UIView)
  public:
    Log log;
    // Called on awake; whatever it returns is appended to the log entry.
    std::function<std::string(AwakeView&)> probe;

    void awakeFromNib() override {
        log->push_back(accessibilityIdentifier() + (probe ? probe(*this) : std::string()));
    }
};

class AwakeController : public UIResponder {
    PF_CLASS(AwakeController, UIResponder)
  public:
    Log log;
    void awakeFromNib() override { log->push_back("controller"); }
};

// The object whose outlets a nib sets.
class NibOwner : public NSObject {
    PF_CLASS(NibOwner, NSObject)
  public:
    Ref<UIView> contentView;
    Ref<UIView> titleView;
};

class UINibTest : public UIKitTest {
  protected:
    Log log = std::make_shared<std::vector<std::string>>();

    Ref<AwakeView> view(const std::string& name) {
        auto v = makeView<AwakeView>(CGRectMake(0, 0, 10, 10), name);
        v->log = log;
        return v;
    }
};

TEST_F(UINibTest, UnknownNamesGiveNothing) {
    EXPECT_EQ(UINib::nibWithNibName("NoSuchNib"), nullptr);
    // An empty name or builder registers nothing.
    UINib::registerBuilder("", [](const Ref<NSObject>&) { return UINib::TopLevelObjects{}; });
    UINib::registerBuilder("NibWithoutBuilder", nullptr);
    EXPECT_EQ(UINib::nibWithNibName(""), nullptr);
    EXPECT_EQ(UINib::nibWithNibName("NibWithoutBuilder"), nullptr);

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(loadNibNamed("NoSuchNib", alloc<NibOwner>()).empty());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("NoSuchNib"), std::string::npos) << err;
}

TEST_F(UINibTest, EachInstantiationBuildsFreshObjectsAndSetsOutlets) {
    int builds = 0;
    UINib::registerBuilder("NibOwnerCell", [&](const Ref<NSObject>& owner) {
        ++builds;
        auto content = view("content");
        auto title = view("title");
        content->addSubview(title);
        if (auto o = cast<NibOwner>(owner)) {
            o->contentView = content;
            o->titleView = title;
        }
        return UINib::TopLevelObjects{content};
    });
    auto nib = UINib::nibWithNibName("NibOwnerCell");
    ASSERT_NE(nib, nullptr);
    EXPECT_EQ(nib->name(), "NibOwnerCell");
    EXPECT_EQ(builds, 0) << "finding a nib builds nothing";

    auto first = alloc<NibOwner>();
    auto second = alloc<NibOwner>();
    auto a = nib->instantiateWithOwner(first);
    auto b = nib->instantiateWithOwner(second);
    EXPECT_EQ(builds, 2);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(first->contentView, a[0]);
    EXPECT_EQ(second->contentView, b[0]);
    EXPECT_EQ(first->titleView->superview(), first->contentView);
    EXPECT_NE(first->titleView, second->titleView);

    // Without an owner the builder still runs; it just has no outlets to set.
    EXPECT_EQ(nib->instantiateWithOwner(nullptr).size(), 1u);

    // loadNibNamed gives the same top-level objects, built once more.
    auto third = alloc<NibOwner>();
    auto loaded = loadNibNamed("NibOwnerCell", third);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], third->contentView);
    EXPECT_EQ(builds, 4);
}

TEST_F(UINibTest, AwakeFromNibRunsOnceEachAfterTheWholeNibExists) {
    auto owner = alloc<NibOwner>();
    UINib::registerBuilder("NibAwakeOrder", [&](const Ref<NSObject>& o) {
        auto root = view("root");
        auto a = view("a");
        auto a1 = view("a1");
        auto b = view("b");
        auto other = view("other");
        auto controller = alloc<AwakeController>();
        controller->log = log;
        // Every object reports what existed when it woke: the whole tree (the
        // last view built included) and the owner's outlet. Raw pointers:
        // the views hold this probe.
        UIView* rootPtr = root.get();
        UIView* otherPtr = other.get();
        NibOwner* ownerPtr = cast<NibOwner>(o).get();
        auto probe = [rootPtr, otherPtr, ownerPtr](AwakeView&) {
            return ":" + std::to_string(rootPtr->subviews().size()) +
                   (otherPtr->superview().get() == rootPtr ? "+other" : "") +
                   (ownerPtr->contentView.get() == rootPtr ? "+outlet" : "");
        };
        for (const auto& v : {root, a, a1, b, other}) v->probe = probe;
        // Waking may add views; they were not in the nib and do not wake.
        a->probe = [probe, this](AwakeView& self) {
            if (self.subviews().size() == 1) self.addSubview(view("added"));
            return probe(self);
        };
        root->addSubview(a);
        a->addSubview(a1);
        root->addSubview(b);
        root->addSubview(other);
        cast<NibOwner>(o)->contentView = root;
        // a1 is listed on its own as well as inside root; null is dropped.
        return UINib::TopLevelObjects{root, nullptr, controller, a1};
    });
    auto objects = loadNibNamed("NibAwakeOrder", owner);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], owner->contentView);
    const std::vector<std::string> expected = {
        "root:3+other+outlet", "a:3+other+outlet",     "a1:3+other+outlet",
        "b:3+other+outlet",    "other:3+other+outlet", "controller",
    };
    EXPECT_EQ(*log, expected);
    // The view added while waking is in the tree all the same.
    EXPECT_EQ(owner->contentView->subviews()[0]->subviews().size(), 2u);
}

TEST_F(UINibTest, ReregisteringReplacesTheBuilderForNewNibsOnly) {
    auto builderNamed = [this](std::string name) {
        return [this, name](const Ref<NSObject>&) { return UINib::TopLevelObjects{view(name)}; };
    };
    UINib::registerBuilder("NibReplaced", builderNamed("old"));
    auto before = UINib::nibWithNibName("NibReplaced");
    UINib::registerBuilder("NibReplaced", builderNamed("new"));
    auto after = UINib::nibWithNibName("NibReplaced");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(cast<UIView>(before->instantiateWithOwner(nullptr)[0])->accessibilityIdentifier(),
              "old");
    EXPECT_EQ(cast<UIView>(after->instantiateWithOwner(nullptr)[0])->accessibilityIdentifier(),
              "new");
}

}  // namespace
