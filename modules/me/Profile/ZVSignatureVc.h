#pragma once
// The signature editor: a text area of at most 30 UTF-16 units, counted on
// the text a change would leave. The prompt "输入新的个性签名" is a grey
// placeholder shown only while the text is empty. "完成" sends
// accountNoteUpdate; once the server took it, the opener hears the new text
// and the editor goes back. While the request runs the button takes no
// second tap.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"
#include "app/Base/ZVBasicVc.h"

class ZVSignatureVc : public ZVBasicVc, public UITextViewDelegate {
    PF_CLASS(ZVSignatureVc, ZVBasicVc)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr uint64_t kMaxUnits = 30;
    static constexpr const char* kPrompt = "输入新的个性签名";
    static constexpr const char* kEmpty = "签名不能为空!";

    static Ref<ZVSignatureVc> pushFromVC(const Ref<UIViewController>& from,
                                         const std::optional<std::string>& note, Block success);

    void viewDidLoad() override;
    void actiongClicked();
    // Whether replacing `range` of `current` with `inserted` keeps the text
    // within the cap.
    static bool accepts(const std::string& current, NSRange range, const std::string& inserted);

    std::optional<bool> shouldChangeTextInRange(UITextView& textView, NSRange range,
                                                const std::string& text) override;
    void textViewDidChange(UITextView& textView) override;

    const std::optional<std::string>& myNote() const { return myNote_; }
    void setMyNote(std::optional<std::string> note) { myNote_ = std::move(note); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UITextView>& textFileld() const { return textFileld_; }
    const Ref<UILabel>& placeholder() const { return placeholder_; }
    const Ref<UIButton>& doneButton() const { return done_; }

  private:
    Ref<ZVSignatureVc> me();
    void showPlaceholder();

    std::optional<std::string> myNote_;
    Block block_;
    Ref<UITextView> textFileld_;
    Ref<UILabel> placeholder_;
    Ref<UIButton> done_;
};
