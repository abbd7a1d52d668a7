/*
 * Shows a user's stickers in a five-column grid and lets the user move picked ones to the front or
 * delete them. Outside edit mode the first cell is an add tile and a tap on a sticker opens a
 * browser; in edit mode the tile goes away and picks collect in tempArry_. Both actions send the
 * picked keys to the server first and change dataArray_ only after a successful reply. They then
 * meet in finishChange, which clears the picks, leaves edit mode and posts a notification. The
 * shared state is dataArray_, tempArry_, isBtnEditing_ and busy_.
 */
#include "PhoneClient/Modules/Chat/C/Side/KBExpressiontEditVc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/ImageBrowser/ImageBrowser.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBCoustomExpressionCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVReplies.h"
#include "app/Tools/JTWebImageManager.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
constexpr CGFloat kGridInset = 13;
constexpr CGFloat kToolHeight = 44;

// Gives an empty string when there is no profile or the profile has no id, so callers need no null
// check.
std::string ownUserId() {
    auto profile = RXLogonSingleton::shared()->userModel();
    return profile && profile->user_id ? *profile->user_id : std::string();
}
}  // namespace

// Needs the controller to be owned by a shared pointer already, so it can't be used from a
// constructor. The cast goes through NSObject first and then down to this class.
Ref<KBExpressiontEditVc> KBExpressiontEditVc::me() {
    return std::static_pointer_cast<KBExpressiontEditVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// Works before and after the view loads: without a collection view the records just wait for its
// first load. Null records are dropped here because the rest of the code dereferences records
// without checking.
void KBExpressiontEditVc::setDataArray(std::vector<Ref<KBExpressionModel>> records) {
    dataArray_ = std::move(records);
    std::erase(dataArray_, nullptr);
    if (collectionView_) collectionView_->reloadData();
}

void KBExpressiontEditVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    const auto self = me();
    const Weak<KBExpressiontEditVc> weak = self;
    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    const UIEdgeInsets insets = RXUIManage::sharedManager()->safeAreaInset();

    normalNavBarView_ = alloc<KBNormalNavBarView>();
    // The bar is 64 high but starts 20 above the bottom of the top inset, so its lower edge lies
    // at inset + 44. With an inset of 44 it spans 24 to 88.
    normalNavBarView_->initWithFrame(CGRectMake(0, insets.top - 20, W, 64));
    normalNavBarView_->setBackgroundColor(ColorWithHexString("#2B2F41"));
    normalNavBarView_->setTitleWithString(kTitle);
    normalNavBarView_->titleLabel()->setTextColor(UIColor::whiteColor());
    normalNavBarView_->leftButton()->setImage(nullptr, UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitle("取消", UIControlState::Normal);
    normalNavBarView_->leftButton()->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    normalNavBarView_->rightButton()->setTitle(kEdit, UIControlState::Normal);
    normalNavBarView_->rightButton()->setTitle(kDone, UIControlState::Selected);
    normalNavBarView_->rightButton()->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    normalNavBarView_->rightButton()->setTitleColor(UIColor::whiteColor(),
                                                    UIControlState::Selected);
    // The bar is held by this controller and keeps the handler, so a strong capture would form a
    // cycle and neither would be freed.
    normalNavBarView_->setLeftBtnPressedHandler([weak] {
        if (auto vc = weak.lock()) vc->defaultNaviBarLeftBtnPressed();
    });
    normalNavBarView_->setRightBtnPressedHandler([weak] {
        if (auto vc = weak.lock()) vc->defaultNaviBarRightBtnPressed();
    });
    view()->addSubview(normalNavBarView_);

    toolView_ = alloc<UIView>();
    toolView_->init();
    // When the bar is folded to zero height its buttons sit above its top edge; clipping is what
    // hides them.
    toolView_->setClipsToBounds(true);
    toolView_->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(toolView_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectMake(0, 0, W, 1));
    lineView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    toolView_->addSubview(lineView_);
    leftBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    leftBtn_->setTitle(kMoveFirst, UIControlState::Normal);
    leftBtn_->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    leftBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    leftBtn_->addTarget(self, &KBExpressiontEditVc::moveButtonAction,
                        UIControlEvents::TouchUpInside);
    toolView_->addSubview(leftBtn_);
    rightBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    rightBtn_->setBackgroundColor(UIColor::clearColor());
    rightBtn_->setTitleColor(UIColor::colorWithRed(192 / 255.0, 126 / 255.0, 63 / 255.0, 1),
                             UIControlState::Normal);
    rightBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    rightBtn_->addTarget(self, &KBExpressiontEditVc::delButtonAction,
                         UIControlEvents::TouchUpInside);
    toolView_->addSubview(rightBtn_);

    // 78 is six times 13: two side insets and four gaps. At a width of 375 a cell is 59.4 wide.
    // Changing kGridInset alone would alter the gaps but not the cell size, so keep the two in
    // step.
    const CGFloat side = (W - 78) / 5;
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Vertical);
    layout->setItemSize(CGSizeMake(side, side));
    layout->setMinimumLineSpacing(0);
    // No minimum between items: a full row's spare width (13 points a gap)
    // spreads between them; a hair less so rounding never wraps the fifth.
    layout->setMinimumInteritemSpacing(
        std::max<CGFloat>(0, (W - 2 * kGridInset - 5 * side) / 4 - 0.001));
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(CGRectZero, layout);
    collectionView_->setBackgroundColor(UIColor::whiteColor());
    collectionView_->setAlwaysBounceVertical(true);
    collectionView_->setContentInset(UIEdgeInsets{0, kGridInset, 0, kGridInset});
    collectionView_->registerClass(KBExpressionCell::classInfo(),
                                   KBExpressionCell::kReuseIdentifier);
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    view()->addSubview(collectionView_);

    // Gives the delete button its first title and disables both buttons while nothing is picked.
    // The layout comes last because it touches the navigation bar, the tool bar and the grid,
    // which must exist by then.
    updateToolBar();
    layoutToolBar();
}

void KBExpressiontEditVc::viewWillLayoutSubviews() {
    ZVBasicVc::viewWillLayoutSubviews();
    layoutToolBar();
}

// Places the tool bar at the bottom, above the safe area, and gives the grid what is left. With a
// height of 667, a top inset of 20 and no bottom inset, the grid starts at 69 and is 598 high, or
// 554 while editing.
void KBExpressiontEditVc::layoutToolBar() {
    // A layout pass may come before viewDidLoad has built the views.
    if (!toolView_) return;
    const CGRect bounds = view()->bounds();
    const UIEdgeInsets insets = RXUIManage::sharedManager()->safeAreaInset();
    const CGFloat h = isBtnEditing_ ? kToolHeight : 0;
    const CGFloat bottom = bounds.size.height - insets.bottom;
    toolView_->setFrame(CGRectMake(0, bottom - h, bounds.size.width, h));
    // With a height of 0 this gives y = -44, outside the clipped bar; with 44 it gives 0.
    leftBtn_->setFrame(CGRectMake(30, h - kToolHeight, 100, kToolHeight));
    rightBtn_->setFrame(CGRectMake(bounds.size.width - 30 - 60, h - kToolHeight, 60, kToolHeight));
    const CGFloat top = CGRectGetMaxY(normalNavBarView_->frame()) + 5;
    collectionView_->setFrame(
        CGRectMake(0, top, bounds.size.width, std::max<CGFloat>(0, bottom - h - top)));
}

// Must run after every change to tempArry_, as the count in the title and the enabled state are
// not derived anywhere else. Three picks add "(3)" to the delete title.
void KBExpressiontEditVc::updateToolBar() {
    const bool any = !tempArry_.empty();
    leftBtn_->setEnabled(any);
    rightBtn_->setEnabled(any);
    std::string title = kDelete;
    if (any) title += "(" + std::to_string(tempArry_.size()) + ")";
    rightBtn_->setTitle(title, UIControlState::Normal);
}

// Compares pointers, not file keys: two records with the same key count as different picks.
bool KBExpressiontEditVc::selected(const Ref<KBExpressionModel>& record) const {
    return std::find(tempArry_.begin(), tempArry_.end(), record) != tempArry_.end();
}

int64_t KBExpressiontEditVc::numberOfItemsInSection(UICollectionView&, int64_t) {
    // The extra item is the add tile. The row shift in cellForItemAtIndexPath and
    // browseImageMessageAtIndexPath must agree with this count.
    return int64_t(dataArray_.size()) + (isBtnEditing_ ? 0 : 1);
}

Ref<UICollectionViewCell> KBExpressiontEditVc::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBExpressionCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KBExpressionCell::kReuseIdentifier,
                                                              indexPath));
    if (!cell) return cell;
    cell->setDelegate(std::weak_ptr<KBExpressionCellDelegate>(me()));
    cell->setIsBtnEditing(isBtnEditing_);
    cell->setIndex(indexPath);
    cell->status();
    // Turns a row into a record index. Row 3 is record 2 in normal mode and record 3 in edit mode;
    // row 0 in normal mode gives -1, the add tile.
    int64_t index = indexPath.row - (isBtnEditing_ ? 0 : 1);
    if (index < 0) {
        cell->imageView()->setImage(UIImage::imageNamed("EmoticonAddButton"));
        // Cells are reused, so a tick left from a picked sticker has to be cleared.
        cell->selectButton()->setSelected(false);
        return cell;
    }
    if (size_t(index) >= dataArray_.size()) return cell;
    const auto& record = dataArray_[size_t(index)];
    cell->selectButton()->setSelected(selected(record));
    jt_setImageWithURL(
        Ref<UIImageView>(cell->imageView()),
        JTWebImageURL(KBCoustomExpressionCell::stickerURL(record->file_key.value_or(""))),
        UIImage::imageNamed("picture"));
    return cell;
}

void KBExpressiontEditVc::didSelectItemAtIndexPath(UICollectionView&,
                                                   const NSIndexPath& indexPath) {
    browseImageMessageAtIndexPath(indexPath);
}

void KBExpressiontEditVc::defaultNaviBarLeftBtnPressed() {
    dismissViewControllerAnimated(true);
}

// The button's selected state and isBtnEditing_ flip together and must stay equal, since
// finishChange reads the button to decide whether to leave edit mode. The reload is needed because
// the add tile comes or goes and shifts every row by one.
void KBExpressiontEditVc::defaultNaviBarRightBtnPressed() {
    auto button = normalNavBarView_->rightButton();
    button->setSelected(!button->isSelected());
    isBtnEditing_ = !isBtnEditing_;
    layoutToolBar();
    collectionView_->reloadData();
}

void KBExpressiontEditVc::actionIndexPath(const NSIndexPath& indexPath, bool isSelect) {
    // Picks count only in edit mode, where rows match record indexes without a shift.
    if (!isBtnEditing_ || indexPath.row < 0 || size_t(indexPath.row) >= dataArray_.size()) return;
    const auto& record = dataArray_[size_t(indexPath.row)];
    if (isSelect) {
        // A record picked twice would be counted twice in the title and sent twice.
        if (!selected(record)) tempArry_.push_back(record);
    } else {
        std::erase(tempArry_, record);
    }
    updateToolBar();
}

// Builds the body shared by the move and delete requests. Keys follow the order of picking, and a
// record without a key adds an empty string.
JsonValue KBExpressiontEditVc::fileBody() const {
    JsonValue keys = JsonValue::array();
    for (const auto& r : tempArry_) keys.push_back(r->file_key.value_or(""));
    char stamp[32];
    // Milliseconds since 1970 as plain digits without fraction or exponent: 1700000000.1234
    // seconds becomes "1700000000123".
    std::snprintf(stamp, sizeof stamp, "%.0f",
                  std::round(NSDate::date().timeIntervalSince1970() * 1000.0));
    return JsonValue{{"file_keys", keys},
                     {"owner", ownUserId()},
                     {"type", "user_sticker"},
                     {"r", stamp},
                     {"v", "2.0.11"}};
}

void KBExpressiontEditVc::moveButtonAction() {
    if (tempArry_.empty() || busy_) return;
    // Blocks a second move or delete until the reply has been handled; the callback clears it on
    // success and failure alike.
    busy_ = true;
    RXHUD::showLoadingOn(view());
    const auto self = me();
    // The strong capture keeps the controller alive until the reply arrives, even if the screen is
    // dismissed meanwhile.
    alloc<KBSortFileRequest>()->postNoD(fileBody(), [self](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        Dispatch::ui([self, result] {
            self->busy_ = false;
            auto reply = zv::replyOf<RXJSONResponse>(result);
            // On failure the picks and edit mode stay as they were, so the user can try again.
            if (!zv::succeeded(reply)) {
                RXHUD::showMessage(zv::failureText(result, reply));
                return;
            }
            // The reorder reads tempArry_, so it has to run before finishChange empties it.
            self->forinArry();
            self->finishChange();
        });
    });
}

void KBExpressiontEditVc::delButtonAction() {
    if (tempArry_.empty() || busy_) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::string(kDeletePrompt), std::string("取消"), std::string("确认"));
    const Weak<KBExpressiontEditVc> weak = me();
    // The box sits in a window and can outlast this screen, so it holds the controller weakly.
    box->setBlock([weak](const std::string& button) {
        auto self = weak.lock();
        // Time passes between showing the prompt and the answer, so busy_ is tested again here.
        if (!self || button != ZVShowBoxView::kRight || self->busy_) return;
        self->busy_ = true;
        RXHUD::showLoadingOn(self->view());
        alloc<KBDelFileRequest>()->postNoD(self->fileBody(), [self](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            Dispatch::ui([self, result] {
                self->busy_ = false;
                auto reply = zv::replyOf<RXJSONResponse>(result);
                if (!zv::succeeded(reply)) {
                    RXHUD::showMessage(zv::failureText(result, reply));
                    return;
                }
                self->forDelArry();
                self->finishChange();
            });
        });
    });
    auto app = UIApplication::existingApplication();
    if (app && !app->windows().empty()) app->windows().front()->addSubview(box);
}

// Moves the picks to the front in the order they were picked. Walking backwards does this, since
// each insert goes before the last one: with A B C D and picks C then A, A is placed first, then
// C, giving C A B D.
void KBExpressiontEditVc::forinArry() {
    for (auto it = tempArry_.rbegin(); it != tempArry_.rend(); ++it) {
        auto at = std::find(dataArray_.begin(), dataArray_.end(), *it);
        if (at == dataArray_.end()) continue;
        // Takes its own reference before the erase, which invalidates the iterator.
        auto record = *at;
        dataArray_.erase(at);
        dataArray_.insert(dataArray_.begin(), record);
    }
}

void KBExpressiontEditVc::forDelArry() {
    for (const auto& r : tempArry_) std::erase(dataArray_, r);
}

void KBExpressiontEditVc::finishChange() {
    // Cleared before the reload below so that no cell is drawn as picked.
    tempArry_.clear();
    updateToolBar();
    // Leaving edit mode already reloads the grid, so the other branch reloads only when the mode
    // doesn't change.
    if (normalNavBarView_->rightButton()->isSelected()) {
        defaultNaviBarRightBtnPressed();
    } else {
        collectionView_->reloadData();
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kChangeEMJ, nullptr);
}

void KBExpressiontEditVc::browseImageMessageAtIndexPath(const NSIndexPath& indexPath) {
    // Row 0 is the add tile, so records start at row 1.
    if (isBtnEditing_ || indexPath.row < 1) return;
    const size_t index = size_t(indexPath.row - 1);
    if (index >= dataArray_.size()) return;
    // Finishes any pending layout so that the tapped cell exists when it is looked up.
    collectionView_->layoutIfNeeded();
    auto cell = collectionView_->cellForItemAtIndexPath(indexPath);
    if (!cell) return;
    std::vector<ImageBrowserItem> items;
    // Every record gets an item, even one without a key, because the start index counts positions
    // in dataArray_.
    for (const auto& r : dataArray_) {
        ImageBrowserItem item;
        item.url = KBCoustomExpressionCell::stickerURL(r->file_key.value_or(""));
        item.placeholder = UIImage::imageNamed("picture");
        // All items share the tapped cell as their source view, whichever sticker is being shown.
        item.sourceView = cell;
        items.push_back(std::move(item));
    }
    auto browser = alloc<ImageBrowser>();
    browser->initWithItems(std::move(items), index);
    browser->setToolbarActions({ImageBrowserAction::Save});
    browser->show(me());
}
