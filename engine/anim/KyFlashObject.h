#pragma once

#include <atomic>
#include <cstdint>

// The root of every animation object. Objects whose kind intersects
// kCountedKinds are reference counted with atomic operations on a 16-bit
// count; for objects of the pools a count of 0 means free. The release that
// drops a pooled object's last reference resets it while it still holds that
// reference, so that a stale display list or colour transform never goes back
// to the pool and no other thread can claim it half reset.
class KyFlashObject
{
public:
    static constexpr uint32_t kCountedKinds = 0xFC6C1;
    static constexpr uint32_t kKindScene = 0x40;
    static constexpr uint32_t kKindMovieClip = 0x400;
    static constexpr uint32_t kKindColorTransform = 0x8000;
    static constexpr uint32_t kKindGraphic = 0x10000;
    static constexpr uint32_t kKindBitmap = 0x80000;
    static constexpr uint32_t kKindPlain = 0x1;

    explicit KyFlashObject(uint32_t kind = kKindPlain) : m_kind(kind) {}
    virtual ~KyFlashObject() = default;
    KyFlashObject(const KyFlashObject&) = delete;
    KyFlashObject& operator=(const KyFlashObject&) = delete;

    virtual void Reset() {}
    virtual uint16_t GetCharacterId() const { return 0; }

    uint32_t GetKind() const { return m_kind; }
    bool IsCounted() const { return (m_kind & kCountedKinds) != 0; }

    void AddRef()
    {
        if (IsCounted())
            m_refCount.fetch_add(1, std::memory_order_relaxed);
    }
    void Release();
    uint16_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Claims a free pooled object: count 0 -> 1 in one compare-and-exchange.
    bool TryClaim()
    {
        uint16_t expected = 0;
        return m_refCount.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }
    void SetPooled() { m_pooled = true; }
    bool IsPooled() const { return m_pooled; }

protected:
    uint32_t m_kind;
    std::atomic<uint16_t> m_refCount{0};
    bool m_pooled = false;
};

inline void KyFlashObject::Release()
{
    if (!IsCounted())
        return;
    uint16_t count = m_refCount.load(std::memory_order_acquire);
    for (;;)
    {
        if (count == 0)
            return;  // an unbalanced release must not wrap the count and make the object look used
        if (count == 1 && m_pooled)
        {
            Reset();
            m_refCount.store(0, std::memory_order_release);
            return;
        }
        if (m_refCount.compare_exchange_weak(count, uint16_t(count - 1), std::memory_order_acq_rel))
            return;
    }
}
