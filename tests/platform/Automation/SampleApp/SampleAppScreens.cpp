/*
 * Builds a small messaging app: a tab bar over two navigation controllers, one with a conversation
 * list, the other with a plain text page. Selecting a row pushes a detail screen that carries its
 * own copy of the conversation and a weak link back to the list. Deleting from the table or from
 * the detail screen's alert ends in the same removal by number, which keeps the data and the
 * table's rows in step. The detail screen also presents a bottom sheet that acts as its own
 * transitioning delegate and supplies the presentation controller that places it and dims what
 * lies behind. Screens hand themselves out through shared_from_this, so they must already be held
 * by a shared pointer.
 */
#include "SampleAppScreens.h"

#include <algorithm>
#include <map>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"

namespace sampleapp {
namespace {

// Registration and dequeuing must use the same identifier, so both take it from here.
constexpr const char* kCellIdentifier = "conversation";
constexpr const char* kPreviewSentence = "周五下午三点在三楼会议室讨论新版本的发布计划。";

Ref<UIButton> button(const std::string& title, CGRect frame) {
    auto b = UIButton::buttonWithType(UIButtonType::System);
    b->setFrame(frame);
    b->setTitle(title, UIControlState::Normal);
    return b;
}

// The centred label of a screen or sheet.
Ref<UILabel> centredLabel(const std::string& text, CGRect frame) {
    auto label = alloc<UILabel>();
    label->initWithFrame(frame);
    label->setTextAlignment(NSTextAlignment::Center);
    label->setText(text);
    return label;
}

}  // namespace

// Made from the number alone, so a number gives the same conversation each time. Number 0 gets one
// sentence, 3 gets four and 4 is back to one, which gives neighbouring rows different heights.
Conversation conversationNumbered(int64_t number) {
    Conversation c;
    c.number = number;
    c.title = "会话 " + std::to_string(number);
    // One to four sentences: one to three lines on a phone's width.
    for (int64_t i = 0, n = number % 4 + 1; i < n; ++i) c.preview += kPreviewSentence;
    return c;
}

// ---- ConversationCell ----

void ConversationCell::initWithStyle(UITableViewCellStyle style, const std::string& id) {
    UITableViewCell::initWithStyle(style, id);
    title_ = alloc<UILabel>();
    title_->init();
    title_->setFont(UIFont::systemFontOfSize(17, UIFontWeightSemibold));
    // Without this, constraints made from the label's autoresizing mask would clash with the ones
    // activated below.
    title_->setTranslatesAutoresizingMaskIntoConstraints(false);
    preview_ = alloc<UILabel>();
    preview_->init();
    preview_->setFont(UIFont::systemFontOfSize(14));
    preview_->setTextColor(UIColor::grayColor());
    // Zero means no limit on lines, so a long preview wraps and makes the cell taller instead of
    // being cut off.
    preview_->setNumberOfLines(0);
    preview_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The labels must be in the content view before the constraints are made, because "|" in the
    // formats stands for their superview.
    contentView()->addSubview(title_);
    contentView()->addSubview(preview_);
    const std::map<std::string, Ref<UIView>> views{{"t", title_}, {"p", preview_}};
    // The vertical format runs unbroken from top edge to bottom edge, so the labels decide the
    // cell's height: 10 + title + 4 + preview + 10. The table's automatic row height depends on
    // that chain.
    for (const char* format : {"H:|-15-[t]-15-|", "H:|-15-[p]-15-|", "V:|-10-[t]-4-[p]-10-|"})
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

// ---- TextScreen ----

void TextScreen::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    // The text is read once, when the view loads, so it has to be set before then; a later change
    // would not reach the label.
    view()->addSubview(
        centredLabel(text, CGRectMake(20, 200, view()->bounds().size.width - 40, 30)));
}

// ---- ConversationListScreen ----

void ConversationListScreen::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The rows are filled in before the table gets its data source, so its first questions already
    // find them.
    conversations_.reserve(kConversationCount);
    for (int64_t i = 0; i < kConversationCount; ++i)
        conversations_.push_back(conversationNumbered(i));

    table_ = alloc<UITableView>();
    table_->initWithFrame(view()->bounds());
    table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table_->registerClassForCellReuseIdentifier(ConversationCell::classInfo(), kCellIdentifier);
    // Rows take their height from the cell's constraints; the estimate stands in for rows not yet
    // measured.
    table_->setRowHeight(UITableViewAutomaticDimension);
    table_->setEstimatedRowHeight(70);
    // shared_from_this gives a pointer to a base class, so it is cast to NSObject and then down to
    // this class.
    const auto self = std::static_pointer_cast<ConversationListScreen>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // The table gets weak pointers: this screen owns the table, and strong ones back would keep
    // both alive for good.
    table_->setDataSource(Weak<UITableViewDataSource>(self));
    table_->setDelegate(Weak<UITableViewDelegate>(self));
    view()->addSubview(table_);
}

void ConversationListScreen::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Coming back from a conversation leaves no row selected.
    if (auto selected = table_->indexPathForSelectedRow())
        table_->deselectRowAtIndexPath(*selected, animated);
}

// Looks the conversation up by number because rows shift: once number 0 is gone, number 5 sits in
// row 4. Returns false, leaving the table alone, when the number is no longer there.
bool ConversationListScreen::removeConversation(int64_t number) {
    const auto it = std::find_if(conversations_.begin(), conversations_.end(),
                                 [&](const Conversation& c) { return c.number == number; });
    if (it == conversations_.end()) return false;
    // The row is worked out before the erase, which makes the iterator invalid.
    const NSIndexPath path{0, int64_t(it - conversations_.begin())};
    // The data changes first: the table checks its row count against the data source when rows are
    // deleted, and the two must agree.
    conversations_.erase(it);
    table_->deleteRowsAtIndexPaths({path}, UITableViewRowAnimation::Automatic);
    return true;
}

int64_t ConversationListScreen::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(conversations_.size());
}

Ref<UITableViewCell> ConversationListScreen::cellForRowAtIndexPath(UITableView& table,
                                                                   const NSIndexPath& indexPath) {
    // The cast is unchecked and holds because viewDidLoad registered ConversationCell under this
    // identifier.
    auto cell = std::static_pointer_cast<ConversationCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    const Conversation& c = conversations_[size_t(indexPath.row)];
    // Cells are reused, so both labels are set each time; otherwise a row could show another
    // conversation's text.
    cell->titleLabel()->setText(c.title);
    cell->previewLabel()->setText(c.preview);
    return cell;
}

void ConversationListScreen::commitEditingStyle(UITableView&, UITableViewCellEditingStyle style,
                                                const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete) return;
    // A path outside the current rows is ignored rather than used as an index.
    if (indexPath.row < 0 || indexPath.row >= int64_t(conversations_.size())) return;
    removeConversation(conversations_[size_t(indexPath.row)].number);
}

void ConversationListScreen::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= int64_t(conversations_.size())) return;
    auto detail = alloc<ConversationDetailScreen>();
    detail->init();
    // Set before the push, because the detail screen's viewDidLoad reads it. Being a copy, it
    // stays valid after the list erases its own entry.
    detail->conversation = conversations_[size_t(indexPath.row)];
    detail->setTitle(detail->conversation.title);
    detail->list = std::static_pointer_cast<ConversationListScreen>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    navigationController()->pushViewController(detail, true);
}

std::optional<std::string>
ConversationListScreen::titleForDeleteConfirmationButtonForRowAtIndexPath(UITableView&,
                                                                          const NSIndexPath&) {
    return "删除";
}

// ---- ConversationDetailScreen ----

void ConversationDetailScreen::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    // The frames below are fixed from the width at load time: at 320 points the preview is 280
    // wide and the buttons 160.
    const CGFloat width = view()->bounds().size.width;
    auto preview = alloc<UILabel>();
    preview->initWithFrame(CGRectMake(20, 40, width - 40, 120));
    preview->setNumberOfLines(0);
    preview->setText(conversation.preview);
    view()->addSubview(preview);

    const auto self = std::static_pointer_cast<ConversationDetailScreen>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    auto remove = button("删除聊天记录", CGRectMake(80, 200, width - 160, 44));
    remove->setTitleColor(UIColor::systemRedColor(), UIControlState::Normal);
    remove->addTarget(self, &ConversationDetailScreen::askToDelete, UIControlEvents::TouchUpInside);
    view()->addSubview(remove);
    auto more = button("更多操作", CGRectMake(80, 260, width - 160, 44));
    more->addTarget(self, &ConversationDetailScreen::showActions, UIControlEvents::TouchUpInside);
    view()->addSubview(more);
}

// Nothing is deleted here. The alert only asks, and the removal happens in the handler of its
// destructive action.
void ConversationDetailScreen::askToDelete() {
    auto alert = UIAlertController::alertControllerWithTitle("删除聊天记录", "删除后将不可恢复",
                                                             UIAlertControllerStyle::Alert);
    // Has no handler, so choosing it changes nothing.
    alert->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::Cancel));
    // Weak: the alert must not keep this screen alive once it is popped.
    const Weak<ConversationDetailScreen> weakSelf =
        std::static_pointer_cast<ConversationDetailScreen>(
            std::static_pointer_cast<NSObject>(shared_from_this()));
    alert->addAction(UIAlertAction::actionWithTitle(
        "确定", UIAlertActionStyle::Destructive, [weakSelf](const Ref<UIAlertAction>&) {
            const auto self = weakSelf.lock();
            if (!self) return;
            // The row goes before the pop, so the list is already up to date when it comes back
            // into view. If the list is gone, the screen still pops.
            if (const auto list = self->list.lock())
                list->removeConversation(self->conversation.number);
            if (const auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
        }));
    presentViewController(alert, true);
}

void ConversationDetailScreen::showActions() {
    // The sheet chooses its style and transitioning delegate in its own init, so presenting it
    // takes nothing more.
    auto sheet = alloc<ActionSheetScreen>();
    sheet->init();
    presentViewController(sheet, true);
}

// ---- BottomSheetPresentationController ----

CGRect BottomSheetPresentationController::frameOfPresentedViewInContainerView() const {
    // Full width and resting on the bottom edge: in a container 480 high, the top is at 480 -
    // kSheetHeight.
    const CGRect b = containerView()->bounds();
    return CGRectMake(0, b.size.height - kSheetHeight, b.size.width, kSheetHeight);
}

void BottomSheetPresentationController::presentationTransitionWillBegin() {
    dimming_ = alloc<UIView>();
    dimming_->initWithFrame(containerView()->bounds());
    dimming_->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.4));
    // Index 0 puts the dimming view behind everything else in the container, so it never covers
    // the sheet.
    containerView()->insertSubviewAtIndex(dimming_, 0);
}

void BottomSheetPresentationController::dismissalTransitionDidEnd(bool completed) {
    // A dismissal that was called off leaves the sheet up, so the dimming has to stay as well.
    if (!completed || !dimming_) return;
    dimming_->removeFromSuperview();
    dimming_ = nullptr;
}

void BottomSheetPresentationController::containerViewDidLayoutSubviews() {
    // Keeps the whole container dimmed when its size changes. The pointer is null before the
    // presentation begins and after a finished dismissal, and layout can happen then too.
    if (dimming_) dimming_->setFrame(containerView()->bounds());
}

// ---- ActionSheetScreen ----

void ActionSheetScreen::init() {
    UIViewController::init();
    // UIKit asks the transitioning delegate for a presentation controller only with the Custom
    // style, so this and the delegate below belong together.
    setModalPresentationStyle(UIModalPresentationStyle::Custom);
    // The sheet is its own delegate; the weak pointer keeps it from owning itself.
    setTransitioningDelegate(
        Weak<UIViewControllerTransitioningDelegate>(std::static_pointer_cast<ActionSheetScreen>(
            std::static_pointer_cast<NSObject>(shared_from_this()))));
}

void ActionSheetScreen::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    const CGFloat width = view()->bounds().size.width;
    view()->addSubview(centredLabel("选择操作", CGRectMake(20, 20, width - 40, 30)));
    auto cancelButton = button("取消", CGRectMake(20, 110, width - 40, 44));
    cancelButton->addTarget(std::static_pointer_cast<ActionSheetScreen>(
                                std::static_pointer_cast<NSObject>(shared_from_this())),
                            &ActionSheetScreen::cancel, UIControlEvents::TouchUpInside);
    view()->addSubview(cancelButton);
}

void ActionSheetScreen::cancel() {
    // Called on the presented screen itself; UIKit passes the request on to the screen that
    // presented it.
    dismissViewControllerAnimated(true);
}

Ref<UIPresentationController> ActionSheetScreen::presentationControllerForPresentedViewController(
    const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
    const Ref<UIViewController>&) {
    // A new controller for each presentation, so no dimming view is carried over from an earlier
    // one.
    auto controller = alloc<BottomSheetPresentationController>();
    controller->initWithPresentedViewController(presented, presenting);
    return controller;
}

// ---- The app ----

SampleApp makeSampleApp() {
    SampleApp app;
    app.list = alloc<ConversationListScreen>();
    app.list->init();
    app.list->setTitle("消息");
    app.chats = alloc<UINavigationController>();
    app.chats->initWithRootViewController(app.list);

    auto mine = alloc<TextScreen>();
    mine->init();
    mine->setTitle("我");
    // Set before the view loads, as TextScreen needs.
    mine->text = "我的页面";
    app.me = alloc<UINavigationController>();
    app.me->initWithRootViewController(mine);

    app.tabs = alloc<UITabBarController>();
    app.tabs->init();
    // The order given is the order of the tabs: chats first, then the text page.
    app.tabs->setViewControllers({app.chats, app.me});
    // Opaque bars: screens lay out between them rather than under them.
    for (const auto& nav : {app.chats, app.me}) nav->navigationBar()->setTranslucent(false);
    app.tabs->tabBar()->setTranslucent(false);
    return app;
}

}  // namespace sampleapp
