#pragma once
// Fills the host-switch slot of the account-action table with the API-host
// switch screen.
namespace MJBackDoorActions {

void install();

}  // namespace MJBackDoorActions
