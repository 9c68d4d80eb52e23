#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"

// The input device manager. Placeholder: finds no devices yet; counts the end-of-tick calls.
class PlatformInputDeviceManager : public KySingleton<PlatformInputDeviceManager>
{
public:
    void Update(float) {}
    void EndTick() { ++m_endTickCount; }
    void DrawOverlays(class KyRenderer* renderer, class KyRenderContext* context) { (void)renderer; (void)context; }
    uint64_t GetEndTickCount() const { return m_endTickCount; }

private:
    uint64_t m_endTickCount = 0;
};
