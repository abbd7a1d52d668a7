#pragma once
// The screens of the sample app the socket tests drive: a tab bar of two
// navigation controllers; the first shows a list of 1,000 conversations in
// self-sizing rows (swipe to delete), a row opens its detail screen, and
// the detail can delete the conversation after an alert or show a bottom
// sheet of actions over a dimmed backdrop.
#include <string>
#include <vector>

#include "UIKit/UIPresentationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"

class UILabel;
class UINavigationController;

namespace sampleapp {

inline constexpr int64_t kConversationCount = 1000;
inline constexpr CGFloat kSheetHeight = 185;

// One row of the list; `number` stays with the conversation when rows
// above it go.
struct Conversation {
    int64_t number = 0;
    std::string title;
    std::string preview;
};

// The conversation `number` of the list: "会话 <n>" with a preview whose
// length varies from row to row, so rows differ in height.
Conversation conversationNumbered(int64_t number);

// A title over a preview that wraps; the row's height comes from both
// labels through the constraints.
class ConversationCell : public UITableViewCell {
    PF_CLASS(ConversationCell, UITableViewCell)
  public:
    void initWithStyle(UITableViewCellStyle style, const std::string& id) override;
    const Ref<UILabel>& titleLabel() const { return title_; }
    const Ref<UILabel>& previewLabel() const { return preview_; }

  private:
    Ref<UILabel> title_;
    Ref<UILabel> preview_;
};

// A screen with one centred label.
class TextScreen : public UIViewController {
    PF_CLASS(TextScreen, UIViewController)
  public:
    std::string text;
    void viewDidLoad() override;
};

// The list of conversations; a tap opens one, a swipe offers "删除".
class ConversationListScreen : public UIViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
    PF_CLASS(ConversationListScreen, UIViewController,
             PF_RESPONDS(kUITableViewCommitEditingStyleSelector))
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::vector<Conversation>& conversations() const { return conversations_; }
    const Ref<UITableView>& tableView() const { return table_; }
    // Removes the conversation `number` from the list, wherever it is now.
    // False when it is gone already.
    bool removeConversation(int64_t number);

    int64_t numberOfRowsInSection(UITableView&, int64_t) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                            const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override;

  private:
    std::vector<Conversation> conversations_;
    Ref<UITableView> table_;
};

// One conversation: its preview, a button that deletes it after an alert,
// and a button that shows the bottom sheet.
class ConversationDetailScreen : public UIViewController {
    PF_CLASS(ConversationDetailScreen, UIViewController)
  public:
    Conversation conversation;
    // The list to delete from; weak, the list outlives its pushed screens
    // but must not be kept by them.
    Weak<ConversationListScreen> list;

    void viewDidLoad() override;
    void askToDelete();
    void showActions();
};

// The 185-high sheet at the bottom of the screen; the backdrop above it
// dims whatever the sheet covers.
class BottomSheetPresentationController : public UIPresentationController {
    PF_CLASS(BottomSheetPresentationController, UIPresentationController)
  public:
    CGRect frameOfPresentedViewInContainerView() const override;
    void presentationTransitionWillBegin() override;
    void dismissalTransitionDidEnd(bool completed) override;
    void containerViewDidLayoutSubviews() override;
    const Ref<UIView>& dimmingView() const { return dimming_; }

  private:
    Ref<UIView> dimming_;
};

// The sheet's content: a title and a "取消" button that dismisses it. It
// is its own transitioning delegate, so presenting it is all a caller does.
class ActionSheetScreen : public UIViewController, public UIViewControllerTransitioningDelegate {
    PF_CLASS(ActionSheetScreen, UIViewController)
  public:
    void init() override;
    void viewDidLoad() override;
    void cancel();
    Ref<UIPresentationController> presentationControllerForPresentedViewController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
};

// The whole app: tab 1 the conversation list in a navigation controller,
// tab 2 a navigation controller with the "我" screen.
struct SampleApp {
    Ref<UITabBarController> tabs;
    Ref<UINavigationController> chats;
    Ref<ConversationListScreen> list;
    Ref<UINavigationController> me;
};
SampleApp makeSampleApp();

}  // namespace sampleapp
