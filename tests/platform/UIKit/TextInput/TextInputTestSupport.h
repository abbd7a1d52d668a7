#pragma once
// Fixtures of the text input tests: a key window on the virtual clock (with
// the renderer's resources, so text finds the pinned fonts), a finger that
// waits by advancing that clock, a record of the keyboard's notifications
// with their times and userInfo, and a plain responder that takes typing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Core/Clock.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIWindow.h"
#include "platform/Render/RenderTestSupport.h"

namespace textinputtest {

using namespace rendertest;
using Log = std::shared_ptr<std::vector<std::string>>;

inline Log makeLog() {
    return std::make_shared<std::vector<std::string>>();
}

inline double nowSeconds() {
    return static_cast<double>(platform::clock().monotonicNs()) / 1e9;
}

template <class T>
Ref<T> makeView(CGRect frame) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    return v;
}

// One keyboard notification as an observer saw it.
struct KeyboardNote {
    std::string name;  // without the "UIKeyboard" prefix and "Notification" suffix
    double at = 0;     // seconds since the recorder started
    CGRect begin{};
    CGRect end{};
    double duration = 0;
    int curve = 0;
};

// Listens to every keyboard notification from its construction on.
class KeyboardRecorder {
  public:
    KeyboardRecorder() : start_(nowSeconds()) {
        for (const char* name :
             {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
              UIKeyboardWillHideNotification, UIKeyboardDidHideNotification,
              UIKeyboardWillChangeFrameNotification, UIKeyboardDidChangeFrameNotification})
            tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                name, nullptr, nullptr, [this](const NSNotification& n) { record(n); }));
    }
    const std::vector<KeyboardNote>& notes() const { return notes_; }
    // "WillShow@0", "DidShow@0.25", …
    std::vector<std::string> timeline() const {
        std::vector<std::string> out;
        for (const auto& n : notes_) {
            char at[32];
            std::snprintf(at, sizeof at, "%g", n.at);
            out.push_back(n.name + "@" + at);
        }
        return out;
    }
    void clear() {
        notes_.clear();
        start_ = nowSeconds();
    }

  private:
    void record(const NSNotification& n) {
        KeyboardNote note;
        note.name = n.name.substr(10, n.name.size() - 10 - 12);
        note.at = nowSeconds() - start_;
        note.begin = NSValueCGRectValue(n.userInfo[UIKeyboardFrameBeginUserInfoKey]).value();
        note.end = NSValueCGRectValue(n.userInfo[UIKeyboardFrameEndUserInfoKey]).value();
        note.duration = n.userInfo[UIKeyboardAnimationDurationUserInfoKey].get<double>();
        note.curve = n.userInfo[UIKeyboardAnimationCurveUserInfoKey].get<int>();
        notes_.push_back(note);
    }
    double start_;
    std::vector<KeyboardNote> notes_;
    std::vector<NotificationToken> tokens_;
};

// A responder that takes typing, with input views a test can swap.
class TypingResponder : public UIResponder, public UIKeyInput {
    PF_CLASS(TypingResponder, UIResponder)
  public:
    std::string text;
    Ref<UIView> customInput;
    Ref<UIView> accessory;

    bool canBecomeFirstResponder() const override { return true; }
    Ref<UIView> inputView() const override { return customInput; }
    Ref<UIView> inputAccessoryView() const override { return accessory; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
};

// A responder that takes no typing and brings no input view.
class PlainResponder : public UIResponder {
    PF_CLASS(PlainResponder, UIResponder)
  public:
    bool canBecomeFirstResponder() const override { return true; }
};

// "{location,length}"
inline std::string rangeText(NSRange r) {
    return "{" + std::to_string(r.location) + "," + std::to_string(r.length) + "}";
}

inline bool sameRect(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

inline std::string describe(CGRect r) {
    char s[96];
    std::snprintf(s, sizeof s, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width,
                  r.size.height);
    return s;
}

class TextInputTest : public RenderTest {
  protected:
    static Ref<UIWindow> makeKeyWindow() {
        auto w = alloc<UIWindow>();
        w->init();
        w->makeKeyAndVisible();
        return w;
    }
    static Ref<UIView> viewOfHeight(CGFloat height) {
        return makeView<UIView>(CGRectMake(0, 0, 100, height));
    }
    static void advance(double seconds) { platform::testing::advance(seconds); }

    Ref<UIWindow> window = makeKeyWindow();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
    Log log = makeLog();
};

}  // namespace textinputtest
