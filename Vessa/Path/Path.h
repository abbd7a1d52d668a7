#pragma once
// The app's standard folders and a few file operations. Nothing here throws:
// failures are answered with false, 0 or nothing, and written to the log.
// Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>

struct NSError;

class Path {
  public:
    // Folders of the sandbox, without a trailing slash (temp keeps the
    // platform's trailing slash).
    static std::string bundle();
    static std::string document();
    static std::string cache();
    static std::string library();
    static std::string temp();
    // document() + "/RXVideoDownloadCache"; not created here.
    static std::string download();

    // Whether anything exists at the path; `isDirectory` (when given) tells
    // whether it is a folder.
    static bool exists(const std::string& path, bool* isDirectory = nullptr);
    // Creates the folder and any missing parents; true also when it exists.
    [[nodiscard]] static bool mkdir(const std::string& path);
    // Removes the file or folder with its content. The platform's error goes
    // to `error` when given.
    [[nodiscard]] static bool rm(const std::string& path, NSError* error = nullptr);
    // Replaces whatever is at the path with an empty file.
    [[nodiscard]] static bool touch(const std::string& path);
    // The main bundle's file named `nameWithExtension` ("config.plist").
    static std::optional<std::string> pathForResource(const std::string& nameWithExtension);
    // fileSize() summed over every item below the folder, at any depth; the
    // folder itself is not counted.
    static int64_t folderSize(const std::string& path);
    // The item's size in bytes; 0 when nothing is there or it cannot be read.
    [[nodiscard]] static int64_t fileSize(const std::string& path, NSError* error = nullptr);
};

// The platform's one-line description of an error, as logs show it.
std::string vsa_errorDescription(const NSError& error);
