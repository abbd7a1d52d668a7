#pragma once
// The old action sheet: a title (may be empty), buttons and a cancel button,
// shown from a view and answering its delegate with the index of the
// button chosen (the other buttons from 0 in order, then the cancel
// button). Drawn and run by the alert controller's action-sheet style.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIAlertController.h"

class UIActionSheet;
class UIView;

class UIActionSheetDelegate {
  public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(UIActionSheet& actionSheet, int64_t buttonIndex) = 0;
};

class UIActionSheet : public NSObject {
    PF_CLASS(UIActionSheet, NSObject)
  public:
    void initWithTitle(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate,
                       std::optional<std::string> cancelButtonTitle,
                       std::vector<std::string> otherButtonTitles);

    // Presents the sheet over the view controller that shows `view`.
    // The owner keeps the sheet while it shows.
    void showInView(const Ref<UIView>& view);
    bool isVisible() const;

    int64_t numberOfButtons() const;
    std::string buttonTitleAtIndex(int64_t index) const;
    // The cancel button's index, or -1 without one.
    int64_t cancelButtonIndex() const { return cancelIndex_; }
    // Closes the sheet as if the button had been chosen.
    void dismissWithClickedButtonIndex(int64_t index, bool animated);
    // The alert controller that shows the sheet, once shown.
    const Ref<UIAlertController>& controller() const { return controller_; }

  private:
    std::string title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::vector<std::string> titles_;
    int64_t cancelIndex_ = -1;
    Ref<UIAlertController> controller_;
};
