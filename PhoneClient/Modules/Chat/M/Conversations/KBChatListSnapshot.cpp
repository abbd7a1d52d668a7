#include "PhoneClient/Modules/Chat/M/Conversations/KBChatListSnapshot.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "Core/Archive.h"
#include "Core/Json.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"

namespace {

// Message previews are the user's own: the copy is as private as the
// database.
constexpr mode_t kSnapshotFileMode = 0600;
// A copy larger than this is not one this code wrote.
constexpr std::streamoff kSnapshotMaxBytes = 16 << 20;

struct SnapshotWriter {
    std::mutex mutex;
    dispatch_queue_t queue = dispatch_queue_create("KBChatListSnapshot", DISPATCH_QUEUE_SERIAL);
    // The newest copy not yet written: (path, text).
    std::optional<std::pair<std::string, std::string>> pending;
    // A write on its way finishes before the runtime lets go of this.
    void stopWork() {
        dispatch_sync(queue, [] {});
    }
};

SnapshotWriter& snapshotWriter() {
    return platform::Runtime::current().slot<SnapshotWriter>();
}

std::vector<Ref<KBMSGConversation>> snapshotRowsToKeep(
    const std::vector<Ref<KBMSGConversation>>& list) {
    std::vector<Ref<KBMSGConversation>> kept;
    for (size_t i = 0; i < list.size() && kept.size() < KBChatListSnapshot::kMaxRows; ++i) {
        const auto& c = list[i];
        if (!c) continue;
        const bool unread = c->unread && !c->unread->empty() && *c->unread != "0";
        if (i < KBChatListSnapshot::kHeadRows || unread) kept.push_back(c);
    }
    return kept;
}

std::string encodeSnapshot(const std::string& account,
                           const std::vector<Ref<KBMSGConversation>>& list) {
    JsonValue rows = JsonValue::array();
    for (const auto& c : snapshotRowsToKeep(list)) rows.push_back(archive(*c));
    JsonValue doc = {{"account", account}, {"rows", std::move(rows)}};
    return doc.dump();
}

// Replaces the copy at `path` whole: readers, and the next start after a
// kill, see the old copy or the new one, and the file is never readable by
// others, not even while it is written.
bool writeSnapshotText(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    if (platform::writeFileAtomically(path, text, {.mode = kSnapshotFileMode}) != 0) {
        LOG_WARNING("%s", "会话列表快照未写入");
        return false;
    }
    return true;
}

}  // namespace

std::string KBChatListSnapshot::defaultPath() {
    auto docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (docs.empty()) return {};
    return stringByAppendingPathComponent(docs.front(), "RXMSG_Dir.list");
}

void KBChatListSnapshot::save(const std::string& account,
                              const std::vector<Ref<KBMSGConversation>>& list) {
    const std::string path = defaultPath();
    if (path.empty() || account.empty()) return;
    auto& w = snapshotWriter();
    bool queued;
    {
        std::lock_guard guard(w.mutex);
        queued = w.pending.has_value();
        w.pending.emplace(path, encodeSnapshot(account, list));
    }
    // One write on its way takes whatever is newest when it runs.
    if (queued) return;
    dispatch_async(w.queue, [&w] {
        std::optional<std::pair<std::string, std::string>> job;
        {
            std::lock_guard guard(w.mutex);
            job.swap(w.pending);
        }
        if (job) writeSnapshotText(job->first, job->second);
    });
}

void KBChatListSnapshot::flush() {
    auto& w = snapshotWriter();
    dispatch_sync(w.queue, [] {});
}

bool KBChatListSnapshot::writeFile(const std::string& path, const std::string& account,
                                   const std::vector<Ref<KBMSGConversation>>& list) {
    return writeSnapshotText(path, encodeSnapshot(account, list));
}

std::vector<Ref<KBMSGConversation>> KBChatListSnapshot::readFile(const std::string& path,
                                                                 const std::string& account) {
    if (path.empty() || account.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size <= 0 || size > kSnapshotMaxBytes) return {};
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size)) return {};
    JsonValue doc = JsonValue::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return {};
    const auto owner = doc.find("account");
    const auto rows = doc.find("rows");
    if (owner == doc.end() || !owner->is_string() || *owner != account) return {};
    if (rows == doc.end() || !rows->is_array()) return {};
    KBMSGConversation::declareStoreLayout();
    std::vector<Ref<KBMSGConversation>> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) {
        auto c = std::dynamic_pointer_cast<KBMSGConversation>(unarchive(row));
        // Only rows that can name their chat: anything else is not ours.
        if (!c || !c->chatroom || c->chatroom->empty()) continue;
        out.push_back(std::move(c));
        if (out.size() >= kMaxRows) break;
    }
    return out;
}

std::vector<Ref<KBMSGConversation>> KBChatListSnapshot::load(const std::string& account) {
    return readFile(defaultPath(), account);
}
