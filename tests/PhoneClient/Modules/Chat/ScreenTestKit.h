#pragma once
// What the chat screens' tests share: an environment variable set for the
// life of an object, and the app's pictures and fonts in a bundle folder of
// the sandbox.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Testing/Golden/GoldenImage.h"

namespace chatscreens {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A bundle folder under `home` with copies of the repository's pictures and
// fonts (the bundle follows no link out of itself); its path.
inline std::string makeBundle(const std::string& home) {
    const std::string bundle = home + "/chat-screens-resources";
    std::filesystem::create_directories(bundle);
    const std::filesystem::path repository =
        std::filesystem::absolute(platform::testing::repositoryRoot()) / "resources";
    for (const char* folder : {"images", "fonts"})
        std::filesystem::copy(repository / folder, bundle + "/" + folder,
                              std::filesystem::copy_options::recursive);
    return bundle;
}

}  // namespace chatscreens
