#include "engine/anim/KyFlashObjectAllocator.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLog.h"

// A pool's objects are constructed on first use, a chunk at a time, not when
// the pool is made: the game's pools hold about 70 MB of objects, and
// constructing them all at start-up touched every page of it before the
// first frame. The storage is reserved whole at once (so objects never move
// and the pool's size and order stay as they were); the objects below
// m_constructed exist, and those above it count as free.
template <class T>
struct KyFlashObjectAllocator::Pool
{
    static constexpr uint32_t kChunk = 1024;

    explicit Pool(uint32_t count)
        : m_objects(static_cast<T*>(::operator new(sizeof(T) * (count > 0 ? count : 1), std::align_val_t(alignof(T)))))
        , m_count(count)
    {
    }
    ~Pool()
    {
        // Last constructed first, as an array is destroyed.
        for (uint32_t i = m_constructed.load(std::memory_order_acquire); i-- > 0;)
            m_objects[i].~T();
        ::operator delete(m_objects, std::align_val_t(alignof(T)));
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The objects that exist: every object at or above this index is free.
    uint32_t Constructed() const { return m_constructed.load(std::memory_order_acquire); }
    // Makes sure the object at index exists (constructing the chunk that holds it and any before it).
    void ConstructThrough(uint32_t index)
    {
        std::lock_guard<std::mutex> guard(m_growLock);
        uint32_t constructed = m_constructed.load(std::memory_order_relaxed);
        if (index < constructed)
            return;
        const uint32_t end = std::min(m_count, (index / kChunk + 1) * kChunk);
        for (; constructed < end; ++constructed)
            (new (&m_objects[constructed]) T())->SetPooled();
        m_constructed.store(end, std::memory_order_release);
    }

    T* const m_objects;
    const uint32_t m_count;
    std::atomic<uint32_t> m_constructed{0};
    std::mutex m_growLock;
    std::atomic<uint32_t> m_searchIndex{0};
    std::atomic<bool> m_reportedFull{false};

    uint32_t CountUsed() const
    {
        const uint32_t constructed = Constructed();
        uint32_t used = 0;
        for (uint32_t i = 0; i < constructed; ++i)
            used += m_objects[i].GetRefCount() != 0 ? 1 : 0;
        return used;
    }
};

KyFlashObjectAllocator::KyFlashObjectAllocator() = default;

KyFlashObjectAllocator::~KyFlashObjectAllocator()
{
    if (m_firstCallback != nullptr)
        m_firstCallback(nullptr);
    if (m_secondCallback != nullptr)
        m_secondCallback(reinterpret_cast<void*>(m_firstCallback));
    // Objects of one pool may hold objects of a later one (clips hold colour
    // transforms), so the holders go first; their destructors only drop counts.
    m_movieClips.reset();
    m_graphics.reset();
    m_bitmaps.reset();
    m_colorTransforms.reset();
    m_plainObjects.reset();
}

size_t KyFlashObjectAllocator::GetReservedBytes(const Sizes& sizes)
{
    return sizeof(KyFlashRenderableMovieClip) * sizes.m_movieClips +
           sizeof(KyFlashRenderableGraphic) * sizes.m_graphics + sizeof(KyFlashCXformA) * sizes.m_colorTransforms +
           sizeof(KyFlashBitmap) * sizes.m_bitmaps + sizeof(KyFlashObject) * sizes.m_plainObjects;
}

void KyFlashObjectAllocator::Init() { Init(Sizes()); }

void KyFlashObjectAllocator::Init(const Sizes& sizes)
{
    if (m_initialized)
        return;
    m_sizes = sizes;
    m_movieClips = std::make_unique<Pool<KyFlashRenderableMovieClip>>(sizes.m_movieClips);
    m_graphics = std::make_unique<Pool<KyFlashRenderableGraphic>>(sizes.m_graphics);
    m_colorTransforms = std::make_unique<Pool<KyFlashCXformA>>(sizes.m_colorTransforms);
    m_bitmaps = std::make_unique<Pool<KyFlashBitmap>>(sizes.m_bitmaps);
    m_plainObjects = std::make_unique<Pool<KyFlashObject>>(sizes.m_plainObjects);
    m_initialized = true;
}

template <class T>
T* KyFlashObjectAllocator::Claim(Pool<T>& pool, const char* what)
{
    const uint32_t count = pool.m_count;
    if (count == 0)
        return nullptr;
    uint32_t index = pool.m_searchIndex.load(std::memory_order_relaxed) % count;
    for (uint32_t tries = 0; tries < count; ++tries)
    {
        if (index >= pool.Constructed())
            pool.ConstructThrough(index);
        if (pool.m_objects[index].TryClaim())
        {
            pool.m_searchIndex.store(index, std::memory_order_relaxed);
            pool.m_reportedFull.store(false, std::memory_order_relaxed);
            return &pool.m_objects[index];
        }
        index = index + 1 == count ? 0 : index + 1;
    }
    if (!pool.m_reportedFull.exchange(true))
        KyLog(kLogError, g_logChannelDefault, "KyFlashObjectAllocator::Acquire", "The %s pool is full (%u objects)",
              what, count);
    return nullptr;
}

KyFlashRenderableMovieClip* KyFlashObjectAllocator::AcquireMovieClip(const uint8_t* timeline, uint32_t size)
{
    if (!m_initialized)
        Init();
    KyFlashRenderableMovieClip* clip = Claim(*m_movieClips, "movie clip");
    if (clip != nullptr)
    {
        clip->SetTimeline(timeline, size);
        clip->SetInstanceSerial(m_instanceSerial.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    return clip;
}

KyFlashRenderableGraphic* KyFlashObjectAllocator::AcquireGraphic()
{
    if (!m_initialized)
        Init();
    KyFlashRenderableGraphic* graphic = Claim(*m_graphics, "graphic");
    if (graphic != nullptr)
    {
        graphic->m_flags |= KyFlashCharacter::kFlagDrawable;
        graphic->m_characterId = 0;
    }
    return graphic;
}

KyFlashCXform* KyFlashObjectAllocator::AcquireColorTransform(KyFlashCharacter* owner)
{
    if (!m_initialized)
        Init();
    KyFlashCXformA* record = Claim(*m_colorTransforms, "colour transform");
    if (record != nullptr)
    {
        record->SetIdentity();
        record->m_owner = owner;
    }
    return record;
}

KyFlashBitmap* KyFlashObjectAllocator::AcquireBitmap()
{
    if (!m_initialized)
        Init();
    KyFlashBitmap* bitmap = Claim(*m_bitmaps, "bitmap");
    if (bitmap != nullptr)
        bitmap->m_characterId = 0;
    return bitmap;
}

void KyFlashObjectAllocator::ForEachGraphic(GraphicVisitor visitor, void* user)
{
    if (!m_initialized || visitor == nullptr)
        return;
    // Graphics not constructed yet are free.
    const uint32_t constructed = m_graphics->Constructed();
    for (uint32_t i = 0; i < constructed; ++i)
    {
        KyFlashRenderableGraphic& graphic = m_graphics->m_objects[i];
        // Only a graphic that is in use is visited: a reference is taken only
        // on a non-zero count, so a free graphic is never made to look claimed.
        uint16_t count = graphic.GetRefCount();
        if (count == 0)
            continue;
        graphic.AddRef();
        const bool goOn = visitor(&graphic, user);
        graphic.Release();
        if (!goOn)
            return;
    }
}

void KyFlashObjectAllocator::SetShutdownCallbacks(ShutdownCallback first, ShutdownCallback second)
{
    m_firstCallback = first;
    m_secondCallback = second;
}

uint32_t KyFlashObjectAllocator::CountUsedMovieClips() const { return m_movieClips ? m_movieClips->CountUsed() : 0; }
uint32_t KyFlashObjectAllocator::CountUsedGraphics() const { return m_graphics ? m_graphics->CountUsed() : 0; }
uint32_t KyFlashObjectAllocator::CountUsedColorTransforms() const
{
    return m_colorTransforms ? m_colorTransforms->CountUsed() : 0;
}
