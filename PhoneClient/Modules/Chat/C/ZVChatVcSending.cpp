// The chat screen's sending: the send gate every message passes, with the
// refusal notices it lists; the input's text with its mentions; stickers.
#include "Component/HUD/RXHUD.h"
#include "Darwin/HostTime.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRegularExpression.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatRequests.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "UIKit/UITableView.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "app/Tools/JTWebImageManager.h"
#include "app/Tools/ZVDateTools.h"
#include "ui/Popup/JTPopupView.h"

namespace {

// Two taps on one sticker closer than this are one double tap.
constexpr double kStickerDoubleTapSeconds = 0.4;

// Gives the reply as T, or null when there is no result, when the value isn't held as a
// Ref<NSObject>, or when the object is of another class. Callers can treat these as one failure.
template <class T>
Ref<T> replyAs(const Ref<VSAResult>& result) {
    if (!result) return nullptr;
    const auto* value = std::any_cast<Ref<NSObject>>(&result->value());
    return value ? std::dynamic_pointer_cast<T>(*value) : nullptr;
}

// What a failed request shows: the reply's text, else the HTTP layer's
// description of the failure.
std::string failureText(const Ref<VSAResult>& result, const Ref<RXJSONResponse>& reply) {
    if (reply && reply->m && !reply->m->empty()) return *reply->m;
    if (result && result->error()) return result->error()->localizedDescription;
    return "";
}

// Codes that get a notice in the chat. Another code, such as noGroupMember, is shown as a passing
// message and the typed text stays in the input.
bool isRefusalCode(const std::string& code) {
    return code == "noFriend" || code == "blacklist" || code == "blacklisted" || code == "isBan";
}

std::string ownId() {
    if (auto me = RXLogonSingleton::shared()->userModel()) return me->user_id.value_or("");
    auto cached = KBAccountGetModel::getData();
    return cached ? cached->user_id.value_or("") : std::string();
}

// The name a mention shows: the member's display name, else the alias in the
// group, else the own remark for the member, else the nickname (the member
// list's records carry no display name of their own).
std::string mentionName(const ZVGroupItemsDatModel& member) {
    for (const auto* name :
         {&member.name, &member.member_alias, &member.user_alias, &member.user_name})
        if (*name && !(*name)->empty()) return **name;
    return "";
}

// Matches an @, then one or more CJK characters, word characters, hyphens or underscores, then a
// space. The closing space is part of the match, which is why insertMention adds one: "@Ann " is
// found, "@Ann" at the end of the text isn't. Compiled once and shared.
const std::shared_ptr<NSRegularExpression>& mentionPattern() {
    static const auto pattern = NSRegularExpression::regularExpressionWithPattern(
        "@[\\x{4e00}-\\x{9fa5}\\w\\-\\_]+ ", NSRegularExpressionCaseInsensitive);
    return pattern;
}

}  // namespace

// ---- The gate ----

void ZVChatVc::getsendMessage(const Ref<KBChatBaseMessage>& message) {
    runGate(message, false);
}

// Asks the server whether this room may be written to and acts on the answer. A null message
// stands for a mention text, which sendToUser posts from attext. With fromInput the send came from
// the return key, and its draft leaves the input only once the gate has decided. The decided
// callback runs on each road, including the offline one and the one where the chat has closed.
void ZVChatVc::runGate(const Ref<KBChatBaseMessage>& message, bool fromInput,
                       std::function<void()> decided) {
    if (!ZVAppHooks::haveInternet()) {
        RXHUD::showMessage(std::string(kOfflineText));
        if (decided) decided();
        return;
    }
    RXHUD::showLoadingOn(view());
    if (fromInput) gateBusy_ = true;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    alloc<KBAllowSend>()->post(
        KBAllowSend::parametersFor(chatRoom()),
        [weakSelf, message, fromInput, decided](const Ref<VSAResult>& result) {
            // Runs when this answer has been handled, on every road below.
            struct Decided {
                const std::function<void()>& run;
                // As a destructor, the callback runs after the chosen branch has finished, so a
                // newly added early return can't skip it.
                ~Decided() {
                    if (run) run();
                }
            } done{decided};
            auto reply = replyAs<RXJSONResponse>(result);
            const std::string code = reply ? reply->m.value_or("") : std::string();
            const bool allowed = reply && reply->s == "1";
            // A -1 alone isn't a refusal: with noGroupMember or an unlisted code it falls to the
            // failure road at the end.
            const bool refused = reply && reply->s == "-1" && isRefusalCode(code);
            auto self = weakSelf.lock();
            if (!self) {
                // The chat has closed: nothing is listed or sent.
                if (!allowed && !refused) RXHUD::showMessage(failureText(result, reply));
                return;
            }
            // Released before the branches so that the return key works again after each outcome.
            if (fromInput) self->gateBusy_ = false;
            if (allowed && message && message->type == KBChatMessageTypeVideo) {
                // The overlay stays up for the whole video flow.
                self->sendDataForkeyMessage(message);
                return;
            }
            RXHUD::hideHUDForView(self->view(), false);
            if (allowed) {
                // Comes before sendToUser: for a mention text it moves the draft into
                // lastMentionDraft_, from which sendToUser restores the input if its post fails.
                if (fromInput) self->takeInputAfterListing(!message);
                if (!message)
                    self->sendToUser();
                else
                    self->sendMessage(message);
                return;
            }
            if (refused) {
                // The notice is listed before the input is cleared. After that, atArry is emptied
                // only if the input really was; text the user has changed since then still holds
                // its mentions.
                self->listRefusal(message, code);
                // A refused mention text leaves only its notice: its
                // mentions go with its text.
                if (fromInput && self->takeInputAfterListing(false) && !message)
                    self->atArry.clear();
                return;
            }
            // Not listed: what was typed stays in the input.
            if (fromInput) self->pendingDraft_.reset();
            RXHUD::showMessage(code == "noGroupMember" ? std::string(kNoGroupMemberText)
                                                       : failureText(result, reply));
        });
}

// Lists a refused message as failed, with a time row ahead of it when compareOneDay asks for one,
// and then the notice for its code. A mention text comes as null and gets the notice alone.
void ZVChatVc::listRefusal(const Ref<KBChatBaseMessage>& message, const std::string& code) {
    if (!chatViewModel_) return;
    auto& list = chatViewModel_->messages;
    if (message) {
        message->chatRoom = chatRoom();
        const double last = list.empty() ? 0 : list.back()->time;
        if (compareOneDay(message->time, last))
            list.push_back(KBChatBaseMessage::cofigText(
                kb_formattedStringFromTimeInterval(message->time / 1000)));
        message->setState(KBChatMessageStateFailed);
        message->setSubstate(KBChatMessageSubstateSendFailed);
        // A resend of a listed bubble stays where it is.
        if (std::find(list.begin(), list.end(), message) == list.end()) list.push_back(message);
    }
    if (code == "noFriend")
        sendnoFriend(message, code);
    else if (code == "blacklist")
        sendblacklist(message, code);
    else
        sendblacklistEnd(message, code);
}

// The row carries the code word itself as its msg, not a readable text. The message isn't used, so
// the red packet entry can pass null.
void ZVChatVc::sendnoFriend(const Ref<KBChatBaseMessage>&, const std::string& code) {
    auto notice = KBChatBaseMessage::cofigText("");
    notice->msg = code;
    if (chatViewModel_) chatViewModel_->messages.push_back(notice);
    tableViewReloadData();
}

void ZVChatVc::sendblacklist(const Ref<KBChatBaseMessage>&, const std::string& code) {
    auto notice = KBChatBaseMessage::cofigText("");
    notice->msg = code;
    if (chatViewModel_) chatViewModel_->messages.push_back(notice);
    tableViewReloadData();
}

// Covers the remaining codes with one fixed text, so blacklisted and isBan look alike in the chat.
void ZVChatVc::sendblacklistEnd(const Ref<KBChatBaseMessage>&, const std::string&) {
    if (chatViewModel_)
        chatViewModel_->messages.push_back(KBChatBaseMessage::cofigText(kBlockedText));
    tableViewReloadData();
}

// ---- Text ----

std::string ZVChatVc::inputPlainText() const {
    if (!chatBar) return "";
    const auto& text = chatBar->textView()->attributedText();
    return plainTextForRange(text, NSRange{0, text.length()});
}

// Uses up the pending draft and clears the input if it still holds just that text. If "hi" was
// sent and the input now reads "hi there", nothing is cleared and the result is false. With
// keepForMentionPost the draft is kept for sendToUser in either case.
bool ZVChatVc::takeInputAfterListing(bool keepForMentionPost) {
    if (!pendingDraft_) return false;
    const KBChatBarDraft draft = std::move(*pendingDraft_);
    pendingDraft_.reset();
    if (keepForMentionPost) lastMentionDraft_ = draft;
    auto text = chatBar->textView();
    // Only the text that went: anything typed while the gate decided stays.
    if (!(text->attributedText() == draft.text)) return false;
    text->setAttributedText(NSAttributedString());
    textViewDidChange(*text);
    return true;
}

// Finds mentions by pattern in the current text, in text order. The i-th match is taken to belong
// to the i-th entry of atArry, which is why insertMention adds both at the end.
std::vector<NSRange> ZVChatVc::findAllAt() const {
    std::vector<NSRange> out;
    if (!chatBar || !mentionPattern()) return out;
    for (const auto& match : mentionPattern()->matchesInString(chatBar->textView()->text()))
        out.push_back(match.range);
    return out;
}

std::vector<std::string> ZVChatVc::getLongStr(const std::string& text) {
    if (utf16Length(text) <= 20) return {};
    return {utf16Substring(text, 0, 20), utf16SubstringFromIndex(text, 21)};
}

void ZVChatVc::updateBarForText() {
    auto text = chatBar->textView();
    barHeight_ = KBChatBar::heightForTextHeight(text->sizeThatFits(text->bounds().size).height);
    text->setScrollEnabled(KBChatBar::scrollsAtHeight(barHeight_));
    layoutBar();
    view()->layoutIfNeeded();
}

std::optional<bool> ZVChatVc::textViewShouldBeginEditing(RichTextView& textView) {
    showingViewType = 4;
    KBChatBar::prepareForEditing(textView);
    return true;
}

void ZVChatVc::textViewDidChange(RichTextView&) {
    updateBarForText();
}

void ZVChatVc::textViewDidEndEditing(RichTextView&) {
    if (showingViewType == 0) chatBar->resetButtonState();
}

// Keeps the caret out of a mention. For a mention at 3 with length 5, positions 4 to 7 move to 8,
// while 3 and 8 are left alone. If setting the caret calls this again, 8 is outside the range and
// it ends there. A real selection isn't touched.
void ZVChatVc::textViewDidChangeSelection(RichTextView& textView) {
    const NSRange selection = textView.selectedRange();
    if (selection.length != 0) return;
    for (const NSRange& m : findAllAt()) {
        if (selection.location >= m.location + 1 &&
            selection.location <= m.location + m.length - 1) {
            textView.setSelectedRange(NSRange{m.location + m.length, 0});
            return;
        }
    }
}

// Returning false tells the text view to drop the edit. Return sends, a deletion inside a mention
// takes the whole mention, and @ outside chat mode 1 opens the mention sheet; other edits go
// through.
std::optional<bool> ZVChatVc::shouldChangeTextInRange(RichTextView& textView, NSRange range,
                                                      const std::string& text) {
    if (text == "\n") {
        // One send at a time: a second return while the gate decides is
        // ignored, and the input keeps its text until the gate lists it.
        if (gateBusy_) return false;
        const std::string plain = inputPlainText();
        if (plain.empty()) return false;
        // Taken at the moment of sending; takeInputAfterListing later compares the input with it
        // to see whether the user typed on.
        pendingDraft_ = chatBar->draft();
        if (!atArry.empty()) {
            // Set aside now because the post follows only after the gate's answer. The null
            // message tells the gate to call sendToUser.
            attext = plain;
            pendingMentions_ = atArry;
            runGate(nullptr, true);
        } else {
            runGate(KBChatBaseMessage::initWithContent(plain, KBChatMessageTypeText,
                                                       KBChatMessageStateSending,
                                                       KBChatMessageOwnerSelf),
                    true);
        }
        return false;
    }
    if (text.empty()) {
        const uint64_t at = range.location;
        const auto mentions = findAllAt();
        for (size_t i = 0; i < mentions.size(); ++i) {
            const NSRange m = mentions[i];
            // Backspace after "@Ann " at 3 deletes the space at 7, which lies within 4 to 7, so
            // the mention goes as a whole and the caret lands on 3.
            if (at >= m.location + 1 && at <= m.location + m.length - 1) {
                if (i < atArry.size()) atArry.erase(atArry.begin() + ptrdiff_t(i));
                NSMutableAttributedString changed(textView.attributedText());
                changed.deleteCharactersInRange(m);
                textView.setAttributedText(changed);
                textView.setSelectedRange(NSRange{m.location, 0});
                textViewDidChange(textView);
                // The text has been changed here already; letting the edit go on would delete once
                // more.
                return false;
            }
        }
        return true;
    }
    if (text == "@" && chatMode() != 1) {
        chatBarShowingViewDidChanged(0);
        std::vector<std::string> titles;
        if (hostType && (*hostType == "1" || *hostType == "2")) titles.push_back(kMentionAll);
        titles.push_back(kMentionMember);
        auto sheet = alloc<JTPopupView>();
        sheet->initWithTitle("title", titles);
        const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
        sheet->setButtonPressedBlock([weakSelf, titles](int64_t index) {
            auto self = weakSelf.lock();
            if (!self || index < 0 || size_t(index) >= titles.size()) return;
            // Compared by title, not by index: for ordinary members the first row is already the
            // member choice.
            if (titles[size_t(index)] == kMentionAll) {
                Dispatch::ui([weakSelf] {
                    if (auto me = weakSelf.lock()) me->insertMention("所有人", std::string("all"));
                });
            } else {
                ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC(
                    self, self->group_members, [weakSelf](const Ref<ZVGroupItemsDatModel>& member) {
                        if (!member) return;
                        Dispatch::ui([weakSelf, member] {
                            if (auto me = weakSelf.lock())
                                me->insertMention(mentionName(*member), member);
                        });
                    });
            }
        });
        sheet->show();
        // The typed @ is held back, since insertMention writes its own once a name is chosen.
        return false;
    }
    return true;
}

// Adds the entry and its text at the end, wherever the caret is, so atArry and the mentions in the
// text keep the same order.
void ZVChatVc::insertMention(const std::string& name, std::any entry) {
    atArry.push_back(std::move(entry));
    auto text = chatBar->textView();
    NSMutableAttributedString changed(text->attributedText());
    NSAttributedString mention("@" + name + " ", text->typingAttributes());
    const uint64_t at = changed.length();
    changed.insertAttributedString(mention, at);
    text->setAttributedText(changed);
    text->setSelectedRange(NSRange{at + mention.length(), 0});
    textViewDidChange(*text);
}

void ZVChatVc::sendToUser() {
    char ms[64];
    std::snprintf(ms, sizeof ms, "%.0f", NSDate::date().timeIntervalSince1970() * 1000.0);
    const std::string room = chatRoom();
    // The uuid joins ios, the room and the time in milliseconds: room r7 at 1700000000.5 seconds
    // gives iosr71700000000500.
    JsonValue d{
        {"msg", attext}, {"msg_type", "msg"}, {"uuid", "ios" + room + ms}, {"chatroom", room}};
    if (!atArry.empty()) {
        JsonValue uids = JsonValue::array();
        // A leading all stands for the whole group and replaces the list of member ids.
        const auto* first = std::any_cast<std::string>(&atArry.front());
        if (first && *first == "all") {
            uids.push_back("all");
        } else {
            for (const auto& entry : atArry)
                if (const auto* member = std::any_cast<Ref<ZVGroupItemsDatModel>>(&entry))
                    if (*member) uids.push_back((*member)->user_id.value_or(""));
        }
        d["at_uids"] = uids;
    }
    const JsonValue body{{"p", "msgSend"}, {"d", d}};
    atArry.clear();
    // Kept until the post has answered: a failure puts them back.
    KBChatBarDraft draft;
    if (lastMentionDraft_) draft = *lastMentionDraft_;
    auto mentions = pendingMentions_;
    pendingMentions_.clear();
    lastMentionDraft_.reset();
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    alloc<KBMsgSendReuqest>()->post(body,
                                    [weakSelf, draft, mentions](const Ref<VSAResult>& result) {
                                        auto reply = replyAs<RXJSONResponse>(result);
                                        if (reply && reply->s == "1") {
                                            LOG_INFO("@发送成功");
                                            return;
                                        }
                                        LOG_INFO("@发送失败");
                                        auto self = weakSelf.lock();
                                        if (!self) return;
                                        // The mentions come back only when the bar took the draft
                                        // back. Otherwise atArry would name mentions that aren't
                                        // in the text.
                                        if (self->chatBar->restoreDraftIfEmpty(draft)) {
                                            self->atArry = mentions;
                                            self->textViewDidChange(*self->chatBar->textView());
                                        }
                                        RXHUD::showMessage(failureText(result, reply));
                                    });
}

// ---- Stickers ----

void ZVChatVc::sendKBChatExpressionGIFkey(const std::string& fileKey) {
    // A second tap on the same sticker while it is on its way, or as the
    // second tap of a double tap, sends nothing.
    const double now = CACurrentMediaTime();
    // A tap at 10.0 s blocks one at 10.3 s, as 0.3 is below 0.4; one at 10.5 s passes this check
    // but still stops at the next if the sticker is being sent.
    if (auto last = stickersTapped_.find(fileKey);
        last != stickersTapped_.end() && now - last->second < kStickerDoubleTapSeconds)
        return;
    // The set holds stickers on their way, and insert reports false for one already there. The
    // entry has to be removed both on a failed upload and on the gate's answer, or this sticker
    // couldn't be sent again from this screen.
    if (!stickersSending_.insert(fileKey).second) return;
    stickersTapped_[fileKey] = now;
    const JsonValue params = KBFileParams::sendSticker(fileKey, ownId(), chatRoom());
    RXHUD::showLoadingOn(view());
    // Held strongly, so the upload can finish and pass its message to the gate even after the user
    // leaves; the gate itself holds the screen weakly.
    auto self = weakFrom(this).lock();
    alloc<KBSetFileRequest>()->postNoD(params, [self, fileKey](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = replyAs<KBSetFileKey>(result);
        if (!reply || reply->s != "1") {
            self->stickersSending_.erase(fileKey);
            RXHUD::showMessage(failureText(result, reply));
            return;
        }
        auto message = KBChatBaseMessage::initWithtype(
            KBChatMessageTypeImage, KBChatMessageStateSending, KBChatMessageOwnerSelf);
        message->fileKey = reply->file_key.value_or("");
        double width = 0, height = 0;
        // The size comes from the cached image under the sticker's own key; when it isn't there,
        // both stay 0.
        if (auto image = JTWebImageManager::sharedManager()->getImageForKey(fileKey)) {
            width = image->size().width;
            height = image->size().height;
        }
        message->width = width;
        message->height = height;
        // The send runs on through the gate: a tap on the same sticker
        // before the gate has answered (the second tap of a double tap)
        // sends nothing more.
        const Weak<ZVChatVc> weakSelf = self;
        // The double tap's window runs from the tap and again from the
        // gate's answer: on a slow device the second tap can come after it.
        self->runGate(message, false, [weakSelf, fileKey] {
            if (auto chat = weakSelf.lock()) {
                chat->stickersSending_.erase(fileKey);
                chat->stickersTapped_[fileKey] = CACurrentMediaTime();
            }
        });
    });
}
