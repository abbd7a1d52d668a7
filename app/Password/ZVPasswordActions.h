#pragma once
// Fills the change-password slot of the account-action table with the
// password screen.
namespace ZVPasswordActions {

void install();

}  // namespace ZVPasswordActions
