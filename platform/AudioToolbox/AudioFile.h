#pragma once
// Audio File writing: our minimal CAF writer for linear PCM, the format the
// voice recorder's CAF writer captures into. The file is a "caff" version 1
// header, a 'desc' chunk (the stream description, big-endian) and a 'data'
// chunk (edit count, then the packets as written); the data chunk's size
// reads "unknown" (-1) while the file is open and is patched at close.
#include "AudioToolbox/CoreAudioTypes.h"
#include "Foundation/NSURL.h"

struct OpaqueAudioFileID;
using AudioFileID = OpaqueAudioFileID*;

using AudioFileFlags = UInt32;
inline constexpr AudioFileFlags kAudioFileFlags_EraseFile = 1;
inline constexpr AudioFileFlags kAudioFileFlags_DontPageAlignAudioData = 2;

// kAudioFileUnsupportedFileTypeError for a type other than CAF,
// kAudioFileUnsupportedDataFormatError for anything but constant-size PCM
// packets, kAudioFilePermissionsError when the file exists and
// kAudioFileFlags_EraseFile is not given or it cannot be written.
OSStatus AudioFileCreateWithURL(const NSURL& inFileRef, AudioFileTypeID inFileType,
                                const AudioStreamBasicDescription* inFormat, AudioFileFlags inFlags,
                                AudioFileID* outAudioFile);
// Writes *ioNumPackets packets (as many as inNumBytes holds) at packet
// inStartingPacket; *ioNumPackets says how many were written.
OSStatus AudioFileWritePackets(AudioFileID inAudioFile, bool inUseCache, UInt32 inNumBytes,
                               const AudioStreamPacketDescription* inPacketDescriptions,
                               SInt64 inStartingPacket, UInt32* ioNumPackets, const void* inBuffer);
OSStatus AudioFileClose(AudioFileID inAudioFile);
