/*
 * Checks the shared file manager against files on disk inside the harness's sandbox home. The
 * tests put files in place with writeFile, call the manager and then look at the disk through
 * std::filesystem as well as at the returned value. Failure shows up as an empty optional, false
 * or a size of 0, in some cases with a log line that LogCapture picks up. Digests are compared
 * both with the in-memory digest of the same bytes and with fixed MD5 values.
 */
#include "Vessa/Path/KBFileManage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Path/Path.h"
#include "Vessa/Path/VSADigest.h"

namespace {

namespace fs = std::filesystem;

// Makes n repeatable bytes: 7, 138, 18 and so on. The pattern repeats every 251 bytes, which does
// not divide 8192, so neighbouring chunks differ and a chunk read twice or skipped would change
// the digest.
std::string bytesOf(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

// The temporary stream closes at the end of the statement, so the content is written out before
// the caller goes on. Existing content is replaced.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class KBFileManageTest : public ::testing::Test {
  protected:
    // Declared before files_, so the sandbox exists by the time sharedManager() is called.
    platform::testing::Harness harness_;
    KBFileManage& files_ = KBFileManage::sharedManager();
    std::string dir() const { return Path::document(); }
};

TEST_F(KBFileManageTest, MediaFoldersAppearOnlyWhenAskedFor) {
    // The getters are held as functions because calling one creates its folder; the loop has to
    // see the folder absent first.
    struct Case {
        std::function<std::optional<std::string>()> get;
        const char* name;
    } cases[] = {{[] { return KBFileManage::sharedManager().Video(); }, "KBVideo"},
                 {[] { return KBFileManage::sharedManager().image(); }, "KBimage"},
                 {[] { return KBFileManage::sharedManager().audio(); }, "KBaudio"}};
    for (const auto& c : cases) {
        const std::string expected = harness_.home() + "/Library/" + c.name;
        EXPECT_FALSE(fs::exists(expected)) << "the client makes no media folder by itself";
        EXPECT_EQ(c.get(), expected);
        EXPECT_TRUE(fs::is_directory(expected));
    }
}

TEST_F(KBFileManageTest, AMediaFolderThatCannotBeMadeIsNothing) {
    // A plain file already holds the folder's name, so no directory can be created there.
    writeFile(Path::library() + "/KBaudio", "in the way");
    kits::testing::LogCapture log;
    EXPECT_EQ(files_.audio(), std::nullopt);
    EXPECT_EQ(log.texts(kits::LogFlag::Error).size(), 1u);
}

TEST_F(KBFileManageTest, ReadsTheHeadOfAFileReadOnly) {
    const std::string file = dir() + "/head.txt";
    writeFile(file, "hello world, more text");
    ::chmod(file.c_str(), 0400);  // opening for writing too would fail here
    // 22 is the exact file size and 1000 runs past the end: both give the whole text. Length 0
    // gives empty data, not nullopt.
    struct Case {
        uint64_t length;
        std::string expected;
    } cases[] = {
        {0, ""}, {5, "hello"}, {22, "hello world, more text"}, {1000, "hello world, more text"}};
    for (const auto& c : cases) {
        auto data = files_.readDataFromFile(file, c.length);
        ASSERT_TRUE(data.has_value()) << c.length;
        EXPECT_EQ(data->toString(), c.expected) << c.length;
    }
    // The log line shows the file's first 10 bytes whatever length is asked for.
    for (uint64_t length : {0, 3, 100}) {
        kits::testing::LogCapture log;
        EXPECT_TRUE(files_.readDataFromFile(file, length).has_value());
        EXPECT_EQ(log.texts(kits::LogFlag::Info),
                  std::vector<std::string>{"the data is :hello worl"})
            << length;
    }
    EXPECT_EQ(files_.readDataFromFile(dir() + "/missing", 10), std::nullopt);
}

TEST_F(KBFileManageTest, MovesByCopyingThenDeleting) {
    // The destination is the first argument of copyItemPath, the source the second.
    const std::string src = dir() + "/src.mp4", dst = dir() + "/dst.mp4";
    writeFile(src, "video");
    EXPECT_TRUE(files_.copyItemPath(dst, src));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(files_.fileSizeAtPath(dst), 5u);

    // The first move deleted the source, so it is written again. A refused move has to leave it
    // there, or the only copy of the new content would be lost.
    writeFile(src, "again");
    EXPECT_FALSE(files_.copyItemPath(dst, src)) << "an existing destination is not overwritten";
    EXPECT_TRUE(fs::exists(src));
    EXPECT_FALSE(files_.copyItemPath(dst + ".2", dir() + "/none"));
    EXPECT_EQ(files_.fileSizeAtPath(dir() + "/none"), 0u);
}

TEST_F(KBFileManageTest, FileDigestMatchesTheDigestOfTheBytes) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {{"empty", ""},
                 {"abc", "abc"},
                 {"exactly three chunks", bytesOf(3 * 8192)},
                 {"chunks and a tail", bytesOf(2 * 8192 + 17)}};
    for (const auto& c : cases) {
        const std::string file = dir() + "/digest.bin";
        writeFile(file, c.content);
        auto md5 = files_.getFileMD5WithPath(file);
        ASSERT_TRUE(md5.has_value()) << c.name;
        EXPECT_EQ(*md5, getMD5Data(NSData::fromString(c.content))) << c.name;
        // The chunk size must not affect the result: 7 cuts the content unevenly, 100000 is larger
        // than the biggest case (24576 bytes), and 0 is accepted too.
        for (size_t chunk : {0, 1, 7, 8192, 100000})
            EXPECT_EQ(FileMD5HashCreateWithPath(file, chunk), md5) << c.name << " / " << chunk;
    }
    // The loop compares two of the project's own digests, which could share a mistake; these
    // literals do not depend on either.
    writeFile(dir() + "/abc", "abc");
    EXPECT_EQ(files_.getFileMD5WithPath(dir() + "/abc"), "900150983cd24fb0d6963f7d28e17f72");
    writeFile(dir() + "/empty", "");
    EXPECT_EQ(files_.getFileMD5WithPath(dir() + "/empty"), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(KBFileManageTest, FileDigestOfWhatIsNotAReadableFileIsNothing) {
    // A directory can often be opened for reading although its bytes cannot be read, so a
    // successful open alone must not count.
    for (const std::string& path : {dir() + "/missing", dir(), dir() + "/", std::string()})
        EXPECT_EQ(files_.getFileMD5WithPath(path), std::nullopt) << path;
}

}  // namespace
