/*
 * Builds a minimal MP4 in memory out of nested, length-prefixed boxes, writes it to disk for an
 * upload client to read, and turns the client's listener callbacks into short strings that a test
 * compares as one list. The callbacks append under a mutex and the readers take the same mutex, so
 * a test may poll while an upload is running. Wait on ended() before comparing events(), because
 * the list can still grow until then.
 */
#pragma once
// Helpers of the video upload tests: a small but well-formed MP4 written into
// the sandbox, and a listener that records its events as text.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/VODUpload/VODUploadTypes.h"

namespace vodtest {

inline std::string box(const std::string& type, const std::string& payload) {
    // The size counts its own four bytes and the four of the type, so `type` must be exactly four
    // characters. An 84-byte tkhd payload gives 92, written 00 00 00 5c.
    const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
    return out + type + payload;
}

inline std::string be32(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
    return out;
}

// An MP4 with a sound track before a `width`×`height` video track, lasting
// `durationMs`, and `payload` as its media data.
inline std::string mp4(uint32_t width, uint32_t height, uint32_t durationMs,
                       const std::string& payload) {
    // The timescale of 1000 units a second makes the duration field plain milliseconds.
    const std::string mvhd = box("mvhd", std::string(4, '\0') + be32(0) + be32(0) + be32(1000) +
                                             be32(durationMs) + std::string(80, '\0'));
    // Sizes are 16.16 fixed point: 320 becomes 0x01400000.
    auto tkhd = [](uint32_t w, uint32_t h) {
        return box("tkhd",
                   std::string(4, '\0') + std::string(72, '\0') + be32(w << 16) + be32(h << 16));
    };
    const std::string moov =
        box("moov", mvhd + box("trak", tkhd(0, 0)) + box("trak", tkhd(width, height)));
    return box("ftyp", "isom" + be32(512) + "isommp41") + moov + box("mdat", payload);
}

inline std::string writeFile(const std::string& dir, const std::string& name,
                             const std::string& bytes) {
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class Recorder : public kits::VODUploadListener {
  public:
    void onStarted(const kits::VodUploadFile& f) override { add("started " + f.objectKey); }
    void onProgress(const kits::VodUploadFile& f, uint64_t uploaded, uint64_t total) override {
        add("progress " + std::to_string(uploaded) + "/" + std::to_string(total));
    }
    void onSucceed(const kits::VodUploadFile& f) override { add("succeed " + f.objectKey); }
    void onFailed(const kits::VodUploadFile& f, const std::string& code,
                  const std::string&) override {
        add("failed " + code);
    }
    void onTokenExpired(const kits::VodUploadFile& f) override { add("tokenExpired"); }
    void onRetry(const kits::VodUploadFile& f) override { add("retry"); }
    void onRetryResume(const kits::VodUploadFile& f) override { add("retryResume"); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // True once an event that ends an upload arrived `count` times.
    bool ended(size_t count) const {
        // A retry is not an end, so a file sent twice counts once. Prefixes are matched because
        // the key or code follows the word.
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const std::string& e : events_)
            if (e.rfind("succeed", 0) == 0 || e.rfind("failed", 0) == 0 || e == "tokenExpired") ++n;
        return n >= count;
    }

  private:
    void add(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace vodtest
