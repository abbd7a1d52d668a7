#pragma once
// The account screens' agreed words, read from the resource "login.plist"
// of the main bundle and overridable by the environment:
//   "partnerSaltWord"  $PHONECLIENT_PARTNER_SALT   nine lower-case letters
//                                                  agreed with the partner
//                                                  platform (salt of its login)
//   "identitySalt"     $PHONECLIENT_IDENTITY_SALT  the 14 characters of the
//                                                  identity check's digest
// Both are secrets of the build: never logged, never shown. The resource
// ships placeholders; a release build supplies its own values.
#include <cstdint>
#include <string>

class ZVLoginSettings {
  public:
    static constexpr const char* kPartnerSaltEnv = "PHONECLIENT_PARTNER_SALT";
    static constexpr const char* kIdentitySaltEnv = "PHONECLIENT_IDENTITY_SALT";

    // Empty when neither the environment nor the resource has it.
    static std::string partnerSaltWord();
    static std::string identitySalt();

    // The salt of one partner login attempt: the word, "_", the number in
    // decimal (0 to 99).
    static std::string partnerSalt(const std::string& word, int64_t number);
    // A number from 0 to 99, drawn anew for every attempt.
    static int64_t drawSaltNumber();
};
