// The multi-item cell inside a table driven by the table proxy: the
// collection's height from the size rule, the measuring template left
// unfed, item cells found by the item rule (a missing identifier reported
// and shown empty), and a chosen item reported with its index path.
#include "UIKit/UICollectionViewFlowLayout.h"
#include "Vessa/VSATableViewProxy/VSACollectionViewProxy.h"
#include "Vessa/VSATableViewProxy/VSAMultiItemTableViewCell.h"

#include "TableProxyTestSupport.h"

// Lists its items; its class gives the identifier "GridCell".
class GridViewModel : public NSObject, public VSAMultiItemTableViewCellViewModel {
    PF_CLASS(GridViewModel, NSObject)
  public:
    std::vector<Ref<NSObject>> items;
    std::vector<Ref<NSObject>> itemViewModels() const override { return items; }
};

// An item cell that keeps its view model.
class TagItemCell : public VSACollectionViewCell {
    PF_CLASS(TagItemCell, VSACollectionViewCell)
  public:
    Ref<NSObject> shown;
    void setViewModel(const Ref<NSObject>& vm) override { shown = vm; }
};

// A collection pinned inside the content view with a height constraint.
class GridCell : public VSAMultiItemTableViewCell {
    PF_CLASS(GridCell, VSAMultiItemTableViewCell)
  public:
    int didSet = 0;
    void initWithStyle(UITableViewCellStyle style, const std::string& id) override {
        VSAMultiItemTableViewCell::initWithStyle(style, id);
        auto layout = alloc<UICollectionViewFlowLayout>();
        auto collection = alloc<UICollectionView>();
        collection->initWithFrame(CGRectMake(0, 0, 375, 40), layout);
        collection->setTranslatesAutoresizingMaskIntoConstraints(false);
        collection->registerClass(TagItemCell::classInfo(), "TagCell");
        collection->registerClass(UICollectionViewCell::classInfo(), "PlainItemCell");
        contentView()->addSubview(collection);
        std::map<std::string, Ref<UIView>> views{{"c", collection}};
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("H:|[c]|", 0, {}, views));
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat("V:|[c]|", 0, {}, views));
        auto height = NSLayoutConstraint::constraintWithItem(
            collection, NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
            NSLayoutAttribute::NotAnAttribute, 1, 10);
        height->setActive(true);
        setCollectionView(collection);
        setHeightConstraint(height);
        setItemSpacing(5);
    }
    void viewModelDidSet() override { ++didSet; }
};

namespace {

using P = NSIndexPath;

Ref<NSObject> item(const std::string& identifier) {
    auto vm = NoteViewModel::make(identifier);
    vm->identifier = identifier;
    return vm;
}

class MultiItem : public ProxyTest {
  protected:
    void start(std::vector<Ref<NSObject>> items) {
        makeTable();
        table->registerClassForCellReuseIdentifier(GridCell::classInfo(), "GridCell");
        grid = alloc<GridViewModel>();
        grid->items = std::move(items);
        proxy = VSATableViewProxy::proxy(table);
        proxy->updateViewModels({grid});
        layout();
        cell = std::dynamic_pointer_cast<GridCell>(table->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(cell, nullptr);
        cell->collectionView()->layoutIfNeeded();
    }
    Ref<GridViewModel> grid;
    Ref<VSATableViewProxy> proxy;
    Ref<GridCell> cell;
};

TEST_F(MultiItem, AnEmptyGridStillTakesItsHeight) {
    start({});
    EXPECT_EQ(cell->heightConstraint()->constant(), 40);
    EXPECT_EQ(cell->collectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(cell->viewModel(), grid);
    EXPECT_GE(cell->didSet, 1);
    EXPECT_GT(table->rectForRowAtIndexPath({0, 0}).size.height, 40);
}

TEST_F(MultiItem, TheMeasuringTemplateIsSizedButNotFed) {
    start({item("TagCell")});
    auto cache = CellHeightCache::forTableView(*table);
    auto templ = std::dynamic_pointer_cast<GridCell>(cache->templateCellForIdentifier("GridCell"));
    ASSERT_NE(templ, nullptr);
    templ->heightConstraint()->setConstant(10);
    templ->setViewModel(grid);
    EXPECT_EQ(templ->heightConstraint()->constant(), 40);
    EXPECT_EQ(templ->collectionView()->dataSource(), nullptr);
    // The shown cell is fed.
    EXPECT_EQ(cell->collectionView()->dataSource().get(),
              static_cast<UICollectionViewDataSource*>(cell.get()));
}

TEST_F(MultiItem, ItemCellsComeFromTheItemRule) {
    start({item("TagCell"), item("PlainItemCell"), item("")});
    auto collection = cell->collectionView();
    ASSERT_EQ(collection->numberOfItemsInSection(0), 3);
    auto tag = std::dynamic_pointer_cast<TagItemCell>(collection->cellForItemAtIndexPath({0, 0}));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->shown, grid->items[0]);
    auto plain = collection->cellForItemAtIndexPath({0, 1});
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isMemberOfClass(UICollectionViewCell::classInfo()));
    // No identifier: reported, and an empty cell in its place.
    auto empty = collection->cellForItemAtIndexPath({0, 2});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{"reuseIdentifier must not be nil."}));
    EXPECT_EQ(takeAssertions(), (std::vector<std::string>{"reuseIdentifier must not be nil."}));
    // Every item gets the one size asked for the collection's bounds.
    for (int64_t i = 0; i < 3; ++i) {
        const CGRect f = collection->cellForItemAtIndexPath({0, i})->frame();
        EXPECT_EQ(f.size.width, 40);
        EXPECT_EQ(f.size.height, 40);
    }
    EXPECT_EQ(collection->cellForItemAtIndexPath({0, 1})->frame().origin.x, 45);
}

// A tapped item reaches the proxy as the row's component; without a row
// closure the tap only deselects the item.
TEST_F(MultiItem, AChosenItemIsReportedWithItsIndexPath) {
    std::vector<std::string> heard;
    start({item("TagCell"), item("TagCell")});
    proxy->setDidSelectRowComponent([&](auto&, auto&, const P& row, const std::any& component) {
        heard.push_back(str(row) + " item " + str(std::any_cast<P>(component)));
    });
    // Cells configured from now on carry the row click closure.
    table->reloadData();
    layout();
    cell = std::dynamic_pointer_cast<GridCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    cell->collectionView()->layoutIfNeeded();
    ASSERT_TRUE(automation::tap(cell->collectionView()->cellForItemAtIndexPath({0, 1})));
    EXPECT_EQ(heard, (std::vector<std::string>{"(0,0) item (0,1)"}));
    EXPECT_TRUE(cell->collectionView()->indexPathsForSelectedItems().empty());
    proxy->setDidSelectRowComponent(nullptr);
    ASSERT_TRUE(automation::tap(cell->collectionView()->cellForItemAtIndexPath({0, 0})));
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_TRUE(cell->collectionView()->indexPathsForSelectedItems().empty());
}

}  // namespace
