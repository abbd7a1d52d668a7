#pragma once
// The information row: the settings row with a grey right-aligned detail
// text before the disclosure image, or, after BQframeChenga, the detail as
// a multi-line block below the title (the caller then gives the row a
// matching height).
#include <optional>
#include <string>

#include "modules/me/Views/ZVMeSettingCell.h"

class ZVInformationCell : public ZVMeSettingCell {
    PF_CLASS(ZVInformationCell, ZVMeSettingCell)
  public:
    static constexpr const char* kIdentifier = "ZVInformationCell";

    void withTitleString(const std::optional<std::string>& title,
                         const std::optional<std::string>& detail, bool hidden);
    void BQframeChenga();
    // Made on first access and added to the content view.
    const Ref<UILabel>& detelLabel();

  private:
    Ref<UILabel> detelLabel_;
};
