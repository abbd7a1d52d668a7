// The voice clip player: local and fetched clips, its statuses as the chat
// observes them, the audio session it borrows and gives back, and what
// reaches the sound sink — also for a clip the recorder just made.
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"

#include <gtest/gtest.h>

#include "AVFoundation/AudioSession.h"
#include "AudioToolbox/AudioSink.h"
#include "AudioToolbox/PcmSource.h"
#include "Automation/ClockPump.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "platform/AudioToolbox/AudioFixtures.h"

namespace {

namespace pt = platform::testing;

// Each test gets a fresh home folder, a sound sink that writes files, and an HTTP server. The sink
// and the audio session are reached through global calls, so the constructor sets both before a
// test body makes its player.
class QELAudioPlayerTest : public ::testing::Test {
  protected:
    QELAudioPlayerTest() {
        sink = std::make_shared<platform::audio::WavFileSink>(harness.home() + "/out");
        platform::audio::setAudioSink(sink);
        // The chat sets playback before it plays; the player restores that.
        AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
        // A non-fatal check, because googletest's ASSERT macros return from the function and
        // cannot be used in a constructor. If the server fails to start, the test body still runs,
        // and the remote cases then fail as well.
        EXPECT_TRUE(server.start());
    }
    // Sets the file path and leaves acurl as allocated, so a player given this message has just
    // the local file to work from.
    Ref<KBChatBaseMessage> localMessage(const std::string& path) {
        auto m = alloc<KBChatBaseMessage>();
        m->localaddress = path;
        return m;
    }
    // The counterpart of localMessage: it sets the URL and no local path, which makes the player
    // fetch the clip.
    Ref<KBChatBaseMessage> remoteMessage(const std::string& url) {
        auto m = alloc<KBChatBaseMessage>();
        m->acurl = url;
        return m;
    }
    // The file name is fixed, so a second call in the same test overwrites the first clip. Make
    // the second one after the first player has stopped, as the restart test does.
    std::string mp3File(double seconds, double freq = 440) {
        const std::string path = harness.home() + "/clip.mp3";
        audiotest::writeFile(
            path, audiotest::encodeMp3(audiotest::tone(freq, 44100, 1, seconds), 44100, 1));
        return path;
    }
    // Every status the player went through, in order.
    std::vector<uint64_t> observe(const Ref<QELAudioPlayer>& player) {
        statuses.clear();
        // The options ask for new values without an initial call, so the status held at
        // registration is not recorded. That is why the expected lists below begin with the first
        // change and contain no idle entry.
        tokens.push_back(
            player->addObserver(observer, "status", KVOOptions::New,
                                [this](NSObject&, const std::string&, const KVOChange& c) {
                                    // any_cast needs the exact stored type. A status published as
                                    // an int or as an enum would throw std::bad_any_cast here
                                    // instead of being converted.
                                    statuses.push_back(std::any_cast<uint64_t>(c.newValue));
                                }));
        return statuses;
    }

    // Declared first, so it is built before the other members and destroyed after them. The output
    // folder and the test clips live under its home.
    pt::Harness harness;
    std::shared_ptr<platform::audio::WavFileSink> sink;
    pt::HttpFixture server;
    Ref<NSObject> observer = alloc<NSObject>();
    std::vector<KVOToken> tokens;
    std::vector<uint64_t> statuses;
};

TEST_F(QELAudioPlayerTest, LocalClipPlaysToItsEndAndKeepsTheSessionUntilStop) {
    auto message = localMessage(mp3File(1.0));
    auto player = QELAudioPlayer::playerWithAudioFile(message);
    EXPECT_EQ(player->audioFile(), message);  // the chat compares the tapped message
    EXPECT_EQ(player->status(), QELAudioPlayer::kIdle);
    observe(player);
    player->play();
    EXPECT_EQ(player->status(), QELAudioPlayer::kPlaying);
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
    EXPECT_EQ(AVAudioSession::sharedInstance()->categoryOptions(),
              AVAudioSessionCategoryOptionDuckOthers);
    // 1.2 s of virtual time is enough for a 1.0 s clip to run out, with 0.2 s to spare for the end
    // to be noticed.
    automation::advanceVirtual(1.2);
    EXPECT_EQ(player->status(), QELAudioPlayer::kFinished);
    // Reaching the end does not give the session back. It stays active until stop, so whoever
    // plays a clip has to call stop even after it has finished.
    EXPECT_TRUE(pt::isAudioSessionActive());
    player->stop();
    EXPECT_FALSE(pt::isAudioSessionActive());
    EXPECT_EQ(player->status(), QELAudioPlayer::kFinished);  // stop leaves it
    // 0 is playing and 3 is finished. The list is read after stop, so it also shows that stop
    // published no further change.
    EXPECT_EQ(statuses, (std::vector<uint64_t>{0, 3}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(QELAudioPlayerTest, ClipsThatCannotPlayEndInErrorWithTheCategoryBack) {
    // Differs from the category the fixture sets, so the check in the loop cannot pass merely
    // because the fixture's value is still in place.
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryAmbient);
    struct Case {
        const char* name;
        // A factory rather than a ready message, so each message is built inside the loop, under
        // the trace that names its case.
        std::function<Ref<KBChatBaseMessage>()> message;
    };
    server.route("/missing", pt::HttpReply{404, {}, "no"});
    // Status and content type both look right here, so the error has to come from trying to read
    // the body as audio.
    server.route("/garbage", pt::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, "<html>oops"});
    server.route("/huge", [](const pt::HttpRecordedRequest&) {
        // One byte over the limit, the smallest body that has to be refused.
        return pt::HttpReply{200, {}, std::string(QELAudioPlayer::kMaxDownloadBytes + 1, 'x')};
    });
    server.route("/huge-unannounced", [](const pt::HttpRecordedRequest&) {
        pt::HttpReply r{200, {}, std::string(QELAudioPlayer::kMaxDownloadBytes + 4096, 'x')};
        // Without a Content-Length the size cannot be known from the headers. The limit has to be
        // applied to the bytes as they arrive.
        r.delivery = pt::HttpReply::Delivery::NoContentLength;
        return r;
    });
    const Case cases[] = {
        {"missing local file", [&] { return localMessage(harness.home() + "/none.mp3"); }},
        {"404", [&] { return remoteMessage(server.url("/missing")); }},
        {"garbage", [&] { return remoteMessage(server.url("/garbage")); }},
        {"over the limit", [&] { return remoteMessage(server.url("/huge")); }},
        {"over the limit unannounced",
         [&] { return remoteMessage(server.url("/huge-unannounced")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = QELAudioPlayer::playerWithAudioFile(c.message());
        player->play();
        // Downloads fail some time after play returns, so the status is polled. ASSERT ends the
        // test here, since the checks below mean nothing before the error is reached.
        ASSERT_TRUE(pt::waitFor([&] { return player->status() == QELAudioPlayer::kError; }));
        EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryAmbient);
        EXPECT_FALSE(pt::isAudioSessionActive());
        EXPECT_FALSE(player->audioPlayer());
    }
}

TEST_F(QELAudioPlayerTest, RemoteClipBuffersThenPlaysWithoutHoldingTheMainThread) {
    const auto bytes = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1.0), 44100, 1, 128);
    server.route("/clip", pt::HttpReply{200,
                                        {{"Content-Type", "audio/mpeg"}},
                                        std::string(bytes.begin(), bytes.end())});
    auto player = QELAudioPlayer::playerWithAudioFile(remoteMessage(server.url("/clip")));
    observe(player);
    player->play();
    // play returned before any byte came: the bubble shows loading.
    EXPECT_EQ(player->status(), QELAudioPlayer::kBuffering);
    ASSERT_TRUE(pt::waitFor([&] { return player->status() == QELAudioPlayer::kPlaying; }));
    automation::advanceVirtual(1.2);
    // 4 is buffering, 0 playing and 3 finished. A local clip gives the same list without the
    // leading 4.
    EXPECT_EQ(statuses, (std::vector<uint64_t>{4, 0, 3}));
    player->stop();
    // Nothing is cached: every play fetches again.
    player->play();
    ASSERT_TRUE(pt::waitFor([&] { return player->status() == QELAudioPlayer::kPlaying; }));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(QELAudioPlayerTest, StopDuringTheDownloadCancelsIt) {
    const auto bytes = audiotest::encodeMp3(audiotest::tone(440, 44100, 1, 1.0), 44100, 1);
    pt::HttpReply slow{200, {}, std::string(bytes.begin(), bytes.end())};
    // The reply trickles out at 256 bytes every 0.05 s, which leaves time to call stop while the
    // body is still on its way.
    slow.delivery = pt::HttpReply::Delivery::Drip;
    slow.dripChunk = 256;
    slow.dripInterval = 0.05;
    server.route("/slow", slow);
    auto player = QELAudioPlayer::playerWithAudioFile(remoteMessage(server.url("/slow")));
    player->play();
    // Waits until the server has seen the request. Stopping earlier might only show that a
    // download which had not begun stays unstarted.
    ASSERT_TRUE(pt::waitFor([&] { return !server.requests().empty(); }));
    player->stop();
    EXPECT_FALSE(pt::isAudioSessionActive());
    // Well past the whole drip: it never starts playing.
    EXPECT_FALSE(pt::waitFor([&] { return player->status() != QELAudioPlayer::kBuffering; }, 1.5));
    // Stop publishes no status of its own, so a cancelled download still reads as buffering.
    // Observers cannot learn of the cancel from the status.
    EXPECT_EQ(player->status(), QELAudioPlayer::kBuffering);
    EXPECT_FALSE(player->audioPlayer());
}

TEST_F(QELAudioPlayerTest, PlayTwiceRestartsAndKeepsTheFirstSavedCategory) {
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategorySoloAmbient);
    // Two seconds long, so the clip is still playing when play is called again at 0.5 s.
    auto player = QELAudioPlayer::playerWithAudioFile(localMessage(mp3File(2.0)));
    player->play();
    automation::advanceVirtual(0.5);
    auto first = player->audioPlayer();
    player->play();
    EXPECT_NE(player->audioPlayer(), first);
    EXPECT_NEAR(player->audioPlayer()->currentTime(), 0, 0.01);
    // The second play comes while the session is already borrowed. Saving the category again at
    // that point would replace SoloAmbient with whatever the first play had set, and stop would
    // then restore the wrong one.
    EXPECT_EQ(player->previousCategory(), AVAudioSessionCategorySoloAmbient);
    player->pause();
    EXPECT_EQ(player->status(), QELAudioPlayer::kPaused);
    player->play();  // from the start again
    EXPECT_EQ(player->status(), QELAudioPlayer::kPlaying);
    EXPECT_NEAR(player->audioPlayer()->currentTime(), 0, 0.01);
    player->stop();
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategorySoloAmbient);

    // A player that never started touches no session.
    AVAudioSession::sharedInstance()->setActive(true);
    auto fresh = QELAudioPlayer::playerWithAudioFile(localMessage(mp3File(1.0)));
    // Nothing was borrowed, so nothing may be given back: a session activated by other code has to
    // stay active.
    fresh->stop();
    EXPECT_TRUE(pt::isAudioSessionActive());
    EXPECT_EQ(fresh->status(), QELAudioPlayer::kIdle);
}

TEST_F(QELAudioPlayerTest, ARecordedToneComesBackOutAtItsFrequency) {
    platform::audio::setCaptureSource(std::make_shared<platform::audio::SineSource>(440, 0.5));
    auto recorder = alloc<QELAudioRecorder>();
    recorder->setEncoderType(QELAudioRecorder::kMP3);
    recorder->setMaxSeconds(60);
    bool finished = false;
    recorder->recordFinishBlock = [&](QELAudioRecorder&) { finished = true; };
    recorder->startRecording();
    automation::advanceVirtual(3.0);
    recorder->stopRecording();
    // There is no wait between stopRecording and this check, so the finish block has to run before
    // stopRecording returns. The file is also needed complete for playback below.
    ASSERT_TRUE(finished);

    auto player = QELAudioPlayer::playerWithAudioFile(
        localMessage(recorder->filePath() + "/" + recorder->filename()));
    player->play();
    // Half a second more than was recorded, because MP3 encoding can pad the clip slightly beyond
    // 3 s.
    automation::advanceVirtual(3.5);
    ASSERT_EQ(player->status(), QELAudioPlayer::kFinished);
    player->stop();
    ASSERT_FALSE(sink->files().empty());
    // The sink can hold several files; the last one belongs to the playback just made.
    const auto played = audiotest::readSoundFile(sink->files().back());
    ASSERT_TRUE(played.ok);
    EXPECT_NEAR(double(played.frames()) / played.rate, 3.0, 0.1);
    // Two percent of 440 is 8.8, so 431.2 to 448.8 Hz passes. Playing at a wrong sample rate would
    // shift the pitch: 44100 Hz samples played at 48000 would give about 479 Hz.
    EXPECT_NEAR(audiotest::zeroCrossingFrequency(played.samples, played.rate, played.channels), 440,
                440 * 0.02);
}

}  // namespace
