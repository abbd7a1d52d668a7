/*
 * Replaces secrets in log text in two passes. Registered values are replaced wherever they occur,
 * then the values that follow credential-like keys are found by their shape. redact works on a
 * copy of the registered set, so the mutex is not held while text is searched.
 */
#include "Kits/Logging/LogRedactor.h"

#include "Core/Runtime.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "Foundation/NSStringUtil.h"

namespace kits {

namespace {

// Keys whose value is a credential. Matched case-insensitively anywhere in
// a word, so "pAuthorization" and "X-Token" are covered by their tails.
constexpr std::array<std::string_view, 4> kCredentialKeys{"authorization", "token", "password",
                                                          "passphrase"};

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    // The subtraction is unsigned, so at must not exceed text.size(); callers pass 0 or an index
    // inside the text.
    return text.size() - at >= word.size() &&
           equalsIgnoringASCIICase(text.substr(at, word.size()), word);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

bool endsUnquotedValue(char c) {
    return isSpace(c) || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '&' || c == '}' ||
           c == ']' || c == ')' || c == '"' || c == '\'';
}

// Where the value after a key at [keyEnd…) starts and ends, when a
// separator follows the key; nothing otherwise.
struct ValueSpan {
    // Half-open: end is the index just past the value.
    size_t begin = 0;
    size_t end = 0;
};

// For the text token = "abc" the key ends at 5, the separator is at 6 and the span is 9 to 12,
// without the quotes. A quoted value runs to its closing quote or a newline, so blanks and commas
// inside it are included. span is written only on success.
bool valueAfterKey(std::string_view text, size_t keyEnd, ValueSpan& span) {
    size_t i = keyEnd;
    // The key may close a quote or be followed by blanks: "token" : "v"
    while (i < text.size() && (text[i] == '"' || text[i] == '\'' || isSpace(text[i]))) ++i;
    if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return false;
    const char separator = text[i++];
    while (i < text.size() && isSpace(text[i])) ++i;
    char quote = 0;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
    size_t end = i;
    if (quote) {
        while (end < text.size() && text[end] != quote && text[end] != '\n') ++end;
    } else {
        while (end < text.size() && !endsUnquotedValue(text[end])) ++end;
        // "Authorization: Bearer abc" – the scheme is not the secret part.
        const std::string_view word = text.substr(i, end - i);
        if (separator == ':' && end < text.size() && isSpace(text[end]) &&
            (startsWithNoCase(word, 0, "bearer") || startsWithNoCase(word, 0, "basic")) &&
            (word.size() == 6 || word.size() == 5)) {
            // For "Authorization: Bearer abc" the span moves on to "abc", leaving the scheme
            // readable in the log.
            size_t next = end;
            while (next < text.size() && isSpace(text[next])) ++next;
            i = next;
            end = next;
            while (end < text.size() && !endsUnquotedValue(text[end])) ++end;
        }
    }
    // An empty value has nothing to hide, and no mark is inserted for it.
    if (end == i) return false;
    span = {i, end};
    return true;
}

void redactCredentialValues(std::string& text) {
    std::string out;
    // Everything before copied is already in out. In "token=abc&x=1" the span is 6 to 9: "token="
    // and the mark are appended, the scan resumes at 9, and "&x=1" follows at the end.
    size_t copied = 0;
    size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (auto key : kCredentialKeys) {
            if (!startsWithNoCase(text, i, key)) continue;
            ValueSpan span;
            if (valueAfterKey(text, i + key.size(), span)) {
                out.append(text, copied, span.begin - copied);
                out += LogRedactor::kRedacted;
                copied = span.end;
                i = span.end;
                matched = true;
            }
            // No key is a prefix of another, so at most one can match at a position.
            break;
        }
        if (!matched) ++i;
    }
    // A span ends after its key, so 0 means nothing was replaced and text stays as it is.
    if (copied == 0) return;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

void replaceAll(std::string& text, const std::string& secret) {
    size_t at = 0;
    while ((at = text.find(secret, at)) != std::string::npos) {
        text.replace(at, secret.size(), LogRedactor::kRedacted);
        // Skipping the mark keeps a secret that occurs within the mark itself from being replaced
        // again without end.
        at += std::char_traits<char>::length(LogRedactor::kRedacted);
    }
}

}  // namespace

LogRedactor& LogRedactor::shared() {
    return platform::Runtime::current().slot<LogRedactor>();
}

void LogRedactor::addSecret(std::string value) {
    // An empty string is found at every position, so replaceAll would never finish.
    if (value.empty()) return;
    std::lock_guard lock(mutex_);
    secrets_.insert(std::move(value));
}

void LogRedactor::removeSecret(const std::string& value) {
    std::lock_guard lock(mutex_);
    secrets_.erase(value);
}

void LogRedactor::removeAllSecrets() {
    std::lock_guard lock(mutex_);
    secrets_.clear();
}

std::string LogRedactor::redact(std::string text) const {
    std::vector<std::string> secrets;
    {
        std::lock_guard lock(mutex_);
        secrets.assign(secrets_.begin(), secrets_.end());
    }
    // Longest first, so a secret that contains another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (auto& s : secrets) replaceAll(text, s);
    // Runs after the exact secrets because an unquoted value stops at a comma: with the secret
    // "a,b", this pass on "token=a,b" would take only "a" and leave ",b" unmatched.
    redactCredentialValues(text);
    return text;
}

}  // namespace kits
