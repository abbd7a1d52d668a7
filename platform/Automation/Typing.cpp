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
    return dynamic_cast<UIKeyInput*>(responder.get());
}

}  // namespace

std::vector<std::string> graphemes(const std::string& utf8) {
    std::vector<std::string> out;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        if (!utf8.empty()) out.push_back(utf8);
        return out;
    }
    it->setText(text);
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
         start = end, end = it->next()) {
        std::string piece;
        text.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

bool typeText(const std::string& utf8) {
    if (!keyInput()) return false;
    for (const auto& g : graphemes(utf8)) {
        // A key can move the focus (return in a form): each goes to
        // whoever is first responder when it is pressed.
        UIKeyInput* input = keyInput();
        if (!input) return false;
        input->insertText(g);
        runPending();
    }
    return true;
}

bool pressReturn() {
    UIKeyInput* input = keyInput();
    if (!input) return false;
    input->insertText("\n");
    runPending();
    return true;
}

bool deleteBackward(int n) {
    if (!keyInput()) return false;
    for (int i = 0; i < n; ++i) {
        UIKeyInput* input = keyInput();
        if (!input) return false;
        input->deleteBackward();
        runPending();
    }
    return true;
}

bool paste(const std::string& text) {
    UIKeyInput* input = keyInput();
    if (!input) return false;
    auto board = UIPasteboard::generalPasteboard();
    board->setString(text);
    if (auto held = board->string(); held && !held->empty()) input->insertText(*held);
    runPending();
    return true;
}

}  // namespace automation
