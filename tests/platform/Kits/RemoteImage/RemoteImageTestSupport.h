#pragma once
// A loopback image server for the remote image tests: generated PNG, JPEG,
// GIF and WebP images, failing and slow routes, and a "gate" route whose
// replies wait until the test opens it while counting how many requests the
// server holds at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Core/MainThread.h"
#include "Dispatch/Dispatch.h"
#include "ImageFixtures.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"

namespace remoteimage_test {

using platform::testing::HttpFixture;
using platform::testing::HttpRecordedRequest;
using platform::testing::HttpReply;

// Replies held until open(); counts the requests held at once.
class Gate {
  public:
    HttpReply pass(const std::string& body) {
        std::unique_lock lock(mutex_);
        ++inFlight_;
        ++arrived_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --inFlight_;
        HttpReply r;
        r.body = body;
        r.headers = {{"Content-Type", "image/png"}};
        return r;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int inFlight() const {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }
    int maxInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int inFlight_ = 0, maxInFlight_ = 0, arrived_ = 0;
};

// One load's reports as the manager gave them (from its background queue).
struct Report {
    UIImageRef image;
    std::optional<NSError> error;
    ImageCacheType source;
    bool finished;
    bool onMain;
};

class Reports {
  public:
    ImageCompletion completion() {
        return [this](const UIImageRef& image, const std::optional<NSError>& error,
                      ImageCacheType source, bool finished, const std::optional<NSURL>&) {
            std::lock_guard lock(mutex_);
            list_.push_back({image, error, source, finished, platform::isMainThread()});
        };
    }
    std::vector<Report> list() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return list_.size();
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        return !list_.empty() && list_.back().finished;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Report> list_;
};

// The harness, a started image server with the usual routes, and the
// shared manager of this test's runtime.
class RemoteImageTest : public ::testing::Test {
  protected:
    RemoteImageTest() {
        red = solidFrame(8, 6, 0xFFFF0000u);
        blue = solidFrame(8, 6, 0xFF0000FFu);
        server.route("/red.png", reply(pngOf(red)));
        server.route("/blue.png", reply(pngOf(blue)));
        server.route("/red.jpg", reply(jpegOf(red)));
        server.route("/anim.gif", reply(gifOf(3)));
        server.route("/anim.webp", reply(animatedWebPOf({0xFFFF0000u, 0xFF00FF00u}, 100)));
        server.route("/missing.png", HttpReply{.status = 404, .body = "no"});
        server.route("/text.png", reply("<html>not an image</html>"));
        server.route("/gate.png",
                     [this](const HttpRecordedRequest&) { return gate.pass(pngOf(blue)); });
        std::string error;
        EXPECT_TRUE(server.start(&error)) << error;
    }
    ~RemoteImageTest() override {
        gate.open();
        manager()->cancelAll();
        // A load the test cancelled while the gate held its reply is still a
        // transfer: let it end in this test's run, not in the next one's.
        platform::testing::runUntilIdle();
        server.stop();
    }

    static HttpReply reply(std::string body) {
        HttpReply r;
        r.body = std::move(body);
        return r;
    }
    std::optional<NSURL> url(const std::string& path) const {
        return NSURL::URLWithString(server.url(path));
    }
    static Ref<RemoteImageManager> manager() { return RemoteImageManager::sharedManager(); }
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path;
        return n;
    }

    platform::testing::Harness harness;
    Gate gate;
    HttpFixture server;
    ImageFrame red, blue;
};

// The colour of an image's top-left pixel, premultiplied ARGB.
inline uint32_t firstPixel(const UIImageRef& image) {
    if (!image || !image->CGImage() || image->CGImage()->argb32().empty()) return 0;
    return image->CGImage()->argb32().front() | 0xFF000000u;
}

}  // namespace remoteimage_test
