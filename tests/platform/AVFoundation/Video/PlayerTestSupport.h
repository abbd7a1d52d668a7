#pragma once
// Shared pieces of the player tests: a harness fixture and a recorder of
// key-value changes in the order they happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVFoundation/AVPlayer.h"
#include "AVFoundation/AVPlayerItem.h"
#include "Core/NSObject.h"
#include "Testing/Harness.h"

namespace video_test {

// Owns the recorder's observations.
class RecorderOwner : public NSObject {
    PF_CLASS(RecorderOwner, NSObject)
  public:
    RecorderOwner() = default;
};

class KeyRecorder {
  public:
    KeyRecorder() : owner_(alloc<RecorderOwner>()) {}
    void watch(NSObject& object, const std::vector<std::string>& keys) {
        for (const auto& key : keys)
            tokens_.push_back(object.addObserver(
                owner_, key, KVOOptions::New,
                [this](NSObject&, const std::string& k, const KVOChange&) { keys_.push_back(k); }));
    }
    const std::vector<std::string>& keys() const { return keys_; }
    void clear() { keys_.clear(); }

  private:
    Ref<RecorderOwner> owner_;
    std::vector<KVOToken> tokens_;
    std::vector<std::string> keys_;
};

inline double secondsOf(CMTime t) {
    return CMTimeGetSeconds(t);
}

}  // namespace video_test
