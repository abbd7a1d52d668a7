#pragma once
// Buffers of audio handed between a client and a converter or an output
// unit, laid out as the platform declares them (a variable-length array
// whose declared length is one).
#include "AudioToolbox/CoreAudioTypes.h"

struct AudioBuffer {
    UInt32 mNumberChannels = 0;
    UInt32 mDataByteSize = 0;
    void* mData = nullptr;
};

struct AudioBufferList {
    UInt32 mNumberBuffers = 0;
    AudioBuffer mBuffers[1];
};
