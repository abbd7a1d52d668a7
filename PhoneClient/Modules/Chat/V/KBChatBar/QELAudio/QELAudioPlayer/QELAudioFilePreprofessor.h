#pragma once
// What an audio file may supply to transform its bytes as the streaming
// engine reads them: given bytes and their offset in the file, it returns as
// many transformed bytes. Both classes are abstract; a concrete one derives.
#include <cstddef>
#include <cstdint>

#include "Foundation/NSData.h"

class QELAudioFilePreprofessor {
  public:
    virtual ~QELAudioFilePreprofessor() = default;
    virtual NSData handleData(const uint8_t* bytes, size_t length, uint64_t offset) = 0;
};

class KBAudioFilePreprofessor {
  public:
    virtual ~KBAudioFilePreprofessor() = default;
    virtual NSData handleData(const uint8_t* bytes, size_t length, uint64_t offset) = 0;
};
