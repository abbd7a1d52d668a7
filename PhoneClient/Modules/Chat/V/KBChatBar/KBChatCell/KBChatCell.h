#pragma once
// The rows of the message list that show a message of the user (own cell)
// or of another person (other cell): avatar, nickname line, stretchable
// bubble, the content area holding the message's content view, and the
// send-state mark. A cell follows the shown message's state, sub-state and
// change and refreshes itself on the main thread. Taps are tested by the
// chat screen against the cell's parts; the only call the cell makes on its
// own is the resend that the state mark reports.
//
// Cells are made from the layout files "KBChatOwnCell" and
// "KBChatOtherCell" (KBChatCellNibs) and size themselves from their
// constraints. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatStateView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewCell.h"

namespace kits {
class ObservationController;
}
class KBChatBaseMessage;
class KBChatCell;
class KBChatReuseMessageView;
class NSLayoutConstraint;
class NSAttributedString;
class UIImageView;
class UILabel;

inline constexpr const char* kQELChatOwnSingleCellIdentifier = "kQELChatOwnSingleCellIdentifier";
inline constexpr const char* kQELChatOtherSingleCellIdentifier =
    "kQELChatOtherSingleCellIdentifier";
inline constexpr const char* kQELChatOtherGroupCellIdentifier = "kQELChatOtherGroupCellIdentifier";
inline constexpr const char* kQELChatSystemCellIdentifier = "QELChatSystemCellIdentifier";

// The bubble behind a message: its stretchable image drawn at the view's
// size with the image's cap insets, so the corners and the tail keep their
// shape however large the bubble grows. Redrawn when the size, the image or
// the highlight changes.
class KBChatBubbleImageView : public UIImageView {
    PF_CLASS(KBChatBubbleImageView, UIImageView)
  public:
    void layoutSubviews() override;
    // The image view puts its plain pixels back on these: draw again.
    void didMoveToWindow() override;
    void didMoveToSuperview() override;
    void tintColorDidChange() override;
    // After setImage, setHighlightedImage or setHighlighted.
    void redrawStretched();

  private:
    CGSize drawnSize_{0, 0};
};

// What the chat screen hears from its message cells. Every operation is
// optional.
class KBChatCellDelegate {
  public:
    virtual ~KBChatCellDelegate() = default;
    virtual void messageCellDidTapContent(const Ref<KBChatCell>& cell) {}
    virtual void messageCellDidTapAvatar(const Ref<KBChatCell>& cell) {}
    virtual void messageCellDidTapState(const Ref<KBChatCell>& cell) {}
    virtual void messageCellDidDoubleTapContent(const Ref<KBChatCell>& cell) {}
    virtual void messageCellDidLongContent(const Ref<KBChatCell>& cell) {}
    // The failed mark was tapped: resend.
    virtual void messageAngSend(const Ref<KBChatCell>& cell) {}
};

class KBChatCell : public UITableViewCell, public KBChatStateViewDelegate {
    PF_CLASS(KBChatCell, UITableViewCell)
  public:
    KBChatCell();
    ~KBChatCell() override;

    // Shows `message`: ends the observations of the previous one, builds a
    // new content view, pins it, sizes the content area, sets the mark.
    virtual void configCellWithMessage(const Ref<KBChatBaseMessage>& message);
    // After a state or sub-state change.
    void updateUIWithMessage(const Ref<KBChatBaseMessage>& message);
    // After a change of `change`.
    void updateUIWithImagMessage(const Ref<KBChatBaseMessage>& message);
    // Pins the content view inside the content area for a message type.
    virtual void setupMessageViewConstraint(uint64_t type);

    // The nickname rule: shown (20 high) only for identifiers naming a group.
    void setReuseIdentifier(const std::string& identifier) override;
    virtual void setupConstraints();
    // Selection shows as the highlighted bubble only.
    void setSelected(bool selected, bool animated) override;
    void ageAngSendMsg() override;

    // The message shown, while it lives.
    Ref<KBChatBaseMessage> message() const { return message_.lock(); }

    Weak<KBChatCellDelegate> delegate;

    // Layout outlets.
    Ref<UIImageView> avatarImageView;
    Ref<UILabel> nickNameLabel;
    Ref<KBChatBubbleImageView> backgroundImageView;
    Ref<UIView> messageContentView;
    Ref<KBChatStateView> messageStateView;
    Ref<KBChatReuseMessageView> messageView;
    Ref<NSLayoutConstraint> nicknameHConstraint;
    Ref<NSLayoutConstraint> messageContentViewWConstraint;
    Ref<NSLayoutConstraint> messageContentViewHConstraint;

    // The four constraints (right, left, top, bottom) pinning the content
    // view now.
    const std::vector<Ref<NSLayoutConstraint>>& messageViewConstraints() const {
        return messageViewConstraints_;
    }

  protected:
    // Left, right, top and bottom insets of the content view, and whether
    // the bubble shows, for a type in this variant's column.
    struct Pinning {
        CGFloat left = 0, right = 0, top = 0, bottom = 0;
        bool bubble = true;
    };
    virtual Pinning pinningFor(uint64_t type) const;
    void installPinning(const Pinning& p);
    // The variant's name for the release log line (set when the variant
    // wakes from its layout file; a destructor cannot ask the variant).
    const char* cellName_ = "KBChatCell";

    std::vector<Ref<NSLayoutConstraint>> messageViewConstraints_;

  private:
    kits::ObservationController& observations();

    std::unique_ptr<kits::ObservationController> observations_;
    Weak<KBChatBaseMessage> message_;
};

class KBChatOwnCell : public KBChatCell {
    PF_CLASS(KBChatOwnCell, KBChatCell)
  public:
    void awakeFromNib() override;
    void setupConstraints() override;
    void setMessageViewConstraints(std::vector<Ref<NSLayoutConstraint>> constraints) {
        messageViewConstraints_ = std::move(constraints);
    }

  protected:
    Pinning pinningFor(uint64_t type) const override;
};

class KBChatOtherCell : public KBChatCell {
    PF_CLASS(KBChatOtherCell, KBChatCell)
  public:
    void awakeFromNib() override;
    void configCellWithMessage(const Ref<KBChatBaseMessage>& message) override;
    void setMessageViewConstraints(std::vector<Ref<NSLayoutConstraint>> constraints) {
        messageViewConstraints_ = std::move(constraints);
    }

    // The nickname line: owner or administrator badge, then the nickname.
    void cofigNameMessage(const Ref<KBChatBaseMessage>& message);
    static NSAttributedString cofigmanager();
    static NSAttributedString cofigadministrator();
    static NSAttributedString cofigStr(const std::string& nickname);
    static NSAttributedString cofigpad();
    // The initials: the nickname itself up to 2 characters, else its first 2.
    static std::string initialsFor(const std::string& nickname);

    Ref<UILabel> nameImageLabel;

  protected:
    Pinning pinningFor(uint64_t type) const override;
};
