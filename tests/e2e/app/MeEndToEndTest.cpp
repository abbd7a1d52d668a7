// The "我的" tab as a person uses it: the run command's headless mode
// (devhost with the default seed on a free loopback port, phoneclient with
// its own home and the real store), signed in as the seeded account, driven
// only through the control socket. The host's request log, its state and
// its fault rules show what reached it; pictures of the screens are taken
// at one pixel a point and sampled where a picture must show.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace mee2e {

namespace fs = std::filesystem;
using platform::testing::testOutputPath;
using e2eapp::kLoginButton;

constexpr const char* kUserId = "10000004";
constexpr const char* kFriendId = "10000005";
constexpr const char* kNumberLine = "佐维号: M000000004";
constexpr const char* kNetworkText = "网络异常，请稍后重试";

constexpr const char* kAccountUpdate = "/api/srvc/v1/accountUpdate";
constexpr const char* kPrivateGet = "/api/srvc/v1/privateGet";
constexpr const char* kPrivateUpdate = "/api/srvc/v1/privateUpdate";
constexpr const char* kFilePut = "/api/file/v2/put";

// Two of the applet page's message names, each also its trigger on the
// test engine.
constexpr const char* kShareSlip = "shareWebChangLongAssistantData";
constexpr const char* kTokenMiss = "appTokenLogoutMiss";

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One pixel of a PNG; black when it cannot be read.
Rgb pixelAt(const std::string& png, int x, int y) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return {};
    cairo_surface_flush(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(picture.get()) ||
        y >= cairo_image_surface_get_height(picture.get()))
        return {};
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

// The seeded account's avatar is a blue face; the album's last photo red.
bool isBlue(Rgb c) {
    return c.b > c.r + 60 && c.b > c.g + 40;
}
bool isRed(Rgb c) {
    return c.r > c.g + 80 && c.r > c.b + 80;
}
bool isGreen(Rgb c) {
    return c.g > c.r + 60 && c.g > c.b + 60;
}

size_t filesUnder(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return 0;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
}

class MeEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    // Each case starts the app itself, with its own options.
    void SetUp() override {}

    // The run command on this test's home, with `permissions` (the
    // answers the app's permission prompts give) when not empty, signed in
    // and on the "我的" tab.
    void start(const std::string& permissions = "", const std::string& screen = "",
               const std::function<void()>& beforeSignIn = nullptr) {
        std::vector<std::string> extra;
        if (!screen.empty()) extra = {"--screen", screen};
        if (!permissions.empty()) ::setenv("PHONECLIENT_PERMISSIONS", permissions.c_str(), 1);
        startApp(extra);
        ::unsetenv("PHONECLIENT_PERMISSIONS");
        if (HasFatalFailure()) return;

        if (beforeSignIn) beforeSignIn();
        signIn();
        drive({{"cmd", "tapTab"}, {"index", 4}});
        waitFor(kNumberLine);
    }
    void stop() { stopApp(); }

    // Polls (real time) until `text` is gone.
    bool waitGone(const std::string& text, double seconds = 10) {
        return platform::testing::waitFor([&] { return !shows(text); }, seconds);
    }
    // The back button, once a push or pop in progress has ended and it
    // shows again (a loaded machine draws transitions slowly).
    void back() {
        EXPECT_TRUE(platform::testing::waitFor(
            [&] {
                return command({{"cmd", "tapBack"}}).value("ok", false);
            },
            10))
            << "no back button";
    }
    // Lets real time pass for what the app itself times (a toast's stay),
    // then lets what moves come to rest.
    void waitOut(double seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
        settle();
    }
    std::string title() {
        auto r = drive({{"cmd", "find"}, {"className", "UINavigationBar"}});
        return r["views"].empty() ? "" : r["views"][0].value("texts", JsonValue::array()).dump();
    }
    std::string tree() { return drive({{"cmd", "dump"}})["tree"].get<std::string>(); }
    bool tabBarShown() {
        return !command({{"cmd", "find"}, {"className", "UITabBarButton"}})
                    .value("views", JsonValue::array())
                    .empty();
    }
    // The texts of the only view of `className` on show.
    std::string textOf(const std::string& className) {
        auto views = drive({{"cmd", "find"}, {"className", className}})["views"];
        if (views.size() != 1 || views[0]["texts"].empty()) return "";
        return views[0]["texts"][0].get<std::string>();
    }
    // Polls pictures until the pixel at (x, y) passes `test`.
    template <typename Test>
    bool waitForPixel(const std::string& name, int x, int y, Test test, double seconds = 10) {
        return platform::testing::waitFor(
            [&] { return test(pixelAt(screenshot(name), x, y)); }, seconds);
    }

    // A tap past the end of the signature's first line: the caret goes to
    // the end of a one-line text.
    void tapAfterText() {
        auto views = drive({{"cmd", "find"}, {"className", "UITextView"}})["views"];
        ASSERT_EQ(views.size(), 1u);
        const auto& f = views[0]["frame"];
        tapAt(f[0].get<double>() + f[2].get<double>() - 5, f[1].get<double>() + 16);
    }
    // The switch in the row titled `title`, tapped.
    void tapSwitchBeside(const std::string& title) {
        auto label = drive({{"cmd", "find"}, {"text", title}})["views"];
        ASSERT_FALSE(label.empty()) << title;
        const double y =
            label[0]["frame"][1].get<double>() + label[0]["frame"][3].get<double>() / 2;
        auto switches = drive({{"cmd", "find"}, {"className", "UISwitch"}})["views"];
        for (const auto& s : switches) {
            const auto& f = s["frame"];
            const double top = f[1].get<double>(), height = f[3].get<double>();
            if (y >= top - 4 && y <= top + height + 4) {
                tapAt(f[0].get<double>() + f[2].get<double>() / 2, top + height / 2);
                return;
            }
        }
        FAIL() << "no switch beside " << title;
    }
    // Whether the switch beside `title` is on, read from the dump.
    bool switchOnBeside(const std::string& title) {
        auto label = drive({{"cmd", "find"}, {"text", title}})["views"];
        EXPECT_FALSE(label.empty()) << title;
        if (label.empty()) return false;
        const double y =
            label[0]["frame"][1].get<double>() + label[0]["frame"][3].get<double>() / 2;
        const std::string dump = tree();
        const std::regex line(
            R"(UISwitch \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\)[^\n]*on=(\d))");
        for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line);
             it != std::sregex_iterator(); ++it) {
            const double top = std::stod((*it)[2]), height = std::stod((*it)[4]);
            if (y >= top - 4 && y <= top + height + 4) return (*it)[5] == "1";
        }
        ADD_FAILURE() << "no switch beside " << title << "\n" << dump;
        return false;
    }

    // ---- the host ----
    devhost::testing::HttpResult host(const std::string& method, const std::string& path,
                                      const JsonValue& body = nullptr) {
        auto r = devhost::testing::TestClient(port_).send(method, path,
                                                          body.is_null() ? "" : body.dump());
        EXPECT_TRUE(r.ok && r.status == 200) << path << ": " << r.error << " " << r.body;
        return r;
    }
    JsonValue profile() { return as(kUserId, "/api/srvc/v1/accountGet")["d"]; }
    JsonValue privacy() { return as(kUserId, kPrivateGet)["d"]; }
    // The calls the app made on `path`, in order.
    JsonValue requests(const std::string& path) {
        auto r = host("GET", "/__dev/requests?path=" + path);
        auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body.value("requests", JsonValue::array()) : JsonValue::array();
    }
    void fault(const std::string& path, const JsonValue& action, int count = -1) {
        host("POST", "/__dev/fault",
             {{"match", {{"path", path}}}, {"count", count}, {"action", action}});
    }
    void refuse(const std::string& path, const std::string& message) {
        fault(path, {{"reply", {{"s", "0"}, {"m", message}}}});
    }
    void clearFaults() { host("DELETE", "/__dev/fault"); }

    // ---- ways through the screens ----
    void openInformation() {
        tap("Dave");
        waitFor("个性签名");
        settle();
    }
    void openSettings() {
        tap("设置");
        waitFor("退出登录");
        settle();
    }
    void openAvatarScreen() {
        tap("头像");
        waitFor("个人头像");
        settle();
    }
    // The more button of the avatar screen, then one of its sheet's rows.
    void avatarMenu(const std::string& row) {
        tapAt(358, 42);
        waitFor(row);
        settle();
        tap(row);
    }
};

// The tab shows the seeded profile with its avatar picture and two rows.
// On this tab the number line belongs to the card: a tap opens the profile
// and copies nothing. The avatar zooms to the server's picture and, closed,
// leaves the header's picture; the debug row opens the host switch without
// the tab bar, which comes back with the tab.
TEST_F(MeEndToEndTest, TheTabShowsTheOwnProfileZoomsTheAvatarAndOpensItsRows) {
    start();
    EXPECT_TRUE(shows("Dave"));
    EXPECT_TRUE(shows("设置"));
    EXPECT_TRUE(shows("debug模式设置apihost"));
    EXPECT_TRUE(tabBarShown());
    // The header's avatar (14, 94, 66 × 66 on the window) shows the picture.
    EXPECT_TRUE(waitForPixel("me_tab.png", 30, 127, isBlue)) << "the avatar picture";

    tap(kNumberLine);
    waitFor("个性签名");
    EXPECT_TRUE(drive({{"cmd", "pasteboard"}})["string"].is_null()) << "nothing copied";
    settle();
    back();
    waitFor(kNumberLine);
    settle();

    drive({{"cmd", "tap"}, {"className", "ZVUserHeaderView"}});
    EXPECT_TRUE(waitForPixel("me_avatar_zoom.png", 187, 333, isBlue)) << "the zoomed picture";
    tapAt(335, 45);
    settle();
    EXPECT_FALSE(isBlue(pixelAt(screenshot("me_avatar_closed.png"), 187, 333)))
        << "the zoom closed";
    EXPECT_TRUE(isBlue(pixelAt(screenshot("me_avatar_closed.png"), 30, 127)))
        << "the header keeps its picture";

    tap("debug模式设置apihost");
    waitFor("红色为当前环境");
    settle();
    EXPECT_FALSE(tabBarShown());
    screenshot("me_host_switch.png");
    back();
    waitFor("我的");
    settle();
    EXPECT_TRUE(tabBarShown());
    EXPECT_TRUE(shows(kNumberLine));
}

// Each editor of "个人信息" changes the profile on the host and shows the
// change at once; the friends' lists carry the new name.
TEST_F(MeEndToEndTest, PersonalInformationEditorsChangeTheProfileOnTheHost) {
    start();
    // Eve's list as of now: the next incremental one holds only changes.
    const std::string stamp = as(kFriendId, "/api/srvc/v1/friendListGet").value("t", "");
    ASSERT_FALSE(stamp.empty());

    openInformation();
    for (const char* seeded : {"Dave", "M000000004", "男", "北京/海淀", "demo account"})
        EXPECT_TRUE(shows(seeded)) << seeded;
    screenshot("me_information.png");

    // The nickname.
    tap("昵称");
    waitFor("设置昵称");
    settle();
    EXPECT_EQ(textOf("UITextField"), "Dave");
    drive({{"cmd", "tap"}, {"className", "UITextField"}});
    drive({{"cmd", "type"}, {"text", " Li"}});
    screenshot("me_nickname_editor.png");
    tap("完成");
    waitFor("Dave Li");
    settle();
    EXPECT_FALSE(shows("设置昵称")) << "the editor popped";
    EXPECT_EQ(profile().value("user_name", ""), "Dave Li");
    const auto updates = requests(kAccountUpdate);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["body"]["fields"], JsonValue({"user_name", "user_area", "user_sex"}));
    const auto changed = as(kFriendId, "/api/srvc/v1/friendListGet", {{"time", stamp}});
    ASSERT_EQ(changed["d"].size(), 1u) << changed.dump();
    EXPECT_EQ(changed["d"][0].value("user_id", ""), kUserId);
    EXPECT_EQ(changed["d"][0].value("user_name", ""), "Dave Li");

    // The sex: shown at once, "3" on the host.
    tap("性别");
    waitFor("保密");
    settle();
    tap("保密");
    settle();
    EXPECT_TRUE(shows("保密"));
    EXPECT_FALSE(shows("男"));
    EXPECT_TRUE(
        platform::testing::waitFor([&] { return profile().value("user_sex", "") == "3"; }, 10));

    // The region: 中国, a province, then a city; "完成" asks for the city.
    tap("地区");
    waitFor("中国");
    settle();
    screenshot("me_region_country.png");
    tap("中国");
    waitFor("北京");
    settle();
    screenshot("me_region_provinces.png");
    drive({{"cmd", "scrollTable"}, {"className", "UITableView"}, {"row", 18}});
    tap("广东");
    waitFor("深圳");
    settle();
    tap("完成");
    waitFor("选择的城市不能为空!");
    tap("深圳");
    screenshot("me_region_cities.png");
    tap("完成");
    waitFor("广东/深圳");
    settle();
    EXPECT_TRUE(shows("个性签名")) << "back on the personal information";
    EXPECT_FALSE(shows("北京/海淀"));
    EXPECT_EQ(profile().value("user_area", ""), "广东/深圳");

    // The signature: 30 units at most; an empty one is refused.
    tap("个性签名");
    waitFor("设置个性签名");
    settle();
    tapAfterText();
    drive({{"cmd", "type"}, {"text", std::string(18, 'x')}});
    drive({{"cmd", "type"}, {"text", "y"}});
    const std::string signature = "demo account" + std::string(18, 'x');
    EXPECT_EQ(textOf("UITextView"), signature) << "the 31st character is refused";
    screenshot("me_signature_editor.png");
    tap("完成");
    waitFor(signature);
    settle();
    EXPECT_FALSE(shows("设置个性签名"));
    EXPECT_EQ(profile().value("note", ""), signature);

    tap(signature);
    waitFor("设置个性签名");
    settle();
    tapAfterText();
    drive({{"cmd", "delete"}, {"count", 40}});
    EXPECT_EQ(textOf("UITextView"), "");
    tap("完成");
    waitFor("签名不能为空!");
    EXPECT_TRUE(shows("设置个性签名")) << "the editor stays";
    EXPECT_EQ(profile().value("note", ""), signature);
    waitOut(2.5);
    back();
    waitFor("个人信息");
    settle();
    back();
    waitFor(kNumberLine);
    EXPECT_TRUE(platform::testing::waitFor([&] { return shows("Dave Li"); }, 10))
        << "the header shows the new name";
}

// The avatar screen uploads a photo from the album and one from the fake
// camera, each as the caller's own avatar; the personal information and,
// after returning, the header show it.
TEST_F(MeEndToEndTest, AnAvatarFromTheAlbumOrTheCameraReachesTheHostAndTheHeader) {
    start();
    const std::string before = profile().value("user_image", "");
    openInformation();
    openAvatarScreen();
    screenshot("me_avatar_screen.png");
    avatarMenu("相册上传新头像");
    waitFor("照片");
    settle();
    screenshot("me_avatar_album.png");
    // The album's last seeded photo is red.
    drive({{"cmd", "pickFromAlbum"}, {"index", 5}});
    EXPECT_TRUE(waitGone("个人头像")) << "the screen popped";
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return profile().value("user_image", "") != before; }, 10));
    const auto uploads = requests(kFilePut);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["body"]["fields"], JsonValue({"owner", "owners", "type"}));
    EXPECT_EQ(uploads[0]["body"]["files"][0].value("filename", ""), "photo.jpg");
    EXPECT_EQ(uploads[0]["body"]["files"][0].value("type", ""), "image/jpg");
    // The avatar of "个人信息" sits at (268, 93), 66 × 66.
    EXPECT_TRUE(waitForPixel("me_information_red.png", 300, 100, isRed));
    back();
    waitFor(kNumberLine);
    EXPECT_TRUE(waitForPixel("me_tab_red.png", 30, 127, isRed)) << "the header's new picture";

    // The fake camera sees a green picture.
    const std::string green = testOutputPath("me_camera_green.png");
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 120);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.1, 0.8, 0.2);
        cairo_paint(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(s, green.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }
    drive({{"cmd", "camera"}, {"show", green}});
    const std::string red = profile().value("user_image", "");
    openInformation();
    openAvatarScreen();
    avatarMenu("拍照上传新头像");
    waitFor("相机");
    settle();
    screenshot("me_avatar_camera.png");
    drive({{"cmd", "takePhoto"}});
    EXPECT_TRUE(waitGone("个人头像"));
    EXPECT_TRUE(
        platform::testing::waitFor([&] { return profile().value("user_image", "") != red; }, 10));
    EXPECT_EQ(requests(kFilePut).size(), 2u);
    EXPECT_TRUE(waitForPixel("me_information_green.png", 300, 100, isGreen));
}

// Refused permissions: the album and the camera each show their box and
// no picker; without a camera the device says it cannot take photos.
TEST_F(MeEndToEndTest, RefusedPermissionsAndAMissingCameraShowTheirMessages) {
    start("all=authorized,photos=denied,camera=denied");
    openInformation();
    openAvatarScreen();
    avatarMenu("拍照上传新头像");
    waitFor("当前设备不支持拍照");
    EXPECT_FALSE(shows("相机"));
    waitOut(2.5);

    avatarMenu("相册上传新头像");
    waitFor("请开启相册访问权限");
    screenshot("me_album_denied.png");
    EXPECT_FALSE(shows("照片"));
    tap("确认");
    settle();

    drive({{"cmd", "camera"}, {"code", "attached"}});
    avatarMenu("拍照上传新头像");
    waitFor("相机权限没有打开");
    screenshot("me_camera_denied.png");
    tap("前往设置");
    settle();
    EXPECT_FALSE(shows("相机权限没有打开"));
    EXPECT_FALSE(shows("相机"));
    EXPECT_TRUE(shows("个人头像"));
    EXPECT_EQ(requests(kFilePut).size(), 0u);
}

// The settings list and its pages against the host's privacy record.
TEST_F(MeEndToEndTest, SettingsPagesReadAndChangeTheHostsFlags) {
    start();
    openSettings();
    for (const char* row :
         {"新消息通知", "隐私设置", "交易管理", "账户安全", "存储空间", "关于佐维", "退出登录"})
        EXPECT_TRUE(shows(row)) << row;
    EXPECT_TRUE(command({{"cmd", "find"}, {"textContains", "版本 "}})["views"].size() == 1u);
    EXPECT_FALSE(tabBarShown());
    screenshot("me_settings.png");

    // Privacy: one update with both "find" flags off; none without a change.
    tap("隐私设置");
    waitFor("允许通过佐维号找到我");
    settle();
    screenshot("me_privacy.png");
    for (const char* row : {"加我为好友时需要验证", "允许通过佐维号找到我", "允许好友邀请我加群"})
        EXPECT_TRUE(switchOnBeside(row)) << row;
    tapSwitchBeside("允许通过佐维号找到我");
    EXPECT_FALSE(switchOnBeside("允许通过佐维号找到我"));
    back();
    waitFor("退出登录");
    settle();
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return requests(kPrivateUpdate).size() == 1; }, 10));
    EXPECT_EQ(privacy().value("is_allow_find_by_id", ""), "0");
    EXPECT_EQ(privacy().value("is_allow_find_by_group", ""), "0");
    EXPECT_EQ(privacy().value("is_manual_validate", ""), "1");
    tap("隐私设置");
    waitFor("允许通过佐维号找到我");
    settle();
    EXPECT_FALSE(switchOnBeside("允许通过佐维号找到我"));
    back();
    waitFor("退出登录");
    settle();
    EXPECT_EQ(requests(kPrivateUpdate).size(), 1u) << "leaving without a change sends nothing";

    // New-message alerts are this device's: nothing is sent.
    tap("新消息通知");
    waitFor("声音");
    settle();
    screenshot("me_new_message.png");
    tapSwitchBeside("声音");
    back();
    waitFor("退出登录");
    settle();
    tap("新消息通知");
    waitFor("声音");
    settle();
    EXPECT_FALSE(switchOnBeside("声音")) << "kept on the device";
    EXPECT_TRUE(switchOnBeside("震动"));
    back();
    waitFor("退出登录");
    settle();
    EXPECT_EQ(requests(kPrivateUpdate).size(), 1u);

    // Trade: the transfer switch off reaches the host.
    tap("交易管理");
    waitFor("打开转账功能");
    settle();
    screenshot("me_trade.png");
    tapSwitchBeside("打开转账功能");
    back();
    waitFor("退出登录");
    settle();
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return privacy().value("is_allow_transfer", "") == "0"; }, 10));
    EXPECT_EQ(privacy().value("is_allow_red", ""), "1");

    // Storage: the downloaded pictures go, and the toast says so.
    const fs::path imageCache = home_ + "/Library/Caches/JTWebImageCache";
    EXPECT_GT(filesUnder(imageCache), 0u) << "the avatar was cached";
    tap("存储空间");
    waitFor("清空佐维缓存");
    settle();
    screenshot("me_storage.png");
    tap("清空佐维缓存");
    waitFor("将删除佐维所有缓存");
    screenshot("me_storage_box.png");
    tap("确定");
    waitFor("清除成功");
    EXPECT_EQ(filesUnder(imageCache), 0u);
    EXPECT_TRUE(fs::exists(home_ + "/Documents/RXMSG_Dir.db")) << "the store stays";
    waitOut(2.5);
    back();
    waitFor("退出登录");
    settle();

    // Account security: the change-password screen.
    tap("账户安全");
    waitFor("账号安全");
    settle();
    screenshot("me_security.png");
    tap("修改密码");
    waitFor("设置密码");
    settle();
    screenshot("me_change_password.png");
    back();
    waitFor("修改密码");
    settle();
    back();
    waitFor("退出登录");
    settle();

    // The black list from the privacy page.
    tap("隐私设置");
    waitFor("通讯录黑名单");
    settle();
    tap("通讯录黑名单");
    waitGone("允许通过佐维号找到我");
    settle();
    screenshot("me_black_list.png");
    EXPECT_TRUE(shows("通讯录黑名单"));
    back();
    waitFor("允许通过佐维号找到我");
    settle();
    back();
    waitFor("退出登录");
    settle();

    // About.
    tap("关于佐维");
    drive({{"cmd", "wait"}, {"textContains", "追求私密的社交娱乐。"}, {"timeout", 5}});
    settle();
    screenshot("me_about.png");
    back();
    waitFor("退出登录");
    settle();

    // The logout sheet, 185 points high, and its logout button.
    tap("退出登录");
    waitFor("确定退出登录吗？");
    settle();
    screenshot("me_logout_sheet.png");
    EXPECT_NE(tree().find("[ZVLogoutAlertVc] (0,482,375,185)"), std::string::npos) << tree();
    auto buttons =
        drive({{"cmd", "find"}, {"text", "退出登录"}, {"className", "UIButton"}})["views"];
    ASSERT_EQ(buttons.size(), 1u);
    drive({{"cmd", "tap"}, {"text", "退出登录"}, {"className", "UIButton"}});
    waitFor(kLoginButton);
    EXPECT_FALSE(tabBarShown());
}

// Refusals and lost replies: each is told where the user looks, nothing
// half-done sticks, and the screens stay usable.
TEST_F(MeEndToEndTest, RefusalsAndLostRepliesAreToldAndTheScreensStayUsable) {
    start();
    // No privacy record: the three rows that hand it on do not open, and
    // nothing is said; the others still work.
    refuse(kPrivateGet, "隐私读取被拒");
    openSettings();
    tap("隐私设置");
    tap("交易管理");
    tap("新消息通知");
    settle();
    EXPECT_FALSE(shows("允许通过佐维号找到我"));
    EXPECT_FALSE(shows("打开转账功能"));
    EXPECT_FALSE(shows("声音"));
    EXPECT_FALSE(shows("隐私读取被拒"));
    screenshot("me_fail_private_get.png");
    tap("账户安全");
    waitFor("修改密码");
    settle();
    back();
    waitFor("退出登录");
    settle();
    clearFaults();
    back();
    waitFor(kNumberLine);
    settle();

    // A refused privacy update: told on the window; the page shows the
    // server's flags when opened again.
    refuse(kPrivateUpdate, "隐私未保存");
    openSettings();
    tap("隐私设置");
    waitFor("允许好友邀请我加群");
    settle();
    tapSwitchBeside("允许好友邀请我加群");
    back();
    waitFor("隐私未保存");
    screenshot("me_fail_private_update.png");
    clearFaults();
    waitOut(2.5);
    tap("隐私设置");
    waitFor("允许好友邀请我加群");
    settle();
    EXPECT_TRUE(switchOnBeside("允许好友邀请我加群"));
    EXPECT_EQ(privacy().value("is_allow_invite_to_group", ""), "1");
    back();
    waitFor("退出登录");
    settle();
    EXPECT_EQ(requests(kPrivateUpdate).size(), 1u);
    back();
    waitFor(kNumberLine);
    settle();

    // A refused nickname: the editor stays with its text and says why.
    openInformation();
    tap("昵称");
    waitFor("设置昵称");
    settle();
    refuse(kAccountUpdate, "昵称不可用");
    drive({{"cmd", "tap"}, {"className", "UITextField"}});
    drive({{"cmd", "type"}, {"text", "X"}});
    tap("完成");
    waitFor("昵称不可用");
    screenshot("me_fail_nickname.png");
    EXPECT_TRUE(shows("设置昵称"));
    EXPECT_EQ(textOf("UITextField"), "DaveX");
    EXPECT_EQ(profile().value("user_name", ""), "Dave");
    clearFaults();
    waitOut(2.5);

    // A double tap on "完成" while the first request runs: one request.
    const size_t sent = requests(kAccountUpdate).size();
    fault(kAccountUpdate, {{"delay_ms", 1500}}, 1);
    drive({{"cmd", "doubleTap"}, {"text", "完成"}});
    waitFor("个性签名");
    EXPECT_TRUE(waitGone("设置昵称"));
    EXPECT_EQ(requests(kAccountUpdate).size(), sent + 1);
    EXPECT_EQ(profile().value("user_name", ""), "DaveX");
    settle();

    // The signature's reply lost: the network text, and the text is kept.
    tap("个性签名");
    waitFor("设置个性签名");
    settle();
    fault("/api/srvc/v1/accountNoteUpdate", {{"drop", "before_reply"}});
    tapAfterText();
    drive({{"cmd", "type"}, {"text", "!"}});
    tap("完成");
    waitFor(kNetworkText);
    screenshot("me_fail_signature.png");
    EXPECT_TRUE(shows("设置个性签名"));
    EXPECT_EQ(textOf("UITextView"), "demo account!");
    clearFaults();
    waitOut(2.5);
    back();
    waitFor("个性签名");
    settle();

    // A refused avatar upload: told, and the server keeps the old picture.
    const std::string avatar = profile().value("user_image", "");
    openAvatarScreen();
    refuse(kFilePut, "头像未保存");
    avatarMenu("相册上传新头像");
    waitFor("照片");
    settle();
    drive({{"cmd", "pickFromAlbum"}, {"index", 5}});
    waitFor("头像未保存");
    screenshot("me_fail_avatar.png");
    EXPECT_EQ(profile().value("user_image", ""), avatar);
    clearFaults();
    waitOut(2.5);
    if (shows("个人头像")) back();
    waitFor("个性签名");
    settle();
    back();
    waitFor(kNumberLine);
    settle();

    // Frozen while on a settings page: the login screen says why.
    openSettings();
    tap("存储空间");
    waitFor("清空佐维缓存");
    settle();
    host("POST", "/__dev/freeze", {{"user_id", kUserId}, {"frozen", true}});
    waitFor("该账号被冻结");
    waitFor(kLoginButton);
    screenshot("me_fail_frozen.png");
    EXPECT_FALSE(tabBarShown());
    host("POST", "/__dev/freeze", {{"user_id", kUserId}, {"frozen", false}});
}

// The applets tab on the test engine, as a person meets it: a refused
// tenant configuration is told and asked again on the next appearance; the
// card signs Dave in to the partner site and shows its page without bars,
// under the bubble; bodies that are not objects are refused on the page; the
// bubble takes the page away and brings it back without a load; a shared
// slip reaches a chosen chat as its card; a token the site no longer takes
// makes the next tap sign in again onto the same page; a new window stays in
// the view; a foreign origin can neither share nor raise a panel; a reload
// that interrupts a load is no failure; and the sign-out takes the bubble.
TEST_F(MeEndToEndTest, TheAppletCardSignsInSharesAndShrugsOffHostilePages) {
    constexpr const char* kTenant = "/v1/management/tenant/getTenantConfig";
    constexpr const char* kThirdLogin = "/api/srvc/v1/thirdLogin";
    constexpr const char* kPage = "/__applet/index.html";
    constexpr const char* kHikeRoom = "2000000002";
    start();
    const auto webShown = [&] { return !find({{"className", "WKWebView"}}).empty(); };
    const auto bubbles = [&] {
        return drive({{"cmd", "find"}, {"className", "XWFloatingWindowView"}})["views"].size();
    };
    const auto web = [&](const std::string& trigger) {
        drive({{"cmd", "web"}, {"trigger", trigger}});
        turns(3);
    };
    const auto card = [&] {
        drive({{"cmd", "wait"}, {"className", "ZVAppletsRootVcCell"}, {"timeout", 20}});
        settle();
        drive({{"cmd", "tap"}, {"className", "ZVAppletsRootVcCell"}});
        ASSERT_TRUE(until(webShown)) << "the page was pushed";
        settle();
    };
    const auto pageLoads = [&] { return requests(kPage).size(); };

    // The tenant refused once: told, no card; the next appearance asks again.
    fault(kTenant, {{"reply", {{"code", "0"}, {"msg", "停用"}}}}, 1);
    drive({{"cmd", "tapTab"}, {"index", 3}});
    waitFor("数据获取有误");
    EXPECT_TRUE(find({{"className", "ZVAppletsRootVcCell"}}).empty());
    waitOut(2.5);
    drive({{"cmd", "tapTab"}, {"index", 4}});
    waitFor(kNumberLine);
    drive({{"cmd", "tapTab"}, {"index", 3}});
    drive({{"cmd", "wait"}, {"className", "ZVAppletsRootVcCell"}, {"timeout", 20}});
    EXPECT_EQ(requests(kTenant).size(), 2u);
    EXPECT_TRUE(until([&] { return !requests("/static/logo.png").empty(); }))
        << "the card's logo came from the host";
    settle();
    screenshot("me_applets.png");

    // The card: one login for Dave's own number, then the page without bars,
    // loaded and reloaded once, with the bubble over it.
    card();
    const auto logins = requests(kThirdLogin);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["body"]["fields"], JsonValue({"zvid", "domain", "sourceid"}));
    EXPECT_EQ(logins[0].value("status", 0), 200) << "the host took the number as Dave's";
    EXPECT_EQ(host("GET", "/__dev/violations").body.find("thirdLogin"), std::string::npos)
        << "\"sourceid\" \"2\"";
    EXPECT_TRUE(until([&] { return pageLoads() == 2; })) << "one load and one reload";
    EXPECT_FALSE(tabBarShown());
    EXPECT_TRUE(find({{"className", "UINavigationBar"}}).empty());
    EXPECT_EQ(bubbles(), 1u);
    screenshot("me_applet_page_fake.png");

    // Bodies that are not JSON objects: told, and the page stays.
    for (const char* hostile : {"notJson", "jsonList"}) {
        SCOPED_TRACE(hostile);
        web(hostile);
        waitFor("数据有误~");
        screenshot(std::string("me_applet_bad_body_") + hostile + ".png");
        EXPECT_TRUE(webShown());
        EXPECT_FALSE(shows("选择一个分享"));
        waitOut(2.5);
    }

    // The bubble takes the page away and brings the same one back, unloaded.
    drive({{"cmd", "tap"}, {"className", "XWFloatingWindowView"}});
    ASSERT_TRUE(until([&] { return !webShown(); }));
    settle();
    EXPECT_TRUE(tabBarShown());
    EXPECT_EQ(bubbles(), 1u) << "the bubble stays, minimised";
    drive({{"cmd", "tap"}, {"className", "XWFloatingWindowView"}});
    ASSERT_TRUE(until(webShown));
    settle();
    EXPECT_EQ(pageLoads(), 2u) << "no new load";

    // A shared slip: the page goes, the chooser comes; sent to the hike group,
    // it lands there as a slip card.
    web(kShareSlip);
    waitFor("选择一个分享");
    waitFor("最近聊天");
    settle();
    for (int i = 0; i < 4 && !shows("周末徒步"); ++i) {
        drive({{"cmd", "swipe"}, {"from", {187, 520}}, {"to", {187, 200}}, {"seconds", 0.4}});
        settle();
    }
    tap("周末徒步");
    settle();
    waitFor("下一步(1)", 10);
    tap("下一步(1)");
    waitFor("发送消息成功", 15);
    const auto shared = [&] {
        for (const auto& m : dump()["seed"].value("messages", JsonValue::array()))
            if (m.value("chatroom", "") == kHikeRoom && m.value("msg_type", "") == "share")
                return JsonValue::parse(m.value("msg", ""), nullptr, false);
        return JsonValue();
    };
    ASSERT_TRUE(until([&] { return !shared().is_null(); }));
    EXPECT_EQ(shared().value("type", 0), 1) << "a slip, as the page posted it";
    settle();
    for (int i = 0; i < 5 && command({{"cmd", "tapBack"}}).value("ok", false); ++i) settle();
    drive({{"cmd", "tapTab"}, {"index", 0}});
    waitFor("周末徒步");
    settle();
    tap("周末徒步");
    EXPECT_TRUE(waitForShown({{"className", "KBChatShareMessageView"}}, 20))
        << "the slip card in the chat";
    settle();
    screenshot("me_applet_slip_in_chat.png");
    back();
    settle();

    // The token ended on the host: the site says so, the page goes, and the
    // next tap signs in again onto the same page (no new load).
    host("POST", "/__dev/applet/expire", {{"user_id", kUserId}});
    drive({{"cmd", "tapTab"}, {"index", 3}});
    card();
    EXPECT_EQ(requests(kThirdLogin).size(), 1u) << "a held token opens without a login";
    web(kTokenMiss);
    ASSERT_TRUE(until([&] { return !webShown(); }));
    settle();
    card();
    EXPECT_EQ(requests(kThirdLogin).size(), 2u);
    EXPECT_EQ(pageLoads(), 2u) << "the same page object";

    // The site's own panels show; a new window loads in the same view.
    web("alert");
    waitFor("HTML的弹出框");
    tap("OK");
    settle();
    web("newWindow");
    EXPECT_TRUE(until([&] { return pageLoads() == 3; }));
    settle();
    EXPECT_EQ(find({{"className", "WKWebView"}}).size(), 1u);

    // The page on the other loopback name is a foreign origin: its shares,
    // its token message and its panels do nothing.
    web("foreignOrigin");
    EXPECT_TRUE(until([&] { return pageLoads() == 4; }));
    settle();
    for (const char* foreign : {kShareSlip, "notJson",
                                kTokenMiss, "alert"}) {
        SCOPED_TRACE(foreign);
        web(foreign);
        settle();
        EXPECT_TRUE(webShown());
        EXPECT_FALSE(shows("数据有误~"));
        EXPECT_FALSE(shows("HTML的弹出框"));
    }
    waitOut(0.5);
    EXPECT_FALSE(shows("选择一个分享"));

    // A pull-to-refresh whose reload still waits for the host when a new
    // load interrupts it: the interrupted reload is no failure. (The
    // spinner of a load under way covers the page, so the pull comes first.)
    fault(kPage, {{"delay_ms", 4000}}, 1);
    const size_t before = pageLoads();
    for (int i = 0; i < 3 && pageLoads() == before; ++i) {
        drive({{"cmd", "swipe"}, {"from", {187, 150}}, {"to", {187, 450}}, {"seconds", 0.5}});
        (void)until([&] { return pageLoads() > before; }, 3);
    }
    ASSERT_EQ(pageLoads(), before + 1) << "the pull reloaded the page";
    web("newWindow");
    EXPECT_TRUE(until([&] { return pageLoads() == before + 2; }));
    EXPECT_FALSE(platform::testing::waitFor(
        [&] { return !command({{"cmd", "find"}, {"textContains", "加载失败"}})["views"].empty(); },
        6))
        << "no failure toast";
    clearFaults();
    settle();
    EXPECT_TRUE(webShown());

    // Leaving the page, then signing out: nothing of the applet stays.
    drive({{"cmd", "tap"}, {"className", "XWFloatingWindowView"}});
    ASSERT_TRUE(until([&] { return !webShown(); }));
    settle();
    drive({{"cmd", "tapTab"}, {"index", 4}});
    waitFor(kNumberLine);
    openSettings();
    tap("退出登录");
    waitFor("确定退出登录吗？");
    settle();
    drive({{"cmd", "tap"}, {"text", "退出登录"}, {"className", "UIButton"}});
    waitFor(kLoginButton);
    settle();
    EXPECT_EQ(tree().find("XWFloatingWindowView"), std::string::npos) << "the bubble is gone";
}

// Tolerant pictures of the three screens a person sees most, at the
// smaller screen; the clock, the badges and the pictures are covered.
TEST_F(MeEndToEndTest, TheMainScreensKeepTheirLook) {
    start();
    ASSERT_TRUE(waitForPixel("me_golden_wait.png", 30, 127, isBlue));
    struct Screen {
        const char* golden;
        std::function<void()> open;
        // Covered: what changes from run to run (the time of day, the
        // tab badges, pictures loaded from the host).
        std::vector<std::array<double, 4>> covered;
    };
    const std::array<double, 4> clock = {150, 0, 75, 20};
    const Screen screens[] = {
        {"e2e_me_tab.png", [] {}, {clock, {0, 618, 225, 49}, {14, 94, 66, 66}}},
        {"e2e_me_information.png", [&] { openInformation(); }, {clock, {268, 93, 66, 66}}},
        {"e2e_me_settings.png",
         [&] {
             back();
             waitFor(kNumberLine);
             settle();
             openSettings();
         },
         {clock}},
    };
    bool updated = false;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.golden);
        screen.open();
        settle();
        const std::string path = screenshot(std::string("actual_") + screen.golden);
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (const auto& r : screen.covered) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(picture.get());
        const auto result = platform::testing::compareWithGolden(
            picture.get(), platform::testing::goldenPath(screen.golden));
        using Outcome = platform::testing::GoldenResult::Outcome;
        if (result.outcome == Outcome::Skipped) GTEST_SKIP() << result.message;
        updated = updated || result.outcome == Outcome::Updated;
        EXPECT_TRUE(result.outcome == Outcome::Matched || result.outcome == Outcome::Updated)
            << result.message;
    }
    if (updated) GTEST_SKIP() << "goldens rewritten";
}

// The profile header where it shows someone else: with a remark, the
// remark on top, then the number and "昵称: <name>"; a tap on the number
// copies the bare number.
TEST_F(MeEndToEndTest, AFriendsHeaderShowsTheRemarkLayoutAndCopiesTheNumber) {
    start("", "", [&] {
        as(kUserId, "/api/srvc/v1/friendUpdate", {{"user_id", kFriendId}, {"user_alias", "小E"}});
    });
    drive({{"cmd", "tapTab"}, {"index", 1}});
    waitFor("新的佐友");
    settle();
    // The friend sorts under X: the index jumps there.
    tapAt(359, 413);
    waitFor("小E", 5);
    tap("小E");
    waitFor("昵称: Eve");
    settle();
    screenshot("me_header_remark.png");
    // The three lines beside the avatar, top to bottom.
    auto lineTop = [&](const std::string& text) {
        const JsonValue found = drive({{"cmd", "find"}, {"text", text}});
        for (const auto& v : found["views"])
            if (v["frame"][0].get<double>() > 80) return v["frame"][1].get<double>();
        ADD_FAILURE() << "no line " << text;
        return -1.0;
    };
    const double remarkTop = lineTop("小E"), numberTop = lineTop("佐维号: M000000005"),
                 nameTop = lineTop("昵称: Eve");
    EXPECT_LT(remarkTop, numberTop);
    EXPECT_LT(numberTop, nameTop);

    tap("佐维号: M000000005");
    waitFor("已经复制");
    EXPECT_EQ(drive({{"cmd", "pasteboard"}})["string"], "M000000005");
}

}  // namespace mee2e
