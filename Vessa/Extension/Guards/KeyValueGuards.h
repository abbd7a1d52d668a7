#pragma once
// The root class's key-value answers the guards put in place of the
// platform's errors: nothing written into a number or a flag leaves it as it
// was, an unknown key reads as nothing and takes no value. Each writes one
// error entry naming the key.
namespace vsa::guarded {

inline constexpr const char* kSetNilValueText = "Attempt to set nil value for key:";
inline constexpr const char* kUndefinedReadText = "Attempt to acess invalid key:";
inline constexpr const char* kUndefinedWriteText = "Attempt to set value for invalid key:";

// Installs the three answers for the current runtime.
void installKeyValueGuards();

}  // namespace vsa::guarded
