// The manager against the loopback image server: where images come from,
// failures, cancellation, what a request carries, the download limit,
// queue priority and progressive loads.
#include <algorithm>

#include "Core/Runtime.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "RemoteImageTestSupport.h"

namespace remoteimage_test {
namespace {

using platform::testing::waitFor;
using RemoteImageManagerTest = RemoteImageTest;

// Loads `u` and waits for its last report.
std::vector<Report> loadAndWait(const std::optional<NSURL>& u, uint64_t options = 0) {
    Reports reports;
    RemoteImageManager::sharedManager()->loadImageWithURL(u, options, {}, reports.completion());
    // Partial reports do not end the wait; only the last one sets finished. EXPECT is used because
    // ASSERT returns without a value and would not compile in a function that returns a list.
    EXPECT_TRUE(waitFor([&] { return reports.finished(); }));
    return reports.list();
}

TEST_F(RemoteImageManagerTest, URLsThatCannotBeLoadedReportAnErrorOffMain) {
    // Each URL is unusable in its own way: none at all, a scheme other than HTTP, no scheme, a
    // local file, no host. All of them must end in the same single report.
    const std::vector<std::optional<NSURL>> urls = {
        std::nullopt, NSURL::URLWithString("ftp://127.0.0.1/a.png"),
        NSURL::URLWithString("/relative/a.png"), NSURL::URLWithString("file:///etc/passwd"),
        NSURL::URLWithString("http:///no-host")};
    for (const auto& u : urls) {
        SCOPED_TRACE(u ? u->absoluteString() : "nil");
        auto reports = loadAndWait(u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].image);
        ASSERT_TRUE(reports[0].error);
        EXPECT_EQ(reports[0].error->domain, RemoteImageErrorDomain);
        EXPECT_EQ(reports[0].error->code, RemoteImageErrorBadURL);
        // Errors found before any download follow the same rule as results from the cache or
        // network: the completion runs off the main thread.
        EXPECT_FALSE(reports[0].onMain);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteImageManagerTest, ImagesComeFromNetworkThenMemoryThenDisk) {
    auto cache = manager()->imageCache();
    const auto u = url("/red.png");
    struct Step {
        const char* name;
        std::function<void()> before;
        ImageCacheType source;
        size_t requests;
    };
    // The steps build on each other, so their order matters: each finds the caches as the one
    // before left them. The request numbers are running totals, so a step served from memory or
    // disk leaves the total at 1, and only the last step raises it to 2.
    const std::vector<Step> steps = {
        {"first load", [] {}, ImageCacheType::Network, 1},
        {"again", [] {}, ImageCacheType::Memory, 1},
        {"memory cleared", [&] { cache->clearMemory(); }, ImageCacheType::Disk, 1},
        {"both cleared",
         [&] {
             cache->clearMemory();
             // The clearing must be complete before the load that follows; a clearing merely
             // queued could run after its disk lookup and turn the expected network load into a
             // disk hit.
             cache->clearDiskNow();
         },
         ImageCacheType::Network, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        auto reports = loadAndWait(u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].source, step.source);
        EXPECT_FALSE(reports[0].error);
        EXPECT_FALSE(reports[0].onMain);
        ASSERT_TRUE(reports[0].image);
        EXPECT_EQ(reports[0].image->size().width, 8);
        EXPECT_EQ(firstPixel(reports[0].image), 0xFFFF0000u);
        EXPECT_EQ(requestsFor("/red.png"), step.requests);
    }
    // Stored under the URL's absolute string, the bytes as they came.
    EXPECT_EQ(RemoteImageManager::cacheKeyForURL(u), server.url("/red.png"));
    auto stored = cache->diskImageDataForKey(server.url("/red.png"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), pngOf(red));
}

TEST_F(RemoteImageManagerTest, EveryFormatDecodes) {
    struct Case {
        const char* path;
        // Still images leave images() empty, so they count 0 frames here and not 1.
        size_t frames;
    };
    for (const Case& c :
         {Case{"/red.png", 0}, Case{"/red.jpg", 0}, Case{"/anim.gif", 3}, Case{"/anim.webp", 2}}) {
        SCOPED_TRACE(c.path);
        auto reports = loadAndWait(url(c.path));
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(reports[0].image);
        EXPECT_EQ(reports[0].image->images().size(), c.frames);
    }
}

TEST_F(RemoteImageManagerTest, FailuresReportTheirErrorAndStoreNothing) {
    struct Case {
        std::string path;
        std::string domain;
        int64_t code;
    };
    // Two of the paths fail on the reply's status. "/text.png" gets past that and fails because
    // its content is no image.
    const std::vector<Case> cases = {
        {"/missing.png", RemoteImageErrorDomain, RemoteImageErrorBadStatus},
        {"/text.png", RemoteImageErrorDomain, RemoteImageErrorNotAnImage},
        {"/unrouted.png", RemoteImageErrorDomain, RemoteImageErrorBadStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto reports = loadAndWait(url(c.path));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].image);
        ASSERT_TRUE(reports[0].error);
        EXPECT_EQ(reports[0].error->domain, c.domain);
        EXPECT_EQ(reports[0].error->code, c.code);
        EXPECT_TRUE(reports[0].finished);
        // Entries are stored under the absolute URL. A failure kept there would be found by the
        // next load and stop it from asking the server again.
        EXPECT_FALSE(manager()->imageCache()->diskImageExistsWithKey(server.url(c.path)));
    }
    // A closed port is an error of the URL loading system.
    HttpFixture closed;
    // Starting and then stopping a second server gives an address on which nothing listens any
    // more, so the connection itself fails.
    ASSERT_TRUE(closed.start());
    const std::string gone = closed.url("/a.png");
    closed.stop();
    auto reports = loadAndWait(NSURL::URLWithString(gone));
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].error);
    EXPECT_EQ(reports[0].error->domain, NSURLErrorDomain);
}

TEST_F(RemoteImageManagerTest, BodiesLargerThanTheDecodersAcceptAreRefused) {
    manager()->imageDownloader()->setMaxBodyBytes(100);
    // The 200 zero bytes put the body over the limit of 100 however well the solid frame
    // compresses. Without a Content-Length the downloader cannot refuse the reply by its headers
    // and has to count the bytes as they arrive.
    HttpReply noLength = reply(pngOf(solidFrame(64, 64, 0xFF123456u)) + std::string(200, '\0'));
    noLength.delivery = HttpReply::Delivery::NoContentLength;
    server.route("/nolength.png", noLength);
    for (const char* path : {"/red.jpg", "/nolength.png"}) {
        SCOPED_TRACE(path);
        auto reports = loadAndWait(url(path));
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(reports[0].error);
        EXPECT_EQ(reports[0].error->code, RemoteImageErrorTooLarge);
    }
}

TEST_F(RemoteImageManagerTest, RequestsCarryNoCredentials) {
    loadAndWait(url("/red.png"));
    const auto requests = server.requests();
    // With exactly one request recorded, the header checks below cover all that the load sent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    for (const char* header : {"token", "Authorization", "Cookie", "X-Token"}) {
        EXPECT_EQ(requests[0].header(header), "") << header;
    }
}

TEST_F(RemoteImageManagerTest, CancellingReportsOnceWithNoImageAndNoError) {
    struct Case {
        const char* name;
        bool waitForServer;  // cancel while the download runs, else while it waits
    };
    // With a single slot, a cancelled load that failed to release it would show: the last load of
    // this test could never start.
    manager()->imageDownloader()->setMaxConcurrentDownloads(1);
    for (const Case& c : {Case{"running", true}, Case{"waiting", false}}) {
        SCOPED_TRACE(c.name);
        Reports reports;
        auto op = manager()->loadImageWithURL(url("/gate.png"), 0, {}, reports.completion());
        // Only the first case makes sure that the download has reached the server. In the second,
        // the cancel follows the call directly, whatever stage the load is in.
        if (c.waitForServer) {
            ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 1; }));
        }
        op->cancel();
        // Cancelling again must change nothing, above all not cause a second report.
        op->cancel();
        ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
        // Gives a late duplicate report the chance to arrive before the list is counted.
        platform::testing::runUntilIdle();
        auto list = reports.list();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FALSE(list[0].image);
        // A cancellation is not reported as an error. The caller recognises it by the missing
        // image and error together, or by isCancelled.
        EXPECT_FALSE(list[0].error);
        EXPECT_TRUE(op->isCancelled());
    }
    // The cancelled running download gave its slot back.
    gate.open();
    auto reports = loadAndWait(url("/red.png"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].image);
    EXPECT_FALSE(manager()->isRunning());
}

TEST_F(RemoteImageManagerTest, AtMostMaxConcurrentDownloadsReachTheServer) {
    struct Case {
        int limit;  // 0: the default
        int loads;
        int expected;
    };
    // The case with limit 0 has to come first: it leaves the downloader alone and so reads the
    // default of 6, while the later cases change the limit on the same downloader.
    for (const Case& c : {Case{0, 9, 6}, Case{3, 7, 3}, Case{1, 3, 1}}) {
        SCOPED_TRACE(c.limit);
        Gate local;
        const std::string path = "/gate" + std::to_string(c.limit) + ".png";
        // The handler refers to "local", which lasts for one round of the loop. That holds because
        // the round waits for its loads to finish, and the next case uses a path of its own.
        server.route(path, [&](const HttpRecordedRequest& r) { return local.pass(pngOf(red)); });
        auto downloader = manager()->imageDownloader();
        if (c.limit) downloader->setMaxConcurrentDownloads(c.limit);
        EXPECT_EQ(downloader->maxConcurrentDownloads(), c.expected);
        std::vector<std::unique_ptr<Reports>> all;
        for (int i = 0; i < c.loads; ++i) {
            // Held by pointer so that a Reports stays at one address while the vector grows; its
            // completion is already in use by then.
            all.push_back(std::make_unique<Reports>());
            // Distinct URLs: nothing comes from the cache.
            manager()->loadImageWithURL(url(path + "?n=" + std::to_string(i)), 0, {},
                                        all.back()->completion());
        }
        // A load reaches the downloader only after its cache lookup, off the
        // calling thread: wait until every one is either running or queued.
        ASSERT_TRUE(waitFor([&] {
            // Server and downloader must agree before the test goes on. For the default limit, 9
            // loads mean 6 held at the gate and 9 - 6 = 3 waiting.
            return local.inFlight() == c.expected &&
                   downloader->waitingCount() == static_cast<size_t>(c.loads - c.expected);
        }));
        EXPECT_EQ(downloader->runningCount(), static_cast<size_t>(c.expected));
        EXPECT_EQ(downloader->waitingCount(), static_cast<size_t>(c.loads - c.expected));
        local.open();
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(all.begin(), all.end(), [](auto& r) { return r->finished(); });
        }));
        // This is the peak over the whole round, so it also covers the time after the gate opened,
        // when waiting downloads took over slots as others ended.
        EXPECT_EQ(local.maxInFlight(), c.expected);
        // Every load made a request of its own: none was dropped, merged with another or answered
        // from the cache.
        EXPECT_EQ(local.arrived(), c.loads);
    }
}

TEST_F(RemoteImageManagerTest, WaitingDownloadsStartByQueuePriority) {
    manager()->imageDownloader()->setMaxConcurrentDownloads(1);
    Reports first;
    manager()->loadImageWithURL(url("/gate.png"), 0, {}, first.completion());
    // The only slot has to be taken before the others are added. Otherwise one of them could start
    // at once, without regard to its priority.
    ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 1; }));

    struct Queued {
        const char* name;
        NSOperationQueuePriority priority;
    };
    // The two entries of normal priority check the tie: equal priorities start in the order in
    // which they were added.
    const std::vector<Queued> queued = {{"low", NSOperationQueuePriority::Low},
                                        {"normal", NSOperationQueuePriority::Normal},
                                        {"high", NSOperationQueuePriority::High},
                                        {"normal2", NSOperationQueuePriority::Normal}};
    std::vector<std::unique_ptr<Reports>> reports;
    for (const auto& q : queued) {
        reports.push_back(std::make_unique<Reports>());
        auto op = manager()->loadImageWithURL(url(std::string("/red.png?") + q.name), 0, {},
                                              reports.back()->completion());
        // Set after the call returns, as callers do.
        op->setQueuePriority(q.priority);
    }
    // All four must be waiting before the gate opens; a load still in its cache lookup would miss
    // the choice and start out of order.
    ASSERT_TRUE(waitFor([&] { return manager()->imageDownloader()->waitingCount() == 4; }));
    gate.open();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(reports.begin(), reports.end(), [](auto& r) { return r->finished(); });
    }));
    std::vector<std::string> order;
    for (const auto& r : server.requests()) {
        // The load that held the slot has another path and is filtered out. The rest are told
        // apart by the query: "/red.png?high" gives "high". One slot means one download at a time,
        // so the order of arrival is the order of starting.
        if (r.path() == "/red.png") order.push_back(r.target.substr(r.target.find('?') + 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"high", "normal", "normal2", "low"}));
}

TEST_F(RemoteImageManagerTest, ProgressiveLoadsReportPartialImagesBeforeTheLastOne) {
    // A large noisy PNG sent in slices, so partial rows arrive first.
    const ImageFrame frame = imageio_test::noiseFrame(96, 96);
    const std::string body = pngOf(frame);
    HttpReply drip = reply(body);
    drip.delivery = HttpReply::Delivery::Drip;
    // Adding 1 keeps the division's remainder from becoming a fourth slice: a body of 10 bytes is
    // cut into 4, 4 and 2, where 10 / 3 = 3 would give 3, 3, 3 and 1.
    drip.dripChunk = body.size() / 3 + 1;
    drip.dripInterval = 0.05;
    server.route("/drip.png", drip);

    struct Case {
        const char* name;
        uint64_t options;
        bool partials;
    };
    for (const Case& c : {Case{"progressive", RemoteImageProgressiveDownload, true},
                          Case{"progressive and fade", 4100, true}, Case{"plain", 0, false}}) {
        SCOPED_TRACE(c.name);
        // The cases load the same URL. Without emptying both caches, the second would be answered
        // from the first one's result, with no partial images and a source other than the network.
        manager()->imageCache()->clearMemory();
        manager()->imageCache()->clearDiskNow();
        Reports reports;
        std::vector<std::pair<int64_t, int64_t>> progress;
        std::mutex progressMutex;
        manager()->loadImageWithURL(
            url("/drip.png"), c.options,
            [&](int64_t received, int64_t expected) {
                // The progress callback can run on another thread while the test waits, so the
                // list is guarded here and where it is read below.
                std::lock_guard lock(progressMutex);
                progress.emplace_back(received, expected);
            },
            reports.completion());
        ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
        auto list = reports.list();
        ASSERT_FALSE(list.empty());
        // More than one report must arrive exactly when partial images were asked for; the plain
        // load gets the final one alone.
        EXPECT_EQ(list.size() > 1, c.partials);
        // Covers all reports but the last. Writing i + 1 < size avoids subtracting from an
        // unsigned size.
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            EXPECT_FALSE(list[i].finished);
            ASSERT_TRUE(list[i].image);
            // A partial image already has the full width of 96, although not all of its rows have
            // arrived.
            EXPECT_EQ(list[i].image->size().width, 96);
        }

        EXPECT_TRUE(list.back().finished);
        ASSERT_TRUE(list.back().image);
        EXPECT_EQ(list.back().source, ImageCacheType::Network);
        std::lock_guard lock(progressMutex);
        ASSERT_FALSE(progress.empty());
        // The last progress call must state the full body as both received and expected, so a
        // caller can show the load as complete.
        EXPECT_EQ(progress.back().first, static_cast<int64_t>(body.size()));
        EXPECT_EQ(progress.back().second, static_cast<int64_t>(body.size()));
    }
}

TEST_F(RemoteImageManagerTest, CancelAllEndsEveryLoad) {
    std::vector<std::unique_ptr<Reports>> all;
    for (int i = 0; i < 3; ++i) {
        all.push_back(std::make_unique<Reports>());
        manager()->loadImageWithURL(url("/gate.png?" + std::to_string(i)), 0, {},
                                    all.back()->completion());
    }
    // All three must be at the server first, so that cancelAll meets running downloads. Three fit
    // under the default limit of 6.
    ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 3; }));
    EXPECT_TRUE(manager()->isRunning());
    manager()->cancelAll();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(all.begin(), all.end(), [](auto& r) { return r->finished(); });
    }));
    for (auto& r : all) {
        auto list = r->list();
        // One report per load, with neither image nor error, just as when a single load is
        // cancelled.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FALSE(list[0].image);
        EXPECT_FALSE(list[0].error);
    }
    EXPECT_FALSE(manager()->isRunning());
}

// The program ending with downloads in flight: nothing is called back any
// more, and nothing of the loads is kept (their jobs hold the manager's
// callbacks, which hold the loads: a loop only the end can break).
TEST_F(RemoteImageManagerTest, AnEndingRuntimeLetsLoadsInFlightGo) {
    // Weak references let the test see whether the objects are gone without keeping them alive
    // itself.
    Weak<RemoteImageManager> weakManager;
    Weak<ImageOperation> weakRunning, weakWaiting;
    {
        platform::RuntimeScope ending;
        // Declared after the scope object and therefore released before it. In the other order the
        // test itself would still hold the manager while the runtime ends.
        auto own = RemoteImageManager::sharedManager();
        // One slot for two loads: while one is held at the gate the other cannot download, so the
        // runtime ends with loads in both states.
        own->imageDownloader()->setMaxConcurrentDownloads(1);
        weakManager = own;
        weakRunning = own->loadImageWithURL(url("/gate.png?a"), 0, {}, {});
        weakWaiting = own->loadImageWithURL(url("/gate.png?b"), 0, {}, {});
        ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 1; }));
    }
    // Nothing is waited for here: the objects must be gone once the scope has closed. The gate was
    // never opened, so the loads cannot have ended by completing normally.
    EXPECT_FALSE(weakRunning.lock());
    EXPECT_FALSE(weakWaiting.lock());
    EXPECT_FALSE(weakManager.lock());
}

}  // namespace
}  // namespace remoteimage_test
