#pragma once
// The shell's answers in the account-action table (app/Base/ZVAccountActions.h):
// the local sign-out with a message and the logout sheet. The application
// delegate installs them when it launches.
namespace ZVShellActions {

void install();

}  // namespace ZVShellActions
