/*
 * Checks where the application settings come from and which source wins: the user's cached choice,
 * an environment variable, a plist in the resources folder or a built-in value. The fixture points
 * the resources variable at a folder inside the harness home, and tests write small plists there
 * before they ask for a setting. Clearing the runtime drops the shared objects, so the next call
 * to shared() builds a configuration from the files as they are then. Sounds, vibration and volume
 * go through an audio interface that the tests replace with a recorder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppAudio.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

namespace fs = std::filesystem;

// The repository's resources folder, found from this file's place.
std::string repositoryResources() {
    // Four steps up from this directory lead to the root of the repository. __FILE__ is the path
    // given at compile time, so the sources must still be there when the test runs.
    return (fs::path(__FILE__).parent_path() / "../../../../resources").lexically_normal();
}

class RecordingAudio : public AppAudio {
  public:
    std::vector<std::string> events;
    float volume = 0;
    void playSystemSound(const std::string& path) override {
        // Keeps the file name alone, because the folder differs with the harness home.
        events.push_back("sound:" + fs::path(path).filename().string());
    }
    void vibrate() override { events.push_back("vibrate"); }
    bool setCategoryPlayback() override {
        events.push_back("playback");
        return false;
    }
    float outputVolume() const override { return volume; }
    bool inputAvailable() const override { return true; }
};

// Puts an environment variable back when the test ends. The optional tells a variable that was
// unset from one that was set to empty text, since the two are restored differently.
class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvGuard() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const std::string& v) { ::setenv(name_, v.c_str(), 1); }
    void unset() { ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name has to outlive the guard; the fixture passes
    // constants.
    const char* name_;
    std::optional<std::string> saved_;
};

class AppConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resources_ = harness.home() + "/resources";
        fs::create_directories(resources_);
        // The variables are set before the runtime is cleared, so a configuration made afterwards
        // reads this folder and not the one named by the outer environment.
        resourcesEnv.set(resources_);
        // A host set in the developer's own shell would otherwise win over the plist that a test
        // writes.
        hostEnv.unset();
        platform::Runtime::current().clear();
    }
    void writeResource(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next line reads it.
        std::ofstream(resources_ + "/" + name) << text;
    }
    void useRepositoryResources() {
        resourcesEnv.set(repositoryResources());
        platform::Runtime::current().clear();
    }
    static std::string plist(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
               "</dict></plist>\n";
    }

    platform::testing::Harness harness;
    // Both guards are members, so they save the old values before SetUp changes them and restore
    // them after the test body has ended.
    EnvGuard resourcesEnv{"PHONECLIENT_RESOURCES"};
    EnvGuard hostEnv{AppConfig::kHostEnvironmentKey};
    std::string resources_;
};

TEST_F(AppConfigTest, ApiHostValidationTable) {
    struct Case {
        const char* host;
        bool valid;
    };
    // Accepted hosts have an http or https scheme in either case, a host name or a bracketed IPv6
    // address, and optionally a port and a path. Refused are an empty, non-numeric or too large
    // port such as 99999, user information, a query, and white space anywhere in the text.
    const Case cases[] = {
        {"http://127.0.0.1:8086", true},
        {"https://api.example.org", true},
        {"HTTPS://api.example.org:443/base", true},
        {"http://[::1]:9000", true},
        {"http://localhost", true},
        {"", false},
        {"api.example.org", false},
        {"ftp://api.example.org", false},
        {"file:///etc/passwd", false},
        {"javascript://x", false},
        {"http://", false},
        {"http://:80", false},
        {"http://host:", false},
        {"http://host:99999", false},
        {"http://host:8a", false},
        {"http://user:pw@host", false},
        {"http://ho st", false},
        {"http://host/x?y=1", false},
        {"http://host\n", false},
        {"http://[zz]:1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppConfig::isValidAPIHost(c.host), c.valid) << c.host;
    }
}

TEST_F(AppConfigTest, ApiHostFollowsTheCacheAndFallsBackToTheSetting) {
    writeResource("apihost.plist",
                  plist("<key>apiHost</key><string>http://127.0.0.1:7001</string>"));
    auto config = AppConfig::shared();
    auto cache = JTCache::sharedCache();
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    // A stored host is used only if it passes validation; absent, empty, without a scheme or with
    // the wrong scheme, it gives way to the plist value.
    const Case cases[] = {
        {std::nullopt, "http://127.0.0.1:7001"},
        {"", "http://127.0.0.1:7001"},
        {"https://other.example:8443", "https://other.example:8443"},
        {"other.example", "http://127.0.0.1:7001"},
        {"ftp://other.example", "http://127.0.0.1:7001"},
    };
    for (const auto& c : cases) {
        if (c.stored)
            cache->setObject(*c.stored, JTCacheKeys::kConfigAppHost);
        else
            cache->removeObjectForKey(JTCacheKeys::kConfigAppHost);
        // The same configuration object is asked in each round, so the cache has to be consulted
        // on each call and not just when the object is made.
        EXPECT_EQ(config->apiHost(), c.expected) << c.stored.value_or("<absent>");
        EXPECT_EQ(ZVToolsObject::apiHost(), c.expected);
    }
    // The cache still holds the refused ftp host from the last row, so the plist value answers,
    // and the value given to the setter does not show.
    config->setApiHost("https://ignored.example");
    EXPECT_EQ(config->apiHost(), "http://127.0.0.1:7001");
}

// The tools object's host forms come from the configuration even before
// anything has asked for the configuration itself.
TEST_F(AppConfigTest, HostFormsNeedNoConfigurationMadeFirst) {
    writeResource("apihost.plist", plist("<key>apiHost</key><string>http://api.b.c:7001</string>"));
    platform::Runtime::current().clear();  // no configuration object exists now
    // One form removes the scheme and keeps the port; the other also removes the first label, so
    // api.b.c:7001 becomes b.c:7001.
    EXPECT_EQ(ZVToolsObject::getTypeUrl(), "api.b.c:7001");
    EXPECT_EQ(ZVToolsObject::getTypeComUrl(), "b.c:7001");
    EXPECT_EQ(ZVToolsObject::apiHost(), "http://api.b.c:7001");
    // A host chosen later is followed at once.
    JTCache::sharedCache()->setObject(std::string("https://x.y.z:8443"),
                                      JTCacheKeys::kConfigAppHost);
    EXPECT_EQ(ZVToolsObject::getTypeUrl(), "x.y.z:8443");
}

TEST_F(AppConfigTest, DefaultHostSettingOrder) {
    writeResource("apihost.plist",
                  plist("<key>apiHost</key><string>http://127.0.0.1:7001</string>"));
    EXPECT_EQ(AppConfig::defaultAPIHost(), "http://127.0.0.1:7001");
    hostEnv.set("http://127.0.0.1:7002");
    EXPECT_EQ(AppConfig::defaultAPIHost(), "http://127.0.0.1:7002");
    // A value that fails validation is passed over, and the search goes on to the plist.
    hostEnv.set("not a url");
    EXPECT_EQ(AppConfig::defaultAPIHost(), "http://127.0.0.1:7001");
    hostEnv.unset();
    // With the variable unset and the plist host invalid, the built-in fallback is the one source
    // left.
    writeResource("apihost.plist", plist("<key>apiHost</key><string>nohost</string>"));
    EXPECT_EQ(AppConfig::defaultAPIHost(), AppConfig::kFallbackAPIHost);

    useRepositoryResources();
    EXPECT_TRUE(AppConfig::isValidAPIHost(AppConfig::defaultAPIHost()));
    // Keeps the host in the repository's own plist on the local machine.
    EXPECT_NE(AppConfig::defaultAPIHost().find("127.0.0.1"), std::string::npos);
}

TEST_F(AppConfigTest, RepositoryConfigPlistIsReadOnce) {
    useRepositoryResources();
    auto config = AppConfig::shared();
    ASSERT_TRUE(config->configs().is_object());
    EXPECT_EQ(config->configs()["voiceSetting"], "1");
    EXPECT_EQ(config->configs()["vibrationSetting"], "1");
    EXPECT_TRUE(config->configs().contains("code"));
    EXPECT_EQ(config, AppConfig::shared());
}

TEST_F(AppConfigTest, SwitchesPreferTheUsersChoice) {
    writeResource("config.plist", plist("<key>voiceSetting</key><string>1</string>"
                                        "<key>vibrationSetting</key><string>1</string>"));
    auto config = AppConfig::shared();
    auto cache = JTCache::sharedCache();
    EXPECT_EQ(config->voiceSetting(), "1");
    cache->setObject("0", JTCacheKeys::kVoiceSetting);
    EXPECT_EQ(config->voiceSetting(), "0");
    EXPECT_EQ(config->vibrationSetting(), "1");
    // Empty text counts as a choice here and is returned as it is, unlike an empty host, which
    // falls back to the setting.
    cache->setObject("", JTCacheKeys::kVibrationSetting);
    EXPECT_EQ(config->vibrationSetting(), "");
}

TEST_F(AppConfigTest, MissingOrBrokenConfigLeavesSwitchesAbsent) {
    // The first round writes no file at all; the second writes a plist that breaks off in the
    // middle. Both must leave the configuration null and the switches absent rather than empty.
    for (const char* text : {"", "<plist><dict><key>voiceSetting</key>"}) {
        if (*text) writeResource("config.plist", text);
        platform::Runtime::current().clear();
        auto config = AppConfig::shared();
        EXPECT_TRUE(config->configs().is_null()) << text;
        EXPECT_EQ(config->voiceSetting(), std::nullopt) << text;
        EXPECT_EQ(config->vibrationSetting(), std::nullopt) << text;
    }
}

TEST_F(AppConfigTest, SoundsGoThroughTheAudioInterface) {
    AppConfig::playNewMessageSoundAndVibration();  // no audio installed: nothing, no crash
    auto audio = std::make_shared<RecordingAudio>();
    AppConfig::setAudio(audio);
    AppConfig::playNewMessageSound();  // resource missing: nothing
    EXPECT_EQ(audio->events, std::vector<std::string>{});
    // The recorder plays nothing, so the file has to exist but need not hold real audio.
    writeResource("newmsg.mp3", "ID3");
    AppConfig::playNewMessageSoundAndVibration();
    AppConfig::playVibration();
    AppConfig::configAudioSessionForPlayback();
    // The combined call plays the sound first and then vibrates; the second vibration comes from
    // the separate call.
    EXPECT_EQ(audio->events,
              (std::vector<std::string>{"sound:newmsg.mp3", "vibrate", "vibrate", "playback"}));

    struct Level {
        float volume;
        int level;
    };
    // The level is the volume times 16, with halves rounded up: 0.53125 gives 8.5 and so 9, and
    // 0.46875 gives 7.5 and so 8. These volumes are exact in binary, so the halves are real ones.
    for (auto [volume, level] :
         {Level{0.53125f, 9}, Level{1.0f, 16}, Level{0.0f, 0}, Level{0.46875f, 8}}) {
        audio->volume = volume;
        EXPECT_EQ(AppConfig::currentVolumeLevel(), level) << volume;
    }
    EXPECT_TRUE(AppConfig::hasMicphone());
}

}  // namespace
