#pragma once
// The member grid of a group's information screen, worked out as plain
// values before any view is made: the members in role order, the viewer's
// role, which members and action tiles show and where, the header's height
// and the more-members button. The view only draws what this decides.
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"

inline constexpr const char* kZVGroupInviteTile = "icon_group_adds";
inline constexpr const char* kZVGroupRemoveTile = "icon_group_deleta";
inline constexpr int kZVGroupTileTagBase = 8000;

// The members sorted by the integer value of their role (owner, admins,
// members); equal roles keep the server's order, and a member without a
// readable role counts as 0.
std::vector<Ref<ZVGroupItemsDatModel>> zvMembersByRole(
    const std::vector<Ref<ZVGroupItemsDatModel>>& members);

// 1 when the viewer owns the group, 2 when he is an admin, else 0: the role
// of the first member with the viewer's id.
int zvGroupHostType(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                    const std::string& ownUserId);

struct ZVGroupGridTile {
    Ref<ZVGroupItemsDatModel> member;  // a member's tile, or
    std::string image;                 // an action tile's image name
    CGRect frame;                      // inside the grid's background
    int tag = 0;
};

struct ZVGroupGridLayout {
    int hostType = 0;
    std::vector<Ref<ZVGroupItemsDatModel>> ordered;  // every member, in role order
    std::vector<ZVGroupGridTile> tiles;              // at most ten
    CGRect header;                                   // the table header's frame
    CGRect background;                               // the tiles' background, inside the header
    bool moreButton = false;
    std::string moreTitle;  // "更多群成员（N）" with the number of all members
    CGRect moreFrame;
};

// `allowInvite` is the group's "is_allow_invited" ("1": ordinary members may
// invite), `ownUserId` the signed-in user's id.
ZVGroupGridLayout zvGroupGridLayout(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                                    const std::string& allowInvite, const std::string& ownUserId,
                                    double screenWidth);

// Whether the viewer owns the group, judged by his role in the member list
// (never by the absence of tiles): an ordinary member is never offered the
// dismissal.
inline bool zvGroupViewerOwns(const ZVGroupGridLayout& layout) {
    return layout.hostType == 1;
}

// The badge of a member's tile: "群主" on "#FC7F85" for the owner, "管理" on
// "#1C91ED" for an admin, none (empty text) otherwise.
struct ZVGroupRoleBadge {
    std::string text, colour;
};
ZVGroupRoleBadge zvGroupRoleBadge(const ZVGroupItemsDatModel& member);

// The name a tile shows: the member's alias in the group, else his name.
std::string zvGroupTileName(const ZVGroupItemsDatModel& member);
