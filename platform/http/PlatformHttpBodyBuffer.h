#pragma once

#include <cstddef>
#include <cstdint>

// Where a web reply's body collects: a buffer inside the owner while the body
// fits in 1024 bytes, then one heap block. The first heap block takes the
// announced content length, but never more than 16 MiB on the strength of a
// header alone; a block that fills up grows to at least twice its capacity,
// so a body of unknown length costs a bounded number of copies per byte.
class PlatformHttpBodyBuffer
{
public:
    static constexpr uint32_t kInnerSize = 1024;
    static constexpr uint64_t kMaxPreallocation = 16u * 1024u * 1024u;

    // Heap blocks come from here (the owner logs them when asked to).
    class Allocator
    {
    public:
        virtual ~Allocator() = default;
        virtual void* Allocate(uint32_t size) = 0;
        virtual void Free(void* block) = 0;
    };

    explicit PlatformHttpBodyBuffer(Allocator& allocator) : m_allocator(allocator) {}
    ~PlatformHttpBodyBuffer() { Reset(); }

    PlatformHttpBodyBuffer(const PlatformHttpBodyBuffer&) = delete;
    PlatformHttpBodyBuffer& operator=(const PlatformHttpBodyBuffer&) = delete;

    // Appends count bytes; contentLength is the announced length (0 when
    // none). False when a heap block cannot be had or the body would pass
    // 4 GiB; the body received so far stays.
    bool Append(const uint8_t* bytes, uint32_t count, uint64_t contentLength);
    // Releases the heap block and empties the body.
    void Reset();

    const uint8_t* GetData() const { return m_heap ? m_heap : m_inner; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return m_heap ? m_capacity : kInnerSize; }
    bool IsOnHeap() const { return m_heap != nullptr; }
    // Bytes moved from an old block into a grown one, for measurements.
    uint64_t GetBytesMoved() const { return m_bytesMoved; }

private:
    Allocator& m_allocator;
    uint8_t m_inner[kInnerSize];
    uint8_t* m_heap = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint64_t m_bytesMoved = 0;
};
