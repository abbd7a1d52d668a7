// phoneclient: the app as a desktop program (see app/Main/LaunchOptions.h).
#include "UIKit/UILabel.h"
#include "UIKit/UIApplication.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "app/Main/Launcher.h"

namespace {

// PLACEHOLDER until the app shell's AppDelegate is merged: a window with one
// label, so the program, the window and the control socket can be run and
// tested. Replace the factory below with alloc<AppDelegate>().
class PlaceholderDelegate : public UIApplicationDelegate {
  public:
    bool didFinishLaunchingWithOptions(UIApplication&, const JsonValue&) override {
        window_ = alloc<UIWindow>();
        window_->initWithFrame(UIScreen::mainScreen()->bounds());
        auto root = alloc<UIViewController>();
        root->view()->setBackgroundColor(UIColor::whiteColor());
        auto label = alloc<UILabel>();
        label->initWithFrame(CGRectMake(0, 300, UIScreen::mainScreen()->bounds().size.width, 40));
        label->setText("phoneclient");
        label->setTextAlignment(NSTextAlignment::Center);
        root->view()->addSubview(label);
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        return true;
    }
    Ref<UIWindow> window() const override { return window_; }

  private:
    Ref<UIWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    return app::launchMain(argc, argv, [] { return std::make_shared<PlaceholderDelegate>(); });
}
