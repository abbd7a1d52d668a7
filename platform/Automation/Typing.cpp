/*
 * Delivers text, backspaces and pastes to whatever first responder accepts key input. The public
 * calls are thin wrappers around three helpers, whose `pump` flag is the difference between the
 * plain calls and those ending in InTurn. Typed text is first split into grapheme clusters by ICU
 * and then inserted cluster by cluster.
 */
#include "Automation/Typing.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "Automation/ClockPump.h"
#include "Core/MainThreadChecker.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIResponder.h"

namespace automation {
namespace {

UIKeyInput* keyInput() {
    // Keys go where the UI lives.
    if (PF_REQUIRE_MAIN("automation.type")) return nullptr;
    auto responder = UIResponder::currentFirstResponder();
    // The cast gives null both when there is no first responder and when it takes no keys. The
    // pointer holds no reference, so it is for immediate use only.
    return dynamic_cast<UIKeyInput*>(responder.get());
}

}  // namespace

std::vector<std::string> graphemes(const std::string& utf8) {
    std::vector<std::string> out;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the whole text becomes one piece, so it still arrives, though in a
    // single insertion.
    if (U_FAILURE(status) || !it) {
        if (!utf8.empty()) out.push_back(utf8);
        return out;
    }
    it->setText(text);
    // Boundaries are UTF-16 offsets into `text`, so pieces are cut from it and not from `utf8`. An
    // "e" with a combining accent spans 0 to 2 and stays one piece; an empty text yields no
    // pieces.
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
         start = end, end = it->next()) {
        std::string piece;
        text.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

namespace {

// `pump`: run the main queue after each key, as the keyboard's keys come
// one turn apart.
bool type(const std::string& utf8, bool pump) {
    // Asked before the loop so that an empty text also answers false when nothing can take keys.
    if (!keyInput()) return false;
    for (const auto& g : graphemes(utf8)) {
        // A key can move the focus (return in a form): each goes to
        // whoever is first responder when it is pressed.
        UIKeyInput* input = keyInput();
        // Focus can be lost half way: the answer is then false, but the clusters inserted before
        // stay.
        if (!input) return false;
        input->insertText(g);
        if (pump) runPending();
    }
    return true;
}

bool backspaces(int n, bool pump) {
    if (!keyInput()) return false;
    // Zero or a negative `n` deletes nothing and still answers true.
    for (int i = 0; i < n; ++i) {
        UIKeyInput* input = keyInput();
        if (!input) return false;
        input->deleteBackward();
        if (pump) runPending();
    }
    return true;
}

bool pasteText(const std::string& text, bool pump) {
    UIKeyInput* input = keyInput();
    if (!input) return false;
    auto board = UIPasteboard::generalPasteboard();
    board->setString(text);
    // When the pasteboard gives back nothing or an empty string, no insertion is made, yet the
    // call answers true.
    if (auto held = board->string(); held && !held->empty()) input->insertText(*held);
    if (pump) runPending();
    return true;
}

}  // namespace

bool typeText(const std::string& utf8) {
    return type(utf8, true);
}

bool pressReturn() {
    return type("\n", true);
}

bool deleteBackward(int n) {
    return backspaces(n, true);
}

bool paste(const std::string& text) {
    return pasteText(text, true);
}

bool typeTextInTurn(const std::string& utf8) {
    return type(utf8, false);
}

bool pressReturnInTurn() {
    return type("\n", false);
}

bool deleteBackwardInTurn() {
    return backspaces(1, false);
}

bool pasteInTurn(const std::string& text) {
    return pasteText(text, false);
}

}  // namespace automation
