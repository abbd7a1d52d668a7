#pragma once
// Fixtures of the list-machinery tests: row view models that answer what a
// test sets, a cell that records what the proxy tells it, a section view
// model whose rows may or may not change, and a 375×667 window holding a
// table driven by a proxy.
#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "Automation/Gestures.h"
#include "Automation/TableAutomation.h"
#include "Core/NSAssertionHandler.h"
#include "Kits/CellHeightCache/CellHeightCache.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Vessa/VSATableViewProxy/VSASectionTableViewProxy.h"
#include "Vessa/VSATableViewProxy/VSATableViewCell.h"
#include "Vessa/VSATableViewProxy/VSATableViewHeaderFooterView.h"
#include "platform/Render/RenderTestSupport.h"

// A row view model whose answers a test sets; its class name gives the
// identifier "NoteCell". Unset optionals are questions it does not answer.
class NoteViewModel : public NSObject, public VSAReuseViewViewModel, public VSAViewModelHeights {
    PF_CLASS(NoteViewModel, NSObject)
  public:
    std::string title;
    std::optional<std::string> identifier;
    std::optional<CGFloat> height;
    std::optional<CGFloat> estimate;
    std::optional<CGFloat> ownViewHeight;

    std::optional<std::string> reuseIdentifier() const override { return identifier; }
    std::optional<CGFloat> cellHeight() const override { return height; }
    std::optional<CGFloat> estimateCellHeight() const override { return estimate; }
    std::optional<CGFloat> viewHeight() const override { return ownViewHeight; }

    static Ref<NoteViewModel> make(const std::string& title) {
        auto vm = alloc<NoteViewModel>();
        vm->title = title;
        return vm;
    }
};

// A row view model that answers nothing at all.
class PlainRowViewModel : public NSObject {
    PF_CLASS(PlainRowViewModel, NSObject)
};

inline std::string titleOf(const Ref<NSObject>& vm) {
    auto note = std::dynamic_pointer_cast<NoteViewModel>(vm);
    return note ? note->title : "?";
}

inline std::vector<std::string> titles(const std::vector<Ref<NSObject>>& list) {
    std::vector<std::string> out;
    for (const auto& vm : list) out.push_back(titleOf(vm));
    return out;
}

inline std::vector<Ref<NSObject>> notesOf(const std::vector<std::string>& names) {
    std::vector<Ref<NSObject>> out;
    for (const auto& n : names) out.push_back(NoteViewModel::make(n));
    return out;
}

inline std::vector<Ref<NSObject>> notes(std::initializer_list<const char*> names) {
    std::vector<Ref<NSObject>> out;
    for (const char* n : names) out.push_back(NoteViewModel::make(n));
    return out;
}

// Shows its view model's title and remembers what the proxy told it.
class NoteCell : public VSATableViewCell {
    PF_CLASS(NoteCell, VSATableViewCell)
  public:
    Ref<NSObject> shown;
    std::optional<std::pair<bool, bool>> flags;
    int viewModelsSet = 0;
    void setViewModel(const Ref<NSObject>& viewModel) override {
        shown = viewModel;
        ++viewModelsSet;
        textLabel()->setText(titleOf(viewModel));
    }
    void willDisplay(bool first, bool last) override { flags = std::make_pair(first, last); }
    CGSize sizeThatFits(CGSize size) const override { return CGSizeMake(size.width, 52); }
    // What a control inside the cell does when activated.
    void activate(const std::any& info) {
        if (auto click = clickComponent()) click(weakFrom(this).lock(), info);
    }
};

// A section whose rows may change in place or not.
class NoteSectionViewModel : public NSObject, public VSATableViewSectionViewModel {
    PF_CLASS(NoteSectionViewModel, NSObject)
  public:
    std::vector<Ref<NSObject>> rows;
    bool mutableRows = true;
    Ref<NSObject> headerViewModel;
    Ref<NSObject> footerViewModel;

    std::vector<Ref<NSObject>> cellViewModels() const override { return rows; }
    std::vector<Ref<NSObject>>* mutableCellViewModels() override {
        return mutableRows ? &rows : nullptr;
    }
    Ref<NSObject> header() const override { return headerViewModel; }
    Ref<NSObject> footer() const override { return footerViewModel; }

    static Ref<NoteSectionViewModel> make(std::initializer_list<const char*> names,
                                          bool mutableRows = true) {
        auto s = alloc<NoteSectionViewModel>();
        s->rows = notes(names);
        s->mutableRows = mutableRows;
        return s;
    }
};

inline std::string str(const NSIndexPath& p) {
    return "(" + std::to_string(p.section) + "," + std::to_string(p.row) + ")";
}

inline std::vector<std::string> strs(const std::vector<NSIndexPath>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(str(p));
    return out;
}

class ProxyTest : public rendertest::RenderTest {
  protected:
    ProxyTest() {
        window->init();
        window->makeKeyAndVisible();
    }

    // A table filling the window with NoteCell registered under "NoteCell".
    template <class Table = UITableView>
    Ref<Table> makeTable() {
        auto t = alloc<Table>();
        t->initWithFrame(window->bounds(), UITableViewStyle::Plain);
        t->registerClassForCellReuseIdentifier(NoteCell::classInfo(), "NoteCell");
        window->addSubview(t);
        table = t;
        return t;
    }
    void layout() { window->layoutIfNeeded(); }
    // Takes the recorded assertion failures, so the harness does not fail
    // the test for them.
    std::vector<std::string> takeAssertions() {
        std::vector<std::string> out;
        for (const auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }
    Ref<NoteCell> noteCell(const NSIndexPath& p) {
        return std::dynamic_pointer_cast<NoteCell>(table->cellForRowAtIndexPath(p));
    }
    std::vector<std::string> errors() { return logs.texts(kits::LogFlag::Error); }
    std::vector<std::string> warnings() { return logs.texts(kits::LogFlag::Warning); }
    CGPoint centreOfRow(const NSIndexPath& p) {
        const CGRect r = table->convertRectToView(table->rectForRowAtIndexPath(p), nullptr);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }

    kits::testing::LogCapture logs;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UITableView> table;
};
