#pragma once
// What the client is configured with: the API host every request, file URL
// and the push socket are built from, the app resource "config.plist", and
// the user's new-message sound and vibration switches.
//
// The API host is the origin stored under "kConfigAppHost" when that is an
// absolute http or https URL with a host; otherwise the default host. The
// default host is a setting: $PHONECLIENT_API_HOST when valid, else
// "apiHost" of the resource "apihost.plist", else kFallbackAPIHost.
//
// Making the shared instance installs it as ZVToolsObject's API-host
// source; the app makes it first thing at launch (before any request or
// the push socket is built), so ZVToolsObject never answers an empty host
// once the app runs.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"

class AppAudio;

class AppConfig : public NSObject {
    PF_CLASS(AppConfig, NSObject)
  public:
    static constexpr const char* kFallbackAPIHost = "http://127.0.0.1:8086";
    static constexpr const char* kHostEnvironmentKey = "PHONECLIENT_API_HOST";

    static Ref<AppConfig> shared();

    // The contents of "config.plist"; null when missing or unreadable.
    const JsonValue& configs() const { return configs_; }
    std::string apiHost() const;
    // Has no effect on apiHost(): the host-switch screen stores the cache key.
    void setApiHost(const std::string&) {}
    // The user's switch when stored (whatever its value), else the default
    // from "config.plist"; nullopt when neither has it. "1" means on.
    std::optional<std::string> voiceSetting() const;
    std::optional<std::string> vibrationSetting() const;

    // The default host as configured (environment, resource, fallback).
    static std::string defaultAPIHost();
    // True for an absolute http or https URL with a host (and optional port
    // and path), without credentials, query or fragment.
    static bool isValidAPIHost(const std::string& host);

    // The device audio; nullptr (the default) plays nothing.
    static void setAudio(std::shared_ptr<AppAudio> audio);
    static void playShortSound(const std::string& name, const std::string& extension);
    static void playNewMessageSound();
    static void playVibration();
    static void playNewMessageSoundAndVibration();
    static void configAudioSessionForPlayback();
    static float currentVolumn();
    // 16 × currentVolumn in single precision, halves away from zero: 0–16.
    static int currentVolumeLevel();
    static bool hasMicphone();

  private:
    JsonValue configs_;
};
