/*
 * Covers NSData in two roles: converting bytes to and from Base64 text, and reading and writing
 * whole files. The Base64 tests compare known pairs, wrapped output and random round trips, with
 * decoding either strict or skipping unknown characters. The file tests work in a temporary
 * directory that is made and removed for each test. Failures come back as an empty optional or
 * false, with details in an NSError if the caller passes one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"

namespace {
namespace fs = std::filesystem;

TEST(NSDataBase64, EncodesWithoutLineBreaksByDefault) {
    struct Case {
        // Strings with a length, not C strings, because the last input holds a zero byte. Its
        // bytes ff fe 00 split into the 6-bit values 63, 63, 56, 0, which are written "//4A".
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSData::fromString(c.in).base64EncodedString(), c.out);
        auto back = NSData::initWithBase64EncodedString(c.out);
        ASSERT_TRUE(back) << c.out;
        EXPECT_EQ(back->toString(), c.in);
    }
    // 300 bytes encode to 400 characters, long enough for any wrapping at 64 or 76 to show.
    const NSData big(std::string(300, 'x').data(), 300);
    EXPECT_EQ(big.base64EncodedString().find_first_of("\r\n"), std::string::npos);
}

TEST(NSDataBase64, SixtyFourCharacterLinesEndWithCRLF) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const NSData data(bytes);
    const std::string flat = data.base64EncodedString();
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 = 136 characters. Wrapped
    // at 64 that is two full lines and a rest of 8.
    ASSERT_EQ(flat.size(), 136u);

    const std::string lines = data.base64EncodedString(NSDataBase64Encoding64CharacterLineLength);
    EXPECT_EQ(lines, flat.substr(0, 64) + "\r\n" + flat.substr(64, 64) + "\r\n" + flat.substr(128));
    // The line feed option only changes how a line ends; the length option is still what turns
    // wrapping on.
    const std::string lf = data.base64EncodedString(NSDataBase64Encoding64CharacterLineLength |
                                                    NSDataBase64EncodingEndLineWithLineFeed);
    EXPECT_EQ(lf, flat.substr(0, 64) + "\n" + flat.substr(64, 64) + "\n" + flat.substr(128));
    // Exactly one full line: no trailing line break.
    const NSData fortyEight(bytes.data(), 48);
    // 48 bytes are 16 groups, which is 64 characters. Breaks go between lines, so a text that ends
    // on a full line gets none.
    EXPECT_EQ(fortyEight.base64EncodedString(NSDataBase64Encoding64CharacterLineLength).size(),
              64u);

    // Line breaks are unknown characters: refused unless ignored.
    EXPECT_FALSE(NSData::initWithBase64EncodedString(lines));
    auto back =
        NSData::initWithBase64EncodedString(lines, NSDataBase64DecodingIgnoreUnknownCharacters);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
}

TEST(NSDataBase64, DecodingRefusesOrIgnoresUnknownCharacters) {
    struct Case {
        std::string text;
        // An empty optional means the text is refused. The lenient mode only drops characters
        // outside the alphabet, and the rest must still be whole, correctly padded groups:
        // "Zm#9v!" shrinks to "Zm9v" and decodes, while "-_8=" shrinks to "8=" and fails.
        std::optional<std::string> strict, lenient;
    } cases[] = {
        {"Zm9v", "foo", "foo"},
        {"Zm9v YmFy", std::nullopt, "foobar"},
        {"Zm9v\r\nYmFy", std::nullopt, "foobar"},
        {"Zm#9v!", std::nullopt, "foo"},
        {"Zm9", std::nullopt, std::nullopt},  // not a whole group
        {"Zg", std::nullopt, std::nullopt},   // unpadded
        {"Zg=", std::nullopt, std::nullopt},
        {"Z===", std::nullopt, std::nullopt},      // padding too early
        {"Zg==Zg==", std::nullopt, std::nullopt},  // data after padding
        {"Zm=v", std::nullopt, std::nullopt},
        {"", "", ""},
        {"Zg==", "f", "f"},
        {"-_8=", std::nullopt, std::nullopt},  // URL-safe alphabet is not base64
    };
    for (const auto& c : cases) {
        auto strict = NSData::initWithBase64EncodedString(c.text);
        auto lenient = NSData::initWithBase64EncodedString(
            c.text, NSDataBase64DecodingIgnoreUnknownCharacters);
        EXPECT_EQ(strict.has_value(), c.strict.has_value()) << c.text;
        EXPECT_EQ(lenient.has_value(), c.lenient.has_value()) << c.text;
        // Compares contents only when both sides have a value, so a mismatch already reported
        // above does not lead to reading an empty optional.
        if (strict && c.strict) {
            EXPECT_EQ(strict->toString(), *c.strict) << c.text;
        }
        if (lenient && c.lenient) {
            EXPECT_EQ(lenient->toString(), *c.lenient) << c.text;
        }
    }
}

TEST(NSDataBase64, RandomBytesRoundTrip) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Lengths 0 to 69 cover each padding case and both wrap points: 48 bytes fill a line of 64 and
    // 57 fill a line of 76, with longer inputs spilling onto a second line.
    for (size_t n = 0; n < 70; ++n) {
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        const NSData data(bytes);
        for (unsigned opts : {0u, NSDataBase64Encoding64CharacterLineLength,
                              NSDataBase64Encoding76CharacterLineLength}) {
            auto back = NSData::initWithBase64EncodedString(
                data.base64EncodedString(opts), NSDataBase64DecodingIgnoreUnknownCharacters);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, data);
        }
    }
}

class NSDataFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes that run side by side out of each
        // other's directory. Leftovers under the same name are removed first, since one test
        // counts the files.
        dir_ = fs::temp_directory_path() /
               ("nsdata-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(NSDataFiles, WriteThenReadBothWays) {
    // The length is given because the text contains a zero byte: 6 + 1 + 4 + 1 = 12.
    const std::string bytes("binary\0data\xff", 12);
    for (bool atomically : {false, true}) {
        const std::string p = path(atomically ? "atomic.bin" : "plain.bin");
        NSError error;
        ASSERT_TRUE(NSData::fromString(bytes).writeToFile(p, atomically, &error))
            << error.localizedDescription;
        auto back = NSData::dataWithContentsOfFile(p, &error);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toString(), bytes);
        // Overwriting replaces the whole content.
        ASSERT_TRUE(NSData::fromString("x").writeToFile(p, atomically));
        EXPECT_EQ(NSData::dataWithContentsOfFile(p)->toString(), "x");
    }
    // An atomic write leaves no temporary file behind.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir_)) (void)e, ++files;
    // One file per pass of the loop: plain.bin and atomic.bin.
    EXPECT_EQ(files, 2u);
}

TEST_F(NSDataFiles, AtomicWriteKeepsTheModeOfTheReplacedFile) {
    const std::string p = path("secret");
    ASSERT_TRUE(NSData::fromString("a").writeToFile(p, false));
    ::chmod(p.c_str(), 0600);
    // An atomic write puts a new file in place of the old one, so the mode survives only if it is
    // carried over. Otherwise a private file could become readable by others after a save.
    ASSERT_TRUE(NSData::fromString("b").writeToFile(p, true));
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NSDataFiles, FailuresAreErrorValues) {
    NSError error;
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("missing"), &error));
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("missing")));  // no out-parameter: fine

    // Missing parent folders are not created, and both ways of writing report the same code.
    for (bool atomically : {false, true}) {
        NSError werr;
        EXPECT_FALSE(
            NSData::fromString("x").writeToFile(path("no/such/dir/file"), atomically, &werr));
        EXPECT_EQ(werr.code, NSFileWriteUnknownError);
    }
    // Reading a directory fails too.
    EXPECT_FALSE(NSData::dataWithContentsOfFile(dir_.string()));
}
}  // namespace
