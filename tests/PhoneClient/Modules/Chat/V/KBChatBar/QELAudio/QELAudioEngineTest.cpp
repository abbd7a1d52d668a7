// The streaming audio engine end to end: real MP3, AMR and CAF files played from
// disk and over HTTP on 127.0.0.1 (the service host's file GET and a
// loopback server that misbehaves on purpose) through the shared run loop,
// the decoder and the renderer, into a sink that keeps what was played.
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioRunLoop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "AVFoundation/AudioSession.h"
#include "AudioToolbox/AudioFile.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Darwin/RealtimeScheduling.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioDecoder.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "devhost/Server.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/StreamEngineSupport.h"

namespace {

namespace pt = platform::testing;
using streamtest::MemorySink;
using streamtest::TestAudioFile;

std::string qetReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A CAF clip as the recorder's CAF writer makes it: 16-bit mono PCM through
// the platform's file writer.
void qetWriteCaf(const std::string& path, double seconds) {
    const auto pcm = audiotest::tone(440, 44100, 1, seconds);
    const AudioStreamBasicDescription format = audiotest::pcm16(44100, 1);
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileCreateWithURL(NSURL::fileURLWithPath(path), kAudioFileCAFType, &format,
                                     kAudioFileFlags_EraseFile, &file),
              noErr);
    UInt32 packets = UInt32(pcm.size());
    EXPECT_EQ(AudioFileWritePackets(file, false, UInt32(pcm.size() * 2), nullptr, 0, &packets,
                                    pcm.data()),
              noErr);
    EXPECT_EQ(AudioFileClose(file), noErr);
}

class QELAudioEngineTest : public ::testing::Test {
  protected:
    QELAudioEngineTest() {
        platform::audio::setAudioSink(sink);
        EXPECT_TRUE(server.start());
        loop = QELAudioRunLoop::sharedLoop();
    }
    ~QELAudioEngineTest() override {
        // The shared loop outlives the test: leave it with no player.
        loop->setCurrentPlayer(nullptr);
        EXPECT_TRUE(pt::waitFor([&] { return !loop->drivenPlayer(); }));
        if (player) {
            EXPECT_TRUE(pt::waitFor([&] { return player.use_count() == 1; }, 10));
        }
        platform::audio::setAudioSink(nullptr);
    }

    Ref<QELAudioPlayer> makePlayer(const NSURL& url, uint32_t type = 0) {
        auto file = std::make_shared<TestAudioFile>(url, type);
        return QELAudioPlayer::playerWithAudioFile(alloc<NSObject>(), file);
    }
    std::string writeFile(const std::string& name, const audiotest::Bytes& bytes) {
        const std::string path = harness.home() + "/" + name;
        audiotest::writeFile(path, bytes);
        return path;
    }
    // Makes `p` the loop's player and plays it; waits for a status in `until`.
    bool playUntil(const Ref<QELAudioPlayer>& p, std::initializer_list<uint64_t> until,
                   double seconds = 20) {
        player = p;
        take(p);
        loop->play();
        return waitStatus(p, until, seconds);
    }
    // Makes `p` the loop's player and waits until the loop drives it.
    void take(const Ref<QELAudioPlayer>& p) {
        loop->setCurrentPlayer(p);
        ASSERT_TRUE(pt::waitFor([&] { return loop->drivenPlayer() == p; }));
    }
    static bool waitStatus(const Ref<QELAudioPlayer>& p, std::initializer_list<uint64_t> until,
                           double seconds = 20) {
        return pt::waitFor(
            [&] { return std::find(until.begin(), until.end(), p->status()) != until.end(); },
            seconds);
    }
    // What was played, without the silence of underruns on a busy machine.
    MemorySink::Stream played() const { return streamtest::withoutDropouts(sink->joined()); }

    pt::Harness harness;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    pt::HttpFixture server;
    Ref<QELAudioRunLoop> loop;
    Ref<QELAudioPlayer> player;
};

TEST_F(QELAudioEngineTest, LocalFilesPlayAtTheirPitchAndLength) {
    struct Case {
        const char* name;
        audiotest::Bytes bytes;
        uint32_t type;
        int rate, channels;
        double seconds;
    };
    const Case cases[] = {
        {"tone.mp3", streamtest::mp3Tone(1.0), 0, 44100, 2, 1.0},
        // A clip under the 200 ms ring is heard too: the end plays it out.
        {"short.mp3", streamtest::mp3Tone(0.15), 0, 44100, 2, 0.15},
        {"tone.amr", streamtest::amrTone(1.0), kAudioFileAMRType, 8000, 1, 1.0},
        // Written by the platform's CAF writer (no bytes here), with and
        // without the type named.
        {"tone.caf", {}, kAudioFileCAFType, 44100, 2, 1.0},
        {"short.caf", {}, 0, 44100, 2, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink = std::make_shared<MemorySink>();
        platform::audio::setAudioSink(sink);
        const std::string path = harness.home() + "/" + c.name;
        if (c.bytes.empty())
            qetWriteCaf(path, c.seconds);
        else
            writeFile(c.name, c.bytes);
        auto p = makePlayer(NSURL::fileURLWithPath(path), c.type);
        ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}));
        ASSERT_EQ(p->status(), QELAudioPlayer::kFinished);
        EXPECT_NEAR(p->duration(), c.seconds, 0.08);
        EXPECT_FALSE(p->decoder());  // dropped at the end
        EXPECT_FALSE(p->playbackItem());
        const auto out = played();
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_NEAR(streamtest::audibleSeconds(out), c.seconds, 0.06);
        EXPECT_NEAR(audiotest::zeroCrossingFrequency(out.samples, out.rate, out.channels), 440,
                    440 * 0.02);
        EXPECT_FALSE(p->error());
    }
}

TEST_F(QELAudioEngineTest, FilesThatCannotPlayEndInTheEngineErrors) {
    // A CAF file without its description: nothing says what the bytes are.
    audiotest::Bytes caf = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    caf.resize(4096, 0);
    audiotest::Bytes amrBadMode = {'#', '!', 'A', 'M', 'R', '\n'};
    // First frame header of mode 9 (no speech size), then more bytes than
    // any frame buffer holds.
    amrBadMode.push_back(uint8_t(9 << 3 | 4));
    amrBadMode.resize(400, 0xff);
    struct Case {
        const char* name;
        std::function<NSURL()> url;
        uint32_t type;
        int64_t code;
    };
    server.route("/missing.mp3",
                 pt::HttpReply{404, {{"Content-Type", "text/html"}}, "<html>not here</html>"});
    const Case cases[] = {
        {"garbage file",
         [&] { return NSURL::fileURLWithPath(writeFile("junk.mp3", audiotest::Bytes(3000, 'x'))); },
         0, 2},
        {"caf", [&] { return NSURL::fileURLWithPath(writeFile("clip.caf", caf)); }, 0, 2},
        {"amr of an unknown mode",
         [&] { return NSURL::fileURLWithPath(writeFile("bad.amr", amrBadMode)); },
         kAudioFileAMRType, 2},
        {"missing file", [&] { return NSURL::fileURLWithPath(harness.home() + "/none.mp3"); }, 0,
         1},
        {"404 with a body", [&] { return *NSURL::URLWithString(server.url("/missing.mp3")); }, 0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = makePlayer(c.url(), c.type);
        ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kError}));
        ASSERT_TRUE(p->error());
        EXPECT_EQ(p->error()->domain, kQELAudioPlayerErrorDomain);
        EXPECT_EQ(p->error()->code, c.code);
    }
    // Nothing of the refused download reached the cache.
    struct stat st {};
    EXPECT_NE(::stat(QELAudioRemoteFileProvider::cachedPathForAudioFileURL(
                         *NSURL::URLWithString(server.url("/missing.mp3")))
                         .c_str(),
                     &st),
              0);
}

TEST_F(QELAudioEngineTest, AFileFromTheServiceHostPlaysAndIsCachedForTheNextPlay) {
    const auto mp3 = streamtest::mp3Tone(0.6);
    devhost::ServerOptions options;
    options.seed = devhost::Json::parse(R"({"version": 1, "settings": {"strict": false},
        "users": [{"user_id": "10000004", "zv_id": "M000000004", "password": "p-4",
                   "user_name": "Dave"}]})");
    std::string error;
    auto host = devhost::Server::start(options, &error);
    ASSERT_TRUE(host) << error;
    host->withState([&](devhost::State& st) {
        devhost::StoredFile f;
        f.key = "voice-clip-1";
        f.type = "message";
        f.mime = "audio/mpeg";
        f.bytes = std::string(mp3.begin(), mp3.end());
        f.owners = {"10000004"};
        st.files[f.key] = f;
    });
    const NSURL url =
        *NSURL::URLWithString("http://127.0.0.1:" + std::to_string(host->port()) +
                              "/api/file/v2/get?owner=10000004&type=message&file_key=voice-clip-1");
    const std::string cache = QELAudioRemoteFileProvider::cachedPathForAudioFileURL(url);

    auto p = makePlayer(url);
    ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}));
    ASSERT_EQ(p->status(), QELAudioPlayer::kFinished);
    EXPECT_NEAR(streamtest::audibleSeconds(played()), 0.6, 0.06);
    // The cache file holds exactly the bytes, for the owner alone, and the
    // digest names them.
    EXPECT_EQ(qetReadFile(cache), std::string(mp3.begin(), mp3.end()));
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unsigned char md[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256(mp3.data(), mp3.size(), md);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    EXPECT_EQ(p->sha256(), std::string(hex));
    EXPECT_EQ(p->expectedLength(), mp3.size());
    EXPECT_EQ(p->receivedLength(), mp3.size());
    EXPECT_DOUBLE_EQ(p->bufferingRatio(), 1.0);

    // The next player of the same URL reads the cache: no request.
    size_t before = 0;
    host->withState([&](devhost::State& s) { before = s.requests.size(); });
    auto again = makePlayer(url);
    ASSERT_TRUE(playUntil(again, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}));
    EXPECT_EQ(again->status(), QELAudioPlayer::kFinished);
    EXPECT_TRUE(dynamic_cast<QELAudioLocalFileProvider*>(again->fileProvider().get()));
    size_t after = 0;
    host->withState([&](devhost::State& s) { after = s.requests.size(); });
    EXPECT_EQ(after, before);
    loop->setCurrentPlayer(nullptr);
    host->stop();
}

TEST_F(QELAudioEngineTest, BrokenDownloadsFailAndCacheNothing) {
    const auto mp3 = streamtest::mp3Tone(1.0);
    const std::string body(mp3.begin(), mp3.end());
    pt::HttpReply dropped{200, {{"Content-Type", "audio/mpeg"}}, body};
    dropped.delivery = pt::HttpReply::Delivery::AbortMidBody;
    dropped.abortAfter = body.size() / 2;
    server.route("/dropped.mp3", dropped);
    // Headers, then the connection is cut before any byte of the body.
    pt::HttpReply cut = dropped;
    cut.abortAfter = 0;
    server.route("/cut.mp3", cut);
    for (const char* path : {"/dropped.mp3", "/cut.mp3"}) {
        SCOPED_TRACE(path);
        const NSURL url = *NSURL::URLWithString(server.url(path));
        auto p = makePlayer(url);
        ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kError}, 30));
        EXPECT_EQ(p->error()->code, 1);
        struct stat st {};
        EXPECT_NE(::stat(QELAudioRemoteFileProvider::cachedPathForAudioFileURL(url).c_str(), &st),
                  0);
        EXPECT_TRUE(p->sha256().empty());
    }
    // More than a voice file can be, announced or not: refused while it
    // arrives, and nothing is stored.
    std::string huge = body;
    huge.resize(QELAudioRemoteFileProvider::kMaxRemoteBytes + 4096, '\0');
    pt::HttpReply announced{200, {{"Content-Type", "audio/mpeg"}}, huge};
    server.route("/huge.mp3", announced);
    pt::HttpReply unannounced = announced;
    unannounced.delivery = pt::HttpReply::Delivery::NoContentLength;
    server.route("/huge-unannounced.mp3", unannounced);
    for (const char* path : {"/huge.mp3", "/huge-unannounced.mp3"}) {
        SCOPED_TRACE(path);
        const NSURL url = *NSURL::URLWithString(server.url(path));
        auto provider =
            QELAudioFileProvider::fileProviderWithAudioFile(std::make_shared<TestAudioFile>(url));
        ASSERT_TRUE(provider);
        ASSERT_TRUE(pt::waitFor([&] { return provider->isFailed(); }, 30));
        EXPECT_LE(provider->mappedLength(), QELAudioRemoteFileProvider::kMaxRemoteBytes);
        EXPECT_FALSE(provider->isFinished());
        struct stat st {};
        EXPECT_NE(::stat(QELAudioRemoteFileProvider::cachedPathForAudioFileURL(url).c_str(), &st),
                  0);
    }
}

TEST_F(QELAudioEngineTest, SlowAndUnannouncedBodiesBufferThenPlay) {
    const auto mp3 = streamtest::mp3Tone(0.8);
    const std::string body(mp3.begin(), mp3.end());
    pt::HttpReply slow{200, {{"Content-Type", "audio/mpeg"}}, body};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    slow.dripChunk = 1024;
    slow.dripInterval = 0.02;
    server.route("/slow.mp3", slow);
    pt::HttpReply unannounced{200, {{"Content-Type", "audio/mpeg"}}, body};
    unannounced.delivery = pt::HttpReply::Delivery::NoContentLength;
    server.route("/unannounced.mp3", unannounced);

    auto p = makePlayer(*NSURL::URLWithString(server.url("/slow.mp3")));
    // While the bytes trickle in the player buffers; then it plays whole.
    ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kBuffering}));
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}, 30));
    EXPECT_EQ(p->status(), QELAudioPlayer::kFinished);
    EXPECT_NEAR(streamtest::audibleSeconds(played()), 0.8, 0.06);

    sink = std::make_shared<MemorySink>();
    platform::audio::setAudioSink(sink);
    auto q = makePlayer(*NSURL::URLWithString(server.url("/unannounced.mp3")));
    ASSERT_TRUE(playUntil(q, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}));
    EXPECT_EQ(q->status(), QELAudioPlayer::kFinished);
    EXPECT_EQ(q->expectedLength(), body.size());
    EXPECT_NEAR(streamtest::audibleSeconds(played()), 0.8, 0.06);
    // Never sent the clip's host flag as a "Host" header.
    for (const auto& r : server.requests()) EXPECT_EQ(r.header("Host").find("127.0.0.1"), 0u);

    // A CAF clip trickling in streams like the MP3.
    const std::string cafPath = harness.home() + "/streamed.caf";
    qetWriteCaf(cafPath, 0.8);
    pt::HttpReply cafSlow{200, {{"Content-Type", "audio/x-caf"}}, qetReadFile(cafPath)};
    cafSlow.delivery = pt::HttpReply::Delivery::Drip;
    cafSlow.dripChunk = 4096;
    cafSlow.dripInterval = 0.02;
    server.route("/slow.caf", cafSlow);
    sink = std::make_shared<MemorySink>();
    platform::audio::setAudioSink(sink);
    auto c = makePlayer(*NSURL::URLWithString(server.url("/slow.caf")));
    ASSERT_TRUE(playUntil(c, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}, 30));
    EXPECT_EQ(c->status(), QELAudioPlayer::kFinished);
    EXPECT_NEAR(streamtest::audibleSeconds(played()), 0.8, 0.06);
    EXPECT_NEAR(audiotest::zeroCrossingFrequency(played().samples, played().rate,
                                                 played().channels),
                440, 440 * 0.02);
}

TEST_F(QELAudioEngineTest, PauseResumeStopAndSeek) {
    auto p = makePlayer(NSURL::fileURLWithPath(writeFile("long.mp3", streamtest::mp3Tone(3.0))));
    ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kPlaying}));
    ASSERT_TRUE(pt::waitFor([&] { return loop->renderer()->isStarted(); }));
    EXPECT_EQ(p->currentTime(), loop->currentTime());
    auto other = makePlayer(NSURL::fileURLWithPath(harness.home() + "/long.mp3"));
    EXPECT_EQ(other->currentTime(), 0);  // not the loop's player

    loop->pause();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kPaused}));
    ASSERT_TRUE(pt::waitFor([&] { return !loop->renderer()->isStarted(); }));
    const size_t heardAtPause = played().samples.size();
    // Paused: no more sound comes out.
    ASSERT_FALSE(pt::waitFor([&] { return played().samples.size() > heardAtPause + 8192; }, 0.5));

    // A seek past the end is clamped; the later of two seeks wins.
    loop->setCurrentTime(1.0);
    loop->setCurrentTime(60.0);
    ASSERT_TRUE(pt::waitFor([&] { return p->timingOffset() > 2000; }));
    EXPECT_LE(p->timingOffset(), int64_t(p->playbackItem()->estimatedDuration()));
    loop->play();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kFinished}));
    // Far less than the 3 s clip came out after the seek to its end.
    EXPECT_LT(double(played().samples.size() - heardAtPause) / 2 / 44100, 1.0);

    // Stop from finished: idle, and stop on an idle player does nothing.
    loop->stop();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kIdle}));
    loop->play();  // plays again from the start
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kPlaying}));
    ASSERT_TRUE(pt::waitFor([&] { return p->decoder() != nullptr; }));
    loop->stop();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kIdle}));
    EXPECT_FALSE(p->decoder());
    EXPECT_FALSE(p->playbackItem());
    // A pause on an idle player does nothing.
    loop->pause();
    EXPECT_FALSE(waitStatus(p, {QELAudioPlayer::kPaused}, 0.3));
}

TEST_F(QELAudioEngineTest, InterruptionsAndRouteChangesPauseThroughTheMainThread) {
    auto p = makePlayer(NSURL::fileURLWithPath(writeFile("long.mp3", streamtest::mp3Tone(3.0))));
    ASSERT_TRUE(playUntil(p, {QELAudioPlayer::kPlaying}));
    auto center = NSNotificationCenter::defaultCenter();
    auto session = AVAudioSession::sharedInstance();
    center->postNotificationName(AVAudioSessionInterruptionNotification,
                                 NotificationObject{Ref<NSObject>(session)},
                                 JsonValue{{AVAudioSessionInterruptionTypeKey, 1}});
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kPaused}));
    EXPECT_TRUE(p->isPausedByInterruption());
    EXPECT_TRUE(loop->renderer()->isInterrupted());
    // The end of an interruption that may not resume changes nothing.
    center->postNotificationName(AVAudioSessionInterruptionNotification,
                                 NotificationObject{Ref<NSObject>(session)},
                                 JsonValue{{AVAudioSessionInterruptionTypeKey, 0}});
    ASSERT_FALSE(waitStatus(p, {QELAudioPlayer::kPlaying}, 0.5));
    center->postNotificationName(
        AVAudioSessionInterruptionNotification, NotificationObject{Ref<NSObject>(session)},
        JsonValue{
            {AVAudioSessionInterruptionTypeKey, 0},
            {AVAudioSessionInterruptionOptionKey, AVAudioSessionInterruptionOptionShouldResume}});
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kPlaying}));
    EXPECT_FALSE(p->isPausedByInterruption());
    EXPECT_FALSE(loop->renderer()->isInterrupted());
    // Headphones plugged in: a playing player pauses, not by interruption.
    center->postNotificationName(AVAudioSessionRouteChangeNotification, nullptr,
                                 JsonValue{{AVAudioSessionRouteChangeReasonKey,
                                            AVAudioSessionRouteChangeReasonNewDeviceAvailable}});
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kPaused}));
    EXPECT_FALSE(p->isPausedByInterruption());
    loop->stop();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kIdle}));
}

TEST_F(QELAudioEngineTest, TheLoopsOwnFieldsAndItsRelease) {
    auto p = makePlayer(NSURL::fileURLWithPath(harness.home() + "/none.mp3"));
    EXPECT_EQ(loop->decoderBufferSize(), 35280u);
    EXPECT_DOUBLE_EQ(p->volume(), 1.0);  // no stored volume
    p->setVolume(0.5);
    EXPECT_DOUBLE_EQ(loop->volume(), 0.5);
    p->setVolume(1.0);
    // Setting the same player twice posts one change.
    take(p);
    loop->setCurrentPlayer(p);
    // The player-changed event makes the player's provider: none for a
    // missing file, so a play ends in error 1.
    loop->play();
    ASSERT_TRUE(waitStatus(p, {QELAudioPlayer::kError}));
    EXPECT_EQ(p->error()->code, 1);
    EXPECT_FALSE(p->fileProvider());
    loop->setCurrentPlayer(nullptr);

    // A loop of its own: a stored volume is its first volume, a refused
    // real-time priority leaves it playing on the normal scheduler, and it
    // ends its thread through the finalize event.
    NSUserDefaults::standardUserDefaults()->setDouble(0.25, kQELAudioPlayerVolumeKey);
    pt::refuseNextRealtimeRequest(EPERM);
    auto own = alloc<QELAudioRunLoop>();
    own->start();
    EXPECT_DOUBLE_EQ(own->volume(), 0.25);
    auto clip = makePlayer(NSURL::fileURLWithPath(writeFile("tone.mp3", streamtest::mp3Tone(0.3))));
    own->setCurrentPlayer(clip);
    ASSERT_TRUE(pt::waitFor([&] { return own->drivenPlayer() == clip; }));
    own->play();
    ASSERT_TRUE(waitStatus(clip, {QELAudioPlayer::kFinished, QELAudioPlayer::kError}));
    EXPECT_EQ(clip->status(), QELAudioPlayer::kFinished);
    // The volume reached the samples: a quarter of the 0.5 amplitude tone.
    const auto out = played();
    int peak = 0;
    for (int16_t v : out.samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 0.125 * 32767, 0.03 * 32767);
    own.reset();  // joins; a hang here fails the test by its time-out
}

TEST_F(QELAudioEngineTest, AHintDownloadsAfterTheCurrentDownloadAndIsTakenWhole) {
    const auto mp3 = streamtest::mp3Tone(0.3);
    const std::string body(mp3.begin(), mp3.end());
    pt::HttpReply slow{200, {{"Content-Type", "audio/mpeg"}}, body};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    slow.dripChunk = 512;
    slow.dripInterval = 0.02;
    server.route("/a.mp3", slow);
    server.route("/b.mp3", pt::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, body});
    auto count = [&](const std::string& path) {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path;
        return n;
    };
    auto a = std::make_shared<TestAudioFile>(*NSURL::URLWithString(server.url("/a.mp3")));
    auto b = std::make_shared<TestAudioFile>(*NSURL::URLWithString(server.url("/b.mp3")));
    auto first = QELAudioFileProvider::fileProviderWithAudioFile(a);
    ASSERT_TRUE(first);
    QELAudioFileProvider::setHintWithAudioFile(b);
    QELAudioFileProvider::setHintWithAudioFile(b);  // the same file again: nothing more
    // A local file is never hinted.
    QELAudioFileProvider::setHintWithAudioFile(
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(harness.home() + "/x.mp3")));
    EXPECT_FALSE(first->isFinished());
    EXPECT_EQ(count("/b.mp3"), 0u);  // waits for the current download
    ASSERT_TRUE(pt::waitFor([&] { return first->isFinished(); }, 20));
    ASSERT_TRUE(pt::waitFor([&] { return count("/b.mp3") == 1; }));
    // The hinted file's provider is the one already downloading it.
    auto second = QELAudioFileProvider::fileProviderWithAudioFile(
        std::make_shared<TestAudioFile>(*NSURL::URLWithString(server.url("/b.mp3"))));
    ASSERT_TRUE(second);
    ASSERT_TRUE(pt::waitFor([&] { return second->isFinished(); }));
    EXPECT_EQ(count("/b.mp3"), 1u);
    EXPECT_EQ(second->mappedData(), std::vector<uint8_t>(mp3.begin(), mp3.end()));
}

TEST(QELAudioDecoderAMRTest, FrameSizesDurationAndResynchronisation) {
    const std::pair<uint8_t, int32_t> sizes[] = {
        {0 << 3 | 4, 13}, {1 << 3 | 4, 14}, {2 << 3 | 4, 16}, {3 << 3 | 4, 18},
        {4 << 3 | 4, 20}, {5 << 3 | 4, 21}, {6 << 3 | 4, 27}, {7 << 3 | 4, 32}};
    for (auto [header, size] : sizes)
        EXPECT_EQ(QELAMRCalculateFrameSize(header), size) << int(header);
    EXPECT_EQ(myround(2.5), 3);
    pt::Harness harness;
    // 32,006 bytes of mode 7 frames (header 0x3C): 1,000 frames, 20.0 s.
    audiotest::Bytes bytes = {'#', '!', 'A', 'M', 'R', '\n'};
    bytes.resize(32006, 0);
    bytes[6] = 0x3C;
    const std::string path = harness.home() + "/twenty.amr";
    audiotest::writeFile(path, bytes);
    EXPECT_DOUBLE_EQ(QELAudioDecoder::durationOfAmrFilePath("file://" + path), 20.0);
    EXPECT_DOUBLE_EQ(QELAudioDecoder::durationOfAmrFilePath(harness.home() + "/none.amr"), 0.0);

    // Garbage between frames: the decoder finds the next frame header.
    const auto clean = streamtest::amrTone(0.2);  // 10 frames of 32 bytes
    audiotest::Bytes noisy(clean.begin(), clean.begin() + 6 + 32 * 5);
    noisy.insert(noisy.end(), {0x01, 0x02, 0x03});
    noisy.insert(noisy.end(), clean.begin() + 6 + 32 * 5, clean.end());
    const std::string noisyPath = harness.home() + "/noisy.amr";
    audiotest::writeFile(noisyPath, noisy);
    auto file =
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(noisyPath), kAudioFileAMRType);
    auto provider = QELAudioFileProvider::fileProviderWithAudioFile(file);
    ASSERT_TRUE(provider);
    auto item = QELAudioPlaybackItem::playbackItemWithFileProvider(provider);
    auto decoder = QELAudioDecoder::decoderWithPlaybackItem(item, 3200);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputFormat().mSampleRate, 8000);
    const auto pcm = decoder->parseAMRDataWithData(16384);
    EXPECT_EQ(pcm.size(), 10u * 320);
}

TEST(QELAudioDecoderTest, ASeekLandsOnThePacketOfItsTime) {
    pt::Harness harness;
    // One second at 440 Hz, then one at 880 Hz.
    auto pcm = audiotest::tone(440, 44100, 1, 1.0);
    const auto high = audiotest::tone(880, 44100, 1, 1.0);
    pcm.insert(pcm.end(), high.begin(), high.end());
    const std::string path = harness.home() + "/two.mp3";
    audiotest::writeFile(path, audiotest::encodeMp3(pcm, 44100, 1, 128));
    auto provider = QELAudioFileProvider::fileProviderWithAudioFile(
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(path)));
    auto item = QELAudioPlaybackItem::playbackItemWithFileProvider(provider);
    ASSERT_TRUE(item->open());
    auto decoder = QELAudioDecoder::decoderWithPlaybackItem(item, 35280);
    ASSERT_TRUE(decoder && decoder->setup());
    auto block = [&] {
        EXPECT_EQ(decoder->decodeOnce(), QELAudioDecoder::kSucceeded);
        void* bytes = nullptr;
        uint64_t length = 0;
        EXPECT_TRUE(decoder->lpcm()->readBytes(&bytes, &length));
        std::vector<int16_t> out(static_cast<int16_t*>(bytes),
                                 static_cast<int16_t*>(bytes) + length / 2);
        std::free(bytes);
        return out;
    };
    block();  // the start: priming
    EXPECT_NEAR(audiotest::zeroCrossingFrequency(block(), 44100, 2), 440, 440 * 0.02);
    // 1,000 ms is packet 38 of 1,152 frames (0.993 s): the next blocks are
    // the second tone.
    decoder->seekToTime(1000);
    block();
    EXPECT_NEAR(audiotest::zeroCrossingFrequency(block(), 44100, 2), 880, 880 * 0.02);
}

TEST(QELAudioFileProviderTest, CacheNamesAndHints) {
    pt::Harness harness;
    const NSURL a = *NSURL::URLWithString("http://127.0.0.1:9/Clip.mp3");
    const NSURL b = *NSURL::URLWithString("http://127.0.0.1:9/clip.mp3");
    const std::string pa = QELAudioRemoteFileProvider::cachedPathForAudioFileURL(a);
    EXPECT_NE(pa, QELAudioRemoteFileProvider::cachedPathForAudioFileURL(b));
    EXPECT_EQ(pa, NSTemporaryDirectory() + "QELAudioPlayer-" +
                      QELAudioRemoteFileProvider::sha256ForAudioFileURL(a) + ".tmp");
    EXPECT_EQ(QELAudioRemoteFileProvider::sha256ForAudioFileURL(a).size(), 64u);
    // No URL and a foreign scheme give no provider; a local file a local one.
    auto none = std::make_shared<TestAudioFile>(*NSURL::URLWithString("ipod-library://item/1"));
    EXPECT_FALSE(QELAudioFileProvider::fileProviderWithAudioFile(none));
    EXPECT_FALSE(QELAudioFileProvider::fileProviderWithAudioFile(nullptr));
    const std::string folder = harness.home() + "/folder.mp3";
    ::mkdir(folder.c_str(), 0700);
    EXPECT_FALSE(QELAudioFileProvider::fileProviderWithAudioFile(
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(folder))));
    const std::string path = harness.home() + "/x.mp3";
    audiotest::writeFile(path, streamtest::mp3Tone(0.1));
    auto local = QELAudioFileProvider::fileProviderWithAudioFile(
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(path)));
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isReady());
    EXPECT_TRUE(local->isFinished());
    EXPECT_EQ(local->mimeType(), "audio/mpeg");
    EXPECT_EQ(local->fileExtension(), "mp3");
    EXPECT_EQ(local->sha256().size(), 64u);
    // Hinting a local file does nothing.
    QELAudioFileProvider::setHintWithAudioFile(
        std::make_shared<TestAudioFile>(NSURL::fileURLWithPath(path)));
}

}  // namespace
