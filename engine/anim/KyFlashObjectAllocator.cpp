#include "engine/anim/KyFlashObjectAllocator.h"

#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLog.h"

template <class T>
struct KyFlashObjectAllocator::Pool
{
    explicit Pool(uint32_t count) : m_objects(new T[count]), m_count(count)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_objects[i].SetPooled();
    }
    std::unique_ptr<T[]> m_objects;
    uint32_t m_count;
    std::atomic<uint32_t> m_searchIndex{0};
    std::atomic<bool> m_reportedFull{false};

    uint32_t CountUsed() const
    {
        uint32_t used = 0;
        for (uint32_t i = 0; i < m_count; ++i)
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
    for (uint32_t i = 0; i < m_graphics->m_count; ++i)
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
