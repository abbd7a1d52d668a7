#pragma once
// Where the partner applet lives: its page address and the host its logo
// images come from, read from the bundle's "applet.plist"
// ("appletPageAddress", "appletLogoHost"). Empty settings mean the API
// host: its origin with "/__applet/index.html" as the page, and its origin
// as the logo host, so a build against the local service host needs no
// extra settings.
//
// The applet origin (scheme, host and port of the page address) is what
// the page trusts: only its main frame may post messages, get the token or
// raise panels, and sign-out clears its local storage.
#include <optional>
#include <string>

#include "WebKit/WKFrameInfo.h"

class NSBundle;

namespace zvapplet {

inline constexpr const char* kDefaultPagePath = "/__applet/index.html";

struct AppletSettings {
    std::string pageAddress;  // as set; empty = the default
    std::string logoHost;     // host[:port], or an origin with its own scheme
};

// The main bundle's settings (both empty when the file is missing).
AppletSettings appletSettings();
AppletSettings appletSettings(const NSBundle& bundle);

// The scheme, host and port of `address` as "scheme://host[:port]"; empty
// when it does not parse or has no host.
std::string originOf(const std::string& address);

// The page address and its origin; empty when neither the setting nor the
// API host gives one.
std::string appletPageAddress(const AppletSettings& settings = appletSettings());
std::optional<WKSecurityOrigin> appletOrigin(const AppletSettings& settings = appletSettings());

// The origin logo paths are put under: "https://" + the setting, or the
// setting itself when it names its own scheme, or the API host's origin.
std::string logoOrigin(const AppletSettings& settings = appletSettings());

// The address of a tenant logo `path`, or none: the path must begin with
// exactly one "/", and the result must parse as a URL on the logo host.
std::optional<std::string> logoAddress(const std::string& path,
                                       const AppletSettings& settings = appletSettings());

// `token` as a JavaScript string literal: JSON-encoded, with U+2028 and
// U+2029 escaped too (JSON leaves them raw, older script engines end the
// literal there).
std::string jsStringLiteral(const std::string& token);

}  // namespace zvapplet
