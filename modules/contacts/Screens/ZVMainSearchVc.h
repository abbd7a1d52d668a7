#pragma once
// The global search screen: friends, groups and chat history as the user
// types, the mass-send helper, and the account and group number lookups.
// It hides the tab bar and the navigation bar while it shows and opens what
// a tapped row names. Made with `new`; main thread only.
#include <string>

#include "app/Base/ZVBasicVc.h"

class UINavigationController;
class ZVSearchListView;

class ZVMainSearchVc : public ZVBasicVc {
    PF_CLASS(ZVMainSearchVc, ZVBasicVc)
  public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyle::Default; }

    // Opens the chat of a friend, a group or a history result's room.
    void pushChartVc(const std::string& ids);

    const Ref<ZVSearchListView>& searchView() const { return searchView_; }

  private:
    void handle(const std::string& text);
    void lookUp(int64_t kind, const std::string& text);

    Ref<ZVSearchListView> searchView_;
    Weak<UINavigationController> shownIn_;
};
