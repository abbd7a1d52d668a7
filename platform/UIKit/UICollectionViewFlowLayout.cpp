/*
 * Computes the frames of a line-by-line grid once and answers queries from the stored result.
 * prepareLayout rebuilds sections_ and contentSize_ from the collection view's bounds, insets and
 * counts, passing each section's end to layoutSection as the next one's start. The two attribute
 * queries read sections_ alone, so they reflect the last prepareLayout, not property changes made
 * since. The arithmetic is written in main and cross terms, and Axes turns these into x and y for
 * either scroll direction.
 */
#include "UIKit/UICollectionViewFlowLayout.h"

#include <algorithm>

#include "UIKit/UIKitDefaults.h"

namespace {

// Sums of fractional sizes (a width of (W − 120) / 4) must still count as
// fitting a line they fill exactly.
constexpr CGFloat kFitTolerance = 1e-6;

// Sizes and insets seen along the two axes of a layout: `main` runs in the
// scrolling direction (lines follow one another along it), `cross` along a
// line.
struct Axes {
    bool horizontal = false;

    CGFloat main(CGSize s) const { return horizontal ? s.width : s.height; }
    CGFloat cross(CGSize s) const { return horizontal ? s.height : s.width; }
    CGFloat mainLead(UIEdgeInsets i) const { return horizontal ? i.left : i.top; }
    CGFloat mainTrail(UIEdgeInsets i) const { return horizontal ? i.right : i.bottom; }
    CGFloat crossLead(UIEdgeInsets i) const { return horizontal ? i.top : i.left; }
    CGFloat crossTrail(UIEdgeInsets i) const { return horizontal ? i.bottom : i.right; }
    // Maps a position back to x and y: main 50, cross 10, lengths 40 and 100 give (10, 50, 100,
    // 40) in a vertical layout and (50, 10, 40, 100) in a horizontal one.
    CGRect rect(CGFloat mainPos, CGFloat crossPos, CGFloat mainLen, CGFloat crossLen) const {
        return horizontal ? CGRectMake(mainPos, crossPos, mainLen, crossLen)
                          : CGRectMake(crossPos, mainPos, crossLen, mainLen);
    }
    CGSize size(CGFloat mainLen, CGFloat crossLen) const {
        return horizontal ? CGSizeMake(mainLen, crossLen) : CGSizeMake(crossLen, mainLen);
    }
};

}  // namespace

UICollectionViewFlowLayout::UICollectionViewFlowLayout()
    : itemSize_(
          CGSizeMake(platform::uikit::kFlowLayoutItemSide, platform::uikit::kFlowLayoutItemSide)),
      lineSpacing_(platform::uikit::kFlowLayoutSpacing),
      interitemSpacing_(platform::uikit::kFlowLayoutSpacing) {}

// Like the other setters here, does not compare with the old value, so setting the same direction
// again still costs a new layout.
void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection direction) {
    direction_ = direction;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setItemSize(CGSize size) {
    itemSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(UIEdgeInsets inset) {
    sectionInset_ = inset;
    invalidateLayout();
}

void UICollectionViewFlowLayout::prepareLayout() {
    // Old results go first: a layout without a collection view then reports no items and a zero
    // size.
    sections_.clear();
    contentSize_ = CGSizeZero;
    auto view = collectionView();
    if (!view) return;
    const Axes ax{direction_ == UICollectionViewScrollDirection::Horizontal};
    const UIEdgeInsets content = view->adjustedContentInset();
    // Space across the lines once the insets are taken off: a width of 375 with 10 on both sides
    // leaves 355. Insets larger than the bounds give 0 rather than a negative extent.
    const CGFloat crossExtent = std::max<CGFloat>(
        0, ax.cross(view->bounds().size) - ax.crossLead(content) - ax.crossTrail(content));
    const int64_t count = view->numberOfSections();
    sections_.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
    CGFloat next = 0;
    for (int64_t s = 0; s < count; ++s)
        next = layoutSection(*view, s, next, crossExtent, sections_[static_cast<size_t>(s)]);
    contentSize_ = ax.size(next, crossExtent);
}

// Works in two passes: it first collects every item's size, then breaks the items into lines and
// places them. Each value comes from the flow delegate if it answers, otherwise from the layout's
// own property.
CGFloat UICollectionViewFlowLayout::layoutSection(UICollectionView& view, int64_t section,
                                                  CGFloat start, CGFloat crossExtent,
                                                  Section& out) {
    const Axes ax{direction_ == UICollectionViewScrollDirection::Horizontal};
    // The cast gives null when there is no delegate or it is not a flow layout delegate; every
    // question below then falls back to the property.
    auto flow = std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(view.delegate());
    const UIEdgeInsets inset =
        (flow ? flow->insetForSectionAtIndex(view, *this, section) : std::nullopt)
            .value_or(sectionInset_);
    const CGFloat lineSpacing =
        (flow ? flow->minimumLineSpacingForSectionAtIndex(view, *this, section) : std::nullopt)
            .value_or(lineSpacing_);
    const CGFloat itemSpacing =
        (flow ? flow->minimumInteritemSpacingForSectionAtIndex(view, *this, section) : std::nullopt)
            .value_or(interitemSpacing_);

    const int64_t count = std::max<int64_t>(view.numberOfItemsInSection(section), 0);
    std::vector<CGSize> sizes(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const NSIndexPath path = NSIndexPath::indexPathForItem(i, section);
        sizes[static_cast<size_t>(i)] =
            (flow ? flow->sizeForItemAtIndexPath(view, *this, path) : std::nullopt)
                .value_or(itemSize_);
    }

    // Large section insets can make this negative. With sizes and spacing of zero or more, each
    // line then holds a single item.
    const CGFloat lineLength = crossExtent - ax.crossLead(inset) - ax.crossTrail(inset);
    const CGFloat crossStart = ax.crossLead(inset);
    CGFloat mainPos = start + ax.mainLead(inset);
    out.frames.assign(sizes.size(), CGRectZero);

    size_t first = 0;
    bool firstLine = true;
    while (first < sizes.size()) {
        // Greedy fill: at least one item per line, however long it is.
        size_t end = first + 1;
        CGFloat used = ax.cross(sizes[first]);
        // For a line length of 320, spacing 10 and items 90 wide, used grows 90, 190, 290; a
        // fourth item would need 390, so the line closes with three.
        while (end < sizes.size() &&
               used + itemSpacing + ax.cross(sizes[end]) <= lineLength + kFitTolerance) {
            used += itemSpacing + ax.cross(sizes[end]);
            ++end;
        }
        const size_t n = end - first;
        const bool lastLine = end == sizes.size();
        CGFloat thickness = 0;
        for (size_t i = first; i < end; ++i) thickness = std::max(thickness, ax.main(sizes[i]));
        // Spacing is added before every line but the first, so none is left after the last line of
        // the section.
        if (!firstLine) mainPos += lineSpacing;
        firstLine = false;

        CGFloat gap = itemSpacing;
        // Continuing that example, the 30 left over is split across two gaps, making each 10 + 15
        // = 25 and placing items at 0, 115 and 230, the last ending at 320. The n >= 2 test also
        // prevents a division by zero, and the max keeps an overfull line, which the tolerance
        // permits, from shrinking its gaps.
        if (!lastLine && n >= 2) gap += std::max<CGFloat>(0, lineLength - used) / (n - 1);
        CGFloat crossPos = crossStart;
        for (size_t i = first; i < end; ++i) {
            const CGFloat len = ax.main(sizes[i]);
            // Centres the item within the line's thickness: a 40-point item in a 60-point line is
            // moved by 10.
            const CGRect frame =
                ax.rect(mainPos + (thickness - len) / 2, crossPos, len, ax.cross(sizes[i]));
            out.frames[i] = frame;
            // The extent starts as CGRectNull, whose union with a frame is that frame, so the
            // first item needs no special case.
            out.extent = CGRectUnion(out.extent, frame);
            crossPos += ax.cross(sizes[i]) + gap;
        }
        mainPos += thickness;
        first = end;
    }
    // A section without items skips the loop but still takes up its leading and trailing insets.
    return mainPos + ax.mainTrail(inset);
}

// Walks sections and items in ascending order, which gives the index-path order the base class
// promises. The attributes are new objects on each call, so changing one does not alter the stored
// frames.
std::vector<Ref<UICollectionViewLayoutAttributes>>
UICollectionViewFlowLayout::layoutAttributesForElementsInRect(CGRect rect) const {
    std::vector<Ref<UICollectionViewLayoutAttributes>> out;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        // One test against the extent spares checking each frame of a section that lies outside
        // the rect.
        if (section.frames.empty() || !CGRectIntersectsRect(section.extent, rect)) continue;
        for (size_t i = 0; i < section.frames.size(); ++i) {
            if (!CGRectIntersectsRect(section.frames[i], rect)) continue;
            auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
                NSIndexPath::indexPathForItem(static_cast<int64_t>(i), static_cast<int64_t>(s)));
            a->setFrame(section.frames[i]);
            out.push_back(std::move(a));
        }
    }
    return out;
}

Ref<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const {
    // Negative indexes are turned away before the conversion to unsigned, where -1 would become a
    // huge number.
    if (indexPath.section < 0 || indexPath.row < 0) return nullptr;
    const auto s = static_cast<size_t>(indexPath.section);
    const auto i = static_cast<size_t>(indexPath.row);
    if (s >= sections_.size() || i >= sections_[s].frames.size()) return nullptr;
    auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
    a->setFrame(sections_[s].frames[i]);
    return a;
}
