#pragma once
// What the user answered when the app asked for the camera, the microphone
// or the photo library. Nothing here asks a person: the answers come from
// $PHONECLIENT_PERMISSIONS (read once per runtime) and from test hooks.
//
// $PHONECLIENT_PERMISSIONS is a comma-separated list of `kind=status`:
//   kind    photos | camera | microphone | all
//   status  notDetermined | restricted | denied | authorized (or 0–3)
// e.g. "all=authorized,photos=denied". Entries are applied left to right;
// malformed entries are ignored. Unset, everything is not determined, as on
// a freshly installed device; asking then grants (see setRequestAnswer).
#include <map>
#include <string_view>

namespace platform {

enum class PermissionKind { Photos, Camera, Microphone };

// The values of AVAuthorizationStatus, PHAuthorizationStatus and
// ALAuthorizationStatus alike.
enum class PermissionStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class Permissions {
  public:
    static PermissionStatus status(PermissionKind kind);
    // Asks when not determined yet: the status becomes the prepared answer.
    // Returns the status after asking.
    static PermissionStatus request(PermissionKind kind);

    // Test hooks.
    static void setStatus(PermissionKind kind, PermissionStatus status);
    // What a request answers for a not-determined kind (granted by default).
    static void setRequestAnswer(PermissionKind kind, bool granted);

    // The statuses a $PHONECLIENT_PERMISSIONS value sets.
    static std::map<PermissionKind, PermissionStatus> parse(std::string_view text);
};

}  // namespace platform
