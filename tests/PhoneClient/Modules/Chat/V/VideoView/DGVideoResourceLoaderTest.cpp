// The resource loader against a loopback server that sends slowly and
// honours byte ranges: the first request downloads the whole video for the
// cache; a seek past the downloaded bytes, or a request before the running
// download's start, resumes the download at that offset with a "Range"
// request, and every request gets exactly the bytes it asked for.
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoResourceLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Foundation/NSURLRequest.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Cache/JTCache.h"

namespace loader_test {

namespace pt = platform::testing;

class DGVideoResourceLoaderTest : public ::testing::Test {
  protected:
    // One request of the player: the bytes it received and how it ended.
    struct Asked {
        Ref<AVAssetResourceLoadingRequest> request;
        std::string got;
        bool finished = false;
    };

    DGVideoResourceLoaderTest() {
        EXPECT_TRUE(server.start());
        for (int i = 0; i < 120001; ++i) body.push_back(char('a' + (i * 7 + i / 26) % 26));
        pt::HttpReply slow{200, {{"Content-Type", "video/mp4"}}, body};
        slow.honourRanges = true;
        slow.delivery = pt::HttpReply::Delivery::Drip;
        slow.dripChunk = 1000;
        slow.dripInterval = 0.05;
        server.route("/v", slow);
        loader->path = "key-v";
        loader->originalURL = *NSURL::URLWithString(server.url("/v"));
    }
    ~DGVideoResourceLoaderTest() override { loader->cancelDownload(); }

    Asked& ask(int64_t offset, int64_t length, bool wantsInformation) {
        asked.push_back(std::make_unique<Asked>());
        Asked* a = asked.back().get();
        auto data = alloc<AVAssetResourceLoadingDataRequest>(
            offset, length, false, [a](int64_t, const NSData& d) {
                a->got.append(reinterpret_cast<const char*>(d.bytes()), d.length());
            });
        a->request = alloc<AVAssetResourceLoadingRequest>(
            NSURLRequest::requestWithURL(*DGVideoStrFileHandle::customSchemeStr(server.url("/v"))),
            wantsInformation, data, [a](std::optional<NSError> e) { a->finished = !e; });
        loader->shouldWaitForLoadingOfRequestedResource(*assetLoader, a->request);
        return *a;
    }
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.header("Range"));
        return out;
    }

    pt::Harness harness;
    pt::HttpFixture server;
    std::string body;
    Ref<DGVideoResourceLoader> loader = alloc<DGVideoResourceLoader>();
    Ref<AVAssetResourceLoader> assetLoader = alloc<AVAssetResourceLoader>();
    std::vector<std::unique_ptr<Asked>> asked;
};

TEST_F(DGVideoResourceLoaderTest, SeeksAndEarlierRequestsResumeTheDownloadWithARange) {
    const int64_t total = int64_t(body.size());  // odd on purpose
    // The first request: the whole resource, no "Range"; its two bytes and
    // the resource's length and range support as soon as they are there.
    Asked& first = ask(0, 2, true);
    ASSERT_TRUE(pt::waitFor([&] { return first.finished; }));
    EXPECT_EQ(first.got, body.substr(0, 2));
    EXPECT_EQ(first.request->contentInformationRequest()->contentLength(), total);
    EXPECT_TRUE(first.request->contentInformationRequest()->isByteRangeAccessSupported());
    ASSERT_EQ(ranges(), std::vector<std::string>{""});
    ASSERT_TRUE(loader->downloadManager()->isCache);

    // A seek far past what has come: the download resumes there, to the
    // last byte, and the request gets exactly its odd-length span. A
    // request inside what the resumed download holds needs no request.
    struct Case {
        const char* what;
        bool seek;
        int64_t offset, length;
        bool resumes;
    };
    const Case cases[] = {
        {"seek near the end", true, total - 1001, 999, true},
        {"the last byte, already there", true, total - 1, 1, false},
        // Before the running download's start: it would never come, so the
        // download restarts there, seek or not.
        {"before the running download", false, 4097, 333, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = server.requests().size();
        loader->isSeek = c.seek;
        Asked& a = ask(c.offset, c.length, false);
        ASSERT_TRUE(pt::waitFor([&] { return a.finished; }, 20));
        EXPECT_EQ(a.got, body.substr(size_t(c.offset), size_t(c.length)));
        EXPECT_EQ(server.requests().size(), before + (c.resumes ? 1 : 0));
        if (c.resumes) {
            EXPECT_EQ(ranges().back(),
                      "bytes=" + std::to_string(c.offset) + "-" + std::to_string(total - 1));
        }
        // A resumed download is not the whole video: it is never cached.
        EXPECT_FALSE(loader->downloadManager()->isCache);
        EXPECT_EQ(loader->downloadManager()->fileLenth, uint64_t(total));
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey("key-v"));
    EXPECT_FALSE(DGVideoStrFileHandle::myCacheFileIsExist("key-v"));
}

}  // namespace loader_test
