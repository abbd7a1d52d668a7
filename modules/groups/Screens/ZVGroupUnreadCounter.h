#pragma once
// Counts the unopened group notices on behalf of the groups tab. Every group
// event asks for a recount; while one fetch is out, further asks wait as
// one, so a burst of events sends one more fetch, not one each.
#include <functional>
#include <memory>

class ZVGroupUnreadCounter {
  public:
    // Starts a fetch; `done` receives whether it was answered with success
    // and, if so, the count.
    using Fetch = std::function<void(std::function<void(bool ok, long count)> done)>;

    // The fetch the tab uses: the notices that came after the stored sync
    // time (groupNotiGet), counted and not stored.
    static Fetch noticeFetch();

    explicit ZVGroupUnreadCounter(Fetch fetch);
    ZVGroupUnreadCounter(const ZVGroupUnreadCounter&) = delete;
    ZVGroupUnreadCounter& operator=(const ZVGroupUnreadCounter&) = delete;

    // Asks for a recount: at once when none is out, else once after it.
    void recount();
    // The last count a fetch answered (a failure keeps it).
    long count() const { return count_; }
    // Opening the notice list: nothing unopened is left.
    void clear() { count_ = 0; }
    bool fetching() const { return out_; }
    bool waiting() const { return again_; }
    // Called with the new count after each answered fetch.
    std::function<void(long)> onCount;

  private:
    void start();
    Fetch fetch_;
    long count_ = 0;
    bool out_ = false, again_ = false;
    // Answers of fetches begun before the counter went away are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
