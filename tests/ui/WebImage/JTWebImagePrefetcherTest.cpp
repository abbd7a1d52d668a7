// The prefetcher over the loopback image server: its own limit of three
// downloads at once, the counts of a batch with a failure, progress, and
// cancelling only its own loads.
#include <atomic>

#include "Kits/RemoteImage/RemoteImageDownloader.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "WebImageTestSupport.h"
#include "ui/WebImage/JTWebImagePrefetcher.h"

namespace webimage_test {
namespace {

using platform::testing::waitFor;

// What a batch reported: progress pairs and the completion pair.
struct BatchReports {
    // Both blocks and the two accessors take this lock. The test bodies read the other fields
    // directly only after finished() has returned true.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // Stays empty until the completion block runs, so a batch that ends with zero finished and
    // zero skipped still counts as reported.
    std::optional<std::pair<uint64_t, uint64_t>> done;
    // Counted on its own because a second completion would simply overwrite done and go unnoticed.
    int doneCalls = 0;
    // The returned block holds a bare pointer to this object, so the object has to outlive every
    // report that the batch can still make.
    JTWebImagePrefetcher::ProgressBlock progressBlock() {
        return [this](uint64_t finished, uint64_t total) {
            std::lock_guard lock(mutex);
            progress.emplace_back(finished, total);
        };
    }
    JTWebImagePrefetcher::CompletionBlock completionBlock() {
        return [this](uint64_t finished, uint64_t skipped) {
            std::lock_guard lock(mutex);
            done = {finished, skipped};
            ++doneCalls;
        };
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return done.has_value();
    }
    size_t progressCount() {
        std::lock_guard lock(mutex);
        return progress.size();
    }
};

class JTWebImagePrefetcherTest : public WebImageTest {
  protected:
    // The URLs differ only in their query, so they all reach one server route while each remains a
    // separate load: "/gate.png" with a count of 5 gives ?n=0 to ?n=4.
    std::vector<std::optional<NSURL>> urls(const std::string& path, int count,
                                           const std::string& tag = "") const {
        std::vector<std::optional<NSURL>> list;
        for (int i = 0; i < count; ++i) {
            list.push_back(url(path + "?n=" + std::to_string(i) + tag));
        }
        return list;
    }

    // One shared object serves every case of a loop, so its counts have to start again with each
    // batch.
    Ref<JTWebImagePrefetcher> prefetcher = JTWebImagePrefetcher::sharedImagePrefetcher();
};

TEST_F(JTWebImagePrefetcherTest, AnEmptyListCompletesAtOnceAndStartsNothing) {
    BatchReports reports;
    prefetcher->prefetchURLs({}, reports.progressBlock(), reports.completionBlock());
    // There is no wait before this check: the completion must already have run inside
    // prefetchURLs.
    ASSERT_TRUE(reports.finished());
    EXPECT_EQ(*reports.done, std::make_pair(uint64_t{0}, uint64_t{0}));
    EXPECT_EQ(prefetcher->requestedCount(), 0u);
    // Lets any queued work run first, so that a download started by mistake would show in the
    // server's record.
    platform::testing::runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(JTWebImagePrefetcherTest, ABatchRunsThreeAtOnceAndCountsFailuresAsSkipped) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        uint64_t skipped;
    };
    const std::vector<Case> cases = {
        {"all images", {"/red.png", "/blue.png", "/red.jpg", "/anim.gif", "/anim.webp"}, 0},
        {"one failure", {"/red.png", "/missing.png", "/red.jpg", "/anim.gif", "/blue.png"}, 1},
        {"two failures", {"/text.png", "/missing.png", "/red.jpg"}, 2},
    };
    // Goes into every query, so "/red.png?round=1" in the second case is not the URL the first
    // case already loaded.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<NSURL>> list;
        for (const auto& p : c.paths) list.push_back(url(p + "?round=" + std::to_string(round)));
        ++round;
        BatchReports reports;
        prefetcher->prefetchURLs(list, reports.progressBlock(), reports.completionBlock());
        ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
        // Runs whatever is still queued, so a second completion or a late progress report is
        // caught by the counts below.
        platform::testing::runUntilIdle();
        const uint64_t n = c.paths.size();
        // The first number includes the failures: the case with one bad path out of five gives {5,
        // 1}, not {4, 1}.
        EXPECT_EQ(*reports.done, std::make_pair(n, c.skipped));
        EXPECT_EQ(reports.doneCalls, 1);
        ASSERT_EQ(reports.progress.size(), n);
        // Progress climbs by one for each URL, whether it loaded or failed: three URLs give (1,
        // 3), (2, 3), (3, 3).
        for (uint64_t i = 0; i < n; ++i) {
            EXPECT_EQ(reports.progress[i], std::make_pair(i + 1, n));
        }
        // Closures are dropped at the end of a batch; counts stay.
        EXPECT_FALSE(prefetcher->completionBlock());
        EXPECT_FALSE(prefetcher->progressBlock());
        EXPECT_EQ(prefetcher->finishedCount(), n);
        EXPECT_EQ(prefetcher->skippedCount(), c.skipped);
        // What arrived is in the shared cache under the URL.
        EXPECT_TRUE(JTWebImageManager::imageCache()->imageFromCacheForKey(
                        list.back()->absoluteString()) != nullptr ||
                    c.paths.back() == "/missing.png");
    }
}

TEST_F(JTWebImagePrefetcherTest, AtMostThreeOfTheBatchDownloadAtOnceUnderItsOwnLimit) {
    auto downloader = RemoteImageManager::sharedManager()->imageDownloader();
    BatchReports reports;
    // The gate holds back the replies until it is opened, so the running downloads pile up and the
    // limit becomes visible.
    prefetcher->prefetchURLs(urls("/gate.png", 5), reports.progressBlock(),
                             reports.completionBlock());
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 3; }));
    EXPECT_EQ(gate.inFlight(), 3);
    // Counts the URLs started so far, not the length of the list: three of the five.
    EXPECT_EQ(prefetcher->requestedCount(), 3u);
    // The shared loader's limit is left as it was.
    EXPECT_EQ(downloader->maxConcurrentDownloads(),
              RemoteImageDownloader::kDefaultMaxConcurrentDownloads);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
    EXPECT_EQ(*reports.done, std::make_pair(uint64_t{5}, uint64_t{0}));
    // Read after all five have arrived, so it also covers the last two, which could start only as
    // earlier ones ended.
    EXPECT_EQ(gate.maxInFlight(), 3);
    EXPECT_EQ(gate.arrived(), 5);
}

TEST_F(JTWebImagePrefetcherTest, CancellingTouchesOnlyTheBatchAndSilencesItsReports) {
    struct Case {
        const char* name;
        std::function<void(JTWebImagePrefetcher&)> stop;
        bool newBatch;
    };
    const std::vector<Case> cases = {
        {"cancel", [](JTWebImagePrefetcher& p) { p.cancelPrefetching(); }, false},
        {"new batch",
         [this](JTWebImagePrefetcher& p) { p.prefetchURLs({url("/red.png?fresh=1")}); }, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route below captures this gate by reference, and the gate dies with the case. The
        // round number in the path keeps the next case away from the old handler.
        Gate hold;
        const std::string holdPath = "/hold" + std::to_string(round++) + ".png";
        server.route(holdPath, [&](const HttpRecordedRequest&) { return hold.pass(pngOf(red)); });
        // An image view's load on the same server, running meanwhile.
        auto view = alloc<UIImageView>();
        view->initWithFrame(CGRectMake(0, 0, 10, 10));
        Reports viewReports;
        // The query differs from the batch's ?n= URLs, so the view has a load of its own and does
        // not share one with the prefetcher.
        kits::setImageWithURL(*view, url(holdPath + "?view=1"), nullptr, 0, {},
                              viewReports.completion());
        BatchReports reports;
        prefetcher->prefetchURLs(urls(holdPath, 4), reports.progressBlock(),
                                 reports.completionBlock());
        // Four is the view's single load plus the three that the prefetcher's limit lets out of
        // its four URLs.
        ASSERT_TRUE(waitFor([&] { return hold.arrived() == 4; }));
        c.stop(*prefetcher);
        // Only a plain cancel leaves no list behind; after a new batch the prefetcher has that
        // batch's URL.
        if (!c.newBatch) {
            EXPECT_EQ(prefetcher->prefetchURLs(), std::nullopt);
        }
        // Zero after a cancel, or one once the new batch has started its single URL; the three
        // from the old batch must be gone.
        EXPECT_LE(prefetcher->requestedCount(), 1u);
        // A cancelled load is not a failed one, so it does not count as skipped.
        EXPECT_EQ(prefetcher->skippedCount(), 0u);
        // Opened only after the stop, so the held replies all come too late for the old batch.
        hold.open();
        ASSERT_TRUE(waitFor([&] { return viewReports.finished(); }));
        platform::testing::runUntilIdle();
        // The view's load was not cancelled by the prefetcher.
        EXPECT_TRUE(viewReports.list().back().image);
        // The new batch passes no blocks, so anything recorded here could only have come from the
        // stopped one.
        EXPECT_FALSE(reports.finished());
        EXPECT_EQ(reports.progressCount(), 0u);
        if (c.newBatch) {
            // Just the new batch's URL: results of the old batch must not be added to the count.
            EXPECT_EQ(prefetcher->finishedCount(), 1u);
        }
    }
}

}  // namespace
}  // namespace webimage_test
