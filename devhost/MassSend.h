// Sending one message to many chat rooms in one call: to a list of rooms, to
// every friend or group of the sender, or to the members of his tags.
#pragma once

#include "devhost/Service.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace devhost {

// The members of the owner's live tag, or nullopt when he has no such tag.
using TagMembers = std::function<std::optional<std::vector<std::string>>(
    State& st, const std::string& owner, const std::string& tagId)>;

// The one-to-one room of two users: the smaller id first.
std::string pairRoom(const std::string& a, const std::string& b);

// The rooms a category send of the viewer reaches: "friend" gives every
// one-to-one room with a friend who passes the send gate, any other type
// every live group where the viewer may speak. In id order.
std::vector<std::string> categoryRooms(State& st, const std::string& viewer,
                                       const std::string& type);

// The one-to-one rooms of the viewer with every member of the tags, each room
// once, in the order the tags and their members give them. nullopt with
// *unknown set to the first tag id the viewer does not have (or that is not
// text).
std::optional<std::vector<std::string>> tagRooms(State& st, const std::string& viewer,
                                                 const Json& tagIds, const TagMembers& members,
                                                 std::string* unknown);

// Stores the content of the call's "d" in each room under the call's "uuid",
// pushes it to the room's members, and answers OK({"not_allow": refused
// rooms}), or the first room's refusal when no room took it. Rooms are taken
// in order, each once. A resend with the same uuid stores nothing new.
Reply deliverToRooms(Call& c, const std::vector<std::string>& rooms);

// The mass-send routes, finding tags through `members`.
void addMassSendRoutes(RouteTable& routes, TagMembers members);

}  // namespace devhost
