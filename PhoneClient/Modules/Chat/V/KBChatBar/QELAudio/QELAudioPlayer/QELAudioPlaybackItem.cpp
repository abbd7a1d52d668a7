/*
 * Lets the audio file services read a provider's in-memory bytes through two callbacks that
 * receive this item as their client. Opening tries the file's own type first, then types derived
 * from the MIME type and the extension, and stops at the first one accepted. It then picks a
 * format and reads the properties from the open file, and closes it again if either step fails.
 * The reading steps use fileID_, so they must follow a successful open.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlaybackItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AudioToolbox/AudioConverter.h"

QELAudioPlaybackItem::QELAudioPlaybackItem(Ref<QELAudioFileProvider> fileProvider)
    : fileProvider_(std::move(fileProvider)) {
    if (auto file = fileProvider_->audioFile()) filePreprofessor_ = file->audioFilePreprocessor();
}

QELAudioPlaybackItem::~QELAudioPlaybackItem() {
    // The open file holds a raw pointer to this item as its callback client, so it has to be
    // closed before the members go away.
    close();
    std::fprintf(stderr, "%s  dealloc\n", "QELAudioPlaybackItem");
}

Ref<QELAudioPlaybackItem> QELAudioPlaybackItem::playbackItemWithFileProvider(
    Ref<QELAudioFileProvider> fileProvider) {
    if (!fileProvider) return nullptr;
    return alloc<QELAudioPlaybackItem>(std::move(fileProvider));
}

uint32_t QELAudioPlaybackItem::fileTypeID() const {
    auto file = fileProvider_->audioFile();
    return file ? file->fileTypeID() : 0;
}

std::shared_ptr<QELAudioFilePreprofessor> QELAudioPlaybackItem::filePreprocessor() const {
    auto file = fileProvider_->audioFile();
    return file ? file->audioFilePreprocessor() : nullptr;
}

bool QELAudioPlaybackItem::open() {
    if (isOpened()) return true;
    // A hint of 0 tells the audio file services that the type is unknown. The fallbacks, which
    // cost extra queries, run only when this first attempt fails.
    if (!openWithFileTypeHint(fileTypeID()) && !openWithFallbacks()) {
        fileID_ = nullptr;
        return false;
    }
    if (!fetchFileFormat() || !fetchFileProperties()) {
        // isOpened() looks at the id alone, so closing here keeps it false for a file whose format
        // or properties could not be read.
        close();
        return false;
    }
    return true;
}

void QELAudioPlaybackItem::close() {
    if (!fileID_) return;
    AudioFileClose(fileID_);
    fileID_ = nullptr;
}

OSStatus QELAudioPlaybackItem::readCallback(void* client, SInt64 position, UInt32 requestCount,
                                            void* buffer, UInt32* actualCount) {
    auto* self = static_cast<QELAudioPlaybackItem*>(client);
    *actualCount = 0;
    // A negative position reports zero bytes without an error, and never reaches the unsigned
    // conversion below.
    if (position < 0) return noErr;
    auto* dst = static_cast<uint8_t*>(buffer);
    // The count can be smaller than requested: with 1000 bytes present, a request for 200 at
    // position 900 yields 100.
    const size_t got = self->fileProvider_->readMappedData(uint64_t(position), requestCount, dst);
    if (got > 0) {
        // The bytes are processed in the caller's buffer after the copy, so the provider's own
        // data stays unchanged. The preprocessor gets the file position because reads can come in
        // any order and size; the min keeps a longer result from overrunning the bytes read.
        if (auto pre = self->filePreprocessor()) {
            const NSData out = pre->handleData(dst, got, uint64_t(position));
            std::memcpy(dst, out.bytes(), std::min(out.length(), got));
        }
    }
    *actualCount = UInt32(got);
    return noErr;
}

SInt64 QELAudioPlaybackItem::sizeCallback(void* client) {
    // The size is what the provider has mapped, not its expected length, so the services see only
    // bytes that can be read.
    return SInt64(static_cast<QELAudioPlaybackItem*>(client)->fileProvider_->mappedLength());
}

bool QELAudioPlaybackItem::openWithFileTypeHint(AudioFileTypeID hint) {
    AudioFileID id = nullptr;
    // Null write and set-size callbacks make the file read-only. The id goes to a local first, so
    // a failed attempt leaves fileID_ as it was.
    if (AudioFileOpenWithCallbacks(this, &readCallback, nullptr, &sizeCallback, nullptr, hint,
                                   &id) != noErr)
        return false;
    fileID_ = id;
    return true;
}

bool QELAudioPlaybackItem::openWithFallbacks() {
    for (AudioFileTypeID type : fetchFileTypeIDs())
        if (openWithFileTypeHint(type)) return true;
    return false;
}

std::vector<AudioFileTypeID> QELAudioPlaybackItem::fetchFileTypeIDs() const {
    std::vector<AudioFileTypeID> out;
    // Asks for the size of the type list, then for the list itself. A failure at either call adds
    // nothing and leaves earlier results in place; 12 bytes, for instance, give three 4-byte
    // types.
    auto add = [&out](AudioFilePropertyID selector, const std::string& spec) {
        if (spec.empty()) return;
        UInt32 size = 0;
        if (AudioFileGetGlobalInfoSize(selector, UInt32(spec.size()), spec.data(), &size) !=
                noErr ||
            size == 0)
            return;
        std::vector<AudioFileTypeID> types(size / sizeof(AudioFileTypeID));
        if (AudioFileGetGlobalInfo(selector, UInt32(spec.size()), spec.data(), &size,
                                   types.data()) != noErr)
            return;
        types.resize(size / sizeof(AudioFileTypeID));
        // Skips duplicates but keeps the order, so types from the MIME type are tried before those
        // known only from the extension.
        for (AudioFileTypeID t : types)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    add(kAudioFileGlobalInfo_TypesForMIMEType, fileProvider_->mimeType());
    add(kAudioFileGlobalInfo_TypesForExtension, fileProvider_->fileExtension());
    return out;
}

bool QELAudioPlaybackItem::fetchFileFormat() {
    UInt32 size = 0;
    if (AudioFileGetPropertyInfo(fileID_, kAudioFilePropertyFormatList, &size, nullptr) != noErr ||
        size < sizeof(AudioFormatListItem))
        return false;
    std::vector<AudioFormatListItem> list(size / sizeof(AudioFormatListItem));
    if (AudioFileGetProperty(fileID_, kAudioFilePropertyFormatList, &size, list.data()) != noErr)
        return false;
    list.resize(size / sizeof(AudioFormatListItem));
    // A single format is taken without checking for a decoder. With several, the first one in file
    // order whose format ID the system can decode wins: if only the second of three is decodable,
    // the second is used.
    if (list.size() == 1) {
        fileFormat_ = list[0].mASBD;
        return true;
    }
    UInt32 idsSize = 0;
    if (AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &idsSize) !=
        noErr)
        return false;
    std::vector<AudioFormatID> ids(idsSize / sizeof(AudioFormatID));
    if (AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &idsSize,
                               ids.data()) != noErr)
        return false;
    for (const auto& item : list)
        if (std::find(ids.begin(), ids.end(), item.mASBD.mFormatID) != ids.end()) {
            fileFormat_ = item.mASBD;
            return true;
        }
    return false;
}

bool QELAudioPlaybackItem::fetchFileProperties() {
    UInt32 bitRate = 0;
    UInt32 size = sizeof bitRate;
    if (AudioFileGetProperty(fileID_, kAudioFilePropertyBitRate, &size, &bitRate) != noErr)
        return false;
    bitRate_ = bitRate;
    SInt64 offset = 0;
    size = sizeof offset;
    if (AudioFileGetProperty(fileID_, kAudioFilePropertyDataOffset, &size, &offset) != noErr)
        return false;
    // Clamped at 0 first, because a negative offset would turn into a huge unsigned value.
    dataOffset_ = uint64_t(std::max<SInt64>(offset, 0));
    Float64 seconds = 0;
    size = sizeof seconds;
    if (AudioFileGetProperty(fileID_, kAudioFilePropertyEstimatedDuration, &size, &seconds) !=
        noErr)
        return false;
    // Seconds become whole milliseconds, cut off rather than rounded: 2.3456 s is stored as 2345.
    estimatedDuration_ = uint64_t(seconds * 1000);
    return true;
}
