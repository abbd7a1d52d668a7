#pragma once
// File providers of the streaming engine: the bytes of one audio file, whole
// and in memory, and whether enough of them are there to start. A local
// provider reads a file at once; a remote one downloads it (at most
// kMaxRemoteBytes, whatever the server announces), parses what arrives to
// learn when packets can be made, and stores a verified complete download
// as the cache file of its URL, so the next provider for it is local.
//
// A process-wide hint lets the engine download the next remote file early.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AudioToolbox/AudioFileStream.h"
#include "CommonCrypto/CommonDigest.h"
#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFile.h"

class QELHTTPRequest;

class QELAudioFileProvider : public NSObject {
    PF_CLASS(QELAudioFileProvider, NSObject)

  public:
    using EventBlock = std::function<void()>;

    explicit QELAudioFileProvider(std::shared_ptr<QELAudioFile> audioFile);
    ~QELAudioFileProvider() override;

    static Ref<QELAudioFileProvider> fileProviderWithAudioFile(
        const std::shared_ptr<QELAudioFile>& audioFile);
    static void setHintWithAudioFile(const std::shared_ptr<QELAudioFile>& audioFile);

    const std::shared_ptr<QELAudioFile>& audioFile() const { return audioFile_; }
    EventBlock eventBlock() const;
    void setEventBlock(EventBlock block);

    std::string cachedPath() const;
    std::optional<NSURL> cachedURL() const;
    virtual std::string mimeType() const;
    virtual std::string fileExtension() const;
    virtual std::string sha256() const;
    // A copy of the bytes present so far.
    std::vector<uint8_t> mappedData() const;
    // Copies up to `count` bytes from `position`; returns how many it copied.
    size_t readMappedData(uint64_t position, size_t count, uint8_t* destination) const;
    uint64_t mappedLength() const;
    uint64_t expectedLength() const { return expectedLength_.load(); }
    uint64_t receivedLength() const { return receivedLength_.load(); }
    bool isFailed() const { return failed_.load(); }

    virtual uint64_t downloadSpeed() const = 0;
    virtual bool isReady() const = 0;
    virtual bool isFinished() const = 0;

  protected:
    void callEventBlock();

    std::shared_ptr<QELAudioFile> audioFile_;
    mutable std::mutex mutex_;  // the bytes, the paths, the closure
    EventBlock eventBlock_;
    std::string cachedPath_;
    std::optional<NSURL> cachedURL_;
    mutable std::optional<std::string> mimeType_;
    mutable std::optional<std::string> fileExtension_;
    mutable std::string sha256_;
    std::vector<uint8_t> mappedData_;
    std::atomic<uint64_t> expectedLength_{0};
    std::atomic<uint64_t> receivedLength_{0};
    std::atomic<bool> failed_{false};
};

class QELAudioLocalFileProvider : public QELAudioFileProvider {
    PF_CLASS(QELAudioLocalFileProvider, QELAudioFileProvider)

  public:
    // nullptr when nothing readable is at the path, or it is a folder.
    static Ref<QELAudioLocalFileProvider> make(const std::shared_ptr<QELAudioFile>& audioFile,
                                               const std::string& cachePath);
    static Ref<QELAudioLocalFileProvider> make(const std::shared_ptr<QELAudioFile>& audioFile);

    explicit QELAudioLocalFileProvider(std::shared_ptr<QELAudioFile> audioFile)
        : QELAudioFileProvider(std::move(audioFile)) {}

    std::string mimeType() const override;
    std::string fileExtension() const override;
    std::string sha256() const override;
    uint64_t downloadSpeed() const override { return receivedLength(); }
    bool isReady() const override { return true; }
    bool isFinished() const override { return true; }
};

class QELAudioRemoteFileProvider : public QELAudioFileProvider {
    PF_CLASS(QELAudioRemoteFileProvider, QELAudioFileProvider)

  public:
    // A remote voice file larger than this is refused (announced or not).
    static constexpr uint64_t kMaxRemoteBytes = 16ull * 1024 * 1024;

    // Makes the provider and starts its download.
    static Ref<QELAudioRemoteFileProvider> make(const std::shared_ptr<QELAudioFile>& audioFile);
    explicit QELAudioRemoteFileProvider(std::shared_ptr<QELAudioFile> audioFile);
    ~QELAudioRemoteFileProvider() override;

    static std::string cachedPathForAudioFileURL(const NSURL& url);
    static std::string sha256ForAudioFileURL(const NSURL& url);

    std::string fileExtension() const override;
    uint64_t downloadSpeed() const override;
    bool isReady() const override;
    bool isFinished() const override { return requestCompleted_.load(); }

    const Ref<QELHTTPRequest>& request() const { return request_; }
    const std::string& audioFileHost() const { return audioFileHost_; }
    bool requiresCompleteFile() const { return requiresCompleteFile_.load(); }

  private:
    void startRequest();
    void handleRequestReceivedResponse();
    void handleRequestReceivedData(const NSData& data);
    void handleRequestProgressChanged(double progress);
    void handleRequestCompletedWithError(const NSError* error);
    std::vector<AudioFileTypeID> fetchTypeIDs() const;
    void fail();
    bool storeCacheFile(const std::vector<uint8_t>& bytes);

    static void propertyCallback(void* client, AudioFileStreamID stream,
                                 AudioFileStreamPropertyID property,
                                 AudioFileStreamPropertyFlags* flags);
    static void packetsCallback(void* client, UInt32 bytes, UInt32 packets, const void* data,
                                AudioStreamPacketDescription* descriptions);

    Ref<QELHTTPRequest> request_;
    std::optional<NSURL> audioFileURL_;
    std::string audioFileHost_;
    std::unique_ptr<CC_SHA256_CTX> sha256Ctx_;
    AudioFileStreamID audioFileStreamID_ = nullptr;
    std::atomic<bool> requiresCompleteFile_{false};
    std::atomic<bool> readyToProducePackets_{false};
    std::atomic<bool> requestCompleted_{false};
    bool haveResponse_ = false;
};
