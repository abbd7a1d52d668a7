#pragma once
// The plain audio types and status codes shared by Audio Queue, Audio File
// and System Sound Services, laid out field for field as the platform
// declares them, so format descriptions built by the app's code read the
// same here.
#include <cstdint>

using OSStatus = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using Float64 = double;
using AudioFormatID = uint32_t;
using AudioFormatFlags = uint32_t;
using AudioFileTypeID = uint32_t;

// A four-character code as the platform spells it: 'caff' is 0x63616666.
constexpr uint32_t fourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

inline constexpr OSStatus noErr = 0;

struct AudioStreamBasicDescription {
    Float64 mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    UInt32 mBytesPerPacket = 0;
    UInt32 mFramesPerPacket = 0;
    UInt32 mBytesPerFrame = 0;
    UInt32 mChannelsPerFrame = 0;
    UInt32 mBitsPerChannel = 0;
    UInt32 mReserved = 0;
};

struct AudioStreamPacketDescription {
    SInt64 mStartOffset = 0;
    UInt32 mVariableFramesInPacket = 0;
    UInt32 mDataByteSize = 0;
};

// Where a captured buffer sits on the capture clock (sample frames since
// the queue started) and on the host clock (nanoseconds).
struct AudioTimeStamp {
    Float64 mSampleTime = 0;
    uint64_t mHostTime = 0;
    Float64 mRateScalar = 1;
    uint64_t mWordClockTime = 0;
    UInt32 mFlags = 0;
    UInt32 mReserved = 0;
};
inline constexpr UInt32 kAudioTimeStampSampleTimeValid = 1;
inline constexpr UInt32 kAudioTimeStampHostTimeValid = 2;

// Formats.
inline constexpr AudioFormatID kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr AudioFormatID kAudioFormatMPEGLayer3 = fourCC(".mp3");
inline constexpr AudioFormatID kAudioFormatAMR = fourCC("samr");
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsFloat = 1u << 0;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsBigEndian = 1u << 1;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsPacked = 1u << 3;
inline constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger =
    kLinearPCMFormatFlagIsSignedInteger;
inline constexpr AudioFormatFlags kAudioFormatFlagIsPacked = kLinearPCMFormatFlagIsPacked;

// File types.
inline constexpr AudioFileTypeID kAudioFileCAFType = fourCC("caff");
inline constexpr AudioFileTypeID kAudioFileWAVEType = fourCC("WAVE");
inline constexpr AudioFileTypeID kAudioFileMP3Type = fourCC("MPG3");
inline constexpr AudioFileTypeID kAudioFileAMRType = fourCC("amrf");

// Status codes.
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudioFileUnspecifiedError = fourCC("wht?");
inline constexpr OSStatus kAudioFileUnsupportedFileTypeError = fourCC("typ?");
inline constexpr OSStatus kAudioFileUnsupportedDataFormatError = fourCC("fmt?");
inline constexpr OSStatus kAudioFileInvalidFileError = fourCC("dta?");
inline constexpr OSStatus kAudioFileNotOpenError = -38;
inline constexpr OSStatus kAudioFilePermissionsError = fourCC("prm?");
inline constexpr OSStatus kAudioFormatUnsupportedDataFormatError = fourCC("fmt?");
inline constexpr OSStatus kAudioServicesUnsupportedPropertyError = fourCC("pty?");
inline constexpr OSStatus kAudioServicesBadSpecifierSizeError = fourCC("!siz");
inline constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
inline constexpr OSStatus kAudioQueueErr_BufferEmpty = -66686;
inline constexpr OSStatus kAudioQueueErr_DisposalPending = -66685;
inline constexpr OSStatus kAudioQueueErr_InvalidParameter = -66684;
inline constexpr OSStatus kAudioQueueErr_InvalidDevice = -66683;
inline constexpr OSStatus kAudioQueueErr_CannotStart = -66681;
inline constexpr OSStatus kAudioQueueErr_InvalidQueueType = -66680;
