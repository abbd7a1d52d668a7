#include "Foundation/PlistNesting.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform::detail {

bool xmlPlistNestingWithin(const char* text, size_t length, int maxDepth) {
    const std::string_view s(text, length);
    int depth = 0;
    for (size_t at = s.find('<'); at != std::string_view::npos; at = s.find('<', at + 1)) {
        const std::string_view tag = s.substr(at + 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        const std::string_view name = closing ? tag.substr(1) : tag;
        size_t nameLength = 0;
        if (name.substr(0, 5) == "array")
            nameLength = 5;
        else if (name.substr(0, 4) == "dict")
            nameLength = 4;
        else
            continue;
        // "<array>", "<array attr…>" but not "<arrayx>".
        if (name.size() > nameLength) {
            const char next = name[nameLength];
            if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\r' &&
                next != '\n')
                continue;
        }
        if (closing) {
            --depth;
            continue;
        }
        const size_t end = s.find('>', at);
        if (end != std::string_view::npos && s[end - 1] == '/') continue;  // <array/>
        if (++depth > maxDepth) return false;
    }
    return true;
}

namespace {

struct BinaryPlist {
    const uint8_t* bytes;
    size_t length;
    size_t offsetSize, refSize;
    uint64_t objects, top, tableOffset;

    static uint64_t readInt(const uint8_t* p, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // The offset of object i, or 0 when it lies outside the data.
    size_t offsetOf(uint64_t i) const {
        const uint64_t at = tableOffset + i * offsetSize;
        if (at + offsetSize > length - 32) return 0;
        const uint64_t off = readInt(bytes + at, offsetSize);
        return off >= 8 && off < length - 32 ? static_cast<size_t>(off) : 0;
    }

    // The references of a container object; false when it is not one or
    // cannot be read.
    bool children(uint64_t i, std::vector<uint64_t>& out) const {
        out.clear();
        const size_t off = offsetOf(i);
        if (!off) return false;
        const uint8_t marker = bytes[off];
        const uint8_t kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return false;
        uint64_t count = marker & 0x0F;
        size_t at = off + 1;
        if (count == 0x0F) {  // the count follows as an integer object
            if (at >= length || (bytes[at] >> 4) != 0x1) return false;
            const size_t n = size_t{1} << (bytes[at] & 0x0F);
            if (n > 8 || at + 1 + n > length) return false;
            count = readInt(bytes + at + 1, n);
            at += 1 + n;
        }
        const uint64_t refs = kind == 0xD ? count * 2 : count;
        if (count > length || at + refs * refSize > length - 32) return false;
        // Only the values of a dictionary nest; its keys are strings.
        const uint64_t first = kind == 0xD ? count : 0;
        for (uint64_t r = first; r < refs; ++r)
            out.push_back(readInt(bytes + at + r * refSize, refSize));
        return true;
    }
};

}  // namespace

bool binaryPlistWithinLimits(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes) {
    if (length < 8 + 32) return true;
    const uint8_t* trailer = bytes + length - 32;
    BinaryPlist p{bytes,
                  length,
                  trailer[6],
                  trailer[7],
                  BinaryPlist::readInt(trailer + 8, 8),
                  BinaryPlist::readInt(trailer + 16, 8),
                  BinaryPlist::readInt(trailer + 24, 8)};
    if (p.offsetSize < 1 || p.offsetSize > 8 || p.refSize < 1 || p.refSize > 8 ||
        p.top >= p.objects || p.objects > length || p.tableOffset >= length)
        return true;
    // The longest chain of containers from the top object, each object
    // measured once: lists share objects, and walking every path could take
    // exponential time. kUnseen / kWalking / the containers at and below it.
    constexpr int kUnseen = -2, kWalking = -1;
    std::vector<int> below(static_cast<size_t>(p.objects), kUnseen);
    // The nodes an object becomes once every reference is a copy, as libplist
    // makes them: a list of a few hundred bytes whose arrays each name the
    // next one twice would otherwise expand to 2^n nodes.
    std::vector<uint64_t> nodes(static_cast<size_t>(p.objects), 1);
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> kids;
        size_t next = 0;
        int deepest = 0;     // containers below, deepest child so far
        uint64_t nodes = 1;  // itself and its children so far
    };
    std::vector<Frame> stack;
    auto enter = [&](uint64_t i) {
        Frame f{i, {}};
        if (!p.children(i, f.kids)) {
            below[i] = 0;  // a leaf, or unreadable: libplist judges it
            return true;
        }
        below[i] = kWalking;
        stack.push_back(std::move(f));
        return static_cast<int>(stack.size()) <= maxDepth;
    };
    if (!enter(p.top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.kids.size()) {
            const int d = f.deepest + 1;
            const uint64_t n = f.nodes;
            below[f.index] = d;
            nodes[f.index] = n;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().deepest = std::max(stack.back().deepest, d);
                if ((stack.back().nodes += n) > maxNodes) return false;
            }
            continue;
        }
        const uint64_t kid = f.kids[f.next++];
        if (kid >= p.objects) return true;         // a bad reference: libplist refuses it
        if (below[kid] == kWalking) return false;  // a cycle nests without end
        if (below[kid] >= 0) {
            f.deepest = std::max(f.deepest, below[kid]);
            if ((f.nodes += nodes[kid]) > maxNodes) return false;
            if (static_cast<int>(stack.size()) + below[kid] > maxDepth) return false;
            continue;
        }
        if (!enter(kid)) return false;
    }
    return true;
}

}  // namespace platform::detail
