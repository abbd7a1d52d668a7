/*
 * Encodes a test video the first time its kind is asked for and returns the same path on later
 * calls. One static store keeps the temporary folder and the finished paths. Its mutex stays
 * locked during encoding too, so two threads asking for one kind cannot both write its file.
 */
#include "platform/Media/VideoFixtures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace platform::testing {

namespace {

struct Store {
    std::mutex mutex;
    std::string folder;
    std::map<TestVideoKind, std::string> paths;
    // Runs at program exit. The error_code overload reports failure without throwing, which a
    // destructor must not do.
    ~Store() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

TestVideoSpec specOf(TestVideoKind kind) {
    TestVideoSpec spec;
    switch (kind) {
        case TestVideoKind::Rotated90:
            spec.rotationDegrees = 90;
            break;
        case TestVideoKind::Rotated180:
            spec.rotationDegrees = 180;
            break;
        case TestVideoKind::Rotated270:
            spec.rotationDegrees = 270;
            break;
        case TestVideoKind::HD:
            spec.width = 1280;
            spec.height = 720;
            break;
        case TestVideoKind::Long:
            spec.seconds = 5;
            spec.audio = false;
            break;
        case TestVideoKind::Plain:
            break;
    }
    return spec;
}

const std::string& testVideoPath(TestVideoKind kind) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.paths.find(kind);
    if (it != s.paths.end()) return it->second;
    if (s.folder.empty()) {
        // mkdtemp replaces the six X characters in place, so it needs this writable string rather
        // than a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "pc-videos-XXXXXX").string();
        if (mkdtemp(tmpl.data())) s.folder = tmpl;
    }
    std::string path = s.folder + "/video-" + std::to_string(int(kind)) + ".mp4";
    std::string why;
    EXPECT_TRUE(writeTestVideo(path, specOf(kind), why)) << why;
    // std::map never moves its elements, so this reference stays valid after the lock is released
    // and other kinds are added.
    return s.paths.emplace(kind, path).first->second;
}

}  // namespace platform::testing
