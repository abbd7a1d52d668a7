/*
 * Checks that credential values are replaced by a marker before text reaches a logger, whether a
 * known field name precedes the value or the value itself was registered as a secret. The first
 * two tests call redact directly and compare whole strings. The last one sends messages through
 * the log macros and reads back what a capturing logger received. They all work on the one shared
 * redactor, whose set of secrets addSecret and removeSecret change.
 */
#include <gtest/gtest.h>

#include "Kits/Logging/LogCapture.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Logging/LogRedactor.h"
#include "Testing/Harness.h"

namespace {

using kits::LogRedactor;

class LogRedactorTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(LogRedactorTest, CredentialValuesAndRegisteredSecretsAreReplaced) {
    LogRedactor::shared().addSecret("AbC123token");
    struct Case {
        const char* in;
        const char* out;
    };
    // Rows whose output equals their input guard against replacing too much: "token is missing"
    // has no separator after the name, and "token=" has no value. In X-Token=abc&x=1 the value
    // ends at the ampersand, while a quoted value runs to its closing quote, spaces included.
    const Case cases[] = {
        {"plain text stays", "plain text stays"},
        {"session AbC123token restored", "session <redacted> restored"},
        {"twice AbC123token/AbC123token", "twice <redacted>/<redacted>"},
        {"pAuthorization: 9f8e7d", "pAuthorization: <redacted>"},
        {"Authorization: Bearer 9f8e7d", "Authorization: Bearer <redacted>"},
        {"X-Token=abc&x=1", "X-Token=<redacted>&x=1"},
        {"headers {\"X-Token\":\"abc def\",\"a\":1}",
         "headers {\"X-Token\":\"<redacted>\",\"a\":1}"},
        {"{\"password\" : \"p@ss w0rd\"}", "{\"password\" : \"<redacted>\"}"},
        {"login password=5f933566e6a228758725650790720349 ok", "login password=<redacted> ok"},
        {"PASSWORD: hunter2", "PASSWORD: <redacted>"},
        {"passphrase='client'", "passphrase='<redacted>'"},
        {"token is missing", "token is missing"},
        {"kTokenFailureNotice posted", "kTokenFailureNotice posted"},
        {"token=", "token="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(LogRedactor::shared().redact(c.in), c.out);
    }
}

TEST_F(LogRedactorTest, EmptySecretIsIgnoredAndRemovedSecretIsNoLongerReplaced) {
    LogRedactor::shared().addSecret("");
    EXPECT_EQ(LogRedactor::shared().redact("abc"), "abc");
    LogRedactor::shared().addSecret("abc");
    LogRedactor::shared().addSecret("abcdef");
    // The shorter secret is a prefix of the longer one. Replacing abc first would leave "def"
    // behind the marker, so the longer match has to win.
    EXPECT_EQ(LogRedactor::shared().redact("abcdef abc"), "<redacted> <redacted>");
    LogRedactor::shared().removeSecret("abc");
    EXPECT_EQ(LogRedactor::shared().redact("abcdef abc"), "<redacted> abc");
}

TEST_F(LogRedactorTest, RegisteredTokenNeverReachesALogger) {
    kits::testing::LogCapture capture;
    const std::string token = "eyJhbGciOi.session.7731";
    LogRedactor::shared().addSecret(token);
    LOG_ERROR("token %s", token.c_str());
    LOG_WARNING("reply {\"d\":\"%s\"}", token.c_str());
    LOG_INFO("%s", token.c_str());
    // Letters touch the token on both sides, so finding it must not depend on word boundaries.
    LOG_DEBUG("x%sx", token.c_str());
    // Redaction happens at the call: removing the secret before the queued
    // messages are delivered does not let it through.
    LOG_VERBOSE("late %s", token.c_str());
    LogRedactor::shared().removeSecret(token);
    const auto messages = capture.messages();
    // One message per macro call. The count comes first because the loop below would also pass on
    // an empty list.
    ASSERT_EQ(messages.size(), 5u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.text.find(token), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("<redacted>"), std::string::npos) << m.text;
    }
}

}  // namespace
