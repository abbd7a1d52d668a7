#pragma once
// The transport's settings, read from the resource "transport.plist" of the
// main bundle and overridable by the environment:
//   "clientIdentityPassphrase"  $PHONECLIENT_P12_PASSPHRASE  passphrase of the
//                                                            "client.p12" identity
//   "randomHeader"              $PHONECLIENT_RANDOM_HEADER   the "random" header
// Both are secrets of the build: never logged, never shown. The resource
// ships placeholders; a release build supplies its own values.
#include <optional>
#include <string>

class RXTransportSettings {
  public:
    static constexpr const char* kPassphraseEnv = "PHONECLIENT_P12_PASSPHRASE";
    static constexpr const char* kRandomEnv = "PHONECLIENT_RANDOM_HEADER";

    // Empty when neither the environment nor the resource has it.
    static std::string clientIdentityPassphrase();
    static std::string randomHeaderValue();
};
