/*
 * Fills the content views shown inside a message cell: unknown type, text, image, voice, video,
 * name card, and red packet or transfer. Views from layout files are styled once in awakeFromNib,
 * while the video view builds its parts in initWithFrame. After that, setupViewWithMessage puts
 * the message's data in and reports the wanted size with setContentSize. Voice and money views
 * also switch their look by the message's sub-state in updateUIWithMessage. What layout or a later
 * tap needs, such as the text layout, the message's side or the card's model, is kept in members
 * during setup.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatMessageViews.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AVFoundation/AVAssetImageGenerator.h"
#include "AVFoundation/AVURLAsset.h"
#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURL.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/RichText/RichTextLabel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "Vessa/Extension/VSAString.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Path/VSADigest.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "app/Tools/JTWebImageManager.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace {

// Turns an absent field into an empty string, so the card and money views can treat missing and
// empty alike.
std::string text(const RXText& value) {
    return value.value_or("");
}

// An empty address gives no URL at all instead of an empty one.
std::optional<NSURL> urlOf(const std::string& address) {
    if (address.empty()) return std::nullopt;
    return NSURL::URLWithString(address);
}

// No owner, no avatar to ask for (a card whose body lacks the id).
std::optional<NSURL> avatarAddress(const std::string& owner, const char* type) {
    if (owner.empty()) return std::nullopt;
    // The owner is encoded so that characters such as & or = in an id cannot break the query. The
    // type is appended as it is, so pass plain literals only.
    return urlOf(AppConfig::shared()->apiHost() +
                 "/api/file/v2/get?owner=" + vsa_URLEncoded(owner) + "&type=" + type);
}

}  // namespace

// ---- unknown type ----

void KBChatUnknownMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    if (!textLabel) return;
    textLabel->setText(kText);
    textLabel->setFont(UIFont::systemFontOfSize(14));
    textLabel->setTextColor(ColorWithHexString("#999999"));
    textLabel->setNumberOfLines(1);
}

void KBChatUnknownMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>&) {
    // The message is not looked at: the text was set in awakeFromNib, and the size follows from it
    // alone.
    if (!textLabel) return;
    // The bubble's side insets (at most 16 on each side) around the text,
    // one 40-point line high like a short text bubble.
    const CGSize text = textLabel->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
    // Rounded up so that a fraction of a point does not cut the text: a width of 98.4 gives 99 +
    // 32 = 131.
    setContentSize(CGSizeMake(std::ceil(text.width) + 32, 40));
}

// ---- text ----

void KBChatTextMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    if (!textLabel) return;
    textLabel->setNumberOfLines(0);
    textLabel->setTextVerticalAlignment(RichTextVerticalAlignment::Top);
    textLabel->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    // The label is placed by frame in layoutSubviews, so its frame has to be honoured and not
    // overruled by constraints.
    textLabel->setTranslatesAutoresizingMaskIntoConstraints(true);
    textLabel->setFont(UIFont::systemFontOfSize(16));
    // Kept as a member because setupViewWithMessage parses the text itself with the same parser.
    // Without this step setup returns early and shows nothing.
    parser_ = KBChatTextParser::messageParser();
    parser_->setParseLinkEnabled(true);
    textLabel->setTextParser(parser_);
    // The same fixed line height is used when the layout is built and when heights are computed as
    // rows times kLineHeight; all of them have to agree.
    textLabel->setLinePositionModifier(
        RichTextLinePositionModifier::modifierWithFixedLineHeight(kLineHeight));
}

void KBChatTextMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !textLabel || !parser_) return;
    NSMutableAttributedString text(message->content);
    parser_->parseText(text, nullptr);
    // Set after parsing and over the length the text has by then, so whatever the parser put in
    // gets the same 16-point font.
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16),
                      NSMakeRange(0, text.length()));
    // Laid out once here; the label shows this layout as it is, so a long
    // text is not measured again when the row is drawn.
    const CGFloat maxWidth = 0.7 * KBChatScreenWidth();
    // The width limit leaves room for the padding, so text plus padding never exceeds 0.7 of the
    // screen, which is 262.5 on a screen 375 wide. The height is open, so every row is laid out
    // and counted.
    RichTextContainer container;
    container.size = CGSizeMake(maxWidth - kPadding, CGFLOAT_MAX);
    container.linePositionModifier =
        RichTextLinePositionModifier::modifierWithFixedLineHeight(kLineHeight);
    container.defaultFont = UIFont::systemFontOfSize(16);
    layout_ = RichTextLayout::layoutWithContainer(container, text);
    textLabel->setTextLayout(layout_);
    const CGFloat width = layout_ ? layout_->textBoundingSize().width : 0;
    const size_t rows = layout_ ? layout_->rowCount() : 0;
    // A short text gets a bubble just as wide as itself plus the padding; a wrapped one stops at
    // the maximum. Three rows give 3 * kLineHeight. Without a layout the width is the padding and
    // the height 0.
    setContentSize(CGSizeMake(std::min(width + kPadding, maxWidth), CGFloat(rows) * kLineHeight));
}

void KBChatTextMessageView::layoutSubviews() {
    KBChatReuseMessageView::layoutSubviews();
    if (!textLabel) return;
    const size_t rows = layout_ ? layout_->rowCount() : 0;
    // The frame uses the full width the text was laid out for, not the view's own, which may be
    // narrower for a short text. It must stay the same expression as the container width in
    // setupViewWithMessage.
    textLabel->setFrame(
        CGRectMake(0, 0, 0.7 * KBChatScreenWidth() - kPadding, CGFloat(rows) * kLineHeight));
}

// ---- image ----

void KBChatImageMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    if (imageView) imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    // The corner radius shapes the image only because the view clips its subviews.
    setClipsToBounds(true);
    layer()->setCornerRadius(7);
}

void KBChatImageMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    // The size comes from the message and not from the picture, so the row has its final height
    // before a download ends, and also when there is nothing to show.
    const auto [w, h] = message->cellOfPicSize(KBChatScreenWidth(), KBChatScreenHeight());
    if (imageView) {
        // Sources in order of preference: an image the message already has, then its address, then
        // its raw bytes. The first one present wins.
        if (auto image = message->image()) {
            imageView->setImage(image);
        } else if (!message->acurl.empty()) {
            // Copied out because the callback runs later. It captures just this string and neither
            // the view nor the message, so it does not depend on the row still showing this
            // message.
            const std::string key = message->fileKey.value_or("");
            jt_setImageWithURL(
                imageView, urlOf(message->acurl), UIImage::imageNamed("picture"), 0x1004,
                [key](const UIImageRef& image, const std::optional<NSError>&, ImageCacheType,
                      const std::optional<NSURL>&) {
                    // A failed download has no image, and without a file key there is no name to
                    // store it under; either way nothing is stored.
                    if (!image || key.empty()) return;
                    Dispatch::ui([image, key] {
                        // Stored under the message's file key, not the download address, so it can
                        // be looked up by that key.
                        JTWebImageManager::sharedManager()->storeImage(image, {}, key, true);
                    });
                });
        } else if (!message->filedata.empty()) {
            imageView->setImage(UIImage::imageWithData(NSData(message->filedata)));
        } else {
            LOG_INFO("unknown image type");
        }
    }
    setContentSize(CGSizeMake(w, h));
}

// ---- voice ----

void KBChatVoiceMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !timeLabel || !voiceImageView || !indicatorView) return;
    // Back to the resting look; updateUIWithMessage turns the spinner on when the sub-state asks
    // for it.
    indicatorView->setHidden(true);
    indicatorView->stopAnimating();
    // A length of 7 shows as 7'.
    timeLabel->setText(std::to_string(message->voiceLength) + "'");
    voiceImageView->setAnimationDuration(kAnimationDuration);
    // For an image view 0 means repeat without end, so the wave plays until stopAnimating.
    voiceImageView->setAnimationRepeatCount(0);
    // Kept for layoutSubviews, which mirrors the row by it.
    own_ = message->owner == KBChatMessageOwnerSelf;
    const char* side = own_ ? "sender" : "receiver";
    timeLabel->setTextAlignment(own_ ? NSTextAlignment::Right : NSTextAlignment::Left);
    voiceImageView->setContentMode(own_ ? UIViewContentMode::Right : UIViewContentMode::Left);
    // "message_voice_sender_normal", "message_voice_receiver_playing_1" …
    const std::string voiceImages = std::string("message_voice_") + side;
    const std::string still = voiceImages + "_normal";
    voiceImageView->setImage(UIImage::imageNamed(still));
    std::vector<UIImageRef> frames;
    for (int i = 1; i <= 3; ++i) {
        const std::string frame = voiceImages + "_playing_" + std::to_string(i);
        frames.push_back(UIImage::imageNamed(frame));
    }
    // Set as the highlighted frames, so they play only while the view is highlighted. That is why
    // updateUIWithMessage sets the highlight before it starts the animation.
    voiceImageView->setHighlightedAnimationImages(frames);
    // A fixed size, whatever the length of the recording.
    setContentSize(CGSizeMake(100, 50));
    // Asked for explicitly because the side may have changed while the size stays the same, and a
    // size that does not change may bring no new layout.
    setNeedsLayout();
}

void KBChatVoiceMessageView::layoutSubviews() {
    KBChatReuseMessageView::layoutSubviews();
    if (!timeLabel || !voiceImageView || !indicatorView) return;
    // The wave sits at the bubble's tail side, the seconds beside it.
    const CGRect b = bounds();
    const CGFloat wave = 20, gap = 6;
    // With bounds of 100 by 50 the wave is at y = 15. An own message has it at x = 80 and the
    // label from 0 to 74; another person's has it at x = 0 and the label from 26 to 100.
    const CGFloat y = (b.size.height - wave) / 2;
    const CGFloat waveX = own_ ? b.size.width - wave : 0;
    voiceImageView->setFrame(CGRectMake(waveX, y, wave, wave));
    // The spinner takes the wave's place while loading, so both share one centre.
    indicatorView->setCenter(CGPointMake(waveX + wave / 2, y + wave / 2));
    // Bounds narrower than 26, such as empty ones before the first real layout, would otherwise
    // give a negative width.
    const CGFloat labelW = std::max<CGFloat>(0, b.size.width - wave - gap);
    timeLabel->setFrame(CGRectMake(own_ ? 0 : wave + gap, 0, labelW, b.size.height));
}

void KBChatVoiceMessageView::updateUIWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !voiceImageView || !indicatorView) return;
    // Everything returns to the still wave first and the sub-state is applied on top, so any
    // change of sub-state works without knowing the one before. An unlisted sub-state just leaves
    // the still wave.
    voiceImageView->setHidden(false);
    voiceImageView->setHighlighted(false);
    voiceImageView->stopAnimating();
    indicatorView->setHidden(true);
    indicatorView->stopAnimating();
    switch (message->substate()) {
        case KBChatMessageSubstateVoiceLoading:
            voiceImageView->setHidden(true);
            indicatorView->setHidden(false);
            indicatorView->startAnimating();
            break;
        case KBChatMessageSubstateVoicePlaying:
            voiceImageView->setHighlighted(true);
            voiceImageView->startAnimating();
            break;
        default:
            break;
    }
}

// ---- video ----

void KBChatVideoMessageView::initWithFrame(CGRect frame) {
    // The parts are made here, not in a layout file. The other methods use them without a null
    // check, so this has to run before any of them.
    KBChatReuseMessageView::initWithFrame(frame);
    setBackgroundColor(UIColor::blackColor());
    thumbnailImageView = alloc<UIImageView>();
    thumbnailImageView->initWithFrame(bounds());
    thumbnailImageView->setContentMode(UIViewContentMode::ScaleAspectFill);
    maskImageView = alloc<UIImageView>();
    maskImageView->initWithFrame(bounds());
    // Half-transparent black over the thumbnail, which dims the picture under the white texts.
    maskImageView->setBackgroundColor(colorWithHex(0x000000, 0.5));
    imageBtn = alloc<UIButton>();
    imageBtn->initWithFrame(CGRectMake(0, 0, 39, 39));
    imageBtn->setImage(UIImage::imageNamed("bofangqi-0"), UIControlState::Normal);
    // A tap goes through to the cell's content area.
    imageBtn->setUserInteractionEnabled(false);
    auto label = [](NSTextAlignment alignment) {
        auto l = alloc<UILabel>();
        l->initWithFrame(CGRectMake(0, 0, 50, 10));
        l->setBackgroundColor(UIColor::clearColor());
        l->setTextColor(UIColor::whiteColor());
        l->setFont(UIFont::systemFontOfSize(10));
        l->setTextAlignment(alignment);
        return l;
    };
    sizeLabel = label(NSTextAlignment::Left);
    durationLabel = label(NSTextAlignment::Right);
    // The order is the stacking order: the mask covers the thumbnail, while the button and the
    // labels lie above it and stay undimmed.
    addSubview(thumbnailImageView);
    addSubview(maskImageView);
    addSubview(imageBtn);
    addSubview(sizeLabel);
    addSubview(durationLabel);
    setClipsToBounds(true);
    layer()->setCornerRadius(7);
}

void KBChatVideoMessageView::layoutSubviews() {
    KBChatReuseMessageView::layoutSubviews();
    const CGRect b = bounds();
    thumbnailImageView->setFrame(b);
    maskImageView->setFrame(b);
    // Centred: with bounds of 200 by 112.5 the button is at x = 80.5, y = 36.75.
    imageBtn->setFrame(CGRectMake((b.size.width - 39) / 2, (b.size.height - 39) / 2, 39, 39));
    // The labels are 10 high and end 7 above the bottom edge, 9 in from the sides. With the same
    // bounds y is 95.5 and the duration label starts at x = 141.
    const CGFloat y = b.size.height - 7 - 10;
    sizeLabel->setFrame(CGRectMake(9, y, 50, 10));
    durationLabel->setFrame(CGRectMake(b.size.width - 9 - 50, y, 50, 10));
}

void KBChatVideoMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    setupImage(message);
    durationLabel->setText(message->getDurationStr());
    // For a video, voiceLength is read as the file size and not as a duration; the duration text
    // comes from getDurationStr.
    sizeLabel->setText(KBChatBaseMessage::getFileSizeString(double(message->voiceLength)));
    const auto [w, h] = message->cellOfPicSize(KBChatScreenWidth(), KBChatScreenHeight());
    setContentSize(CGSizeMake(w, h));
}

std::string KBChatVideoMessageView::cacheFileForKey(const std::string& key) {
    // Without a cache folder there is no path to build. The empty result makes setupImage stop.
    if (DGVideoStrFileHandle::cacheFolder().empty()) return {};
    return DGVideoStrFileHandle::getMyCacheFile(key);
}

void KBChatVideoMessageView::setupImage(const Ref<KBChatBaseMessage>& message) {
    const std::string key = message->fileKey.value_or("");
    // Only a video this device has (sent from here, or downloaded) has a
    // frame to show; remote videos stay black under the mask.
    if (key.empty() || !JTCache::sharedCache()->containsObjectForKey(key)) return;
    const std::string path = cacheFileForKey(key);
    if (path.empty()) return;
    // If no frame can be read, the image view is left as it is.
    if (auto image = thumbnailImageForVideo(NSURL::fileURLWithPath(path), 6.0))
        thumbnailImageView->setImage(image);
}

UIImageRef KBChatVideoMessageView::thumbnailImageForVideo(const NSURL& url, double seconds) {
    auto asset = AVURLAsset::URLAssetWithURL(url);
    if (!asset) return nullptr;
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator) return nullptr;
    // Turns the frame the way the track says it should be shown; without it a video recorded
    // upright could appear on its side.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setApertureMode(AVAssetImageGeneratorApertureModeEncodedPixels);
    // Used for the log line only; the missing frame is what marks a failure.
    NSError error;
    CMTime actual{};
    auto frame =
        generator->copyCGImageAtTime(CMTimeMake(CMTimeValue(seconds), 60), &actual, &error);
    if (!frame) {
        LOG_INFO("thumbnailImageGenerationError %s", error.localizedDescription.c_str());
        return nullptr;
    }
    return UIImage::imageWithCGImage(frame);
}

UIColor KBChatVideoMessageView::colorWithHex(uint32_t rgb, CGFloat alpha) {
    // Splits 0xRRGGBB into parts from 0 to 1: 0xFA9D3B gives 250/255, 157/255 and 59/255.
    return UIColor(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                   alpha);
}

// ---- name card ----

void KBChatNameCardMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    // The outlets are checked together, so the code below can use them freely; if one is missing,
    // the card stays unstyled.
    if (!nameLabel || !zvLabel || !sLabel || !nameImageLabel || !avImage || !topLine || !selectBtn)
        return;
    nameLabel->setTextColor(ColorWithHexString("#000000"));
    zvLabel->setTextColor(ColorWithHexString("#999999"));
    sLabel->setTextColor(ColorWithHexString("#999999"));
    setBackgroundColor(ColorWithHexString("#FFFFFF"));
    nameImageLabel->setTextColor(ColorWithHexString("#6A7194"));
    nameImageLabel->setFont(UIFont::systemFontOfSize(16));
    nameImageLabel->setTextAlignment(NSTextAlignment::Center);
    nameImageLabel->setBackgroundColor(ColorWithHexString("#E7EAEC"));
    // Half of the 43-point side, which makes a circle. If the size in the layout changes, change
    // this and the avatar's radius as well.
    nameImageLabel->layer()->setCornerRadius(21.5);
    nameImageLabel->setClipsToBounds(true);
    avImage->layer()->setCornerRadius(21.5);
    avImage->setClipsToBounds(true);
    avImage->setContentMode(UIViewContentMode::ScaleToFill);
    topLine->setBackgroundColor(ColorWithHexString("#EDEFF1"));
    selectBtn->setImage(UIImage::imageNamed("scanning"), UIControlState::Normal);
    // The target must have the type of the member function, hence the cast. shared_from_this needs
    // the view to be owned by a shared pointer already, so this cannot move into a constructor.
    selectBtn->addTarget(std::static_pointer_cast<KBChatNameCardMessageView>(shared_from_this()),
                         &KBChatNameCardMessageView::pushcode, UIControlEvents::TouchUpInside);
    setEnLargeEdge(selectBtn, 15);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(ColorWithHexString("E5E5E5").CGColor());
}

void KBChatNameCardMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !nameLabel) return;
    auto body = KBConverterModel::cofigJson(message->msg);
    // A body that cannot be read is replaced by an empty model, so the card still appears with
    // empty texts and keeps its size.
    if (!body) body = alloc<KBConverterModel>();
    // 14 is a person's card; any other value is shown as a group's card.
    if (message->sendType == 14) {
        auto person = alloc<ZVFriendListModel>();
        person->user_name = body->user_name;
        person->zv_id = body->zv_id;
        person->user_id = body->user_id;
        // Kept for pushcode, which hands it on when the button is tapped. The group branch stores
        // its own kind of model in the same member.
        model = person;
        jt_setImageWithURL(avImage, avatarAddress(text(body->user_id), "user_avatar"));
        nameImageLabel->setText(relaodUserName(text(body->user_name)));
        zvLabel->setText(text(body->zv_id));
        nameLabel->setText(text(body->user_name));
        sLabel->setText("个人名片");
    } else {
        auto group = alloc<ZVGroupListModel>();
        group->group_name = body->group_name;
        group->group_no = body->group_no;
        group->group_id = body->group_id;
        model = group;
        // Without a group id there is no address, so no avatar is requested.
        jt_setImageWithURL(avImage, avatarAddress(text(body->group_id), "group_avatar"));
        nameImageLabel->setText(relaodUserName(text(body->group_name)));
        zvLabel->setText(text(body->group_no));
        nameLabel->setText(text(body->group_name));
        sLabel->setText("群名片");
    }
    setContentSize(CGSizeMake(216, 83));
}

void KBChatNameCardMessageView::pushcode() {
    auto nav = ZVAppHooks::currentNav();
    // Nothing happens without a navigation controller, or before a message has set the model.
    if (!nav || !model) return;
    if (auto top = nav->topViewController())
        ZVOpeners::shared().ZVGroupQrViewVc.pushFromVC(top, model);
}

// ---- red packet and transfer ----

void KBChatMoneyMessageView::awakeFromNib() {
    KBChatReuseMessageView::awakeFromNib();
    layer()->setCornerRadius(7);
    // Needed for the rounded corners to cut off the subviews as well.
    setClipsToBounds(true);
}

void KBChatMoneyMessageView::setupViewWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !bImage || !titleLabel || !subTitle) return;
    // The colour of an unopened packet or transfer; updateUIWithMessage may replace it, so it has
    // to run after this method.
    setBackgroundColor(ColorWithHexString("#FA9D3B"));
    auto body = message->getContextModel();
    // As with the card, a missing body becomes an empty model: a red packet then shows the default
    // greeting, a transfer an amount of 0.00.
    if (!body) body = alloc<KBConverterModel>();
    if (message->type == KBChatMessageTypeRedPacket) {
        bImage->setImage(UIImage::imageNamed("hongbao"));
        // Both pictures are set now; updateUIWithMessage switches between them through the
        // highlight alone.
        bImage->setHighlightedImage(UIImage::imageNamed("hongbao2"));
        const std::string remark = text(body->remark);
        titleLabel->setText(remark.empty() ? kDefaultGreeting : remark);
        subTitle->setText("查看红包");
    } else {
        char amount[64];
        // The amount arrives as text and is shown with two decimals: 12.5 becomes ¥ 12.50. Text
        // that is not a number, or is empty, reads as 0. snprintf cuts the result at the buffer's
        // size.
        std::snprintf(amount, sizeof amount, "¥ %.2f",
                      std::strtod(text(body->amount).c_str(), nullptr));
        titleLabel->setText(amount);
        bImage->setImage(UIImage::imageNamed("transfer-ico"));
        bImage->setHighlightedImage(UIImage::imageNamed("confirm-ico"));
        // Chooses the line under the amount: 1 names the receiver, 2 says the money was taken, and
        // any other value, including a missing one read as 0, gives the last text.
        const double state = body->state.value_or(0);
        std::string sub;
        if (state == 1) {
            std::string who;
            if (message->owner == KBChatMessageOwnerSelf) {
                // In a private chat the receiver of an own transfer is the other party, so the
                // chat's name is used. Elsewhere the body names the receiver by id, which has to
                // be looked up.
                if (KBChatUtManage::shared()->chatMode() == KBChatModePrivate) {
                    who = KBChatUtManage::shared()->name();
                } else {
                    // A receiver missing from the member store: the cached
                    // friend name, else the id, never an empty name.
                    const std::string target = text(body->muidTarget);
                    if (auto name =
                            KBChatGroupManager::sharedManager()->getUserNameForUserID(target);
                        name && !name->empty())
                        who = *name;
                    else if (auto f = KBChatContext::shared()->friendFor(target);
                             f && !(f->user_alias.empty() && f->user_name.empty()))
                        who = f->user_alias.empty() ? f->user_name : f->user_alias;
                    else
                        who = target;
                }
            } else {
                // A transfer from somebody else is worded as going to the user, without looking at
                // the receiver's id.
                who = "你";
            }
            sub = "转账给" + who;
        } else if (state == 2) {
            sub = "已收钱";
        } else {
            sub = "已退还";
        }
        subTitle->setText(sub);
    }
    // Has to match the frame in the layout, since the parts are placed for exactly this size.
    setContentSize(CGSizeMake(215, 72));
}

void KBChatMoneyMessageView::updateUIWithMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !bImage) return;
    // Both handled sub-states get the paler background; only the opened one also switches to the
    // second icon. Any other sub-state changes nothing, so the look from setupViewWithMessage
    // stays.
    if (message->substate() == KBChatMessageSubstateOpened) {
        bImage->setHighlighted(true);
        setBackgroundColor(ColorWithHexString("#F7C897"));
    } else if (message->substate() == KBChatMessageSubstatePrivateUnopened) {
        bImage->setHighlighted(false);
        setBackgroundColor(ColorWithHexString("#F7C897"));
    }
}
