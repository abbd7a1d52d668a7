#pragma once
// The modal prompt box: a full-screen dim with a white card holding a
// title and/or a short text and one or two text buttons, or a one-line text
// field with "取消" and "确定". The caller builds it with one of the six
// initialisers, adds it to the application's first window and sets a
// closure. A tap hands the closure "0" (left button) or "1" (right or only
// button), or the entered text, and then the box removes itself.
//
// Every length is a design size for a 375-point screen, scaled by W / 375
// with W read when the box is built; the 1-point lines and borders, the 1
// point taken off each button of a two-button row and the measured title
// height are not scaled. A title so long that the card would pass the
// screen caps the card at the screen height minus 40 and scrolls instead.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class ZVShowBoxView : public UIView {
    PF_CLASS(ZVShowBoxView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;

    static constexpr const char* kLeft = "0";
    static constexpr const char* kRight = "1";
    static constexpr const char* kNoticeTitle = "温馨提示";
    static constexpr const char* kReplyTitle = "回复";
    static constexpr const char* kFriendAccepted = "你的好友请求已经被通过，现在就能和他聊天啦";
    static constexpr const char* kCancel = "取消";
    static constexpr const char* kConfirm = "确定";
    static constexpr const char* kEmptyInput = "输入的内容不能为空";
    static constexpr double kEmptyInputToastDuration = 2;
    // The card never reaches closer than this to the screen's height.
    static constexpr CGFloat kScreenClearance = 40;

    // Title measured at 18; buttons left "0" and right "1".
    void initWithTitle(const std::optional<std::string>& title,
                       const std::optional<std::string>& left,
                       const std::optional<std::string>& right);
    // "温馨提示" over the detail; buttons left "0" and right "1".
    void initWithDetail(const std::optional<std::string>& detail,
                        const std::optional<std::string>& left,
                        const std::optional<std::string>& right);
    // Title measured at 17; one button, "1".
    void initWithTitle(const std::optional<std::string>& title,
                       const std::optional<std::string>& button);
    // One-line title and detail; one button, "1".
    void initWithtitle(const std::optional<std::string>& title,
                       const std::optional<std::string>& detail,
                       const std::optional<std::string>& button);
    // "回复" over the fixed friend-accepted text; buttons left "0", right "1".
    void initWithDetailleft(const std::optional<std::string>& left,
                            const std::optional<std::string>& right);
    // "回复" over a text field; "取消" reports "0" to block, "确定" the text
    // to textFilelBlock once something was typed.
    void initWithMsgTextFile();

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Block& textFilelBlock() const { return textFilelBlock_; }
    void setTextFilelBlock(Block block) { textFilelBlock_ = std::move(block); }
    // The text field of the text-field variant; nullptr in the others.
    const Ref<UITextField>& textFileld() const { return textFileld_; }

    // "0" to block, then the box leaves its superview.
    void leftAction();
    // "1" to block, then the box leaves its superview.
    void rightAction();
    // A typed text (spaces count) goes to textFilelBlock and closes the box;
    // an empty one shows a toast on the first window and keeps the box open.
    void textFilelAction();

  private:
    enum class Action { Left, Right, TextField };

    void beginBox();
    Ref<UIView> makeCard(CGFloat height);
    CGFloat scaled(CGFloat n) const;
    Ref<UIView> addLabel(const Ref<UIView>& card, CGRect frame,
                         const std::optional<std::string>& text, CGFloat fontSize,
                         const char* color, int64_t lines);
    // A measured title: a label of `labelHeight`, or, when the card had to
    // be capped, that label inside a scroll view `cut` points shorter.
    Ref<UIView> addMeasuredTitle(const Ref<UIView>& card, const std::optional<std::string>& title,
                                 CGFloat fontSize, CGFloat labelHeight, CGFloat cut);
    Ref<UIView> addSeparator(const Ref<UIView>& card, CGFloat y);
    void addTwoButtons(const Ref<UIView>& card, CGFloat top, const std::optional<std::string>& left,
                       const std::optional<std::string>& right, Action rightAction);
    void addOneButton(const Ref<UIView>& card, CGFloat top, const std::optional<std::string>& text);
    Ref<UIView> addButton(const Ref<UIView>& card, CGRect frame,
                          const std::optional<std::string>& text, const char* color, Action action);
    void finish(Action action, const std::string& value);

    Block block_;
    Block textFilelBlock_;
    Ref<UITextField> textFileld_;
    CGFloat screenWidth_ = 375;
    CGFloat screenHeight_ = 667;
};
