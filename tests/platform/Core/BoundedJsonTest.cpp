/*
 * Feeds generated JSON text and CBOR bytes to the bounded parsers and checks the two result
 * fields: the optional value and the tooDeep flag. Nesting beyond the limit gives no value and
 * sets the flag, while malformed input gives no value and leaves it clear. The builders produce
 * the same shapes in both encodings, so accepted results can be compared with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/BoundedJson.h"

namespace {

using platform::kMaxNesting;

// `depth` nested arrays or objects around a null, as JSON text.
std::string deepJson(int depth, bool objects) {
    std::string open = objects ? R"({"k":)" : "[";
    std::string close = objects ? "}" : "]";
    std::string out;
    // The 4 is the length of null. For 300,000 objects this is 300,000 * (5 + 1) + 4 = 1,800,004
    // characters.
    out.reserve(depth * (open.size() + close.size()) + 4);
    for (int i = 0; i < depth; ++i) out += open;
    out += "null";
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

// The same shapes as CBOR: one-element arrays (0x81) or one-member maps
// (0xa1, key "k") around a null (0xf6).
std::vector<uint8_t> deepCbor(int depth, bool objects) {
    std::vector<uint8_t> out;
    for (int i = 0; i < depth; ++i) {
        if (objects) {
            // One-entry map, one-byte text, then the key. The count in the header ends the map, so
            // no closing byte is needed as in JSON.
            out.insert(out.end(), {0xa1, 0x61, 'k'});
        } else {
            out.push_back(0x81);
        }
    }
    out.push_back(0xf6);
    return out;
}

struct DepthCase {
    const char* name;
    int depth;
    bool objects;
    bool accepted;
};

// The limit is inclusive: kMaxNesting containers pass and one more fails. The huge depths check
// that refusal comes without exhausting the stack.
const std::vector<DepthCase> kDepthCases{
    {"flat array", 1, false, true},
    {"arrays at the limit", kMaxNesting, false, true},
    {"arrays one past the limit", kMaxNesting + 1, false, false},
    {"arrays 100,000 deep", 100000, false, false},
    {"objects at the limit", kMaxNesting, true, true},
    {"objects one past the limit", kMaxNesting + 1, true, false},
    {"objects 300,000 deep", 300000, true, false},
};

TEST(BoundedJsonTest, NestingPastTheLimitIsRefusedInJsonAndCbor) {
    for (const DepthCase& c : kDepthCases) {
        SCOPED_TRACE(c.name);
        auto text = platform::parseJsonBounded(deepJson(c.depth, c.objects));
        EXPECT_EQ(text.value.has_value(), c.accepted);
        EXPECT_EQ(text.tooDeep, !c.accepted);

        auto bytes = deepCbor(c.depth, c.objects);
        auto binary = platform::parseCborBounded(bytes.data(), bytes.size());
        EXPECT_EQ(binary.value.has_value(), c.accepted);
        EXPECT_EQ(binary.tooDeep, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*binary.value, *text.value);
        }
    }
}

TEST(BoundedJsonTest, DepthIsCountedAcrossSiblingsNotSummed) {
    // Many shallow siblings are not deep: closing a container gives its level back.
    std::string wide = "[";
    // Each sibling is 10 deep inside one outer array, so the true depth is 11; a counter that
    // failed to step back would reach 20,001.
    for (int i = 0; i < 2000; ++i) wide += (i ? "," : "") + deepJson(10, i % 2 == 0);
    wide += "]";
    auto read = platform::parseJsonBounded(wide);
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->size(), 2000u);
    // A tighter limit given by the caller applies.
    EXPECT_TRUE(platform::parseJsonBounded(deepJson(3, false), 3).value);
    // With a limit of 3, three arrays pass and the fourth is refused, so the caller's limit is
    // inclusive too.
    EXPECT_TRUE(platform::parseJsonBounded(deepJson(4, false), 3).tooDeep);
}

TEST(BoundedJsonTest, MalformedInputIsNoValueAndNotTooDeep) {
    const std::vector<std::pair<const char*, std::string>> texts{
        {"empty", ""},
        {"unclosed", "[[1,2]"},
        {"trailing text", "{} x"},
        {"bad literal", "[nul]"},
        {"brackets in a string are text", R"(")" + std::string(5000, '[') + R"(")"},
    };
    for (auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        auto read = platform::parseJsonBounded(text);
        EXPECT_FALSE(read.tooDeep);
        // The bracket string is the one valid text here: its 5000 brackets are string content and
        // must not count as nesting.
        EXPECT_EQ(read.value.has_value(), std::string(name).starts_with("brackets"));
    }
    // Each entry fails for a reason other than depth; in the truncated map, for instance, the key
    // announces four bytes and two follow.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cbor{
        {"empty", {}},
        {"truncated map", {0xa1, 0x64, 'j', 's'}},
        {"trailing byte", {0xf6, 0x00}},
        {"tagged value", {0xc0, 0x60}},
        // An array declaring 2^63 elements: refused, not allocated.
        {"absurd length", {0x9b, 0x80, 0, 0, 0, 0, 0, 0, 0, 0xf6}},
    };
    for (auto& [name, bytes] : cbor) {
        SCOPED_TRACE(name);
        auto read = platform::parseCborBounded(bytes.data(), bytes.size());
        EXPECT_FALSE(read.value);
        EXPECT_FALSE(read.tooDeep);
    }
}

}  // namespace
