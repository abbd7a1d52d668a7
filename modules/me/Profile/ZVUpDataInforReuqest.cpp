/*
 * Builds the JSON fields for the nickname, region and sex update; a present but empty value is
 * still sent, and three absent ones give {}.
 */
#include "modules/me/Profile/ZVUpDataInforReuqest.h"

JsonValue ZVUpDataInforReuqest::parameters(const std::optional<std::string>& userName,
                                           const std::optional<std::string>& userArea,
                                           const std::optional<std::string>& userSex) {
    JsonValue d = JsonValue::object();
    if (userName) d["user_name"] = *userName;
    if (userArea) d["user_area"] = *userArea;
    if (userSex) d["user_sex"] = *userSex;
    return d;
}
