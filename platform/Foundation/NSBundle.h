#pragma once
// The app's resources. The main bundle's root is $PHONECLIENT_RESOURCES,
// else "resources" beside the executable; its Info.json gives the
// infoDictionary (CFBundleName, CFBundleIdentifier, …).
#include <mutex>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"

class NSBundle : public NSObject {
    PF_CLASS(NSBundle, NSObject)
  public:
    // Read once per runtime: once per process, once per test.
    static Ref<NSBundle> mainBundle();
    // nullptr when `path` is not a folder.
    static Ref<NSBundle> bundleWithPath(const std::string& path);

    NSBundle() = default;
    explicit NSBundle(std::string root) : root_(std::move(root)) {}

    const std::string& bundlePath() const { return root_; }
    const std::string& resourcePath() const { return root_; }

    // "<root>[/<directory>]/<name>[.<type>]" when that file exists, else "".
    // Names and types are single path components: one holding "/" or ".."
    // (or a directory holding "..") is refused, so a resource name from
    // outside can never reach a file outside the bundle.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& inDirectory = {}) const;

    // Info.json as an object; an empty object when missing or unreadable.
    const JsonValue& infoDictionary() const;
    // The value for `key` in infoDictionary, or null.
    JsonValue objectForInfoDictionaryKey(const std::string& key) const;
    // CFBundleIdentifier, or "" when absent.
    std::string bundleIdentifier() const;

  private:
    std::string root_;
    mutable std::once_flag infoOnce_;
    mutable JsonValue info_;
};
