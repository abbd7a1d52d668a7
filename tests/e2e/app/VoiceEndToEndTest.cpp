// Voice clips and videos in the app a person runs: the run command's headless
// mode with a 440 Hz tone standing in for the microphone and played sound
// written to WAV files, against a small seed of Dave and Eve whose chat
// holds a clip from each and a video from Eve. Driven only through the
// control socket; what reached the host is read back from its dump, its
// request log and its file service, and Eve's own push socket watches what
// reaches her.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "AudioToolbox/Mp3Decoder.h"
#include "AudioToolbox/WavCodec.h"
#include "Testing/Harness.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace voice_e2e {

namespace fs = std::filesystem;
namespace audio = platform::audio;

constexpr const char* kEve = "10000005";
constexpr const char* kRoom = "1000000410000005";
constexpr const char* kFileGet = "/api/file/v2/get";
constexpr const char* kFilePut = "/api/file/v2/put";
constexpr const char* kHold = "按住 说话";
constexpr double kTone = 440;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The main frequency of a mono clip, from its rising zero crossings over the
// middle (the encoder's ramps at both ends left out).
double toneOf(const audio::PcmBuffer& pcm) {
    const size_t frames = pcm.frames(), from = frames / 10, to = frames - frames / 10;
    size_t rises = 0;
    for (size_t i = from + 1; i < to; ++i)
        rises += pcm.samples[(i - 1) * pcm.channels] < 0 && pcm.samples[i * pcm.channels] >= 0;
    return to > from ? rises * double(pcm.sampleRate) / double(to - from) : 0;
}

// A WAV file the app's sink wrote: its length in seconds, from the header
// the sink rewrites after every write.
double wavSeconds(const fs::path& path) {
    const std::string bytes = readAll(path);
    const auto decoded = audio::decodeWAV(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), audio::DecodeLimits{});
    return decoded.status == 0 ? decoded.pcm.duration() : -1;
}

class VoiceEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    // Dave and Eve, friends; in their chat a clip from Eve, a video from
    // Eve and a clip from Dave, the seed's own media files beside it.
    JsonValue seed() const override {
        const auto full = JsonValue::parse(readAll(PC_SOURCE_DIR "/devhost/seed/default.json"));
        JsonValue users = JsonValue::array();
        for (const auto& u : full["users"]) {
            const std::string id = u.value("user_id", "");
            if (id != e2eapp::kDave && id != kEve) continue;
            JsonValue plain = u;
            plain.erase("avatar");
            plain.erase("stickers");
            users.push_back(plain);
        }
        const auto message = [](const char* sender, const char* type, const char* file,
                                int64_t ageMs) {
            return JsonValue{{"private", {e2eapp::kDave, kEve}},
                             {"sender", sender},
                             {"msg_type", type},
                             {"file", file},
                             {"age_ms", ageMs}};
        };
        return {{"version", 1},
                {"settings", full["settings"]},
                {"users", users},
                {"friends", {{{"a", e2eapp::kDave}, {"b", kEve}}}},
                {"messages",
                 {message(kEve, "audio", "files/voice-2s.mp3", 900000),
                  message(kEve, "video", "files/video-3s.mp4", 600000),
                  message(e2eapp::kDave, "audio", "files/voice-2s.mp3", 300000)}}};
    }

    void SetUp() override {
        // The seed names its media below its own folder (the test's home).
        fs::create_directories(harness_.home() + "/files");
        for (const char* name : {"voice-2s.mp3", "video-3s.mp4"})
            fs::copy_file(fs::path(PC_SOURCE_DIR "/devhost/seed/files") / name,
                          harness_.home() + "/files/" + name);
        // Ten seconds of a 440 Hz tone at half scale: the microphone.
        audio::PcmBuffer tone;
        tone.sampleRate = 44100;
        tone.channels = 1;
        for (int i = 0; i < 10 * tone.sampleRate; ++i)
            tone.samples.push_back(
                int16_t(16000 * std::sin(2 * M_PI * kTone * i / tone.sampleRate)));
        const auto wav = audio::encodeWAV(tone);
        std::ofstream(voiceInput_, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        startWithAudio();
    }

    // As the fixture's start, with the tone as the voice input and the WAV
    // folder as the sound output.
    void startWithAudio() {
        const std::string seedPath = harness_.home() + "/seed.json";
        std::ofstream(seedPath) << seed().dump();
        std::vector<std::string> args = {"/bin/bash",
                                         PC_SOURCE_DIR "/scripts/run.sh",
                                         "--headless",
                                         "--skip-setup",
                                         "--no-build",
                                         "--build-dir",
                                         PC_BINARY_DIR,
                                         "--port",
                                         "0",
                                         "--home",
                                         home_,
                                         "--control",
                                         socket_,
                                         "--web-engine",
                                         "fake",
                                         "--fresh",
                                         "--seed",
                                         seedPath,
                                         "--voice-input",
                                         voiceInput_,
                                         "--audio-out",
                                         audioOut_};
        run_ = std::make_unique<apptest::Program>();
        ASSERT_TRUE(run_->spawn(args));
        const std::string prefix = "devhost: http://127.0.0.1:";
        const std::string announce = run_->lineStartingWith(prefix);
        ASSERT_FALSE(announce.empty()) << run_->errors();
        port_ = uint16_t(std::stoi(announce.substr(prefix.size())));
        ASSERT_FALSE(run_->lineStartingWith("PHONECLIENT_READY").empty()) << run_->errors();
        client_ = std::make_unique<automationtest::ControlClient>(socket_);
        ASSERT_TRUE(client_->connected());
    }

    // Signed in, in the chat with Eve.
    void openEvesChat() {
        signIn();
        waitFor("Eve");
        for (int i = 0; i < 5 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            tap("Eve");
            (void)command({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 8}});
        }
        ASSERT_FALSE(find({{"className", "KBChatBar"}}).empty());
        turns(3);
        settle();
    }

    // Whether any view, shown or fading out, says `text` (the overlay's
    // result fades at once, so a search for shown text can miss it).
    bool treeSays(const std::string& text) {
        const auto tree = drive({{"cmd", "dump"}, {"all", true}}).value("tree", "");
        return tree.find(text) != std::string::npos;
    }
    // Polls for `text` in the tree without pausing: the overlay's result
    // shows for about a second before the overlay goes.
    bool sawText(const std::string& text, double seconds = 10) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
        while (std::chrono::steady_clock::now() < end)
            if (treeSays(text)) return true;
        return false;
    }

    // The chat's voice bubbles, Eve's (left) first, then Dave's.
    std::vector<JsonValue> voiceBubbles() {
        auto views = find({{"className", "KBChatVoiceMessageView"}});
        std::vector<JsonValue> out(views.begin(), views.end());
        std::sort(out.begin(), out.end(), [](const JsonValue& a, const JsonValue& b) {
            return e2eapp::frameOf(a)[0] < e2eapp::frameOf(b)[0];
        });
        return out;
    }
    // A tap on a message, given time to count as one: the list waits out its
    // double-tap window (0.3 s) before a single tap acts, and a second tap
    // inside it would make the two a double tap.
    void tapView(const JsonValue& view) {
        const auto c = e2eapp::centre(view);
        tapAt(c[0], c[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        turns(1);
    }
    void tapVoice(size_t index) {
        const auto bubbles = voiceBubbles();
        ASSERT_GT(bubbles.size(), index);
        tapView(bubbles[index]);
    }

    // The WAV files the app has written, oldest first.
    std::vector<fs::path> played() {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(audioOut_, ec)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Waits for the `n`th sound to start, then for its samples to come and
    // stop growing.
    double soundLength(size_t n) {
        EXPECT_TRUE(until([&] { return played().size() >= n; }, 20)) << "sound " << n;
        if (played().size() < n) return -1;
        const fs::path file = played()[n - 1];
        double last = -1;
        auto stableSince = std::chrono::steady_clock::now();
        const auto end = stableSince + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            turns(1);
            const double now = wavSeconds(file);
            if (now != last || now <= 0) {
                last = now;
                stableSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stableSince > std::chrono::seconds(1)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

    // Dave's messages of `type` as the host keeps them, oldest first.
    std::vector<JsonValue> davesMessages(const std::string& type) {
        std::vector<JsonValue> out;
        for (const auto& m :
             dump().value("seed", JsonValue()).value("messages", JsonValue::array()))
            if (m.value("msg_type", "") == type && m.value("sender", "") == e2eapp::kDave)
                out.push_back(m);
        return out;
    }
    std::vector<JsonValue> davesClips() { return davesMessages("audio"); }
    // The message's JSON body ("src", "time", …).
    static JsonValue bodyOf(const JsonValue& message) {
        const auto& msg = message.value("msg", JsonValue());
        return msg.is_string() ? JsonValue::parse(msg.get<std::string>(), nullptr, false) : msg;
    }
    std::string fileBytes(const std::string& key) {
        auto r = devhost::testing::TestClient(port_).send(
            "GET", std::string(kFileGet) + "?owner=" + kRoom + "&type=message&file_key=" + key);
        EXPECT_EQ(r.status, 200) << key;
        return r.body;
    }
    void fault(const JsonValue& action) {
        host("/__dev/fault",
             {{"match", {{"path_prefix", kFileGet}}}, {"count", -1}, {"action", action}});
    }
    void clearFaults() {
        auto r = devhost::testing::TestClient(port_).send("DELETE", "/__dev/fault");
        EXPECT_EQ(r.status, 200);
    }

    // The recordings the app keeps.
    size_t recordingsLeft() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e :
             fs::directory_iterator(home_ + "/Documents/com.KB.KBAudioRecorder", ec))
            n += e.is_regular_file();
        return n;
    }
    std::vector<fs::path> cachedVideos() {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_ + "/Documents/videoCache", ec))
            if (e.path().extension() == ".mp4") out.push_back(e.path());
        return out;
    }

    std::string voiceInput_ = harness_.home() + "/tone-440.wav";
    std::string audioOut_ = harness_.home() + "/played";
};

// Record and send through the overlay; the too-short and cancelled roads
// leave nothing behind; a double tap on "发送" sends one clip, which reaches
// Eve's socket and the host as about three seconds of the 440 Hz tone.
TEST_F(VoiceEndToEndTest, AHeldClipIsRecordedSentAndHeardAsTheTone) {
    openEvesChat();
    const auto session = host("/__dev/session", {{"user_id", kEve}});
    const std::string token = JsonValue::parse(session.body, nullptr, false).value("token", "");
    devhost::testing::WsClient eve(port_, "/ws/v3?token=" + token);
    ASSERT_EQ(eve.status(), 101);

    drive({{"cmd", "tap"}, {"point", {346, 641}}});  // the bar's voice-mode button
    waitFor(kHold);

    // Too short: "发送" within the first second.
    tap(kHold);
    waitFor("还可录音: 60秒", 10);
    tap("发送");
    EXPECT_TRUE(sawText("录音时间太短"));
    screenshot("voice_e2e_overlay_too_short.png");
    // Cancelled.
    tap(kHold);
    waitFor("还可录音: 60秒", 10);
    tap("取消");
    EXPECT_TRUE(sawText("已取消录音"));
    EXPECT_TRUE(calls(kFilePut).empty()) << "nothing uploaded";
    EXPECT_EQ(recordingsLeft(), 0u) << "no file left behind";

    // Three seconds of tone, then a double tap on "发送".
    tap(kHold);
    waitFor("还可录音: 60秒", 10);
    screenshot("voice_e2e_overlay_counting.png");
    waitFor("还可录音: 57秒", 10);
    tap("发送");
    (void)command({{"cmd", "tap"}, {"text", "发送"}});
    EXPECT_TRUE(sawText("录音成功"));
    screenshot("voice_e2e_overlay_sent.png");
    EXPECT_TRUE(until([&] { return davesClips().size() == 2; }, 20));
    turns(5);
    settle();
    const auto clips = davesClips();
    ASSERT_EQ(clips.size(), 2u) << "one clip sent, beside the seeded one";
    const auto body = bodyOf(clips.back());
    EXPECT_EQ(body.value("time", ""), "3") << body.dump();
    const auto puts = calls(kFilePut);
    ASSERT_EQ(puts.size(), 1u);
    const auto files = puts[0].value("body", JsonValue()).value("files", JsonValue::array());
    ASSERT_EQ(files.size(), 1u) << puts[0].dump();
    EXPECT_EQ(files[0].value("filename", ""), "blob.mp3");

    const std::string mp3 = fileBytes(body.value("src", ""));
    const auto decoded = audio::decodeMP3(reinterpret_cast<const uint8_t*>(mp3.data()), mp3.size(),
                                          audio::DecodeLimits{});
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.pcm.channels, 1);
    EXPECT_EQ(decoded.pcm.sampleRate, 44100);
    EXPECT_GE(decoded.pcm.duration(), 2.9);
    EXPECT_LT(decoded.pcm.duration(), 4.0);
    EXPECT_NEAR(toneOf(decoded.pcm), kTone, kTone * 0.02);

    bool reached = false;
    for (auto f = eve.next(15000); !reached && f.kind == devhost::testing::WsEvent::Kind::Frame;
         f = eve.next(3000))
        reached = f.text.find(body.value("src", "")) != std::string::npos;
    EXPECT_TRUE(reached) << "Eve's socket got the clip";
    EXPECT_EQ(recordingsLeft(), 1u) << "the sent clip stays as the message's local file";

    // Offline, "发送" keeps the overlay up with the offline toast; back
    // online, it sends.
    drive({{"cmd", "network"}, {"state", "offline"}});
    tap(kHold);
    waitFor("还可录音: 58秒", 10);
    tap("发送");
    waitFor("当前断网断开, 无法发送消息", 10);
    EXPECT_TRUE(shows("取消")) << "the overlay stays";
    EXPECT_EQ(davesClips().size(), 2u);
    drive({{"cmd", "network"}, {"state", "online"}});
    turns(3);
    tap("发送");
    EXPECT_TRUE(until([&] { return davesClips().size() == 3; }, 20)) << "sent once back online";
}

// Eve's clip plays to its end into the sound output, a second tap stops it,
// a tap on the other clip stops the first; a clip the host refuses or
// answers with garbage fails without harm and plays once the host answers.
TEST_F(VoiceEndToEndTest, ReceivedClipsPlayStopAndFail) {
    openEvesChat();
    ASSERT_EQ(voiceBubbles().size(), 2u);
    const std::string clip = readAll(PC_SOURCE_DIR "/devhost/seed/files/voice-2s.mp3");
    const double clipSeconds = audio::decodeMP3(reinterpret_cast<const uint8_t*>(clip.data()),
                                                clip.size(), audio::DecodeLimits{})
                                   .pcm.duration();

    tapVoice(0);
    EXPECT_NEAR(soundLength(1), clipSeconds, 0.05) << "played to its end";

    // A tap during the play stops it.
    // (On the real clock the sink gets a clip's samples when it stops or
    // ends; its file opens when the clip starts.)
    const auto playFor = [&](size_t n) {
        ASSERT_TRUE(until([&] { return played().size() >= n; }, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    };
    tapVoice(0);
    playFor(2);
    tapVoice(0);
    const double stopped = soundLength(2);
    EXPECT_GT(stopped, 0.2);
    EXPECT_LT(stopped, clipSeconds - 0.3);

    // A tap on Dave's clip while Eve's plays: Eve's stops, Dave's plays.
    tapVoice(0);
    playFor(3);
    tapVoice(1);
    EXPECT_LT(soundLength(3), clipSeconds - 0.3);
    EXPECT_NEAR(soundLength(4), clipSeconds, 0.05);

    // Refused, then garbage: the bubble shows its failure, nothing plays.
    const auto failedShown = [&] {
        for (const auto& v : find({{"className", "UIImageView"}}))
            if (v.value("image", "") == "message_send_failed") return true;
        return false;
    };
    struct Case {
        const char* what;
        JsonValue action;
    };
    const Case cases[] = {
        {"404", {{"status", 404}, {"body", "404 not found"}}},
        {"garbage", {{"raw_body", std::string(4000, 'x')}, {"content_type", "audio/mpeg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault(c.action);
        const size_t before = played().size(), gets = calls(kFileGet).size();
        tapVoice(0);
        // The failure mark stays once set: the request and a moment after
        // it say that this failure came in.
        EXPECT_TRUE(until([&] { return calls(kFileGet).size() > gets; }, 20));
        EXPECT_TRUE(until(failedShown, 20)) << "the bubble shows failed";
        turns(3);
        settle();
        EXPECT_EQ(played().size(), before) << "nothing played";
        screenshot(std::string("voice_e2e_clip_failed_") + c.what + ".png");
        tapVoice(0);  // stops the failed player
        turns(5);
        clearFaults();
        tapVoice(0);
        EXPECT_NEAR(soundLength(before + 1), clipSeconds, 0.05) << "plays with the fault cleared";
        turns(2);
        EXPECT_FALSE(failedShown()) << "the failure mark goes once the clip plays";
        EXPECT_FALSE(shows(kHold)) << "still in the chat, not in voice mode";
    }

    // A slow download shows the bubble's spinner; a tap during it cancels
    // the clip, which then never plays.
    fault({{"bytes_per_s", 1000}});
    const size_t before = played().size();
    tapVoice(0);
    EXPECT_TRUE(until(
        [&] {
            return !find({{"className", "UIActivityIndicatorView"}}).empty();
        },
        10))
        << "the bubble shows the clip loading";
    tapVoice(0);
    EXPECT_TRUE(until(
        [&] {
            return find({{"className", "UIActivityIndicatorView"}}).empty();
        },
        10));
    std::this_thread::sleep_for(std::chrono::seconds(9));  // past the slow download's end
    turns(3);
    EXPECT_EQ(played().size(), before) << "the cancelled clip never plays";
    clearFaults();
}

// Eve's video: a download cut mid-way shows "视频加载失败" and caches
// nothing; reopened, it plays while it downloads (slowly), counting its
// position; closed, the cache holds the host's bytes; reopened with the
// host refusing every file, it plays from the cache without a request.
TEST_F(VoiceEndToEndTest, AVideoFailsPlaysWhileDownloadingAndReplaysFromTheCache) {
    openEvesChat();
    const std::string video = readAll(PC_SOURCE_DIR "/devhost/seed/files/video-3s.mp4");
    // The full-screen screen's close button.
    const auto videoShown = [&] {
        for (const auto& v : find({{"className", "UIButton"}}))
            if (v.value("image", "") == "Xkey") return true;
        return false;
    };
    // The position the bar shows ("%0.2f" seconds, the left one of the two
    // time labels at the bottom), or -1 before it shows one.
    const auto position = [&] {
        double at = -1, x = 1e9;
        for (const auto& v : find({{"className", "UILabel"}})) {
            const auto f = e2eapp::frameOf(v);
            const auto texts = v.value("texts", JsonValue::array());
            if (f[1] < 600 || texts.empty() || f[0] >= x) continue;
            const std::string t = texts[0].get<std::string>();
            char* end = nullptr;
            const double value = std::strtod(t.c_str(), &end);
            if (t.size() < 4 || *end != '\0' || t[t.size() - 3] != '.') continue;
            at = value;
            x = f[0];
        }
        return at;
    };
    // The video screen keeps moving while it plays, so waiting for the whole
    // app to rest would wait out the video: the presentation has ended once
    // the close button stays in place.
    const auto presented = [&] {
        std::optional<e2eapp::Frame> last;
        for (int i = 0; i < 100; ++i) {
            std::optional<e2eapp::Frame> now;
            for (const auto& v : find({{"className", "UIButton"}}))
                if (v.value("image", "") == "Xkey") now = e2eapp::frameOf(v);
            if (now && now == last) return;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    };
    const auto openVideo = [&] {
        const auto views = find({{"className", "KBChatVideoMessageView"}});
        ASSERT_EQ(views.size(), 1u);
        tapView(views[0]);
        ASSERT_TRUE(until(videoShown, 20));
        presented();
    };
    const auto closeVideo = [&] {
        tapAt(22, 42);  // the close button at the top left (375 × 667)
        ASSERT_TRUE(until([&] { return !videoShown(); }, 20));
        settle();
    };

    // The network drops after 4,000 bytes; the host fails with a page.
    struct Failure {
        const char* what;
        JsonValue action;
    };
    const Failure failures[] = {
        {"cut", {{"close_after_bytes", 4000}}},
        {"500", {{"status", 500}, {"body", "<html><body>Internal error</body></html>"}}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        clearFaults();
        fault(f.action);
        openVideo();
        waitFor("视频加载失败", 30);
        screenshot(std::string("voice_e2e_video_failed_") + f.what + ".png");
        EXPECT_TRUE(cachedVideos().empty()) << "nothing cached from a failed download";
        closeVideo();
    }

    // Slowly (about 3 s for the whole file): it plays while downloading.
    clearFaults();
    fault({{"bytes_per_s", 3000}});
    openVideo();
    EXPECT_TRUE(until([&] { return position() >= 1.0; }, 30)) << "it plays while downloading";
    screenshot("voice_e2e_video_playing.png");
    // Two seconds in, or already at its end (the centre button replaces the
    // bar).
    const auto ended = [&] {
        for (const auto& v : find({{"className", "UIButton"}}))
            if (v.value("image", "") == "bofangqi-0") return true;
        return false;
    };
    EXPECT_TRUE(until([&] { return position() >= 2.0 || ended(); }, 20));
    EXPECT_TRUE(until(ended, 20)) << "it plays to its end";
    screenshot("voice_e2e_video_ended.png");
    EXPECT_TRUE(until([&] { return cachedVideos().size() == 1; }, 30));
    closeVideo();
    ASSERT_EQ(cachedVideos().size(), 1u);
    EXPECT_TRUE(readAll(cachedVideos()[0]) == video) << "the cache holds the host's bytes";

    // The host now refuses every file: the video plays from the cache.
    clearFaults();
    fault({{"status", 404}, {"body", "404 not found"}});
    const size_t gets = calls(kFileGet).size();
    // A double tap is the list's own gesture: it opens one screen, never
    // none and never two.
    const auto views = find({{"className", "KBChatVideoMessageView"}});
    ASSERT_EQ(views.size(), 1u);
    drive({{"cmd", "doubleTap"},
           {"point", {e2eapp::centre(views[0])[0], e2eapp::centre(views[0])[1]}}});
    EXPECT_TRUE(until(videoShown, 20)) << "a double tap opens the video";
    presented();
    turns(3);
    size_t screens = 0;
    for (const auto& v : find({{"className", "UIButton"}}))
        screens += v.value("image", "") == "Xkey";
    EXPECT_EQ(screens, 1u);
    if (screens >= 1) closeVideo();
    openVideo();
    EXPECT_TRUE(until([&] { return position() >= 1.0; }, 30)) << "it plays from the cache";
    screenshot("voice_e2e_video_from_cache.png");
    EXPECT_FALSE(shows("视频加载失败"));
    EXPECT_EQ(calls(kFileGet).size(), gets) << "no request for a cached video";
    closeVideo();
    clearFaults();

    // A video from the album (the newest item): picked, exported, uploaded
    // and listed as Dave's video message.
    fs::copy_file(PC_SOURCE_DIR "/devhost/seed/files/video-3s.mp4",
                  home_ + "/Media/DCIM/VID_0001.mp4");
    drive({{"cmd", "tap"}, {"point", {29, 641}}});  // the bar's "more" button
    waitFor("照片视频");
    tap("照片视频");
    settle();
    drive({{"cmd", "pickFromAlbum"}, {"index", 0}});
    turns(3);
    screenshot("voice_e2e_album_picked.png");
    EXPECT_TRUE(until([&] { return davesMessages("video").size() == 1; }, 90))
        << "the picked video was sent";
    EXPECT_TRUE(until([&] { return cachedVideos().size() == 2; }, 30))
        << "the sent video is in the cache";
}

}  // namespace voice_e2e
