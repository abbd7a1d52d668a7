// The section proxy: sections from section view models (an element that is
// none gives an empty section and a warning), changes to whole sections and
// to rows inside sections (sections whose rows cannot change are refused
// and logged, the rest of the call goes ahead), header and footer views and
// heights, and taps on headers reporting the section they show now.
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/VSATableViewProxy/VSAReuseViewViewModelImpl.h"
#include "Vessa/VSATableViewProxy/VSATableView.h"

#include "TableProxyTestSupport.h"

// A header or footer view model; its class gives the identifier "NoteHeader".
class NoteHeaderViewModel : public NSObject,
                            public VSAReuseViewViewModel,
                            public VSAViewModelHeights {
    // The name matters: without "ViewModel" it gives "NoteHeader", the identifier start()
    // registers the view class under. Renaming one without the other leaves the proxy asking for
    // an unregistered view.
    PF_CLASS(NoteHeaderViewModel, NSObject)
  public:
    std::string title;
    // Empty means no answer and 0 is an answer, yet the height cases expect both to end in
    // measuring the view.
    std::optional<CGFloat> height;
    std::optional<CGFloat> viewHeight() const override { return height; }
    // The default of 30 differs from the measured 33 and the closure's 50, so a resulting height
    // tells which rule produced it.
    static Ref<NoteHeaderViewModel> make(const std::string& title,
                                         std::optional<CGFloat> height = 30) {
        auto vm = alloc<NoteHeaderViewModel>();
        vm->title = title;
        vm->height = height;
        return vm;
    }
};

// Takes its view model either way and reports taps (its own recogniser, as
// a subclass made in code adds one).
class NoteHeader : public VSAInteractableTableViewHeaderFooterView,
                   public VSASupportViewModel,
                   public VSASupportViewModelAndSection {
    PF_CLASS(NoteHeader, VSAInteractableTableViewHeaderFooterView)
  public:
    // Records which of the two setters was called, in order; both show the same title, so the
    // label alone could not tell them apart.
    std::vector<std::string> told;
    // start() registers this class directly, not through an interface file, and such a view does
    // not react to taps by itself. Without the recogniser added here the header tap test would
    // hear nothing.
    void initWithReuseIdentifier(const std::string& id) override {
        VSAInteractableTableViewHeaderFooterView::initWithReuseIdentifier(id);
        auto tap = alloc<UITapGestureRecognizer>();
        // The target is cast to the base class because handleSelectEvent is a member of that
        // class, and the handler is passed as a pointer to that member.
        tap->initWithTarget(std::dynamic_pointer_cast<VSAInteractableTableViewHeaderFooterView>(
                                weakFrom(this).lock()),
                            &VSAInteractableTableViewHeaderFooterView::handleSelectEvent);
        addGestureRecognizer(tap);
    }
    void setViewModel(const Ref<NSObject>& vm) override {
        told.push_back("plain");
        show(vm);
    }
    void setViewModel(const Ref<NSObject>& vm, int64_t section) override {
        told.push_back("section " + std::to_string(section));
        show(vm);
    }
    // The fixed 33 is the height expected whenever the proxy has to measure the view.
    CGSize sizeThatFits(CGSize size) const override { return CGSizeMake(size.width, 33); }

  private:
    void show(const Ref<NSObject>& vm) {
        // A view model of another class leaves the label as it was.
        if (auto h = std::dynamic_pointer_cast<NoteHeaderViewModel>(vm))
            textLabel()->setText(h->title);
    }
};

// Takes a view model only with its section.
class SectionOnlyFooter : public VSATableViewHeaderFooterView,
                          public VSASupportViewModelAndSection {
    PF_CLASS(SectionOnlyFooter, VSATableViewHeaderFooterView)
  public:
    // Counts calls of the form with a section. As a footer this view is expected to stay at 0,
    // since footers are given their view model in the plain form only.
    int told = 0;
    void setViewModel(const Ref<NSObject>&, int64_t) override { ++told; }
};

namespace {

using P = NSIndexPath;
using VMs = std::vector<Ref<NSObject>>;

class SectionProxy : public ProxyTest {
  protected:
    template <class Table = UITableView>
    void start(const VMs& sections) {
        makeTable<Table>();
        // Both identifiers are registered before the proxy gets its sections, because the layout
        // at the end of start() already asks the table for header and footer views.
        table->registerClassForHeaderFooterViewReuseIdentifier(NoteHeader::classInfo(),
                                                               "NoteHeader");
        table->registerClassForHeaderFooterViewReuseIdentifier(SectionOnlyFooter::classInfo(),
                                                               "SectionOnly");
        proxy = VSASectionTableViewProxy::proxy(table);
        proxy->updateViewModels(sections);
        layout();
    }
    // Asks the table for its counts, whereas rowsOf() asks the proxy for its list. Keeping the two
    // sources apart lets a test notice when they drift.
    std::vector<int64_t> rowCounts() {
        std::vector<int64_t> out;
        for (int64_t s = 0; s < table->numberOfSections(); ++s)
            out.push_back(table->numberOfRowsInSection(s));
        return out;
    }
    std::vector<std::string> rowsOf(int64_t section) {
        return titles(proxy->cellViewModelsForSection(section));
    }
    // With mutableRows false the section refuses row changes; its rows can still be shown.
    Ref<NoteSectionViewModel> section(std::initializer_list<const char*> rows,
                                      bool mutableRows = true) {
        return NoteSectionViewModel::make(rows, mutableRows);
    }
    Ref<VSASectionTableViewProxy> proxy;
};

TEST_F(SectionProxy, SectionsAndRowsComeFromTheSectionViewModels) {
    // A row view model in a place meant for a section. It keeps its place as an empty section, so
    // the one after it stays number 3 and row (3,2) is "e".
    auto stray = alloc<PlainRowViewModel>();
    start({section({"a", "b"}), section({}), stray, section({"c", "d", "e"})});
    EXPECT_EQ(rowCounts(), (std::vector<int64_t>{2, 0, 0, 3}));
    EXPECT_EQ(titleOf(noteCell({3, 2})->shown), "e");
    // Stops the test before front() is called on an empty list. Comparing just the first warning
    // leaves room for repeats.
    ASSERT_FALSE(warnings().empty());
    EXPECT_EQ(warnings().front(),
              stray->description() + " not conforms to VSATableViewSectionViewModel");
    // The section count is the proxy's own: a closure for it changes nothing.
    proxy->setNumberOfSections([](auto&, auto&) { return int64_t(9); });
    // The reload makes the table ask for its section count again; without it the 4 could be a
    // count kept from before the closure was set.
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 4);
}

// A section number past the list has no section view model: lookups give
// nothing and row changes aimed at it are refused.
TEST_F(SectionProxy, ASectionPastTheListIsMissing) {
    start({section({"a"})});
    EXPECT_EQ(proxy->viewModelForSection(7), nullptr);
    EXPECT_EQ(proxy->viewModelForSection(-1), nullptr);
    EXPECT_EQ(proxy->headerViewModelForSection(7), nullptr);
    EXPECT_TRUE(proxy->cellViewModelsForSection(7).empty());
    // Drops what start() recorded, so the empty list below speaks for the refused append alone.
    table->clearRecordedUpdates();
    // The second argument makes this an append of rows to one section; without it the call would
    // append whole sections.
    proxy->appendViewModels(notes({"x"}), uint64_t(7));
    EXPECT_TRUE(table->recordedUpdates().empty());
    const auto lines = errors();
    // The line ends in "(null)" because no section view model was found for 7. It is searched for
    // among the lines, so other errors logged on the way do not matter.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "无法向指定的section追加内容. section:(null)"),
              lines.end());
    EXPECT_EQ(rowCounts(), (std::vector<int64_t>{1}));
}

struct SectionChange {
    std::string name;
    std::function<std::vector<P>(VSASectionTableViewProxy&,
                                 std::vector<Ref<NoteSectionViewModel>>&)>
        change;
    std::vector<std::vector<std::string>> after;  // rows per section
    std::vector<std::string> told;                // rows or sections the table was told
    std::vector<std::string> returned;
    std::vector<std::string> errors;  // the start of each error line
};

class SectionChanges : public SectionProxy, public ::testing::WithParamInterface<SectionChange> {};

TEST_P(SectionChanges, KeepListAndTableInStep) {
    const SectionChange& c = GetParam();
    // start() is handed a list of references to these same objects. A flag set on sections[1] by a
    // case is therefore seen by the proxy without another update.
    std::vector<Ref<NoteSectionViewModel>> sections{section({"p", "q"}), section({"x", "y", "z"})};
    start(VMs(sections.begin(), sections.end()));
    // Forgets the updates made while filling the table, leaving those of the change under test.
    table->clearRecordedUpdates();
    const auto returned = c.change(*proxy, sections);
    layout();
    std::vector<std::vector<std::string>> after;
    for (int64_t s = 0; s < table->numberOfSections(); ++s) {
        after.push_back(rowsOf(s));
        // The proxy's list and the table's own count are compared section by section; a change
        // that reached one but not the other fails here even if the expected rows are right.
        EXPECT_EQ(table->numberOfRowsInSection(s), int64_t(after.back().size()));
    }
    EXPECT_EQ(after, c.after);
    std::vector<std::string> told;
    // Flattens the updates into one list, rows as "(section,row)" and sections as "s" with the
    // number. Order counts in the comparison.
    for (const auto& u : table->recordedUpdates()) {
        for (const auto& p : u.rows) told.push_back(str(p));
        for (auto s : u.sections) told.push_back("s" + std::to_string(s));
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(strs(returned), c.returned);
    const auto lines = errors();
    // The sizes must agree before the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.errors.size());
    // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the line, such as the section's description, is left open.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(c.errors[i], 0), 0u) << lines[i];
    // A refused change is logged as an error but raises no assertion.
    EXPECT_TRUE(takeAssertions().empty());
}

// Both prefixes stop inside the section's description, right after its class name. The append text
// is expected for refused inserts as well.
const char* kAppendRefused = "无法向指定的section追加内容. section:<NoteSectionViewModel";
const char* kRemoveRefused = "无法从指定的section删除内容. section:<NoteSectionViewModel";

// Every case starts from section 0 with p, q and section 1 with x, y, z. After the change come the
// rows left, what the table was told, the paths returned and the error prefixes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionChanges,
    ::testing::Values(
        SectionChange{"appendSection",
                      [](auto& p, auto&) {
                          p.appendViewModels(VMs{NoteSectionViewModel::make({"n"})});
                          return std::vector<P>{};
                      },
                      {{"p", "q"}, {"x", "y", "z"}, {"n"}},
                      {"s2"},
                      {},
                      {}},
        SectionChange{"insertSectionAtZero",
                      [](auto& p, auto&) {
                          p.insertViewModels(VMs{NoteSectionViewModel::make({"n"})},
                                             std::vector<uint64_t>{0});
                          return std::vector<P>{};
                      },
                      {{"n"}, {"p", "q"}, {"x", "y", "z"}},
                      {"s0"},
                      {},
                      {}},
        SectionChange{"insertSectionTwiceRefused",
                      [](auto& p, auto&) {
                          // Two sections aimed at the same index refuse the whole call: neither is
                          // added and the table is told nothing.
                          p.insertViewModels(VMs{NoteSectionViewModel::make({"n"}),
                                                 NoteSectionViewModel::make({"m"})},
                                             std::vector<uint64_t>{1, 1});
                          return std::vector<P>{};
                      },
                      {{"p", "q"}, {"x", "y", "z"}},
                      {},
                      {},
                      {"refused to insert"}},
        SectionChange{"appendRowsToSection",
                      [](auto& p, auto&) {
                          // Section 1 holds rows 0 to 2, so the two new rows are reported as (1,3)
                          // and (1,4).
                          p.appendViewModels(notes({"m", "n"}), uint64_t(1));
                          return std::vector<P>{};
                      },
                      {{"p", "q"}, {"x", "y", "z", "m", "n"}},
                      {"(1,3)", "(1,4)"},
                      {},
                      {}},
        SectionChange{"appendRowsToFixedSectionRefused",
                      [](auto& p, auto& s) {
                          // The flag is turned off after the sections were handed over, so the
                          // refusal shows that it is read when the change is made.
                          s[1]->mutableRows = false;
                          p.appendViewModels(notes({"m", "n"}), uint64_t(1));
                          return std::vector<P>{};
                      },
                      {{"p", "q"}, {"x", "y", "z"}},
                      {},
                      {},
                      {kAppendRefused}},
        SectionChange{"insertRowsAcrossSections",
                      [](auto& p, auto&) {
                          // Within a section the view models keep the order of the call while the
                          // row numbers fill in ascending order. Section 0 gets A and C for rows 1
                          // and 0, so A ends at 0 and C at 1. The table hears the paths grouped by
                          // section, in the order given: (0,1), (0,0), then (1,0).
                          p.insertViewModels(notes({"A", "B", "C"}), {P{0, 1}, P{1, 0}, P{0, 0}});
                          return std::vector<P>{};
                      },
                      {{"A", "C", "p", "q"}, {"B", "x", "y", "z"}},
                      {"(0,1)", "(0,0)", "(1,0)"},
                      {},
                      {}},
        SectionChange{"insertIntoFixedSectionLeftOut",
                      [](auto& p, auto& s) {
                          s[1]->mutableRows = false;
                          // Row 2 equals the length of section 0, which is still a valid place to
                          // insert and puts A at the end. B is dropped with an error because its
                          // section is fixed.
                          p.insertViewModels(notes({"A", "B"}), {P{0, 2}, P{1, 0}});
                          return std::vector<P>{};
                      },
                      {{"p", "q", "A"}, {"x", "y", "z"}},
                      {"(0,2)"},
                      {},
                      {kAppendRefused}},
        SectionChange{"insertPastSectionEndLeftOut",
                      [](auto& p, auto&) {
                          // Section 0 has two rows, so row 5 lies past its end and that section's
                          // insert is refused. Row 3 in section 1 equals its length and goes
                          // ahead, so one bad section does not stop the others.
                          p.insertViewModels(notes({"A", "B"}), {P{0, 5}, P{1, 3}});
                          return std::vector<P>{};
                      },
                      {{"p", "q"}, {"x", "y", "z", "B"}},
                      {"(1,3)"},
                      {},
                      {"refused to insert rows into section 0"}},
        SectionChange{"removeFromFixedSectionLeftOut",
                      [](auto& p, auto& s) {
                          s[1]->mutableRows = false;
                          // The returned paths name only what was really removed; a caller cannot
                          // assume that each path it passed is among them.
                          return p.removeViewModelsAtIndexPaths({P{0, 0}, P{1, 2}});
                      },
                      {{"q"}, {"x", "y", "z"}},
                      {"(0,0)"},
                      {"(0,0)"},
                      {kRemoveRefused}},
        SectionChange{"removeMissingRowLeftOut",
                      [](auto& p, auto&) {
                          // Row 3 equals the length of section 1. That is a valid place to insert
                          // but not a row to remove, since the last one there is 2.
                          return p.removeViewModelsAtIndexPaths({P{0, 1}, P{1, 3}});
                      },
                      {{"p"}, {"x", "y", "z"}},
                      {"(0,1)"},
                      {"(0,1)"},
                      {"refused to remove rows of section 1"}},
        SectionChange{"reloadSectionKeepsTheList",
                      [](auto& p, auto& s) {
                          // The rows are swapped directly on the section view model, behind the
                          // proxy's back. The reload then makes the table read them again, and its
                          // count for section 0 falls from 2 to 1.
                          s[0]->rows = notes({"r"});
                          p.reloadViewModelsAtSection(uint64_t(0));
                          return std::vector<P>{};
                      },
                      {{"r"}, {"x", "y", "z"}},
                      {"s0"},
                      {},
                      {}}),
    [](const auto& info) { return info.param.name; });

struct HeaderHeightCase {
    std::string name;
    bool hasHeader;
    // Not used when hasHeader is false, as no header view model is made then.
    std::optional<CGFloat> viewHeight;
    bool closure;
    CGFloat expected;
};

class HeaderHeights : public SectionProxy,
                      public ::testing::WithParamInterface<HeaderHeightCase> {};

TEST_P(HeaderHeights, FollowTheFirstRuleThatApplies) {
    const HeaderHeightCase& c = GetParam();
    auto s = section({"a"});
    if (c.hasHeader) s->headerViewModel = NoteHeaderViewModel::make("H", c.viewHeight);
    start({s});
    if (c.closure) proxy->setHeightForHeader([](auto&, auto&, int64_t) { return CGFloat(50); });
    // The proxy is asked directly, so the closure set after start() counts without a reload of the
    // table.
    EXPECT_EQ(proxy->heightForHeaderInSection(*table, 0), c.expected);
    EXPECT_EQ(proxy->heightForFooterInSection(*table, 0), 0);  // no footer view model
}

// The rules in order: no header view model gives 0 even with a closure; then the closure's 50 wins
// over the view model's 30; then a height above zero is taken as it is; what remains is measured
// by sizeThatFits, giving 33.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderHeights,
    ::testing::Values(HeaderHeightCase{"noHeaderEvenWithClosure", false, {}, true, 0},
                      HeaderHeightCase{"closureBeforeViewHeight", true, 30, true, 50},
                      HeaderHeightCase{"viewHeight", true, 30, false, 30},
                      HeaderHeightCase{"zeroIsMeasured", true, 0, false, 33},
                      HeaderHeightCase{"noAnswerIsMeasured", true, std::nullopt, false, 33}),
    [](const auto& info) { return info.param.name; });

TEST_F(SectionProxy, HeaderAndFooterViewsGetTheirViewModelsTheirOwnWay) {
    auto s0 = section({"a"});
    s0->headerViewModel = NoteHeaderViewModel::make("Header");
    s0->footerViewModel = NoteHeaderViewModel::make("Footer");
    auto s1 = section({"b"});
    // This view model carries nothing but an identifier, which is enough to bring up the footer
    // class registered as "SectionOnly".
    s1->footerViewModel = VSAReuseViewViewModelImpl::viewModel("SectionOnly");
    start({s0, s1});
    EXPECT_EQ(proxy->headerViewModelForSection(0), s0->headerViewModel);
    EXPECT_EQ(proxy->footerViewModelForSection(0), s0->footerViewModel);
    EXPECT_EQ(proxy->headerViewModelForSection(1), nullptr);
    // The cast gives null if the table shows no view or one of another class, hence the checks
    // before the views are used.
    auto header = std::dynamic_pointer_cast<NoteHeader>(table->headerViewForSection(0));
    auto footer = std::dynamic_pointer_cast<NoteHeader>(table->footerViewForSection(0));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(footer, nullptr);
    // A header takes the form with the section; a footer only the plain one.
    EXPECT_EQ(header->told, (std::vector<std::string>{"section 0"}));
    EXPECT_EQ(footer->told, (std::vector<std::string>{"plain"}));
    auto sectionOnly = std::dynamic_pointer_cast<SectionOnlyFooter>(table->footerViewForSection(1));
    ASSERT_NE(sectionOnly, nullptr);
    // The view was made and shown, yet its setter did not run: the proxy does not fall back to the
    // form with a section for a footer.
    EXPECT_EQ(sectionOnly->told, 0);
}

// A tap on a header reports the section it shows at the time of the tap,
// also after a section was inserted before it.
TEST_F(SectionProxy, HeaderTapsReportTheSectionShownNow) {
    VMs sections;
    for (const char* t : {"甲", "乙", "丙"}) {
        auto s = section({"r"});
        s->headerViewModel = NoteHeaderViewModel::make(t);
        s->footerViewModel = NoteHeaderViewModel::make(std::string(t) + " footer");
        sections.push_back(s);
    }
    start(sections);
    std::vector<std::string> heard;
    // Builds one closure per kind of view. The kind is copied into it and the list is shared by
    // reference, so header and footer reports land in one list in the order of the taps.
    auto listen = [&heard](const char* kind) {
        return [&heard, kind](VSATableViewProxy&, const Ref<UIView>& view, int64_t section,
                              const std::any& component) {
            auto h = std::dynamic_pointer_cast<NoteHeader>(view);
            heard.push_back(std::string(kind) + " " + std::to_string(section) + " " +
                            h->textLabel()->text() + " " + std::any_cast<std::string>(component));
        };
    };
    proxy->setDidSelectHeaderView(listen("header"));
    proxy->setDidSelectFooterView(listen("footer"));
    ASSERT_TRUE(automation::tap(table->headerViewForSection(2)));
    ASSERT_TRUE(automation::tap(table->footerViewForSection(1)));
    auto first = section({"r"});
    first->headerViewModel = NoteHeaderViewModel::make("新");
    // Moves 丙 from section 2 to section 3 while its view model stays the same.
    proxy->insertViewModels(VMs{first}, std::vector<uint64_t>{0});
    // The layout has to run before the next tap so that the table has put the moved headers in
    // their new places.
    layout();
    // The header was told section 2 when it was first shown. The expected 3 means the number must
    // be worked out at the tap, not taken from what the view was given earlier.
    ASSERT_TRUE(automation::tap(table->headerViewForSection(3)));
    EXPECT_EQ(heard, (std::vector<std::string>{"header 2 丙 header-footer-select-event",
                                               "footer 1 乙 footer header-footer-select-event",
                                               "header 3 丙 header-footer-select-event"}));
}

// In a table that keeps its headers from floating they scroll away with
// their rows.
TEST_F(SectionProxy, NonFloatingTableLetsHeadersScrollAway) {
    VMs sections;
    for (int i = 0; i < 4; ++i) {
        auto s = NoteSectionViewModel::make({});
        for (int r = 0; r < 8; ++r)
            s->rows.push_back(
                NoteViewModel::make("第 " + std::to_string(i) + " 组 " + std::to_string(r)));
        s->headerViewModel = NoteHeaderViewModel::make("分组 " + std::to_string(i));
        sections.push_back(s);
    }
    // The table class is the one thing that differs from the other tests here; the sections and
    // the proxy are of the usual kind.
    start<VSATableView>(sections);
    // Goes well past the first header, which is 30 high. A floating header would stay pinned to
    // the top edge while rows of its section are in view, and the lookup below would still find
    // it.
    table->setContentOffset(CGPointMake(0, 100));
    layout();
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    // Checks that the picture can be written, not what it shows.
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("tableproxy-sections.png")));
}

}  // namespace
