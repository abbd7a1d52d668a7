#pragma once
// Attaches the app's three loggers to the logging facade: the shared console
// logger with per-level colours and the app's line formatter, a file logger
// rolling daily and keeping one file, and the system-log logger. The client
// does not call it; without it no logger is attached.
void NSLogSetup();
