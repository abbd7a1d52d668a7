/*
 * Runs the signature editing screen, from filling the text area to sending the new text.
 * pushFromVC stores the old note and the success callback before the push, because viewDidLoad
 * reads the note when it builds the views. While the user types, each change is first measured by
 * accepts and then shows or hides the prompt. A tap on the button sends one request, and its reply
 * either ends in the callback and the way back or leaves the editor open.
 */
#include "modules/me/Profile/ZVSignatureVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/me/Profile/ZVUpDataInforReuqest.h"
#include "modules/me/ZVMeReplies.h"
#include "modules/me/ZVMeScreens.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

// Needs the screen to be owned by a Ref already, since shared_from_this has nothing to share
// before that.
Ref<ZVSignatureVc> ZVSignatureVc::me() {
    return std::static_pointer_cast<ZVSignatureVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVSignatureVc> ZVSignatureVc::pushFromVC(const Ref<UIViewController>& from,
                                             const std::optional<std::string>& note,
                                             Block success) {
    auto screen = alloc<ZVSignatureVc>();
    screen->init();
    screen->setMyNote(note);
    screen->setBlock(std::move(success));
    // With no opener, or one outside a navigation stack, the screen is still built and returned
    // but not shown.
    if (auto navigation = from ? from->navigationController() : nullptr)
        navigation->pushViewController(screen, true);
    return screen;
}

void ZVSignatureVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const CGFloat W = zv::screenWidth();
    setTitle("设置个性签名");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    done_ = zvme::rightBarButton(*this, "完成");
    done_->addTarget(me(), &ZVSignatureVc::actiongClicked, UIControlEvents::TouchUpInside);

    auto caption = zvme::editorCaption(*view(), "个性签名");

    auto area = alloc<UIView>();
    area->initWithFrame(CGRectMake(0, CGRectGetMaxY(caption->frame()), W, s(253)));
    area->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(area);

    textFileld_ = alloc<UITextView>();
    textFileld_->initWithFrame(
        CGRectMake(s(15), 0, W - 2 * s(15), area->frame().size.height - s(10)));
    textFileld_->setFont(UIFont::systemFontOfSize(s(15)));
    textFileld_->setTextColor(ColorWithHexString("#424243"));
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextViewDelegate>(me()));
    area->addSubview(textFileld_);

    // The prompt sits where the first line of text starts.
    const UIEdgeInsets inset = textFileld_->textContainerInset();
    placeholder_ = alloc<UILabel>();
    placeholder_->initWithFrame(CGRectMake(textFileld_->frame().origin.x + inset.left + 5,
                                           inset.top, textFileld_->frame().size.width - 10, s(21)));
    placeholder_->setFont(UIFont::systemFontOfSize(s(15)));
    placeholder_->setTextColor(ColorWithHexString("#BBBBBB"));
    placeholder_->setText(kPrompt);
    // The label lies over the text view, so it must let touches through or a tap on the prompt
    // would not start editing.
    placeholder_->setUserInteractionEnabled(false);
    area->addSubview(placeholder_);

    if (myNote_ && !myNote_->empty()) textFileld_->setText(*myNote_);
    // Called once by hand so the prompt is right for the starting text, before any edit has
    // reported a change.
    showPlaceholder();
}

void ZVSignatureVc::showPlaceholder() {
    placeholder_->setHidden(!textFileld_->text().empty());
}

bool ZVSignatureVc::accepts(const std::string& current, NSRange range,
                            const std::string& inserted) {
    // NSRange counts UTF-16 units, so the lengths must too; byte counts of the string would not
    // match it. The replaced part is clamped to the text, which keeps the subtraction from
    // wrapping. With 28 units, a range at 26 of length 5 replaces only 2, so 4 new units give 30
    // and pass, while 5 give 31 and are refused.
    const uint64_t length = utf16Length(current);
    const uint64_t replaced =
        std::min<uint64_t>(range.length, length - std::min<uint64_t>(range.location, length));
    return length - replaced + utf16Length(inserted) <= kMaxUnits;
}

std::optional<bool> ZVSignatureVc::shouldChangeTextInRange(UITextView& textView, NSRange range,
                                                           const std::string& text) {
    return accepts(textView.text(), range, text);
}

void ZVSignatureVc::textViewDidChange(UITextView&) {
    showPlaceholder();
}

void ZVSignatureVc::actiongClicked() {
    const std::string note = textFileld_->text();
    // A false result is the case with nothing to send, despite how the helper's name reads.
    if (!handleStringIsNull(std::optional<std::string>(note))) {
        zvme::toast(kEmpty, view());
        return;
    }
    RXHUD::showLoadingOn(view());
    // One tap, one request.
    done_->setEnabled(false);
    auto request = alloc<ZVUpDataInforNoteReuqest>();
    const Weak<ZVSignatureVc> weakSelf = me();
    // The note is captured by value, so the opener hears the text that was sent even if the field
    // has changed since. A screen that is gone by then drops the reply.
    request->post(JsonValue{{"user_note", note}}, [weakSelf, note](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        // The inner steps capture by reference and must run before this reply handler returns. The
        // opener is told before the screen is popped.
        zvme::finishSave(*self, *self->done_, result, [&] {
            if (self->block_) self->block_(note);
            if (auto navigation = self->navigationController())
                navigation->popViewControllerAnimated(true);
        });
    });
}
