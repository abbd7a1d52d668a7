#pragma once
// Audio File reading through the client's callbacks (a streaming player
// reads from bytes it holds in memory). The bytes are parsed with the file
// stream's parsers, so a file reads exactly as the same bytes would stream:
// the content decides the format and a type hint that contradicts it fails
// with 'typ?'. Global info answers which file types a MIME type or a file
// name extension stands for.
#include <cstdint>

#include "AudioToolbox/AudioFile.h"
#include "AudioToolbox/AudioFileStream.h"

using AudioFilePropertyID = UInt32;

using AudioFile_ReadProc = OSStatus (*)(void* inClientData, SInt64 inPosition, UInt32 requestCount,
                                        void* buffer, UInt32* actualCount);
using AudioFile_WriteProc = OSStatus (*)(void* inClientData, SInt64 inPosition, UInt32 requestCount,
                                         const void* buffer, UInt32* actualCount);
using AudioFile_GetSizeProc = SInt64 (*)(void* inClientData);
using AudioFile_SetSizeProc = OSStatus (*)(void* inClientData, SInt64 inSize);

struct AudioFormatListItem {
    AudioStreamBasicDescription mASBD;
    UInt32 mChannelLayoutTag = 0;
};

inline constexpr AudioFilePropertyID kAudioFilePropertyFileFormat = fourCC("ffmt");
inline constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = fourCC("dfmt");
inline constexpr AudioFilePropertyID kAudioFilePropertyFormatList = fourCC("flst");
inline constexpr AudioFilePropertyID kAudioFilePropertyBitRate = fourCC("brat");
inline constexpr AudioFilePropertyID kAudioFilePropertyDataOffset = fourCC("doff");
inline constexpr AudioFilePropertyID kAudioFilePropertyEstimatedDuration = fourCC("edur");
inline constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCC("mgic");
inline constexpr AudioFilePropertyID kAudioFilePropertyPacketTableInfo = fourCC("pnfo");
inline constexpr AudioFilePropertyID kAudioFilePropertyPacketSizeUpperBound = fourCC("pkub");
inline constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = fourCC("pcnt");
inline constexpr AudioFilePropertyID kAudioFilePropertyAudioDataByteCount = fourCC("bcnt");
inline constexpr AudioFilePropertyID kAudioFileGlobalInfo_TypesForMIMEType = fourCC("tmim");
inline constexpr AudioFilePropertyID kAudioFileGlobalInfo_TypesForExtension = fourCC("text");

inline constexpr OSStatus kAudioFileUnsupportedPropertyError = fourCC("pty?");
inline constexpr OSStatus kAudioFileBadPropertySizeError = fourCC("!siz");
inline constexpr OSStatus kAudioFileEndOfFileError = -39;

// Reads the whole file through `readProc` (at most 64 MiB, the limit every
// audio parser here keeps). `writeProc` and `setSizeProc` must be null:
// files opened this way are read-only.
OSStatus AudioFileOpenWithCallbacks(void* inClientData, AudioFile_ReadProc readProc,
                                    AudioFile_WriteProc writeProc,
                                    AudioFile_GetSizeProc getSizeProc,
                                    AudioFile_SetSizeProc setSizeProc, AudioFileTypeID typeHint,
                                    AudioFileID* outAudioFile);
OSStatus AudioFileGetPropertyInfo(AudioFileID file, AudioFilePropertyID property, UInt32* outSize,
                                  UInt32* isWritable);
OSStatus AudioFileGetProperty(AudioFileID file, AudioFilePropertyID property, UInt32* ioSize,
                              void* outData);
// Copies whole packets from `startPacket` on, as many as both
// `*ioNumPackets` and `*ioNumBytes` allow; compressed packets get their
// descriptions (offsets into `outBuffer`). Past the last packet: 0 packets
// and kAudioFileEndOfFileError.
OSStatus AudioFileReadPacketData(AudioFileID file, bool useCache, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions,
                                 SInt64 startPacket, UInt32* ioNumPackets, void* outBuffer);

// The specifier is the MIME type or extension's characters (`specifierSize`
// of them, no terminator needed); the answer is an array of file type codes.
OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID property, UInt32 specifierSize,
                                    const void* specifier, UInt32* outDataSize);
OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID property, UInt32 specifierSize,
                                const void* specifier, UInt32* ioDataSize, void* outData);
