// Users' tags: named sets of their own friends. Loaded from the seed's "tags"
// section, written back by a dump, and kept in step when friends go.
#pragma once

#include "devhost/State.h"

#include <optional>
#include <string>

namespace devhost {

// The seed's "tags": [{"owner", "tag_id" (optional), "tag_name", "members"}].
// Owners and members must be known users; ids and, per owner, names are
// unique. Ids the seed leaves out are given in order.
[[nodiscard]] std::optional<std::string> loadTags(State& st, const Json& seed);
// Writes every tag back as the seed's "tags", in creation order.
void dumpTags(const State& st, Json& seed);
// The owner's tag with this id, or nullptr.
Tag* ownTag(State& st, const std::string& owner, const std::string& tagId);
// Takes the friend out of every tag of the owner: a friend no longer listed
// cannot stay in a set of friends.
void dropFromTags(State& st, const std::string& owner, const std::string& friendId);

}  // namespace devhost
