#pragma once
// The error domain and codes the media stand-ins report, with the platform's
// raw values so callers that switch on them keep working.
#include <cstdint>

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr int64_t AVErrorUnknown = -11800;
inline constexpr int64_t AVErrorExportFailed = -11820;
inline constexpr int64_t AVErrorDecodeFailed = -11821;
inline constexpr int64_t AVErrorFileAlreadyExists = -11823;
inline constexpr int64_t AVErrorFileFormatNotRecognized = -11828;
inline constexpr int64_t AVErrorEncoderNotFound = -11834;
inline constexpr int64_t AVErrorOperationCancelled = -11854;
