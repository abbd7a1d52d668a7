#pragma once
// What turns plain text into rich text in place (emoji codes into inline
// images, links into highlights). A text view runs its parser after every
// change of its text, handing it the selection to keep in step; a label runs
// its parser before it lays the text out.
#include "Core/NSObject.h"
#include "Foundation/NSAttributedString.h"

class RichTextParser {
  public:
    virtual ~RichTextParser() = default;
    // Changes `text` in place; true when its characters changed. A non-null
    // `selectedRange` is moved along with the characters it was on.
    virtual bool parseText(NSMutableAttributedString& text, NSRange* selectedRange) = 0;
};

// Where the selection `selection` goes when the characters of `replaced`
// become `newLength` others, first rule that applies:
//  1. same length, or the change lies after the selection: unchanged;
//  2. the selection lies after the change: moved by the difference;
//  3. the change is the selection: it covers the new characters;
//  4. the change shares an edge with a longer selection: it grows or shrinks
//     by the difference;
//  5. otherwise (the caret was inside the change): an empty selection right
//     after the new characters.
NSRange RichTextSelectionAfterReplacement(NSRange replaced, uint64_t newLength, NSRange selection);
