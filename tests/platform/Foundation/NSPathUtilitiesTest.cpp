/*
 * Checks where the app's folders live and how path strings are taken apart and joined. The home
 * comes from the environment: PHONECLIENT_HOME if set, otherwise a folder below HOME, otherwise
 * nothing. Asking for it also creates the sandbox folders, so the tests change the variables, call
 * NSHomeDirectory() and then look at the disk. The later tests of path components work on text
 * alone and touch no files.
 */
#include "Foundation/NSPathUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "Testing/Harness.h"

namespace fs = std::filesystem;

namespace {

class NSPathUtilitiesTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
};

TEST_F(NSPathUtilitiesTest, SandboxLayoutLivesInTheTestHome) {
    std::string home = NSHomeDirectory();
    EXPECT_EQ(home, h.home());
    for (const char* sub :
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp"}) {
        SCOPED_TRACE(sub);
        EXPECT_TRUE(fs::is_directory(home + "/" + sub));
    }
    // The temporary directory ends in a slash, unlike the home directory.
    EXPECT_EQ(NSTemporaryDirectory(), home + "/tmp/");

    const std::pair<NSSearchPathDirectory, const char*> dirs[] = {
        {NSDocumentDirectory, "/Documents"},
        {NSLibraryDirectory, "/Library"},
        {NSCachesDirectory, "/Library/Caches"},
    };
    for (const auto& [dir, sub] : dirs) {
        SCOPED_TRACE(sub);
        // The last argument asks for the tilde to be expanded; with false the path stays in its
        // "~" form.
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(dir, NSUserDomainMask, true),
                  std::vector<std::string>{home + sub});
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(dir, NSUserDomainMask, false),
                  std::vector<std::string>{std::string("~") + sub});
        // A mask that selects no domain yields an empty list rather than a default.
        EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(dir, 0, true).empty());
    }
}

// The sandbox holds the user's messages and session: its folders are made
// for the owner alone, whatever the umask.
TEST_F(NSPathUtilitiesTest, SandboxFoldersAreOwnerOnly) {
    // A home that does not exist yet, so the folders checked below are made by the call under test
    // and not by the harness.
    const std::string home = h.home() + "/made-by-the-app";
    ::setenv("PHONECLIENT_HOME", home.c_str(), 1);
    // With this umask a folder made with the usual 0777 would end up as 0755, readable by others.
    // Finding 0700 shows that the mode is asked for explicitly.
    const mode_t oldMask = ::umask(022);
    // This call creates the folders, so it has to run before the old umask is put back.
    EXPECT_EQ(NSHomeDirectory(), home);
    ::umask(oldMask);
    for (const char* sub :
         {"", "/Documents", "/Library", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
        SCOPED_TRACE(sub);
        struct stat st {};
        ASSERT_EQ(::stat((home + sub).c_str(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so those must be
        // clear too.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// Without PHONECLIENT_HOME and HOME there is no home of the user's own; a
// folder under the shared temporary directory would let other users read
// or plant the app's files, so none is used and every sandbox path is empty.
TEST_F(NSPathUtilitiesTest, NoHomeIsRefusedRatherThanShared) {
    // Puts back the HOME that was set before, if there was one, however the test ends.
    struct Restore {
        std::optional<std::string> home;
        ~Restore() {
            if (home) ::setenv("HOME", home->c_str(), 1);
        }
    } restore;
    // Copied into a string because the pointer from getenv may not outlive the unsetenv below.
    if (const char* v = std::getenv("HOME")) restore.home = v;
    ::unsetenv("HOME");
    ::unsetenv("PHONECLIENT_HOME");
    EXPECT_EQ(NSHomeDirectory(), "");
    EXPECT_EQ(NSTemporaryDirectory(), "");
    for (auto dir : {NSDocumentDirectory, NSLibraryDirectory, NSCachesDirectory}) {
        EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(dir, NSUserDomainMask, true).empty());
    }
    // The text stays as it was. Replacing the tilde with an empty home would give "/Documents", a
    // path at the root of the file system.
    EXPECT_EQ(stringByExpandingTildeInPath("~/Documents"), "~/Documents");

    ::setenv("HOME", h.home().c_str(), 1);
    // HOME belongs to the user, so the app takes a folder of its own below it instead of using it
    // directly.
    EXPECT_EQ(NSHomeDirectory(), h.home() + "/.local/share/phoneclient");
}

// Nothing may be cached between calls: changing the variable moves the home, the tilde expansion
// and the created folders at once, and setting it back returns to the first home.
TEST_F(NSPathUtilitiesTest, HomeIsReadAgainOnEveryCall) {
    std::string other = h.home() + "/other-home";
    ::setenv("PHONECLIENT_HOME", other.c_str(), 1);
    EXPECT_EQ(NSHomeDirectory(), other);
    EXPECT_TRUE(fs::is_directory(other + "/Library/Caches"));
    EXPECT_EQ(stringByExpandingTildeInPath("~/Documents/a.mp4"), other + "/Documents/a.mp4");
    ::setenv("PHONECLIENT_HOME", h.home().c_str(), 1);
    EXPECT_EQ(NSHomeDirectory(), h.home());
}

TEST_F(NSPathUtilitiesTest, TildeExpandsToTheSandboxHome) {
    const std::string home = h.home();
    // A tilde counts only at the start and only when alone or followed by a slash. "~other/x"
    // names another user's home and is left alone, and "~/" gives the home without a trailing
    // slash.
    const std::pair<const char*, std::string> cases[] = {
        {"~", home},
        {"~/", home},
        {"~/Documents/clip.mp4", home + "/Documents/clip.mp4"},
        {"~other/x", "~other/x"},
        {"/abs/path", "/abs/path"},
        {"rel/~", "rel/~"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(stringByExpandingTildeInPath(in), out);
    }
}

TEST_F(NSPathUtilitiesTest, PathComponentHelpers) {
    struct Case {
        const char* path;
        const char* last;
        const char* ext;
        const char* parent;
        const char* noExt;
    };
    // A trailing slash is ignored, so "/a/b/" has the last component "b". Only the text after the
    // last dot is an extension, and a leading dot starts a hidden name, not an extension. The root
    // is its own parent, while a bare name has an empty one.
    const Case cases[] = {
        {"/a/b/c.txt", "c.txt", "txt", "/a/b", "/a/b/c"},
        {"a/b.tar.gz", "b.tar.gz", "gz", "a", "a/b.tar"},
        {"/a/b/", "b", "", "/a", "/a/b"},
        {"/a", "a", "", "/", "/a"},
        {"/", "/", "", "/", "/"},
        {"name", "name", "", "", "name"},
        {"dir/.hidden", ".hidden", "", "dir", "dir/.hidden"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.ext);
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.parent);
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.noExt);
    }
    // A join leaves exactly one slash between the parts, whichever side brought one, and drops a
    // trailing slash. If either part is empty, the other comes back without an added slash.
    const std::tuple<const char*, const char*, const char*> joins[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},   {"", "b", "b"},
        {"/", "b", "/b"},    {"/a", "", "/a"},     {"a", "b/c/", "a/b/c"},
    };
    for (const auto& [base, comp, out] : joins) {
        SCOPED_TRACE(std::string(base) + " + " + comp);
        EXPECT_EQ(stringByAppendingPathComponent(base, comp), out);
    }
    EXPECT_EQ(stringByAppendingPathExtension("/a/b", "json"), "/a/b.json");
}

}  // namespace
