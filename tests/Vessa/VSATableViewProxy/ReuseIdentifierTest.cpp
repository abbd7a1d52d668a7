// Reuse identifiers from view models: the view model's own answer, else the
// class name with "ViewModelImpl" and "ViewModel" removed everywhere, rows
// ending in "Cell"; the base cells and the stand-by cell.
#include "UIKit/UINib.h"
#include "Vessa/VSATableViewProxy/VSAListExtensions.h"
#include "Vessa/VSATableViewProxy/VSAReuseViewViewModelImpl.h"

#include "TableProxyTestSupport.h"

// Checks which reuse identifier a view model leads to. The empty classes exist for their names:
// each goes through the naming rules as a row of the case table, and one parameterised body asks
// for the cell and the header/footer identifier of the same object. View models that answer for
// themselves share that table, so both routes meet the same expectations. The later fixture tests
// turn to the views: the base cell, the stand-by cell, and a header that reports taps only when it
// came through UINib.
class FriendRowViewModel : public NSObject {
    PF_CLASS(FriendRowViewModel, NSObject)
};
class FriendRowViewModelImpl : public NSObject {
    PF_CLASS(FriendRowViewModelImpl, NSObject)
};
class FriendRowCellViewModel : public NSObject {
    PF_CLASS(FriendRowCellViewModel, NSObject)
};
// The pattern sits at both ends: stripping just the ending would leave "ViewModelList", while the
// expected result is "List", or "ListCell" for a row.
class ViewModelListViewModel : public NSObject {
    PF_CLASS(ViewModelListViewModel, NSObject)
};
class ItemCellViewModel : public NSObject {
    PF_CLASS(ItemCellViewModel, NSObject)
};
class GroupHeaderViewModel : public NSObject {
    PF_CLASS(GroupHeaderViewModel, NSObject)
};
class PlainHeaderViewModelImpl : public NSObject {
    PF_CLASS(PlainHeaderViewModelImpl, NSObject)
};
class viewmodelLowerViewModel : public NSObject {
    PF_CLASS(viewmodelLowerViewModel, NSObject)
};
// Shows the order of the two removals. Taking out "ViewModelImpl" leaves "ViewModel", which then
// goes too; the other order would leave "Impl".
class ViewModelImplViewModel : public NSObject {
    PF_CLASS(ViewModelImplViewModel, NSObject)
};

// A header view made from an interface file.
class NibHeader : public VSAInteractableTableViewHeaderFooterView {
    PF_CLASS(NibHeader, VSAInteractableTableViewHeaderFooterView)
};

namespace {

struct IdCase {
    std::string name;
    // A maker rather than an object, so the view model is created inside the running test and not
    // while the case table is built.
    std::function<Ref<NSObject>()> make;
    std::string cell;
    std::string reuseView;
};

class ReuseIdentifiers : public ::testing::TestWithParam<IdCase> {};

template <class T>
std::function<Ref<NSObject>()> of() {
    return [] { return Ref<NSObject>(alloc<T>()); };
}

std::function<Ref<NSObject>()> answering(std::optional<std::string> id) {
    // The identifier is captured by value because the closure outlives this call. An empty
    // optional means "no answer" and falls back to the class name; an empty string counts as an
    // answer.
    return [id] {
        auto vm = NoteViewModel::make("x");
        vm->identifier = id;
        return Ref<NSObject>(vm);
    };
}

TEST_P(ReuseIdentifiers, FollowTheNameRules) {
    const IdCase& c = GetParam();
    const Ref<NSObject> vm = c.make();
    EXPECT_EQ(VSATableViewProxy::reuseIdentifierFromCellViewModel(vm), c.cell);
    EXPECT_EQ(VSATableViewProxy::reuseIdentifierFromReuseViewViewModel(vm), c.reuseView);
    // The section proxy is the same family and gives the same answers.
    EXPECT_EQ(VSASectionTableViewProxy::reuseIdentifierFromCellViewModel(vm), c.cell);
}

// The last argument turns each case name into part of the test name, so names must be unique and
// free of spaces and punctuation. Own answers skip the "Cell" rule: "Special" stays "Special" for
// a row as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReuseIdentifiers,
    ::testing::Values(
        IdCase{"suffixed", of<FriendRowViewModel>(), "FriendRowCell", "FriendRow"},
        IdCase{"impl", of<FriendRowViewModelImpl>(), "FriendRowCell", "FriendRow"},
        IdCase{"alreadyCell", of<FriendRowCellViewModel>(), "FriendRowCell", "FriendRowCell"},
        IdCase{"everyOccurrence", of<ViewModelListViewModel>(), "ListCell", "List"},
        IdCase{"noSecondSuffix", of<ItemCellViewModel>(), "ItemCell", "ItemCell"},
        IdCase{"header", of<GroupHeaderViewModel>(), "GroupHeaderCell", "GroupHeader"},
        IdCase{"headerImpl", of<PlainHeaderViewModelImpl>(), "PlainHeaderCell", "PlainHeader"},
        // Matching is exact and case-sensitive.
        IdCase{"caseSensitive", of<viewmodelLowerViewModel>(), "viewmodelLowerCell",
               "viewmodelLower"},
        // "ViewModelImpl" goes first, so "ViewModelImplViewModel" leaves nothing.
        IdCase{"implFirst", of<ViewModelImplViewModel>(), "Cell", ""},
        IdCase{"ownAnswer", answering("Special"), "Special", "Special"},
        // An answered empty identifier is not replaced by the class name.
        IdCase{"ownEmptyAnswer", answering(""), "", ""},
        IdCase{"noAnswer", answering(std::nullopt), "NoteCell", "Note"},
        IdCase{"identifierOnly",
               [] { return Ref<NSObject>(VSAReuseViewViewModelImpl::viewModel("Spacer")); },
               "Spacer", "Spacer"}),
    [](const auto& info) { return info.param.name; });

class BaseViews : public ProxyTest {};

TEST_F(BaseViews, IdentifierOnlyViewModelAnswersNoModel) {
    auto vm = VSAReuseViewViewModelImpl::viewModel("Gap");
    EXPECT_EQ(vm->reuseIdentifier(), "Gap");
    EXPECT_EQ(vm->model(), std::nullopt);
    // The identifier is read at the time of the question, so a later change shows in the next
    // lookup.
    vm->setReuseIdentifier("Other");
    EXPECT_EQ(VSATableViewProxy::reuseIdentifierFromCellViewModel(vm), "Other");
}

TEST_F(BaseViews, BaseCellHasNoHighlightAndStandByCellIsPlain) {
    auto cell = alloc<VSATableViewCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, "x");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    auto standBy = defaultStyleCell("Missing");
    // isMemberOfClass matches the exact class, so a stand-by cell of a subclass such as
    // VSATableViewCell would fail here.
    EXPECT_TRUE(standBy->isMemberOfClass(UITableViewCell::classInfo()));
    EXPECT_EQ(standBy->reuseIdentifier(), "Missing");
}

// Only a view loaded from an interface file reacts to taps; with no click
// closure it stays silent, with one it reports once per tap.
TEST_F(BaseViews, InteractableHeaderFromNibReportsEachTap) {
    // The builder plays the interface file. It initialises the view just as the code below does
    // for inCode, so the trip through UINib is the one difference between the two headers.
    UINib::registerBuilder("NibHeader", [](const Ref<NSObject>&) {
        auto v = alloc<NibHeader>();
        v->initWithReuseIdentifier("NibHeader");
        return UINib::TopLevelObjects{v};
    });
    auto fromNib = std::dynamic_pointer_cast<NibHeader>(
        UINib::nibWithNibName("NibHeader")->instantiateWithOwner(nullptr).at(0));
    auto inCode = alloc<NibHeader>();
    inCode->initWithReuseIdentifier("NibHeader");
    fromNib->setFrame(CGRectMake(0, 100, 375, 40));
    inCode->setFrame(CGRectMake(0, 300, 375, 40));
    window->addSubview(fromNib);
    window->addSubview(inCode);
    layout();

    ASSERT_TRUE(automation::tap(fromNib));  // silent: no closure yet
    std::vector<std::string> heard;
    auto listen = [&heard](const Ref<UIView>& v, const std::any& info) {
        heard.push_back(std::string(v->objcClass().name()) + " " +
                        std::any_cast<std::string>(info));
    };
    fromNib->setClickComponent(listen);
    inCode->setClickComponent(listen);
    ASSERT_TRUE(automation::tap(fromNib));
    platform::testing::advance(1);
    ASSERT_TRUE(automation::tap(fromNib));
    ASSERT_TRUE(automation::tap(inCode));
    // Three taps follow the setting of the closures but two are heard: the one on inCode lands
    // without a report, although it has the same closure.
    EXPECT_EQ(heard, (std::vector<std::string>{"NibHeader header-footer-select-event",
                                               "NibHeader header-footer-select-event"}));
}

}  // namespace
