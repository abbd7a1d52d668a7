#pragma once
// The values the video upload kit works with: the short-lived credentials
// the service hands out per upload, what the cloud service files a video
// under, and the listener that hears how each upload goes.
#include <cstdint>
#include <string>

namespace kits {

// Short-lived upload credentials. The secret only keys the request
// signature: it never travels and is never logged.
struct VodCredentials {
    std::string accessKeyId, accessKeySecret, securityToken;
    std::string expiration;  // ISO-8601 UTC text, signed as given
};

// How the cloud service files the video.
struct VodUploadInfo {
    std::string title, description;
    int cateId = 19;
    std::string tags = "ios";
    std::string userData;  // compact JSON text
};

enum class VodUploadStatus { Ready, Uploading, Canceled, Success, Failure, TokenExpired };

struct VodUploadFile {
    std::string path, endpoint, bucket, objectKey;
    VodUploadInfo info;
    VodUploadStatus status = VodUploadStatus::Ready;
};

// Upload events, on the client's background queue. Each upload gets each
// event at most once; every method has an empty default body.
class VODUploadListener {
  public:
    virtual ~VODUploadListener() = default;
    virtual void onStarted(const VodUploadFile& file) {}
    virtual void onProgress(const VodUploadFile& file, uint64_t uploaded, uint64_t total) {}
    virtual void onSucceed(const VodUploadFile& file) {}
    // `code` is the service's refusal code ("BadDigest", "HTTP 500",
    // "NetworkError", "FileError" …).
    virtual void onFailed(const VodUploadFile& file, const std::string& code,
                          const std::string& message) {}
    // The credentials ran out: the upload stops and waits for new ones.
    virtual void onTokenExpired(const VodUploadFile& file) {}
    // The transfer broke before any reply and is being sent again.
    virtual void onRetry(const VodUploadFile& file) {}
    // The repeated transfer reached the service.
    virtual void onRetryResume(const VodUploadFile& file) {}
};

}  // namespace kits
