// The popups driven from outside through the control socket, as a shell
// would with scripts/pc-drive: rows and menu items are found by their text
// and tapped, the choice reaches the caller and the popup goes away.
#include "Automation/ControlServer.h"
#include "Foundation/NSPathUtilities.h"
#include "PopupTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "platform/Automation/ControlClient.h"
#include "ui/Popup/JTPopViewManager.h"
#include "ui/Popup/JTPopupView.h"
#include "ui/Popup/XYMenuExtensions.h"
#include "ui/Popup/ZVMoreView.h"

namespace popuptest {
namespace {

class PopupDrivingTest : public PopupTest {
  public:
    void SetUp() override {
        PopupTest::SetUp();
        std::string error;
        server = automation::ControlServer::open(NSTemporaryDirectory() + "popup.sock", &error);
        ASSERT_TRUE(server) << error;
        client = std::make_unique<automationtest::ControlClient>(server->path());
        ASSERT_TRUE(client->connected());
    }
    void TearDown() override {
        client.reset();
        server.reset();
        PopupTest::TearDown();
    }
    void drive(const std::string& line) { client->ok(JsonValue::parse(line)); }

    std::unique_ptr<automation::ControlServer> server;
    std::unique_ptr<automationtest::ControlClient> client;
    std::vector<std::string> heard;
};

TEST_F(PopupDrivingTest, EachPopupTakesAChoiceByItsText) {
    struct Row {
        const char* name;
        std::function<void()> open;
        const char* tap;       // the command that chooses
        const char* choice;    // what the caller heard
        const char* goneText;  // a text of the popup, gone afterwards
        bool textsVisible;     // its texts pass the visibility check
    };
    const Row rows[] = {
        {"action sheet",
         [this] {
             auto sheet = alloc<JTPopupView>();
             sheet->initWithTitle("title", {"复制", "转发", "删除"});
             sheet->setButtonPressedBlock(
                 [this](int64_t i) { heard.push_back("sheet " + std::to_string(i)); });
             sheet->show();
         },
         R"({"cmd":"tap","text":"删除"})", "sheet 2", "复制", true},
        {"list sheet",
         [this] {
             auto sheet = alloc<ZVMoreView>();
             sheet->initWithDataArrary({"男", "女"}, [this](int32_t i, const Ref<NSObject>&) {
                 heard.push_back("list " + std::to_string(i));
             });
             window->addSubview(sheet);
         },
         R"({"cmd":"tap","text":"女"})", "list 1", "取消", true},
        // A row's title lies over its button, which takes the touch: the
        // title is found without the visibility check.
        {"popup menu",
         [this] {
             xy_showMenuWithImages(
                 alloc<UIBarButtonItem>(), {"", "", ""}, {"发起群聊", "添加朋友", "扫一扫"}, 1, nav,
                 [this](int64_t row) { heard.push_back("menu " + std::to_string(row)); });
         },
         R"({"cmd":"tap","text":"扫一扫","visibleOnly":false})", "menu 3", "发起群聊", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        heard.clear();
        r.open();
        drive(R"({"cmd":"advance","seconds":0.35})");
        ASSERT_TRUE(shown(r.goneText, r.textsVisible)) << "not open";
        drive(r.tap);
        EXPECT_EQ(heard, std::vector<std::string>{r.choice});
        drive(R"({"cmd":"advance","seconds":0.35})");
        EXPECT_EQ(shown(r.goneText, false), nullptr);
        EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
        EXPECT_EQ(heard.size(), 1u);
    }
}

}  // namespace
}  // namespace popuptest
