// Property lists nested past the limit are refused before libplist, which
// recurses once per level, ever sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/BoundedJson.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

using platform::kMaxNesting;

std::string deepXml(int depth, const char* element) {
    std::string open = std::string("<") + element + ">", close = std::string("</") + element + ">";
    std::string leaf = std::string(element) == "dict" ? "" : "<true/>";
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (int i = 0; i < depth; ++i) {
        out += open;
        if (std::string(element) == "dict" && i + 1 < depth) out += "<key>k</key>";
    }
    out += leaf;
    for (int i = 0; i < depth; ++i) out += close;
    return out + "</plist>";
}

void putInt(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A binary list of `depth` arrays, each holding `refsPerArray` references to
// the next (so lists with more than one share every level), around a true;
// with `cycle` the innermost array refers back to the outermost.
std::string deepBinary(int depth, int refsPerArray = 1, bool cycle = false) {
    std::string body;
    std::vector<uint64_t> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(8 + body.size());
        body.push_back(static_cast<char>(0xA0 | refsPerArray));
        const uint64_t next = cycle && i + 1 == depth ? 0 : static_cast<uint64_t>(i + 1);
        for (int r = 0; r < refsPerArray; ++r) putInt(body, next, 4);
    }
    offsets.push_back(8 + body.size());
    body.push_back('\x09');  // true
    std::string out = "bplist00" + body;
    const uint64_t table = out.size();
    for (uint64_t o : offsets) putInt(out, o, 4);
    out += std::string(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    putInt(out, offsets.size(), 8);
    putInt(out, 0, 8);  // top object
    putInt(out, table, 8);
    return out;
}

std::string emptyArrays(int n) {
    std::string out = R"(<plist version="1.0"><array>)";
    for (int i = 0; i < n; ++i) out += "<array/>";
    return out + "</array></plist>";
}

std::optional<JsonValue> read(const std::string& bytes, NSError* error = nullptr) {
    return NSPropertyListSerialization::propertyListWithData(NSData::fromString(bytes), nullptr,
                                                             error);
}

TEST(PlistNesting, ListsPastTheLimitAreRefusedInBothFormats) {
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"xml arrays at the limit", deepXml(kMaxNesting, "array"), true},
        {"xml arrays one past", deepXml(kMaxNesting + 1, "array"), false},
        {"xml dictionaries at the limit", deepXml(kMaxNesting, "dict"), true},
        {"xml dictionaries one past", deepXml(kMaxNesting + 1, "dict"), false},
        {"xml arrays 200,000 deep", deepXml(200000, "array"), false},
        {"empty xml arrays do not nest", emptyArrays(2000), true},
        {"binary at the limit", deepBinary(kMaxNesting), true},
        {"binary one past", deepBinary(kMaxNesting + 1), false},
        {"binary 200,000 deep", deepBinary(200000), false},
        {"binary cycle", deepBinary(3, 1, /*cycle=*/true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        auto value = read(c.bytes, &error);
        EXPECT_EQ(value.has_value(), c.accepted) << error.localizedDescription;
        if (!c.accepted) {
            EXPECT_EQ(error.code, NSPropertyListReadCorruptError);
        }
    }
}

TEST(PlistNesting, SharedObjectsCountOncePerReference) {
    // Arrays that each list the next one twice: 10 levels expand to 2^10
    // leaves and read; 40 levels would expand to 2^40 and are refused at once.
    auto value = read(deepBinary(10, 2));
    ASSERT_TRUE(value);
    const JsonValue* v = &*value;
    int depth = 0;
    while (v->is_array()) {
        ASSERT_EQ(v->size(), 2u);
        v = &(*v)[1];
        ++depth;
    }
    EXPECT_EQ(depth, 10);
    NSError error;
    EXPECT_FALSE(read(deepBinary(40, 2), &error));
    EXPECT_EQ(error.code, NSPropertyListReadCorruptError);
}

}  // namespace
