#pragma once
// Test videos made at test time with FFmpeg's own encoders: colour bars
// (red, green, blue from left to right) with a white square moving left to
// right across the middle, and a 440 Hz tone, as H.264/AAC MP4.
#include <string>

namespace platform::testing {

struct TestVideoSpec {
    int width = 320;
    int height = 240;
    double seconds = 2;
    int fps = 30;
    // A keyframe every this many frames.
    int gop = 30;
    // Clockwise display turn stored in the track's display matrix.
    int rotationDegrees = 0;
    bool audio = true;
    // The header up front, as streamed files need.
    bool faststart = true;
};

// Writes the video to `path`; false with the reason in `why`.
bool writeTestVideo(const std::string& path, const TestVideoSpec& spec, std::string& why);

}  // namespace platform::testing
