// The video files on disk: the streaming address and back, the cache names,
// the hand-off file, storing into the cache.
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Foundation/NSUserDefaults.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using H = DGVideoStrFileHandle;

class DGVideoStrFileHandleTest : public ::testing::Test {
  protected:
    // An ofstream does not create folders, and opening one that cannot be opened raises no
    // exception, so the parent path is made first. Opening also truncates: a second put on the
    // same path leaves only the new bytes.
    static void put(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Reads the raw bytes to the end. A file that is missing reads as an empty string, so a match
    // with non-empty text also proves that the file exists.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    pt::Harness harness;
};

TEST_F(DGVideoStrFileHandleTest, StreamingAddressesLeadBackToTheirOwnOriginal) {
    auto a = H::customSchemeStr("https://files.example/api/file/v2/get?owner=1&file_key=a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->absoluteString(), "streaming://files.example/api/file/v2/get?owner=1&file_key=a");
    // The saved scheme sits under one key for all addresses. The next conversion overwrites it
    // with "http", so the way back for the first address cannot rest on this value alone.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("dgVideoSchemeKey"), "https");
    auto b = H::customSchemeStr("http://127.0.0.1:8080/v?file_key=b");
    ASSERT_TRUE(b);
    // The later conversion saved "http": the first address still goes out
    // over https.
    EXPECT_EQ(H::originalUrl(*a).absoluteString(),
              "https://files.example/api/file/v2/get?owner=1&file_key=a");
    EXPECT_EQ(H::originalUrl(*b).absoluteString(), "http://127.0.0.1:8080/v?file_key=b");

    struct Case {
        const char* saved;  // nullptr: nothing saved
        const char* expected;
    };
    for (const Case c :
         {Case{nullptr, "http://h/x"}, Case{"", "http://h/x"}, Case{"https", "https://h/x"}}) {
        SCOPED_TRACE(c.saved ? c.saved : "none");
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (c.saved)
            defaults->setObject(JsonValue(c.saved), "dgVideoSchemeKey");
        else
            defaults->setObject(JsonValue(), "dgVideoSchemeKey");
        EXPECT_EQ(H::originalUrl(*NSURL::URLWithString("streaming://h/x")).absoluteString(),
                  c.expected);
    }
}

TEST_F(DGVideoStrFileHandleTest, CacheNamesAreTheKeysDigest) {
    // regex_match has to cover the whole path, so the leading ".*" lets the home folder vary while
    // the name must be exactly 32 lowercase hex digits, the 128 bits of an MD5, before ".mp4".
    const std::regex form(".*/Documents/videoCache/[0-9a-f]{32}\\.mp4");
    const std::string a = H::getMyCacheFile("key-a");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_EQ(a, H::getMyCacheFile("key-a"));
    EXPECT_NE(a, H::getMyCacheFile("key-b"));
    // The name keeps its 32 digits even for a key of 5000 characters, which would itself be too
    // long for a file name on common file systems.
    EXPECT_TRUE(std::regex_match(H::getMyCacheFile(std::string(5000, 'k')), form));
    EXPECT_EQ(H::changeStrToMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(DGVideoStrFileHandleTest, HandOffFileReadsAppendsAndStaysGoneOnceDeleted) {
    EXPECT_EQ(fs::path(H::tempFilePath()).filename(), "videoTemp.mp4");
    EXPECT_EQ(fs::path(H::tempFilePath()).parent_path().filename(), "tmp");
    H::createTempFile();
    H::writeTempFileData(NSData::fromString("0123456789"));
    // The arguments are offset and length: (2, 3) covers bytes 2 to 4. A span that runs past the
    // end is cut, so (8, 10) on ten bytes gives the last two, and an offset beyond the end gives
    // empty data.
    EXPECT_EQ(H::readTempFileDataWithOffset(2, 3).toString(), "234");
    EXPECT_EQ(H::readTempFileDataWithOffset(8, 10).toString(), "89");
    EXPECT_TRUE(H::readTempFileDataWithOffset(20, 4).empty());
    H::deleleTempFile();
    // Writing appends only to a file that exists. It must not bring a deleted hand-off file back.
    H::writeTempFileData(NSData::fromString("x"));
    EXPECT_FALSE(fs::exists(H::tempFilePath()));
}

TEST_F(DGVideoStrFileHandleTest, StoringReplacesTheKeysFileAndWritesTheEntryOnlyWhenCopied) {
    const std::string src = harness.home() + "/src.mp4";
    put(src, "first video");
    ASSERT_TRUE(H::cacheFileAtPath(src, "k"));
    EXPECT_EQ(contents(H::getMyCacheFile("k")), "first video");
    // The cache entry holds the path of the stored copy, not the video's bytes.
    EXPECT_EQ(JTCache::sharedCache()->objectForKey("k").string(), H::getMyCacheFile("k"));
    // Shorter than the first content on purpose: writing over the old bytes without cutting the
    // file would leave "secondvideo".
    put(src, "second");
    ASSERT_TRUE(H::cacheFileAtPath(src, "k"));
    EXPECT_EQ(contents(H::getMyCacheFile("k")), "second");
    // Nothing to copy: no entry, and no half file under the key's name.
    EXPECT_FALSE(H::cacheFileAtPath(harness.home() + "/missing.mp4", "other"));
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey("other"));
    EXPECT_FALSE(fs::exists(H::getMyCacheFile("other")));
    // Each entry adds 1 if it is a regular file, else 0. The one file is that of "k", stored twice
    // under one name; the failed copy left nothing in the folder under any name.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(H::cacheFolder())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(DGVideoStrFileHandleTest, DownloadFilesAreOwnerOnlyAndDistinctFromTheHandOff) {
    const std::string a = H::createDownloadFile();
    const std::string b = H::createDownloadFile();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_NE(a, H::tempFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(H::appendFileData(a, NSData::fromString("abc")));
    H::removeFile(a);
    // As with the hand-off file, an append after removal fails and does not create the file again.
    EXPECT_FALSE(H::appendFileData(a, NSData::fromString("abc")));
    EXPECT_FALSE(fs::exists(a));
}

}  // namespace
