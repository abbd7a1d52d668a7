/*
 * Lays attributed text out with Pango and answers questions about the result in points and UTF-16
 * indexes. The constructors run build(), which gives the text to Pango, stacks the lines by its
 * own height rules and, if text must be cut, sets it again with an ellipsis and measures once
 * more. It leaves two parallel lists, the public line boxes and Pango's lines, which hit testing,
 * range boxes, attachment frames and drawing read by the same index. Code that calls Pango holds
 * the engine's lock, and queries on a moved-from layout return empty results.
 */
#include "CoreText/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "CoreText/PangoText.h"
#include "CoreText/TextEngine.h"
#include "UIKit/Text/NSTextAttachment.h"

using platform::detail::TextEngine;

namespace {
constexpr double kScale = PANGO_SCALE;

// Pango counts in 1/1024 of a unit, and a unit is a point here because the engine sets the font
// map to 72 dpi: 1536 becomes 1.5.
double points(int pangoUnits) {
    return pangoUnits / kScale;
}

// Strictly below the bound, so a size of exactly 1e6 already counts as unlimited. A limited width
// times 1024 stays under 1,024,000,000 and therefore fits the int that Pango takes.
bool limited(CGFloat v) {
    return v < kTextUnlimited;
}

// Modes that name no truncation also arrive here, when NSStringDrawingTruncatesLastVisibleLine
// asks for the cut; they get the ellipsis at the end.
PangoEllipsizeMode ellipsizeFor(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakMode::ByTruncatingHead:
            return PANGO_ELLIPSIZE_START;
        case NSLineBreakMode::ByTruncatingMiddle:
            return PANGO_ELLIPSIZE_MIDDLE;
        default:
            return PANGO_ELLIPSIZE_END;
    }
}

// Justified falls into the default: Pango takes justification as a separate setting, which build()
// turns on beside this one.
PangoAlignment pangoAlignment(NSTextAlignment a) {
    switch (a) {
        case NSTextAlignment::Center:
            return PANGO_ALIGN_CENTER;
        case NSTextAlignment::Right:
            return PANGO_ALIGN_RIGHT;
        default:
            return PANGO_ALIGN_LEFT;
    }
}

// The share of the free width that goes to the left of a line, for text build() aligns itself:
// with 40 points free, centred text moves by 20 and right-aligned text by 40.
double alignmentFactor(NSTextAlignment a) {
    switch (a) {
        case NSTextAlignment::Center:
            return 0.5;
        case NSTextAlignment::Right:
            return 1.0;
        default:
            return 0.0;
    }
}

bool isEllipsisRun(const PangoLayoutRun* run) {
    return run && run->item && (run->item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS);
}
}  // namespace

// The Pango side of a finished layout. The line pointers are borrowed from `layout` and hold no
// reference, so the layout's text, width or attributes must not change once build() has stored
// them.
struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    platform::detail::PangoText text;
    std::vector<platform::detail::AttachmentRun> attachments;
    CGRect used{};
    // Per visible line: Pango's line, and how far our x is from Pango's.
    std::vector<PangoLayoutLine*> pangoLines;
    // Added to x positions that Pango gives relative to the whole layout, as rectsForRange() does;
    // positions relative to a line are converted from the line's box instead.
    std::vector<double> shift;
    bool clip = false;
    double clipWidth = 0;  // text width plus padding on both sides

    ~Impl() {
        if (layout) {
            // Dropping the last reference frees Pango objects tied to the shared context, so it
            // needs the lock too. A layout can be destroyed on a different thread from the one
            // that built it.
            std::lock_guard lock(TextEngine::shared().lock());
            g_object_unref(layout);
        }
    }
};

TextLayout::TextLayout(const NSAttributedString& text, const TextLayoutOptions& options)
    : impl_(std::make_unique<Impl>()) {
    build(text, options);
}

TextLayout::TextLayout(std::string_view text, const NSAttributes& attributes,
                       const TextLayoutOptions& options)
    : impl_(std::make_unique<Impl>()) {
    build(NSAttributedString(text, attributes), options);
}

// Defaulted here and not in the header, because unique_ptr can only delete an Impl whose
// definition is known.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

namespace {
// One Pango line placed by our own line-height rules.
struct LineGeometry {
    // Borrowed from the layout; setting new text or a new width makes it stale.
    PangoLayoutLine* line;
    PangoRectangle logical;  // Pango's box in layout units
    double y, height, baseline;
};
}  // namespace

void TextLayout::build(const NSAttributedString& text, const TextLayoutOptions& opts) {
    auto& engine = TextEngine::shared();
    // Held for the whole build, since setting the text, measuring and reading runs all work on the
    // shared context. The mutex is recursive, so a caller that already holds it doesn't block
    // itself.
    std::lock_guard lock(engine.lock());
    Impl& d = *impl_;

    NSParagraphStyle style;
    if (text.length() > 0) {
        std::any v = text.attributeAtIndex(NSParagraphStyleAttributeName, 0);
        // The pointer form of any_cast gives null for a missing attribute, so the default style
        // stays in place.
        if (auto s = std::any_cast<NSParagraphStyle>(&v)) style = *s;
    }
    const NSLineBreakMode mode = opts.lineBreakMode.value_or(style.lineBreakMode);
    const NSTextAlignment alignment = opts.alignment.value_or(style.alignment);
    const bool oneLine = !(opts.options & NSStringDrawingUsesLineFragmentOrigin);
    const bool truncMode = mode == NSLineBreakMode::ByTruncatingHead ||
                           mode == NSLineBreakMode::ByTruncatingMiddle ||
                           mode == NSLineBreakMode::ByTruncatingTail;
    const bool truncating = truncMode || (opts.options & NSStringDrawingTruncatesLastVisibleLine);
    const bool clipping = mode == NSLineBreakMode::ByClipping;
    const double padding = std::max(0.0, opts.lineFragmentPadding);
    const bool widthLimited = limited(opts.size.width);
    // Padding wider than the box leaves a width of 0, not a negative one, which Pango would read
    // as "do not wrap".
    const double width = std::max(0.0, opts.size.width - 2 * padding);
    size_t maxLines = opts.numberOfLines > 0 ? static_cast<size_t>(opts.numberOfLines) : SIZE_MAX;
    if (oneLine) maxLines = 1;
    // A single line that will be truncated or clipped must stay unwrapped: wrapping would move the
    // excess to a second line, and the first would end at a word instead of at the edge.
    const bool noWrap = oneLine || !widthLimited || (maxLines == 1 && (truncating || clipping));

    double minHeight = std::max(0.0, style.minimumLineHeight);
    double maxHeight = std::max(0.0, style.maximumLineHeight);
    if (opts.fixedLineHeight) minHeight = maxHeight = std::max(0.0, *opts.fixedLineHeight);
    const double spacing = std::max(0.0, style.lineSpacing);
    const bool fontLeading = opts.options & NSStringDrawingUsesFontLeading;
    const UIFont font = opts.defaultFont.value_or(UIFont::systemFontOfSize(12));
    const std::u16string units = toUTF16(text.string());

    d.layout = pango_layout_new(engine.context());
    // Runs once for the plain text and again when truncating. The order matters: the attributes
    // are placed by byte offsets, so they need the d.text made just before, and the attachment
    // list is emptied so nothing from the first pass remains.
    auto setText = [&](bool truncate, uint64_t joinFrom) {
        d.text = platform::detail::makePangoText(units, truncate, joinFrom);
        d.attachments.clear();
        PangoAttrList* attrs =
            platform::detail::makeAttrList(text, d.text, font, opts.defaultColor, &d.attachments);
        pango_layout_set_text(d.layout, d.text.utf8.data(), static_cast<int>(d.text.utf8.size()));
        pango_layout_set_attributes(d.layout, attrs);
        // The layout keeps its own reference to the list, so this one is released.
        pango_attr_list_unref(attrs);
    };
    setText(false, 0);
    pango_layout_set_wrap(
        d.layout, mode == NSLineBreakMode::ByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(d.layout, noWrap ? -1 : static_cast<int>(width * kScale));
    pango_layout_set_alignment(d.layout, pangoAlignment(alignment));
    pango_layout_set_justify(d.layout, alignment == NSTextAlignment::Justified);

    // Leaves lines_ empty and the used box zero, which the query methods test for. Past this point
    // there is at least one line.
    if (units.empty()) return;

    // Line boxes: Pango's natural height (plus the fonts' leading when asked),
    // clamped to the paragraph's limits, with the descent kept at the bottom;
    // the spacing goes between lines.
    auto measure = [&] {
        std::vector<LineGeometry> out;
        double y = 0;
        PangoLayoutIter* it = pango_layout_get_iter(d.layout);
        do {
            LineGeometry g{pango_layout_iter_get_line_readonly(it), {}, 0, 0, 0};
            pango_layout_iter_get_line_extents(it, nullptr, &g.logical);
            // Distance from the baseline to the bottom of the box. It is kept while the height
            // changes: a 14-point box with 3 below, raised to 20, has its baseline at 17, so the
            // extra 6 points go above the text.
            const double below =
                points(g.logical.y + g.logical.height) - points(pango_layout_iter_get_baseline(it));
            double height = points(g.logical.height);
            if (fontLeading) {
                double leading = 0;
                for (GSList* r = g.line->runs; r; r = r->next) {
                    auto* run = static_cast<PangoLayoutRun*>(r->data);
                    if (!run->item->analysis.font) continue;
                    PangoFontMetrics* m = pango_font_get_metrics(run->item->analysis.font, nullptr);
                    // The largest leading among the line's runs counts. Starting from 0 keeps a
                    // font whose height is less than ascent plus descent from shrinking the line.
                    leading = std::max(leading, points(pango_font_metrics_get_height(m) -
                                                       pango_font_metrics_get_ascent(m) -
                                                       pango_font_metrics_get_descent(m)));
                    pango_font_metrics_unref(m);
                }
                height += leading;
            }
            if (minHeight > 0) height = std::max(height, minHeight);
            // Applied after the minimum, so the maximum wins when they conflict: minimum 20 and
            // maximum 16 give 16. Zero means no limit for either.
            if (maxHeight > 0) height = std::min(height, maxHeight);
            // The first line gets no spacing above it: heights of 14 with a spacing of 4 put the
            // lines at 0, 18 and 36.
            if (!out.empty()) y += spacing;
            g.y = y;
            g.height = height;
            g.baseline = y + height - below;
            y += height;
            out.push_back(g);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        return out;
    };
    std::vector<LineGeometry> geometry = measure();

    // Lines whose bottom is within the height, at least one.
    if ((opts.fitLinesToHeight || (opts.options & NSStringDrawingTruncatesLastVisibleLine)) &&
        limited(opts.size.height)) {
        // With line bottoms at 14, 32 and 50, a height of 40 fits two lines. A height of 10 fits
        // none, and the first is still shown. The small tolerance keeps rounding from dropping a
        // line that fits exactly.
        size_t fit = 0;
        while (fit < geometry.size() &&
               geometry[fit].y + geometry[fit].height <= opts.size.height + 1e-6)
            ++fit;
        maxLines = std::min(maxLines, std::max<size_t>(fit, 1));
    }

    bool overflow = geometry.size() > maxLines;
    // An unwrapped line that is too wide makes no extra line, so the line count alone would miss
    // it.
    if (!overflow && noWrap && widthLimited && maxLines == 1) {
        overflow = points(geometry[0].logical.width) > width + 1e-6;
    }
    if (truncating && widthLimited && overflow && maxLines != SIZE_MAX) {
        // The last visible line stands for all the text from its start.
        const uint64_t joinFrom = geometry.size() > maxLines
                                      ? d.text.unitAt(geometry[maxLines - 1].line->start_index)
                                      : 0;
        setText(true, joinFrom);
        pango_layout_set_width(d.layout, static_cast<int>(width * kScale));
        pango_layout_set_ellipsize(d.layout, ellipsizeFor(mode));
        // A negative height is a number of lines per paragraph to Pango, which is why setText()
        // has joined the text into one paragraph first.
        pango_layout_set_height(d.layout, -static_cast<int>(std::min<size_t>(maxLines, INT32_MAX)));
        // The new text and width discarded the earlier lines, so their pointers must be replaced
        // before any is stored.
        geometry = measure();
    }
    d.clip = clipping && widthLimited;
    d.clipWidth = width + 2 * padding;

    // The visible lines.
    for (size_t i = 0; i < geometry.size() && i < maxLines; ++i) {
        const LineGeometry& g = geometry[i];
        double x = points(g.logical.x) + padding;
        // Unwrapped text in a limited width is placed by its alignment here,
        // as Pango only aligns lines against each other.
        if (noWrap && widthLimited) {
            // A 60-point line in a width of 100 starts 20 further right when centred. A line wider
            // than the width has negative free space and is held at the left padding.
            x = padding +
                std::max(0.0, (width - points(g.logical.width)) * alignmentFactor(alignment));
        }
        bool truncated = false;
        for (GSList* r = g.line->runs; r; r = r->next) {
            truncated = truncated || isEllipsisRun(static_cast<PangoLayoutRun*>(r->data));
        }
        const uint64_t start = d.text.unitAt(g.line->start_index);
        uint64_t end = d.text.unitAt(g.line->start_index + g.line->length);
        // A paragraph break ends a line without belonging to it (Pango's own
        // breaks are outside the line; those made separators are inside).
        while (end > start &&
               (units[end - 1] == u'\n' || units[end - 1] == u'\r' || units[end - 1] == 0x2029))
            --end;
        // lines_, pangoLines and shift grow together, so one index is valid in all three.
        lines_.push_back({NSMakeRange(start, end - start),
                          CGRectMake(x, g.y, points(g.logical.width), g.height), g.baseline,
                          truncated});
        d.pangoLines.push_back(g.line);
        d.shift.push_back(x - points(g.logical.x));
    }

    double minX = lines_[0].rect.origin.x, maxX = minX;
    for (const Line& l : lines_) {
        minX = std::min(minX, l.rect.origin.x);
        maxX = std::max(maxX, l.rect.origin.x + l.rect.size.width);
    }
    const Line& last = lines_.back();
    // The padding belongs to the used box on both sides.
    d.used = CGRectMake(minX - padding, 0, maxX - minX + 2 * padding,
                        last.rect.origin.y + last.rect.size.height);
    if (d.clip) d.used.size.width = std::min(d.used.size.width, d.clipWidth);
}

CGRect TextLayout::usedRect() const {
    return impl_ ? impl_->used : CGRectZero;
}

bool TextLayout::isTruncated() const {
    return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.truncated; });
}

std::vector<TextLayout::AttachmentFrame> TextLayout::attachmentFrames() const {
    if (!impl_) return {};
    std::lock_guard lock(TextEngine::shared().lock());
    const Impl& d = *impl_;
    std::vector<AttachmentFrame> out;
    for (const auto& a : d.attachments) {
        const int byte = d.text.byteAt(a.index);
        for (size_t i = 0; i < lines_.size(); ++i) {
            PangoLayoutLine* line = d.pangoLines[i];
            // Byte ranges are half open, so an attachment at a line's end offset belongs to the
            // next line. One on a line that isn't visible matches nothing and gets no frame.
            if (byte < line->start_index || byte >= line->start_index + line->length) continue;
            // Shown unless an ellipsis took its place.
            bool shown = false;
            for (GSList* r = line->runs; r; r = r->next) {
                auto* run = static_cast<PangoLayoutRun*>(r->data);
                if (!isEllipsisRun(run) && byte >= run->item->offset &&
                    byte < run->item->offset + run->item->length)
                    shown = true;
            }
            if (!shown) break;
            int x = 0;
            pango_layout_line_index_to_x(line, byte, FALSE, &x);
            PangoRectangle logical;
            pango_layout_line_get_extents(line, nullptr, &logical);
            // Pango's x below is relative to the line, so this is where the line's own zero lies
            // in the layout.
            const double left = lines_[i].rect.origin.x - points(logical.x);
            // The bounds' y points up from the baseline: with a baseline at 20, y of -3 and height
            // 16, the top is 7 and the bottom 23, 3 below the baseline.
            const double top = lines_[i].baseline - (a.bounds.origin.y + a.bounds.size.height);
            out.push_back(
                {a.index, std::any_cast<Ref<NSTextAttachment>>(a.attachment),
                 CGRectMake(left + points(x), top, a.bounds.size.width, a.bounds.size.height)});
            break;
        }
    }
    return out;
}

uint64_t TextLayout::characterIndexAtPoint(CGPoint point) const {
    if (!impl_ || lines_.empty()) return NSNotFound;
    std::lock_guard lock(TextEngine::shared().lock());
    const Impl& d = *impl_;
    size_t i = 0;
    // A point above the text picks the first line and one below picks the last. The gap left by
    // line spacing belongs to the line after it.
    while (i + 1 < lines_.size() && point.y >= lines_[i].rect.origin.y + lines_[i].rect.size.height)
        ++i;
    PangoLayoutLine* line = d.pangoLines[i];
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    const double lineX = point.x - lines_[i].rect.origin.x + points(logical.x);
    int index = 0, trailing = 0;
    // An x outside the line still sets the index, to the character at the nearer edge, so the
    // return value isn't needed.
    pango_layout_line_x_to_index(line, static_cast<int>(lineX * kScale), &index, &trailing);
    const uint64_t unit = d.text.unitAt(index);
    // An empty last line starts at the end of the text, where there is no character; for "ab\n"
    // the result is held to 2, the break itself.
    return std::min<uint64_t>(unit, d.text.units() - 1);
}

uint64_t TextLayout::insertionIndexAtPoint(CGPoint point) const {
    if (!impl_ || lines_.empty()) return NSNotFound;
    std::lock_guard lock(TextEngine::shared().lock());
    const Impl& d = *impl_;
    size_t i = 0;
    while (i + 1 < lines_.size() && point.y >= lines_[i].rect.origin.y + lines_[i].rect.size.height)
        ++i;
    PangoLayoutLine* line = d.pangoLines[i];
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    const double lineX = point.x - lines_[i].rect.origin.x + points(logical.x);
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(line, static_cast<int>(lineX * kScale), &index, &trailing);
    // `trailing` counts the characters of the grapheme when the point lies
    // on its far half: the boundary is after it.
    const std::string& text = d.text.utf8;
    // `trailing` counts characters while the index counts bytes: in front of a two-byte letter at
    // 0, a trailing of 1 leads to byte 2.
    int byte = int(g_utf8_offset_to_pointer(text.data() + index, trailing) - text.data());
    // Never past the line's own end (its break), except on the last line.
    const int lineEnd = line->start_index + line->length;
    if (i + 1 < lines_.size() && byte > lineEnd) byte = lineEnd;
    if (byte >= int(text.size())) return d.text.units();
    return d.text.unitAt(byte);
}

std::vector<CGRect> TextLayout::rectsForRange(NSRange range) const {
    std::vector<CGRect> out;
    if (!impl_ || range.length == 0) return out;
    std::lock_guard lock(TextEngine::shared().lock());
    const Impl& d = *impl_;
    const int start = d.text.byteAt(range.location);
    const int end = d.text.byteAt(range.max());
    for (size_t i = 0; i < lines_.size(); ++i) {
        PangoLayoutLine* line = d.pangoLines[i];
        const int s = std::max(start, line->start_index);
        const int e = std::min(end, line->start_index + line->length);
        if (s >= e) continue;
        int* ranges = nullptr;
        int count = 0;
        // Mixed text direction can split one range into several pieces. Each takes two entries,
        // left and right, in an array the caller must free.
        pango_layout_line_get_x_ranges(line, s, e, &ranges, &count);
        for (int k = 0; k < count; ++k) {
            const double x0 = points(ranges[2 * k]) + d.shift[i];
            const double x1 = points(ranges[2 * k + 1]) + d.shift[i];
            out.push_back(
                CGRectMake(x0, lines_[i].rect.origin.y, x1 - x0, lines_[i].rect.size.height));
        }
        g_free(ranges);
    }
    return out;
}

void TextLayout::draw(cairo_t* cr, CGPoint origin) const {
    if (!cr || !impl_ || lines_.empty()) return;
    std::lock_guard lock(TextEngine::shared().lock());
    const Impl& d = *impl_;
    cairo_save(cr);
    if (d.clip) {
        // Only the sides are meant to cut: the rectangle reaches more than a million points above
        // and below the text, so tall glyphs stay whole.
        const double top = origin.y + d.used.origin.y - d.used.size.height - kTextUnlimited;
        cairo_rectangle(cr, origin.x, top, d.clipWidth,
                        2 * kTextUnlimited + 2 * d.used.size.height);
        cairo_clip(cr);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        PangoLayoutLine* line = d.pangoLines[i];
        // Pango draws a line from its left edge on the baseline, so the adjusted heights and
        // alignment take effect here.
        cairo_move_to(cr, origin.x + lines_[i].rect.origin.x, origin.y + lines_[i].baseline);
        pango_cairo_show_layout_line(cr, line);
    }
    cairo_restore(cr);
}

std::vector<std::string> platform::testing::fontFamiliesUsed(const TextLayout& layout) {
    std::lock_guard lock(TextEngine::shared().lock());
    std::vector<std::string> out;
    if (!layout.impl_) return out;
    for (PangoLayoutLine* line : layout.impl_->pangoLines) {
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoLayoutRun*>(r->data);
            if (!run->item->analysis.font) continue;
            PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
            // Copied into a string before the description, which owns the name, is freed.
            std::string family = pango_font_description_get_family(desc);
            pango_font_description_free(desc);
            // A linear search keeps the families in order of first use.
            if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(family);
        }
    }
    return out;
}
