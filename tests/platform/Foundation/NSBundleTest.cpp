/*
 * Resolves resource names to paths under a root folder taken from $PHONECLIENT_RESOURCES, and
 * reads the bundle's Info.json. The fixture writes a small resource tree, puts one more file
 * beside the root, and sets the variable, which has to happen before a test calls mainBundle(). A
 * failed lookup gives an empty string, a path that is not a folder gives a null bundle, and a
 * missing or malformed Info.json gives an empty dictionary.
 */
#include "Foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Testing/Harness.h"

namespace fs = std::filesystem;

namespace {

// Points $PHONECLIENT_RESOURCES at a folder inside the test's home.
class NSBundleTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
    std::string root = h.home() + "/resources";

    NSBundleTest() {
        // Has to come before put(), because an ofstream does not create missing directories.
        fs::create_directories(root + "/Emoji.bundle/faces");
        put("icon.png", "png");
        put("config.plist", "plist");
        put("README", "plain");
        put("Emoji.bundle/emoji.json", "[]");
        put("Emoji.bundle/faces/smile.png", "smile");
        std::ofstream(h.home() + "/secret.txt") << "outside";
        ::setenv("PHONECLIENT_RESOURCES", root.c_str(), 1);
    }
    ~NSBundleTest() override { ::unsetenv("PHONECLIENT_RESOURCES"); }

    // Replaces a file already at rel, since ofstream truncates by default. The stream is a
    // temporary, so the text is flushed and closed when the statement ends.
    void put(const std::string& rel, const std::string& text) {
        std::ofstream(root + "/" + rel) << text;
    }
};

TEST_F(NSBundleTest, FindsResourcesByNameTypeAndFolder) {
    auto bundle = NSBundle::mainBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundlePath(), root);
    struct Case {
        const char* name;
        const char* type;
        const char* dir;
        std::string expected;
    };
    // The type may carry its dot, or be empty when the name holds the extension: all three icon
    // spellings give root/icon.png. An empty name finds nothing, even with a type.
    const Case cases[] = {
        {"icon", "png", "", root + "/icon.png"},
        {"icon", ".png", "", root + "/icon.png"},
        {"icon.png", "", "", root + "/icon.png"},
        {"README", "", "", root + "/README"},
        {"config", "plist", "", root + "/config.plist"},
        {"emoji", "json", "Emoji.bundle", root + "/Emoji.bundle/emoji.json"},
        {"smile", "png", "Emoji.bundle/faces", root + "/Emoji.bundle/faces/smile.png"},
        {"icon", "jpg", "", ""},      // missing
        {"emoji", "json", "", ""},    // only inside the folder
        {"Emoji", "bundle", "", ""},  // a folder is not a resource file
        {"", "png", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.type + "|" + c.dir);
        EXPECT_EQ(bundle->pathForResource(c.name, c.type, c.dir), c.expected);
    }
}

TEST_F(NSBundleTest, NamesCannotLeaveTheResourceRoot) {
    auto bundle = NSBundle::mainBundle();
    // Refused names and missing files both give "", so the target must exist for the attempts
    // below to prove anything.
    ASSERT_TRUE(fs::exists(root + "/../secret.txt"));
    // Emoji.bundle/../.. resolves to the parent of the root, where secret.txt is. faces/smile
    // stays inside the root and is refused too: a subfolder belongs in dir, not in the name.
    const std::tuple<const char*, const char*, const char*> attempts[] = {
        {"../secret", "txt", ""},
        {"..", "", ""},
        {"secret", "txt", ".."},
        {"secret", "txt", "Emoji.bundle/../.."},
        {"secret", "txt", "/"},
        {"faces/smile", "png", "Emoji.bundle"},
        {"smile", "png/../../../secret.txt", "Emoji.bundle/faces"},
        {"/etc/passwd", "", ""},
    };
    for (const auto& [name, type, dir] : attempts) {
        SCOPED_TRACE(std::string(name) + "|" + type + "|" + dir);
        EXPECT_EQ(bundle->pathForResource(name, type, dir), "");
    }
}

TEST_F(NSBundleTest, InfoDictionaryFromInfoJson) {
    // Missing Info.json: an empty dictionary, no identifier.
    EXPECT_EQ(NSBundle::mainBundle()->infoDictionary(), JsonValue::object());
    EXPECT_EQ(NSBundle::mainBundle()->bundleIdentifier(), "");

    put("Info.json", R"({"CFBundleName":"PhoneClient","CFBundleIdentifier":"com.example.chat",)"
                     R"("CFBundleShortVersionString":"2.3.1","CFBundleVersion":"231"})");
    auto other = NSBundle::bundleWithPath(root);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->bundleIdentifier(), "com.example.chat");
    EXPECT_EQ(other->objectForInfoDictionaryKey("CFBundleShortVersionString"), "2.3.1");
    EXPECT_EQ(other->objectForInfoDictionaryKey("CFBundleVersion"), "231");
    EXPECT_TRUE(other->objectForInfoDictionaryKey("Missing").is_null());

    put("Info.json", "{not json");
    EXPECT_EQ(NSBundle::bundleWithPath(root)->infoDictionary(), JsonValue::object());
    EXPECT_EQ(NSBundle::bundleWithPath(root + "/icon.png"), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath(root + "/nope"), nullptr);
}

}  // namespace
