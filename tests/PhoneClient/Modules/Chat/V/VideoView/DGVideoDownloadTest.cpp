// The range downloader against a loopback server: what it asks for, what
// it keeps of each reply, and what it tells its delegate and the chat.
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoDownloadManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Cache/JTCache.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Runs download managers against a loopback server with a 5000-byte body and compares the request
// sent, the bytes kept and the parties told. A manager gets its key, URL, offset and known length
// before startRequest; from then on it reports to the log, and a completed caching download also
// posts the notification that the fixture counts. Tests wait for finished() or for the first
// progress report before they look at any file. While a download runs its bytes sit in a file of
// its own, and the cache file and cache entry appear after success.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a downloader told its delegate.
class DownloadLog : public NSObject, public DGVideoDownloadManagerDelegate {
    PF_CLASS(DownloadLog, NSObject)
  public:
    void updateCacheProgressIsNeed(DGVideoDownloadManager& m, bool) override {
        ++progress;
        // Reads the file afresh at each report, so the bytes can still be compared after the
        // manager has removed its file.
        seen = std::string(fileBytes(m.filePath()));
    }
    void failure(DGVideoDownloadManager&, const NSError& e) override { failures.push_back(e); }
    void downloadFinished(DGVideoDownloadManager&) override { ++finished; }
    int progress = 0;
    int finished = 0;
    std::vector<NSError> failures;
    std::string seen;  // the download's bytes at the last report
};

class DGVideoDownloadTest : public ::testing::Test {
  protected:
    DGVideoDownloadTest() {
        EXPECT_TRUE(server.start());
        // The repeating alphabet makes a wrong offset visible: the body starts with 'a', while the
        // part from 1000 starts with 'm', since 1000 % 26 = 12.
        for (int i = 0; i < 5000; ++i) body.push_back(char('a' + i % 26));
        posted = NSNotificationCenter::defaultCenter()->addObserverForName(
            kVideoDownloadSuccess, nullptr, nullptr, [this](const NSNotification&) { ++notes; });
    }
    Ref<DGVideoDownloadManager> download(const std::string& path, uint64_t offset,
                                         uint64_t knownLength, bool cache) {
        auto m = alloc<DGVideoDownloadManager>();
        // The key keeps the slash of the path, so "/v" is cached under "key-/v".
        m->path = "key-" + path;
        // The manager is given the rewritten URL, yet its request reaches the HTTP server, so the
        // ordinary scheme is restored after startRequest.
        m->requestURL = DGVideoStrFileHandle::customSchemeStr(server.url(path));
        m->requestOffset = offset;
        // 0 means that the length is not known yet.
        m->fileLenth = knownLength;
        m->isCache = cache;
        m->downloadManagerDelegate = log;
        // Comes last, because the request is formed from the fields set above.
        m->startRequest();
        return m;
    }
    bool ended(const Ref<DGVideoDownloadManager>& m) {
        // finished() turns true after a failure as well, so a caller has to look at the log to
        // tell the outcomes apart.
        return pt::waitFor([&] { return m->finished(); });
    }

    pt::Harness harness;
    pt::HttpFixture server;
    std::string body;
    Ref<DownloadLog> log = alloc<DownloadLog>();
    int notes = 0;
    NotificationToken posted;
};

TEST_F(DGVideoDownloadTest, RangeHeaderAndTotalFollowTheOffsetAndTheReply) {
    struct Case {
        const char* name;
        uint64_t offset, known;
        pt::HttpReply reply;
        std::string range;  // "" when none is sent
        uint64_t total;
    };
    pt::HttpReply ranged{200, {{"Content-Type", "video/mp4"}}, ""};
    ranged.honourRanges = true;
    // The last byte of a range is inclusive, so 5000 known bytes end at 4999, and with an unknown
    // length the end is left open. In the last case the reply names no total, and the manager
    // takes the 5000 - 1000 = 4000 bytes delivered, even though 5000 was known before.
    const Case cases[] = {
        {"whole", 0, 0, pt::HttpReply{200, {{"Content-Type", "video/mp4"}}, ""}, "", 5000},
        {"from 1000 of 5000", 1000, 5000, ranged, "bytes=1000-4999", 5000},
        {"from 1000, total unknown", 1000, 0, ranged, "bytes=1000-", 5000},
        {"star total", 1000, 5000, pt::HttpReply{206, {{"Content-Range", "bytes 1000-4999/*"}}, ""},
         "bytes=1000-4999", 4000},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed 206 reply is sent as it stands, so it gets the part from 1000 on. The others
        // get the whole body, which the server cuts itself where it honours ranges.
        if (c.reply.body.empty()) c.reply.body = c.reply.status == 206 ? body.substr(1000) : body;
        const std::string path = std::string("/v/") + std::to_string(&c - cases);
        server.route(path, c.reply);
        auto m = download(path, c.offset, c.known, false);
        ASSERT_TRUE(ended(m));
        const auto reqs = server.requests();
        ASSERT_FALSE(reqs.empty());
        // The server keeps the requests of earlier cases too, so the last one belongs to this
        // case.
        EXPECT_EQ(reqs.back().header("Range"), c.range);
        EXPECT_EQ(m->fileLenth, c.total);
        // Counts the bytes received by this download and not the position in the file: 4000 for an
        // offset of 1000.
        EXPECT_EQ(m->cacheLength, body.size() - c.offset);
        EXPECT_EQ(log->seen, body.substr(c.offset));
    }
}

TEST_F(DGVideoDownloadTest, AFinishedCachingDownloadStoresTheBytesAndTellsTheChatOnce) {
    server.route("/v", pt::HttpReply{200, {}, body});
    auto m = download("/v", 0, 0, true);
    ASSERT_TRUE(ended(m));
    // Lets work still queued on the main loop run, so that a second notification would be counted
    // too.
    pt::runUntilIdle();
    EXPECT_EQ(fileBytes(DGVideoStrFileHandle::getMyCacheFile("key-/v")), body);
    EXPECT_EQ(JTCache::sharedCache()->objectForKey("key-/v").string(),
              DGVideoStrFileHandle::getMyCacheFile("key-/v"));
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(log->finished, 1);
    EXPECT_TRUE(log->failures.empty());
    // The download's own file goes with the downloader.
    const std::string part = m->filePath();
    m.reset();
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(DGVideoDownloadTest, RefusedRepliesKeepNothingAndTellOnlyTheDelegate) {
    struct Case {
        const char* name;
        uint64_t offset, known;
        pt::HttpReply reply;
    };
    pt::HttpReply cut{200, {}, body};
    // The connection breaks after 1000 of the 5000 bytes, although the status was a good 200.
    cut.delivery = pt::HttpReply::Delivery::AbortMidBody;
    cut.abortAfter = 1000;
    // A 200 to a range request is refused because its bytes start at 0 and not at 1000. The last
    // reply is refused for the size it announces, though it carries just ten bytes.
    const Case cases[] = {
        {"500 with a page", 0, 0,
         pt::HttpReply{500, {{"Content-Type", "text/html"}}, "<html>server error</html>"}},
        {"404", 0, 0, pt::HttpReply{404, {}, "not found"}},
        {"200 to a range", 1000, 5000, pt::HttpReply{200, {}, body}},
        {"dropped midway", 0, 0, cut},
        {"ten gigabytes announced", 0, 0,
         pt::HttpReply{206, {{"Content-Range", "bytes 0-9/10000000000"}}, "0123456789"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures are counted per case, whereas notes and finished run on, so the two checks
        // after the loop cover all five cases.
        log->failures.clear();
        // The index of the case gives each its own route and cache key, so nothing left by one can
        // be taken for another's.
        const std::string path = std::string("/bad/") + std::to_string(&c - cases);
        server.route(path, c.reply);
        auto m = download(path, c.offset, c.known, true);
        ASSERT_TRUE(ended(m));
        pt::runUntilIdle();
        EXPECT_EQ(log->failures.size(), 1u);
        EXPECT_FALSE(fs::exists(DGVideoStrFileHandle::getMyCacheFile("key-" + path)));
        EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey("key-" + path));
        // The manager is still alive here: a refused download removes its file at once, while a
        // finished one keeps it until the manager goes.
        EXPECT_FALSE(fs::exists(m->filePath()));
    }
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(log->finished, 0);
}

TEST_F(DGVideoDownloadTest, ACancelledDownloadIsSilent) {
    pt::HttpReply slow{200, {}, body};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    // 5000 bytes in pieces of 500 make ten pieces, 0.05 s apart, or about half a second in all.
    // The one-second wait below would therefore see a download that went on after the cancel.
    slow.dripChunk = 500;
    slow.dripInterval = 0.05;
    server.route("/slow", slow);
    auto m = download("/slow", 0, 0, true);
    // Cancelling after the first report means that bytes have arrived and there is something to
    // remove.
    ASSERT_TRUE(pt::waitFor([&] { return log->progress > 0; }));
    m->setCancel(true);
    // Checked without any wait, so setCancel must have removed the file by the time it returns.
    EXPECT_FALSE(fs::exists(m->filePath()));
    EXPECT_FALSE(pt::waitFor([&] { return notes > 0 || !log->failures.empty(); }, 1.0));
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey("key-/slow"));
}

TEST_F(DGVideoDownloadTest, APickDuringADownloadLeavesBothFilesWhole) {
    pt::HttpReply slow{200, {}, body};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    slow.dripChunk = 1000;
    slow.dripInterval = 0.02;
    server.route("/slow", slow);
    auto m = download("/slow", 0, 0, true);
    // The download has to be under way, with bytes in its own file, before the hand-off file is
    // rewritten.
    ASSERT_TRUE(pt::waitFor([&] { return log->progress > 0; }));
    // The picker empties and fills the hand-off file meanwhile.
    DGVideoStrFileHandle::createTempFile();
    DGVideoStrFileHandle::writeTempFileData(NSData::fromString("picked video"));
    ASSERT_TRUE(ended(m));
    // Both files are compared in full: had the two shared one file, the pick would have cut into
    // the download or the download into the pick.
    EXPECT_EQ(fileBytes(DGVideoStrFileHandle::getMyCacheFile("key-/slow")), body);
    EXPECT_EQ(fileBytes(DGVideoStrFileHandle::tempFilePath()), "picked video");
}

}  // namespace
