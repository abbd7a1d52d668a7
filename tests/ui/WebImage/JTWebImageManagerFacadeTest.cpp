// The image facade against the loopback image server: image views, the
// memory and disk parts, the asynchronous cache questions, downloads without
// a view and decoding.
#include <thread>

#include "Kits/RemoteImage/RemoteImageDownloader.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "WebImageTestSupport.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace webimage_test {
namespace {

using platform::testing::waitFor;

class JTWebImageFacadeTest : public WebImageTest {
  protected:
    // The view sits in a visible key window, as on a real screen. The grey 2 × 2 placeholder is
    // kept as an object, so tests can tell by identity whether it is the one on show.
    JTWebImageFacadeTest() {
        window = alloc<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, 120, 120));
        view = alloc<UIImageView>();
        view->initWithFrame(CGRectMake(10, 10, 100, 100));
        window->addSubview(view);
        window->makeKeyAndVisible();
        placeholder = imageOf(pngOf(solidFrame(2, 2, 0xFF808080u)));
    }
    // Goes through the normal decoder, so the images stored or shown by the tests are made from
    // encoded bytes and not assembled by hand.
    static UIImageRef imageOf(const std::string& bytes) {
        return UIImage::imageWithData(NSData::fromString(bytes));
    }
    static JTWebImageManager::Bytes bytesOf(const std::string& s) {
        return JTWebImageManager::Bytes(s.begin(), s.end());
    }

    Ref<UIWindow> window;
    Ref<UIImageView> view;
    UIImageRef placeholder;
};

TEST_F(JTWebImageFacadeTest, AViewLoadsFromTheNetworkThenFromMemoryBeforeTheCallReturns) {
    FacadeReports first;
    jt_setImageWithURL(view, server.url("/red.png"), placeholder, first.completion());
    // The placeholder is in place as soon as the call returns, before any reply is waited for.
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(waitFor([&] { return first.size() == 1; }));
    auto report = first.list()[0];
    EXPECT_TRUE(report.onMain);
    EXPECT_EQ(report.source, ImageCacheType::Network);
    EXPECT_EQ(report.url, url("/red.png"));
    // Pixels read as alpha, red, green, blue, so this is opaque red.
    EXPECT_EQ(firstPixel(view->image()), 0xFFFF0000u);
    // Stored under the URL's absolute string, in the facade's cache.
    EXPECT_TRUE(facade->getImageForKey(server.url("/red.png")));

    auto other = alloc<UIImageView>();
    other->initWithFrame(CGRectMake(0, 0, 10, 10));
    FacadeReports second;
    // The address is now an NSURL where the first load passed a string. Both must lead to the same
    // cache key for this to be a memory hit.
    jt_setImageWithURL(other, url("/red.png"), placeholder, second.completion());
    // There is no wait before this line, so the report must have come during the call itself.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.list()[0].source, ImageCacheType::MemoryAtOnce);
    EXPECT_EQ(other->image(), second.list()[0].image);
    // The count covers both views, so the second one caused no request.
    EXPECT_EQ(requestsFor("/red.png"), 1u);
}

TEST_F(JTWebImageFacadeTest, AMissingURLShowsThePlaceholderAndReportsNothing) {
    // A red image is set first, so the test can see that a missing URL replaces what the view
    // showed.
    view->setImage(imageOf(pngOf(red)));
    FacadeReports reports;
    jt_setImageWithURL(view, std::nullopt, placeholder, 0, {}, reports.completion());
    // Gives a late report the chance to arrive before the count of zero is checked.
    platform::testing::runUntilIdle();
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(reports.size(), 0u);
}

TEST_F(JTWebImageFacadeTest, AReplacedLoadReportsNoImageAndNoErrorAndOnlyTheSecondShows) {
    FacadeReports replaced, kept;
    jt_setImageWithURL(view, url("/gate.png"), replaced.completion());
    // Waits until the server holds the first request, so the second call replaces a load that is
    // truly under way.
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }));
    jt_setImageWithURL(view, url("/red.png"), kept.completion());
    // The gate is still closed here, so the first load's report comes from being replaced and not
    // from its reply.
    ASSERT_TRUE(waitFor([&] { return replaced.size() == 1 && kept.size() == 1; }));
    // Having neither image nor error is how a caller tells a replaced load from a failed one,
    // which carries an error.
    EXPECT_FALSE(replaced.list()[0].image);
    EXPECT_FALSE(replaced.list()[0].error);
    EXPECT_TRUE(kept.list()[0].image);
    // Lets the held reply go only now. It must neither change the view nor cause a second report.
    gate.open();
    platform::testing::runUntilIdle();
    EXPECT_EQ(firstPixel(view->image()), 0xFFFF0000u);
    EXPECT_EQ(replaced.size(), 1u);
}

TEST_F(JTWebImageFacadeTest, TheFadeBitReachesTheLoaderUnchanged) {
    struct Case {
        const char* name;
        uint64_t options;
        bool fades;
    };
    // 4100 is 4096 + 4, the fade bit together with the progressive one, so the last case shows
    // that the fade survives next to another option.
    for (const Case& c : {Case{"none", 0, false}, Case{"fade", 4096, true},
                          Case{"fade and progressive", 4100, true}}) {
        SCOPED_TRACE(c.name);
        // An animation left by the case before would otherwise be found under the same key and
        // counted for this one.
        view->layer()->removeAllAnimations();
        // Memory and disk are both emptied so that the same address is loaded over the network in
        // each case.
        facade->clearCache();
        facade->clearDisk();
        FacadeReports reports;
        jt_setImageWithURL(view, url("/blue.png"), nullptr, c.options, reports.completion());
        ASSERT_TRUE(waitFor([&] { return reports.size() >= 1 && reports.list().back().image; }));
        // Partial images of a progressive load come before the final one.
        platform::testing::runUntilIdle();
        // Read before the clock moves on, while a fade that was started is still attached to the
        // layer.
        EXPECT_EQ(view->layer()->animationForKey("opacity") != nullptr, c.fades);
        platform::testing::advance(0.3);
    }
}

TEST_F(JTWebImageFacadeTest, EveryReportOfAProgressiveLoadReachesTheCaller) {
    // A large noisy PNG sent in slices, so partial rows arrive first.
    const std::string body = pngOf(imageio_test::noiseFrame(96, 96));
    HttpReply drip = reply(body);
    drip.delivery = HttpReply::Delivery::Drip;
    // A third of the body plus one byte gives three slices: 3000 bytes would go out as 1001, 1001
    // and 998.
    drip.dripChunk = body.size() / 3 + 1;
    drip.dripInterval = 0.05;
    server.route("/drip.png", drip);
    struct Case {
        const char* name;
        uint64_t options;
        bool partials;
    };
    for (const Case& c : {Case{"progressive and fade", 4100, true}, Case{"plain", 0, false}}) {
        SCOPED_TRACE(c.name);
        facade->clearCache();
        facade->clearDisk();
        FacadeReports reports;
        // The progress closure may run on another thread than the test, so `received` is written
        // and read under this lock.
        std::mutex mutex;
        int64_t received = 0;
        jt_setImageWithURL(
            view, url("/drip.png"), placeholder, c.options,
            [&](int64_t got, int64_t) {
                std::lock_guard lock(mutex);
                received = got;
            },
            reports.completion());
        // The load has ended; its last reports reach main below.
        ASSERT_TRUE(waitFor([&] { return reports.size() >= 1 && !manager()->isRunning(); }));
        platform::testing::runUntilIdle();
        const auto list = reports.list();
        // At least one report is already certain, so for the plain load this means exactly one.
        EXPECT_EQ(list.size() > 1, c.partials);
        EXPECT_EQ(list.back().source, ImageCacheType::Network);
        // The view must end on the image of the last report and not on a partial one.
        EXPECT_EQ(view->image(), list.back().image);
        for (const auto& r : list) {
            EXPECT_TRUE(r.image);
            EXPECT_TRUE(r.onMain);
        }
        std::lock_guard lock(mutex);
        // The progress value is a running total: after the last slice it equals the whole body,
        // not the size of that slice.
        EXPECT_EQ(received, static_cast<int64_t>(body.size()));
        platform::testing::advance(0.3);
    }
}

TEST_F(JTWebImageFacadeTest, HighlightedImagesLoadWithoutPlaceholderAndCancel) {
    FacadeReports loaded;
    // This call takes no placeholder, and the result goes to `highlightedImage`, leaving the
    // view's normal image out of it.
    jt_setHighlightedImageWithURL(view, url("/blue.png"), loaded.completion());
    ASSERT_TRUE(waitFor([&] { return loaded.size() == 1; }));
    EXPECT_EQ(firstPixel(view->highlightedImage()), 0xFF0000FFu);

    FacadeReports cancelled;
    jt_setHighlightedImageWithURL(view, url("/gate.png"), cancelled.completion());
    // The request must have reached the server before the cancel, so that a running load is what
    // gets cancelled.
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }));
    jt_cancelCurrentHighlightedImageLoad(view);
    ASSERT_TRUE(waitFor([&] { return cancelled.size() == 1; }));
    // A cancelled load reports just as a replaced one does, with neither image nor error.
    EXPECT_FALSE(cancelled.list()[0].image);
    EXPECT_FALSE(cancelled.list()[0].error);
}

TEST_F(JTWebImageFacadeTest, TheMemoryAndDiskPartsHoldWhatWasAskedFor) {
    const std::string jpeg = jpegOf(red);
    struct Case {
        const char* name;
        // These three say what is handed to the store. The next two say whether the key is on disk
        // afterwards and whether it can still be read once memory is emptied.
        bool withImage, withData, toDisk;
        bool onDisk, afterClearCache;
    };
    const std::vector<Case> cases = {
        {"data alone to disk", false, true, true, true, true},
        {"image alone, memory only", true, false, false, false, false},
        {"image and data to disk", true, true, true, true, true},
        {"nothing", false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a key of its own, so what one case stored cannot answer for another.
        const std::string key = std::string("key-") + c.name;
        UIImageRef image = c.withImage ? imageOf(jpeg) : nullptr;
        facade->storeImage(image, c.withData ? bytesOf(jpeg) : JTWebImageManager::Bytes{}, key,
                           c.toDisk);
        EXPECT_EQ(facade->diskImageExistsForKey(key), c.onDisk);
        auto got = facade->getImageForKey(key);
        // Either an image or data is enough for the key to be found; with neither, nothing is
        // stored even though the disk was asked for.
        EXPECT_EQ(got != nullptr, c.withImage || c.withData);
        if (c.withImage) {
            // A stored image comes back as the same object, not as a copy decoded again.
            EXPECT_EQ(got, image);
        }
        if (got) {
            // JPEG is lossy, so only alpha and the upper half of red are compared. A red of 0xFE
            // passes and 0xEF fails, while green and blue are ignored.
            EXPECT_EQ(firstPixel(got) & 0xFFF00000u, 0xFFF00000u);
        }
        // Only memory is emptied, so what can be read afterwards must come from disk. The image
        // stored for memory alone is lost here.
        facade->clearCache();
        EXPECT_EQ(facade->getImageForKey(key) != nullptr, c.afterClearCache);
    }
}

TEST_F(JTWebImageFacadeTest, CacheQuestionsByURLLookOnDiskOnlyAndAnswerOnMain) {
    const auto memoryOnly = url("/memory.png");
    const auto onDisk = url("/disk.png");
    // Stored under the key the facade derives from the URL, which is the key the questions by URL
    // look up.
    facade->storeImage(imageOf(pngOf(red)), {}, *facade->cacheKeyForURL(memoryOnly), false);
    facade->storeImage(nullptr, bytesOf(pngOf(blue)), *facade->cacheKeyForURL(onDisk), true);
    EXPECT_FALSE(facade->diskImageExistsForURL(memoryOnly));
    EXPECT_TRUE(facade->diskImageExistsForURL(onDisk));

    struct Answer {
        // Optional, so that "not answered yet" differs from an answer of false.
        std::optional<bool> found;
        bool onMain = false;
    };
    struct Case {
        const char* name;
        std::optional<NSURL> url;
        bool expected;
    };
    for (const Case& c :
         {Case{"memory only", memoryOnly, false}, Case{"on disk", onDisk, true},
          Case{"absent", url("/none.png"), false}, Case{"nil", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        Answer cached, disk;
        // This question gives the same answer as the disk one below: an image held only in memory
        // counts as absent.
        facade->cachedImageExistsForURL(c.url, [&](bool found) {
            cached = {found, platform::isMainThread()};
        });
        facade->diskImageExistsForURL(c.url, [&](bool found) {
            disk = {found, platform::isMainThread()};
        });
        // Both closures write to locals of this loop pass, so both answers have to be in before
        // the pass ends.
        ASSERT_TRUE(waitFor([&] { return cached.found && disk.found; }));
        EXPECT_EQ(*cached.found, c.expected);
        EXPECT_EQ(*disk.found, c.expected);
        EXPECT_TRUE(cached.onMain);
        EXPECT_TRUE(disk.onMain);
    }
}

TEST_F(JTWebImageFacadeTest, ADiskQueryDecodesOffMainAndKeepsTheHitInMemory) {
    facade->storeImage(nullptr, bytesOf(pngOf(blue)), "query-key", true);
    // Removes any copy in memory, so the query has to find the image on disk.
    facade->clearCache();
    struct Result {
        bool called = false;
        UIImageRef image;
        // Starts at a value that neither a hit nor a miss should report, so a source that was not
        // filled in shows up.
        ImageCacheType source = ImageCacheType::Network;
        bool onMain = false;
    };
    for (const char* key : {"query-key", "absent-key"}) {
        SCOPED_TRACE(key);
        Result r;
        facade->queryDiskCacheForKey(key, [&](UIImageRef image, ImageCacheType source) {
            r = {true, image, source, platform::isMainThread()};
        });
        // Even a miss is not answered inside the call; the closure runs later.
        EXPECT_FALSE(r.called);
        ASSERT_TRUE(waitFor([&] { return r.called; }));
        EXPECT_TRUE(r.onMain);
        const bool hit = std::string(key) == "query-key";
        EXPECT_EQ(r.image != nullptr, hit);
        EXPECT_EQ(r.source, hit ? ImageCacheType::Disk : ImageCacheType::None);
        if (hit) {
            EXPECT_EQ(firstPixel(r.image), 0xFF0000FFu);
            // The memory cache must now hold the very object that was reported, so the hit was
            // kept and need not be decoded again.
            EXPECT_EQ(JTWebImageManager::imageCache()->imageFromMemoryCacheForKey(key), r.image);
        }
    }
}

TEST_F(JTWebImageFacadeTest, CacheKeysAreTheAbsoluteString) {
    // The query part belongs to the key, so addresses that differ only after "?" are cached apart.
    EXPECT_EQ(facade->cacheKeyForURL(url("/a.png?x=1")), server.url("/a.png?x=1"));
    EXPECT_EQ(facade->cacheKeyForURL(std::nullopt), std::nullopt);
    // The facade has no manager or cache of its own. Settings changed on the shared manager
    // therefore affect it too, as the priority test does with the downloader.
    EXPECT_EQ(JTWebImageManager::imageManager(), RemoteImageManager::sharedManager());
    EXPECT_EQ(JTWebImageManager::imageCache(), RemoteImageManager::sharedManager()->imageCache());
}

// One download's reports, from the loader's queue.
struct DownloadReports {
    std::mutex mutex;
    struct One {
        UIImageRef image;
        bool hadData;
        std::optional<NSError> error;
        bool finished;
        std::optional<NSURL> url;
        bool onMain;
    };
    std::vector<One> list;
    // The closure keeps a bare pointer to this object, so the object must outlive the last report.
    // The tests wait for their reports before it goes out of scope.
    JTWebImageDownloadCompletion completion() {
        return [this](const UIImageRef& image, const std::optional<NSData>& data,
                      const std::optional<NSError>& error, bool finished,
                      const std::optional<NSURL>& url) {
            std::lock_guard lock(mutex);
            list.push_back(
                {image, data.has_value(), error, finished, url, platform::isMainThread()});
        };
    }
    // Takes the lock because tests poll the count while reports may be arriving on another thread.
    size_t size() {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

TEST_F(JTWebImageFacadeTest, ADownloadWithoutAViewReportsOnceOffMain) {
    struct Case {
        const char* name;
        // One parameter type accepts an NSURL, a string or nothing, and the cases go through all
        // three.
        JTWebImageURL url;
        bool image;
    };
    const std::vector<Case> cases = {
        {"URL", url("/red.png"), true},
        {"string", server.url("/blue.png"), true},
        {"missing URL", std::nullopt, false},
        {"string that is no URL", "not a url", false},
        {"no http URL", "ftp://127.0.0.1/red.png", false},
        {"failing reply", url("/missing.png"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadReports reports;
        facade->downloadImageWithURL(c.url, 0, {}, reports.completion());
        ASSERT_TRUE(waitFor([&] { return reports.size() == 1; }));
        // After the first report, everything still pending is run, so the second check of the
        // count catches a report made twice.
        platform::testing::runUntilIdle();
        ASSERT_EQ(reports.size(), 1u);
        const auto& r = reports.list[0];
        EXPECT_EQ(r.image != nullptr, c.image);
        // A missing or invalid URL is an error the caller hears.
        EXPECT_EQ(r.error.has_value(), !c.image);
        // The encoded bytes are not handed over, even when the download succeeds.
        EXPECT_FALSE(r.hadData);
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.onMain);
        // The report carries the URL as the parameter type parsed it, which is also checked for
        // the inputs that yield no image.
        EXPECT_EQ(r.url, c.url.url);
        if (c.image) {
            // A download without a view still fills the cache, under the URL's absolute string.
            EXPECT_TRUE(facade->getImageForKey(c.url.url->absoluteString()));
        }
    }
}

// The red image is always asked for first. In the first two cases blue can only start first
// through its priority; in the last, its low bit keeps it behind.
TEST_F(JTWebImageFacadeTest, DownloadPriorityBitsOrderTheWaitingDownloads) {
    struct Case {
        const char* name;
        uint64_t first, second;
        const char* startsFirst;
    };
    const std::vector<Case> cases = {
        {"high after low", 1, 2, "/blue.png"},
        {"both bits mean high", 0, 3, "/blue.png"},
        {"low after none", 0, 1, "/red.png"},
    };
    auto downloader = RemoteImageManager::sharedManager()->imageDownloader();
    // With a single slot, downloads start one at a time, so the server's log shows the order the
    // queue chose. The downloader is shared, so the limit is put back at the end.
    downloader->setMaxConcurrentDownloads(1);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facade->clearCache();
        facade->clearDisk();
        // One download holds the only slot while the two others wait.
        Gate hold;
        // Every round has its own path, since the handler refers to that round's `hold`, which is
        // gone when the round ends.
        const std::string holdPath = "/hold" + std::to_string(round++) + ".png";
        server.route(holdPath, [&](const HttpRecordedRequest&) { return hold.pass(pngOf(red)); });
        DownloadReports held, a, b;
        facade->downloadImageWithURL(server.url(holdPath), 0, {}, held.completion());
        ASSERT_TRUE(waitFor([&] { return hold.arrived() == 1; }));
        // `round` has already been raised, so the first round pairs /hold0.png with "?round=1".
        // The query makes the addresses new each time and later picks this round's requests out of
        // the log.
        const std::string query = "?round=" + std::to_string(round);
        facade->downloadImageWithURL(server.url("/red.png" + query), c.first, {}, a.completion());
        facade->downloadImageWithURL(server.url("/blue.png" + query), c.second, {}, b.completion());
        // Both must wait in the loader's queue (each first asks the cache off
        // the main thread) before the slot frees, or arrival decides the order.
        ASSERT_TRUE(waitFor([&] { return downloader->waitingCount() == 2; }));
        // Frees the slot only once both downloads are queued, so their priorities decide which
        // starts next.
        hold.open();
        ASSERT_TRUE(waitFor([&] { return held.size() == 1 && a.size() == 1 && b.size() == 1; }));
        std::vector<std::string> order;
        for (const auto& r : server.requests()) {
            // The held download has no such query, so only the two competing requests are
            // collected, in the order they reached the server.
            if (r.target.ends_with(query)) order.push_back(r.path());
        }
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(order[0], c.startsFirst);
    }
    downloader->setMaxConcurrentDownloads(RemoteImageDownloader::kDefaultMaxConcurrentDownloads);
}

TEST_F(JTWebImageFacadeTest, DecodingGivesAnimatedStillOrNothing) {
    const double scale = UIScreen::mainScreen()->scale();
    struct Case {
        const char* name;
        std::optional<NSData> data;
        bool image;
        // The count is of the image's animation frames, and a still image has none. A GIF of one
        // frame is therefore expected to give 0, not 1.
        size_t frames;
    };
    const std::vector<Case> cases = {
        {"GIF of three frames", NSData::fromString(gifOf(3)), true, 3},
        {"GIF of one frame", NSData::fromString(gifOf(1)), true, 0},
        {"JPEG", NSData::fromString(jpegOf(red)), true, 0},
        {"PNG", NSData::fromString(pngOf(blue)), true, 0},
        {"nil", std::nullopt, false, 0},
        {"empty", NSData(), false, 0},
        {"not an image", NSData::fromString("<html></html>"), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = facade->decodedImageWithData(c.data);
        ASSERT_EQ(image != nullptr, c.image);
        // Null was the expected result for this case, so there is nothing more to check, but the
        // cases after it still have to run.
        if (!image) continue;
        EXPECT_EQ(image->images().size(), c.frames);
        // The decoded image takes the main screen's scale, not a fixed 1.
        EXPECT_DOUBLE_EQ(image->scale(), scale);
        if (c.frames == 0) {
            // A still image must have a bitmap of its own, as it has no frames to draw from.
            EXPECT_TRUE(image->CGImage());
        }
    }
}

TEST_F(JTWebImageFacadeTest, GetSizeCountsTheDiskPartAndClearingEmptiesIt) {
    facade->clearDisk();
    EXPECT_EQ(facade->getSize(), 0u);
    const auto bytes = bytesOf(pngOf(red));
    facade->storeImage(nullptr, bytes, "sized", true);
    // Like the manager's size, this is a lower bound, because the store may take more room than
    // the encoded bytes.
    EXPECT_GE(facade->getSize(), bytes.size());
    bool cleared = false;
    facade->clearDiskOnCompletion([&] { cleared = true; });
    // The size is read only after the closure has run, so this checks the state that the
    // completion announces.
    ASSERT_TRUE(waitFor([&] { return cleared; }));
    EXPECT_EQ(facade->getSize(), 0u);
}

}  // namespace
}  // namespace webimage_test
