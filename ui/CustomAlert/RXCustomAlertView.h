#pragma once
// A self-drawn alert: a dimmed background with a white card holding an
// optional one-line title, an optional message, a hairline and one row of
// equally wide text buttons, laid out with constraints. Sizes are points as
// they stand (not scaled), except the card's side margins, one tenth of the
// screen width each. A tap reports (title, index) and leaves the alert up:
// the closure or the caller removes it with dismissSelf.
//
// Where the title is missing the message starts 15 points below the card's
// top, where the title would; without buttons the card ends at the
// hairline. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIView.h"

class UIButton;
class UILabel;

class RXCustomAlertView : public UIView {
    PF_CLASS(RXCustomAlertView, UIView)
  public:
    using ActionBlock = std::function<void(const std::string& title, uint64_t index)>;

    static constexpr CGFloat kCornerRadius = 2.5;
    static constexpr CGFloat kTopInset = 15;
    static constexpr CGFloat kGap = 12.5;
    static constexpr CGFloat kSideInset = 15;
    static constexpr CGFloat kSeparatorHeight = 0.5;
    static constexpr CGFloat kButtonHeight = 39;
    static constexpr CGFloat kDividerWidth = 0.5;
    static constexpr CGFloat kMessageLineSpacing = 5;

    RXCustomAlertView() = default;
    // Builds everything from the three values; changing them later does not
    // rebuild the view. A missing or empty title and message give only the
    // dimmed background.
    RXCustomAlertView& initWithTitle(std::optional<std::string> title,
                                     std::optional<std::string> message,
                                     std::vector<std::string> actions);

    // Full screen over the key window's root tab bar controller, in front of
    // everything in it. Under any other root nothing is shown.
    void show();
    void actionClicked(uint64_t index, const std::string& title);
    void dismissSelf();
    void layoutSubviews() override;

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::vector<std::string>& actionTitles() const { return actionTitles_; }
    const Ref<UIView>& bgView() const { return bgView_; }
    const Ref<UIView>& contentView() const { return contentView_; }
    const ActionBlock& actionBlock() const { return actionBlock_; }
    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }
    // The buttons, in the order of their titles.
    const std::vector<Ref<UIButton>>& actionButtons() const { return buttons_; }

  private:
    void initializeSubViews();
    void initializeBGView();
    void initializeContentView();
    void initializeContentComponentsView();
    void initializeActions(const Ref<UIView>& separator);
    void configureContentViewCorner();
    void buttonTapped(UIButton* sender);
    Ref<UIView> selfView();

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::vector<std::string> actionTitles_;
    Ref<UIView> bgView_;
    Ref<UIView> contentView_;
    ActionBlock actionBlock_;
    std::vector<Ref<UIButton>> buttons_;
};
