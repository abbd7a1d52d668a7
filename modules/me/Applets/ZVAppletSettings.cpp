/*
 * Derives the applet's page address, its origin and the logo addresses from two optional plist
 * strings and the API host. Unset or unusable settings become empty strings, which the later
 * functions take as the sign to fall back to the API host's origin; if that is empty too, they
 * answer with an empty string or nullopt. Nothing is cached here, so each call that relies on the
 * default argument loads the settings again.
 */
#include "modules/me/Applets/ZVAppletSettings.h"

#include "Core/Json.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURL.h"
#include "Vessa/Networking/Config/AppConfig.h"

namespace zvapplet {

namespace {

// A value of another type counts as unset, so a number in the plist leads to the fallback and not
// to an exception.
std::string stringSetting(const JsonValue& settings, const char* key) {
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string apiHostOrigin() {
    auto config = AppConfig::shared();
    return config ? originOf(config->apiHost()) : std::string();
}

// The search goes on behind the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

AppletSettings appletSettings() {
    auto bundle = NSBundle::mainBundle();
    return bundle ? appletSettings(*bundle) : AppletSettings{};
}

AppletSettings appletSettings(const NSBundle& bundle) {
    const std::string path = bundle.pathForResource("applet", "plist");
    if (path.empty()) return {};
    auto settings = NSPropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!settings || !settings->is_object()) return {};
    return {stringSetting(*settings, "appletPageAddress"),
            stringSetting(*settings, "appletLogoHost")};
}

std::string originOf(const std::string& address) {
    auto url = NSURL::URLWithString(address);
    if (!url || url->scheme().empty() || url->host().empty()) return {};
    std::string origin = url->scheme() + "://" + url->host();
    if (url->port()) origin += ":" + std::to_string(*url->port());
    return origin;
}

std::string appletPageAddress(const AppletSettings& settings) {
    if (!settings.pageAddress.empty()) return settings.pageAddress;
    const std::string origin = apiHostOrigin();
    return origin.empty() ? std::string() : origin + kDefaultPagePath;
}

std::optional<WKSecurityOrigin> appletOrigin(const AppletSettings& settings) {
    auto url = NSURL::URLWithString(appletPageAddress(settings));
    if (!url || url->host().empty()) return std::nullopt;
    return WKSecurityOrigin::forURL(*url);
}

std::string logoOrigin(const AppletSettings& settings) {
    const std::string& host = settings.logoHost;
    if (host.empty()) return apiHostOrigin();
    // A setting with a scheme is cut down to its origin, so a path written after the host is
    // dropped.
    if (host.find("://") != std::string::npos) return originOf(host);
    return "https://" + host;
}

// The length test also refuses a lone "/": it has size 1, while "/a" passes.
std::optional<std::string> logoAddress(const std::string& path, const AppletSettings& settings) {
    // A path that does not start with exactly one slash would run into the
    // host name (or name another host with "//").
    if (path.size() < 2 || path[0] != '/' || path[1] == '/') return std::nullopt;
    const std::string origin = logoOrigin(settings);
    auto base = NSURL::URLWithString(origin);
    if (origin.empty() || !base) return std::nullopt;
    const std::string address = origin + path;
    auto url = NSURL::URLWithString(address);
    if (!url || url->host() != base->host() || url->port() != base->port() ||
        url->scheme() != base->scheme())
        return std::nullopt;
    return address;
}

std::string jsStringLiteral(const std::string& token) {
    // The literal includes its quotes. The `false` leaves non-ASCII text raw, which is why the two
    // separators are replaced afterwards; the `replace` handler substitutes invalid UTF-8, where
    // the default would throw.
    std::string literal =
        JsonValue(token).dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    replaceAll(literal, "\xE2\x80\xA8", "\\u2028");
    replaceAll(literal, "\xE2\x80\xA9", "\\u2029");
    return literal;
}

}  // namespace zvapplet
