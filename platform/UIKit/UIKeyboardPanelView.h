#pragma once
// The standard keyboard's keys: a grey panel with rows of labelled keys in
// three sets (letters, digits with common punctuation, more symbols), a
// shift key for capitals, backspace, space and a return key named after the
// first responder's return key type. A key types into the first responder
// (UIKeyInput) when the finger lifts on it; the key under the finger shows
// pressed. Shift holds for one letter.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UIKit/UIView.h"

class UIKeyboardPanelView : public UIView {
    PF_CLASS(UIKeyboardPanelView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    enum class KeySet { Letters, Numbers, Symbols };
    enum class KeyKind { Character, Shift, Delete, Switch, Space, Return };
    struct Key {
        // What it types, or for the other keys: "shift", "delete", "space",
        // "return" and the switches "123", "#+=", "ABC".
        std::string name;
        KeyKind kind = KeyKind::Character;
        CGRect frame{};                   // in the panel's coordinates
        KeySet target = KeySet::Letters;  // where a switch goes
    };

    UIKeyboardPanelView() = default;
    void initWithFrame(CGRect frame) override;
    void drawRect(CGRect rect) override;

    // The keys shown now.
    std::vector<Key> keys() const;
    std::optional<Key> keyNamed(std::string_view name) const;
    std::optional<Key> keyAt(CGPoint point) const;
    KeySet keySet() const { return set_; }
    bool isShifted() const { return shifted_; }
    // Back to small letters: a new responder starts there.
    void reset();
    // Does what lifting a finger on `key` does.
    void press(const Key& key);

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

  private:
    std::optional<Key> keyUnder(const std::vector<Ref<UITouch>>& touches);
    void setPressed(std::optional<std::string> name);

    KeySet set_ = KeySet::Letters;
    bool shifted_ = false;
    std::optional<std::string> pressed_;
};
