/*
 * Shows one text of a group and uses a single button for both editing and publishing.
 * actiongClicked opens the text for editing on one tap and sends it on the next, choosing the
 * request by myType. A notice goes straight to publish; an introduction first asks the server for
 * the group's details and then goes there too. publish alone reports a success through `block` and
 * returns to viewing. sending_ covers the whole chain, so one publication runs at a time.
 */
#include "modules/groups/Screens/ZVGroupTexViewVc.h"

#include "UIKit/UIBarButtonItem.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextView.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// These titles are also the state: editing() compares the button's title with kDone. They must
// stay different, and setEditingMode must remain the one place that sets them after the button is
// made.
constexpr const char* kEdit = "编辑";
constexpr const char* kDone = "完成";
}  // namespace

Ref<ZVGroupTexViewVc> ZVGroupTexViewVc::me() {
    return std::static_pointer_cast<ZVGroupTexViewVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVGroupTexViewVc> ZVGroupTexViewVc::pushFromVC(
    const Ref<UIViewController>& from, const Ref<ZVGroupDetailDataModel>& record, int64_t type,
    std::function<void(const std::string&)> success) {
    // The fields are set before the push because viewDidLoad picks the title and the text from
    // them. Without a navigation controller the screen is still returned, just not shown.
    auto vc = alloc<ZVGroupTexViewVc>();
    vc->init();
    vc->myType = type;
    vc->block = std::move(success);
    vc->myGroupMode = record;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVGroupTexViewVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const bool notice = myType == 1;
    const CGFloat W = zv::screenWidth();
    navigationItem()->setTitle(notice ? "群公告" : "群介绍");
    view()->setBackgroundColor(UIColor::whiteColor());

    button_ = UIButton::buttonWithType(UIButtonType::System);
    button_->setTitle(kEdit, UIControlState::Normal);
    button_->sizeToFit();
    button_->addTarget(me(), &ZVGroupTexViewVc::actiongClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(button_);
    navigationItem()->setRightBarButtonItem(item);

    textView_ = alloc<UITextView>();
    textView_->initWithFrame(CGRectMake(s(15), s(5), W - s(30), zvfriends::listHeight() - s(40)));
    textView_->setFont(UIFont::systemFontOfSize(s(16)));
    textView_->setTextColor(ColorWithHexString("#333333"));
    std::string text;
    if (myGroupMode)
        text = (notice ? myGroupMode->group_annc : myGroupMode->group_info).value_or("");
    // A missing record, a missing text and an empty one all lead to the placeholder. It is
    // remembered as a flag, not recognised by its wording, so a real notice that reads "发布公告"
    // still counts as text.
    placeholder_ = text.empty();
    textView_->setText(placeholder_ ? (notice ? "发布公告" : "发布介绍") : text);
    view()->addSubview(textView_);
    // Taken before any keyboard shows; fitAboveKeyboard starts from it each time, so repeated
    // notifications don't shrink the view step by step.
    fullHeight_ = textView_->frame().size.height;
    // Comes after both the button and the text view are made, as it uses them without a check.
    setEditingMode(false);

    // The text view fills the screen: while the keyboard shows, it ends
    // above the keyboard instead of the whole screen moving up out of sight.
    const Weak<ZVGroupTexViewVc> weakSelf = me();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        weakSelf, UIKeyboardWillShowNotification, nullptr, [weakSelf](const NSNotification& note) {
            auto self = weakSelf.lock();
            // A notification without a keyboard frame is ignored and the current height stays.
            if (!self || !note.userInfo.is_object() ||
                !note.userInfo.contains(UIKeyboardFrameEndUserInfoKey))
                return;
            if (auto end = NSValueCGRectValue(note.userInfo[UIKeyboardFrameEndUserInfoKey]))
                self->fitAboveKeyboard(*end);
        });
    center->addObserver(weakSelf, UIKeyboardWillHideNotification, nullptr,
                        [weakSelf](const NSNotification&) {
                            if (auto self = weakSelf.lock()) self->fitAboveKeyboard(std::nullopt);
                        });
}

ZVGroupTexViewVc::~ZVGroupTexViewVc() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ZVGroupTexViewVc::fitAboveKeyboard(std::optional<CGRect> keyboardInWindow) {
    if (!textView_) return;
    CGRect frame = textView_->frame();
    frame.size.height = fullHeight_;
    if (keyboardInWindow && textView_->window()) {
        // Converting to a null view gives window coordinates, the ones the keyboard's frame is
        // taken in.
        const CGRect mine = textView_->convertRectToView(textView_->bounds(), nullptr);
        // With s(10) as 10, a text view starting at 70 and a keyboard at 400 leave 400 - 10 - 70 =
        // 320, which replaces a full height of 500.
        const CGFloat room = keyboardInWindow->origin.y - s(10) - mine.origin.y;
        // Room of zero or less, or more than the full height, is not used; the view then keeps its
        // full height.
        if (room > 0 && room < fullHeight_) frame.size.height = room;
    }
    textView_->setFrame(frame);
}

// False as well before viewDidLoad, while there is no button.
bool ZVGroupTexViewVc::editing() const {
    return button_ && button_->titleForState(UIControlState::Normal) == kDone;
}

void ZVGroupTexViewVc::setEditingMode(bool editing) {
    button_->setTitle(editing ? kDone : kEdit, UIControlState::Normal);
    button_->sizeToFit();
    // Viewing takes no touches at all: no editing, scrolling or selection.
    textView_->setEditable(editing);
    textView_->setUserInteractionEnabled(editing);
    // Comes after setEditable, since the keyboard opens only for an editable text view; resigning
    // on the way back closes it.
    if (editing)
        textView_->becomeFirstResponder();
    else
        textView_->resignFirstResponder();
}

void ZVGroupTexViewVc::actiongClicked() {
    if (!editing()) {
        // The placeholder is a prompt, not a text to publish.
        if (placeholder_) {
            textView_->setText("");
            // Cleared for good, so a later "编辑" keeps what was typed or published.
            placeholder_ = false;
        }
        setEditingMode(true);
        return;
    }
    // The button still reads "完成" while a request is out, because viewing returns only after a
    // success; this drops further taps.
    if (sending_) return;
    const std::string text = textView_->text();
    if (text.empty()) {
        zvfriends::toast("编辑的数据不能为空", view());
        return;
    }
    if (myType == 1)
        toGroupAnnc(text);
    else
        toGroupInfor(text);
}

void ZVGroupTexViewVc::toGroupAnnc(const std::string& text) {
    const std::string groupId = myGroupMode ? myGroupMode->group_id.value_or("") : "";
    // The text is passed a second time for `block`, since publish does not read it out of the
    // parameters.
    publish(alloc<ZVGroupANNCUpdateReuqest>(), JsonValue{{"group_id", groupId}, {"content", text}},
            text);
}

void ZVGroupTexViewVc::toGroupInfor(const std::string& text) {
    const std::string groupId = myGroupMode ? myGroupMode->group_id.value_or("") : "";
    const std::string held = myGroupMode ? myGroupMode->group_name.value_or("") : "";
    // Set already for the name lookup, so a tap between the two requests starts nothing.
    sending_ = true;
    const Weak<ZVGroupTexViewVc> weakSelf = me();
    // The update carries the name too: take the server's current one.
    alloc<ZVGroupDetailDataReuqest>()->post(
        JsonValue{{"group_id", groupId}},
        [weakSelf, groupId, held, text](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto current = zvfriends::replyOf<ZVGroupDetailDataModel>(result);
            // If the opener holds "A" and the server answers "B", "B" goes out; if the lookup
            // fails or brings no name, "A" does.
            const std::string name =
                zvfriends::succeeded(current) && current->group_name ? *current->group_name : held;
            // Must be cleared before the next call: publish returns at once while sending_ is set,
            // and the introduction would never go out.
            self->sending_ = false;
            self->publish(
                alloc<ZVGroupInforUpdateReuqest>(),
                JsonValue{{"group_id", groupId}, {"group_info", text}, {"group_name", name}}, text);
        });
}

void ZVGroupTexViewVc::publish(const Ref<RXJSONPostReuqest>& request, const JsonValue& params,
                               const std::string& text) {
    if (sending_) return;
    sending_ = true;
    const Weak<ZVGroupTexViewVc> weakSelf = me();
    request->post(params, [weakSelf, text](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        // Cleared for both outcomes, so a refused text can be sent again.
        self->sending_ = false;
        auto reply = zvfriends::replyOf<RXJSONResponse>(result);
        if (!zvfriends::succeeded(reply)) {
            // Still editing, the text as typed.
            zvfriends::showFailure(result, reply, self->view());
            return;
        }
        // Hands over the text that was sent, not the view's present one, which could still be
        // edited while the request was out.
        if (self->block) self->block(text);
        self->setEditingMode(false);
    });
}
