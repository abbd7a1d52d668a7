/*
 * Keeps a table of statuses and a table of prepared answers for the current runtime, both behind
 * one mutex. The statuses start from the parsed environment variable, and a kind without an entry
 * counts as not determined. A request settles such a kind from its prepared answer, and later
 * status calls read the settled value. A prepared answer therefore has to be set before the
 * request it is meant for.
 */
#include "Photos/Permissions.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Runtime.h"

namespace platform {
namespace {

constexpr PermissionKind kAllKinds[] = {PermissionKind::Photos, PermissionKind::Camera,
                                        PermissionKind::Microphone};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

std::optional<PermissionStatus> statusNamed(std::string_view name) {
    const std::string n = lower(name);
    if (n == "notdetermined" || n == "0") return PermissionStatus::NotDetermined;
    if (n == "restricted" || n == "1") return PermissionStatus::Restricted;
    if (n == "denied" || n == "2") return PermissionStatus::Denied;
    if (n == "authorized" || n == "3") return PermissionStatus::Authorized;
    return std::nullopt;
}

struct PermissionState {
    std::mutex mutex;
    std::map<PermissionKind, PermissionStatus> statuses;
    std::map<PermissionKind, bool> answers;

    PermissionState() {
        if (const char* env = std::getenv("PHONECLIENT_PERMISSIONS")) {
            statuses = Permissions::parse(env);
        }
    }
};

// The reference is handed out unlocked: callers take the mutex before they touch either map.
PermissionState& state() {
    return Runtime::current().slot<PermissionState>();
}

}  // namespace

std::map<PermissionKind, PermissionStatus> Permissions::parse(std::string_view text) {
    std::map<PermissionKind, PermissionStatus> out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view entry = trim(text.substr(0, comma));
        // The last entry has no comma: it takes the rest of the text, and the empty remainder ends
        // the loop.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string kind = lower(trim(entry.substr(0, eq)));
        const auto status = statusNamed(trim(entry.substr(eq + 1)));
        if (!status) continue;
        if (kind == "all") {
            // Writes every kind, so "photos=denied,all=authorized" leaves photos authorized, while
            // the reverse order leaves it denied.
            for (auto k : kAllKinds) out[k] = *status;
        } else if (kind == "photos") {
            out[PermissionKind::Photos] = *status;
        } else if (kind == "camera") {
            out[PermissionKind::Camera] = *status;
        } else if (kind == "microphone") {
            out[PermissionKind::Microphone] = *status;
        }
    }
    return out;
}

PermissionStatus Permissions::status(PermissionKind kind) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.statuses.find(kind);
    return it == s.statuses.end() ? PermissionStatus::NotDetermined : it->second;
}

PermissionStatus Permissions::request(PermissionKind kind) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An existing status is kept. The reference points into the map, so the assignment below is
    // what later calls see.
    auto& status = s.statuses.try_emplace(kind, PermissionStatus::NotDetermined).first->second;
    // Restricted and denied are final here: asking again returns them unchanged, and only
    // setStatus can reopen the question.
    if (status == PermissionStatus::NotDetermined) {
        auto answer = s.answers.find(kind);
        const bool granted = answer == s.answers.end() || answer->second;
        status = granted ? PermissionStatus::Authorized : PermissionStatus::Denied;
    }
    return status;
}

void Permissions::setStatus(PermissionKind kind, PermissionStatus status) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.statuses[kind] = status;
}

void Permissions::setRequestAnswer(PermissionKind kind, bool granted) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.answers[kind] = granted;
}

}  // namespace platform
