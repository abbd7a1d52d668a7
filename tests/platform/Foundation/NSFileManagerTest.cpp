/*
 * Runs the shared file manager against real files in the Documents folder of a test sandbox, from
 * creating and copying through to listing and attributes. Tests name files relative to that folder
 * and path() makes the names absolute. Files are made through the manager but their contents are
 * read back with a plain stream, so a wrong write cannot be hidden by a matching wrong read. Many
 * refusals are checked both by the returned value and by the code left in an NSError.
 */
#include "Foundation/NSFileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Foundation/NSPathUtilities.h"
#include "Testing/Harness.h"

namespace fs = std::filesystem;

namespace {

class NSFileManagerTest : public ::testing::Test {
  protected:
    // Must stay the first member: members are initialised in declaration order, and docs below
    // asks for the home directory, which has to be the harness's own by then.
    platform::testing::Harness h;
    const Ref<NSFileManager>& fm = NSFileManager::defaultManager();
    std::string docs = NSHomeDirectory() + "/Documents";

    std::string path(const std::string& rel) const { return docs + "/" + rel; }
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
    // also proves that the file exists.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces a file that is already there, and returns the manager's own result so that tests
    // can expect refusals too.
    bool write(const std::string& rel, const std::string& text) const {
        return fm->createFileAtPath(path(rel), NSData::fromString(text));
    }
};

TEST_F(NSFileManagerTest, CreateDirectoriesWithAndWithoutIntermediates) {
    NSError err;
    // Neither a nor a/b exists yet, and without the intermediates flag only the last component may
    // be made.
    EXPECT_FALSE(fm->createDirectoryAtPath(path("a/b/c"), false, nullptr, &err));
    EXPECT_EQ(err.code, NSFileNoSuchFileError);
    EXPECT_TRUE(fm->createDirectoryAtPath(path("a/b/c"), true, nullptr, &err));
    EXPECT_TRUE(fm->createDirectoryAtPath(path("a/b/c"), true));  // already there: fine
    // Cleared so that the domain and code checked next can only come from the next call, not from
    // the failure above.
    err = {};
    // An existing folder is an error only without the intermediates flag; the same path was
    // accepted with the flag just above.
    EXPECT_FALSE(fm->createDirectoryAtPath(path("a/b/c"), false, nullptr, &err));
    EXPECT_EQ(err.domain, NSCocoaErrorDomain);
    EXPECT_EQ(err.code, NSFileWriteFileExistsError);

    ASSERT_TRUE(write("file", "x"));
    EXPECT_FALSE(fm->createDirectoryAtPath(path("file/sub"), true));  // a file is in the way

    bool isDir = false;
    EXPECT_TRUE(fm->fileExistsAtPath(path("a/b/c"), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(fm->fileExistsAtPath(path("file"), &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_FALSE(fm->fileExistsAtPath(path("missing"), &isDir));
    // An empty path counts as missing, and the isDir out-parameter may be left out.
    EXPECT_FALSE(fm->fileExistsAtPath(""));
}

TEST_F(NSFileManagerTest, CreateFileReplacesAtomically) {
    JsonValue protection = {{NSFileProtectionKey, NSFileProtectionNone}};
    // Attributes are given for the first version only; the replacement below passes none and must
    // still succeed.
    ASSERT_TRUE(fm->createFileAtPath(path("note.txt"), NSData::fromString("first"), protection));
    ASSERT_TRUE(write("note.txt", "second, longer"));
    EXPECT_EQ(read(path("note.txt")), "second, longer");
    // Empty data still makes a file, of size 0, rather than being taken as nothing to write.
    ASSERT_TRUE(write("empty", ""));
    EXPECT_EQ(fm->attributesOfItemAtPath(path("empty"))[NSFileSize], 0);
    // No temporary files are left beside the target.
    EXPECT_EQ(fm->contentsOfDirectoryAtPath(docs), (std::vector<std::string>{"empty", "note.txt"}));
    // A folder that does not exist: refused, nothing created.
    EXPECT_FALSE(write("no/such/folder/file", "x"));
}

TEST_F(NSFileManagerTest, CopyRefusesAnExistingDestinationWith516) {
    ASSERT_TRUE(write("src.mp4", "video"));
    ASSERT_TRUE(write("dst.mp4", "old"));
    NSError err;
    EXPECT_FALSE(fm->copyItemAtPath(path("src.mp4"), path("dst.mp4"), &err));
    EXPECT_EQ(err.domain, NSCocoaErrorDomain);
    // Compared as a bare number, so the test fails if the value itself changes, not just the name
    // used for it.
    EXPECT_EQ(err.code, 516);
    EXPECT_EQ(read(path("dst.mp4")), "old");  // untouched

    EXPECT_TRUE(fm->copyItemAtPath(path("src.mp4"), path("copy.mp4"), &err));
    EXPECT_EQ(read(path("copy.mp4")), "video");
    EXPECT_EQ(read(path("src.mp4")), "video");

    err = {};
    // The destination is free here, so the error can only be about the missing source.
    EXPECT_FALSE(fm->copyItemAtPath(path("missing"), path("x"), &err));
    EXPECT_EQ(err.code, NSFileNoSuchFileError);

    // Folders copy as a tree.
    ASSERT_TRUE(fm->createDirectoryAtPath(path("tree/sub"), true));
    ASSERT_TRUE(write("tree/sub/leaf", "leaf"));
    EXPECT_TRUE(fm->copyItemAtPath(path("tree"), path("tree2")));
    EXPECT_EQ(read(path("tree2/sub/leaf")), "leaf");
    // tree2 exists from the copy above. Folders follow the same rule as files: the copy is
    // refused, not merged into the existing tree.
    EXPECT_FALSE(fm->copyItemAtPath(path("tree"), path("tree2"), &err));
    EXPECT_EQ(err.code, 516);
}

TEST_F(NSFileManagerTest, MoveAndRemove) {
    ASSERT_TRUE(write("a", "A"));
    ASSERT_TRUE(write("b", "B"));
    NSError err;
    // The refused move must also leave a in place, because the next move takes it to c and expects
    // the text "A" there.
    EXPECT_FALSE(fm->moveItemAtPath(path("a"), path("b"), &err));
    EXPECT_EQ(err.code, 516);
    EXPECT_TRUE(fm->moveItemAtPath(path("a"), path("c")));
    EXPECT_FALSE(fm->fileExistsAtPath(path("a")));
    EXPECT_EQ(read(path("c")), "A");

    ASSERT_TRUE(fm->createDirectoryAtPath(path("dir/deep"), true));
    ASSERT_TRUE(write("dir/deep/f", "x"));
    // dir still holds deep/f, so this shows that a folder goes with its contents and need not be
    // emptied first.
    EXPECT_TRUE(fm->removeItemAtPath(path("dir")));
    EXPECT_FALSE(fm->fileExistsAtPath(path("dir")));
    err = {};
    EXPECT_FALSE(fm->removeItemAtPath(path("dir"), &err));
    EXPECT_EQ(err.code, NSFileNoSuchFileError);
}

TEST_F(NSFileManagerTest, ListingSubpathsAndEnumeratingAFolderSize) {
    ASSERT_TRUE(fm->createDirectoryAtPath(path("cache/img"), true));
    ASSERT_TRUE(write("cache/b.dat", "12345"));
    ASSERT_TRUE(write("cache/img/a.jpg", "123"));
    ASSERT_TRUE(write("cache/img/c.jpg", "1234567"));

    EXPECT_EQ(fm->contentsOfDirectoryAtPath(path("cache")),
              (std::vector<std::string>{"b.dat", "img"}));
    // Subpaths are relative to the folder asked about, include the folders themselves, and list a
    // folder before what it holds.
    EXPECT_EQ(fm->subpathsAtPath(path("cache")),
              (std::vector<std::string>{"b.dat", "img", "img/a.jpg", "img/c.jpg"}));
    NSError err;
    EXPECT_TRUE(fm->contentsOfDirectoryAtPath(path("nope"), &err).empty());
    EXPECT_EQ(err.code, NSFileNoSuchFileError);

    // The folder-size walk: enumerate, then sum the regular files.
    auto e = fm->enumeratorAtPath(path("cache"));
    ASSERT_NE(e, nullptr);
    uint64_t total = 0;
    // The enumerator gives paths relative to cache, so each is joined to it again before its
    // attributes are read. An empty result ends the loop.
    while (auto rel = e->nextObject()) {
        JsonValue attrs = fm->attributesOfItemAtPath(path("cache/" + *rel));
        // The walk also yields img itself. A folder's own size depends on the file system, so
        // counting it would make the total unpredictable.
        if (attrs[NSFileType] == NSFileTypeRegular) total += attrs[NSFileSize].get<uint64_t>();
    }
    // 5 bytes in b.dat, 3 in a.jpg and 7 in c.jpg.
    EXPECT_EQ(total, 15u);
    // A plain file gives no enumerator at all, so callers have to check for null before the first
    // nextObject().
    EXPECT_EQ(fm->enumeratorAtPath(path("cache/b.dat")), nullptr);
}

TEST_F(NSFileManagerTest, ItemAndFileSystemAttributes) {
    ASSERT_TRUE(write("f.bin", "abcdef"));
    ASSERT_TRUE(fm->createDirectoryAtPath(path("d"), false));
    struct stat st {};
    ASSERT_EQ(::stat(path("f.bin").c_str(), &st), 0);

    JsonValue file = fm->attributesOfItemAtPath(path("f.bin"));
    EXPECT_EQ(file[NSFileSize], 6);
    EXPECT_EQ(file[NSFileType], NSFileTypeRegular);
    // The attribute is in seconds on the same scale as st_mtime. That field holds whole seconds,
    // so a fraction such as 0.7 may separate the two, hence the tolerance.
    EXPECT_NEAR(file[NSFileModificationDate].get<double>(), static_cast<double>(st.st_mtime), 1.0);
    EXPECT_EQ(fm->attributesOfItemAtPath(path("d"))[NSFileType], NSFileTypeDirectory);
    NSError err;
    // Failure gives a null value rather than an empty object, which lets callers tell it from an
    // item without attributes.
    EXPECT_TRUE(fm->attributesOfItemAtPath(path("missing"), &err).is_null());
    EXPECT_EQ(err.code, NSFileNoSuchFileError);

    JsonValue fsAttrs = fm->attributesOfFileSystemForPath(NSHomeDirectory());
    ASSERT_TRUE(fsAttrs.is_object());
    EXPECT_GT(fsAttrs[NSFileSystemSize].get<uint64_t>(), 0u);
    EXPECT_LE(fsAttrs[NSFileSystemFreeSize].get<uint64_t>(),
              fsAttrs[NSFileSystemSize].get<uint64_t>());
    // The path itself must exist; the manager does not fall back to the nearest existing parent to
    // find the file system.
    EXPECT_TRUE(fm->attributesOfFileSystemForPath(path("missing/x")).is_null());
}

}  // namespace
