// The plan bubble: its content size from the entries and the description,
// the grid's rows, the rate line, the hostile bodies, and a picture.
#include <cairo.h>

#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "modules/plans/Screens/Plan/KBChatPlanMessageView.h"
#include "modules/plans/Screens/Plan/KBSignTextView.h"
#include "modules/plans/Screens/ZVPlansScreens.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// A tolerant golden of the whole window at scale 1.
void expectWindowGolden(const Ref<UIWindow>& window, const char* name) {
    // Glyph shapes depend on the fonts, so without the pinned ones the comparison is left out and
    // the caller's other checks still run.
    if (!rendertest::pinnedFontsPresent()) return;
    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), name);
}

// The prize code picks the result text: "1" gives 中, "0" gives 不中 and "2" gives 等待. Mode "1" makes
// a two-line row and "0" a one-line row. A null mode leaves the key out, which the grid test
// expects to lay out as one line.
JsonValue entry(const char* mode, const char* prize = "1", const char* prediction = "1 3 5") {
    JsonValue e{{"isPrize", prize},
                {"issue", "20261217057"},
                {"predictionResult", prediction},
                {"playType", "定位胆"}};
    if (mode) e["cardDisplayMode"] = mode;
    return e;
}

// The body as the service writes it: the lists as texts of lists of texts.
std::string body(std::vector<JsonValue> entries, std::optional<std::string> description,
                 std::vector<const char*> lotteries = {"北京赛车", "重庆时时彩"}) {
    // The two lists are encoded twice. An entry is dumped to a text, the array of those texts is
    // dumped again, and the result is stored as a string in the outer object, so a reader has to
    // parse at both levels.
    JsonValue history = JsonValue::array(), bets = JsonValue::array();
    for (const JsonValue& e : entries) history.push_back(e.dump());
    for (const char* name : lotteries) bets.push_back(JsonValue{{"lotteryName", name}}.dump());
    JsonValue b{{"playId", "P1"},       {"playName", "稳中求胜"}, {"totalWinRate", "68"},
                {"todayWinRate", "75"}, {"betPlay", bets.dump()}, {"playHistory", history.dump()}};
    // With nullopt the key is absent from the body, which is a different input from an empty
    // description.
    if (description) b["describePlay"] = *description;
    return b.dump();
}

class PlanBubbleTest : public vctest::ControllersTest {
  public:
    // Builds the view directly, without the message registry, so tests that use it do not depend
    // on an installed type.
    Ref<KBChatPlanMessageView> bubble(const std::string& text) {
        auto v = alloc<KBChatPlanMessageView>();
        v->init();
        v->fillWithBody(text);
        return v;
    }
};

// The expected heights add up from parts: 170 for one two-line entry, 56 for each further entry,
// 28 for the two-line description, and 30 less when the last entry is one-line. Thus 170 + 2 × 56
// + 28 = 310, and 310 - 30 = 280. The modes of the earlier entries do not matter: the second case
// has two-line ones there.
TEST_F(PlanBubbleTest, ContentSizeFollowsTheEntriesAndTheDescription) {
    const std::string twoLines = "每期只跟三码定位胆\n连错两期后暂停一期";
    // The parentheses matter: they ask for four copies of the entry, where braces would make a
    // list of the two arguments.
    std::vector<JsonValue> five(4, entry("0"));
    five.push_back(entry("1"));
    std::vector<JsonValue> many(5000, entry("0"));
    many.push_back(entry("1"));
    struct Case {
        const char* name;
        std::string text;
        CGFloat height;
    } cases[] = {
        {"three, last two-line, two-line text",
         body({entry("0"), entry("0"), entry("1")}, twoLines), 310},
        {"three, last one-line", body({entry("1"), entry("1"), entry("0")}, twoLines), 280},
        {"one entry, no text", body({entry("1")}, std::nullopt), 170},
        {"five, last two-line", body(five, std::nullopt), 224 + 170},
        {"capped at twenty entries", body(many, std::nullopt), 19 * 56 + 170},
        {"not JSON", "plan{", 170},
        {"no betPlay", R"({"playHistory": "[]"})", 170},
        {"object as playName", R"({"betPlay": "[]", "playHistory": "[]", "playName": {}})", 170},
    };
    for (const Case& c : cases) {
        auto v = bubble(c.text);
        EXPECT_EQ(v->contentSize().width, 250) << c.name;
        EXPECT_EQ(v->contentSize().height, c.height) << c.name;
    }
}

TEST_F(PlanBubbleTest, FillsTitleRatesGridAndBand) {
    auto v = bubble(
        body({entry("0", "1"), entry(nullptr, "2"), entry("1", "0", "3  5"), entry("0")}, "说明"));
    // The body names two lotteries, and the title is the second of them.
    EXPECT_EQ(v->titleLabel->text(), "重庆时时彩");
    EXPECT_EQ(v->desTitleLabel->attributedText()->string(), "命中率68% 今日胜率75%");
    EXPECT_EQ(v->rihtTextView->text(), "稳中求胜");
    const auto& r0 = v->contentView->row(0);
    EXPECT_EQ(r0.issue->text(), "20261217057期");
    EXPECT_EQ(r0.result->text(), "中");
    EXPECT_EQ(v->contentView->row(1).result->text(), "等待");
    // The prediction "3  5" holds two spaces. Split at single spaces it gives "3", "" and "5",
    // hence three play types, while the forecast keeps the text as it was sent.
    const auto& r2 = v->contentView->row(2);
    EXPECT_EQ(r2.result->text(), "不中");
    EXPECT_EQ(r2.play->text(), "定位胆 定位胆 定位胆") << "one per item, the empty one too";
    EXPECT_EQ(r2.forecast->text(), "3  5");
    // The forecast line is the 15 points by which a two-line row (51) exceeds a one-line one (36).
    // In a one-line row its height is 0.
    EXPECT_EQ(r2.forecast->frame().size.height, 15);
    // Rows: 5, then 36 below a one-line row, 51 below a two-line one.
    EXPECT_EQ(v->contentView->row(1).issue->frame().origin.y, 5 + 36);
    EXPECT_EQ(r2.issue->frame().origin.y, 5 + 36 + 36);
    EXPECT_EQ(v->contentView->row(0).forecast->frame().size.height, 0);

    // An unreadable body still fills the rate line, with "--" in place of both numbers.
    auto empty = bubble("not json");
    EXPECT_EQ(empty->titleLabel->text(), "");
    EXPECT_EQ(empty->desTitleLabel->attributedText()->string(), "命中率--% 今日胜率--%");
    EXPECT_EQ(empty->contentView->row(0).issue->text(), "");
}

TEST_F(PlanBubbleTest, RegisteredForPlanMessagesAndDrawn) {
    ZVPlansScreens::install();
    // The view is requested by type number, as the chat would do it, and the cast proves which
    // class was registered.
    auto made = KBChatReuseMessageView::messageViewWithMessageType(110);
    auto v = std::dynamic_pointer_cast<KBChatPlanMessageView>(made);
    ASSERT_TRUE(v);
    // The registry is static and outlives the test, so the entry is cleared here. The loop below
    // builds its bubbles directly and does not need it.
    KBChatReuseMessageView::registerMessageView(110, nullptr);
    // The last text is wrapped in std::string so that the three pairs deduce the same type, which
    // the braced list requires.
    for (auto [name, text] :
         {std::pair{"plan_two_line.png",
                    body({entry("0"), entry("0", "0"), entry("1", "2")},
                         "每期只跟三码定位胆，稳字当头\n连错两期后暂停一期，倍投不超过三次")},
          std::pair{"plan_one_line.png",
                    body({entry("0", "0"), entry("0")}, std::nullopt, {"幸运飞艇"})},
          std::pair{"plan_empty.png", std::string("not json")}}) {
        v = bubble(text);
        v->setFrame(CGRectMake(20, 80, v->contentSize().width, v->contentSize().height));
        // The grey holder covers the window, so a picture shows one bubble on a plain ground. It
        // is removed at the end of the pass, after the golden has been taken.
        auto holder = alloc<UIView>();
        holder->initWithFrame(window->bounds());
        holder->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
        holder->addSubview(v);
        window->addSubview(holder);
        window->layoutIfNeeded();
        EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath(name)));
        if (std::string(name) == "plan_two_line.png")
            expectWindowGolden(window, "plans/plan-bubble.png");
        holder->removeFromSuperview();
    }
}

}  // namespace

// The corner band: a red strip along the top-right corner (direction 1) or
// the top-left one (any other), its white text turned along it. Read back
// from the drawn pixels at scale 1 over a black ground.
TEST_F(PlanBubbleTest, CornerBandDrawsAlongItsCornerInBothDirections) {
    struct Pixel {
        int x, y;
    };
    // The sample points lie well inside or outside the strip, away from its blended edges. For
    // direction 1, (50, 30) is inside because 15 < 30 < 50, and (60, 5) is outside because 5 < 25.
    struct Case {
        int64_t direction;
        std::vector<Pixel> band, outside;
        bool (*alongBand)(double x, double y);  // the text's centre is on the strip
    } cases[] = {
        // Between y = x - 35 and the diagonal y = x.
        {1,
         {{50, 30}, {65, 40}, {20, 10}},
         {{10, 50}, {60, 5}, {5, 60}},
         [](double x, double y) { return y < x && y > x - 35; }},
        // Between x + y = 35 and x + y = 70.
        {2,
         {{20, 30}, {40, 20}, {10, 50}},
         {{10, 10}, {60, 60}, {65, 30}},
         [](double x, double y) { return x + y > 35 && x + y < 70; }},
    };
    // The band's pixels (0xRRGGBB, row by row), drawn with `text`.
    const auto drawn = [](int64_t direction, const std::string& text) {
        auto band = alloc<KBSignTextView>();
        band->initWithFrame(CGRectMake(0, 0, 70, 70));
        band->setBackgroundColor(UIColor::blackColor());
        band->bgColor = UIColor::redColor();
        band->textColor = UIColor::whiteColor();
        band->textFont = 12;
        band->directionType = direction;
        band->setText(text);
        band->layoutIfNeeded();
        RenderOptions options;
        options.scale = 1;
        auto picture = Renderer::renderView(band, options);
        std::vector<uint32_t> pixels;
        // A failed render or a wrong picture size returns an empty or short list, which the
        // caller's size assertion catches before it indexes.
        if (!picture) return pixels;
        cairo_surface_t* surface = picture.get();
        // Cairo requires a flush before the pixel memory is read directly, or pending drawing may
        // be missing from it.
        cairo_surface_flush(surface);
        if (cairo_image_surface_get_width(surface) != 70 ||
            cairo_image_surface_get_height(surface) != 70)
            return pixels;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // The stride is in bytes and may be larger than 70 × 4, so rows are stepped by it and not
        // by the width.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x)
                pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) &
                                 0xFFFFFFu);
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // An empty text leaves the bare strip, so the colour checks cannot hit a glyph.
        const auto strip = drawn(c.direction, "");
        ASSERT_EQ(strip.size(), 70u * 70u);
        for (const Pixel& p : c.band)
            EXPECT_EQ(strip[p.y * 70 + p.x], 0xFF0000u) << p.x << "," << p.y;
        for (const Pixel& p : c.outside) EXPECT_EQ(strip[p.y * 70 + p.x], 0u) << p.x << "," << p.y;
        // With a text, its light pixels sit on the strip.
        const auto named = drawn(c.direction, "稳中求胜");
        ASSERT_EQ(named.size(), 70u * 70u);
        double sx = 0, sy = 0;
        int light = 0;
        // Green tells the text from the rest: it is 0 in both the red strip and the black ground,
        // and 0xFF in white. The 0x80 threshold keeps pixels that are more than about half covered
        // by a glyph, and their mean position is the text's centre.
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 70; ++x)
                if (((named[y * 70 + x] >> 8) & 0xFF) > 0x80) sx += x, sy += y, ++light;
        // This has to stop the test, since the mean below divides by the count.
        ASSERT_GT(light, 10) << "the text was drawn";
        EXPECT_TRUE(c.alongBand(sx / light, sy / light)) << sx / light << "," << sy / light;
    }
}

// A bubble is reused by the chat for the next plan message: rows the new
// plan leaves empty, or a body that cannot be read, show nothing of the
// previous plan.
TEST_F(PlanBubbleTest, AReusedBubbleKeepsNothingOfThePreviousPlan) {
    struct Case {
        const char* name;
        std::string next;
        size_t filledRows;
    } cases[] = {{"not json", "not json", 0},
                 {"one entry", body({entry("0", "0")}, std::nullopt), 1},
                 {"two entries, one-line", body({entry("0"), entry(nullptr, "2")}, std::nullopt), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first plan fills three two-line rows, so there is issue, result and forecast text in
        // each row that could be left behind.
        auto v = bubble(body({entry("1"), entry("1", "0"), entry("1", "2")}, std::nullopt));
        ASSERT_EQ(v->contentView->row(2).forecast->text(), "1 3 5");
        v->fillWithBody(c.next);
        for (size_t r = 0; r < KBChatContentView::kRows; ++r) {
            const auto& row = v->contentView->row(r);
            EXPECT_EQ(row.issue->text().empty(), r >= c.filledRows) << r;
            EXPECT_EQ(row.result->text().empty(), r >= c.filledRows) << r;
            // The next plans have one-line entries or none, so the forecast must be blank and flat
            // even in the rows they do fill.
            EXPECT_EQ(row.forecast->text(), "") << r;
            EXPECT_EQ(row.forecast->frame().size.height, 0) << r;
        }
    }
}
