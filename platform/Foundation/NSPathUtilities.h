#pragma once
// The app's sandbox: one home folder holding Documents, Library,
// Library/Caches, Library/Preferences and tmp, each made for the owner alone
// (0700). The home is $PHONECLIENT_HOME, else $HOME/.local/share/phoneclient;
// with neither there is no home (no shared fallback) and the sandbox paths
// are empty. Tests point $PHONECLIENT_HOME at a fresh temporary folder, so
// it is read on every call.
// The caches folder is never purged: it holds the session's files.
#include <string>
#include <string_view>
#include <vector>

// The sandbox home, without a trailing slash; "" (and a console line) when
// no home is set. Creates the fixed layout on first use of each home.
std::string NSHomeDirectory();
// home + "/tmp/", "" without a home
std::string NSTemporaryDirectory();

enum NSSearchPathDirectory : unsigned {
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
};
enum NSSearchPathDomainMask : unsigned {
    NSUserDomainMask = 1,
};

// The one matching sandbox folder (no trailing slash); empty for a domain
// other than the user's, or without a home. With expandTilde false the home is written as "~".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             unsigned domainMask, bool expandTilde);

// Path helpers with the platform's rules (paths are plain '/'-separated
// strings; trailing slashes are ignored, except that "/" stays "/").

// "~" and "~/x" become the sandbox home, as on the device; "~user", and
// every path when there is no home, is left as is.
std::string stringByExpandingTildeInPath(std::string_view path);
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// "a/b.txt" -> "b.txt"; "/" -> "/"; "" -> ""
std::string lastPathComponent(std::string_view path);
// "a/b.tar.gz" -> "gz"; no dot in the last component -> ""
std::string pathExtension(std::string_view path);
// "a/b" -> "a"; "/a" -> "/"; "a" -> ""
std::string stringByDeletingLastPathComponent(std::string_view path);
// "a/b.txt" -> "a/b"; ".hidden" stays ".hidden"
std::string stringByDeletingPathExtension(std::string_view path);
// "a" + "txt" -> "a.txt"
std::string stringByAppendingPathExtension(std::string_view path, std::string_view ext);
