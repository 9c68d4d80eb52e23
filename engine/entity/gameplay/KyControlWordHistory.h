#pragma once

#include <cstdint>

class KyInputStream;
class KyOutputStream;

// The control words of a player's latest network frames, one 16-bit word per
// frame in a ring of 64. The owning machine adds its own word every frame and
// sends the latest runs; a receiving machine merges what arrives into its own
// window and plays the words back by frame. A plain record, zero-filled.
//
// The stored words belong to the consecutive frames
// latest - count + 1 ... latest, the oldest at m_first; m_next is
// (m_first + m_count) modulo 64.
struct KyControlWordHistory
{
    static constexpr uint32_t kCapacity = 64;
    // Word bits taken over a gap from the word before it.
    static constexpr uint16_t kCopiedBits = 0x603F;
    // Word bits that stay set over a gap only when set on both sides of it.
    static constexpr uint16_t kJoinedBits = 0x9FC0;

    uint32_t m_count = 0;
    uint16_t m_words[kCapacity] = {};
    uint32_t m_first = 0;
    uint32_t m_next = 0;
    uint32_t m_latestFrame = 0;

    void Clear();
    // Forgets the words without moving the ring.
    void Reset();
    // Appends a word while there is room; the latest frame does not change.
    void Push(uint16_t word);
    void DropOldest(uint32_t n);
    // Records the word of a frame: old frames and duplicates are ignored,
    // missing frames are filled with gap words, a jump of 64 frames or more
    // starts the window over.
    void Add(uint32_t frame, uint16_t word);
    bool Get(uint32_t frame, uint16_t& word) const;
    // Keeps only the words of frames >= frame.
    void DiscardBefore(uint32_t frame);
    // Received words replace recorded ones of the same frames; newer ones are appended.
    void MergeReceived(const KyControlWordHistory& received);
    // Rebuilds the window from runs {u16 word, u8 repeat} whose first word
    // belongs to firstFrame. False when the body ends inside a run, holds more
    // words than the window or names frames past the last 32-bit frame: such a
    // body is refused and the window left empty.
    bool ReadRuns(uint32_t firstFrame, KyInputStream& stream);
    // Writes the latest maxRuns runs (all of them for 0) and the frame of their
    // first word; false, writing nothing, when the window is empty.
    bool WriteRuns(uint32_t maxRuns, uint32_t& firstFrame, KyOutputStream& stream) const;
    static uint16_t MakeGapWord(uint16_t previous, uint16_t next);

    uint32_t GetOldestFrame() const { return m_latestFrame - m_count + 1; }

private:
    void Empty();
    uint16_t& At(uint32_t position) { return m_words[(m_first + position) % kCapacity]; }
    uint16_t At(uint32_t position) const { return m_words[(m_first + position) % kCapacity]; }
};
