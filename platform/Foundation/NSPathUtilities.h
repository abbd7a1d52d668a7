#pragma once
// The app's sandbox: one home folder holding Documents, Library,
// Library/Caches, Library/Preferences and tmp. The home is
// $PHONECLIENT_HOME, else ~/.local/share/phoneclient; tests point
// $PHONECLIENT_HOME at a fresh temporary folder.
#include <string>

// The sandbox home, without a trailing slash. Creates the fixed layout on
// first use of each home.
std::string NSHomeDirectory();
// home + "/tmp/"
std::string NSTemporaryDirectory();
