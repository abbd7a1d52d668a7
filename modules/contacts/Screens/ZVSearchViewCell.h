#pragma once
// A result row of the global search: the avatar with the name's initials,
// the name and a second line (account number, group number or the matched
// message). Main thread only.
#include <string>

#include "modules/friends/Views/ZVFriendRowViews.h"

class ZVSearchViewCell : public ZVNewFriendCell {
    PF_CLASS(ZVSearchViewCell, ZVNewFriendCell)
  public:
    static constexpr const char* kIdentifier = "ZVSearchViewCell";

    // Fills the row; a 10-character id shows a group's avatar, any other a
    // user's.
    void searchViewDataWith(const std::string& ids, const std::string& name,
                            const std::string& detail);
};
