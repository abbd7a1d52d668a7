// Batched inserts, deletes and reloads: the count check, the animation each
// call was given, and cells of rows that only moved staying on screen.
#include "TableTestSupport.h"

namespace tabletest {
namespace {

using Kind = UITableView::RecordedUpdate::Kind;

// Changes the data source's counts, announces the change to the table, and checks how the table
// reconciles the two. The parameterised test runs each change inside one beginUpdates/endUpdates
// pair and expects either no assertion or a single "Invalid update"; the other tests look at cell
// identity, the recorded calls and the number of cell requests. Throughout, the source must change
// before the batch closes, because its new counts are what the announced edits are compared with.
struct UpdateCase {
    std::string name;
    std::vector<int64_t> after;  // the data source's counts after the change
    std::function<void(UITableView&)> change;
    bool consistent;
};

class Updates : public TableTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(Updates, AreCheckedAgainstTheDataSource) {
    const UpdateCase& c = GetParam();
    source->rows = {10, 5};
    makeTable();
    // The table was laid out with 10 and 5 rows and still holds those counts, which gives the
    // check its "before" side.
    source->rows = c.after;
    table->beginUpdates();
    c.change(*table);
    table->endUpdates();
    // Taking the failures also clears them; left recorded, the expected ones would make the
    // harness fail the test.
    const auto failures = takeAssertions();
    if (c.consistent) {
        EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures.front().find("Invalid update"), std::string::npos) << failures.front();
    }
    // Either way the table now agrees with its data source.
    ASSERT_EQ(table->numberOfSections(), int64_t(c.after.size()));
    for (size_t s = 0; s < c.after.size(); ++s)
        EXPECT_EQ(table->numberOfRowsInSection(int64_t(s)), c.after[s]);
    // The last section's first row must be on screen to have a cell. The tightest case is
    // sectionCountWrong, with 15 rows above it: 660 of the 667 points. More rows in a case could
    // push it out of view.
    EXPECT_EQ(table->cellForRowAtIndexPath({int64_t(c.after.size()) - 1, 0}) != nullptr, true);
}

// A section's old count plus inserts minus deletes must equal its new count. An inserted or
// reloaded section takes its count from the source, so going from 5 to 8 rows by reloadSections
// needs no row calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, Updates,
    ::testing::Values(
        UpdateCase{"insertRows",
                   {12, 5},
                   [](UITableView& t) {
                       // Inserted paths use the numbering after the update: 11 is the last of the
                       // 12 new rows, though the section had only 10 before.
                       t.insertRowsAtIndexPaths({{0, 0}, {0, 11}}, UITableViewRowAnimation::Fade);
                   },
                   true},
        UpdateCase{"deleteAndInsert",
                   {10, 5},
                   [](UITableView& t) {
                       // Deletes use the old numbering and inserts the new, whatever the call
                       // order. Each section loses one row and gains one, so 10 and 5 still hold.
                       t.deleteRowsAtIndexPaths({{0, 3}}, UITableViewRowAnimation::Left);
                       t.insertRowsAtIndexPaths({{1, 0}}, UITableViewRowAnimation::Right);
                       t.deleteRowsAtIndexPaths({{1, 4}}, UITableViewRowAnimation::Left);
                       t.insertRowsAtIndexPaths({{0, 9}}, UITableViewRowAnimation::Right);
                   },
                   true},
        UpdateCase{"reloadRowsKeepsCounts",
                   {10, 5},
                   [](UITableView& t) {
                       t.reloadRowsAtIndexPaths({{0, 1}}, UITableViewRowAnimation::None);
                   },
                   true},
        UpdateCase{"insertSection",
                   {10, 3, 5},
                   [](UITableView& t) { t.insertSections({1}, UITableViewRowAnimation::Top); },
                   true},
        UpdateCase{"deleteSection",
                   {5},
                   [](UITableView& t) { t.deleteSections({0}, UITableViewRowAnimation::Fade); },
                   true},
        UpdateCase{
            "reloadSectionWithNewCount",
            {10, 8},
            [](UITableView& t) { t.reloadSections({1}, UITableViewRowAnimation::Automatic); },
            true},
        UpdateCase{"insertNotInData",
                   {10, 5},
                   [](UITableView& t) {
                       // The table expects 10 + 1 = 11 rows while the source still says 10, hence
                       // the assertion.
                       t.insertRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::Fade);
                   },
                   false},
        UpdateCase{"dataChangedUnannounced", {11, 5}, [](UITableView&) {}, false},
        UpdateCase{"sectionCountWrong",
                   {10, 5, 1},
                   [](UITableView& t) { t.reloadSections({1}, UITableViewRowAnimation::Fade); },
                   false}),
    [](const auto& info) { return info.param.name; });

TEST_F(TableTest, RowsThatOnlyMovedKeepTheirCells) {
    source->rows = {30};
    makeTable();
    auto second = table->cellForRowAtIndexPath({0, 1});
    auto third = table->cellForRowAtIndexPath({0, 2});
    table->selectRowAtIndexPath(NSIndexPath{0, 2}, false, UITableViewScrollPosition::None);
    source->rows = {29};
    // Outside a begin/end pair this call is a batch of its own and is checked at once, so the
    // source already has to say 29.
    table->deleteRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::Fade);
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), second);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), third);
    // The frame is read without advancing the clock: the moved cell has its final position as soon
    // as the call returns.
    EXPECT_EQ(second->frame().origin.y, 0);
    // The selection moves with its row.
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    EXPECT_TRUE(third->isSelected());
}

TEST_F(TableTest, EachCallRecordsItsAnimation) {
    source->rows = {10};
    makeTable();
    table->clearRecordedUpdates();
    source->rows = {10, 4};
    table->beginUpdates();
    table->insertSections({1}, UITableViewRowAnimation::Bottom);
    table->reloadRowsAtIndexPaths({{0, 2}}, UITableViewRowAnimation::Middle);
    table->endUpdates();
    // One entry per call, in call order, each with its own animation even though both share a
    // batch.
    const auto& rec = table->recordedUpdates();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].kind, Kind::InsertSections);
    EXPECT_EQ(rec[0].sections, (std::vector<int64_t>{1}));
    EXPECT_EQ(rec[0].animation, UITableViewRowAnimation::Bottom);
    EXPECT_EQ(rec[1].kind, Kind::ReloadRows);
    EXPECT_EQ(rec[1].rows, (std::vector<NSIndexPath>{{0, 2}}));
    EXPECT_EQ(rec[1].animation, UITableViewRowAnimation::Middle);
    EXPECT_EQ(int(UITableViewRowAnimation::Automatic), 100);
}

TEST_F(TableTest, AReloadedRowAsksForAFreshCell) {
    source->rows = {10};
    makeTable();
    const int before = source->cellRequests;
    table->reloadRowsAtIndexPaths({{0, 4}}, UITableViewRowAnimation::Fade);
    // Exactly one more request: the other visible rows keep their cells.
    EXPECT_EQ(source->cellRequests, before + 1);
}

}  // namespace
}  // namespace tabletest
