#pragma once
// The vocabulary of view-model driven lists: what a list asks of the view
// models a screen hands it, and what it tells the views that show them.
//
// View models are plain objects (Ref<NSObject>) of the screen's making. A
// protocol here is an interface a view model or view may also derive from;
// a list asks an object only what it answers (a dynamic cast), so a view
// model that derives from none of them is still a valid row.
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "UIKit/Graphics/UIGeometry.h"

class UIView;

// ---- View models ----

class VSAViewModel {
  public:
    virtual ~VSAViewModel() = default;
    // The record the view model wraps; nothing in the list machinery reads
    // it. Empty: the view model does not answer.
    virtual std::optional<Ref<NSObject>> model() const { return std::nullopt; }
};

class VSAReuseViewViewModel : public VSAViewModel {
  public:
    // The identifier of the view that shows this view model. Empty optional:
    // not answered, the identifier then comes from the class name. An
    // answered empty string is "no identifier" (nothing is derived then).
    virtual std::optional<std::string> reuseIdentifier() const { return std::nullopt; }
};

// Header and footer view models are asked only what a reuse view model is.
using VSATableViewHeaderFooterViewViewModel = VSAReuseViewViewModel;

// Heights a row, header or footer view model may give, in points. Empty:
// not answered. A given height counts only when its magnitude is above the
// smallest normal double (vsa_heightCounts); 0 means "no height".
class VSAViewModelHeights {
  public:
    virtual ~VSAViewModelHeights() = default;
    virtual std::optional<CGFloat> cellHeight() const { return std::nullopt; }
    virtual std::optional<CGFloat> estimateCellHeight() const { return std::nullopt; }
    // Headers and footers.
    virtual std::optional<CGFloat> viewHeight() const { return std::nullopt; }
};

// One section of a sectioned list.
class VSATableViewSectionViewModel {
  public:
    virtual ~VSATableViewSectionViewModel() = default;
    // The rows, in order.
    virtual std::vector<Ref<NSObject>> cellViewModels() const = 0;
    // The same list when it may be changed in place, else nullptr: a list
    // that cannot change refuses row changes (they are logged and left out).
    virtual std::vector<Ref<NSObject>>* mutableCellViewModels() { return nullptr; }
    // Nothing: no header (footer).
    virtual Ref<NSObject> header() const { return nullptr; }
    virtual Ref<NSObject> footer() const { return nullptr; }
};

// ---- Views ----

// What a view reports when something in it is activated: the view (or
// part) first, then what happened (the header/footer view passes the text
// "header-footer-select-event", the multi-item cell the NSIndexPath of the
// chosen item).
using VSAClickComponent = std::function<void(const Ref<UIView>& view, const std::any& info)>;

class VSASupportViewModel {
  public:
    virtual ~VSASupportViewModel() = default;
    virtual void setViewModel(const Ref<NSObject>& viewModel) = 0;
};

class VSASupportViewModelAndSection {
  public:
    virtual ~VSASupportViewModelAndSection() = default;
    virtual void setViewModel(const Ref<NSObject>& viewModel, int64_t section) = 0;
};

class VSASupportUpdateSeparator {
  public:
    virtual ~VSASupportUpdateSeparator() = default;
    virtual void willDisplay(bool isFirstCell, bool isLastCell) = 0;
};

// A view that takes a click closure (the base cells and header/footer views).
class VSASupportClickComponent {
  public:
    virtual ~VSASupportClickComponent() = default;
    virtual const VSAClickComponent& clickComponent() const = 0;
    virtual void setClickComponent(VSAClickComponent clickComponent) = 0;
};

// The text the interactable header/footer view reports a tap with.
inline constexpr const char* kVSAHeaderFooterSelectEvent = "header-footer-select-event";

// Whether a height read from a view model counts: its magnitude is above
// the smallest normal positive double.
bool vsa_heightCounts(CGFloat height);
