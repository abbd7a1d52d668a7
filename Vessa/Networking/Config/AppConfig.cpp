/*
 * Answers which API host and switches apply, and passes sound and vibration requests to the
 * installed audio implementation. Settings are looked up in order of precedence: the shared cache
 * first, then the environment or a resource plist, and for the host a built-in fallback. The host
 * is worked out again on each call, so a newly cached value applies from the next request for it.
 * The shared instance and the audio pointer live in one state object obtained from the current
 * Runtime and guarded by one mutex. Until setAudio has installed an implementation, the audio
 * methods do nothing or report zero or false.
 */
#include "Vessa/Networking/Config/AppConfig.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Core/Runtime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNumberFormatting.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/URLParts.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppAudio.h"
#include "Vessa/Object/VSAResourceSettings.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

struct AppConfigState {
    // Guards the two pointers below, not the objects they lead to; calls into the audio object run
    // outside the lock.
    std::mutex mutex;
    Ref<AppConfig> shared;
    std::shared_ptr<AppAudio> audio;
};

AppConfigState& appConfigState() {
    return platform::Runtime::current().slot<AppConfigState>();
}

// Returns a copy of the pointer, so the object stays alive for the caller even if setAudio
// replaces it meanwhile.
std::shared_ptr<AppAudio> audio() {
    auto& s = appConfigState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.audio;
}

// nullopt means the key is not stored. A stored value that is neither text nor number gives an
// empty string instead, so it still counts as stored.
std::optional<std::string> cachedText(const char* key) {
    auto cache = JTCache::sharedCache();
    if (!cache || !cache->containsObjectForKey(key)) return std::nullopt;
    const kits::KVObject stored = cache->objectForKey(key);
    const JsonValue& j = stored.json();
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number()) return NSNumberFormatting::plain(j.get<double>());
    return std::string();
}

std::optional<std::string> configText(const JsonValue& configs, const char* key) {
    if (!configs.is_object()) return std::nullopt;
    auto it = configs.find(key);
    if (it == configs.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // A plist boolean becomes "1" or "0" to match the text form of the switches, where "1" means
    // on.
    if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
    if (it->is_number()) return NSNumberFormatting::plain(it->get<double>());
    return std::nullopt;
}

// The tools object's host forms read the configuration on demand, so they
// are right before anything has made the configuration.
[[maybe_unused]] const bool kHostSourceInstalled = [] {
    ZVToolsObject::setDefaultAPIHostSource([] { return AppConfig::shared()->apiHost(); });
    return true;
}();

bool isHostChar(char c) {
    // The cast matters: std::isalnum is undefined for negative char values.
    return std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_';
}

}  // namespace

Ref<AppConfig> AppConfig::shared() {
    auto& s = appConfigState();
    Ref<AppConfig> instance;
    {
        // The lock is held through creation and the plist read, so two threads cannot make two
        // instances, and configs_ is filled before a caller sees it. The mutex is not recursive:
        // nothing run in this block may call shared() or setAudio().
        std::lock_guard<std::mutex> guard(s.mutex);
        if (!s.shared) {
            s.shared = alloc<AppConfig>();
            if (auto plist = vsa::resourcePlist("config")) s.shared->configs_ = *plist;
        }
        instance = s.shared;
    }
    return instance;
}

bool AppConfig::isValidAPIHost(const std::string& host) {
    // scheme "://" host [":" port] [path]: no user information, query or
    // fragment, nothing that would change where requests go.
    for (char c : host) {
        // Covers the whole string, path included. Without the cast, bytes above 0x7f would be
        // negative where char is signed and would fall under the 0x20 test.
        if ((unsigned char)c <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '@' ||
            c == '\\') {
            return false;
        }
    }
    const auto parts = platform::detail::splitURL(host, platform::detail::URLCheck::Structure);
    if (!parts || !parts->hasAuthority) return false;
    const std::string scheme = lowercase(parts->scheme);
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view hostPart = parts->host;
    if (hostPart.starts_with("[")) {
        // A bracketed IPv6 literal needs at least one character inside: "[]" has size 2 and fails,
        // while "[::1]" has size 5 and leaves "::1" to check.
        if (hostPart.size() < 3) return false;
        for (char c : hostPart.substr(1, hostPart.size() - 2)) {
            if (!std::isxdigit((unsigned char)c) && c != ':' && c != '.') return false;
        }
    } else {
        if (hostPart.empty()) return false;
        for (char c : hostPart) {
            if (!isHostChar(c)) return false;
        }
    }
    // A missing port is fine; one that is present must parse.
    return !parts->port || platform::detail::parsePort(*parts->port).has_value();
}

// An invalid entry does not end the search: it is passed over and the next source is tried.
std::string AppConfig::defaultAPIHost() {
    if (const char* env = std::getenv(kHostEnvironmentKey); env && isValidAPIHost(env)) {
        return env;
    }
    if (auto plist = vsa::resourcePlist("apihost")) {
        if (auto host = configText(*plist, "apiHost"); host && isValidAPIHost(*host)) return *host;
    }
    return kFallbackAPIHost;
}

std::string AppConfig::apiHost() const {
    auto stored = cachedText(JTCacheKeys::kConfigAppHost);
    // An empty stored host falls back silently; an invalid one also logs a warning.
    if (stored && !stored->empty()) {
        if (isValidAPIHost(*stored)) return *stored;
        LOG_WARNING("the stored API host is not an http(s) URL with a host; using the default");
    }
    return defaultAPIHost();
}

std::optional<std::string> AppConfig::voiceSetting() const {
    // Tests presence, not content: a stored "0" or empty text wins over "1" in the plist.
    if (auto v = cachedText(JTCacheKeys::kVoiceSetting)) return v;
    return configText(configs_, "voiceSetting");
}

std::optional<std::string> AppConfig::vibrationSetting() const {
    if (auto v = cachedText(JTCacheKeys::kVibrationSetting)) return v;
    return configText(configs_, "vibrationSetting");
}

void AppConfig::setAudio(std::shared_ptr<AppAudio> newAudio) {
    auto& s = appConfigState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The previous implementation may be destroyed here with the mutex held, so its destructor
    // must not call back into AppConfig.
    s.audio = std::move(newAudio);
}

void AppConfig::playShortSound(const std::string& name, const std::string& extension) {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return;
    std::string path = bundle->pathForResource(name, extension);
    if (path.empty()) return;  // a missing sound plays nothing
    if (auto a = audio()) a->playSystemSound(path);
}

void AppConfig::playNewMessageSound() {
    playShortSound("newmsg", "mp3");
}

void AppConfig::playVibration() {
    if (auto a = audio()) a->vibrate();
}

void AppConfig::playNewMessageSoundAndVibration() {
    playNewMessageSound();
    playVibration();
}

void AppConfig::configAudioSessionForPlayback() {
    // The cast to void is needed because setCategoryPlayback is [[nodiscard]].
    if (auto a = audio()) (void)a->setCategoryPlayback();  // an error is ignored
}

float AppConfig::currentVolumn() {
    auto a = audio();
    return a ? a->outputVolume() : 0.0f;
}

int AppConfig::currentVolumeLevel() {
    // For example, 0.53125 gives 8.5 and so level 9, and 0.5 gives 8.
    return int(std::lroundf(16.0f * currentVolumn()));
}

bool AppConfig::hasMicphone() {
    auto a = audio();
    return a && a->inputAvailable();
}
