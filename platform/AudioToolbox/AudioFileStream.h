#pragma once
// Audio File Stream Services: a push parser for audio arriving over the
// network a piece at a time. It finds the format (MP3, WAVE, AMR, CAF of
// linear PCM, sniffed from the bytes), tells the client through the property callback, then
// hands over whole packets through the packets callback; partial packets
// wait for the next call. Only a partial packet or header is ever kept, so
// a long stream costs no memory.
#include <cstdint>

#include "AudioToolbox/CoreAudioTypes.h"

using Boolean = uint8_t;
using AudioFileStreamID = struct OpaqueAudioFileStreamID*;
using AudioFileStreamPropertyID = UInt32;
using AudioFileStreamPropertyFlags = UInt32;
using AudioFileStreamParseFlags = UInt32;

using AudioFileStream_PropertyListenerProc = void (*)(void* clientData, AudioFileStreamID stream,
                                                      AudioFileStreamPropertyID property,
                                                      AudioFileStreamPropertyFlags* ioFlags);
using AudioFileStream_PacketsProc = void (*)(void* clientData, UInt32 numberBytes,
                                             UInt32 numberPackets, const void* inputData,
                                             AudioStreamPacketDescription* packetDescriptions);

inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_ReadyToProducePackets =
    fourCC("redy");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_FileFormat = fourCC("ffmt");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_DataFormat = fourCC("dfmt");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_DataOffset = fourCC("doff");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_BitRate = fourCC("brat");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_PacketTableInfo =
    fourCC("pnfo");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_AudioDataByteCount =
    fourCC("bcnt");
inline constexpr AudioFileStreamPropertyID kAudioFileStreamProperty_MaximumPacketSize =
    fourCC("psze");

inline constexpr AudioFileStreamParseFlags kAudioFileStreamParseFlag_Discontinuity = 1;

inline constexpr OSStatus kAudioFileStreamError_UnsupportedFileType = fourCC("typ?");
inline constexpr OSStatus kAudioFileStreamError_UnsupportedProperty = fourCC("pty?");
inline constexpr OSStatus kAudioFileStreamError_BadPropertySize = fourCC("!siz");
inline constexpr OSStatus kAudioFileStreamError_InvalidFile = fourCC("dta?");
inline constexpr OSStatus kAudioFileStreamError_UnsupportedDataFormat = fourCC("fmt?");
inline constexpr OSStatus kAudioFileStreamError_NotOptimized = fourCC("optm");
inline constexpr OSStatus kAudioFileStreamError_InvalidPacketOffset = fourCC("pck?");

// Priming and remainder frames of an encoded stream (from the LAME tag of
// an MP3), and how many frames in between are real audio.
struct AudioFilePacketTableInfo {
    SInt64 mNumberValidFrames = 0;
    int32_t mPrimingFrames = 0;
    int32_t mRemainderFrames = 0;
};

// `typeHint` 0 lets the content decide. A hint naming another container
// than the content holds fails with 'typ?' rather than misparse the bytes.
OSStatus AudioFileStreamOpen(void* clientData, AudioFileStream_PropertyListenerProc propertyProc,
                             AudioFileStream_PacketsProc packetsProc, AudioFileTypeID typeHint,
                             AudioFileStreamID* outStream);
OSStatus AudioFileStreamParseBytes(AudioFileStreamID stream, UInt32 size, const void* data,
                                   AudioFileStreamParseFlags flags);
OSStatus AudioFileStreamGetPropertyInfo(AudioFileStreamID stream,
                                        AudioFileStreamPropertyID property, UInt32* outSize,
                                        Boolean* outWritable);
OSStatus AudioFileStreamGetProperty(AudioFileStreamID stream, AudioFileStreamPropertyID property,
                                    UInt32* ioSize, void* outData);
OSStatus AudioFileStreamClose(AudioFileStreamID stream);

namespace platform::audio {
// Inside a packets callback: where in the whole stream the bytes handed to
// it start (their packet descriptions count from there). Reading a file
// through the parser keeps packet places in the file with it.
SInt64 streamPositionOfPackets(AudioFileStreamID stream);
}  // namespace platform::audio
