// The height cache on real tables in a window: heights kept by index path
// until the table's data changes, template cells made once and measured at
// the table's width, and heights that agree with what the table itself
// would lay out.
#include "Kits/CellHeightCache/CellHeightCache.h"

#include "platform/UIKit/Table/TableTestSupport.h"

namespace tabletest {
namespace {

// Laid out by hand: no constraints, its height only through sizeThatFits.
class ManualCell : public UITableViewCell {
    PF_CLASS(ManualCell, UITableViewCell)
  public:
    CGFloat height = 77;
    CGSize sizeThatFits(CGSize size) const override { return CGSizeMake(size.width, height); }
};

// A block pinned 8 pt inside the content view above and below.
class AutoHeader : public UITableViewHeaderFooterView {
    PF_CLASS(AutoHeader, UITableViewHeaderFooterView)
  public:
    Ref<BlockView> block = alloc<BlockView>();
    void initWithReuseIdentifier(const std::string& id) override {
        UITableViewHeaderFooterView::initWithReuseIdentifier(id);
        block->init();
        block->setTranslatesAutoresizingMaskIntoConstraints(false);
        contentView()->addSubview(block);
        std::map<std::string, Ref<UIView>> views{{"b", block}};
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("H:|-8-[b]-8-|", 0, {}, views));
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("V:|-8-[b]-8-|", 0, {}, views));
    }
};

class ManualHeader : public UITableViewHeaderFooterView {
    PF_CLASS(ManualHeader, UITableViewHeaderFooterView)
  public:
    CGSize sizeThatFits(CGSize size) const override { return CGSizeMake(size.width, 33); }
};

// Sets an AutoCell's block to `h`.
void setBlock(UITableViewCell& cell, CGFloat h) {
    auto& c = dynamic_cast<AutoCell&>(cell);
    c.block->height = h;
    c.block->invalidateIntrinsicContentSize();
}

// A table whose delegate answers every row height through the cache, from
// a model of block heights per section; the cells shown use the same model.
class CellHeightCacheTest : public TableTest {
  protected:
    void makeCachedTable() {
        source->make = [this](UITableView& t, const NSIndexPath& p) {
            auto cell = t.dequeueReusableCellWithIdentifier("auto", p);
            setBlock(*cell, model[size_t(p.section)][size_t(p.row)]);
            return cell;
        };
        delegate->height = [this](const NSIndexPath& p) {
            return std::optional<CGFloat>(
                cache->heightForCellWithIdentifier("auto", p, [this, p](UITableViewCell& cell) {
                    ++configured;
                    setBlock(cell, model[size_t(p.section)][size_t(p.row)]);
                }));
        };
        syncCounts();
        makeTable(UITableViewStyle::Plain,
                  [this](UITableView& t) { cache = CellHeightCache::forTableView(t); });
    }
    void syncCounts() {
        source->rows.clear();
        for (const auto& s : model) source->rows.push_back(int64_t(s.size()));
    }
    // Every row is as high as its block plus the 10 pt margins and the
    // separator's pixel.
    void expectRowsFollowModel() {
        ASSERT_EQ(table->numberOfSections(), int64_t(model.size()));
        for (size_t s = 0; s < model.size(); ++s)
            for (size_t r = 0; r < model[s].size(); ++r)
                EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({int64_t(s), int64_t(r)}).size.height,
                                 model[s][r] + 20.5)
                    << s << "." << r;
    }

    std::vector<std::vector<CGFloat>> model{{10, 20, 30, 40}, {15, 25}};
    Ref<CellHeightCache> cache;
    int configured = 0;
};

TEST_F(CellHeightCacheTest, KeepsHeightsPerTableUntilSet) {
    makeTable();
    auto cache = CellHeightCache::forTableView(*table);
    EXPECT_EQ(CellHeightCache::forTableView(*table), cache);
    EXPECT_FALSE(cache->has({0, 1}));
    EXPECT_EQ(cache->get({0, 1}), 0);
    cache->set({0, 1}, 61);
    cache->set({1, 0}, 0);  // a zero height is a height
    EXPECT_TRUE(cache->has({0, 1}));
    EXPECT_EQ(cache->get({0, 1}), 61);
    EXPECT_TRUE(cache->has({1, 0}));
    EXPECT_FALSE(cache->has({1, 1}));

    // Another table has its own cache, and its reload leaves this one alone.
    auto other = alloc<UITableView>();
    other->initWithFrame(window->bounds(), UITableViewStyle::Plain);
    auto otherCache = CellHeightCache::forTableView(*other);
    EXPECT_NE(otherCache, cache);
    EXPECT_FALSE(otherCache->has({0, 1}));
    other->reloadData();
    EXPECT_TRUE(cache->has({0, 1}));
}

TEST_F(CellHeightCacheTest, MeasuresEachRowOnceWhileTheDataStays) {
    makeCachedTable();
    expectRowsFollowModel();
    EXPECT_EQ(configured, 6);
    EXPECT_EQ(cache->count(), 6u);
    EXPECT_DOUBLE_EQ(cache->get({0, 2}), 50.5);
    // Scrolling, layout and questions about rows ask the cache, which
    // answers without measuring again.
    table->setContentOffset(CGPointMake(0, 40));
    layout();
    EXPECT_DOUBLE_EQ(
        cache->heightForCellWithIdentifier("auto", {0, 2}, [](UITableViewCell&) { FAIL(); }), 50.5);
    EXPECT_EQ(configured, 6);
}

struct ChangeCase {
    std::string name;
    // Changes the model (the counts follow it), then tells the table.
    std::function<void(std::vector<std::vector<CGFloat>>&)> edit;
    std::function<void(UITableView&)> tell;
};

class CellHeightCacheChanges : public CellHeightCacheTest,
                               public ::testing::WithParamInterface<ChangeCase> {};

// After any change of the data, no row keeps the height another row had at
// its index path: every row is as high as its own content.
TEST_P(CellHeightCacheChanges, ForgetHeightsAndLayOutTheNewRows) {
    makeCachedTable();
    expectRowsFollowModel();
    cache->set({5, 5}, 99);  // stored by hand: forgotten as well
    GetParam().edit(model);
    syncCounts();
    GetParam().tell(*table);
    EXPECT_FALSE(cache->has({5, 5}));
    layout();
    expectRowsFollowModel();
    EXPECT_EQ(takeAssertions(), std::vector<std::string>{});
}

using Model = std::vector<std::vector<CGFloat>>;
INSTANTIATE_TEST_SUITE_P(
    Cases, CellHeightCacheChanges,
    ::testing::Values(
        ChangeCase{"reloadData",
                   [](Model& m) {
                       m[0] = {50, 5, 35};
                   },
                   [](UITableView& t) { t.reloadData(); }},
        ChangeCase{"insertRowAtTop", [](Model& m) { m[0].insert(m[0].begin(), 70); },
                   [](UITableView& t) {
                       t.insertRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::Automatic);
                   }},
        ChangeCase{"deleteFirstRow", [](Model& m) { m[0].erase(m[0].begin()); },
                   [](UITableView& t) {
                       t.deleteRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::Fade);
                   }},
        ChangeCase{"reloadRowWithNewContent", [](Model& m) { m[0][1] = 60; },
                   [](UITableView& t) {
                       t.reloadRowsAtIndexPaths({{0, 1}}, UITableViewRowAnimation::None);
                   }},
        ChangeCase{
            "insertSectionInFront",
            [](Model& m) {
                m.insert(m.begin(), {5, 45});
            },
            [](UITableView& t) { t.insertSections({0}, UITableViewRowAnimation::Automatic); }},
        ChangeCase{
            "deleteFirstSection", [](Model& m) { m.erase(m.begin()); },
            [](UITableView& t) { t.deleteSections({0}, UITableViewRowAnimation::Automatic); }},
        ChangeCase{
            "reloadSection",
            [](Model& m) {
                m[1] = {65, 12, 3};
            },
            [](UITableView& t) { t.reloadSections({1}, UITableViewRowAnimation::Automatic); }},
        ChangeCase{"batch",
                   [](Model& m) {
                       m[0].erase(m[0].begin() + 3);
                       m[1].insert(m[1].begin(), 44);
                   },
                   [](UITableView& t) {
                       t.beginUpdates();
                       t.deleteRowsAtIndexPaths({{0, 3}}, UITableViewRowAnimation::Automatic);
                       t.insertRowsAtIndexPaths({{1, 0}}, UITableViewRowAnimation::Automatic);
                       t.endUpdates();
                   }}),
    [](const auto& info) { return info.param.name; });

TEST_F(CellHeightCacheTest, MakesOneFlaggedTemplatePerIdentifierOutsideTheViewTree) {
    makeTable();
    auto cache = CellHeightCache::forTableView(*table);
    std::vector<UITableViewCell*> configuredCells;
    auto remember = [&](UITableViewCell& c) { configuredCells.push_back(&c); };
    cache->heightForCellWithIdentifier("auto", {0, 0}, remember);
    cache->heightForCellWithIdentifier("auto", {0, 1}, remember);
    cache->heightForCellWithIdentifier("auto", remember);
    cache->heightForCellWithIdentifier("cell", {0, 2}, remember);
    ASSERT_EQ(configuredCells.size(), 4u);
    auto autoTemplate = cache->templateCellForIdentifier("auto");
    EXPECT_EQ(configuredCells[0], autoTemplate.get());
    EXPECT_EQ(configuredCells[1], autoTemplate.get());
    EXPECT_EQ(configuredCells[2], autoTemplate.get());
    EXPECT_EQ(configuredCells[3], cache->templateCellForIdentifier("cell").get());
    EXPECT_NE(configuredCells[3], autoTemplate.get());
    EXPECT_TRUE(CellHeightCache::isTemplateLayoutCell(*autoTemplate));
    EXPECT_EQ(autoTemplate->superview(), nullptr);
    EXPECT_EQ(autoTemplate->reuseIdentifier(), "auto");
    // The rows the table shows are real cells, never the template.
    ASSERT_FALSE(table->visibleCells().empty());
    for (const auto& cell : table->visibleCells()) {
        EXPECT_FALSE(CellHeightCache::isTemplateLayoutCell(*cell));
        EXPECT_NE(cell, autoTemplate);
    }
    // A template taken while cells wait in the pool is still one cell, kept.
    table->reloadData();
    layout();
    EXPECT_EQ(cache->templateCellForIdentifier("cell"), cache->templateCellForIdentifier("cell"));
    EXPECT_EQ(cache->templateCellForIdentifier("cell")->superview(), nullptr);
}

TEST_F(CellHeightCacheTest, UnregisteredIdentifierIsReportedAndNotStored) {
    makeTable();
    auto cache = CellHeightCache::forTableView(*table);
    EXPECT_EQ(cache->heightForCellWithIdentifier("nothing", {0, 0}, nullptr), 0);
    EXPECT_FALSE(cache->has({0, 0}));
    EXPECT_EQ(cache->heightForHeaderFooterViewWithIdentifier("nothing", nullptr), 0);
    EXPECT_EQ(takeAssertions().size(), 2u);
}

struct MeasureCase {
    std::string name;
    bool separators;
    const ClassInfo* cellClass;
    std::function<void(UITableViewCell&)> configure;
    CGFloat expected;
};

class CellHeightCacheMeasuring : public CellHeightCacheTest,
                                 public ::testing::WithParamInterface<MeasureCase> {};

// Constraints first, sizeThatFits for a cell without them; the separator's
// pixel whenever the table draws separators.
TEST_P(CellHeightCacheMeasuring, MeasuresAtTheTableWidth) {
    const MeasureCase& c = GetParam();
    makeTable(UITableViewStyle::Plain, [&](UITableView& t) {
        t.registerClassForCellReuseIdentifier(*c.cellClass, "measured");
        if (!c.separators) t.setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    });
    auto cache = CellHeightCache::forTableView(*table);
    EXPECT_DOUBLE_EQ(cache->heightForCellWithIdentifier("measured", {0, 0}, c.configure),
                     c.expected);
    EXPECT_DOUBLE_EQ(cache->templateCellForIdentifier("measured")->frame().size.width, 375);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellHeightCacheMeasuring,
    ::testing::Values(
        MeasureCase{"constraints", true, &AutoCell::classInfo(),
                    [](UITableViewCell& c) { setBlock(c, 31); }, 51.5},
        MeasureCase{"constraintsNoSeparator", false, &AutoCell::classInfo(),
                    [](UITableViewCell& c) { setBlock(c, 31); }, 51},
        MeasureCase{"sizeThatFits", true, &ManualCell::classInfo(), nullptr, 77.5},
        MeasureCase{"sizeThatFitsConfigured", false, &ManualCell::classInfo(),
                    [](UITableViewCell& c) { dynamic_cast<ManualCell&>(c).height = 120; }, 120}),
    [](const auto& info) { return info.param.name; });

// The cache's heights and the table's own automatic heights agree row for
// row, so a screen can switch between them without a jump.
TEST_F(CellHeightCacheTest, AgreesWithTheTablesAutomaticHeights) {
    model = {{12, 47, 3, 80, 22}};
    makeCachedTable();
    auto automatic = alloc<UITableView>();
    automatic->initWithFrame(window->bounds(), UITableViewStyle::Plain);
    automatic->registerClassForCellReuseIdentifier(AutoCell::classInfo(), "auto");
    automatic->setRowHeight(UITableViewAutomaticDimension);
    auto plain = alloc<Source>();
    plain->rows = {5};
    plain->make = source->make;
    automatic->setDataSource(plain);
    window->addSubview(automatic);
    layout();
    for (int64_t r = 0; r < 5; ++r) {
        const CGRect mine = table->rectForRowAtIndexPath({0, r});
        const CGRect theirs = automatic->rectForRowAtIndexPath({0, r});
        EXPECT_DOUBLE_EQ(mine.origin.y, theirs.origin.y) << r;
        EXPECT_DOUBLE_EQ(mine.size.height, theirs.size.height) << r;
    }
}

TEST_F(CellHeightCacheTest, MeasuresHeaderAndFooterTemplatesEveryTime) {
    makeTable(UITableViewStyle::Plain, [](UITableView& t) {
        t.registerClassForHeaderFooterViewReuseIdentifier(AutoHeader::classInfo(), "header");
        t.registerClassForHeaderFooterViewReuseIdentifier(ManualHeader::classInfo(), "manual");
    });
    auto cache = CellHeightCache::forTableView(*table);
    int calls = 0;
    UITableViewHeaderFooterView* seen = nullptr;
    auto configure = [&](CGFloat h) {
        return [&, h](UITableViewHeaderFooterView& v) {
            ++calls;
            if (seen) {
                EXPECT_EQ(seen, &v);
            }
            seen = &v;
            auto& header = dynamic_cast<AutoHeader&>(v);
            header.block->height = h;
            header.block->invalidateIntrinsicContentSize();
        };
    };
    // Constraints, no separator; nothing is kept, so the second answer
    // follows the new content.
    EXPECT_DOUBLE_EQ(cache->heightForHeaderFooterViewWithIdentifier("header", configure(14)), 30);
    EXPECT_DOUBLE_EQ(cache->heightForHeaderFooterViewWithIdentifier("header", configure(24)), 40);
    EXPECT_EQ(calls, 2);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(CellHeightCache::isTemplateLayoutCell(*seen));
    EXPECT_EQ(seen->superview(), nullptr);
    EXPECT_DOUBLE_EQ(cache->heightForHeaderFooterViewWithIdentifier("manual", nullptr), 33);

    // A header the table lays out with that height is that high.
    delegate->headerHeight =
        cache->heightForHeaderFooterViewWithIdentifier("header", configure(14));
    delegate->headerView = [](int64_t) {
        auto v = alloc<UIView>();
        v->init();
        return v;
    };
    table->reloadData();
    layout();
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(0).size.height, 30);
}

}  // namespace
}  // namespace tabletest
