/*
 * Maps a selection across one text replacement by testing the cases in order.
 */
#include "Kits/RichText/RichTextParser.h"

NSRange RichTextSelectionAfterReplacement(NSRange replaced, uint64_t newLength, NSRange selection) {
    const uint64_t r = replaced.location, n = replaced.length, m = newLength;
    const uint64_t s = selection.location, l = selection.length;
    if (m == n || r >= s + l) return selection;
    // With {2, 4} replaced by 1 unit, a caret at 6 moves to 3.
    if (s >= r + n) return NSMakeRange(s + m - n, l);
    if (r == s && n == l) return NSMakeRange(s, m);
    if ((r == s && n < l) || (r + n == s + l && n < l)) return NSMakeRange(s, l + m - n);
    return NSMakeRange(r + m, 0);
}
