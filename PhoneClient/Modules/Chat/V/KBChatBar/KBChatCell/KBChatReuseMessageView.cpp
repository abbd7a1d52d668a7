/*
 * Makes the view for a message's body from a table of makers keyed by message type.
 * messageViewWithMessageType runs the maker for the type and falls back to the unknown-type layout
 * when there is none or it returns null. Most built-in makers go through viewFromNib, which
 * installs the layout builders before it loads; the video maker builds its view in code.
 * registerMessageView edits the same table, so a change there affects the next view made, not
 * those already on screen.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"

#include <map>

#include "Core/Runtime.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCellNibs.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatMessageViews.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

namespace {

Ref<KBChatReuseMessageView> fromNib(const char* name) {
    return KBChatReuseMessageView::viewFromNib(name);
}

struct MessageViewMakers {
    std::map<uint64_t, KBChatReuseMessageView::Maker> makers;
    MessageViewMakers() {
        makers[KBChatMessageTypeText] = [] { return fromNib("KBChatTextMessageView"); };
        makers[KBChatMessageTypeVideo] = []() -> Ref<KBChatReuseMessageView> {
            auto view = alloc<KBChatVideoMessageView>();
            view->init();
            return view;
        };
        makers[KBChatMessageTypeImage] = [] { return fromNib("KBChatImageMessageView"); };
        makers[KBChatMessageTypeVoice] = [] { return fromNib("KBChatVoiceMessageView"); };
        makers[KBChatMessageTypeRedPacket] = [] { return fromNib("KBChatMoneyMessageView"); };
        makers[KBChatMessageTypeTransfer] = [] { return fromNib("KBChatMoneyMessageView"); };
        makers[KBChatMessageTypeNameCard] = [] { return fromNib("KBChatNameCardMessageView"); };
    }
};

MessageViewMakers& makers() {
    return platform::Runtime::current().slot<MessageViewMakers>();
}

}  // namespace

CGFloat KBChatScreenWidth() {
    return UIScreen::mainScreen()->bounds().size.width;
}
CGFloat KBChatScreenHeight() {
    return UIScreen::mainScreen()->bounds().size.height;
}

// The size is stored first because intrinsicContentSize reads it. layoutIfNeeded then runs the
// layout inside this call, so a subclass should have filled whatever its layoutSubviews reads
// before calling this.
void KBChatReuseMessageView::setContentSize(CGSize size) {
    contentSize_ = size;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    layoutIfNeeded();
}

// Null comes back for an empty layout or a last object of another class.
// messageViewWithMessageType turns that into the unknown view, unless the unknown layout itself
// failed to load; then its caller gets the null.
Ref<KBChatReuseMessageView> KBChatReuseMessageView::viewFromNib(const std::string& name) {
    KBChatCellNibs::install();
    auto objects = loadNibNamed(name, nullptr);
    if (objects.empty()) return nullptr;
    return std::dynamic_pointer_cast<KBChatReuseMessageView>(objects.back());
}

Ref<KBChatReuseMessageView> KBChatReuseMessageView::messageViewWithMessageType(uint64_t type) {
    auto& m = makers().makers;
    if (auto it = m.find(type); it != m.end() && it->second)
        if (auto view = it->second()) return view;
    return viewFromNib("KBChatUnknownMessageView");
}

// The switch does not consult the maker table: registering a maker leaves the name unchanged, and
// a name here is no proof that a maker exists.
std::string KBChatReuseMessageView::messageViewIdentifierForMessageType(uint64_t type) {
    switch (type) {
        case KBChatMessageTypeText:
            return "KBChatTextMessageView";
        case KBChatMessageTypeImage:
            return "KBChatImageMessageView";
        case KBChatMessageTypeVoice:
            return "KBChatVoiceMessageView";
        case KBChatMessageTypeRedPacket:
        case KBChatMessageTypeTransfer:
            return "KBChatMoneyMessageView";
        case KBChatMessageTypeNameCard:
            return "KBChatNameCardMessageView";
        case KBChatMessageTypeShareSlip:
            return "KBChatShareMessageView";
        case KBChatMessageTypeShareReport:
            return "KBChatReuseRecordView";
        default:
            return "KBChatUnknownMessageView";
    }
}

// Erasing does not bring a built-in maker back: after an empty maker for the text type, text
// messages get the unknown view until a new maker is registered.
void KBChatReuseMessageView::registerMessageView(uint64_t type, Maker maker) {
    if (maker)
        makers().makers[type] = std::move(maker);
    else
        makers().makers.erase(type);
}
