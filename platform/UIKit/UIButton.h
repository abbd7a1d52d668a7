#pragma once
// A control showing a title and an image over a background image, each
// given per control state. A state without its own value falls back: a
// combined state to Selected (a pressed selected button still looks
// selected), then to Disabled, then to Normal. The getters answer with
// that fallback applied; the "current" values are those of the present
// state, and the title label, image view and background image view show
// them from the moment the state changes.
//
// A system button draws its titles in its tintColor unless given colours,
// fades its content while highlighted and turns grey when disabled; its
// images take the tint unless made AlwaysOriginal. A custom button darkens its image while
// highlighted (adjustsImageWhenHighlighted) and lightens it while disabled
// (adjustsImageWhenDisabled) when those states have no image of their own.
//
// The size it asks for is the image beside the title plus contentEdgeInsets
// (image and title insets move content, they do not size the button).
// Every mutator belongs to the main thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Foundation/NSAttributedString.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

enum class UIButtonType : int64_t { Custom = 0, System = 1 };

class UIButton : public UIControl {
    PF_CLASS(UIButton, UIControl)
  public:
    UIButton() = default;
    // A custom button unless buttonWithType chose otherwise.
    void initWithFrame(CGRect frame) override;
    static Ref<UIButton> buttonWithType(UIButtonType type);
    UIButtonType buttonType() const { return type_; }

    // ---- Per-state content (nil removes the state's own value) ----
    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    // Wins over the plain title wherever one is found for the state.
    void setAttributedTitle(std::optional<NSAttributedString> title, UIControlState state);
    std::optional<NSAttributedString> attributedTitleForState(UIControlState state) const;
    void setTitleColor(std::optional<UIColor> color, UIControlState state);
    // Never nil: without colours set, the button type's own.
    UIColor titleColorForState(UIControlState state) const;
    void setImage(UIImageRef image, UIControlState state);
    UIImageRef imageForState(UIControlState state) const;
    void setBackgroundImage(UIImageRef image, UIControlState state);
    UIImageRef backgroundImageForState(UIControlState state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<NSAttributedString> currentAttributedTitle() const {
        return attributedTitleForState(state());
    }
    UIColor currentTitleColor() const { return titleColorForState(state()); }
    UIImageRef currentImage() const { return imageForState(state()); }
    UIImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // ---- Parts (their frames follow the content at once) ----
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    const Ref<UIImageView>& imageView() const { return imageView_; }

    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    const UIEdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(UIEdgeInsets insets);
    const UIEdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;
    void didMoveToSuperview() override;

  private:
    template <class T>
    using Table = std::map<uint64_t, T>;
    // The value for `state` after the fallbacks; `exact` tells whether it
    // was the state's own.
    template <class T>
    static const T* lookup(const Table<T>& table, UIControlState state, bool* exact = nullptr);

    // Puts the present state's values into the parts and places them.
    void updateContent();
    void placeContent();
    CGSize titleNaturalSize() const;
    CGSize imageNaturalSize() const;
    // The image (foreground) or background image shown now, with the
    // state's adjustment; `exact`: the state has its own.
    UIImageRef adjustedImage(const UIImageRef& image, bool exact, bool foreground) const;
    // The tint the image view gives a template image now; nil: inherited.
    std::optional<UIColor> imageTint() const;
    void contentSizeMayHaveChanged();

    UIButtonType type_ = UIButtonType::Custom;
    Table<std::string> titles_;
    Table<NSAttributedString> attributedTitles_;
    Table<UIColor> titleColors_;
    Table<UIImageRef> images_;
    Table<UIImageRef> backgroundImages_;

    Ref<UIImageView> backgroundView_;
    Ref<UIImageView> imageView_;
    Ref<UILabel> titleLabel_;

    UIEdgeInsets contentEdgeInsets_;
    UIEdgeInsets imageEdgeInsets_;
    UIEdgeInsets titleEdgeInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    // The intrinsic size last reported, to notice a font set on the label.
    std::optional<CGSize> reportedSize_;
};
