#pragma once

#include <cstdint>

class KyRenderContext;
class KyRenderer;

// A filter of a placed clip: passes of shaders around the clip's drawing.
class KyFlashFilter
{
public:
    virtual ~KyFlashFilter() = default;
    virtual uint32_t GetShaderCount() const = 0;
    virtual uint32_t GetShader(uint32_t index) const = 0;
    virtual void BeginPass(KyRenderer* renderer, KyRenderContext* context, uint32_t index) = 0;
    virtual void EndPass(KyRenderer* renderer, KyRenderContext* context, uint32_t index) = 0;
};

// Makes filters from the filter lists of placements; one process-wide factory
// is installed by the game.
class KyFlashFilterFactory
{
public:
    virtual ~KyFlashFilterFactory() = default;
    // A filter of the type from the bytes (at most size of them), or null;
    // consumed reports how many bytes it read.
    virtual KyFlashFilter* CreateFilter(uint32_t type, const uint8_t* bytes, uint32_t size, uint32_t& consumed) = 0;

    static void Install(KyFlashFilterFactory* factory) { s_factory = factory; }
    static KyFlashFilterFactory* Get() { return s_factory; }

private:
    static inline KyFlashFilterFactory* s_factory = nullptr;
};

// The engine's factory: no filters, nothing consumed.
class KyFlashEngineFilterFactory final : public KyFlashFilterFactory
{
public:
    KyFlashFilter* CreateFilter(uint32_t, const uint8_t*, uint32_t, uint32_t& consumed) override
    {
        consumed = 0;
        return nullptr;
    }
};
