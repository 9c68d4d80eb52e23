#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"

// The gesture manager. Placeholder: counts the forwarded mouse-button events; recognises nothing yet.
class KyGestureMgr : public KySingleton<KyGestureMgr>
{
public:
    void Update(float) {}
    void OnMouseButton(uint32_t message, uint32_t buttons, float x, float y) { (void)message; (void)buttons; (void)x; (void)y; ++m_forwardedEvents; }
    uint32_t GetForwardedEventCount() const { return m_forwardedEvents; }

private:
    uint32_t m_forwardedEvents = 0;
};
