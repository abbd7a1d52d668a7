#pragma once
// What the account screens ask of the app above them: the local sign-out
// with a message (a frozen account), the change-password screen in a mode,
// the API-host switch screen and the logout sheet. The screens link below
// the shell, so the shell and the password and host-switch libraries fill
// these slots at start-up (each with its own install), and a test fills
// them with fakes. The table lives in the current runtime: a reset empties
// it, and an empty slot logs once and does nothing (no screen, no
// sign-out). Main thread only.
#include <cstdint>
#include <string>

#include "app/Base/ZVOpeners.h"

struct ZVAccountActions {
    using Screen = Ref<UIViewController>;

    static ZVAccountActions& shared();

    // Signs out on this device alone (no request) and shows the text as a
    // toast over the new login screen.
    ZVOpener<void(const std::string& text)> signOutWith{"ZVAccountActions.signOutWith"};
    // The change-password screen in a mode (2: change the password).
    ZVOpener<Screen(int64_t mode)> makeChangePassword{"ZVAccountActions.makeChangePassword"};
    // The API-host switch screen.
    ZVOpener<Screen()> makeHostSwitch{"ZVAccountActions.makeHostSwitch"};
    // The logout sheet, to be presented from the bottom.
    ZVOpener<Screen()> makeLogoutSheet{"ZVAccountActions.makeLogoutSheet"};
};
