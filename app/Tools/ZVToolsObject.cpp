/*
 * Answers small questions for the app, such as the API host, the top-most screen and the album
 * permission, through functions that other layers install. The functions sit in a table held by
 * the current runtime; a query copies its function out under the table's mutex, then calls the
 * copy. The host has a second, process-wide source, used when the runtime's slot is empty, and
 * both derived host forms build on that result. Sources' answers are not cached, so each query
 * asks again. The text checks and the JSON parsing share no state.
 */
#include "app/Tools/ZVToolsObject.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/NSError.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSStringUtil.h"
#include "Foundation/URLParts.h"
#include "Kits/HTTPClient/NetworkReachabilityManager.h"
#include "Vessa/Extension/VSAString.h"
#include "app/Tools/ZVScreenTree.h"

namespace {

// The installed sources; each is read under the lock and called outside it.
struct ToolsSources {
    std::mutex mutex;
    std::function<std::string()> apiHost;
    std::function<std::shared_ptr<ZVScreenNode>()> keyWindowRoot;
    std::function<ZVPhotoAuthorizationStatus()> photoStatus;
};

ToolsSources& sources() {
    return platform::Runtime::current().slot<ToolsSources>();
}

// Returns a copy so that the lock ends before the caller runs the source. The mutex is not
// recursive: a source that called back into a setter or another query here would deadlock if it
// ran under the lock.
template <class F>
F sourceCopy(F ToolsSources::*member) {
    auto& s = sources();
    std::lock_guard lock(s.mutex);
    return s.*member;
}

// The configuration's host, installed from a static initialiser when the
// HTTP layer is linked in: part of the linked code, so it lives for the
// process, not for a runtime.
struct DefaultHostSource {
    std::mutex mutex;
    std::function<std::string()> source;
};

DefaultHostSource& defaultHostSource() {
    // Created on first use, so a static initialiser in another translation unit can install its
    // source whatever the initialisation order. Never deleted, so it also outlasts static
    // destructors.
    static DefaultHostSource* s = new DefaultHostSource;
    return *s;
}

}  // namespace

bool ZVToolsObject::judgmentZVIds(std::string_view text) {
    return utf16Length(text) == 10 && (hasPrefix(text, "M") || hasPrefix(text, "m"));
}

bool ZVToolsObject::judgmentGroupIds(std::string_view text) {
    return utf16Length(text) > 3;
}

std::optional<std::string> ZVToolsObject::stringByTrimmingCharactersInSet(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return vsa_trimed(*text);
}

std::optional<JsonValue> ZVToolsObject::dictionaryWithJsonString(
    const std::optional<std::string>& jsonString) {
    if (!jsonString) return std::nullopt;
    NSError error;
    auto object = NSJSONSerialization::JSONObjectWithData(NSData::fromString(*jsonString),
                                                          NSJSONReadingMutableContainers, &error);
    if (!object) {
        // The error names what failed, never the text, which may carry a
        // session token or message content.
        NSLog("json解析失败：Error Domain=%s Code=%lld \"%s\"", error.domain.c_str(),
              static_cast<long long>(error.code), error.localizedDescription.c_str());
        return std::nullopt;
    }
    return object;
}

// An empty function clears the slot, and apiHost() then falls back to the default source.
void ZVToolsObject::setAPIHostSource(std::function<std::string()> source) {
    std::lock_guard lock(sources().mutex);
    sources().apiHost = std::move(source);
}

void ZVToolsObject::setDefaultAPIHostSource(std::function<std::string()> source) {
    auto& d = defaultHostSource();
    std::lock_guard lock(d.mutex);
    d.source = std::move(source);
}

std::string ZVToolsObject::apiHost() {
    auto source = sourceCopy(&ToolsSources::apiHost);
    if (!source) {
        // The runtime's lock is already released here, so the two mutexes are never held together.
        // This one is dropped at the end of the block, before the source runs.
        auto& d = defaultHostSource();
        std::lock_guard lock(d.mutex);
        source = d.source;
    }
    return source ? source() : std::string();
}

std::string ZVToolsObject::getTypeUrl() {
    // The scheme is parsed rather than cut at a fixed length, so that
    // "https://" hosts lose their whole scheme too.
    const std::string host = apiHost();
    const auto parts = platform::detail::splitURL(host, platform::detail::URLCheck::Structure);
    if (!parts || parts->scheme.empty() || !parts->hasAuthority) return host;
    return host.substr(parts->authorityOffset);
}

std::string ZVToolsObject::getTypeComUrl() {
    const std::string host = apiHost();
    const auto parts = componentsSeparatedByString(host, ".");
    if (parts.size() < 2) return host;
    return parts[parts.size() - 2] + "." + parts.back();
}

void ZVToolsObject::netWorkState(std::function<void(int64_t status)> block) {
    auto& manager = kits::NetworkReachabilityManager::sharedManager();
    manager.startMonitoring();
    manager.setReachabilityStatusChangeBlock(
        [block = std::move(block)](kits::NetworkReachabilityStatus status) {
            // An empty block still replaces the previous receiver; statuses are then dropped.
            if (block) block(static_cast<int64_t>(status));
        });
}

void ZVToolsObject::setKeyWindowRootSource(std::function<std::shared_ptr<ZVScreenNode>()> source) {
    std::lock_guard lock(sources().mutex);
    sources().keyWindowRoot = std::move(source);
}

std::shared_ptr<ZVScreenNode> ZVToolsObject::getCurrentVC() {
    auto source = sourceCopy(&ToolsSources::keyWindowRoot);
    std::shared_ptr<ZVScreenNode> current = source ? source() : nullptr;
    // Each round goes down one presentation level, unwrapping a tab controller before a navigation
    // controller because the selected tab may itself be one. Tabs holding a navigation controller
    // that shows A, with B presented over A: the first round goes tabs, navigation, A, B; the
    // second finds nothing presented on B and returns it. A container without a selected or
    // visible child stands for itself.
    while (current) {
        if (current->isTabBarController()) {
            if (auto selected = current->selectedViewController()) current = selected;
        }
        if (current->isNavigationController()) {
            if (auto visible = current->visibleViewController()) current = visible;
        }
        auto presented = current->presentedViewController();
        if (!presented) break;
        current = presented;
    }
    return current;
}

void ZVToolsObject::setPhotoAuthorizationStatusSource(
    std::function<ZVPhotoAuthorizationStatus()> source) {
    std::lock_guard lock(sources().mutex);
    sources().photoStatus = std::move(source);
}

bool ZVToolsObject::isOpenPhotoAlbum() {
    auto source = sourceCopy(&ToolsSources::photoStatus);
    // Without a source the status counts as not determined, so the answer is true.
    const auto status = source ? source() : ZVPhotoAuthorizationStatus::NotDetermined;
    return status != ZVPhotoAuthorizationStatus::Restricted &&
           status != ZVPhotoAuthorizationStatus::Denied;
}
