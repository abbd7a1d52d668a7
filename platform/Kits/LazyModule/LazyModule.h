#pragma once
// Heavy back-ends (the web engine, the video codecs) live in shared modules
// beside the program and are opened on first use, so a start that never
// shows a web page or a video does not map them.
//
// A module is looked up only in the folder of the running program
// (/proc/self/exe), by an absolute path: never through the library search
// path, the current folder or the environment.
#include <string>

namespace kits {

// The address of `symbol` in the module file `fileName` (a bare name such as
// "pc_wpe.so") beside the program, or nullptr when the module or the symbol
// is missing; then `why` (if given) says why. The first failure of each
// module is logged once. The module stays loaded for the process's life.
// Thread-safe.
void* lazyModuleSymbol(const std::string& fileName, const char* symbol, std::string* why = nullptr);

// The folder of the running program (no trailing slash); empty if unknown.
std::string programFolder();

}  // namespace kits
