// A small app driven only from outside, through its control socket, the
// way a shell script or a person's tool would: a tab bar of two tabs, the
// first a navigation controller whose screen has a button that pushes a
// detail screen. The test taps by text, goes back, switches tabs, reads
// the tree dump and takes a screenshot that is compared with a golden.
#include <cairo.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Automation/ControlServer.h"
#include "Core/Json.h"
#include "Foundation/NSPathUtilities.h"
#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIWindow.h"

namespace {

// A screen with one centred label.
class TextScreen : public UIViewController {
    PF_CLASS(TextScreen, UIViewController)
  public:
    std::string text;
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::whiteColor());
        auto label = alloc<UILabel>();
        label->initWithFrame(CGRectMake(20, 200, view()->bounds().size.width - 40, 30));
        label->setTextAlignment(NSTextAlignment::Center);
        label->setText(text);
        view()->addSubview(label);
    }
};

// The first tab's root: a button that opens the detail screen.
class HomeScreen : public TextScreen {
    PF_CLASS(HomeScreen, TextScreen)
  public:
    void viewDidLoad() override {
        TextScreen::viewDidLoad();
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setFrame(CGRectMake(100, 300, view()->bounds().size.width - 200, 44));
        button->setTitle("打开详情", UIControlState::Normal);
        button->addTarget(std::static_pointer_cast<HomeScreen>(shared_from_this()),
                          &HomeScreen::openDetail, UIControlEvents::TouchUpInside);
        view()->addSubview(button);
    }
    void openDetail() {
        auto detail = alloc<TextScreen>();
        detail->init();
        detail->setTitle("详情");
        detail->text = "详情页内容";
        navigationController()->pushViewController(detail, true);
    }
};

// The client end of the socket: one JSON line out, one reply line back,
// the main loop running meanwhile so the app serves it.
class Client {
  public:
    explicit Client(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    JsonValue command(const JsonValue& cmd) {
        const std::string text = cmd.dump() + "\n";
        EXPECT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
        std::string line;
        const bool got = platform::testing::waitFor([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
                pending_.append(buffer, size_t(n));
            const auto end = pending_.find('\n');
            if (end == std::string::npos) return false;
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        });
        EXPECT_TRUE(got) << "no reply to " << cmd.dump();
        auto value = JsonValue::parse(line, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << line;
        return value;
    }
    // The command must succeed; answers its reply.
    JsonValue ok(const JsonValue& cmd) {
        auto r = command(cmd);
        EXPECT_TRUE(r.value("ok", false)) << cmd.dump() << " → " << r.dump();
        return r;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

class SampleAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("PHONECLIENT_RESOURCES",
                 (platform::testing::repositoryRoot() + "/resources").c_str(), 1);
        platform::render::install();
        platform::testing::setScreen(platform::Screen375x812);

        auto home = alloc<HomeScreen>();
        home->init();
        home->setTitle("首页");
        home->text = "欢迎";
        nav = alloc<UINavigationController>();
        nav->initWithRootViewController(home);
        auto me = alloc<TextScreen>();
        me->init();
        me->setTitle("我");
        me->text = "我的页面";
        tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({nav, me});

        window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        window->setRootViewController(tabs);
        platform::testing::advance(1);

        std::string error;
        server = automation::ControlServer::open(NSTemporaryDirectory() + "app.sock", &error);
        ASSERT_TRUE(server) << error;
    }
    void TearDown() override { server.reset(); }

    static bool dumpHas(const JsonValue& reply, const std::string& text) {
        return reply.value("tree", std::string()).find(text) != std::string::npos;
    }

    platform::testing::Harness harness;
    Ref<UIWindow> window;
    Ref<UITabBarController> tabs;
    Ref<UINavigationController> nav;
    std::unique_ptr<automation::ControlServer> server;
};

TEST_F(SampleAppTest, DrivenThroughTheSocketOnly) {
    Client app(server->path());
    ASSERT_TRUE(app.connected());
    const JsonValue advance = {{"cmd", "advance"}, {"seconds", 1}};
    const JsonValue dump = {{"cmd", "dump"}};

    EXPECT_TRUE(dumpHas(app.ok(dump), "打开详情"));
    EXPECT_FALSE(app.command({{"cmd", "tapBack"}}).value("ok", true)) << "nothing to go back to";

    app.ok({{"cmd", "tap"}, {"text", "打开详情"}});
    app.ok(advance);
    const auto detail = app.ok(dump);
    EXPECT_TRUE(dumpHas(detail, "详情页内容"));
    EXPECT_FALSE(dumpHas(detail, "打开详情")) << "the home screen left";
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    const std::string shot = platform::testing::testOutputPath("sample-app-detail.png");
    app.ok({{"cmd", "screenshot"}, {"path", shot}});
    {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(shot.c_str()), &cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
        PC_EXPECT_GOLDEN(picture.get(), "automation/sample_app_detail.png");
    }

    app.ok({{"cmd", "tapBack"}});
    app.ok(advance);
    EXPECT_TRUE(dumpHas(app.ok(dump), "打开详情"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    app.ok({{"cmd", "tapTab"}, {"index", 1}});
    app.ok(advance);
    const auto me = app.ok(dump);
    EXPECT_TRUE(dumpHas(me, "我的页面"));
    EXPECT_FALSE(dumpHas(me, "欢迎"));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

}  // namespace
