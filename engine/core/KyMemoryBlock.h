#pragma once

#include <cstddef>
#include <cstdint>

namespace KyMemoryBlockDefs
{
// Allocation tags (memory categories). Tags 1 to 511 mark used blocks.
constexpr int32_t kTagCount = 512;
constexpr int32_t kDefaultTag = 1;
constexpr int32_t kOverflowTag = 511;  // threads beyond the thread records allocate under it
constexpr int32_t kThreadRecordCount = 128;
constexpr int32_t kTagNameSize = 64;   // names are cut to 63 characters

// The figures of a request that found no block large enough.
struct AllocFailure
{
    int32_t usedBytes = 0;       // bytes in use, headers included
    int32_t size = 0;            // size of the managed area
    int32_t requested = 0;       // the request rounded up to the alignment (clamped to INT32_MAX)
    int32_t largestFreeBlock = 0;
    int32_t freeBlockCount = 0;
};

struct TagStats
{
    uint32_t blockCount = 0;
    uint32_t bytes = 0;          // usable sizes, headers excluded
    uint32_t peakBytes = 0;
};

// A snapshot of a heap, taken by walking the area. Gathering it neither
// allocates nor logs, so an owner may take it under its lock and print it
// after leaving the lock.
struct Report
{
    int32_t totalBytes = 0;
    int32_t freeBlocks = 0;
    uint32_t freeBytes = 0;
    uint32_t largestFreeBlock = 0;
    int32_t usedBlocks = 0;
    uint32_t allocatedBytes = 0;   // sum of used block sizes
    uint32_t peakUsedBytes = 0;
    uint32_t smallestTail = 0;
    TagStats tags[kTagCount];      // count and bytes from the walk, peak from the running statistics
};

// Writes the out-of-memory message for a failed request (ERROR, "Default").
// Call it only where logging is allowed: never under a lock that allocation takes.
void LogAllocFailure(const AllocFailure& failure);
}

// Allocator over one contiguous area: boundary headers, immediate coalescing
// of neighbours, a distinguished tail block (the untouched end of the area,
// used only when nothing else fits) and per-tag statistics.
//
// Free blocks other than the tail sit in size-class bins (32 classes per
// power of two, exact classes below 32 alignment units), each a doubly linked
// list used last-in first-out, with a two-level bitmap of the bins that hold
// blocks. A request takes the most recently freed block of its own class when
// it fits, else the most recently freed block of the smallest class that
// certainly fits, else the tail: finding a block costs constant time however
// many blocks are free, and freed blocks of a size are reused last-in
// first-out before the tail.
//
// The class has no lock: every owner serialises its calls.
//
// Block header, at the start of every block, H bytes long (20 bytes rounded up
// to the alignment, 32 for alignment 32); the caller's memory starts H bytes
// after it. Links are stored as 32-bit references relative to m_start rather
// than pointers, which keeps the header at 20 bytes on a 64-bit process:
//   reference = offset from m_start + kRefBias, and 0 = none.
// Since kRefBias is 512, a reference is never in 1..511, which is the range of
// the allocation tags: the fourth field of a header is a tag (used block) or a
// free-list link (free block, 0 or >= 512), and the two can never be confused.
// An area is therefore limited to 2 GiB (its size is a signed 32-bit value).
// When the header has room beyond its 20 bytes (alignment 8 and above), a used
// block also carries a check word derived from its offset, so that a pointer
// into the middle of a block is told from a block start without looking at
// the neighbours.
class KyMemoryBlock
{
public:
    KyMemoryBlock();
    ~KyMemoryBlock();  // releases the area Init allocated, if any

    KyMemoryBlock(const KyMemoryBlock&) = delete;
    KyMemoryBlock& operator=(const KyMemoryBlock&) = delete;

    // Sets up the heap over size bytes. Without an area, size + alignment - 1
    // bytes come from malloc (false when malloc refuses). A caller's area must
    // hold size bytes; the part cut off to align its start is taken off the
    // managed size. The alignment is raised to a power of two of at least 4.
    // False also when the area cannot hold one header and one alignment unit.
    bool Init(int32_t size, void* area, int32_t alignment);
    void Release();

    // Aligned memory of at least bytes (one alignment unit for 0). When no
    // block fits it returns null; with a failure record it fills the record
    // and leaves the logging to the caller, without one it logs the
    // out-of-memory message itself.
    void* Alloc(int32_t bytes, KyMemoryBlockDefs::AllocFailure* failure = nullptr);

    // Returns a block. Null, pointers outside the area and pointers that are
    // not the start of a used block are ignored.
    void Free(void* pointer);

    // True when the pointer lies inside the managed area (used or not).
    bool Contains(const void* pointer) const
    {
        const char* p = static_cast<const char*>(pointer);
        return m_initialised && p >= m_start && p < m_end;
    }

    // Usable size of the used block that starts at pointer, 0 for anything else.
    int32_t GetAllocationSize(const void* pointer) const;
    int32_t GetFreeBytes() const;         // walks the area
    int32_t GetLargestFreeBlock() const;  // walks the area
    int32_t GetSize() const { return m_size; }
    int32_t GetAlignment() const { return m_alignment; }
    int32_t GetHeaderSize() const { return m_headerSize; }
    bool IsInitialised() const { return m_initialised; }
    uint32_t GetUsedBytes() const { return m_usedBytes; }
    uint32_t GetPeakUsedBytes() const { return m_peakUsedBytes; }
    uint32_t GetSmallestTail() const { return m_smallestTail; }
    int32_t GetFreeBlockCount() const { return m_freeBlockCount; }
    const void* GetStart() const { return m_start; }
    const void* GetEnd() const { return m_end; }
    // Usable size of the tail block, -1 when there is none.
    int32_t GetTailSize() const;
    const KyMemoryBlockDefs::TagStats& GetTagStats(int32_t tag) const;

    // Support for a per-thread cache in front of the heap (the engine heap's).
    // A block held by such a cache stays a used block of the heap, marked as
    // cached, so that a second release of it is recognised and ignored.
    //
    // Usable size and tag of the used, unmarked block that starts at pointer,
    // or -1. Reads only the block's own header, which nothing changes while
    // the block is in use, so the caller that owns the block needs no lock;
    // it needs the check word (alignment 8 and above).
    int32_t GetCacheableSize(const void* pointer, int32_t& tag) const;
    // Marks a used block as held by a cache, and clears the mark again. Only
    // the holder of the block calls these; they change nothing that other
    // operations read.
    void MarkCached(void* pointer) { HeaderWord(pointer, kBackLinkWord) = kCachedMark; }
    void UnmarkCached(void* pointer) { HeaderWord(pointer, kBackLinkWord) = kNullRef; }
    // Whether the header of the block at pointer carries the cached mark. The
    // caller knows pointer to be the start of a used block.
    bool IsMarkedCached(const void* pointer) const
    {
        return HeaderWord(const_cast<void*>(pointer), kBackLinkWord) == kCachedMark;
    }
    // MarkCached, UnmarkCached and SetCachedLink for a caller that knows the
    // header size (a constant: the header is found without reading the heap).
    template <int32_t kHeaderSize>
    static void MarkCachedWith(void* pointer)
    {
        reinterpret_cast<uint32_t*>(static_cast<char*>(pointer) - kHeaderSize)[kBackLinkWord] = kCachedMark;
    }
    template <int32_t kHeaderSize>
    static void UnmarkCachedWith(void* pointer)
    {
        reinterpret_cast<uint32_t*>(static_cast<char*>(pointer) - kHeaderSize)[kBackLinkWord] = kNullRef;
    }
    template <int32_t kHeaderSize>
    static void SetCachedLinkWith(void* pointer, void* next)
    {
        static_assert(kHeaderSize >= kCachedLinkOffset + int32_t(sizeof(void*)), "the header has room for the link");
        *reinterpret_cast<void**>(static_cast<char*>(pointer) - kHeaderSize + kCachedLinkOffset) = next;
    }
    // A link between blocks held by a cache, kept in the header's spare room
    // (alignment 32 and above, see HasCachedLinks): the holder chains its
    // blocks without writing into them. Nothing else reads that room.
    bool HasCachedLinks() const { return m_headerSize >= kCachedLinkOffset + int32_t(sizeof(void*)); }
    void SetCachedLink(void* pointer, void* next)
    {
        *reinterpret_cast<void**>(static_cast<char*>(pointer) - m_headerSize + kCachedLinkOffset) = next;
    }
    void* GetCachedLink(const void* pointer) const
    {
        return *reinterpret_cast<void* const*>(static_cast<const char*>(pointer) - m_headerSize + kCachedLinkOffset);
    }
    // Up to count adjacent used blocks of bytes usable bytes each (rounded up
    // to the alignment), all marked as cached, the first header at an offset
    // from the area start that is a multiple of spacing (a power of two, a
    // multiple of the alignment). Each counts in the figures as a block of
    // its own allocated under the calling thread's tag. count is lowered by
    // the blocks that did not fit the free block found (never to zero).
    // Returns the first block's memory, or null when no free block holds the
    // run; needs the check word. Free blocks are left around the run as a
    // split would leave them.
    void* AllocRun(int32_t bytes, int32_t& count, int32_t spacing);
    // The tag the calling thread allocates under; gives the thread its index.
    int32_t GetThreadTag();

    // Walks the whole area; false when the heap is not initialised.
    bool GatherReport(KyMemoryBlockDefs::Report& report) const;
    // Writes the report to the standard output; tag 0 lists every tag, another
    // number only that tag. Returns the tag (0 without a heap).
    int32_t PrintStatistics(int32_t tag) const;
    static void PrintReport(const KyMemoryBlockDefs::Report& report, int32_t tag);

    // Walks the area and the free list and checks every invariant (links both
    // ways, no two adjacent free blocks, counters). For tests and debugging.
    bool CheckConsistency() const;

    // Process-wide table of tag display names.
    static void SetTagName(int32_t index, const char* name);
    static void GetTagName(int32_t index, char (&out)[KyMemoryBlockDefs::kTagNameSize]);

    // The calling thread's index, given on its first allocation from any heap
    // (-1 before that).
    static int32_t GetThreadIndex();

private:
    struct BlockHeader;
    static constexpr uint32_t kRefBias = 512;
    static constexpr uint32_t kNullRef = 0;
    static constexpr uint32_t kCachedMark = 1;  // fifth field of a used block held by a cache
    static constexpr int32_t kBackLinkWord = 4;      // the fifth field, in 32-bit words from the header
    static constexpr int32_t kCachedLinkOffset = 24; // behind the five fields and the check word
    uint32_t& HeaderWord(void* pointer, int32_t word) const
    {
        return reinterpret_cast<uint32_t*>(static_cast<char*>(pointer) - m_headerSize)[word];
    }
    static constexpr int32_t kSecondLevelBits = 5;
    static constexpr int32_t kSecondLevelCount = 1 << kSecondLevelBits;
    static constexpr int32_t kFirstLevelCount = 28;  // enough for 2^31 bytes in units of 4
    static constexpr int32_t kBinCount = kFirstLevelCount * kSecondLevelCount;

    BlockHeader* FromRef(uint32_t ref) const;
    uint32_t ToRef(const BlockHeader* block) const;
    bool IsValidRef(uint32_t ref) const;
    BlockHeader* UsedHeaderOf(const void* pointer) const;
    BlockHeader* HeaderBefore(const void* pointer) const;
    uint32_t* CheckWordOf(BlockHeader* block) const;
    uint32_t CheckValue(const BlockHeader* block) const;
    int32_t BinOf(int64_t size) const;
    int32_t FirstBinAtOrAbove(int32_t bin) const;
    BlockHeader* TakeFreeBlock(int64_t need);
    void InsertFree(BlockHeader* block);
    void RemoveFree(BlockHeader* block);
    void Reset();
    static int32_t AssignThreadIndex();

    bool m_initialised;
    void* m_ownedArea;
    char* m_start;
    char* m_end;
    BlockHeader* m_freeTail;   // the tail block, kept out of the bins; null when used up
    int32_t m_size;
    int32_t m_alignment;
    int32_t m_headerSize;
    int32_t m_alignmentShift;  // log2 of the alignment
    KyMemoryBlockDefs::TagStats m_tagStats[KyMemoryBlockDefs::kTagCount];
    uint32_t m_usedBytes;
    uint32_t m_peakUsedBytes;
    uint32_t m_smallestTail;
    int32_t m_freeBlockCount;
    int32_t m_threadTags[KyMemoryBlockDefs::kThreadRecordCount];
    uint32_t m_firstLevelMap;                        // bit f: some bin of first level f holds a block
    uint32_t m_secondLevelMap[kFirstLevelCount];     // bit s: bin (f, s) holds a block
    uint32_t m_binHeads[kBinCount];                  // references to the most recently freed block
};
