// Text view editing: one typed character in the middle of a 5,000-character
// text, the way a person types into a long draft: the delegate is asked and
// told, the text is laid out again (content size), the view is laid out,
// and the height the text needs is measured for the input bar. The text is
// put back after each round, outside the timing, so every round edits the
// same text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Testing/Harness.h"
#include "UIKit/UITextView.h"

namespace {

void ensureEnvironment() {
    // The pinned fonts, as in the tests: the figure must not depend on the
    // machine's fonts.
    ::setenv("PHONECLIENT_RESOURCES", PC_SOURCE_DIR "/resources", 0);
    static platform::testing::Harness harness;
}

class CountingDelegate : public UITextViewDelegate {
  public:
    std::optional<bool> shouldChangeTextInRange(UITextView&, NSRange, const std::string&) override {
        ++asked;
        return true;
    }
    void textViewDidChangeSelection(UITextView&) override { ++selections; }
    void textViewDidChange(UITextView&) override { ++changes; }
    int asked = 0, selections = 0, changes = 0;
};

// Sentences of mixed Latin and CJK words with a paragraph break now and then.
std::string draft(size_t characters) {
    const std::string words[] = {"hello ", "message ", "你好 ", "tomorrow ", "meeting ", "好的 "};
    std::string out;
    size_t count = 0, i = 0;
    while (count < characters) {
        const std::string& w = words[i++ % 6];
        out += w;
        count += utf16Length(w);
        if (i % 40 == 0 && count < characters) {
            out += "\n";
            ++count;
        }
    }
    return utf16SubstringToIndex(out, characters);
}

void BM_TextViewInsertRoundTrip(benchmark::State& state) {
    ensureEnvironment();
    auto view = alloc<UITextView>();
    view->initWithFrame(CGRectMake(0, 0, 375, 200));
    view->setFont(UIFont::systemFontOfSize(16));
    auto delegate = std::make_shared<CountingDelegate>();
    view->setDelegate(delegate);
    const std::string text = draft(static_cast<size_t>(state.range(0)));
    view->setText(text);
    const uint64_t middle = utf16Length(text) / 2;
    CGFloat height = 0;
    for (auto _ : state) {
        view->setSelectedRange(NSMakeRange(middle, 0));
        view->insertText("x");
        view->layoutIfNeeded();
        height = view->sizeThatFits(CGSizeMake(375, 0)).height;
        benchmark::DoNotOptimize(height);
        state.PauseTiming();
        view->deleteBackward();
        state.ResumeTiming();
    }
    state.counters["height"] = height;
    if (delegate->changes == 0) state.SkipWithError("the delegate heard no change");
}
BENCHMARK(BM_TextViewInsertRoundTrip)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
