#pragma once

#include "engine/render/KyDisplayNodeObject.h"

// The exit-vote countdown item of the player setup menus: a time that counts
// down on the node's own tick. Placeholder: it draws no clip or digits yet.
class KyPlayerSetupTimerMenuItem : public KyDisplayNodeObject
{
public:
    // Starts the countdown (a time of 0 or less expires at once).
    void SetTime(float seconds)
    {
        m_remaining = seconds > 0.0f ? seconds : 0.0f;
        m_active = true;
    }
    bool IsActive() const { return m_active; }
    float GetRemainingTime() const { return m_remaining; }
    bool IsExpired() const { return m_active && m_remaining <= 0.0f; }
    void Tick(float dt) override
    {
        KyDisplayNodeObject::Tick(dt);
        if (m_active && m_remaining > 0.0f)
            m_remaining = m_remaining > dt ? m_remaining - dt : 0.0f;
    }

private:
    float m_remaining = 0.0f;
    bool m_active = false;
};
