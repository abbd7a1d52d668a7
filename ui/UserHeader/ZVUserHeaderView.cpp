#include "ui/UserHeader/ZVUserHeaderView.h"

#include "Core/MainThreadChecker.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURL.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Extension/VSAString.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "ui/Category/UIColorHex.h"

namespace {

// Group ids are exactly this long; every other id is a user's.
constexpr uint64_t kGroupIdLength = 10;

std::string avatarAddress(const std::string& owner, const char* type) {
    return AppConfig::shared()->apiHost() + "/api/file/v2/get?owner=" + vsa_URLEncoded(owner) +
           "&type=" + type;
}

// The one place the avatar reaches the image loader, with no placeholder
// and no options, so the loader can be exchanged in one spot.
// An empty address cancels the view's load and clears its image.
void loadAvatar(UIImageView& view, const std::optional<std::string>& address) {
    kits::setImageWithURL(view, address ? NSURL::URLWithString(*address) : std::nullopt);
}

}  // namespace

void ZVUserHeaderView::initWithFrame(CGRect frame) {
    UILabel::initWithFrame(frame);
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    setTextColor(ColorWithHexString("#6A7194"));
    setFont(UIFont::systemFontOfSize(w * 20 / 375));
    setTextAlignment(NSTextAlignment::Center);
    setBackgroundColor(ColorWithHexString("#E7EAEC"));
    layer()->setCornerRadius(frame.size.width / 2);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);

    headImage_ = alloc<UIImageView>();
    headImage_->initWithFrame(bounds());
    headImage_->layer()->setCornerRadius(frame.size.width / 2);
    headImage_->setClipsToBounds(true);
    headImage_->setUserInteractionEnabled(true);
    headImage_->setContentMode(UIViewContentMode::ScaleAspectFill);
    addSubview(headImage_);
}

void ZVUserHeaderView::relaodDataWith(const std::optional<std::string>& name,
                                      const std::optional<std::string>& userId) {
    if (PF_REQUIRE_MAIN("ZVUserHeaderView.relaodDataWith")) return;
    userId_ = userId;
    const std::string text = name.value_or("");
    setText(utf16Length(text) <= 2 ? text : utf16SubstringToIndex(text, 2));
    // Without an id there is no avatar to ask for; the letters show, not an
    // earlier owner's image.
    if (!userId || userId->empty()) {
        loadAvatar(*headImage_, std::nullopt);
        return;
    }
    loadAvatar(*headImage_, utf16Length(*userId) == kGroupIdLength
                                ? ZVgroupHeadImageUrlImage(*userId)
                                : ZVHeadImageUrlImage(*userId));
}

std::string ZVUserHeaderView::ZVHeadImageUrlImage(const std::string& userId) {
    return avatarAddress(userId, "user_avatar");
}

std::string ZVUserHeaderView::ZVgroupHeadImageUrlImage(const std::string& groupId) {
    return avatarAddress(groupId, "group_avatar");
}
