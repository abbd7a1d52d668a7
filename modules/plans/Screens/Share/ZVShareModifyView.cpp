/*
 * Lays out a table for changing the stakes of a slip, working on its own copy in myMo_. A tap in a
 * row passes that copy to the row's KBStakeRow, repaints the row and runs block, which leads
 * through cellTapAction to a recount and a new amount in the confirm line. Tapping the confirm
 * line gives the copy to the callback and takes the editor off screen. initWithDataModel returns
 * the editor sized and centred but not yet in any view, so the caller has to add it.
 */
#include "modules/plans/Screens/Share/ZVShareModifyView.h"

#include <algorithm>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// Falls back to the system's bold font of the same size when Helvetica-Bold is not available.
UIFont modifyBoldFont(CGFloat size) {
    return UIFont::fontWithName("Helvetica-Bold", size)
        .value_or(UIFont::boldSystemFontOfSize(size));
}

Ref<UILabel> label(const Ref<UIView>& parent, CGRect frame, CGFloat size, const char* color,
                   const char* text = "") {
    auto l = alloc<UILabel>();
    l->initWithFrame(frame);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(ColorWithHexString(color));
    l->setText(text);
    parent->addSubview(l);
    return l;
}

// Null while the application has no windows; build then skips both the height limit and the
// centring.
Ref<UIWindow> modifyHostWindow() {
    const auto& windows = UIApplication::sharedApplication()->windows();
    return windows.empty() ? nullptr : windows.front();
}

Ref<UIView> band(CGFloat height) {
    auto v = alloc<UIView>();
    v->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), height));
    v->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return v;
}
}  // namespace

// ---- row ----

void ZVShareModifyViewCell::initWithStyle(UITableViewCellStyle style,
                                          const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    const CGFloat W = zv::screenWidth();
    contentView()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto card = alloc<UIView>();
    card->initWithFrame(CGRectMake(s(10), 0, W - s(20), s(55)));
    card->setBackgroundColor(UIColor::whiteColor());
    contentView()->addSubview(card);
    // shared_from_this needs a Ref that already owns the cell, so this set-up cannot move into a
    // constructor.
    auto self = std::static_pointer_cast<ZVShareModifyViewCell>(
        std::static_pointer_cast<NSObject>(shared_from_this()));

    titelLabel = label(card, CGRectMake(s(8), s(8), card->frame().size.width - s(18), s(15)), s(12),
                       "#010101");
    label(card, CGRectMake(s(8), s(28), s(25), s(20)), s(12), "#999999", "每注");
    // The minus and plus are plain labels. A label takes no touches until user interaction is
    // enabled, so without that call the recognizer would not fire.
    auto control = [&](CGFloat x, const char* text, void (ZVShareModifyViewCell::*action)()) {
        auto l = label(card, CGRectMake(x, s(26), s(25), s(25)), s(20), "#010101", text);
        l->setBackgroundColor(ColorWithHexString("#F5F5F9"));
        l->setTextAlignment(NSTextAlignment::Center);
        l->setUserInteractionEnabled(true);
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(self, action);
        l->addGestureRecognizer(tap);
        return l;
    };
    lessLa = control(s(36), "-", &ZVShareModifyViewCell::lessTapAction);
    valueLa = label(card, CGRectMake(s(64), s(26), s(37), s(25)), s(12), "#010101", "0");
    valueLa->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    valueLa->setTextAlignment(NSTextAlignment::Center);
    addLa = control(s(104), "+", &ZVShareModifyViewCell::addTapAction);
    beiLa = label(card, CGRectMake(s(134), s(28), s(20), s(20)), s(12), "#999999", "元");

    tapView_ = alloc<UIView>();
    tapView_->initWithFrame(CGRectMake(s(270), s(26), s(76), s(25)));
    tapView_->setBackgroundColor(ColorWithHexString("#999999"));
    tapView_->setHidden(true);
    card->addSubview(tapView_);
    const char* units[] = {"元", "角", "分"};
    for (int i = 0; i < 3; ++i) {
        // The offsets leave thin strips of the grey tapView_ visible as borders. With s(1) equal
        // to 1 the labels start at 1, 26 and 51 and are 24 wide, inside a box 76 wide.
        auto l =
            label(tapView_, CGRectMake(s(25) * i + 1, 1, s(24), s(23)), s(12), "#999999", units[i]);
        l->setBackgroundColor(UIColor::whiteColor());
        l->setTextAlignment(NSTextAlignment::Center);
        l->setTag(kUnitTag + i);
        l->setUserInteractionEnabled(true);
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(self, &ZVShareModifyViewCell::lasssTapAction);
        l->addGestureRecognizer(tap);
        // The position in laArray has to equal the unit number, because showRow compares the two
        // to find the selected label.
        laArray.push_back(l);
    }
}

// The suffix and the picker's visibility are set here only; showRow leaves them alone, so a reused
// cell needs this call to match its editor's mode.
void ZVShareModifyViewCell::setIsShow(bool multiple) {
    row_.multiple = multiple;
    beiLa->setText(multiple ? "倍" : "元");
    tapView_->setHidden(!multiple);
}

// Binds the cell to a row of the editor's slip. With a null editor row_ keeps its earlier
// contents, and later taps do nothing because editor_ cannot be locked.
void ZVShareModifyViewCell::dataModel(const Ref<ZVShareModifyView>& editor, int64_t row) {
    editor_ = editor;
    rows_ = row;
    if (editor) row_.fill(editor->myMo(), static_cast<size_t>(std::max<int64_t>(row, 0)));
    // A reused cell may have been left with a grey minus, so each binding starts it dark again.
    row_.lessDark = true;
    showRow();
}

// Paints from row_ alone and changes no data. With unit 1, for example, the second label turns red
// with white text and the other two go back to white with grey text.
void ZVShareModifyViewCell::showRow() {
    titelLabel->setText(row_.title);
    valueLa->setText(row_.value);
    lessLa->setTextColor(ColorWithHexString(row_.lessDark ? "#010101" : "#999999"));
    for (size_t i = 0; i < laArray.size(); ++i) {
        const bool selected = static_cast<int>(i) == row_.unit;
        laArray[i]->setBackgroundColor(selected ? UIColor::redColor() : UIColor::whiteColor());
        laArray[i]->setTextColor(selected ? UIColor::whiteColor() : ColorWithHexString("#999999"));
    }
}

void ZVShareModifyViewCell::addTapAction() {
    auto editor = editor_.lock();
    if (!editor) return;
    // The redraw below happens either way, but block runs only on a reported change, so a tap
    // without effect causes no recount.
    const bool changed = row_.add(editor->myMo(), static_cast<size_t>(rows_));
    showRow();
    if (changed && block) block();
}

void ZVShareModifyViewCell::lessTapAction() {
    auto editor = editor_.lock();
    if (!editor) return;
    const bool changed = row_.less(editor->myMo(), static_cast<size_t>(rows_));
    showRow();
    if (changed && block) block();
}

// One handler serves all three unit labels and tells them apart by tag: 8001 less kUnitTag gives
// 1, which is 角. The range check keeps the cast to Unit within the three labels.
void ZVShareModifyViewCell::lasssTapAction(UIGestureRecognizer* recognizer) {
    auto editor = editor_.lock();
    auto view = recognizer ? recognizer->view() : nullptr;
    if (!editor || !view) return;
    const int64_t index = view->tag() - kUnitTag;
    if (index < 0 || index > 2) return;
    row_.pickUnit(editor->myMo(), static_cast<size_t>(rows_), static_cast<KBStakeRow::Unit>(index));
    showRow();
    // Unlike plus and minus, a unit tap leads to a recount every time, even when that unit was
    // already selected.
    if (block) block();
}

// ---- editor ----

Ref<ZVShareModifyView> ZVShareModifyView::initWithDataModel(const KBShareZDModel& slip,
                                                            const std::string& betType,
                                                            Success success) {
    auto editor = alloc<ZVShareModifyView>();
    // The copy must be in place before build, which takes the row count, the height and the
    // opening total from it.
    editor->myMo_ = kb_workingCopy(slip);
    editor->block_ = std::move(success);
    editor->betType_ = betType;
    editor->build();
    return editor;
}

void ZVShareModifyView::build() {
    const CGFloat W = zv::screenWidth();
    const size_t n = myMo_.betDetail.size();
    // The 85 is the title's 30, the two section bands of 10 and the confirm line's 35; each bet
    // adds a row of 55. Three bets give 85 + 165 = 250, times s(1). A change to one of those
    // heights has to be repeated here.
    CGFloat height = (85 + 55 * CGFloat(n)) * s(1);
    auto window = modifyHostWindow();
    // Never taller than the window: the table scrolls to its last rows and
    // its confirm line instead.
    if (window) height = std::min(height, window->bounds().size.height - 40);
    initWithFrame(CGRectMake(0, 0, W, height), UITableViewStyle::Plain);
    setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto self = std::static_pointer_cast<ZVShareModifyView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));

    auto title = alloc<UILabel>();
    title->initWithFrame(CGRectMake(0, 0, W, s(30)));
    title->setBackgroundColor(UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignment::Center);
    title->setFont(UIFont::systemFontOfSize(s(13)));
    title->setTextColor(ColorWithHexString("#010101"));
    title->setText("修改分享注单金额");
    setTableHeaderView(title);
    setDelegate(self);
    setDataSource(self);
    // cellForRowAtIndexPath creates no cells itself and returns null when the dequeue yields none,
    // so the class has to be registered before the table asks for rows.
    registerClassForCellReuseIdentifier(ZVShareModifyViewCell::classInfo(),
                                        ZVShareModifyViewCell::kIdentifier);

    // The label has to exist before calculateTotalAmount runs, since that writes straight into it.
    footLa_ = alloc<UILabel>();
    footLa_->initWithFrame(CGRectMake(0, 0, W, s(35)));
    footLa_->setBackgroundColor(UIColor::whiteColor());
    footLa_->setTextAlignment(NSTextAlignment::Center);
    footLa_->setFont(UIFont::systemFontOfSize(s(13)));
    footLa_->setUserInteractionEnabled(true);
    // The opening total is what the lines hold now, as following would send it.
    calculateTotalAmount(kb_slipTotalCents(myMo_));
    setTableFooterView(footLa_);
    auto confirm = alloc<UITapGestureRecognizer>();
    confirm->initWithTarget(self, &ZVShareModifyView::confirmAction);
    footLa_->addGestureRecognizer(confirm);
    setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    if (window)
        setCenter(CGPointMake(window->bounds().size.width / 2, window->bounds().size.height / 2));
    // Taps on the editor's empty parts stay with the editor.
    auto swallow = alloc<UITapGestureRecognizer>();
    swallow->initWithTarget(self, &ZVShareModifyView::myTap);
    addGestureRecognizer(swallow);
}

void ZVShareModifyView::confirmAction() {
    // Removal from the superview may release the last outside reference, so keep holds the editor
    // until this method returns.
    auto keep = std::static_pointer_cast<ZVShareModifyView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // The callback receives a reference to the editor's own member, so a receiver that needs the
    // slip later must copy it.
    if (block_) block_(myMo_);
    removeFromSuperview();
}

void ZVShareModifyView::cellTapAction() {
    // The recount takes the bet type as well as the slip, whereas the opening total in build comes
    // from the slip alone.
    calculateTotalAmount(kb_recount(myMo_, betType_));
}

void ZVShareModifyView::calculateTotalAmount(int64_t cents) {
    const std::string prefix = "确认: ";
    const std::string amount = kb_confirmAmountText(cents);
    NSParagraphStyle centred;
    centred.alignment = NSTextAlignment::Center;
    NSMutableAttributedString line(prefix + amount,
                                   {{NSFontAttributeName, UIFont::systemFontOfSize(s(13))},
                                    {NSParagraphStyleAttributeName, centred}});
    // Attribute ranges count UTF-16 units, not the bytes of a std::string. The prefix is 4 units
    // but 8 bytes in UTF-8, so using its size() would start the colour too far right.
    const NSRange range =
        NSMakeRange(NSAttributedString(prefix).length(), NSAttributedString(amount).length());
    line.addAttribute(NSForegroundColorAttributeName, ColorWithHexString("#CD5252"), range);
    // Replaces the base font for the amount only; the prefix stays at s(13).
    line.addAttribute(NSFontAttributeName, modifyBoldFont(s(16)), range);
    footLa_->setAttributedText(line);
}

Ref<UITableViewCell> ZVShareModifyView::cellForRowAtIndexPath(UITableView& table,
                                                              const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVShareModifyViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVShareModifyViewCell::kIdentifier));
    if (!cell) return cell;
    auto self = std::static_pointer_cast<ZVShareModifyView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // Bet type "2" selects multiple mode. The mode is set before dataModel so that row_ already
    // holds it when the row is filled and drawn.
    cell->setIsShow(betType_ == "2");
    cell->dataModel(self, indexPath.row);
    // The table holds its cells and each cell holds its block, so a strong reference here would
    // close a cycle and keep the editor alive.
    const Weak<ZVShareModifyView> weakSelf = self;
    cell->block = [weakSelf] {
        if (auto editor = weakSelf.lock()) editor->cellTapAction();
    };
    return cell;
}

std::optional<CGFloat> ZVShareModifyView::heightForRowAtIndexPath(UITableView&,
                                                                  const NSIndexPath&) {
    // Matches the card height in the cell and the 55 per bet in build.
    return s(55);
}
std::optional<CGFloat> ZVShareModifyView::heightForHeaderInSection(UITableView&, int64_t) {
    return s(10);
}
std::optional<CGFloat> ZVShareModifyView::heightForFooterInSection(UITableView&, int64_t) {
    return s(10);
}
std::optional<Ref<UIView>> ZVShareModifyView::viewForHeaderInSection(UITableView&, int64_t) {
    return band(s(10));
}
std::optional<Ref<UIView>> ZVShareModifyView::viewForFooterInSection(UITableView&, int64_t) {
    return band(s(10));
}
