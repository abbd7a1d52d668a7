/*
 * Turns a member list into a finished grid of plain values: null entries are dropped, the rest
 * sorted by role, the viewer's own role looked up, and then tiles, frames, tags and header heights
 * are worked out. zvGroupGridLayout drives this and sorts first, because the role lookup and the
 * tiles both read the ordered list. No state is kept between calls. The badge and name helpers
 * answer for a single member.
 */
#include "modules/groups/Screens/ZVGroupMemberGrid.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {
// The integer value of a role text as the record's number reading gives it:
// leading digits, else 0.
int roleValue(const Ref<ZVGroupItemsDatModel>& m) {
    if (!m || !m->role) return 0;
    const std::string& s = *m->role;
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    long long v = 0;
    bool any = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        any = true;
        // The clamp after each digit keeps v small enough for the next multiplication, so a long
        // digit text ends at INT_MAX instead of overflowing. "2x" gives 2, and "-1" gives 0
        // because a sign is not a digit.
        v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    }
    return any ? static_cast<int>(v) : 0;
}
}  // namespace

std::vector<Ref<ZVGroupItemsDatModel>> zvMembersByRole(
    const std::vector<Ref<ZVGroupItemsDatModel>>& members) {
    std::vector<Ref<ZVGroupItemsDatModel>> out;
    out.reserve(members.size());
    // A null entry must not get through: a tile without a member is laid out as an action tile.
    for (const auto& m : members)
        if (m) out.push_back(m);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return roleValue(a) < roleValue(b); });
    return out;
}

int zvGroupHostType(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                    const std::string& ownUserId) {
    // Without this test an empty id would match a member whose id is empty text and take over that
    // member's role.
    if (ownUserId.empty()) return 0;
    for (const auto& m : members) {
        if (!m || m->user_id != ownUserId) continue;
        if (m->role == "1") return 1;
        if (m->role == "2") return 2;
        return 0;
    }
    return 0;
}

ZVGroupGridLayout zvGroupGridLayout(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                                    const std::string& allowInvite, const std::string& ownUserId,
                                    double screenWidth) {
    ZVGroupGridLayout out;
    out.ordered = zvMembersByRole(members);
    out.hostType = zvGroupHostType(out.ordered, ownUserId);
    // Ten tiles is the ceiling, action tiles included. A manager with 8 members gets 8 + 2 tiles;
    // with 9 or more, shown is 9 - 1 = 8, again ten in all. With only the invite tile the cut
    // leaves 9 members, with no action tile 10.
    const size_t limit = out.hostType != 0 ? 9 : allowInvite == "1" ? 10 : 11;
    const size_t shown = out.ordered.size() < limit ? out.ordered.size() : limit - 1;

    std::vector<ZVGroupGridTile> tiles;
    for (size_t i = 0; i < shown; ++i) tiles.push_back(ZVGroupGridTile{out.ordered[i], "", {}, 0});
    if (out.hostType != 0) {
        tiles.push_back(ZVGroupGridTile{nullptr, kZVGroupInviteTile, {}, 0});
        tiles.push_back(ZVGroupGridTile{nullptr, kZVGroupRemoveTile, {}, 0});
    } else if (allowInvite == "1") {
        tiles.push_back(ZVGroupGridTile{nullptr, kZVGroupInviteTile, {}, 0});
    }
    const size_t n = tiles.size();
    double headerHeight = 204, backgroundHeight = 98;
    if (n >= 6 && n <= 9) {
        headerHeight = 270;
        backgroundHeight = 170;
    } else if (n >= 10) {
        headerHeight = 305;
        backgroundHeight = 201;
        out.moreButton = true;
        out.moreTitle = "更多群成员（" + std::to_string(members.size()) + "）";
        out.moreFrame = CGRectMake((screenWidth - 200) / 2, 171, 200, 17);
    }
    out.header = CGRectMake(0, 0, screenWidth, headerHeight);
    out.background = CGRectMake(0, 104, screenWidth, backgroundHeight);
    for (size_t j = 0; j < n; ++j) {
        // Five tiles to a row: j = 7 lands in column 2 of the second row, at x = 15 + 74 * 2 =
        // 163, y = 94.
        const size_t column = j < 5 ? j : j - 5;
        const double y = j < 5 ? 15 : 94;
        // A member tile is 48 × 64; an action tile is its 45 × 45 image.
        tiles[j].frame = tiles[j].member ? CGRectMake(15 + 74.0 * column, y, 48, 64)
                                         : CGRectMake(15 + 74.0 * column, y, 45, 45);
        // Members come before the action tiles, so a member tile's tag minus the base is also its
        // index in ordered.
        tiles[j].tag = kZVGroupTileTagBase + static_cast<int>(j);
    }
    out.tiles = std::move(tiles);
    return out;
}

ZVGroupRoleBadge zvGroupRoleBadge(const ZVGroupItemsDatModel& member) {
    if (member.role == "1") return {"群主", "#FC7F85"};
    if (member.role == "2") return {"管理", "#1C91ED"};
    return {};
}

std::string zvGroupTileName(const ZVGroupItemsDatModel& member) {
    if (member.member_alias && !member.member_alias->empty()) return *member.member_alias;
    return member.user_name.value_or("");
}
