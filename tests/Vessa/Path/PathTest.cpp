/*
 * Checks the Path helpers for the sandbox folders, creating and removing entries, sizes and bundle
 * resources. Every test works below the harness's temporary home, and the fixture captures the log
 * throughout, because what a helper logs, or leaves unlogged, is part of what is tested. Captured
 * lines add up within a test, so log_.clear() comes before a check that counts only later calls.
 */
#include "Vessa/Path/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Foundation/NSError.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

namespace fs = std::filesystem;
using kits::LogFlag;

// Only the length matters here: the file is replaced by `bytes` copies of 'x'.
void writeFile(const std::string& path, size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// True if one of the lines has the needle somewhere in it, so other lines and surrounding text do
// not disturb the check.
bool contains(const std::vector<std::string>& texts, const std::string& needle) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(needle) != std::string::npos; });
}

class PathTest : public ::testing::Test {
  protected:
    // Built before log_ and destroyed after it, so the capture lives entirely within the harness's
    // lifetime.
    platform::testing::Harness harness_;
    kits::testing::LogCapture log_;
    std::string home() const { return harness_.home(); }
};

TEST_F(PathTest, FoldersLiveInTheSandboxHome) {
    EXPECT_EQ(Path::document(), home() + "/Documents");
    EXPECT_EQ(Path::library(), home() + "/Library");
    EXPECT_EQ(Path::cache(), home() + "/Library/Caches");
    // rfind with position 0 can match only at the start, which makes this a prefix test: what
    // follows "/tmp" is left open.
    EXPECT_EQ(Path::temp().rfind(home() + "/tmp", 0), 0u);
    EXPECT_EQ(Path::download(), home() + "/Documents/RXVideoDownloadCache");
    EXPECT_FALSE(Path::exists(Path::download())) << "naming the folder does not create it";
}

TEST_F(PathTest, ExistsTellsFilesFromFolders) {
    const std::string file = Path::document() + "/a.txt";
    writeFile(file, 1);
    struct Case {
        std::string path;
        bool exists, isDirectory;
    } cases[] = {{file, true, false}, {Path::document(), true, true}, {file + ".no", false, false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the check. For a missing path the flag is not checked.
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(Path::exists(c.path, &isDirectory), c.exists) << c.path;
        if (c.exists) {
            EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
        }
        EXPECT_EQ(Path::exists(c.path), c.exists) << c.path;
    }
}

TEST_F(PathTest, MkdirMakesParentsAndAcceptsAnExistingFolderSilently) {
    const std::string nested = Path::document() + "/a/b/c";
    EXPECT_TRUE(Path::mkdir(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    // Drops whatever the first call logged, so the empty log below speaks for the repeated call
    // alone.
    log_.clear();
    EXPECT_TRUE(Path::mkdir(nested));
    EXPECT_TRUE(log_.messages().empty());

    // Unlike an existing folder, an existing plain file is a failure, with one error line.
    const std::string file = Path::document() + "/plain";
    writeFile(file, 3);
    EXPECT_FALSE(Path::mkdir(file));
    EXPECT_EQ(log_.texts(LogFlag::Error).size(), 1u);
}

TEST_F(PathTest, RmRemovesFoldersWithContentAndReportsAMissingPath) {
    const std::string folder = Path::document() + "/gone";
    ASSERT_TRUE(Path::mkdir(folder + "/inner"));
    writeFile(folder + "/inner/f", 4);
    EXPECT_TRUE(Path::rm(folder));
    EXPECT_FALSE(fs::exists(folder));

    // The folder is already gone, so both calls below fail, one with an error object and one
    // without. Two error lines in total show that each failure is logged either way and that the
    // successful removal logged none.
    NSError error;
    EXPECT_FALSE(Path::rm(folder, &error));
    EXPECT_EQ(error.code, NSFileNoSuchFileError);
    EXPECT_FALSE(Path::rm(folder));
    auto errors = log_.texts(LogFlag::Error);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) EXPECT_EQ(e.rfind("remove failed. ", 0), 0u) << e;
}

TEST_F(PathTest, TouchLeavesAnEmptyFile) {
    const std::string file = Path::document() + "/t.bin";
    // The 50 bytes must disappear: touch here empties an existing file, where the shell command of
    // that name would keep its content.
    writeFile(file, 50);
    EXPECT_TRUE(Path::touch(file));
    EXPECT_EQ(fs::file_size(file), 0u);

    const std::string fresh = Path::document() + "/new.bin";
    EXPECT_TRUE(Path::touch(fresh)) << "nothing to remove is not a failure to create";
    EXPECT_TRUE(fs::exists(fresh));

    // Parents are not created on the way, in contrast to mkdir.
    const std::string orphan = Path::document() + "/no/such/folder/x";
    EXPECT_FALSE(Path::touch(orphan));
    EXPECT_TRUE(contains(log_.texts(LogFlag::Info), "create " + orphan + " failed"));
}

TEST_F(PathTest, SizesCountEveryEntryBelowAFolder) {
    const std::string folder = Path::document() + "/media";
    ASSERT_TRUE(Path::mkdir(folder + "/sub"));
    writeFile(folder + "/ten", 10);
    writeFile(folder + "/sub/twenty", 20);
    EXPECT_EQ(Path::fileSize(folder + "/ten"), 10);
    // What a directory entry itself measures depends on the file system, so it is asked for
    // instead of written down. The total is 10 + 20 + that entry; the entry of the top folder is
    // not counted.
    const int64_t subEntry = Path::fileSize(folder + "/sub");
    EXPECT_EQ(Path::folderSize(folder), 30 + subEntry);

    log_.clear();
    EXPECT_EQ(Path::fileSize(folder + "/missing"), 0);
    EXPECT_TRUE(log_.messages().empty()) << "a missing file is not worth a log line";
    // A missing folder also counts as 0 but does leave a log line, unlike the missing file above.
    EXPECT_EQ(Path::folderSize(folder + "/missing"), 0);
    EXPECT_EQ(log_.texts(LogFlag::Info), std::vector<std::string>{"文件路径 不存在"});
}

TEST_F(PathTest, ResourcesAreFoundInTheMainBundle) {
    const std::string resources = home() + "/bundle";
    fs::create_directories(resources);
    writeFile(resources + "/config.plist", 5);
    std::optional<std::string> old;
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    if (const char* v = std::getenv("PHONECLIENT_RESOURCES")) old = v;
    ::setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);

    EXPECT_EQ(Path::pathForResource("config.plist"), resources + "/config.plist");
    EXPECT_EQ(Path::bundle(), resources);
    EXPECT_EQ(Path::pathForResource("nothing.plist"), std::nullopt);
    // This path leads back to the existing config.plist, so the refusal comes from the form of the
    // name and not from a missing file.
    EXPECT_EQ(Path::pathForResource("../bundle/config.plist"), std::nullopt);
    EXPECT_TRUE(contains(log_.texts(LogFlag::Info), "nothing.plist not exsit in mainBundle"));

    // The environment belongs to the whole process and would leak into later tests. The checks
    // above are EXPECTs, which do not leave the function on failure, so this is still reached.
    if (old)
        ::setenv("PHONECLIENT_RESOURCES", old->c_str(), 1);
    else
        ::unsetenv("PHONECLIENT_RESOURCES");
}

}  // namespace
