// The host's state written back in the seed format, so a session run by hand
// can be saved and loaded again as a seed.
#pragma once

#include "devhost/State.h"

namespace devhost {

// The whole state as a version 1 seed: settings as loaded, users (digests
// only, never plain passwords), friend edges, blocks, live groups, messages
// with their absolute times and recalls, read markers, invitations, every
// stored file with its bytes (avatars and stickers refer to them by key) and
// the live sessions of sign-ins (their tokens: a dump is as secret as the
// sessions it holds). Clear markers are not part of a seed and are left out.
Json dumpState(State& st);

}  // namespace devhost
