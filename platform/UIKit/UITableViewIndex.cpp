/*
 * Shows a vertical strip of short titles and reports touches on it to its table by title index.
 * Layout and hit testing take their row height from the same helper, so the title found under a
 * finger is the one drawn there. A touch beginning or moving is mapped to an index, and the table
 * hears of it only when the index differs from the last one sent. The table is held weakly, so
 * once it is gone a touch reaches nobody.
 */
#include "UIKit/UITableViewIndex.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITouch.h"

void UITableViewIndex::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setOpaque(false);
}

void UITableViewIndex::setTitles(const std::vector<std::string>& titles) {
    if (PF_REQUIRE_MAIN("UITableViewIndex.setTitles")) return;
    // The table sends its titles again after each rebuild; an unchanged list keeps its labels.
    if (titles == titles_) return;
    titles_ = titles;
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    for (const auto& t : titles_) {
        auto label = alloc<UILabel>();
        label->init();
        label->setText(t);
        label->setFont(font_);
        label->setTextColor(textColor_);
        label->setTextAlignment(NSTextAlignment::Center);
        addSubview(label);
        labels_.push_back(label);
    }
    setNeedsLayout();
}

void UITableViewIndex::setFont(const UIFont& font) {
    if (PF_REQUIRE_MAIN("UITableViewIndex.setFont")) return;
    font_ = font;
    for (auto& l : labels_) l->setFont(font);
    setNeedsLayout();
}

void UITableViewIndex::setTextColor(const UIColor& color) {
    if (PF_REQUIRE_MAIN("UITableViewIndex.setTextColor")) return;
    textColor_ = color;
    for (auto& l : labels_) l->setTextColor(color);
}

// The rounded-up line height, or an equal share of the strip when that is too tall: 26 titles of
// 14 need 364, so a strip of 260 gives each 10.
CGFloat UITableViewIndex::rowHeight() const {
    CGFloat h = std::ceil(font_.lineHeight());
    // Squeezed to fit when the strip is short.
    if (!titles_.empty() && h * CGFloat(titles_.size()) > bounds().size.height)
        h = bounds().size.height / CGFloat(titles_.size());
    return h;
}

void UITableViewIndex::layoutSubviews() {
    const CGRect b = bounds();
    const CGFloat h = rowHeight();
    const CGFloat top = (b.size.height - h * CGFloat(labels_.size())) / 2;
    for (size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->setFrame(CGRectMake(0, top + h * CGFloat(i), b.size.width, h));
}

int64_t UITableViewIndex::indexAtY(CGFloat y) const {
    if (titles_.empty()) return -1;
    const CGFloat h = rowHeight();
    if (h <= 0) return 0;
    // The titles are centred as a block: ten of 14 in a strip of 300 start at 80, so a y of 100
    // gives index 1 and a y of 20 clamps to 0.
    const CGFloat top = (bounds().size.height - h * CGFloat(titles_.size())) / 2;
    const auto i = int64_t(std::floor((y - top) / h));
    return std::clamp<int64_t>(i, 0, int64_t(titles_.size()) - 1);
}

void UITableViewIndex::touched(const std::vector<Ref<UITouch>>& touches) {
    if (touches.empty()) return;
    const int64_t i = indexAtY(touches.front()->locationInView(weakFrom(this).lock()).y);
    if (i < 0 || i == lastIndex_) return;
    lastIndex_ = i;
    if (auto t = table_.lock()) t->sectionIndexTouched(i);
}

void UITableViewIndex::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // Forgetting the last index lets a new touch on the same title report it again.
    lastIndex_ = -1;
    touched(touches);
}

void UITableViewIndex::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    touched(touches);
}
