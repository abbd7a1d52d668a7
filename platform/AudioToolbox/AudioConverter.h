#pragma once
// Audio Converter and Audio Format Services: turns packets of MP3 (through
// libmpg123), AMR-NB (through opencore-amr) or linear PCM into interleaved
// signed 16-bit PCM at the rate and channel count asked for (linear
// interpolation across rates). The client's input callback is pulled for
// packets until the output buffer is full.
#include <cstdint>

#include "AudioToolbox/AudioBufferList.h"
#include "AudioToolbox/CoreAudioTypes.h"

using AudioConverterRef = struct OpaqueAudioConverter*;
using AudioConverterPropertyID = UInt32;
using AudioFormatPropertyID = UInt32;

// The client's source of packets. It sets `*ioNumberDataPackets` to how
// many it gives (0 at the end of the input) and points `ioData` at them;
// compressed formats also give one description per packet. A non-zero
// status stops the fill and is passed on to the caller with the frames
// made so far (the usual way of saying "nothing more yet").
using AudioConverterComplexInputDataProc =
    OSStatus (*)(AudioConverterRef converter, UInt32* ioNumberDataPackets, AudioBufferList* ioData,
                 AudioStreamPacketDescription** outDataPacketDescription, void* inUserData);

struct AudioConverterPrimeInfo {
    UInt32 leadingFrames = 0;
    UInt32 trailingFrames = 0;
};

inline constexpr AudioConverterPropertyID kAudioConverterDecompressionMagicCookie = fourCC("dmgc");
inline constexpr AudioConverterPropertyID kAudioConverterPrimeInfo = fourCC("prim");
inline constexpr AudioConverterPropertyID kAudioConverterCurrentInputStreamDescription =
    fourCC("acid");
inline constexpr AudioConverterPropertyID kAudioConverterCurrentOutputStreamDescription =
    fourCC("acod");
inline constexpr AudioFormatPropertyID kAudioFormatProperty_DecodeFormatIDs = fourCC("acif");

inline constexpr OSStatus kAudioConverterErr_FormatNotSupported = fourCC("fmt?");
inline constexpr OSStatus kAudioConverterErr_PropertyNotSupported = fourCC("prop");
inline constexpr OSStatus kAudioConverterErr_BadPropertySizeError = fourCC("!siz");
inline constexpr OSStatus kAudioFormatUnsupportedPropertyError = fourCC("prop");

// 'acif': the formats a converter decodes (linear PCM, MP3, AMR).
OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID property, UInt32 specifierSize,
                                    const void* specifier, UInt32* outSize);
OSStatus AudioFormatGetProperty(AudioFormatPropertyID property, UInt32 specifierSize,
                                const void* specifier, UInt32* ioSize, void* outData);

// The output must be packed, interleaved, signed 16-bit linear PCM.
OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination,
                           AudioConverterRef* outConverter);
OSStatus AudioConverterSetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                   UInt32 size, const void* data);
OSStatus AudioConverterGetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                   UInt32* ioSize, void* outData);
// `*ioOutputDataPacketSize` frames are asked for and the number made is
// written back; fewer means the input ended or its callback said "wait".
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter,
                                         AudioConverterComplexInputDataProc inputProc,
                                         void* inUserData, UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);
// Forgets buffered input and decoder state, as after a seek.
OSStatus AudioConverterReset(AudioConverterRef converter);
OSStatus AudioConverterDispose(AudioConverterRef converter);
