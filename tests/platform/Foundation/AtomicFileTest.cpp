/*
 * Checks writeFileAtomically against real files: the bytes written, the mode bits, the
 * modification time, the error codes and what is left in the folder afterwards. Each test works in
 * an empty folder of its own that SetUp makes and TearDown removes, so a forgotten temporary file
 * shows up as one directory entry too many. The last test forks a child that rewrites one file
 * until it is killed, then inspects whatever the child left on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Foundation/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using platform::writeFileAtomically;

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the test name
        // does so for tests within one process.
        dir_ = fs::temp_directory_path() /
               ("atomic-file-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // With this mask a plain open asking for 0644 yields 0600, so the 0644 rows pass only if
        // the mode is set regardless of the mask. The mask belongs to the whole process, hence the
        // restore in TearDown.
        oldMask_ = ::umask(0077);  // a strict umask must not narrow the asked mode
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Permission bits with setuid, setgid and sticky, without the file type. A file that cannot be
    // read by stat gives 0, which fails a comparison with a real mode but passes a check that bits
    // are absent.
    static unsigned modeOf(const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Counts direct children only: a folder with something inside it is one entry.
    size_t entries() const {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(dir_)) (void)e, ++n;
        return n;
    }
    fs::path dir_;
    mode_t oldMask_ = 0;
};

TEST_F(AtomicFile, WritesAndReplacesWithTheAskedMode) {
    struct Case {
        const char* name;
        // Without a value the existing file's mode is kept, or 0644 is used when there is no file
        // yet.
        std::optional<mode_t> mode;
        unsigned before;  // mode of an existing file, 0 for none
        unsigned after;
    };
    const Case cases[] = {
        {"default", 0644, 0, 0644},
        {"private", 0600, 0, 0600},
        {"private-over-public", 0600, 0644, 0600},
        {"keep-new", std::nullopt, 0, 0644},
        {"keep-existing", std::nullopt, 0640, 0640},
    };
    for (const auto& c : cases) {
        const std::string p = path(c.name);
        if (c.before) {
            ASSERT_EQ(writeFileAtomically(p, "old", {.mode = c.before}), 0);
            ASSERT_EQ(modeOf(p), c.before);
        }
        // The length is given because the text holds a zero byte: 3 + 1 + 5 = 9. Built from the
        // literal alone, the string would end after "new".
        const std::string bytes("new\0bytes", 9);
        ASSERT_EQ(writeFileAtomically(p, bytes, {.mode = c.mode}), 0) << c.name;
        EXPECT_EQ(read(p), bytes) << c.name;
        EXPECT_EQ(modeOf(p), c.after) << c.name;
    }
    // No temporary file is left behind.
    EXPECT_EQ(entries(), std::size(cases));
}

TEST_F(AtomicFile, TemporaryNameAndStamp) {
    const std::string p = path("entry");
    const timespec stamp{1'700'000'000, 0};
    ASSERT_EQ(writeFileAtomically(p, "x", {.tempPrefix = ".sweep-me-", .stamp = stamp}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, stamp.tv_sec);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, FailureLeavesTheTargetAndNoTemporaryFile) {
    // Missing parent folders are reported, not created.
    EXPECT_EQ(writeFileAtomically(path("no/such/folder/file"), "x"), ENOENT);
    EXPECT_EQ(writeFileAtomically("", "x"), EINVAL);

    // The target is a folder: the rename fails and the folder stays as it was.
    const std::string folder = path("folder");
    fs::create_directories(folder + "/inside");
    EXPECT_NE(writeFileAtomically(folder, "x"), 0);
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    // The one entry is the folder itself, so the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(entries(), 1u);
}

// A writer killed at any moment of a stream of private writes leaves the
// old file or the new one whole, and nothing it made, finished or not, is
// readable by others, even under an open umask.
TEST_F(AtomicFile, AKillDuringAPrivateWriteLeavesAWholeFileOpenToNobodyElse) {
    const std::string p = path("private");
    // The two contents differ in both length and letter, so a cut or mixed file equals neither.
    const std::string small(100, 'a'), large(1 << 20, 'b');
    // The file exists before the first fork, so a child killed before finishing any write still
    // leaves a whole one.
    ASSERT_EQ(writeFileAtomically(p, small, {.mode = 0600}), 0);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::umask(0);
            // The loop has no exit: the child must never return into the test framework, and only
            // the kill ends it. Even rounds write the large content, odd ones the small.
            for (int i = 0;; ++i) (void)writeFileAtomically(p, i % 2 ? small : large, {.mode = 0600});
        }
        // Waits of 3, 10, 17, 24, 31 and 38 ms make the kill land at different points of the
        // writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Once the child is reaped nothing writes to the folder any more, so the checks below see
        // a settled state.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string kept = read(p);
        EXPECT_TRUE(kept == small || kept == large) << kept.size() << " bytes";
        // SIGKILL leaves no chance to clean up, so unfinished temporary files may be here too.
        // Their number is not checked, only that group and others have no access.
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_EQ(modeOf(e.path().string()) & 077, 0u) << e.path();
    }
}

}  // namespace
