#pragma once
// The prompt boxes the password screens share, all on the application's
// first window.
#include <string>

namespace zvpwd {

// A one-button box with `text` and "确定".
void showPrompt(const std::string& text);
// "账号密码已修改" / "该账号所关联的设备要重新登录" with "确认": only when
// the user confirms does a new login screen become the window's root.
void showPasswordChanged();

}  // namespace zvpwd
