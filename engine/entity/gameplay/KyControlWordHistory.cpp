/*
 * Keeps a sliding window of 16-bit words, one per consecutive frame, in a ring of kCapacity slots.
 * No frame number is stored per word: m_latestFrame dates the newest and the rest follow by
 * counting back, so whatever adds or drops words must keep m_count and m_latestFrame in step. Add
 * extends the window frame by frame, MergeReceived lays another window over this one, and ReadRuns
 * and WriteRuns carry it through a stream as word and repeat-count pairs.
 */
#include "engine/entity/gameplay/KyControlWordHistory.h"

#include <algorithm>

#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"

void KyControlWordHistory::Clear() { *this = KyControlWordHistory(); }

void KyControlWordHistory::Reset()
{
    m_count = 0;
    m_first = m_next;
    m_latestFrame = 0;
}

// Unlike Reset, leaves m_latestFrame alone, so Add goes on refusing frames older than the last one
// taken.
void KyControlWordHistory::Empty()
{
    m_count = 0;
    m_first = m_next;
}

void KyControlWordHistory::Push(uint16_t word)
{
    // A full ring ignores the word instead of overwriting the oldest, so callers make room first.
    if (m_count >= kCapacity)
        return;
    m_words[m_next] = word;
    ++m_count;
    m_next = (m_next + 1) % kCapacity;
}

void KyControlWordHistory::DropOldest(uint32_t n)
{
    const uint32_t m = std::min(n, m_count);
    m_count -= m;
    m_first = (m_first + m) % kCapacity;
}

uint16_t KyControlWordHistory::MakeGapWord(uint16_t previous, uint16_t next)
{
    return static_cast<uint16_t>((previous & kCopiedBits) | (previous & next & kJoinedBits));
}

void KyControlWordHistory::Add(uint32_t frame, uint16_t word)
{
    if (frame < m_latestFrame)
        return;
    if (frame == m_latestFrame)
    {
        // A second word for the newest frame is ignored, unless the window is empty, as it is for
        // frame 0 after Reset.
        if (m_count == 0)
            Push(word);
        return;
    }
    if (m_count > 0)
    {
        const uint32_t gap = frame - m_latestFrame;
        if (gap >= kCapacity)
            Empty();
        else
        {
            // With gap below kCapacity this leaves at least one word, so the newest is still there
            // to build the fill from. From frame 10 to 13 the gap is 3: two fills, then the new
            // word.
            if (m_count + gap > kCapacity)
                DropOldest(m_count + gap - kCapacity);
            const uint16_t fill = MakeGapWord(m_words[(m_next + kCapacity - 1) % kCapacity], word);
            for (uint32_t i = 1; i < gap; ++i)
                Push(fill);
        }
    }
    Push(word);
    m_latestFrame = frame;
}

bool KyControlWordHistory::Get(uint32_t frame, uint16_t& word) const
{
    // The sum is taken in 64 bits so that it cannot wrap. With newest frame 10 and 3 words, frame
    // 7 gives 10 and fails, while frame 8 gives 11 and passes.
    if (frame > m_latestFrame || uint64_t(frame) + m_count <= m_latestFrame)
        return false;
    word = At(frame - GetOldestFrame());
    return true;
}

void KyControlWordHistory::DiscardBefore(uint32_t frame)
{
    if (frame > m_latestFrame)
    {
        Empty();
        m_latestFrame = frame + 1;
        return;
    }
    const uint32_t keep = m_latestFrame - frame + 1;
    if (m_count > keep)
        DropOldest(m_count - keep);
}

void KyControlWordHistory::MergeReceived(const KyControlWordHistory& received)
{
    const uint32_t rc = received.m_count;
    const uint32_t rN = received.m_latestFrame;
    if (rc == 0 || uint64_t(rN) + 1 < rc)
        return;
    if (m_count == 0)
    {
        m_latestFrame = rN;
        for (uint32_t i = 0; i < rc; ++i)
            Push(received.At(i));
        return;
    }
    const uint32_t rFirst = rN - rc + 1;
    const uint32_t lFirst = GetOldestFrame();
    if (rN < lFirst || uint64_t(lFirst) + kCapacity < rFirst)
        return;
    // Received words older than the local window are skipped; position is where the next one
    // lands, counted from the oldest local frame. Local 5 to 8 and received 7 to 10 give position
    // 2: 7 and 8 are overwritten, 9 and 10 appended.
    const uint32_t skip = rFirst <= lFirst ? lFirst - rFirst : 0;
    uint32_t position = lFirst < rFirst ? rFirst - lFirst : 0;
    uint32_t latest = m_latestFrame;
    // Frames between the two windows get zero words, keeping one word per frame.
    while (position > m_count && m_count < kCapacity)
    {
        Push(0);
        ++latest;
    }
    for (uint32_t i = skip; i < rc; ++i, ++position)
    {
        if (position < m_count)
            At(position) = received.At(i);
        else if (position < kCapacity && m_count < kCapacity)
        {
            Push(received.At(i));
            ++latest;
        }
    }
    m_latestFrame = latest;
}

bool KyControlWordHistory::ReadRuns(uint32_t firstFrame, KyInputStream& stream)
{
    Empty();
    while (!stream.IsEndOfStream())
    {
        const uint16_t word = stream.ReadU16();
        if (stream.IsEndOfStream())
        {
            Empty();  // the body ends inside a run
            return false;
        }
        const uint8_t repeat = stream.ReadU8();
        if (m_count + repeat > kCapacity)
        {
            Empty();  // more words than frames the window can name
            return false;
        }
        // The words name the frames firstFrame onwards: frames past the last
        // 32-bit frame would wrap round to the oldest ones.
        if (m_count + repeat > 0 && uint64_t(firstFrame) + m_count + repeat - 1 > UINT32_MAX)
        {
            Empty();
            return false;
        }
        for (uint8_t i = 0; i < repeat; ++i)
            Push(word);
    }
    // Five words from frame 100 end at 104. With no words the newest becomes the frame before
    // firstFrame, so Add accepts firstFrame next.
    m_latestFrame = m_count != 0 ? firstFrame + (m_count - 1) : (firstFrame != 0 ? firstFrame - 1 : 0);
    return true;
}

bool KyControlWordHistory::WriteRuns(uint32_t maxRuns, uint32_t& firstFrame, KyOutputStream& stream) const
{
    if (m_count == 0)
        return false;
    struct Run
    {
        uint16_t word;
        uint8_t repeat;
    };
    Run runs[kCapacity];
    uint32_t runCount = 0;
    for (uint32_t i = 0; i < m_count; ++i)
    {
        const uint16_t word = At(i);
        if (runCount > 0 && runs[runCount - 1].word == word)
            ++runs[runCount - 1].repeat;
        else
            runs[runCount++] = Run{word, 1};
    }
    uint32_t start = 0;
    firstFrame = GetOldestFrame();
    // A limit of 0 means all runs. Otherwise the oldest are left out and firstFrame moves past
    // them: runs of 3, 2 and 4 from frame 20 with a limit of 2 start at 23.
    if (maxRuns != 0 && maxRuns < runCount)
    {
        start = runCount - maxRuns;
        for (uint32_t i = 0; i < start; ++i)
            firstFrame += runs[i].repeat;
    }
    for (uint32_t i = start; i < runCount; ++i)
    {
        stream.WriteU16(runs[i].word);
        stream.WriteU8(runs[i].repeat);
    }
    return true;
}
