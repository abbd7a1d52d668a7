// Finding views by text, accessibility, class and tag, and the rule that
// decides which of them a person could see and touch.
#include "Automation/Query.h"

#include "Automation/TextSources.h"
#include "DrivingTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIControl.h"

using namespace drivingtest;
using automation::Query;
using Ids = std::vector<std::string>;

namespace {

// Builds one window full of small scenes, each posing a question of visibility, and checks which
// views a query returns. Views that share a text such as "outside", "under" or "tip" differ in
// what clips or covers them, so a search for that text shows which ones count as visible. Results
// are turned into identifiers in the order found, so comparing lists checks the order as well. The
// later tests narrow a search by index and subtree, and ask about the visibility of a single view
// as it moves.
Ids idsOf(const std::vector<Ref<UIView>>& views) {
    Ids ids;
    for (const auto& v : views) ids.push_back(v->accessibilityIdentifier());
    return ids;
}

// A label subclass that registers nothing is read like a label.
class BadgeLabel : public UILabel {
    PF_CLASS(BadgeLabel, UILabel)
};

// A view that shows text of its own through a registered extractor.
class TitledView : public UIView {
    PF_CLASS(TitledView, UIView)
  public:
    // The base view knows nothing of this string, so a search can reach it only through the
    // extractor registered in SetUp.
    std::string title;
};

class QueryTest : public DrivingTest {
  protected:
    void SetUp() override {
        auto login = label(window, CGRectMake(10, 10, 100, 20), "登录", "login");
        // Differs from the label's text, so a query by text and one by accessibility label cannot
        // pass for each other.
        login->setAccessibilityLabel("登录按钮");
        label(window, CGRectMake(10, 40, 200, 20), "Hello world", "hello")->setTag(7);
        auto badge = add<BadgeLabel>(window, CGRectMake(220, 40, 40, 20), "badge");
        badge->setText("99+");

        auto hiddenParent = add(window, CGRectMake(0, 70, 320, 30), "hiddenParent");
        hiddenParent->setHidden(true);
        // The label itself is not hidden, just its parent, so visibility has to be worked out
        // through the ancestors.
        label(hiddenParent, CGRectMake(0, 0, 100, 20), "secret", "inHidden");
        label(window, CGRectMake(120, 70, 100, 20), "secret", "faded")->setAlpha(0);

        // Text outside a clipping parent is cut away; the same without
        // clipping shows.
        auto clipper = add(window, CGRectMake(0, 110, 50, 30), "clipper");
        // The clipper is 50 points wide and its label starts at x 60, so none of the label is left
        // to see.
        clipper->setClipsToBounds(true);
        label(clipper, CGRectMake(60, 0, 60, 20), "outside", "clipped");
        auto open = add(window, CGRectMake(0, 150, 50, 30), "open");
        label(open, CGRectMake(60, 0, 60, 20), "outside", "unclipped");
        // The window is 480 points high, so a label at y 500 lies wholly below it.
        label(window, CGRectMake(10, 500, 100, 20), "outside", "offWindow");

        // An interactive view in front takes the touch; a label in front
        // (no interaction) lets it through.
        label(window, CGRectMake(10, 200, 100, 20), "under", "covered");
        // Added after the label and therefore in front of it. It spans x 0 to 150 and y 190 to
        // 230, which takes in the whole label at x 10 to 110 and y 200 to 220.
        add(window, CGRectMake(0, 190, 150, 40), "cover");
        label(window, CGRectMake(170, 200, 100, 20), "under", "behindGlass");
        label(window, CGRectMake(160, 190, 150, 40), "", "glass");

        // A clear button laid over a notice to catch taps on it hides
        // nothing; a button that draws (a colour, a title) covers.
        label(window, CGRectMake(10, 370, 60, 20), "tip", "tipUnderClear");
        add<UIButton>(window, CGRectMake(5, 365, 70, 30), "clearButton");
        label(window, CGRectMake(90, 370, 60, 20), "tip", "tipUnderColour");
        add<UIButton>(window, CGRectMake(85, 365, 70, 30), "colourButton")
            ->setBackgroundColor(UIColor::colorWithWhite(0.5, 1));
        label(window, CGRectMake(170, 370, 60, 20), "tip", "tipUnderTitle");
        add<UIButton>(window, CGRectMake(165, 365, 70, 30), "titledButton")
            ->setTitle("盖住", UIControlState::Normal);
        label(window, CGRectMake(250, 370, 60, 20), "tip", "tipUnderPlainView");
        // Draws nothing either, yet it still covers: the exception for clear views holds for
        // buttons, not for a plain view that takes touches.
        add(window, CGRectMake(245, 365, 70, 30), "plainCover");

        // A notice on an overlay that lets touches through shows over the
        // interactive screen under it; the same overlay under a screen is
        // covered.
        add(window, CGRectMake(0, 445, 150, 30), "screenUnder");
        auto overlay = add(window, CGRectMake(0, 445, 150, 30), "overlay");
        // Switched off on the overlay alone. The notice inside is found because it lies in front
        // of the screen, which was added earlier.
        overlay->setUserInteractionEnabled(false);
        label(overlay, CGRectMake(10, 5, 100, 20), "notice", "noticeOnTop");
        auto buried = add(window, CGRectMake(170, 445, 150, 30), "buriedOverlay");
        buried->setUserInteractionEnabled(false);
        label(buried, CGRectMake(10, 5, 100, 20), "notice", "noticeBuried");
        // Same place as the buried overlay but added later, so the order of these calls is what
        // makes the two notices differ.
        add(window, CGRectMake(170, 445, 150, 30), "screenOver");

        // Both halves hold a "dup" label at the same spot in their own coordinates. Left is added
        // first, which fixes the order of the matches.
        auto left = add(window, CGRectMake(0, 250, 160, 100), "left");
        auto right = add(window, CGRectMake(160, 250, 160, 100), "right");
        label(left, CGRectMake(0, 0, 100, 20), "dup", "dupLeft");
        label(right, CGRectMake(0, 0, 100, 20), "dup", "dupRight");
        add<UIControl>(right, CGRectMake(0, 40, 80, 40), "control")->setTag(3);

        auto titled = add<TitledView>(window, CGRectMake(0, 400, 200, 40), "titled");
        titled->title = "标题 title";
        // The cast relies on the extractor being registered for this class. It also returns an
        // empty string beside the title, so a source may yield blanks without upsetting the
        // search.
        automation::registerTextSource(TitledView::classInfo(), [](const UIView& v) {
            return std::vector<std::string>{static_cast<const TitledView&>(v).title, ""};
        });
        window->layoutIfNeeded();
    }
};

TEST_F(QueryTest, FindsByEachFieldAndOnlyWhatCanBeSeen) {
    // Lets a case set just the fields it is about; the others keep the defaults of a new query,
    // including the limit to visible views.
    auto q = [](auto&& set) {
        Query query;
        set(query);
        return query;
    };
    struct Case {
        const char* name;
        Query query;
        Ids found;
    };
    const Case cases[] = {
        {"text", q([](Query& x) { x.text = "登录"; }), {"login"}},
        {"text is whole", q([](Query& x) { x.text = "Hello"; }), {}},
        {"text contains", q([](Query& x) { x.textContains = "llo w"; }), {"hello"}},
        {"label", q([](Query& x) { x.accessibilityLabel = "登录按钮"; }), {"login"}},
        {"identifier", q([](Query& x) { x.accessibilityIdentifier = "hello"; }), {"hello"}},
        {"tag", q([](Query& x) { x.tag = 7; }), {"hello"}},
        {"class and superclass",
         q([](Query& x) {
             // A class name matches subclasses too. Many views here are labels, so the "9" found
             // in "99+" narrows the result to the badge.
             x.className = "UILabel";
             x.textContains = "9";
         }),
         {"badge"}},
        {"exact class", q([](Query& x) { x.className = "BadgeLabel"; }), {"badge"}},
        {"control by class and tag",
         q([](Query& x) {
             // Buttons are controls as well, so the class alone would match them too; the tag
             // singles out this one.
             x.className = "UIControl";
             x.tag = 3;
         }),
         {"control"}},
        {"registered text source", q([](Query& x) { x.text = "标题 title"; }), {"titled"}},
        {"hidden ancestor or transparent", q([](Query& x) { x.text = "secret"; }), {}},
        {"including invisible",
         q([](Query& x) {
             // Lifts the visibility rule, and both "secret" labels appear in tree order: the one
             // under the hidden parent, then the transparent one.
             x.text = "secret";
             x.visibleOnly = false;
         }),
         {"inHidden", "faded"}},
        {"clipped or outside the window", q([](Query& x) { x.text = "outside"; }), {"unclipped"}},
        {"covered by an interactive view", q([](Query& x) { x.text = "under"; }), {"behindGlass"}},
        {"on a touch-through overlay", q([](Query& x) { x.text = "notice"; }), {"noticeOnTop"}},
        {"under a clear button", q([](Query& x) { x.text = "tip"; }), {"tipUnderClear"}},
        {"tree order", q([](Query& x) { x.text = "dup"; }), {"dupLeft", "dupRight"}},
        {"nothing", q([](Query& x) { x.text = "nowhere"; }), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(automation::findAll(c.query)), c.found) << c.name;
}

TEST_F(QueryTest, IndexPicksAmongMatchesAndWithinLimitsTheSearch) {
    Query dup;
    dup.text = "dup";
    struct Case {
        const char* name;
        int index;
        std::string within;
        std::string found;  // "" for none
    };
    // The index counts from zero among the matches left after the subtree limit. "dupRight" is
    // number 1 in the whole window but number 0 within "right", and an index outside the matches
    // finds nothing.
    const Case cases[] = {
        {"first", 0, "", "dupLeft"},
        {"second", 1, "", "dupRight"},
        {"past the end", 2, "", ""},
        {"negative", -1, "", ""},
        {"within right", 0, "right", "dupRight"},
        {"within right, second", 1, "right", ""},
        {"within the view itself only below it", 0, "dupLeft", ""},
    };
    for (const auto& c : cases) {
        Query q = dup;
        q.index = c.index;
        // Without a named root the limit stays unset and the whole window is searched.
        if (!c.within.empty()) {
            Query w;
            w.accessibilityIdentifier = c.within;
            q.within = automation::find(w);
            // A failed lookup would leave the limit unset and quietly widen the search, so the
            // test stops here instead.
            ASSERT_TRUE(q.within) << c.name;
        }
        auto view = automation::find(q);
        EXPECT_EQ(view ? view->accessibilityIdentifier() : "", c.found) << c.name;
    }
}

TEST_F(QueryTest, VisibilityFollowsTheWindowAndTransforms) {
    Query hello;
    hello.accessibilityIdentifier = "hello";
    auto view = automation::find(hello);
    ASSERT_TRUE(view);
    // Moved off the window by a transform: its frame says nothing of it.
    view->setTransform(CGAffineTransformMakeTranslation(400, 0));
    // The label spans x 10 to 210 and is shifted by 400, so it is drawn from 410 to 610, beyond
    // the window's 320.
    EXPECT_FALSE(automation::isVisible(view));
    view->setTransform(CGAffineTransformIdentity);
    // Visible again once the transform is undone, which shows that the shift alone had made the
    // difference.
    EXPECT_TRUE(automation::isVisible(view));
    view->removeFromSuperview();
    // The reference held here keeps the view alive after its removal, so the question is about a
    // live view without a window.
    EXPECT_FALSE(automation::isVisible(view)) << "in no window";
    EXPECT_FALSE(automation::isVisible(nullptr));
}

}  // namespace
