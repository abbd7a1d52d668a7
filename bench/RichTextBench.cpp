// A chat text message of 500 characters with 20 emoji codes, as the message
// list meets it: parsed (codes into inline images, links marked) and laid
// out in the bubble's 226.5-point box with lines 26 high, for the row's
// size; and the layout alone, for a text parsed before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Kits/RichText/RichTextLayout.h"
#include "Testing/Harness.h"
#include "platform/Kits/RichText/ChatLikeParser.h"  // the tests' chat-like parser

namespace {

void ensureEnvironment() {
    // The pinned fonts, as in the tests: the figure must not depend on the
    // machine's fonts.
    ::setenv("PHONECLIENT_RESOURCES", PC_SOURCE_DIR "/resources", 0);
    static platform::testing::Harness harness;
}

UIImageRef solidImage(uint32_t argb) {
    std::vector<uint32_t> pixels(48 * 48, argb);
    return UIImage::imageWithCGImage(
        CGImage::create(48, 48, std::move(pixels), platform::detail::PixelLayout::ARGB32), 2);
}

// 500 UTF-16 units: mixed CJK and Latin words, a link, and 20 codes spread
// through it.
std::string message() {
    const std::string words[] = {"今天", "hello ", "一起去", "meeting ", "好的，", "tomorrow "};
    std::string out = "see https://example.com/plan?id=42 ";
    size_t i = 0;
    int codes = 0;
    while (utf16Length(out) < 500) {
        out += words[i % 6];
        if (++i % 3 == 0 && codes < 20) {
            out += codes % 2 ? "[大哭]" : "[微笑]";
            ++codes;
        }
    }
    return utf16SubstringToIndex(out, 500);
}

std::shared_ptr<richtexttest::ChatLikeParser> makeParser() {
    auto p = std::make_shared<richtexttest::ChatLikeParser>();
    p->emoji = {{"[微笑]", solidImage(0xFFFFCC00)}, {"[大哭]", solidImage(0xFF5AAAFF)}};
    return p;
}

RichTextContainer bubble() {
    RichTextContainer c;
    c.size = CGSizeMake(226.5, CGFLOAT_MAX);
    c.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    return c;
}

NSMutableAttributedString parsed(richtexttest::ChatLikeParser& parser, const std::string& content) {
    NSMutableAttributedString text(content);
    parser.parseText(text, nullptr);
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16),
                      NSMakeRange(0, text.length()));
    return text;
}

void BM_ParseAndLayoutChatMessage(benchmark::State& state) {
    ensureEnvironment();
    auto parser = makeParser();
    const std::string content = message();
    const RichTextContainer box = bubble();
    size_t rows = 0, images = 0;
    for (auto _ : state) {
        auto layout = RichTextLayout::layoutWithContainer(box, parsed(*parser, content));
        rows = layout->rowCount();
        images = layout->attachments().size();
        benchmark::DoNotOptimize(layout->textBoundingSize());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["emoji"] = static_cast<double>(images);
}
BENCHMARK(BM_ParseAndLayoutChatMessage)->Unit(benchmark::kMillisecond);

void BM_LayoutParsedChatMessage(benchmark::State& state) {
    ensureEnvironment();
    auto parser = makeParser();
    const NSMutableAttributedString text = parsed(*parser, message());
    const RichTextContainer box = bubble();
    for (auto _ : state) {
        auto layout = RichTextLayout::layoutWithContainer(box, text);
        benchmark::DoNotOptimize(layout->rowCount());
    }
}
BENCHMARK(BM_LayoutParsedChatMessage)->Unit(benchmark::kMillisecond);

}  // namespace
