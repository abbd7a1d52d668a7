#pragma once
// The generated videos the media tests share, made once per test program in
// a temporary folder of their own (removed at exit), so tests that each get
// a fresh sandbox home do not pay for encoding again.
#include <string>

#include "platform/Media/TestVideo.h"

namespace platform::testing {

enum class TestVideoKind {
    Plain,      // 320x240, 2 s, 30 fps, keyframe each second, tone
    Rotated90,  // the same, displayed turned a quarter clockwise
    Rotated180,
    Rotated270,
    HD,    // 1280x720, 2 s
    Long,  // 320x240, 5 s, no sound (playback tests)
};

TestVideoSpec specOf(TestVideoKind kind);
// The path of the video, made on first use; fails the test when it cannot.
const std::string& testVideoPath(TestVideoKind kind);

}  // namespace platform::testing
