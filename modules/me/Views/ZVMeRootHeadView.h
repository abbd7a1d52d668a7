#pragma once
// The profile header: a grey strip holding a white card with the avatar, a
// name line, an account-number line, an optional second-name line and a
// trailing arrow. A tap on the avatar shows it full screen, a tap on the
// number line copies the bare number, a tap elsewhere on the card calls
// `block` with "". Other screens (friend, group and chat details) use the
// same header and move, hide and fill its parts themselves, so every part
// is public.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

class ZVMeRootHeadView : public UIView {
    PF_CLASS(ZVMeRootHeadView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;

    static constexpr const char* kNumberPrefix = "佐维号:";
    static constexpr const char* kNumberFormat = "佐维号: %@";
    static constexpr const char* kNameFormat = "昵称: %@";
    static constexpr const char* kCopiedTitle = "已经复制";
    static constexpr const char* kCopiedButton = "确定";

    void initWithFrame(CGRect frame) override;

    // Fills the header; a present, non-empty remark puts the remark in the
    // name line and the name in the third line.
    void userName(const std::optional<std::string>& name, const std::optional<std::string>& userId,
                  const std::optional<std::string>& zvId,
                  const std::optional<std::string>& userAlias);

    void tapAction();
    // Copies the number the line shows; a line without one copies nothing.
    void detailsLabelAction();
    // Shows the avatar full screen, fetched afresh.
    void imageTapAction();
    // Closes the zoom; a picture it loaded replaces the header's avatar.
    void iconTapActions();

    static std::string ZVHeadImageUrlImage(const std::string& userId);
    static std::string ZVgroupHeadImageUrlImage(const std::string& groupId);

    // What the copy puts on the pasteboard for a number line's text, or
    // nothing when the line holds no number.
    static std::optional<std::string> copiedNumber(const std::string& lineText);

    const Ref<ZVUserHeaderView>& headLabel() const { return headLabel_; }
    void setHeadLabel(Ref<ZVUserHeaderView> view) { headLabel_ = std::move(view); }
    const Ref<UILabel>& nameLabel() const { return nameLabel_; }
    void setNameLabel(Ref<UILabel> label) { nameLabel_ = std::move(label); }
    const Ref<UILabel>& detailsLabel() const { return detailsLabel_; }
    void setDetailsLabel(Ref<UILabel> label) { detailsLabel_ = std::move(label); }
    const Ref<UILabel>& markLa() const { return markLa_; }
    void setMarkLa(Ref<UILabel> label) { markLa_ = std::move(label); }
    const Ref<UIImageView>& im() const { return im_; }
    void setIm(Ref<UIImageView> view) { im_ = std::move(view); }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    // The invitation-thread strip of the friend screens, made by class name
    // on first access (nullptr while its library is not linked); the header
    // never places it.
    const Ref<UIView>& msgView();
    void setMsgView(Ref<UIView> view) { msgView_ = std::move(view); }
    const Ref<UIImageView>& maxImage() const { return maxImage_; }
    void setMaxImage(Ref<UIImageView> view) { maxImage_ = std::move(view); }
    // The white card carrying the avatar and the lines.
    const Ref<UIView>& card() const { return card_; }

  private:
    Ref<ZVMeRootHeadView> me();

    Ref<ZVUserHeaderView> headLabel_;
    Ref<UILabel> nameLabel_;
    Ref<UILabel> detailsLabel_;
    Ref<UILabel> markLa_;
    Ref<UIImageView> im_;
    Block block_;
    Ref<UIView> msgView_;
    Ref<UIImageView> maxImage_;
    Ref<UIView> card_;
};
