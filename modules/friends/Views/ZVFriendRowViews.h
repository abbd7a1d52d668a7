#pragma once
// The bottom bar of the detail screens (one button, two side by side, or
// two stacked; a tap reports "0" for the single, left or top button and
// "1" for the right or bottom one) and the row of the new-friends list: a
// request's name, message, source line and state badge, or a group
// notice's group, what happened and its state.
#include <functional>
#include <string>
#include <utility>

#include "UIKit/UIButton.h"
#include "UIKit/UIView.h"
#include "modules/friends/Model/ZVFriendRecords.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "modules/groups/Model/ZVGroupNotiRecords.h"

class ZVUserInforDetaiBottomView : public UIView {
    PF_CLASS(ZVUserInforDetaiBottomView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr const char* kSingleColor = "#07c160";
    static constexpr const char* kRefuseColor = "#E4393C";
    static constexpr const char* kAcceptColor = "#37D23B";

    void initWithFrame(CGRect frame, const std::string& title);  // one button
    void initWithFrame(CGRect frame, const std::string& left, const std::string& right);
    void initWithFrameStacked(CGRect frame, const std::string& top, const std::string& bottom);

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    void actions();
    void actions1();

  private:
    Ref<UIButton> button(CGRect frame, const std::string& title, const std::string& color,
                         bool second);
    Block block_;
};

class ZVNewFriendCell : public ZVRootListViewCell {
    PF_CLASS(ZVNewFriendCell, ZVRootListViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVNewFriendCell";

    void cellDataWith(const Ref<ZVNewFriendListItemModel>& record);
    // A group notice: the group's avatar and name, what happened in the
    // second line (and who handled an application in the third), and the
    // notice's state in the badge.
    void cellDataGroupWith(const Ref<ZVGroupNotiModel>& notice);
    // "你" for the signed-in user, else the party's "user_name" ("" when
    // absent).
    static std::string userIdToName(const JsonValue& party);
    // The second and third lines of a notice (the third only for an
    // application someone has handled).
    static std::pair<std::string, std::string> noticeLines(const ZVGroupNotiModel& notice);
    // The badge text of a notice, "" for none; `look` tells the green
    // "查看" of an application waiting for the user's answer.
    static std::string noticeBadge(const ZVGroupNotiModel& notice, bool* look = nullptr);
    // The source line of a request: "来源: %@ 好友分享名片" with the sharing
    // friend's shown name (else its id, else the row's user id), or the
    // fixed lines of the other sources.
    static std::string typToString(const RXText& sourceType, const RXText& sourceUid,
                                   const RXText& userId);
    // The badge text of a request state, "" for none.
    static std::string badgeText(const RXText& inviteState);

    const Ref<UILabel>& detailLabelN();
    const Ref<UILabel>& detailLabelT();
    const Ref<UILabel>& tapLable();
    const Ref<ZVNewFriendListItemModel>& mo() const { return mo_; }

  private:
    void finish(CGFloat rowHeight);
    Ref<UILabel> detailLabelN_, detailLabelT_, tapLable_;
    Ref<ZVNewFriendListItemModel> mo_;
    Ref<ZVGroupNotiModel> groupMo_;
};
