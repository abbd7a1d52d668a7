/*
 * Keeps the blocks in a singly linked list, appended at the tail and taken from the head, under a
 * spin lock that yields while it waits. The ended flag and the list are examined together under
 * that lock, so a read returns false only once the queue has ended and the list is empty.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioLPCM.h"

#include <cstdlib>
#include <cstring>
#include <thread>

QELAudioLPCM::~QELAudioLPCM() {
    while (segments_) {
        Segment* next = segments_->next;
        std::free(segments_);
        segments_ = next;
    }
}

void QELAudioLPCM::lock() {
    while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

void QELAudioLPCM::unlock() {
    lock_.clear(std::memory_order_release);
}

void QELAudioLPCM::writeBytes(const void* bytes, uint64_t length) {
    lock();
    if (!end_.load() && bytes && length > 0) {
        // The segment and its copy of the bytes share one allocation.
        auto* segment = static_cast<Segment*>(std::malloc(sizeof(Segment) + length));
        if (segment) {
            segment->bytes = reinterpret_cast<uint8_t*>(segment) + sizeof(Segment);
            segment->length = length;
            segment->next = nullptr;
            std::memcpy(segment->bytes, bytes, length);
            // The pointer to the link, not to the segment, makes an empty list an ordinary case:
            // the first block lands in segments_ itself.
            Segment** tail = &segments_;
            while (*tail) tail = &(*tail)->next;
            *tail = segment;
        }
    }
    unlock();
}

bool QELAudioLPCM::readBytes(void** bytes, uint64_t* length) {
    if (bytes) *bytes = nullptr;
    if (length) *length = 0;
    lock();
    // Blocks still queued after the end fall through and are handed out first. With two left, two
    // reads return true and the third false.
    if (end_.load() && !segments_) {
        unlock();
        return false;
    }
    if (Segment* first = segments_) {
        void* copy = std::malloc(first->length);
        if (copy) {
            std::memcpy(copy, first->bytes, first->length);
            if (bytes)
                *bytes = copy;
            else
                std::free(copy);
            if (length) *length = first->length;
        }
        segments_ = first->next;
        std::free(first);
    }
    unlock();
    return true;
}

void QELAudioLPCM::setEnd(bool end) {
    if (!end) return;
    lock();
    end_ = true;
    unlock();
}
