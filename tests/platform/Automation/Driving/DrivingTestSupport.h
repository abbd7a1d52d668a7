#pragma once
// Fixture of the automation driver tests: a key window of 320×480 on the
// virtual clock with the renderer installed and the repository's resources
// (so text finds the pinned fonts), views made in one call, and a view
// that takes typed text and logs every key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace drivingtest {

// Takes typed text: "insert:<text>" and "delete" in `keys`, the text so far
// in `text`.
class KeyInputView : public UIView, public UIKeyInput {
    PF_CLASS(KeyInputView, UIView)
  public:
    std::vector<std::string> keys;
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override {
        keys.push_back("insert:" + t);
        text += t;
    }
    void deleteBackward() override {
        keys.push_back("delete");
        // Whole code points: enough for the texts these tests type.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty()) text.pop_back();
    }
};

class DrivingTest : public ::testing::Test {
  protected:
    DrivingTest() {
        ::setenv("PHONECLIENT_RESOURCES",
                 (platform::testing::repositoryRoot() + "/resources").c_str(), 1);
        platform::render::install();
    }

    template <class T = UIView>
    Ref<T> add(const Ref<UIView>& parent, CGRect frame, const std::string& id = {}) {
        auto v = alloc<T>();
        v->initWithFrame(frame);
        if (!id.empty()) v->setAccessibilityIdentifier(id);
        parent->addSubview(v);
        return v;
    }
    Ref<UILabel> label(const Ref<UIView>& parent, CGRect frame, const std::string& text,
                       const std::string& id = {}) {
        auto l = add<UILabel>(parent, frame, id);
        l->setText(text);
        return l;
    }

    platform::testing::Harness harness;
    Ref<UIWindow> window = [] {
        auto w = alloc<UIWindow>();
        w->initWithFrame(CGRectMake(0, 0, 320, 480));
        w->makeKeyAndVisible();
        return w;
    }();
};

}  // namespace drivingtest
