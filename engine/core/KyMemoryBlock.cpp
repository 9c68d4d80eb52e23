/*
 * Manages one contiguous area as a chain of blocks, each with a header in front of its usable
 * bytes. Free blocks sit in size classes found through two levels of bitmaps, except the one that
 * ends the area, the tail, which is kept apart and used last. Alloc takes a block and splits off
 * the rest; Free checks the header and merges the block with free neighbours, so two free blocks
 * never lie side by side. The block's own state is changed without a lock here, so calls on one
 * block must be serialised by the caller.
 */
#include "engine/core/KyMemoryBlock.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"

using namespace KyMemoryBlockDefs;

// Fields as described in the class comment: size, area neighbours, free-list
// link or tag, free-list back link. All references are relative to m_start.
struct KyMemoryBlock::BlockHeader
{
    int32_t size;       // usable bytes, header excluded
    uint32_t previous;  // block before it in the area
    uint32_t next;      // block after it in the area
    uint32_t linkOrTag; // used: tag 1..511; free: next free block
    uint32_t backLink;  // used: 0; free: previous free block
};
static_assert(sizeof(int32_t) * 5 == 20, "the block header is 20 bytes");

namespace
{
// Constant-initialised: usable from the first allocation of static initialisation.
constinit std::atomic<int32_t> s_threadCounter{0};
// -1 until the thread first needs an index. The index belongs to the thread, not to a block, so it
// is the same in each KyMemoryBlock.
constinit thread_local int32_t t_threadIndex = -1;

constinit std::mutex s_tagNameLock;
constinit char s_tagNames[kTagCount][kTagNameSize] = {};
constinit std::once_flag s_defaultTagNamesOnce;

// This alone tells a used block from a free one. A free block's linkOrTag holds a reference or the
// null reference, so neither may ever fall into the tag range.
bool IsTag(uint32_t value)
{
    return value >= 1 && value < uint32_t(kTagCount);
}

// Limits the upper end only; the caller passes no negative value.
int32_t ClampToInt32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}
}

// Alloc calls this itself only when its caller gave no place to store the figures.
void KyMemoryBlockDefs::LogAllocFailure(const AllocFailure& failure)
{
    KyLog(kLogError, g_logChannelDefault, "KyMemoryBlock::Alloc",
          "OUT OF MEMORY!!\n Current Usage %d out of %d\n Attempted to allocate: %d\n Largest Free Block: %d\n"
          " Number of free blocks: %d",
          failure.usedBytes, failure.size, failure.requested, failure.largestFreeBlock, failure.freeBlockCount);
}

KyMemoryBlock::KyMemoryBlock()
    : m_initialised(false)
    , m_ownedArea(nullptr)
{
    // Reset does not touch m_ownedArea, so the initialiser list has to clear it first.
    Reset();
}

KyMemoryBlock::~KyMemoryBlock()
{
    Release();
}

// Forgets the area without freeing it. An owned area must go through Release, or its memory would
// be lost.
void KyMemoryBlock::Reset()
{
    m_initialised = false;
    m_start = nullptr;
    m_end = nullptr;
    m_freeTail = nullptr;
    m_size = 0;
    m_alignment = 0;
    m_headerSize = 0;
    m_alignmentShift = 0;
    for (TagStats& stats : m_tagStats)
        stats = TagStats();
    m_usedBytes = 0;
    m_peakUsedBytes = 0;
    m_smallestTail = 0;
    m_freeBlockCount = 0;
    for (int32_t& tag : m_threadTags)
        tag = kDefaultTag;
    m_firstLevelMap = 0;
    for (uint32_t& map : m_secondLevelMap)
        map = 0;
    for (uint32_t& head : m_binHeads)
        head = kNullRef;
}

bool KyMemoryBlock::Init(int32_t size, void* area, int32_t alignment)
{
    static_assert(offsetof(BlockHeader, backLink) == sizeof(uint32_t) * kBackLinkWord, "the fifth field's word");
    static_assert(sizeof(BlockHeader) + sizeof(uint32_t) <= size_t(kCachedLinkOffset), "the link follows the check word");
    // Any earlier area is dropped first, so pointers from an owned one become invalid even when
    // this call then fails. After a failure m_initialised is false and Alloc hands out nothing.
    Release();
    Reset();

    // The header's 32-bit fields need 4-byte alignment; the masks below need a power of two.
    uint32_t align = 4;
    // Rounds up to a power of two of at least 4: a request for 10 gives 16, and zero or a negative
    // value gives 4.
    while (int64_t(align) < alignment && align < (1u << 30))
        align <<= 1;
    m_alignment = int32_t(align);
    m_alignmentShift = std::countr_zero(align);
    // The 20-byte header rounded up to the alignment: 20 for 4, 24 for 8 and 32 for 16. The usable
    // bytes therefore start aligned whenever the header does. At alignment 4 no room is left for
    // the check word, hence the header-size tests throughout.
    m_headerSize = int32_t((align + 19) & ~(align - 1));

    if (size <= 0)
        return false;

    uintptr_t base;
    int64_t managed = size;
    if (area == nullptr)
    {
        // The extra align - 1 bytes let the start move up to an aligned address without cutting
        // into the requested size.
        m_ownedArea = std::malloc(size_t(size) + align - 1);
        if (m_ownedArea == nullptr)
            return false;
        base = reinterpret_cast<uintptr_t>(m_ownedArea);
    }
    else
    {
        base = reinterpret_cast<uintptr_t>(area);
    }
    // With alignment 16, a caller's area of 100 bytes at an address ending in hex 4 starts 12
    // bytes later; 88 bytes remain, of which 80 are managed.
    uintptr_t start = (base + align - 1) & ~uintptr_t(align - 1);
    if (area != nullptr)
        managed -= int64_t(start - base);  // stay inside the caller's area
    managed &= ~int64_t(align - 1);       // every block size is a multiple of the alignment

    // The least that works is one header and one alignment unit of usable bytes.
    if (managed < int64_t(m_headerSize) + align)
    {
        Release();
        return false;
    }

    m_start = reinterpret_cast<char*>(start);
    m_size = int32_t(managed);
    m_end = m_start + m_size;

    // The whole area starts as a single free block. It is the tail, so it is not entered in a bin.
    BlockHeader* first = reinterpret_cast<BlockHeader*>(m_start);
    first->size = m_size - m_headerSize;
    first->previous = kNullRef;
    first->next = kNullRef;
    first->linkOrTag = kNullRef;
    first->backLink = kNullRef;
    m_freeTail = first;
    m_freeBlockCount = 1;
    m_smallestTail = uint32_t(first->size);
    m_initialised = true;
    return true;
}

void KyMemoryBlock::Release()
{
    // Does nothing for an area supplied by the caller, which stays the caller's to free; Init
    // follows up with its own Reset.
    if (m_ownedArea != nullptr)
    {
        std::free(m_ownedArea);
        m_ownedArea = nullptr;
        Reset();
    }
}

// References are biased 32-bit offsets, so the block at offset 0 differs from the null reference.
// There is no range check here: a reference from a header that may be damaged has to pass
// IsValidRef first.
KyMemoryBlock::BlockHeader* KyMemoryBlock::FromRef(uint32_t ref) const
{
    return ref == kNullRef ? nullptr : reinterpret_cast<BlockHeader*>(m_start + (ref - kRefBias));
}

uint32_t KyMemoryBlock::ToRef(const BlockHeader* block) const
{
    return block == nullptr ? kNullRef
                            : uint32_t(reinterpret_cast<const char*>(block) - m_start) + kRefBias;
}

bool KyMemoryBlock::IsValidRef(uint32_t ref) const
{
    if (ref < kRefBias)
        return false;
    // Proves only that a header would fit at this aligned offset, not that a block really begins
    // there.
    uint32_t offset = ref - kRefBias;
    return offset % uint32_t(m_alignment) == 0 && int64_t(offset) + m_headerSize <= m_size;
}

int32_t KyMemoryBlock::AssignThreadIndex()
{
    // The atomic increment gives each thread its own number. Relaxed order is enough because only
    // uniqueness matters.
    if (t_threadIndex < 0)
        t_threadIndex = s_threadCounter.fetch_add(1, std::memory_order_relaxed);
    return t_threadIndex;
}

int32_t KyMemoryBlock::GetThreadIndex()
{
    // Does not assign an index, so a thread that has not needed one yet gets -1.
    return t_threadIndex;
}

int32_t KyMemoryBlock::BinOf(int64_t size) const
{
    // Small sizes get one class per alignment unit: with alignment 16, 160 bytes are 10 units and
    // go to bin 10. Units from 32 up continue at bin 32 without a gap.
    uint64_t units = uint64_t(size) >> m_alignmentShift;
    if (units < uint64_t(kSecondLevelCount))
        return int32_t(units);
    // Each doubling of the size is divided into 32 classes. For 1600 bytes at alignment 16, units
    // is 100 and msb 6, so firstLevel is 2 and secondLevel is (100 >> 1) & 31 = 18. That is bin
    // 82, which holds blocks of 100 and 101 units.
    int32_t msb = 63 - std::countl_zero(units);
    int32_t firstLevel = msb - kSecondLevelBits + 1;
    int32_t secondLevel = int32_t(units >> (msb - kSecondLevelBits)) & (kSecondLevelCount - 1);
    return firstLevel * kSecondLevelCount + secondLevel;
}

int32_t KyMemoryBlock::FirstBinAtOrAbove(int32_t bin) const
{
    // TakeFreeBlock starts one past the request's own class, which may lie beyond the last bin.
    if (bin >= kBinCount)
        return -1;
    int32_t firstLevel = bin / kSecondLevelCount;
    // Masks off the classes below the wanted one, so the lowest bit left is the smallest suitable
    // class of this level.
    uint32_t second = m_secondLevelMap[firstLevel] & (~0u << (bin % kSecondLevelCount));
    if (second == 0)
    {
        // Moves on to the next level that has any free block, where every class is large enough.
        // The test avoids a shift by 32, which is undefined.
        uint32_t first = firstLevel + 1 < 32 ? m_firstLevelMap & (~0u << (firstLevel + 1)) : 0;
        if (first == 0)
            return -1;
        firstLevel = std::countr_zero(first);
        second = m_secondLevelMap[firstLevel];
    }
    return firstLevel * kSecondLevelCount + std::countr_zero(second);
}

void KyMemoryBlock::InsertFree(BlockHeader* block)
{
    // The size must be final before this call, and the block must leave its bin before the size
    // changes again, because RemoveFree works out the bin from the size. The tail must not be
    // passed here.
    int32_t bin = BinOf(block->size);
    uint32_t ref = ToRef(block);
    block->linkOrTag = m_binHeads[bin];
    block->backLink = kNullRef;
    if (BlockHeader* head = FromRef(m_binHeads[bin]))
        head->backLink = ref;
    // New blocks go to the front, so the most recently freed one is taken first.
    m_binHeads[bin] = ref;
    m_secondLevelMap[bin / kSecondLevelCount] |= 1u << (bin % kSecondLevelCount);
    m_firstLevelMap |= 1u << (bin / kSecondLevelCount);
}

void KyMemoryBlock::RemoveFree(BlockHeader* block)
{
    int32_t bin = BinOf(block->size);
    // No back link means the block heads its list, so the bin itself has to be moved on.
    if (BlockHeader* before = FromRef(block->backLink))
        before->linkOrTag = block->linkOrTag;
    else
        m_binHeads[bin] = block->linkOrTag;
    if (BlockHeader* after = FromRef(block->linkOrTag))
        after->backLink = block->backLink;
    // The bitmaps must be cleared with the last member, or FirstBinAtOrAbove would lead to an
    // empty bin.
    if (m_binHeads[bin] == kNullRef)
    {
        uint32_t& second = m_secondLevelMap[bin / kSecondLevelCount];
        second &= ~(1u << (bin % kSecondLevelCount));
        if (second == 0)
            m_firstLevelMap &= ~(1u << (bin / kSecondLevelCount));
    }
    block->linkOrTag = kNullRef;
    block->backLink = kNullRef;
}

// Finds a free block of at least need bytes, which must be a positive multiple of the alignment. A
// block from a bin comes back unlinked, but the tail comes back still set as m_freeTail, so the
// caller has to tell the two apart. The free-block count is left to the caller as well.
KyMemoryBlock::BlockHeader* KyMemoryBlock::TakeFreeBlock(int64_t need)
{
    // The most recently freed block of the request's own class, when it is large enough.
    int32_t own = BinOf(need);
    BlockHeader* head = FromRef(m_binHeads[own]);
    // Only the head is tested, which keeps the search short; a fitting block deeper in this list
    // is passed over.
    if (head != nullptr && head->size >= need)
    {
        RemoveFree(head);
        return head;
    }

    // Otherwise the smallest class whose every block fits: below 32 units each
    // class holds one size, above it the request is rounded up to the next class.
    int32_t start = own + 1;
    uint64_t units = uint64_t(need) >> m_alignmentShift;
    if (units >= uint64_t(kSecondLevelCount))
    {
        int32_t msb = 63 - std::countl_zero(units);
        // Rounds up to a class whose smallest member fits. For 101 units the step is 2, so rounded
        // is 102 and the search starts at bin 83; bin 82 could yield a block of only 100 units.
        uint64_t rounded = units + (uint64_t(1) << (msb - kSecondLevelBits)) - 1;
        start = std::max(start, BinOf(int64_t(rounded << m_alignmentShift)));
    }
    int32_t bin = FirstBinAtOrAbove(start);
    if (bin >= 0)
    {
        BlockHeader* block = FromRef(m_binHeads[bin]);
        RemoveFree(block);
        return block;
    }

    // The tail only when nothing else fits.
    if (m_freeTail != nullptr && m_freeTail->size >= need)
        return m_freeTail;
    return nullptr;
}

uint32_t* KyMemoryBlock::CheckWordOf(BlockHeader* block) const
{
    // Lies directly behind the 20-byte header. It exists only when m_headerSize is at least 24, so
    // callers test that first.
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(block) + sizeof(BlockHeader));
}

uint32_t KyMemoryBlock::CheckValue(const BlockHeader* block) const
{
    // Depends on the block's place and size only, so relinking neighbours or changing the tag
    // needs no update, while a change of size does. The final | 1 keeps the value from ever being
    // 0, which is what Free writes to invalidate it.
    uint32_t offset = uint32_t(reinterpret_cast<const char*>(block) - m_start);
    return ((offset * 0x9E3779B1u) ^ (uint32_t(block->size) * 0x85EBCA6Bu) ^ 0x4B79C0DEu) | 1u;
}

int32_t KyMemoryBlock::GetThreadTag()
{
    int32_t threadIndex = AssignThreadIndex();
    // Threads numbered beyond the table share one tag.
    return threadIndex < kThreadRecordCount ? m_threadTags[threadIndex] : kOverflowTag;
}

void* KyMemoryBlock::Alloc(int32_t bytes, AllocFailure* failure)
{
    int32_t tag = GetThreadTag();
    // A request for 0 bytes still gets a block of one unit, with an address of its own. The 64-bit
    // sum keeps a request near the int32 limit from overflowing when it is rounded up.
    int64_t need = std::max<int64_t>(bytes, 1);
    need = m_alignment > 0 ? (need + m_alignment - 1) & ~int64_t(m_alignment - 1) : need;

    BlockHeader* block = nullptr;
    // A negative request or an uninitialised block skips the search and ends in the failure
    // branch.
    if (m_initialised && bytes >= 0 && need <= m_size)
        block = TakeFreeBlock(need);

    if (block == nullptr)
    {
        AllocFailure figures;
        figures.usedBytes = int32_t(m_usedBytes);
        figures.size = m_size;
        figures.requested = bytes < 0 ? bytes : ClampToInt32(need);
        figures.freeBlockCount = m_freeBlockCount;
        // The largest free block is the tail or sits in the highest bin in use.
        if (m_freeTail != nullptr)
            figures.largestFreeBlock = m_freeTail->size;
        if (m_firstLevelMap != 0)
        {
            int32_t firstLevel = 31 - std::countl_zero(m_firstLevelMap);
            int32_t bin = firstLevel * kSecondLevelCount + 31 - std::countl_zero(m_secondLevelMap[firstLevel]);
            // Blocks within one class can differ in size, so the whole list is compared.
            for (BlockHeader* it = FromRef(m_binHeads[bin]); it != nullptr; it = FromRef(it->linkOrTag))
                figures.largestFreeBlock = std::max(figures.largestFreeBlock, it->size);
        }
        if (failure != nullptr)
            *failure = figures;
        else
            LogAllocFailure(figures);
        return nullptr;
    }

    bool fromTail = block == m_freeTail;
    // A split needs room for a second header and at least as many usable bytes behind it. With a
    // 32-byte header and need 112, a block of 256 leaves 112 and is split, while one of 160 would
    // leave 16 and is handed out whole.
    int64_t remainder = int64_t(block->size) - need - m_headerSize;
    if (remainder < m_headerSize)
    {
        if (fromTail)
            m_freeTail = nullptr;
        // Only a block used up whole lowers the count; in a split the rest takes the place of the
        // block that was taken.
        --m_freeBlockCount;
    }
    else
    {
        // The rest becomes a free block behind the allocated part; the rest of
        // the tail stays the tail.
        BlockHeader* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(block) + m_headerSize + need);
        rest->size = int32_t(remainder);
        rest->previous = ToRef(block);
        rest->next = block->next;
        rest->linkOrTag = kNullRef;
        rest->backLink = kNullRef;
        uint32_t restRef = ToRef(rest);
        if (BlockHeader* after = FromRef(block->next))
            after->previous = restRef;
        block->next = restRef;
        block->size = int32_t(need);
        if (fromTail)
            m_freeTail = rest;
        else
            InsertFree(rest);
    }

    // From here on the header reads as used. The check word comes last because it covers the size,
    // which the split may have changed.
    block->linkOrTag = uint32_t(tag);
    block->backLink = kNullRef;
    if (m_headerSize >= int32_t(sizeof(BlockHeader) + sizeof(uint32_t)))
        *CheckWordOf(block) = CheckValue(block);

    // Counts the bytes actually given, not those asked for, so that Free can subtract the same
    // amount from the header alone.
    TagStats& stats = m_tagStats[tag];
    ++stats.blockCount;
    stats.bytes += uint32_t(block->size);
    stats.peakBytes = std::max(stats.peakBytes, stats.bytes);

    // Unlike the tag figures this includes the header: a 112-byte block with a 32-byte header adds
    // 144.
    m_usedBytes += uint32_t(m_headerSize + block->size);
    m_peakUsedBytes = std::max(m_peakUsedBytes, m_usedBytes);
    if (m_freeTail != nullptr)
        m_smallestTail = std::min(m_smallestTail, uint32_t(m_freeTail->size));

    return reinterpret_cast<char*>(block) + m_headerSize;
}


// Turns a user pointer into a header position by range and alignment alone, without reading
// memory. Null and foreign pointers give null, but a result may still point into the middle of a
// block, so the caller has to check the header.
KyMemoryBlock::BlockHeader* KyMemoryBlock::HeaderBefore(const void* pointer) const
{
    const char* p = static_cast<const char*>(pointer);
    if (!m_initialised || p <= m_start || p >= m_end)
        return nullptr;
    int64_t offset = int64_t(p - m_start) - m_headerSize;
    if (offset < 0 || (offset & (m_alignment - 1)) != 0)
        return nullptr;
    return reinterpret_cast<BlockHeader*>(m_start + offset);
}

// A quicker test than UsedHeaderOf: it trusts the check word and reads no neighbour's header. It
// answers -1 for a pointer that fails, for a block already marked as cached, and whenever the
// alignment leaves no room for a check word. tag is written only on success.
int32_t KyMemoryBlock::GetCacheableSize(const void* pointer, int32_t& tag) const
{
    if (m_headerSize < int32_t(sizeof(BlockHeader) + sizeof(uint32_t)))
        return -1;
    BlockHeader* block = HeaderBefore(pointer);
    if (block == nullptr || !IsTag(block->linkOrTag) || block->backLink != kNullRef)
        return -1;
    int64_t offset = reinterpret_cast<char*>(block) - m_start;
    if (block->size <= 0 || (block->size & (m_alignment - 1)) != 0 || offset + m_headerSize + block->size > m_size)
        return -1;
    if (*CheckWordOf(block) != CheckValue(block))
        return -1;
    tag = int32_t(block->linkOrTag);
    return block->size;
}


// Carves several equal used blocks out of one free block, the first header at an offset from
// m_start that is a multiple of spacing. Each is marked as cached from the start. count may come
// back smaller than requested, and null is returned without logging when the run does not fit.
void* KyMemoryBlock::AllocRun(int32_t bytes, int32_t& count, int32_t spacing)
{
    const bool hasCheckWord = m_headerSize >= int32_t(sizeof(BlockHeader) + sizeof(uint32_t));
    if (!m_initialised || !hasCheckWord || bytes <= 0 || count <= 0 || spacing < m_alignment ||
        (spacing & (spacing - 1)) != 0)
        return nullptr;
    // With alignment 16 and a 32-byte header, 100 bytes become 112 and the stride 144. Four of
    // them with spacing 4096 need a free block of 576 + 4096 + 64 = 4736 bytes.
    const int64_t size = (int64_t(bytes) + m_alignment - 1) & ~int64_t(m_alignment - 1);
    const int64_t stride = m_headerSize + size;
    // The smallest free block a split leaves: a header and as many usable bytes (Alloc's rule).
    const int64_t minimumFree = 2 * int64_t(m_headerSize);
    // A free block of this usable size holds the run at a multiple of spacing
    // with room for a free block before it and one behind it.
    const int64_t need = stride * count + spacing + minimumFree;
    if (need > m_size)
        return nullptr;
    const int32_t tag = GetThreadTag();
    BlockHeader* block = TakeFreeBlock(need);
    if (block == nullptr)
        return nullptr;

    const bool fromTail = block == m_freeTail;
    const int64_t blockOffset = reinterpret_cast<char*>(block) - m_start;
    const int64_t blockEnd = blockOffset + m_headerSize + block->size;
    // The gap in front must be empty or large enough for a free block. With spacing 4096 and a
    // 64-byte minimum, a block at 4000 leaves 96 bytes before 4096, which is fine; one at 4064
    // leaves only 32, so the run moves to 8192.
    int64_t first = (blockOffset + spacing - 1) & ~int64_t(spacing - 1);
    if (first != blockOffset && first - blockOffset < minimumFree)
        first += spacing;
    // What is left behind the run is a free block of its own, never a sliver.
    int64_t behind = blockEnd - (first + stride * count);
    // Gives up slots until the remainder can stand as a block: 32 bytes behind the run and a
    // stride of 144 become 176 with one slot fewer.
    while (behind > 0 && behind < minimumFree && count > 1)
    {
        --count;
        behind += stride;
    }
    // No header has been changed so far, so putting the block back in its bin restores everything.
    // The tail was never taken out.
    if (behind < 0 || (behind > 0 && behind < minimumFree))
    {
        if (!fromTail)
            InsertFree(block);
        return nullptr;
    }

    // Both links are read before the new headers are written, since the first slot may overwrite
    // this very header.
    const uint32_t after = block->next;
    uint32_t previousRef = block->previous;
    BlockHeader* front = nullptr;
    int32_t freeBlocks = 0;
    if (first != blockOffset)
    {
        front = block;
        front->size = int32_t(first - blockOffset - m_headerSize);
        previousRef = ToRef(front);
        ++freeBlocks;
    }
    const uint32_t firstRef = uint32_t(first) + kRefBias;
    for (int32_t i = 0; i < count; ++i)
    {
        BlockHeader* slot = reinterpret_cast<BlockHeader*>(m_start + first + stride * i);
        slot->size = int32_t(size);
        slot->previous = previousRef;
        // For the last slot this is the offset just behind the run. It is right when a free block
        // follows there, and is replaced below when none does.
        slot->next = uint32_t(first + stride * (i + 1)) + kRefBias;
        slot->linkOrTag = uint32_t(tag);
        // While the mark stands, UsedHeaderOf rejects the slot, so Free ignores it and
        // GetAllocationSize answers 0.
        slot->backLink = kCachedMark;
        *CheckWordOf(slot) = CheckValue(slot);
        previousRef = ToRef(slot);
    }
    BlockHeader* last = FromRef(previousRef);
    BlockHeader* back = nullptr;
    if (behind > 0)
    {
        back = reinterpret_cast<BlockHeader*>(m_start + first + stride * count);
        back->size = int32_t(behind - m_headerSize);
        back->previous = previousRef;
        back->next = after;
        back->linkOrTag = kNullRef;
        back->backLink = kNullRef;
        if (BlockHeader* beyond = FromRef(after))
            beyond->previous = ToRef(back);
        ++freeBlocks;
    }
    else
    {
        last->next = after;
        if (BlockHeader* beyond = FromRef(after))
            beyond->previous = previousRef;
    }
    if (front != nullptr)
    {
        front->next = firstRef;
        InsertFree(front);
    }
    // The rest of the tail stays the tail.
    if (fromTail)
        m_freeTail = back;
    else if (back != nullptr)
        InsertFree(back);
    // One free block was taken and up to two were returned, so the count changes by -1, 0 or 1.
    m_freeBlockCount += freeBlocks - 1;

    TagStats& stats = m_tagStats[tag];
    // The slots count as used from now on, even while they are only held in reserve.
    stats.blockCount += uint32_t(count);
    stats.bytes += uint32_t(size * count);
    stats.peakBytes = std::max(stats.peakBytes, stats.bytes);
    m_usedBytes += uint32_t(stride * count);
    m_peakUsedBytes = std::max(m_peakUsedBytes, m_usedBytes);
    if (m_freeTail != nullptr)
        m_smallestTail = std::min(m_smallestTail, uint32_t(m_freeTail->size));
    return m_start + first + m_headerSize;
}

// Gives the header only if the pointer is the start of a block in use, otherwise null. The bytes
// in front of an arbitrary pointer may hold anything, so each reference is validated before it is
// followed.
KyMemoryBlock::BlockHeader* KyMemoryBlock::UsedHeaderOf(const void* pointer) const
{
    BlockHeader* block = HeaderBefore(pointer);
    // A block held by a cache has been released already.
    if (block == nullptr || !IsTag(block->linkOrTag) || block->backLink != kNullRef)
        return nullptr;
    int64_t offset = reinterpret_cast<char*>(block) - m_start;

    // A real block is linked both ways into the area chain and spans exactly
    // up to its next neighbour. This rejects pointers into the middle of a
    // block and the stale header of a block that was absorbed into its free
    // predecessor (released twice).
    uint32_t ref = uint32_t(offset) + kRefBias;
    if (block->size <= 0 || offset + m_headerSize + block->size > m_size)
        return nullptr;
    int64_t end = offset + m_headerSize + block->size;
    if (block->next == kNullRef)
    {
        if (end != m_size)
            return nullptr;
    }
    else if (!IsValidRef(block->next) || int64_t(block->next - kRefBias) != end || FromRef(block->next)->previous != ref)
    {
        return nullptr;
    }
    if (block->previous == kNullRef)
    {
        if (offset != 0)
            return nullptr;
    }
    else if (!IsValidRef(block->previous) || FromRef(block->previous)->next != ref)
    {
        return nullptr;
    }
    if (m_headerSize >= int32_t(sizeof(BlockHeader) + sizeof(uint32_t)) && *CheckWordOf(block) != CheckValue(block))
        return nullptr;
    return block;
}

// Null, foreign and already released pointers are ignored without a message. The block is merged
// first with a free neighbour before it, then with one behind it, and the result goes to a bin or
// becomes the tail.
void KyMemoryBlock::Free(void* pointer)
{
    BlockHeader* block = UsedHeaderOf(pointer);
    if (block == nullptr)
        return;

    // Charged to the tag stored at allocation, so a block may be freed by a thread whose current
    // tag is different.
    TagStats& stats = m_tagStats[block->linkOrTag];
    --stats.blockCount;
    stats.bytes -= uint32_t(block->size);
    m_usedBytes -= uint32_t(m_headerSize + block->size);

    const bool hasCheckWord = m_headerSize >= int32_t(sizeof(BlockHeader) + sizeof(uint32_t));
    BlockHeader* merged;
    BlockHeader* before = FromRef(block->previous);
    if (before != nullptr && !IsTag(before->linkOrTag))
    {
        // Absorbed into the free neighbour before it (never the tail, which ends the area).
        RemoveFree(before);
        // The size may grow only now that the block has left its bin. The absorbed header becomes
        // usable space: 112 + 32 + 160 gives 304 bytes.
        before->size += m_headerSize + block->size;
        before->next = block->next;
        if (BlockHeader* after = FromRef(block->next))
            after->previous = block->previous;
        block->linkOrTag = kNullRef;  // the stale header no longer reads as a used block
        merged = before;
    }
    else
    {
        block->linkOrTag = kNullRef;
        block->backLink = kNullRef;
        ++m_freeBlockCount;
        merged = block;
    }
    // No valid check value is 0, so the old header cannot pass as a live block again.
    if (hasCheckWord)
        *CheckWordOf(block) = 0;

    BlockHeader* after = FromRef(merged->next);
    if (after != nullptr && !IsTag(after->linkOrTag))
    {
        // The tail is in no bin, so it must not go through RemoveFree.
        bool wasTail = after == m_freeTail;
        if (!wasTail)
            RemoveFree(after);
        merged->size += m_headerSize + after->size;
        merged->next = after->next;
        if (BlockHeader* beyond = FromRef(after->next))
            beyond->previous = ToRef(merged);
        after->linkOrTag = kNullRef;
        after->backLink = kNullRef;
        // Two free blocks have become one.
        --m_freeBlockCount;
        if (wasTail)
        {
            // The merged block now ends the area and stays out of the bins.
            m_freeTail = merged;
            return;
        }
    }
    // The free block that ends the area becomes the tail again once the old one was used up.
    if (m_freeTail == nullptr && merged->next == kNullRef)
    {
        m_freeTail = merged;
        return;
    }
    InsertFree(merged);
}

int32_t KyMemoryBlock::GetAllocationSize(const void* pointer) const
{
    // The usable size after rounding, which can exceed the request; 0 for anything that is not a
    // block in use.
    const BlockHeader* block = UsedHeaderOf(pointer);
    return block != nullptr ? block->size : 0;
}

int32_t KyMemoryBlock::GetFreeBytes() const
{
    if (!m_initialised)
        return 0;
    // Walks every block, so the cost grows with their number. Headers are not counted, and cached
    // blocks count as used.
    int64_t total = 0;
    for (const BlockHeader* block = reinterpret_cast<const BlockHeader*>(m_start); block != nullptr;
         block = FromRef(block->next))
    {
        if (!IsTag(block->linkOrTag))
            total += block->size;
    }
    return int32_t(total);
}

int32_t KyMemoryBlock::GetLargestFreeBlock() const
{
    if (!m_initialised)
        return 0;
    int32_t largest = 0;
    for (const BlockHeader* block = reinterpret_cast<const BlockHeader*>(m_start); block != nullptr;
         block = FromRef(block->next))
    {
        if (!IsTag(block->linkOrTag))
            largest = std::max(largest, block->size);
    }
    return largest;
}

int32_t KyMemoryBlock::GetTailSize() const
{
    // -1 means that no free block ends the area.
    return m_freeTail != nullptr ? m_freeTail->size : -1;
}

const TagStats& KyMemoryBlock::GetTagStats(int32_t tag) const
{
    static const TagStats kNone;
    return (tag >= 0 && tag < kTagCount) ? m_tagStats[tag] : kNone;
}

// Counts blocks and bytes afresh from the area chain. Peaks cannot be seen in the chain, so they
// are copied from the running figures. The report is emptied first, also when the block is not
// initialised and the answer is false.
bool KyMemoryBlock::GatherReport(Report& report) const
{
    report = Report();
    if (!m_initialised)
        return false;

    report.totalBytes = m_size;
    report.peakUsedBytes = m_peakUsedBytes;
    report.smallestTail = m_smallestTail;
    for (const BlockHeader* block = reinterpret_cast<const BlockHeader*>(m_start); block != nullptr;
         block = FromRef(block->next))
    {
        uint32_t size = uint32_t(block->size);
        if (IsTag(block->linkOrTag))
        {
            ++report.usedBlocks;
            report.allocatedBytes += size;
            TagStats& tag = report.tags[block->linkOrTag];
            ++tag.blockCount;
            tag.bytes += size;
        }
        else
        {
            ++report.freeBlocks;
            report.freeBytes += size;
            report.largestFreeBlock = std::max(report.largestFreeBlock, size);
        }
    }
    for (int32_t tag = 0; tag < kTagCount; ++tag)
        report.tags[tag].peakBytes = m_tagStats[tag].peakBytes;
    return true;
}

// Works from the report alone, so the block may change or go away after GatherReport. Tag 0 prints
// every tag that has blocks or a peak; any other value prints that tag only.
void KyMemoryBlock::PrintReport(const Report& report, int32_t tag)
{
    std::call_once(s_defaultTagNamesOnce, [] {
        SetTagName(0, "NULL");
        SetTagName(kDefaultTag, "Default");
    });

    char line[512];
    auto emit = [&line] { std::fputs(line, stdout); };
    auto size = [](uint64_t bytes) { return KyStringUtils::FormatByteSize(bytes); };

    std::snprintf(line, sizeof(line), "  MemoryBlock: total bytes:         %s\n",
                  size(uint64_t(report.totalBytes)).CStr());
    emit();
    std::snprintf(line, sizeof(line), "  MemoryBlock: free blocks:         %d\n", report.freeBlocks);
    emit();
    std::snprintf(line, sizeof(line), "  MemoryBlock: free bytes:          %s\n", size(report.freeBytes).CStr());
    emit();
    std::snprintf(line, sizeof(line), "  MemoryBlock: largest free block:  %s\n",
                  size(report.largestFreeBlock).CStr());
    emit();
    std::snprintf(line, sizeof(line), "  MemoryBlock: used blocks:         %d\n", report.usedBlocks);
    emit();
    std::snprintf(line, sizeof(line), "  MemoryBlock: allocated bytes:     %s\n", size(report.allocatedBytes).CStr());
    emit();
    // Total minus free bytes, so unlike the allocated bytes above this includes the headers.
    std::snprintf(line, sizeof(line), "  MemoryBlock: total used bytes:    %s\n",
                  size(uint64_t(report.totalBytes) - report.freeBytes).CStr());
    emit();
    std::snprintf(line, sizeof(line), "  Peak Usage:  allocated bytes:     %s\n", size(report.peakUsedBytes).CStr());
    emit();
    std::snprintf(line, sizeof(line), "  Frag Usage:  smallest free block: %s\n", size(report.smallestTail).CStr());
    emit();

    for (int32_t index = 0; index < kTagCount; ++index)
    {
        const TagStats& stats = report.tags[index];
        if (tag != 0 && index != tag)
            continue;
        if (stats.blockCount == 0 && stats.peakBytes == 0)
            continue;
        char name[kTagNameSize];
        GetTagName(index, name);
        // The byte-size formatter keeps one shared buffer: take each value before formatting the next.
        auto bytes = size(stats.bytes);
        auto peak = size(stats.peakBytes);
        std::snprintf(line, sizeof(line), "  Tag %36s:  %9s    %9d blocks    %9s Peak\n",
                      name[0] != '\0' ? name : "<unknown>", bytes.CStr(), int32_t(stats.blockCount), peak.CStr());
        emit();
    }
    std::fflush(stdout);
}

int32_t KyMemoryBlock::PrintStatistics(int32_t tag) const
{
    Report report;  // about 6 KiB: kept off the heap it describes
    if (!GatherReport(report))
        return 0;
    PrintReport(report, tag);
    return tag;
}

// Compares the area chain, the bins, the bitmaps and the counters with one another and answers
// false at the first mismatch. It changes nothing, and its cost grows with the number of blocks.
bool KyMemoryBlock::CheckConsistency() const
{
    if (!m_initialised)
        return m_freeTail == nullptr && m_firstLevelMap == 0;

    const bool hasCheckWord = m_headerSize >= int32_t(sizeof(BlockHeader) + sizeof(uint32_t));
    // Area chain: contiguous, linked both ways, no two free blocks side by side.
    int64_t offset = 0;
    int32_t freeInArea = 0;
    uint64_t used = 0;
    uint32_t previousRef = kNullRef;
    bool previousFree = false;
    const BlockHeader* block = reinterpret_cast<const BlockHeader*>(m_start);
    while (block != nullptr)
    {
        // offset is the sum of the blocks walked so far, so each block must begin exactly where
        // the one before it ended.
        if (ToRef(block) != uint32_t(offset) + kRefBias || block->previous != previousRef)
            return false;
        if (block->size <= 0 || block->size % m_alignment != 0)
            return false;
        bool isFree = !IsTag(block->linkOrTag);
        if (isFree && previousFree)
            return false;
        if (isFree)
        {
            ++freeInArea;
        }
        else
        {
            used += uint64_t(m_headerSize) + uint32_t(block->size);
            if (block->backLink != kNullRef && block->backLink != kCachedMark)
                return false;
            if (hasCheckWord && *CheckWordOf(const_cast<BlockHeader*>(block)) != CheckValue(block))
                return false;
        }
        offset += m_headerSize + block->size;
        if (offset > m_size)
            return false;
        previousFree = isFree;
        previousRef = ToRef(block);
        // The next block must lie at the end of this one, so the walk can only move forward and is
        // sure to end.
        if (block->next != kNullRef && (!IsValidRef(block->next) || block->next - kRefBias != uint32_t(offset)))
            return false;
        block = FromRef(block->next);
    }
    if (offset != m_size || used != m_usedBytes)
        return false;

    // The tail is free, ends the area and sits in no bin.
    int32_t freeListed = 0;
    if (m_freeTail != nullptr)
    {
        if (IsTag(m_freeTail->linkOrTag) || m_freeTail->next != kNullRef || m_freeTail->linkOrTag != kNullRef ||
            m_freeTail->backLink != kNullRef)
            return false;
        ++freeListed;
    }

    // Bins: linked both ways, every member free and of the bin's class, the bitmaps in step.
    for (int32_t bin = 0; bin < kBinCount; ++bin)
    {
        bool marked = (m_secondLevelMap[bin / kSecondLevelCount] >> (bin % kSecondLevelCount)) & 1u;
        bool firstMarked = (m_firstLevelMap >> (bin / kSecondLevelCount)) & 1u;
        if (marked != (m_binHeads[bin] != kNullRef) || (marked && !firstMarked))
            return false;
        const BlockHeader* last = nullptr;
        for (const BlockHeader* it = FromRef(m_binHeads[bin]); it != nullptr; it = FromRef(it->linkOrTag))
        {
            // Counting against the free blocks found in the area also ends the walk if a damaged
            // list runs in a circle.
            if (IsTag(it->linkOrTag) || it == m_freeTail || BinOf(it->size) != bin || it->backLink != ToRef(last) ||
                ++freeListed > freeInArea)
                return false;
            if (it->linkOrTag != kNullRef && !IsValidRef(it->linkOrTag))
                return false;
            last = it;
        }
    }
    for (int32_t level = 0; level < kFirstLevelCount; ++level)
        if (((m_firstLevelMap >> level) & 1u) != (m_secondLevelMap[level] != 0 ? 1u : 0u))
            return false;
    // Each free block must be listed exactly once, as the tail or in a bin, and the running count
    // must agree.
    return freeListed == freeInArea && freeListed == m_freeBlockCount;
}

void KyMemoryBlock::SetTagName(int32_t index, const char* name)
{
    if (index < 0 || index >= kTagCount)
        return;
    std::lock_guard<std::mutex> lock(s_tagNameLock);
    // A name that is too long is cut to fit with its terminator, and null clears it. The names are
    // shared by all blocks, so they have a lock of their own.
    std::snprintf(s_tagNames[index], kTagNameSize, "%s", name != nullptr ? name : "");
}

void KyMemoryBlock::GetTagName(int32_t index, char (&out)[kTagNameSize])
{
    out[0] = '\0';
    if (index < 0 || index >= kTagCount)
        return;
    std::lock_guard<std::mutex> lock(s_tagNameLock);
    // Copied out under the lock, so the caller's text cannot change if another thread renames the
    // tag. An index out of range gives an empty string.
    std::memcpy(out, s_tagNames[index], kTagNameSize);
}
