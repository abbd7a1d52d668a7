#pragma once
// The client identity: the resource "client" of type "p12" of the main
// bundle, imported with the passphrase of RXTransportSettings. Imported
// afresh for every challenge; nothing is cached.
#include <optional>

#include "Foundation/NSError.h"
#include "Security/SecBase.h"
#include "Security/SecIdentity.h"

inline constexpr const char* RXClientIdentityErrorDomain = "RXClientIdentity";

// The import status (0 success); fills `identity` only on success. A
// missing or unreadable resource is errSecIO; errors of the import as
// SecPKCS12Import reports them.
[[nodiscard]] OSStatus rxp12StatusToIdentity(SecIdentityRef* identity);

// The error a request fails with when the identity cannot be imported:
// domain RXClientIdentityErrorDomain, code = the import status.
NSError RXClientIdentityError(OSStatus status);
