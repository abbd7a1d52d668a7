/*
 * Makes a configuration's parts when first asked for and keeps them, so later calls and the views
 * sharing it get the same objects until a setter replaces them.
 */
#include "WebKit/WKWebViewConfiguration.h"

const Ref<WKUserContentController>& WKWebViewConfiguration::userContentController() {
    if (!userContentController_) userContentController_ = alloc<WKUserContentController>();
    return userContentController_;
}

const Ref<WKPreferences>& WKWebViewConfiguration::preferences() {
    if (!preferences_) preferences_ = alloc<WKPreferences>();
    return preferences_;
}

Ref<WKWebsiteDataStore> WKWebViewConfiguration::websiteDataStore() {
    if (!dataStore_) dataStore_ = WKWebsiteDataStore::defaultDataStore();
    return dataStore_;
}
