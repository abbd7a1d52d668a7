#pragma once
// The exchange of a friend request's thread as a detail screen runs it: the
// fetch by thread key, the lines ("我: …" for the signed-in user, "name:
// …" for the other), the thread view laid into the screen's header, and a
// reply that adds its line once the user confirms "已发送". The two detail
// screens differ only in the header's measures. Held by a shared pointer:
// a reply on the wire keeps it until it ran.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "modules/friends/Model/ZVFriendRecords.h"

class UIView;
class ZVFriendMsgView;
class ZVMeRootHeadView;

class ZVInviteThread : public std::enable_shared_from_this<ZVInviteThread> {
  public:
    // The header's measures, in points already scaled: the base height, the
    // header height while the thread view is shorter than `tallFrom`, what a
    // taller view adds, and the view's top.
    struct Layout {
        CGFloat base, shortHeight, tallFrom, tallExtra, top;
    };

    ZVInviteThread(Layout layout, std::function<std::string()> key,
                   std::function<std::string()> otherName);

    // "invitedMsgListGet": on success the lines start over from the reply.
    void fetch(const Ref<ZVMeRootHeadView>& header, const Ref<UITableView>& table);
    // Appends the items' lines and lays the header out again.
    void add(const std::vector<Ref<ZVMsgItemModel>>& items, const Ref<ZVMeRootHeadView>& header,
             const Ref<UITableView>& table);
    // "invitedReply" with the overlay on `screen`; a refusal is told there.
    void reply(const std::string& text, const Ref<UIView>& screen,
               const Ref<ZVMeRootHeadView>& header, const Ref<UITableView>& table);

    const std::vector<std::string>& lines() const { return lines_; }
    std::string key() const { return key_(); }

  private:
    Layout layout_;
    std::function<std::string()> key_, otherName_;
    std::vector<std::string> lines_;
    Ref<ZVFriendMsgView> view_;
};
