#include "Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Runtime.h"
#include "Foundation/NSPathUtilities.h"
#include "Testing/Harness.h"

namespace fs = std::filesystem;

namespace {

class NSUserDefaultsTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
    ~NSUserDefaultsTest() override { ::unsetenv("PHONECLIENT_RESOURCES"); }

    std::string prefs() const { return NSHomeDirectory() + "/Library/Preferences/"; }
    void useBundleIdentifier(const std::string& json) {
        std::string res = h.home() + "/res";
        fs::create_directories(res);
        std::ofstream(res + "/Info.json") << json;
        ::setenv("PHONECLIENT_RESOURCES", res.c_str(), 1);
    }
};

TEST_F(NSUserDefaultsTest, ValuesPersistAcrossAReloadAndNullRemoves) {
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(d->filePath(), prefs() + "com.phoneclient.app.json");
    d->setObject("A-UUID-1", "rx_uuid");
    d->setObject(JsonValue{{"uid", 7}, {"name", "张三"}}, "MYUSERINFOR");
    d->setBool(true, "dgVideoSchemeKey");
    d->setObject("gone soon", "LOGINACCOUNTKEY");
    d->setObject(nullptr, "LOGINACCOUNTKEY");
    d->setObject("x", "temp");
    d->removeObjectForKey("temp");

    auto reloaded = alloc<NSUserDefaults>(d->filePath());
    EXPECT_EQ(reloaded->stringForKey("rx_uuid"), "A-UUID-1");
    EXPECT_EQ(reloaded->objectForKey("MYUSERINFOR"), (JsonValue{{"uid", 7}, {"name", "张三"}}));
    EXPECT_TRUE(reloaded->boolForKey("dgVideoSchemeKey"));
    EXPECT_TRUE(reloaded->objectForKey("LOGINACCOUNTKEY").is_null());
    EXPECT_TRUE(reloaded->objectForKey("temp").is_null());

    struct stat st {};
    ASSERT_EQ(::stat(d->filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the one file: no temporary files left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(prefs()), fs::directory_iterator()), 1);
}

TEST_F(NSUserDefaultsTest, TheResetHookMakesTheNextUserReadItsOwnHome) {
    NSUserDefaults::standardUserDefaults()->setObject("token-of-first-home", "AcccountTokenKey");
    std::string second = h.home() + "/second-home";
    ::setenv("PHONECLIENT_HOME", second.c_str(), 1);
    platform::Runtime::current().clear();
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(d->filePath(), second + "/Library/Preferences/com.phoneclient.app.json");
    EXPECT_TRUE(d->objectForKey("AcccountTokenKey").is_null());
    ::setenv("PHONECLIENT_HOME", h.home().c_str(), 1);
}

TEST_F(NSUserDefaultsTest, FileIsNamedAfterASafeBundleIdentifier) {
    const std::pair<const char*, std::string> cases[] = {
        {R"({"CFBundleIdentifier":"com.example.chat"})", "com.example.chat.json"},
        {R"({"CFBundleIdentifier":"../../Documents/x"})", "com.phoneclient.app.json"},
        {R"({"CFBundleIdentifier":".."})", "com.phoneclient.app.json"},
        {R"({"CFBundleIdentifier":42})", "com.phoneclient.app.json"},
    };
    for (const auto& [info, file] : cases) {
        SCOPED_TRACE(info);
        useBundleIdentifier(info);
        platform::Runtime::current().clear();
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->filePath(), prefs() + file);
    }
}

TEST_F(NSUserDefaultsTest, TypedReadersConvertLikeThePlatform) {
    auto d = NSUserDefaults::standardUserDefaults();
    d->setObject(JsonValue::object({{"s", "2.5"},
                                    {"yes", "YES"},
                                    {"no", "NO"},
                                    {"one", 1},
                                    {"zero", 0},
                                    {"t", true},
                                    {"f", 1.75},
                                    {"arr", {1, 2}}}),
                 "bag");  // a dictionary is neither a string, a number nor a flag
    d->setObject("2.5", "s");
    d->setObject("YES", "yes");
    d->setObject("NO", "no");
    d->setObject(" -0.5", "half");
    d->setObject(1, "one");
    d->setObject(true, "t");
    d->setDouble(1.75, "f");
    d->setInteger(-3, "i");
    struct Case {
        const char* key;
        const char* str;
        double dbl;
        int64_t integer;
        bool boolean;
    };
    const Case cases[] = {
        {"s", "2.5", 2.5, 2, true},        {"yes", "YES", 0, 0, true}, {"no", "NO", 0, 0, false},
        {"half", " -0.5", -0.5, 0, false}, {"one", "", 1, 1, true},    {"t", "", 1, 1, true},
        {"f", "", 1.75, 1, true},          {"i", "", -3, -3, true},    {"missing", "", 0, 0, false},
        {"bag", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->stringForKey(c.key), c.str);
        EXPECT_DOUBLE_EQ(d->doubleForKey(c.key), c.dbl);
        EXPECT_EQ(d->integerForKey(c.key), c.integer);
        EXPECT_EQ(d->boolForKey(c.key), c.boolean);
    }
}

TEST_F(NSUserDefaultsTest, AnUnreadableFileStartsEmptyAndIsReplacedOnWrite) {
    std::string path = prefs() + "com.phoneclient.app.json";
    std::ofstream(path) << "{\"half\": ";
    auto d = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(d->objectForKey("half").is_null());
    d->setObject("v", "k");
    EXPECT_TRUE(d->synchronize());
    EXPECT_EQ(alloc<NSUserDefaults>(path)->stringForKey("k"), "v");
}

}  // namespace
