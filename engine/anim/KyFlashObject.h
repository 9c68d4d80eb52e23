#pragma once

#include <cstdint>

class KyFlashObject;

// Tells the animation object pools that one of their objects is free again
// (its count just went to 0); defined with the pools.
void KyFlashObjectReturnedToPool(KyFlashObject* object);

// The root of every animation object. Objects whose kind intersects
// kCountedKinds are reference counted with atomic operations on a 16-bit
// count; for objects of the pools a count of 0 means free. The release that
// drops a pooled object's last reference resets it while it still holds that
// reference, so that a stale display list or colour transform never goes back
// to the pool and no other thread can claim it half reset. The count is changed
// through the compiler's atomic operations, with the orders an atomic<uint16_t>
// would be given, so that this header (under every animation header) stays
// free of <atomic>.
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
            __atomic_fetch_add(&m_refCount, uint16_t(1), __ATOMIC_RELAXED);
    }
    void Release();
    uint16_t GetRefCount() const { return __atomic_load_n(&m_refCount, __ATOMIC_ACQUIRE); }

    // Claims a free pooled object: count 0 -> 1 in one compare-and-exchange.
    bool TryClaim()
    {
        uint16_t expected = 0;
        return __atomic_compare_exchange_n(&m_refCount, &expected, uint16_t(1), false, __ATOMIC_ACQ_REL,
                                           __ATOMIC_ACQUIRE);
    }
    void SetPooled() { m_pooled = true; }
    bool IsPooled() const { return m_pooled; }

protected:
    uint32_t m_kind;
    uint16_t m_refCount = 0;
    bool m_pooled = false;
};

inline void KyFlashObject::Release()
{
    if (!IsCounted())
        return;
    uint16_t count = __atomic_load_n(&m_refCount, __ATOMIC_ACQUIRE);
    for (;;)
    {
        if (count == 0)
            return;  // an unbalanced release must not wrap the count and make the object look used
        if (count == 1 && m_pooled)
        {
            Reset();
            __atomic_store_n(&m_refCount, uint16_t(0), __ATOMIC_RELEASE);
            KyFlashObjectReturnedToPool(this);
            return;
        }
        if (__atomic_compare_exchange_n(&m_refCount, &count, uint16_t(count - 1), true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return;
    }
}
