#pragma once
// How web views are made: their content controller (script message
// handlers, user scripts), preferences and website data store. A web view
// copies nothing: views made with one configuration share its controller.
#include <cstdint>

#include "Core/NSObject.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/WKWebsiteDataStore.h"

// Media settings are accepted and have no effect: pages play nothing here.
enum WKAudiovisualMediaTypes : uint64_t {
    WKAudiovisualMediaTypeNone = 0,
    WKAudiovisualMediaTypeAudio = 1 << 0,
    WKAudiovisualMediaTypeVideo = 1 << 1,
    WKAudiovisualMediaTypeAll = ~uint64_t(0),
};

class WKPreferences : public NSObject {
    PF_CLASS(WKPreferences, NSObject)
  public:
    WKPreferences() = default;
    bool javaScriptEnabled() const { return javaScriptEnabled_; }
    void setJavaScriptEnabled(bool enabled) { javaScriptEnabled_ = enabled; }
    bool javaScriptCanOpenWindowsAutomatically() const { return canOpenWindows_; }
    void setJavaScriptCanOpenWindowsAutomatically(bool can) { canOpenWindows_ = can; }

  private:
    bool javaScriptEnabled_ = true;
    bool canOpenWindows_ = false;
};

class WKWebViewConfiguration : public NSObject {
    PF_CLASS(WKWebViewConfiguration, NSObject)
  public:
    WKWebViewConfiguration() = default;

    // Made on first use.
    const Ref<WKUserContentController>& userContentController();
    void setUserContentController(Ref<WKUserContentController> controller) {
        userContentController_ = std::move(controller);
    }
    const Ref<WKPreferences>& preferences();
    void setPreferences(Ref<WKPreferences> preferences) { preferences_ = std::move(preferences); }
    // The persistent store unless one was set.
    Ref<WKWebsiteDataStore> websiteDataStore();
    void setWebsiteDataStore(Ref<WKWebsiteDataStore> store) { dataStore_ = std::move(store); }

    bool allowsInlineMediaPlayback() const { return inlineMedia_; }
    void setAllowsInlineMediaPlayback(bool allows) { inlineMedia_ = allows; }
    uint64_t mediaTypesRequiringUserActionForPlayback() const { return mediaNeedingAction_; }
    void setMediaTypesRequiringUserActionForPlayback(uint64_t types) {
        mediaNeedingAction_ = types;
    }
    bool allowsAirPlayForMediaPlayback() const { return airPlay_; }
    void setAllowsAirPlayForMediaPlayback(bool allows) { airPlay_ = allows; }

  private:
    Ref<WKUserContentController> userContentController_;
    Ref<WKPreferences> preferences_;
    Ref<WKWebsiteDataStore> dataStore_;
    bool inlineMedia_ = false;
    uint64_t mediaNeedingAction_ = WKAudiovisualMediaTypeAll;
    bool airPlay_ = true;
};
