/*
 * Holds an identifier as sixteen bytes, compared by value.
 */
#pragma once
// A random (version 4) UUID.
#include <array>
#include <cstdint>
#include <string>

class NSUUID {
  public:
    static NSUUID UUID();
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": upper-case hex, 8-4-4-4-12.
    std::string UUIDString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool operator==(const NSUUID&) const = default;

  private:
    // Zeroed until filled, so default-constructed objects are all zeros and compare equal.
    std::array<uint8_t, 16> bytes_{};
};
