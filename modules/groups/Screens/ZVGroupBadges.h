#pragma once
// What the groups tab's badges show for the number of unopened group
// notices, and the guest link of a group.
#include <string>

// The tab's badge: none (empty) at 0 or less, the number up to 99, "99+"
// from 100 on.
std::string zvGroupTabBadge(long count);

// The guest link: the API host, the fixed route and the group id encoded as
// a query component (a digit id stays as it is).
std::string zvGroupGuestLink(const std::string& apiHost, const std::string& groupId);
