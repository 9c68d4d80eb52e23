#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KySingleton.h"

class KyFlashBitmap;
class KyFlashCharacter;
class KyFlashCXform;
class KyFlashCXformA;
class KyFlashObject;
class KyFlashRenderableGraphic;
class KyFlashRenderableMovieClip;

// The fixed pools every runtime animation object is taken from. Nothing is
// allocated while clips play: an object is claimed by changing its reference
// count from 0 to 1 with one compare-and-exchange, and goes back when its last
// reference is dropped. A pool with no free object after one full round gives
// null (never an object in use) and logs once per exhaustion.
class KyFlashObjectAllocator : public KySingleton<KyFlashObjectAllocator>
{
public:
    static constexpr uint32_t kMovieClipCount = 150000;
    static constexpr uint32_t kGraphicCount = 100000;
    static constexpr uint32_t kColorTransformCount = 100000;
    static constexpr uint32_t kBitmapCount = 100;
    static constexpr uint32_t kPlainObjectCount = 200;

    struct Sizes
    {
        uint32_t m_movieClips = kMovieClipCount;
        uint32_t m_graphics = kGraphicCount;
        uint32_t m_colorTransforms = kColorTransformCount;
        uint32_t m_bitmaps = kBitmapCount;
        uint32_t m_plainObjects = kPlainObjectCount;
    };

    using ShutdownCallback = void (*)(void* argument);
    using GraphicVisitor = bool (*)(KyFlashRenderableGraphic* graphic, void* user);

    KyFlashObjectAllocator();
    ~KyFlashObjectAllocator();

    // Creates the pools (the game's sizes unless told otherwise); again, it
    // does nothing.
    void Init();
    void Init(const Sizes& sizes);
    bool IsInitialized() const { return m_initialized; }
    // The bytes pools of these sizes reserve (their objects are made on first use).
    static size_t GetReservedBytes(const Sizes& sizes);
    const Sizes& GetSizes() const { return m_sizes; }

    KyFlashRenderableMovieClip* AcquireMovieClip(const uint8_t* timeline, uint32_t size);
    KyFlashRenderableGraphic* AcquireGraphic();
    KyFlashCXform* AcquireColorTransform(KyFlashCharacter* owner);
    KyFlashBitmap* AcquireBitmap();
    void ForEachGraphic(GraphicVisitor visitor, void* user);

    // Called by the destructor before the pools go, the second with the first as its argument.
    void SetShutdownCallbacks(ShutdownCallback first, ShutdownCallback second);

    // Marks a pooled object free again once its count went to 0 (through
    // KyFlashObjectReturnedToPool).
    void Returned(KyFlashObject* object);

    // Objects claimed now (tests and statistics).
    uint32_t CountUsedMovieClips() const;
    uint32_t CountUsedGraphics() const;
    uint32_t CountUsedColorTransforms() const;

private:
    template <class T>
    struct Pool;
    template <class T>
    T* Claim(Pool<T>& pool, const char* what);

    bool m_initialized = false;
    Sizes m_sizes;
    std::unique_ptr<Pool<KyFlashRenderableMovieClip>> m_movieClips;
    std::unique_ptr<Pool<KyFlashRenderableGraphic>> m_graphics;
    std::unique_ptr<Pool<KyFlashCXformA>> m_colorTransforms;
    std::unique_ptr<Pool<KyFlashBitmap>> m_bitmaps;
    std::unique_ptr<Pool<KyFlashObject>> m_plainObjects;
    std::atomic<uint32_t> m_instanceSerial{0};
    ShutdownCallback m_firstCallback = nullptr;
    ShutdownCallback m_secondCallback = nullptr;
};
