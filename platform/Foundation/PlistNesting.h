#pragma once
// How deep a property list nests, found before libplist parses it: libplist
// recurses once per level while reading and freeing, so a list nested a few
// hundred thousand levels deep would exhaust the stack.
#include <cstddef>
#include <cstdint>

namespace platform::detail {

// Whether the XML property list text nests <array> and <dict> elements no
// deeper than maxDepth. Counts tags, so it may overcount (a tag inside a
// comment) but never undercounts.
bool xmlPlistNestingWithin(const char* text, size_t length, int maxDepth);

// Whether the binary property list's object graph, walked from its top
// object, nests arrays, sets and dictionaries no deeper than maxDepth and
// expands to no more than maxNodes values (libplist copies an object for
// every reference to it). A list too damaged to walk (bad trailer, offsets or
// references) passes: libplist refuses it on its own. A cycle does not pass.
bool binaryPlistWithinLimits(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes);

}  // namespace platform::detail
