#pragma once
// Opens the right detail of a person: a friend's detail for a friend, the
// stranger detail for anyone else (after a lookup when only an account
// number is known), nothing for oneself. Kinds: 1 an account number typed
// in, 2 a user id with {"group_id", "target_id"}, 3 the number of a name
// card. A lookup's answer opens the detail only while the screen that
// asked is still the top of its navigation stack.
#include <cstdint>
#include <string>

#include "Core/Json.h"
#include "UIKit/UIViewController.h"

class ZVFrienDetailMangObiect {
  public:
    static constexpr const char* kSelfText = "你不能添加自己到佐友";
    static constexpr const char* kNotFoundText = "该用户可能设置了隐私设置或与你归属不同运营商";

    static void pushFromVC(const Ref<UIViewController>& from, const std::string& userIdOrNumber,
                           const JsonValue& postDic, int64_t type);
};
