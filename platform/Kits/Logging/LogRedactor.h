#pragma once
// The redaction step every message passes before any logger sees it.
// Secret values known at run time (the session token once it is set) are
// registered here and replaced wherever they appear; values written after
// a credential-style key ("pAuthorization: …", "X-Token=…",
// "\"password\":\"…\"") are replaced as well, so a secret that was never
// registered still does not reach a line.
#include <mutex>
#include <set>
#include <string>

namespace kits {

class LogRedactor {
  public:
    static LogRedactor& shared();

    static constexpr const char* kRedacted = "<redacted>";

    // An empty value is ignored (it would match everywhere).
    void addSecret(std::string value);
    void removeSecret(const std::string& value);
    void removeAllSecrets();

    // `text` with every registered secret and every credential-style value
    // replaced by "<redacted>".
    std::string redact(std::string text) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> secrets_;
};

}  // namespace kits
