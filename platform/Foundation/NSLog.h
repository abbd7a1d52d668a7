#pragma once
// The system console: one line on stderr,
// "yyyy-MM-dd HH:mm:ss.SSS name[pid:tid] message", in the default time
// zone, at the clock's now. printf-style format. Never pass secrets here.

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
