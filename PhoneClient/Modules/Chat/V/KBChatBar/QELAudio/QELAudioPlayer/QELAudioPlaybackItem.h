/*
 * One item wraps one provider for its whole life, and fileID_ doubles as the opened flag. The
 * format, bit rate, offset and duration are meaningful only after open() has returned true;
 * close() drops the file id but leaves those values in place. The item can be opened again after a
 * close, which reads them afresh.
 */
#pragma once
// Opens the bytes of a file provider as an audio file, read from memory
// through the audio file services, and learns its format, bit rate, data
// offset and estimated duration.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "AudioToolbox/AudioFileRead.h"
#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFileProvider.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioFilePreprofessor.h"

class QELAudioPlaybackItem : public NSObject {
    PF_CLASS(QELAudioPlaybackItem, NSObject)

  public:
    // Dereferences the provider at once, so it must not be null; the factory below returns nullptr
    // for a null one instead.
    explicit QELAudioPlaybackItem(Ref<QELAudioFileProvider> fileProvider);
    ~QELAudioPlaybackItem() override;
    static Ref<QELAudioPlaybackItem> playbackItemWithFileProvider(
        Ref<QELAudioFileProvider> fileProvider);

    // Returns true at once when already open, without reading the properties again.
    bool open();
    void close();

    const Ref<QELAudioFileProvider>& fileProvider() const { return fileProvider_; }
    AudioFileID fileID() const { return fileID_; }
    const AudioStreamBasicDescription& fileFormat() const { return fileFormat_; }
    uint64_t bitRate() const { return bitRate_; }
    uint64_t dataOffset() const { return dataOffset_; }
    // In milliseconds.
    uint64_t estimatedDuration() const { return estimatedDuration_; }
    // The preprocessor as it was at construction, whereas filePreprocessor() asks the audio file
    // on each call.
    const std::shared_ptr<QELAudioFilePreprofessor>& filePreprofessor() const {
        return filePreprofessor_;
    }

    std::shared_ptr<QELAudioFile> audioFile() const { return fileProvider_->audioFile(); }
    std::optional<NSURL> cachedURL() const { return fileProvider_->cachedURL(); }
    uint32_t fileTypeID() const;
    bool isOpened() const { return fileID_ != nullptr; }
    std::shared_ptr<QELAudioFilePreprofessor> filePreprocessor() const;

    // The two open steps replace fileID_ without closing an earlier file; open() calls them only
    // while it is null.
    bool openWithFileTypeHint(AudioFileTypeID hint);
    bool openWithFallbacks();
    std::vector<AudioFileTypeID> fetchFileTypeIDs() const;
    bool fetchFileFormat();
    bool fetchFileProperties();

  private:
    static OSStatus readCallback(void* client, SInt64 position, UInt32 requestCount, void* buffer,
                                 UInt32* actualCount);
    static SInt64 sizeCallback(void* client);

    Ref<QELAudioFileProvider> fileProvider_;
    AudioFileID fileID_ = nullptr;
    AudioStreamBasicDescription fileFormat_;
    uint64_t bitRate_ = 0;
    uint64_t dataOffset_ = 0;
    uint64_t estimatedDuration_ = 0;
    std::shared_ptr<QELAudioFilePreprofessor> filePreprofessor_;
};
