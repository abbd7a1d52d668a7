/*
 * Builds the tab's badge text and a group's guest link, both from their arguments alone.
 */
#include "modules/groups/Screens/ZVGroupBadges.h"

#include <cctype>

std::string zvGroupTabBadge(long count) {
    if (count <= 0) return {};
    if (count >= 100) return "99+";
    return std::to_string(count);
}

std::string zvGroupGuestLink(const std::string& apiHost, const std::string& groupId) {
    static const char hex[] = "0123456789ABCDEF";
    std::string id;
    for (unsigned char c : groupId) {
        // Other bytes become % and two hex digits: '/' is 0x2F, giving "%2F". The unsigned type
        // keeps bytes above 127 valid for isalnum and the table index.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            id.push_back(static_cast<char>(c));
        } else {
            id.push_back('%');
            id.push_back(hex[c >> 4]);
            id.push_back(hex[c & 0xF]);
        }
    }
    return apiHost + "/zv?path=chat%3Fguest%26group_id%3D" + id;
}
