#pragma once
// The quiescence counter: work that will post back to the main loop (queued
// or running dispatch items, URL tasks in flight, sockets connecting) holds
// an ActivityToken while it is pending. The test driver waits for the count
// to reach zero and, when it does not, names what is still pending.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail {

class ActivityToken {
  public:
    ActivityToken() = default;
    ~ActivityToken() { end(); }
    ActivityToken(ActivityToken&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    ActivityToken& operator=(ActivityToken&& other) noexcept;
    ActivityToken(const ActivityToken&) = delete;
    ActivityToken& operator=(const ActivityToken&) = delete;

    bool active() const { return id_ != 0; }
    // Ends the activity now; the destructor then does nothing.
    void end();

  private:
    friend ActivityToken beginActivity(std::string what);
    explicit ActivityToken(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

// Starts counting `what` as pending until the token ends.
[[nodiscard]] ActivityToken beginActivity(std::string what);
// How many activities are pending, and their descriptions (oldest first).
size_t pendingActivityCount();
std::vector<std::string> pendingActivities();

}  // namespace platform::detail
