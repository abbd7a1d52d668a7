#pragma once
// An opened FFmpeg demuxer over a file or a byte buffer, closed on
// destruction. Opening restricts FFmpeg to local files and to the container
// formats chat media come in: a file that merely claims to be a playlist or a
// concatenation list must not make the demuxer open other files or URLs.
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace platform::detail {

class FfmpegInput {
  public:
    FfmpegInput() = default;
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    // False with a reason in `why` when the file cannot be opened or read
    // as media.
    bool openFile(const std::string& path, std::string& why);
    // The bytes must outlive this object.
    bool openBytes(const uint8_t* data, size_t size, std::string& why);

    AVFormatContext* format() const { return fmt_; }

    // The read position over a byte buffer (FFmpeg's I/O callbacks use it).
    struct Memory {
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t pos = 0;
    };

  private:
    bool finishOpen(const char* url, std::string& why);

    AVFormatContext* fmt_ = nullptr;
    AVIOContext* io_ = nullptr;
    std::unique_ptr<Memory> memory_;
};

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);
// Silences FFmpeg's own logging to stderr (once per process).
void quietFfmpegLog();

}  // namespace platform::detail
