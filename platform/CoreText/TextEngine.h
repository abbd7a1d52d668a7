#pragma once
// The process-wide text engine: one fontconfig configuration naming only the
// pinned fonts (resources/fonts/fonts.conf), one Pango font map over it and
// one Pango context that every layout and font query uses. Built on first
// use, once per process.
//
// Pango objects are not safe to share between threads, so every use of the
// engine holds its lock.
#include <mutex>
#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace platform::detail {

class TextEngine {
  public:
    static TextEngine& shared();

    // Held by everything that touches Pango objects.
    std::recursive_mutex& lock() { return mutex_; }

    FcConfig* config() const { return config_; }
    PangoFontMap* fontMap() const { return fontMap_; }
    PangoContext* context() const { return context_; }
    // The configuration file in use, or "" when it could not be loaded and
    // the system's configuration stands in.
    const std::string& configFile() const { return configFile_; }
    // The families of the faces the configuration admits, sorted (not
    // Pango's generic names such as "Sans").
    std::vector<std::string> families();

  private:
    TextEngine();
    std::recursive_mutex mutex_;
    FcConfig* config_ = nullptr;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    std::string configFile_;
};

}  // namespace platform::detail

namespace platform::testing {
// The fontconfig file the text engine loaded ("" when none was found).
std::string textConfigFile();
}  // namespace platform::testing
