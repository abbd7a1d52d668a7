// Plain-style headers stay at the top while their rows pass under them and
// are pushed up by the end of their section; grouped ones scroll away.
#include "TableTestSupport.h"

namespace tabletest {
namespace {

struct StickyCase {
    std::string name;
    UITableViewStyle style;
    CGFloat offset;
    std::optional<CGFloat> header0;  // y of section 0's header, nullopt: not shown
    std::optional<CGFloat> header1;
};

class StickyHeaders : public TableTest, public ::testing::WithParamInterface<StickyCase> {};

// Three sections of 20 rows with 28 pt title headers: section 0's rows end
// at 28 + 880 = 908, where section 1 starts.
TEST_P(StickyHeaders, SitWhereTheStyleSays) {
    const StickyCase& c = GetParam();
    source->rows = {20, 20, 20};
    source->headerTitles = {{0, "A"}, {1, "B"}, {2, "C"}};
    makeTable(c.style, [](UITableView& t) {
        t.setSectionHeaderHeight(28);
        t.setSectionFooterHeight(0);
    });
    table->setContentOffset(CGPointMake(0, c.offset));
    auto y = [&](int64_t s) -> std::optional<CGFloat> {
        auto v = table->headerViewForSection(s);
        if (!v) return std::nullopt;
        return v->frame().origin.y;
    };
    EXPECT_EQ(y(0), c.header0);
    EXPECT_EQ(y(1), c.header1);
    // Headers cover the rows under them.
    if (auto h = table->headerViewForSection(0)) {
        const auto& subs = table->subviews();
        auto at = [&](const Ref<UIView>& v) {
            return std::find(subs.begin(), subs.end(), v) - subs.begin();
        };
        for (const auto& cell : table->visibleCells()) EXPECT_LT(at(cell), at(h));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickyHeaders,
    ::testing::Values(StickyCase{"plainTop", UITableViewStyle::Plain, 0, 0, std::nullopt},
                      StickyCase{"plainPinned", UITableViewStyle::Plain, 300, 300, 908},
                      StickyCase{"plainPushedUp", UITableViewStyle::Plain, 900, 880, 908},
                      StickyCase{"plainNextPinned", UITableViewStyle::Plain, 1000, std::nullopt,
                                 1000},
                      StickyCase{"plainPulledDown", UITableViewStyle::Plain, -50, 0, std::nullopt},
                      StickyCase{"groupedScrolls", UITableViewStyle::Grouped, 10, 0, std::nullopt},
                      StickyCase{"groupedGone", UITableViewStyle::Grouped, 300, std::nullopt, 908}),
    [](const auto& info) { return info.param.name; });

// A table that does not let its headers float: plain style, yet the
// headers scroll away with their rows.
class NonFloatingTable : public UITableView {
    PF_CLASS(NonFloatingTable, UITableView)
  public:
    bool allowsHeaderViewsToFloat() const override { return false; }
};

TEST_F(TableTest, HeadersOfANonFloatingPlainTableScrollWithTheRows) {
    source->rows = {20, 20, 20};
    source->headerTitles = {{0, "A"}, {1, "B"}, {2, "C"}};
    table = alloc<NonFloatingTable>();
    table->initWithFrame(window->bounds(), UITableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier(CountingCell::classInfo(), "cell");
    table->setSectionHeaderHeight(28);
    table->setSectionFooterHeight(0);
    table->setDataSource(source);
    table->setDelegate(delegate);
    window->addSubview(table);
    layout();
    table->setContentOffset(CGPointMake(0, 300));
    layout();
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    ASSERT_NE(table->headerViewForSection(1), nullptr);
    EXPECT_EQ(table->headerViewForSection(1)->frame().origin.y, 908);
    // Where a floating header would be pinned at 1000, this one is gone.
    table->setContentOffset(CGPointMake(0, 1000));
    layout();
    EXPECT_EQ(table->headerViewForSection(1), nullptr);
}

TEST_F(TableTest, HeaderTitlesShowInHeaderViews) {
    source->rows = {2, 2};
    source->headerTitles = {{1, "第二组"}};
    makeTable();
    auto h = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(table->headerViewForSection(1));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->textLabel()->text(), "第二组");
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
}

}  // namespace
}  // namespace tabletest
