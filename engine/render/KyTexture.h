#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyCoreObject.h"

// The platform-independent base of every texture: a shared engine object that
// records the texture's size, pixel format, sampling filter, load state and
// resource name. The device texture class derives from it; the texture loader
// fills size, name and load state; the render context reads the filter when
// it binds the texture.
class KyTexture : public KyCoreObject
{
public:
    // Pixel format codes: 1 is 32-bit RGBA; the device maps 1, 3 and 7-11 to
    // formats of its own and everything else to 24-bit RGB.
    static constexpr uint32_t kFormatRGBA8 = 1;
    // Filters: point sampling; every other value samples linearly.
    static constexpr uint32_t kFilterPoint = 1;
    static constexpr uint32_t kFilterLinear = 2;

    KyTexture() : KyTexture(0, 0) {}
    KyTexture(uint32_t width, uint32_t height);
    // An empty texture that already knows its resource name.
    explicit KyTexture(const char* name) : KyTexture(0, 0) { m_name = name; }
    ~KyTexture() override;

    KyTexture(const KyTexture&) = delete;
    KyTexture& operator=(const KyTexture&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The device's format for this texture; 0 without a device.
    virtual uint32_t GetPlatformFormat() const { return 0; }
    // Called by the loader after it replaced the image; nothing to do here.
    virtual void OnImageChanged() {}

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    void SetSize(uint32_t width, uint32_t height)
    {
        m_width = width;
        m_height = height;
    }
    uint32_t GetFormat() const { return m_format; }
    void SetFormat(uint32_t format) { m_format = format; }
    uint32_t GetFilter() const { return m_filter; }
    void SetFilter(uint32_t filter) { m_filter = filter; }

    // A pixel block the texture owns and frees (allocated with new uint8_t[]);
    // a new block replaces and frees the old one.
    uint8_t* GetPixels() const { return m_pixels; }
    void SetPixels(uint8_t* pixels);

    // 1 once the image is available; 0 while the loader (re)loads it.
    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire) != 0; }
    void SetLoaded(bool loaded) { m_loaded.store(loaded ? 1 : 0, std::memory_order_release); }

    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name; }

protected:
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_format = kFormatRGBA8;
    uint8_t* m_pixels = nullptr;
    uint32_t m_filter = kFilterLinear;
    uint32_t m_reserved = 0;
    std::atomic<int32_t> m_loaded{0};
    KyStringFixed<64> m_name;
};
