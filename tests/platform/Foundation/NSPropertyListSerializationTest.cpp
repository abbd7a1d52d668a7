/*
 * Exercises property list conversion to and from JsonValue, in memory and through files. A sample
 * config is written as XML or binary and must come back equal, while hand-written XML and a
 * hand-built binary list go straight to the reader. Failures show as an empty result plus a code
 * in the NSError passed by pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {
namespace fs = std::filesystem;

// The shape of the app's config.plist: booleans, strings, numbers, nested
// arrays and dictionaries.
JsonValue configLike() {
    return JsonValue::parse(R"({
        "debug": false,
        "useTLS": true,
        "host": "im.example.test",
        "port": 8443,
        "timeout": 15.5,
        "offset": -3,
        "name": "消息 😀",
        "servers": [["a", 1], ["b", 2, [true]]],
        "features": {"voice": true, "limits": {"upload": 10485760}},
        "empty": [],
        "nothing": {}
    })");
}

TEST(NSPropertyList, XMLAndBinaryRoundTripsKeepValuesAndOrder) {
    const JsonValue config = configLike();
    for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        NSError error;
        auto data = NSPropertyListSerialization::dataWithPropertyList(config, format, &error);
        ASSERT_TRUE(data) << error.localizedDescription;
        // Starts as XML so that the binary pass proves the reader reports the format it detected.
        NSPropertyListFormat read = NSPropertyListFormat::XML;
        auto back = NSPropertyListSerialization::propertyListWithData(*data, &read, &error);
        ASSERT_TRUE(back) << error.localizedDescription;
        EXPECT_EQ(read, format);
        EXPECT_EQ(back->dump(), config.dump());
    }
    auto xml =
        NSPropertyListSerialization::dataWithPropertyList(config, NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->toString().find("<key>host</key>"), std::string::npos);
}

TEST(NSPropertyList, DatesAndDataBecomeNumbersAndBase64) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>when</key><date>2001-01-01T00:01:40Z</date>
  <key>blob</key><data>aGVsbG8=</data>
  <key>list</key><array><integer>1</integer><real>0.25</real><string>x</string></array>
</dict>
</plist>)";
    auto v = NSPropertyListSerialization::propertyListWithData(NSData::fromString(xml));
    ASSERT_TRUE(v);
    // The date becomes Unix seconds: 2001-01-01 is 978307200, and 00:01:40 adds 100. Data stays as
    // its base64 text and is not decoded.
    EXPECT_EQ((*v)["when"], 978307300);
    EXPECT_EQ((*v)["blob"], "aGVsbG8=");
    EXPECT_EQ((*v)["list"], JsonValue::parse(R"([1, 0.25, "x"])"));
}

// A binary property list of one dictionary {key: "x"} whose key is stored as
// UTF-16 text.
std::string binaryDictWithUTF16Key(std::u16string_view key) {
    std::string b = "bplist00";
    b += "\xD1\x01\x02";  // object 0 at 8: dictionary, key object 1, value object 2
    const size_t keyAt = b.size();
    b += static_cast<char>(0x60 | key.size());
    for (char16_t c : key) b += static_cast<char>(c >> 8), b += static_cast<char>(c & 0xff);
    const size_t valueAt = b.size();
    b += "\x51x";
    const size_t tableAt = b.size();
    // One-byte offsets suffice because even a 14-unit key puts the table at 42.
    b += static_cast<char>(8), b += static_cast<char>(keyAt), b += static_cast<char>(valueAt);
    // Multi-byte trailer fields are big-endian, so small values go in their last byte. The root
    // object number stays 0, which is the dictionary.
    std::string trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // object reference size
    trailer[15] = 3;  // object count
    trailer[31] = static_cast<char>(tableAt);
    return b + trailer;
}

TEST(NSPropertyList, MalformedInputAndUnwritableValuesAreErrors) {
    // The builder above makes valid lists.
    auto good = NSPropertyListSerialization::propertyListWithData(
        NSData::fromString(binaryDictWithUTF16Key(u"k中")));
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, JsonValue({{"k中", "x"}}));

    // Inputs with a NUL inside need an explicit length, as a plain literal would end at the NUL:
    // the XML key case is 60 bytes in full.
    const std::string bad[] = {
        "",
        "not a plist",
        "<plist><dict><key>a</key></plist>",
        "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer>",
        std::string("bplist00\xd1\x01\x02", 11),
        std::string("bplist00") + std::string(40, '\xff'),
        // A NUL inside a key made libplist abort: refused instead.
        std::string("<plist><dict><key>a\0b</key><string>x</string></dict></plist>", 60),
        binaryDictWithUTF16Key(std::u16string_view(u"a\0b", 3)),
    };
    for (const auto& text : bad) {
        NSError error;
        EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(NSData::fromString(text),
                                                                       nullptr, &error))
            << text;
        EXPECT_EQ(error.code, NSPropertyListReadCorruptError) << text;
    }
    // Property lists have no null, so the writer refuses this value instead of dropping the key.
    NSError error;
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(
        JsonValue{{"a", nullptr}}, NSPropertyListXMLFormat_v1_0, &error));
    EXPECT_EQ(error.code, NSPropertyListWriteInvalidError);
}

TEST(NSPropertyList, FilesAreWrittenAtomicallyAndReadBack) {
    // The process id keeps parallel runs apart, and the first removal clears what an earlier run
    // with the same id left, for example after a failed ASSERT that returned early.
    const fs::path dir = fs::temp_directory_path() / ("plist-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "config.plist").string();
    NSError error;
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyList(
        configLike(), path, NSPropertyListBinaryFormat_v1_0, &error));
    auto back = NSPropertyListSerialization::propertyListWithContentsOfFile(path, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, configLike());
    EXPECT_FALSE(NSPropertyListSerialization::propertyListWithContentsOfFile(
        (dir / "none").string(), &error));
    EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
    // A single entry shows that no temporary file stays behind and that the failed read created
    // nothing.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++files;
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}
}  // namespace
