// The table proxy on a real table in a window: list changes applied to the
// list and the table together (and refused when their rows do not fit),
// the height rules, the first/last flags, the row click closure, the
// stand-by cell for an unregistered identifier, and a tap through the
// automation API.
#include "Automation/Automation.h"
#include "QuartzCore/CATransaction.h"

#include "TableProxyTestSupport.h"

namespace {

// Runs the proxy against a live table and checks three views of the same state: the proxy's list,
// the records kept by the cells, and the updates the table recorded. Most suites are table-driven:
// a case struct supplies the input and the expected answers, a fixture derived from this one
// supplies table and proxy, and a single test body runs the rows. A layout pass has to follow a
// change of list before cells are read, because the cells come from layout. Closures that layout
// consults are therefore set before the list is handed over, and the height suites empty the
// height cache that the first layout may have filled.
class TableProxy : public ProxyTest {
  protected:
    // The order matters: makeTable() sets the table the proxy is built on, updateViewModels()
    // attaches the proxy to it, and the layout then makes the cells that tests look up.
    void start(const std::vector<Ref<NSObject>>& list) {
        makeTable();
        proxy = VSATableViewProxy::proxy(table);
        proxy->updateViewModels(list);
        layout();
    }
    // What the table shows, row by row, read from the cells it made.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        const int64_t rows = table->numberOfRowsInSection(0);
        for (int64_t r = 0; r < rows; ++r) {
            // A row without a NoteCell gives "-" instead of being skipped, so a missing cell shows
            // as a mismatch at its own position. The lists compared this way must be short enough
            // for their rows to be on screen.
            auto cell = noteCell({0, r});
            out.push_back(cell ? titleOf(cell->shown) : "-");
        }
        return out;
    }
    // A strong reference held by the fixture, so the proxy lives beyond start() whatever kind of
    // reference the table keeps to it.
    Ref<VSATableViewProxy> proxy;
};

// The cases fill this struct by position, so reordering the fields would silently swap
// expectations of the same type, such as told and returned.
struct ChangeCase {
    std::string name;
    std::vector<std::string> initial;
    // Runs on the live proxy after the first layout. Insertions answer an empty vector, removals
    // answer what the proxy returned.
    std::function<std::vector<NSIndexPath>(VSATableViewProxy&)> change;
    std::vector<std::string> after;
    std::vector<std::string> told;      // the rows the table was told to insert or delete
    std::vector<std::string> returned;  // what a removal answered
    // A refused change is expected to leave the list as it was, tell the table nothing and log
    // exactly one error.
    bool refused = false;
};

class ListChanges : public TableProxy, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ListChanges, KeepListAndTableInStep) {
    const ChangeCase& c = GetParam();
    start(notesOf(c.initial));
    // Forgets whatever the initial load recorded, so that the told rows below come from the case's
    // change alone.
    table->clearRecordedUpdates();
    const auto returned = c.change(*proxy);
    layout();
    // The list and the cells are compared with the same expectation; a change that reached just
    // one of them would fail the other line.
    EXPECT_EQ(titles(proxy->viewModels()), c.after);
    EXPECT_EQ(shownTitles(), c.after);
    EXPECT_EQ(strs(returned), c.returned);
    // Rows of all recorded updates are joined into one sequence, so the test fixes their order but
    // not how they are grouped into updates.
    std::vector<std::string> told;
    for (const auto& u : table->recordedUpdates()) {
        EXPECT_EQ(u.animation, UITableViewRowAnimation::Automatic);
        for (const auto& p : u.rows) told.push_back(str(p));
    }
    EXPECT_EQ(told, c.told);
    // A refusal is reported through the log and raises no assertion, hence one error here and an
    // empty assertion list below.
    EXPECT_EQ(errors().size(), c.refused ? 1u : 0u);
    EXPECT_TRUE(takeAssertions().empty());
}

using P = NSIndexPath;
using VMs = std::vector<Ref<NSObject>>;

// The name function turns each case's name into part of the test name, so names must be unique and
// made of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListChanges,
    ::testing::Values(
        ChangeCase{"appendTwoToThree",
                   {"a", "b", "c"},
                   [](VSATableViewProxy& p) {
                       // The new rows start at the old count: with three rows present, d becomes
                       // row 3 and e row 4.
                       p.appendViewModels(notesOf({"d", "e"}));
                       return std::vector<P>{};
                   },
                   {"a", "b", "c", "d", "e"},
                   {"(0,3)", "(0,4)"},
                   {}},
        ChangeCase{"appendToEmpty",
                   {},
                   [](VSATableViewProxy& p) {
                       p.appendViewModels(notesOf({"a", "b"}));
                       return std::vector<P>{};
                   },
                   {"a", "b"},
                   {"(0,0)", "(0,1)"},
                   {}},
        // The first model takes the lower row, whatever order the paths
        // come in; the table hears the paths as given.
        ChangeCase{"insertTakesRowsAscending",
                   {"a", "b", "c"},
                   [](VSATableViewProxy& p) {
                       // In ascending order X takes row 1, giving a X b c, and Y then takes row 4,
                       // the end of that list. Row 4 lies past the original three rows and is
                       // valid only because X goes in as well.
                       p.insertViewModels(notesOf({"X", "Y"}), {P{0, 4}, P{0, 1}});
                       return std::vector<P>{};
                   },
                   {"a", "X", "b", "c", "Y"},
                   {"(0,4)", "(0,1)"},
                   {}},
        ChangeCase{"removeReturnsThePaths",
                   {"a", "b", "c", "d"},
                   [](VSATableViewProxy& p) {
                       // Both paths count rows in the list before the removal: rows 0 and 2 are a
                       // and c, leaving b and d. Removing one after the other without adjustment
                       // would take a and then d.
                       return p.removeViewModelsAtIndexPaths({P{0, 0}, P{0, 2}});
                   },
                   {"b", "d"},
                   {"(0,0)", "(0,2)"},
                   {"(0,0)", "(0,2)"}},
        // The caller already changed the list; only the table is told.
        ChangeCase{
            "insertWithListKeptByCaller",
            {"a", "b"},
            [](VSATableViewProxy& p) {
                auto x = NoteViewModel::make("X");
                // The list must already hold X when the proxy is called, because the false
                // argument below makes it leave the list alone and inform just the table. With
                // true, X would go in a second time.
                p.mutableViewModels().insert(p.mutableViewModels().begin() + 1, x);
                p.insertViewModels(VMs{x}, {P{0, 1}}, false, UITableViewRowAnimation::Automatic);
                return std::vector<P>{};
            },
            {"a", "X", "b"},
            {"(0,1)"},
            {}},
        ChangeCase{"insertSameRowTwiceRefused",
                   {"a", "b", "c"},
                   [](VSATableViewProxy& p) {
                       // One row cannot take two models, and the whole change is dropped: not even
                       // X goes in.
                       p.insertViewModels(notesOf({"X", "Y"}), {P{0, 1}, P{0, 1}});
                       return std::vector<P>{};
                   },
                   {"a", "b", "c"},
                   {},
                   {},
                   true},
        ChangeCase{"insertCountMismatchRefused",
                   {"a", "b", "c"},
                   [](VSATableViewProxy& p) {
                       // Two models with a single path cannot be paired, so the model that does
                       // have a path is not inserted either.
                       p.insertViewModels(notesOf({"X", "Y"}), {P{0, 1}});
                       return std::vector<P>{};
                   },
                   {"a", "b", "c"},
                   {},
                   {},
                   true},
        ChangeCase{"insertPastTheEndRefused",
                   {"a", "b", "c"},
                   [](VSATableViewProxy& p) {
                       // One insertion into three rows gives rows 0 to 3, so row 3 would append
                       // while row 4 would leave a gap.
                       p.insertViewModels(notesOf({"X"}), {P{0, 4}});
                       return std::vector<P>{};
                   },
                   {"a", "b", "c"},
                   {},
                   {},
                   true},
        ChangeCase{"removeMissingRowRefused",
                   {"a", "b", "c", "d"},
                   [](VSATableViewProxy& p) {
                       // Row 1 exists but row 4 does not. The valid half is not carried out, so b
                       // stays in the list.
                       return p.removeViewModelsAtIndexPaths({P{0, 1}, P{0, 4}});
                   },
                   {"a", "b", "c", "d"},
                   {},
                   {},
                   true},
        ChangeCase{"removeSameRowTwiceRefused",
                   {"a", "b", "c", "d"},
                   [](VSATableViewProxy& p) {
                       // Counting the same row twice would promise two deletions where just one
                       // row can go.
                       return p.removeViewModelsAtIndexPaths({P{0, 1}, P{0, 1}});
                   },
                   {"a", "b", "c", "d"},
                   {},
                   {},
                   true},
        ChangeCase{"removeNegativeRowRefused",
                   {"a", "b"},
                   [](VSATableViewProxy& p) {
                       return p.removeViewModelsAtIndexPaths({P{0, -1}});
                   },
                   {"a", "b"},
                   {},
                   {},
                   true}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableProxy, ReplacingTheListCopiesItAndAttachesTheProxy) {
    makeTable();
    proxy = VSATableViewProxy::proxy(table);
    EXPECT_EQ(table->dataSource(), nullptr);  // made, not attached
    VMs mine = notesOf({"a", "b"});
    proxy->updateViewModels(mine);
    // Changes the caller's vector after it was handed over; c must not appear in the table, which
    // shows that the proxy works on its own copy.
    mine.push_back(NoteViewModel::make("c"));
    layout();
    // The proxy is cast to the interface type first because it has more than one base, and a
    // base's address may differ from that of the whole object.
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(proxy.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(proxy.get()));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"a", "b"}));
    // An empty list is a valid replacement and takes the table from two rows to none.
    proxy->updateViewModels({});
    layout();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
}

TEST_F(TableProxy, PerformRunsTheUpdatesInOneTransaction) {
    start(notesOf({"a"}));
    bool done = false;
    proxy->perform(
        [](VSATableViewProxy& p) {
            // The second append has to see the result of the first: b becomes row 1 and c row 2. A
            // count taken before the block would give both the same row.
            p.appendViewModels(notesOf({"b"}));
            p.appendViewModels(notesOf({"c"}));
        },
        [&done] { done = true; });
    // Completion need not happen inside perform(), so time is moved on before the flag is read.
    platform::testing::advance(1);
    layout();
    EXPECT_TRUE(done);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"a", "b", "c"}));
}

// ---- Heights ----

constexpr CGFloat kSmallestNormal = 2.2250738585072014e-308;

struct HeightCase {
    std::string name;
    // Called after the first layout and after the cache is emptied, so a case can seed the cache
    // without losing its value.
    std::function<void(NoteViewModel&, VSATableViewProxy&, CellHeightCache&)> setUp;
    std::optional<CGFloat> height;  // nullopt: the template's measured height
    bool cached;                    // the cache holds the answer afterwards
};

class RowHeights : public TableProxy, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(RowHeights, FollowTheFirstRuleThatApplies) {
    const HeightCase& c = GetParam();
    auto vm = NoteViewModel::make("a");
    start({vm});
    auto cache = CellHeightCache::forTableView(*table);
    // The layout in start() may already have stored a height for this row. A stored height wins
    // over the view model's, so without this the case's settings would not be consulted.
    cache->invalidateAll();
    c.setUp(*vm, *proxy, *cache);
    // The template can be measured without setting a title because NoteCell answers a height of 52
    // whatever it shows.
    const CGFloat measured = cache->heightForCellWithIdentifier("NoteCell", [](auto&) {});
    const P row{0, 0};
    // Asks the proxy directly instead of going through the table, so nothing the table remembers
    // from the first layout can stand in for the answer.
    const auto answered = proxy->heightForRowAtIndexPath(*table, row);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, c.height.value_or(measured));
    EXPECT_EQ(cache->has(row), c.cached);
    if (c.cached) {
        EXPECT_EQ(cache->get(row), *answered);
    }
    EXPECT_TRUE(takeAssertions().empty());
}

// The cases follow the order of precedence: closure, cached height, the view model's own height,
// then measurement of the template.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowHeights,
    ::testing::Values(
        HeightCase{"closureFirst",
                   [](NoteViewModel& vm, VSATableViewProxy& p, CellHeightCache&) {
                       vm.height = 44;
                       // The closure's 70 beats the view model's 44 and is not stored, so the
                       // closure is asked again next time.
                       p.setHeightForRow([](auto&, auto&, const P&) { return CGFloat(70); });
                   },
                   70, false},
        HeightCase{"cacheBeforeViewModel",
                   [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache& cache) {
                       vm.height = 44;
                       // With 33 in the cache the view model's 44 is not used, and the cache still
                       // holds 33 afterwards.
                       cache.set({0, 0}, 33);
                   },
                   33, true},
        HeightCase{"viewModelHeightIsCached",
                   [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache&) { vm.height = 44; },
                   44, true},
        HeightCase{"zeroIsMeasured",
                   [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache&) { vm.height = 0; },
                   std::nullopt, true},
        HeightCase{
            "subnormalIsMeasured",
            [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache&) { vm.height = 1e-310; },
            std::nullopt, true},
        HeightCase{"smallestNormalItselfIsMeasured",
                   [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache&) {
                       // The comparison is strict: a height must be greater than the smallest
                       // normal double to count. The limit itself, about 2.225e-308, is measured,
                       // while 3e-308 in the next case is taken as it is.
                       vm.height = kSmallestNormal;
                   },
                   std::nullopt, true},
        HeightCase{
            "justAboveSmallestNormalCounts",
            [](NoteViewModel& vm, VSATableViewProxy&, CellHeightCache&) { vm.height = 3e-308; },
            3e-308, true},
        HeightCase{"noAnswerIsMeasured",
                   [](NoteViewModel&, VSATableViewProxy&, CellHeightCache&) {}, std::nullopt,
                   true}),
    [](const auto& info) { return info.param.name; });

struct EstimateCase {
    std::string name;
    // An unset value and zero are different inputs: unset means the question is not answered, zero
    // is an answer. In the cases the order is estimate, height, cached, closure, so 30, 60, 33, 80
    // offers all four and the closure's 80 wins.
    std::optional<CGFloat> estimate, height, cached, closure;
    CGFloat expected;
};

class Estimates : public TableProxy, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(Estimates, FollowTheFirstRuleThatApplies) {
    const EstimateCase& c = GetParam();
    auto vm = NoteViewModel::make("a");
    start({vm});
    // Set after start(), so the first layout ran without these values; emptying the cache below
    // then removes any height it stored, which would otherwise outrank them.
    vm->estimate = c.estimate;
    vm->height = c.height;
    auto cache = CellHeightCache::forTableView(*table);
    cache->invalidateAll();
    if (c.cached) cache->set({0, 0}, *c.cached);
    // The closure is installed only for cases that give it a value, since its answer comes before
    // all the other sources.
    if (c.closure)
        proxy->setEstimatedHeightForRow([v = *c.closure](auto&, auto&, const P&) { return v; });
    EXPECT_EQ(proxy->estimatedHeightForRowAtIndexPath(*table, {0, 0}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Estimates,
    ::testing::Values(
        EstimateCase{"closureFirst", 30, 60, 33, 80, 80},
        EstimateCase{"cacheNext", 30, 60, 33, {}, 33},
        EstimateCase{"ownEstimate", 30, 60, {}, {}, 30},
        // A zero estimate means automatic: the height is not asked then.
        EstimateCase{"zeroEstimateIsAutomatic", 0, 60, {}, {}, UITableViewAutomaticDimension},
        EstimateCase{"heightWhenNoEstimate", {}, 60, {}, {}, 60},
        EstimateCase{"zeroHeightIsAutomatic", {}, 0, {}, {}, UITableViewAutomaticDimension},
        EstimateCase{"nothingIsAutomatic", {}, {}, {}, {}, UITableViewAutomaticDimension}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableProxy, ViewModelHeightsReachTheTable) {
    auto tall = NoteViewModel::make("tall");
    tall->height = 44;
    // The height of 44 is set before start(), because the layout in there is when the table asks
    // for row heights.
    start({tall, NoteViewModel::make("measured")});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).size.height, 44);
    const CGFloat measured = CellHeightCache::forTableView(*table)->heightForCellWithIdentifier(
        "NoteCell", [](auto&) {});
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).size.height, measured);
    EXPECT_GT(measured, 52);  // the template's own 52 plus the separator
}

// ---- Display ----

struct FlagCase {
    std::string name;
    std::vector<std::string> rows;
    // The first and last flags expected for each row, in row order; the list must be as long as
    // rows, as the test indexes both with the same number.
    std::vector<std::pair<bool, bool>> flags;
};

class FirstLastFlags : public TableProxy, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FirstLastFlags, ReachEachCellBeforeTheDisplayClosure) {
    const FlagCase& c = GetParam();
    std::vector<std::string> heard;
    makeTable();
    proxy = VSATableViewProxy::proxy(table);
    // Installed before the list is set, so the very first display of each row is heard. If the
    // cell's own hook had not run by then, the text would gain " no flags" and fail the comparison
    // below.
    proxy->setWillDisplayCell([&](auto&, auto&, UITableViewCell& cell, const P& p) {
        auto& note = dynamic_cast<NoteCell&>(cell);
        // The cell hook already ran.
        heard.push_back(str(p) + (note.flags ? "" : " no flags"));
    });
    proxy->updateViewModels(notesOf(c.rows));
    layout();
    for (size_t r = 0; r < c.rows.size(); ++r) {
        auto cell = noteCell({0, int64_t(r)});
        ASSERT_NE(cell, nullptr);
        // The cell's flags are optional, so a cell that was never told fails here too, not just
        // one with wrong values.
        EXPECT_EQ(cell->flags, c.flags[r]) << "row " << r;
        EXPECT_EQ(heard.at(r), str({0, int64_t(r)}));
    }
}

// A lone row is first and last at once, so both of its flags are true.
INSTANTIATE_TEST_SUITE_P(Cases, FirstLastFlags,
                         ::testing::Values(FlagCase{"three",
                                                    {"a", "b", "c"},
                                                    {{true, false}, {false, false}, {false, true}}},
                                           FlagCase{"one", {"a"}, {{true, true}}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TableProxy, UnregisteredIdentifierGetsTheStandByCell) {
    auto vm = NoteViewModel::make("lost");
    vm->identifier = "Nowhere";
    // Its own height keeps this row away from template measurement, which goes by identifier and
    // would meet the unregistered name as well.
    vm->height = 44;
    auto plain = alloc<PlainRowViewModel>();
    makeTable();
    // The default identifier swaps the "ViewModel" ending of the class name for "Cell", so
    // PlainRowViewModel asks for "PlainRowCell" and finds a NoteCell here.
    table->registerClassForCellReuseIdentifier(NoteCell::classInfo(), "PlainRowCell");
    proxy = VSATableViewProxy::proxy(table);
    proxy->updateViewModels({vm, plain});
    layout();
    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    // Tests for the exact class, so a NoteCell, being a subclass, would not pass as the stand-by
    // cell.
    EXPECT_TRUE(cell->isMemberOfClass(UITableViewCell::classInfo()));
    EXPECT_EQ(cell->reuseIdentifier(), "Nowhere");
    const std::string line = "call register(Nib|Class):forCellReuseIdentifier:Nowhere";
    // The message is expected exactly once in the log and once as an assertion. Taking the
    // assertions also clears them, which keeps the harness from failing the test.
    EXPECT_EQ(errors(), (std::vector<std::string>{line}));
    EXPECT_EQ(takeAssertions(), (std::vector<std::string>{line}));
    // A view model that answers nothing is no error: its class names the
    // cell and the template measures it.
    auto second = noteCell({0, 1});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->shown, plain);
    // The row answers neither estimate nor height, so the estimate comes from the height that
    // layout measured and cached.
    EXPECT_EQ(proxy->estimatedHeightForRowAtIndexPath(*table, {0, 1}),
              table->rectForRowAtIndexPath({0, 1}).size.height);
}

TEST_F(TableProxy, SeparatorInsetsComeFromTheClosure) {
    makeTable();
    proxy = VSATableViewProxy::proxy(table);
    proxy->setSeparatorEdgeInsets([](auto&, auto&, const P& p) {
        // The inset depends on the row, which shows that the right path arrives: row 1 gives 10 ×
        // (1 + 1) = 20.
        return UIEdgeInsetsMake(0, 10.0 * double(p.row + 1), 0, 0);
    });
    proxy->updateViewModels(notesOf({"a", "b"}));
    layout();
    EXPECT_EQ(noteCell({0, 1})->separatorInset()->left, 20);
}

// The click closure looks the row up when the cell reports, and goes quiet
// once the proxy's closure is cleared.
TEST_F(TableProxy, RowClickReportsTheRowAtTheTimeOfTheTap) {
    std::vector<std::string> heard;
    makeTable();
    proxy = VSATableViewProxy::proxy(table);
    proxy->setDidSelectRowComponent(
        [&](VSATableViewProxy& p, UITableView& t, const P& path, const std::any& component) {
            EXPECT_EQ(&p, proxy.get());
            EXPECT_EQ(&t, table.get());
            heard.push_back(str(path) + " " + std::any_cast<std::string>(component));
        });
    proxy->updateViewModels(notesOf({"a", "b", "c", "d"}));
    layout();
    auto c = noteCell({0, 2});
    ASSERT_NE(c, nullptr);
    // The payload is wrapped as a std::string because the closure casts to exactly that type; a
    // bare literal would make any_cast throw.
    c->activate(std::string("like"));
    proxy->removeViewModelsAtIndexPaths({P{0, 0}});
    layout();
    // The rest relies on the same cell object having moved from row 2 to row 1. The second report
    // must then say (0,1), which a path captured when the cell was made could not.
    ASSERT_EQ(noteCell({0, 1}), c);
    c->activate(std::string("like"));
    // The cell still holds its click closure, but the third activation must add nothing to the two
    // entries heard.
    proxy->setDidSelectRowComponent(nullptr);
    c->activate(std::string("like"));
    EXPECT_EQ(heard, (std::vector<std::string>{"(0,2) like", "(0,1) like"}));
}

// A person scrolls to a row and taps it: the select closure hears that row.
TEST_F(TableProxy, ScrollAndTapARowThroughAutomation) {
    VMs rows;
    // Thirty rows of more than 52 points each need over 1560 points in a window 667 high, so row
    // 25 starts off screen and has to be scrolled to.
    for (int i = 0; i < 30; ++i)
        rows.push_back(NoteViewModel::make("第 " + std::to_string(i) + " 行"));
    std::vector<std::string> heard;
    makeTable();
    proxy = VSATableViewProxy::proxy(table);
    proxy->setDidSelectRow([&](auto&, auto&, const P& p) { heard.push_back(str(p)); });
    proxy->updateViewModels(rows);
    layout();
    ASSERT_TRUE(automation::scrollTableTo(table, {0, 25}));
    // Settles the table at its new offset before the row's centre is converted to window
    // coordinates for the tap.
    layout();
    ASSERT_TRUE(automation::tap(centreOfRow({0, 25})));
    EXPECT_EQ(heard, (std::vector<std::string>{"(0,25)"}));
    // Checks that the picture could be written, not what it shows.
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("tableproxy-rows.png")));
}

}  // namespace
