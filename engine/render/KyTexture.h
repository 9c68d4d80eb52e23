#pragma once

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyCoreObject.h"

// The platform-independent texture. Placeholder: only its resource name; size, pixels and the device texture come with the renderer.
class KyTexture : public KyCoreObject
{
public:
    KyTexture() = default;
    explicit KyTexture(const char* name) { m_name = name; }

    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name; }

private:
    KyStringFixed<64> m_name;
};
