#pragma once
// Key-value observing: options, the change record, the handler and the RAII
// token that ends an observation. The registration calls live on NSObject.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class NSObject;

// Bit flags with the platform's raw values. New|Old|Prior (11) gives a prior
// call carrying the old value, then the change call carrying both.
enum class KVOOptions : unsigned { None = 0, New = 1, Old = 2, Initial = 4, Prior = 8 };

constexpr KVOOptions operator|(KVOOptions a, KVOOptions b) {
    return KVOOptions(unsigned(a) | unsigned(b));
}
constexpr KVOOptions operator&(KVOOptions a, KVOOptions b) {
    return KVOOptions(unsigned(a) & unsigned(b));
}
constexpr bool hasOption(KVOOptions set, KVOOptions flag) {
    return (unsigned(set) & unsigned(flag)) != 0;
}

struct KVOChange {
    enum class Kind { Setting = 1 };
    Kind kind = Kind::Setting;
    std::any oldValue;  // set when Old was asked for (never on the initial call)
    std::any newValue;  // set when New was asked for (never on a prior call)
    bool isPrior = false;
};

// (observed object, key, change)
using KVOHandler = std::function<void(NSObject&, const std::string&, const KVOChange&)>;

// Owns one observation: destroying or resetting the token removes it.
// Outliving the observed object is fine.
class KVOToken {
  public:
    KVOToken() = default;
    ~KVOToken() { reset(); }
    KVOToken(KVOToken&& other) noexcept;
    KVOToken& operator=(KVOToken&& other) noexcept;
    KVOToken(const KVOToken&) = delete;
    KVOToken& operator=(const KVOToken&) = delete;

    // Removes the observation now (no call reaches its handler afterwards).
    void reset();
    // True until the token is reset or moved from, while the observed object
    // lives (the observation itself may have ended with its observer).
    bool isActive() const;

  private:
    friend class NSObject;
    KVOToken(std::weak_ptr<NSObject> target, uint64_t id) : target_(std::move(target)), id_(id) {}
    std::weak_ptr<NSObject> target_;
    uint64_t id_ = 0;
};
