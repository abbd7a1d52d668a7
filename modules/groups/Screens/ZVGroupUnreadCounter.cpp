/*
 * Runs one fetch at a time by means of two flags: recount starts a fetch or sets again_, and the
 * answer handler in start clears out_, reports a success and starts the fetch that waits.
 */
#include "modules/groups/Screens/ZVGroupUnreadCounter.h"

#include <memory>

#include "Vessa/Result/VSACast.h"
#include "modules/groups/Model/ZVGroupNotiRecords.h"

ZVGroupUnreadCounter::ZVGroupUnreadCounter(Fetch fetch) : fetch_(std::move(fetch)) {}

void ZVGroupUnreadCounter::recount() {
    if (out_) {
        again_ = true;
        return;
    }
    start();
}

void ZVGroupUnreadCounter::start() {
    out_ = true;
    std::weak_ptr<bool> alive = alive_;
    fetch_([this, alive](bool ok, long count) {
        // The lambda holds a plain `this`, so this test must come before any member is touched.
        if (alive.expired()) return;
        out_ = false;
        if (ok) {
            count_ = count;
            if (onCount) onCount(count_);
        }
        // Runs after a failure too, so a waiting ask is not lost.
        if (again_) {
            again_ = false;
            start();
        }
    });
}

ZVGroupUnreadCounter::Fetch ZVGroupUnreadCounter::noticeFetch() {
    return [](std::function<void(bool, long)> done) {
        alloc<ZVGroupNotiReuqest>()->post(
            ZVGroupNotiArarryModel::synchronisationBody(),
            [done = std::move(done)](const Ref<VSAResult>& result) {
                auto reply = result && !result->error()
                                 ? vsa_cast<ZVGroupNotiArarryModel>(result->value())
                                 : nullptr;
                // The 0 sent with a failure is never stored.
                if (!reply || reply->s != "1") return done(false, 0);
                done(true, static_cast<long>(reply->dataAr.size()));
            });
    };
}
