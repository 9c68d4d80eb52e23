#include "engine/anim/KyFlashObjectAllocator.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLog.h"

namespace
{
// The allocator whose pools take returned objects back (null while none is
// initialised or while one is being destroyed).
std::atomic<KyFlashObjectAllocator*> s_returnTarget{nullptr};
}  // namespace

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

    // The storage is asked for with the default alignment and the objects
    // start at its first boundary of theirs: in builds whose global new is
    // the engine heap, a request aligned beyond the heap's blocks goes to the
    // system allocator, whose pages are small, while the heap backs large
    // blocks with huge pages, so that the pools' objects (a clip's and a
    // graphic's start a cache line) cost few address translations when a
    // walk of a tick visits them apart.
    explicit Pool(uint32_t count)
        : m_storage(::operator new(sizeof(T) * (count > 0 ? count : 1) + alignof(T)))
        , m_objects(reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(m_storage) + alignof(T) - 1) &
                                         ~uintptr_t(alignof(T) - 1)))
        , m_count(count)
        , m_freeWords((count + 63) / 64)
        , m_free(new std::atomic<uint64_t>[m_freeWords > 0 ? m_freeWords : 1]())
    {
    }
    ~Pool()
    {
        // Last constructed first, as an array is destroyed.
        for (uint32_t i = m_constructed.load(std::memory_order_acquire); i-- > 0;)
            m_objects[i].~T();
        ::operator delete(m_storage);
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
        {
            (new (&m_objects[constructed]) T())->SetPooled();
            MarkFree(constructed);
        }
        m_constructed.store(end, std::memory_order_release);
    }

    // The index of an object of this pool, or false when it is not one.
    bool IndexOf(const KyFlashObject* object, uint32_t& index) const
    {
        const auto* address = reinterpret_cast<const unsigned char*>(object);
        const auto* begin = reinterpret_cast<const unsigned char*>(m_objects);
        if (address < begin || address >= begin + sizeof(T) * size_t(m_count))
            return false;
        index = uint32_t(size_t(address - begin) / sizeof(T));
        return true;
    }
    void MarkFree(uint32_t index)
    {
        m_free[index / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
    }
    // Takes a free object marked in the free bits, searching on from the
    // last claim and round through the first `constructed` objects (the ones
    // made when the claim began); null when none of them is marked.
    T* ClaimMarked(const uint32_t constructed)
    {
        const uint32_t words = (constructed + 63) / 64;
        if (words == 0)
            return nullptr;
        uint32_t word = m_searchIndex.load(std::memory_order_relaxed) / 64;
        if (word >= words)
            word = 0;
        for (uint32_t visited = 0; visited <= words; ++visited, word = word + 1 >= words ? 0 : word + 1)
        {
            uint64_t bits = m_free[word].load(std::memory_order_acquire);
            while (bits != 0)
            {
                const uint32_t bit = uint32_t(__builtin_ctzll(bits));
                const uint64_t mask = uint64_t(1) << bit;
                bits &= ~mask;
                const uint32_t index = word * 64 + bit;
                if (index >= constructed)
                    break;  // being made now: marked before the count of made objects moves past it
                if ((m_free[word].fetch_and(~mask, std::memory_order_acq_rel) & mask) == 0)
                    continue;  // another claim took the mark first
                // A marked object is free unless something took a reference to
                // it without claiming it; its release marks it again.
                if (m_objects[index].TryClaim())
                {
                    m_searchIndex.store(index + 1, std::memory_order_relaxed);
                    return &m_objects[index];
                }
            }
        }
        return nullptr;
    }

    void* const m_storage;
    T* const m_objects;
    const uint32_t m_count;
    // One bit per object, set while it is free (made and not claimed): a
    // claim finds a free object among thousands in use by reading words.
    const uint32_t m_freeWords;
    std::unique_ptr<std::atomic<uint64_t>[]> m_free;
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
    // Objects released from here on go with their pools.
    KyFlashObjectAllocator* self = this;
    s_returnTarget.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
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
    s_returnTarget.store(this, std::memory_order_release);
}

void KyFlashObjectAllocator::Returned(KyFlashObject* object)
{
    uint32_t index = 0;
    if (m_movieClips->IndexOf(object, index))
        m_movieClips->MarkFree(index);
    else if (m_graphics->IndexOf(object, index))
        m_graphics->MarkFree(index);
    else if (m_colorTransforms->IndexOf(object, index))
        m_colorTransforms->MarkFree(index);
    else if (m_bitmaps->IndexOf(object, index))
        m_bitmaps->MarkFree(index);
    else if (m_plainObjects->IndexOf(object, index))
        m_plainObjects->MarkFree(index);
}

void KyFlashObjectReturnedToPool(KyFlashObject* object)
{
    if (KyFlashObjectAllocator* pools = s_returnTarget.load(std::memory_order_acquire))
        pools->Returned(object);
}

template <class T>
T* KyFlashObjectAllocator::Claim(Pool<T>& pool, const char* what)
{
    const uint32_t count = pool.m_count;
    if (count == 0)
        return nullptr;
    // Objects already made are taken first; the next chunk is made only when
    // none of them is free, so that clips coming and going reuse the made
    // part. (Taking the next object after the last claim whether made or
    // not made a new chunk about every thousand claims, until the whole pool
    // had been made and its pages touched.)
    // The pool counts as full only when the search itself covered every
    // object: while one claim searches the objects made so far, another may
    // make the rest, and the first then reads a fully made pool it never
    // searched (it comes round again and searches them).
    for (;;)
    {
        const uint32_t constructed = pool.Constructed();
        if (T* object = pool.ClaimMarked(constructed))
        {
            pool.m_reportedFull.store(false, std::memory_order_relaxed);
            return object;
        }
        if (constructed == count)
            break;
        // Makes the next chunk, or nothing when another claim made it meanwhile.
        pool.ConstructThrough(constructed);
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
