/*
 * Reads, writes, seeks and truncates through NSFileHandle on a ten-byte file that is created anew
 * for each test. A handle keeps one offset that reads, writes and truncation all move, so the
 * order of calls in a test matters. Results are checked through a second handle, opened while the
 * first may still be open.
 */
#include "Foundation/NSFileHandle.h"

#include <gtest/gtest.h>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSPathUtilities.h"
#include "Testing/Harness.h"

namespace {

class NSFileHandleTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
    std::string file = NSHomeDirectory() + "/Documents/data.bin";

    void SetUp() override {
        ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(
            file, NSData::fromString("0123456789")));
    }
    // Opens its own handle, so the offset of the one under test does not move. It sees only what
    // has reached the file, so a write held back in the other handle would show as a failure.
    std::string contents() const {
        auto r = NSFileHandle::fileHandleForReadingAtPath(file);
        return r ? r->readDataToEndOfFile().toString() : "<unreadable>";
    }
};

TEST_F(NSFileHandleTest, OpeningAMissingFileGivesNoHandle) {
    std::string missing = NSHomeDirectory() + "/Documents/missing";
    EXPECT_EQ(NSFileHandle::fileHandleForReadingAtPath(missing), nullptr);
    EXPECT_EQ(NSFileHandle::fileHandleForWritingAtPath(missing), nullptr);
    EXPECT_EQ(NSFileHandle::fileHandleForUpdatingAtPath(missing), nullptr);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(missing));  // never created
}

TEST_F(NSFileHandleTest, SeekAndRead) {
    auto fh = NSFileHandle::fileHandleForReadingAtPath(file);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(fh->readDataOfLength(3).toString(), "012");
    EXPECT_EQ(fh->offsetInFile(), 3u);
    EXPECT_TRUE(fh->seekToFileOffset(7));
    EXPECT_EQ(fh->readDataOfLength(100).toString(), "789");  // short at the end
    // At the end a read gives empty data. The offset is still 10 after the short read above, which
    // asked for 100 bytes and got 3.
    EXPECT_EQ(fh->readDataOfLength(5).length(), 0u);
    EXPECT_EQ(fh->seekToEndOfFile(), 10u);
    EXPECT_TRUE(fh->seekToFileOffset(2));
    EXPECT_EQ(fh->readDataToEndOfFile().toString(), "23456789");
    EXPECT_FALSE(fh->writeData(NSData::fromString("x")));  // read-only
}

TEST_F(NSFileHandleTest, AppendAtTheEndAndOverwriteInPlace) {
    auto fh = NSFileHandle::fileHandleForWritingAtPath(file);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ(fh->offsetInFile(), 0u);  // opening for writing neither truncates nor appends
    EXPECT_EQ(fh->seekToEndOfFile(), 10u);
    EXPECT_TRUE(fh->writeData(NSData::fromString("AB")));
    EXPECT_EQ(fh->offsetInFile(), 12u);
    EXPECT_TRUE(fh->seekToFileOffset(0));
    // Writing in the middle replaces bytes and does not insert: "zz" takes the place of "01", and
    // the length stays 12.
    EXPECT_TRUE(fh->writeData(NSData::fromString("zz")));
    EXPECT_TRUE(fh->synchronizeFile());
    EXPECT_EQ(contents(), "zz23456789AB");
}

TEST_F(NSFileHandleTest, TruncateShrinksOrExtendsAndMovesTheOffset) {
    auto fh = NSFileHandle::fileHandleForUpdatingAtPath(file);
    ASSERT_NE(fh, nullptr);
    EXPECT_TRUE(fh->truncateFileAtOffset(4));
    EXPECT_EQ(fh->offsetInFile(), 4u);
    EXPECT_EQ(contents(), "0123");

    EXPECT_TRUE(fh->truncateFileAtOffset(6));  // extends with zero bytes
    EXPECT_EQ(fh->offsetInFile(), 6u);
    // The length is passed because the text ends in zero bytes, where a C string would stop.
    EXPECT_EQ(contents(), std::string("0123\0\0", 6));
    // Truncation left the offset at the new end, 6, so this byte is appended and the file grows to
    // 7.
    EXPECT_TRUE(fh->writeData(NSData::fromString("!")));
    EXPECT_EQ(contents(), std::string("0123\0\0!", 7));

    EXPECT_TRUE(fh->truncateFileAtOffset(0));
    EXPECT_EQ(contents(), "");
}

TEST_F(NSFileHandleTest, AClosedHandleFailsEveryOperation) {
    auto fh = NSFileHandle::fileHandleForUpdatingAtPath(file);
    ASSERT_NE(fh, nullptr);
    fh->closeFile();
    fh->closeFile();  // idempotent
    EXPECT_TRUE(fh->isClosed());
    NSError err;
    EXPECT_FALSE(fh->writeData(NSData::fromString("x"), &err));
    EXPECT_EQ(err.domain, NSCocoaErrorDomain);
    EXPECT_FALSE(fh->seekToFileOffset(1));
    EXPECT_FALSE(fh->truncateFileAtOffset(1));
    EXPECT_FALSE(fh->synchronizeFile());
    // Reads and seekToEndOfFile have no failure value here: a closed handle looks like an empty
    // file, so callers that must tell them apart need isClosed().
    EXPECT_EQ(fh->readDataToEndOfFile().length(), 0u);
    EXPECT_EQ(fh->seekToEndOfFile(), 0u);
    EXPECT_EQ(contents(), "0123456789");
}

}  // namespace
