// The closures of the table proxy: operations always answered pass the
// closure's answer on; optional ones are answered only once a closure for
// them was set on some proxy of the class, and from then on by every proxy
// of that class and its subclasses with the fixed defaults.
#include "UIKit/UIButton.h"

#include "TableProxyTestSupport.h"

namespace {

using P = NSIndexPath;
using VMs = std::vector<Ref<NSObject>>;

class Callbacks : public ProxyTest {
  protected:
    // A table driven by a proxy of class T showing `rows`.
    template <class T>
    Ref<T> attach(const VMs& rows) {
        makeTable();
        auto proxy = VSATableViewProxy::proxy<T>(table);
        proxy->updateViewModels(rows);
        layout();
        return proxy;
    }
    // Touches a row and reports whether the proxy heard it highlight.
    bool highlights(VSATableViewProxy& proxy) {
        bool heard = false;
        proxy.setDidHighlightRow([&heard](auto&, auto&, const P&) { heard = true; });
        const CGRect r = table->convertRectToView(table->rectForRowAtIndexPath({0, 0}), nullptr);
        EXPECT_TRUE(automation::tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r))));
        platform::testing::advance(1);
        proxy.setDidHighlightRow(nullptr);
        return heard;
    }
};

// Highlighting stays on until some proxy of the class sets the closure;
// then proxies without one answer NO, down to subclasses but not up.
struct HighlightCase {
    std::string name;
    bool setOnPlain;  // else set on a section proxy
    bool plainHighlights, sectionHighlights;
};

class ClassWideRegistration : public Callbacks,
                              public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(ClassWideRegistration, ShouldHighlightRow) {
    const HighlightCase& c = GetParam();
    auto plain = attach<VSATableViewProxy>(notesOf({"a"}));
    EXPECT_TRUE(highlights(*plain));
    // Another proxy (on no table) sets the closure, answering YES itself.
    auto setter = c.setOnPlain ? VSATableViewProxy::proxy(table)
                               : Ref<VSATableViewProxy>(VSASectionTableViewProxy::proxy(table));
    setter->setShouldHighlightRow([](auto&, auto&, const P&) { return true; });
    EXPECT_EQ(highlights(*plain), c.plainHighlights);
    auto section = attach<VSASectionTableViewProxy>({NoteSectionViewModel::make({"a"})});
    EXPECT_EQ(highlights(*section), c.sectionHighlights);
    // The setter's own closure still answers YES, on a table of its own.
    makeTable();
    setter->setTableView(table);
    setter->updateViewModels(c.setOnPlain ? notesOf({"a"})
                                          : VMs{NoteSectionViewModel::make({"a"})});
    layout();
    EXPECT_TRUE(highlights(*setter));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassWideRegistration,
                         ::testing::Values(HighlightCase{"setOnPlain", true, false, false},
                                           HighlightCase{"setOnSection", false, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Callbacks, NumberOfSectionsIsAskedOnlyOnceRegistered) {
    auto proxy = attach<VSATableViewProxy>(notesOf({"a", "b"}));
    EXPECT_EQ(proxy->numberOfSectionsInTableView(*table), std::nullopt);
    EXPECT_EQ(table->numberOfSections(), 1);
    proxy->setNumberOfSections([](auto&, auto&) { return int64_t(2); });
    table->reloadData();
    layout();
    ASSERT_EQ(table->numberOfSections(), 2);
    // Every section shows the whole list.
    EXPECT_EQ(titleOf(noteCell({1, 1})->shown), "b");
    // Set to nothing it stays registered and answers 1.
    proxy->setNumberOfSections(nullptr);
    table->reloadData();
    EXPECT_EQ(proxy->numberOfSectionsInTableView(*table), 1);
    EXPECT_EQ(table->numberOfSections(), 1);
}

// What the optional operations answer once registered, with no closure of
// the proxy's own.
TEST_F(Callbacks, RegisteredOperationsAnswerTheDefaultsWithoutAClosure) {
    auto proxy = attach<VSATableViewProxy>(notesOf({"a"}));
    auto other = VSATableViewProxy::proxy(table);
    auto& t = *table;
    const P p{0, 0};
    // Before: not answered.
    EXPECT_EQ(proxy->canEditRowAtIndexPath(t, p), std::nullopt);
    EXPECT_EQ(proxy->estimatedHeightForHeaderInSection(t, 0), std::nullopt);
    EXPECT_EQ(proxy->willSelectRowAtIndexPath(t, p), std::nullopt);
    EXPECT_EQ(proxy->editingStyleForRowAtIndexPath(t, p), std::nullopt);
    // Registered through another proxy of the same class.
    other->setCanEditRow([](auto&, auto&, const P&) { return true; });
    other->setEstimatedHeightForHeader([](auto&, auto&, int64_t) { return CGFloat(9); });
    other->setEstimatedHeightForFooter([](auto&, auto&, int64_t) { return CGFloat(9); });
    other->setWillSelectRow([](auto&, auto&, const P& q) { return std::optional<P>(q); });
    other->setEditingStyleForRow(
        [](auto&, auto&, const P&) { return UITableViewCellEditingStyle::Delete; });
    other->setIndentationLevelForRow([](auto&, auto&, const P&) { return int64_t(3); });
    other->setSectionForSectionIndexTitle(
        [](auto&, auto&, const std::string&, int64_t) { return int64_t(4); });
    EXPECT_EQ(proxy->canEditRowAtIndexPath(t, p), false);
    EXPECT_EQ(proxy->estimatedHeightForHeaderInSection(t, 0), 0);
    EXPECT_EQ(proxy->estimatedHeightForFooterInSection(t, 0), 0);
    EXPECT_EQ(proxy->willSelectRowAtIndexPath(t, p),
              UITableViewIndexPathAnswer(std::optional<P>()));
    EXPECT_EQ(proxy->editingStyleForRowAtIndexPath(t, p), UITableViewCellEditingStyle::None);
    EXPECT_EQ(proxy->indentationLevelForRowAtIndexPath(t, p), 0);
    EXPECT_EQ(proxy->sectionForSectionIndexTitle(t, "A", 2), 0);
    // Answers of closures pass unchanged.
    EXPECT_EQ(other->estimatedHeightForHeaderInSection(t, 0), 9);
    EXPECT_EQ(other->sectionForSectionIndexTitle(t, "A", 2), 4);
    // Without closures the base proxy's header and footer are 0 high.
    EXPECT_EQ(proxy->heightForHeaderInSection(t, 0), 0);
    EXPECT_EQ(proxy->heightForFooterInSection(t, 0), 0);
    // Nothing calls the accessory-type closure; it reads back.
    int calls = 0;
    proxy->setAccessoryTypeForRowWithIndexPath([&calls](auto&, auto&, const P&) {
        ++calls;
        return UITableViewCellAccessoryType::None;
    });
    EXPECT_NE(proxy->accessoryTypeForRowWithIndexPath(), nullptr);
    table->reloadData();
    layout();
    EXPECT_EQ(calls, 0);
}

// The willDeselectRow closure's answer is what the table deselects: the
// row it was asked about, or nothing at all.
TEST_F(Callbacks, WillDeselectRowDecidesWhatIsDeselected) {
    auto proxy = attach<VSATableViewProxy>(notesOf({"a", "b", "c"}));
    std::vector<std::string> heard;
    proxy->setDidDeselectRow([&](auto&, auto&, const P& p) { heard.push_back(str(p)); });
    std::optional<P> answer;
    proxy->setWillDeselectRow([&](auto&, auto&, const P& asked) {
        heard.push_back("asked " + str(asked));
        return answer;
    });
    auto tapRow = [&](int64_t row) {
        const CGRect r = table->convertRectToView(table->rectForRowAtIndexPath({0, row}), nullptr);
        ASSERT_TRUE(automation::tap(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r))));
        platform::testing::advance(1);
    };
    table->selectRowAtIndexPath(P{0, 0}, false, UITableViewScrollPosition::None);
    tapRow(1);  // answered nothing: row 0 is not deselected
    answer = P{0, 1};
    tapRow(2);  // answered the selected row 1
    EXPECT_EQ(heard, (std::vector<std::string>{"asked (0,0)", "asked (0,1)", "(0,1)"}));
}

// Registering commitEditingStyle turns swipe-to-delete on for the class; a
// closure that does nothing leaves list and table alone, and so does a
// moveRow closure for the list.
TEST_F(Callbacks, EditingClosuresLeaveTheListToTheScreen) {
    auto proxy = attach<VSATableViewProxy>(notesOf({"a", "b", "c"}));
    EXPECT_FALSE(automation::swipeToDelete(table, {0, 1}));
    std::vector<std::string> heard;
    proxy->setCommitEditingStyle([&](auto&, auto&, UITableViewCellEditingStyle style, const P& p) {
        heard.push_back(str(p) + " " + std::to_string(int(style)));
    });
    ASSERT_TRUE(automation::swipeToDelete(table, {0, 1}));
    ASSERT_TRUE(automation::tap(noteCell({0, 1})->deleteConfirmationButton()));
    EXPECT_EQ(heard, (std::vector<std::string>{"(0,1) 1"}));
    EXPECT_EQ(titles(proxy->viewModels()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    proxy->setMoveRow([](auto&, auto&, const P&, const P&) {});
    proxy->moveRowAtIndexPath(*table, {0, 0}, {0, 2});
    EXPECT_EQ(titles(proxy->viewModels()), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
