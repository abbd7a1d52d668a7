#pragma once
// Small JSON-valued settings, kept in Library/Preferences/<bundle id>.json
// (mode 0600) inside the sandbox. Every change is written through at once,
// atomically (temporary file + rename), so a crash never loses or corrupts
// what was set before it.
#include <cstdint>
#include <mutex>
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"

class NSUserDefaults : public NSObject {
    PF_CLASS(NSUserDefaults, NSObject)
  public:
    // The defaults of the sandbox home current at first use. Each runtime (so
    // each test) gets a fresh instance, which reads its own home.
    static Ref<NSUserDefaults> standardUserDefaults();

    NSUserDefaults() = default;
    // Defaults stored in `filePath` (loaded now; a missing or unreadable file
    // is an empty set).
    explicit NSUserDefaults(std::string filePath);

    // null when the key is absent.
    JsonValue objectForKey(const std::string& key) const;
    // A null value removes the key.
    void setObject(const JsonValue& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // The string stored under `key`, else "".
    std::string stringForKey(const std::string& key) const;
    // Numbers, booleans and numeric strings; else 0.
    double doubleForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    // true for true, a non-zero number, or a string starting (after blanks, a
    // sign and zeros) with Y, y, T, t or a digit 1-9 ("YES", "true", "2.5").
    bool boolForKey(const std::string& key) const;
    void setDouble(double value, const std::string& key) { setObject(value, key); }
    void setInteger(int64_t value, const std::string& key) { setObject(value, key); }
    void setBool(bool value, const std::string& key) { setObject(value, key); }

    // Keys given as C strings may be absent (nullptr): the call is then
    // refused with the harmless answer (nothing, 0, false; nothing stored or
    // removed). Only an absent key to removeObjectForKey is reported.
    JsonValue objectForKey(const char* key) const;
    void setObject(const JsonValue& value, const char* key);
    void removeObjectForKey(const char* key);
    int64_t integerForKey(const char* key) const;
    bool boolForKey(const char* key) const;

    // Writes the current values; false when the file cannot be written.
    [[nodiscard]] bool synchronize();

    // Where the values are kept.
    const std::string& filePath() const { return path_; }

  private:
    [[nodiscard]] bool writeLocked();

    std::string path_;
    mutable std::mutex mutex_;
    JsonValue values_ = JsonValue::object();
};
