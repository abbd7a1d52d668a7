#pragma once
// The queue of decoded PCM blocks between the streaming decoder and the run
// loop that feeds the renderer. Once ended it refuses writes and, when
// drained, says so by returning false from a read.
#include <atomic>
#include <cstdint>

#include "Core/NSObject.h"

class QELAudioLPCM : public NSObject {
    PF_CLASS(QELAudioLPCM, NSObject)

  public:
    QELAudioLPCM() = default;
    ~QELAudioLPCM() override;

    void writeBytes(const void* bytes, uint64_t length);
    // Hands out the oldest block (the caller frees it with std::free); true
    // with no bytes on an open, empty queue, false on an ended, empty one.
    bool readBytes(void** bytes, uint64_t* length);
    // true ends the queue for good; false changes nothing.
    void setEnd(bool end);
    bool isEnd() const { return end_.load(); }

  private:
    struct Segment {
        void* bytes;
        uint64_t length;
        Segment* next;
    };
    void lock();
    void unlock();

    Segment* segments_ = nullptr;
    std::atomic<bool> end_{false};
    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};
