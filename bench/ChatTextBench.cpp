// The chat's text where a user would feel it: the emoji table made at
// launch from the app's own emotion.json (every emoji drawn once); a
// 2,000-character message with 50 emoji keys and 5 links parsed and laid out
// in the bubble's box for the row's size; a keystroke in the input bar
// holding 2,000 characters; the first opening of the emoji panel; and a
// 64 KiB text that is one word, parsed and laid out in the bubble.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Foundation/NSStringUtil.h"
#include "Kits/RichText/RichTextLayout.h"
#include "Kits/RichText/RichTextLinePositionModifier.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjExpressionItemCell.h"
#include "Testing/Harness.h"
#include "UIKit/Text/UIFont.h"

namespace {

void ensureEnvironment() {
    // The pinned fonts and the app's emoji table, as the app has them.
    ::setenv("PHONECLIENT_RESOURCES", PC_SOURCE_DIR "/resources", 0);
    static platform::testing::Harness harness;
}

std::string emotionFile() {
    std::ifstream in(PC_SOURCE_DIR "/resources/emotion.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 2,000 UTF-16 units of mixed CJK and Latin words with 50 keys of the
// table and 5 links spread through it.
std::string message() {
    const auto& emoji = KBChatExpressionManager::sharedManager()->qqEmotions();
    const std::string words[] = {"今天", "hello ", "一起去", "meeting ", "好的，", "tomorrow "};
    std::string out;
    size_t i = 0;
    int keys = 0, links = 0;
    while (utf16Length(out) < 1960) {
        out += words[i % 6];
        ++i;
        if (i % 7 == 0 && keys < 50) out += *emoji[static_cast<size_t>(keys++) % emoji.size()]->key;
        if (i % 60 == 0 && links < 5)
            out += " https://example.com/p?id=" + std::to_string(links++) + " ";
    }
    while (keys < 50) out += *emoji[static_cast<size_t>(keys++) % emoji.size()]->key;
    return utf16SubstringToIndex(out, 2000);
}

RichTextContainer bubble() {
    // Text at most 0.7 of the screen less the bubble's 36 of padding.
    RichTextContainer c;
    c.size = CGSizeMake(375 * 0.7 - 36, CGFLOAT_MAX);
    c.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    return c;
}

void BM_EmojiTableAtLaunch(benchmark::State& state) {
    ensureEnvironment();
    size_t count = 0;
    for (auto _ : state) {
        auto table = KBChatExpressionManager::tableFromData(emotionFile());
        count = table->qqEmotions().size();
        benchmark::DoNotOptimize(table->qqMapper().size());
    }
    state.counters["emoji"] = static_cast<double>(count);
}
BENCHMARK(BM_EmojiTableAtLaunch)->Unit(benchmark::kMillisecond);

void BM_ParseAndSizeLongMessage(benchmark::State& state) {
    ensureEnvironment();
    auto parser = KBChatTextParser::messageParser();
    const std::string content = message();
    const RichTextContainer box = bubble();
    size_t rows = 0, images = 0;
    for (auto _ : state) {
        NSMutableAttributedString text(content,
                                       {{NSFontAttributeName, UIFont::systemFontOfSize(16)}});
        parser->parseText(text, nullptr);
        auto layout = RichTextLayout::layoutWithContainer(box, text);
        rows = layout->rowCount();
        images = layout->attachments().size();
        benchmark::DoNotOptimize(layout->textBoundingSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["emoji"] = static_cast<double>(images);
}
BENCHMARK(BM_ParseAndSizeLongMessage)->Unit(benchmark::kMillisecond);

// A pushed text of 64 KiB that is one word: parsed and laid out in the
// bubble, where it wraps by characters over thousands of rows.
void BM_ParseAndSizeUnbrokenText(benchmark::State& state) {
    ensureEnvironment();
    auto parser = KBChatTextParser::messageParser();
    const std::string content(64 * 1024, 'x');
    const RichTextContainer box = bubble();
    size_t rows = 0;
    for (auto _ : state) {
        NSMutableAttributedString text(content,
                                       {{NSFontAttributeName, UIFont::systemFontOfSize(16)}});
        parser->parseText(text, nullptr);
        auto layout = RichTextLayout::layoutWithContainer(box, text);
        rows = layout->rowCount();
        benchmark::DoNotOptimize(layout->textBoundingSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ParseAndSizeUnbrokenText)->Unit(benchmark::kMillisecond);

// The parse alone, to tell it from the layout.
void BM_ParseLongMessage(benchmark::State& state) {
    ensureEnvironment();
    auto parser = KBChatTextParser::messageParser();
    const std::string content = message();
    for (auto _ : state) {
        NSMutableAttributedString text(content,
                                       {{NSFontAttributeName, UIFont::systemFontOfSize(16)}});
        benchmark::DoNotOptimize(parser->parseText(text, nullptr));
    }
}
BENCHMARK(BM_ParseLongMessage)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInLongInput(benchmark::State& state) {
    ensureEnvironment();
    auto bar = alloc<KBChatBar>();
    bar->initWithFrame(CGRectMake(0, 0, 375, KBChatBar::kMaxHeight));
    bar->layoutIfNeeded();
    bar->textView()->setText(message());
    for (auto _ : state) {
        // One character typed and taken back: two keystrokes, each parsed
        // over the whole text and sized for the bar.
        bar->textView()->insertText("好");
        benchmark::DoNotOptimize(bar->fittingHeight());
        bar->textView()->deleteBackward();
        benchmark::DoNotOptimize(bar->fittingHeight());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeystrokeInLongInput)->Unit(benchmark::kMillisecond);

void BM_FirstEmojiPanel(benchmark::State& state) {
    ensureEnvironment();
    KBChatExpressionManager::sharedManager();
    size_t emoji = 0;
    for (auto _ : state) {
        // Built, laid out, and its first page's grid filled with cells.
        auto panel = alloc<KBChatExpressionView>();
        panel->initWithFrame(CGRectMake(0, 0, 375, 215));
        panel->layoutIfNeeded();
        auto pages = panel->emjListView()->collectionView();
        pages->layoutIfNeeded();
        emoji = 0;
        for (const auto& cell : pages->visibleCells()) {
            cell->layoutIfNeeded();
            if (auto page = std::dynamic_pointer_cast<KBEmjExpressionItemCell>(cell)) {
                page->collectionView()->layoutIfNeeded();
                emoji += page->collectionView()->visibleCells().size();
            }
        }
    }
    state.counters["emoji"] = static_cast<double>(emoji);
}
BENCHMARK(BM_FirstEmojiPanel)->Unit(benchmark::kMillisecond);

}  // namespace
