// The sample app driven only from outside, through its control socket,
// the way a shell script or a person's tool would: a list of 1,000
// conversations in self-sizing rows inside a tab bar, a row's detail
// screen pushed and popped, an alert that deletes the conversation, a
// bottom sheet over a dimmed backdrop, swipe to delete and tab switches.
// Every step leaves a screenshot in the test output; the detail screen is
// compared with a golden.
#include <cairo.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Automation/ControlServer.h"
#include "Core/Json.h"
#include "Foundation/NSPathUtilities.h"
#include "Render/RenderHooks.h"
#include "SampleAppScreens.h"
#include "platform/Automation/ControlClient.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

using Client = automationtest::ControlClient;

using namespace sampleapp;

class SampleAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("PHONECLIENT_RESOURCES",
                 (platform::testing::repositoryRoot() + "/resources").c_str(), 1);
        platform::render::install();
        platform::testing::setScreen(platform::Screen375x812);
        app = makeSampleApp();
        window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        window->setRootViewController(app.tabs);
        platform::testing::advance(1);

        std::string error;
        server = automation::ControlServer::open(NSTemporaryDirectory() + "app.sock", &error);
        ASSERT_TRUE(server) << error;
        client = std::make_unique<Client>(server->path());
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override {
        client.reset();
        server.reset();
    }

    // A command with its arguments, as one object.
    static JsonValue command(const std::string& name, JsonValue arguments = JsonValue::object()) {
        arguments["cmd"] = name;
        return arguments;
    }
    // Sends `cmd`, then lets the clock run a second so transitions end.
    JsonValue step(const JsonValue& cmd) {
        auto reply = client->ok(cmd);
        client->ok(command("advance", {{"seconds", 1}}));
        return reply;
    }
    bool showing(const std::string& text) {
        const auto tree = client->ok(command("dump")).value("tree", std::string());
        return tree.find(text) != std::string::npos;
    }
    // The frames of the visible views `query` finds, as [x, y, w, h].
    std::vector<JsonValue> framesOf(const JsonValue& query) {
        const auto reply = client->ok(command("find", query));
        std::vector<JsonValue> frames;
        for (const auto& v : reply["views"]) frames.push_back(v["frame"]);
        return frames;
    }
    // Takes a screenshot through the socket into the test output and
    // answers it read back.
    using Picture = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    Picture screenshot(const std::string& name) {
        const std::string path = platform::testing::testOutputPath("sample-app-" + name + ".png");
        client->ok(command("screenshot", {{"path", path}}));
        Picture picture(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        EXPECT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS) << path;
        return picture;
    }
    bool listed(int64_t number) const {
        const auto& all = app.list->conversations();
        return std::any_of(all.begin(), all.end(),
                           [&](const Conversation& c) { return c.number == number; });
    }
    // Every row on screen shows its own conversation in its own cell.
    void expectRowsMatchTheList() {
        const auto& table = app.list->tableView();
        const auto rows = table->indexPathsForVisibleRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().row - rows.front().row + 1, int64_t(rows.size())) << "a gap";
        for (const auto& p : rows) {
            const auto cell =
                std::dynamic_pointer_cast<ConversationCell>(table->cellForRowAtIndexPath(p));
            ASSERT_NE(cell, nullptr) << p.row;
            EXPECT_EQ(cell->titleLabel()->text(), app.list->conversations()[size_t(p.row)].title)
                << "row " << p.row;
        }
    }
    // Brings the row on screen and taps its title.
    void openRow(int64_t row, int64_t number) {
        client->ok(command("scrollTable", {{"className", "UITableView"}, {"row", row}}));
        step(command("tap", {{"text", "会话 " + std::to_string(number)}}));
    }

    platform::testing::Harness harness;
    SampleApp app;
    Ref<UIWindow> window;
    std::unique_ptr<automation::ControlServer> server;
    std::unique_ptr<Client> client;
};

TEST_F(SampleAppTest, DrivenThroughTheSocketOnly) {
    // The list: rows whose previews wrap differently differ in height.
    EXPECT_TRUE(showing("会话 0"));
    EXPECT_FALSE(client->command(command("tapBack")).value("ok", true)) << "nothing to go back to";
    {
        std::vector<double> heights;
        for (const auto& f : framesOf({{"className", "ConversationCell"}}))
            heights.push_back(f[3].get<double>());
        ASSERT_GE(heights.size(), 4u);
        EXPECT_NE(*std::min_element(heights.begin(), heights.end()),
                  *std::max_element(heights.begin(), heights.end()));
    }
    expectRowsMatchTheList();
    screenshot("1-list");

    // Row 500, far down the list, opens its own detail screen.
    openRow(500, 500);
    ASSERT_EQ(app.chats->viewControllers().size(), 2u);
    expectRowsMatchTheList();
    const Weak<UIViewController> detail = app.chats->topViewController();
    EXPECT_TRUE(showing("删除聊天记录"));
    EXPECT_FALSE(showing("会话 499")) << "the list left";
    PC_EXPECT_GOLDEN(screenshot("2-detail").get(), "automation/sample_app_detail.png");

    // The sheet: 185 high at the bottom over a backdrop that dims the whole
    // screen; "取消" takes both away.
    step(command("tap", {{"text", "更多操作"}}));
    {
        // Presented from the window's root, over the whole tab bar.
        const auto sheet = app.tabs->presentedViewController();
        ASSERT_NE(sheet, nullptr);
        const CGRect screen = window->bounds();
        EXPECT_EQ(
            sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr),
            CGRectMake(0, screen.size.height - kSheetHeight, screen.size.width, kSheetHeight));
        const auto controller = std::dynamic_pointer_cast<BottomSheetPresentationController>(
            sheet->presentationController());
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->dimmingView(), nullptr);
        EXPECT_EQ(controller->dimmingView()->convertRectToView(controller->dimmingView()->bounds(),
                                                               nullptr),
                  screen);
    }
    const auto cancel = framesOf({{"text", "取消"}, {"className", "UIButton"}});
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_GE(cancel[0][1].get<double>(), window->bounds().size.height - kSheetHeight);
    screenshot("3-sheet");
    step(command("tap", {{"text", "取消"}}));
    EXPECT_EQ(app.tabs->presentedViewController(), nullptr);
    EXPECT_FALSE(showing("选择操作"));
    screenshot("4-sheet-dismissed");

    // The alert: "确定" deletes the conversation and goes back to the list,
    // which stays where it was.
    step(command("tap", {{"text", "删除聊天记录"}}));
    EXPECT_TRUE(showing("删除后将不可恢复"));
    screenshot("5-alert");
    step(command("tapAlertAction", {{"title", "确定"}}));
    EXPECT_EQ(app.chats->viewControllers().size(), 1u);
    EXPECT_TRUE(detail.expired()) << "the popped screen was released";
    EXPECT_FALSE(listed(500));
    EXPECT_EQ(app.list->conversations().size(), size_t(kConversationCount - 1));
    EXPECT_FALSE(showing("会话 500"));
    EXPECT_TRUE(showing("会话 501"));
    expectRowsMatchTheList();
    screenshot("6-deleted");

    // Swipe to delete the first row: its button says "删除".
    client->ok(command("swipeToDelete", {{"className", "UITableView"}, {"row", 0}}));
    EXPECT_EQ(framesOf({{"text", "删除"}, {"className", "UIButton"}}).size(), 1u);
    screenshot("7-swiped");
    step(command("tap", {{"text", "删除"}}));
    EXPECT_FALSE(listed(0));
    EXPECT_EQ(app.list->conversations().size(), size_t(kConversationCount - 2));
    EXPECT_EQ(app.list->conversations().front().number, 1);
    EXPECT_FALSE(showing("会话 0"));
    EXPECT_TRUE(showing("会话 1"));
    expectRowsMatchTheList();
    screenshot("8-row-deleted");

    // A detail screen survives a trip to the other tab; then back.
    openRow(0, 1);
    EXPECT_EQ(app.chats->viewControllers().size(), 2u);
    step(command("tapTab", {{"index", 1}}));
    EXPECT_EQ(app.tabs->selectedIndex(), 1u);
    EXPECT_TRUE(showing("我的页面"));
    EXPECT_FALSE(showing("删除聊天记录"));
    screenshot("9-other-tab");
    step(command("tapTab", {{"index", 0}}));
    EXPECT_TRUE(showing("删除聊天记录"));
    EXPECT_EQ(app.chats->viewControllers().size(), 2u);
    step(command("tapBack"));
    EXPECT_EQ(app.chats->viewControllers().size(), 1u);
    EXPECT_TRUE(listed(1)) << "going back deletes nothing";
    EXPECT_TRUE(showing("会话 1"));
    EXPECT_FALSE(app.list->tableView()->indexPathForSelectedRow()) << "the row was deselected";
    expectRowsMatchTheList();
    screenshot("10-back");
}

TEST_F(SampleAppTest, EachAlertAnswerDoesWhatItSays) {
    struct Case {
        const char* answer;
        bool deletes;
    };
    for (const Case& c : {Case{"取消", false}, Case{"确定", true}}) {
        SCOPED_TRACE(c.answer);
        const size_t before = app.list->conversations().size();
        const int64_t number = app.list->conversations()[2].number;
        openRow(2, number);
        ASSERT_EQ(app.chats->viewControllers().size(), 2u);
        step(command("tap", {{"text", "删除聊天记录"}}));
        step(command("tapAlertAction", {{"title", c.answer}}));
        EXPECT_FALSE(showing("删除后将不可恢复")) << "the alert went";
        EXPECT_EQ(listed(number), !c.deletes);
        EXPECT_EQ(app.list->conversations().size(), c.deletes ? before - 1 : before);
        // Kept: still on the detail screen, which the test then leaves.
        EXPECT_EQ(app.chats->viewControllers().size(), c.deletes ? 1u : 2u);
        if (!c.deletes) step(command("tapBack"));
        EXPECT_EQ(showing("会话 " + std::to_string(number)), !c.deletes);
    }
}

}  // namespace
