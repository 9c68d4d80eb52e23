#include "engine/core/KyRumbleChannel.h"

void KyRumbleChannel::Play(const KyRumbleTrack* track)
{
    // A track without a whole segment has nothing to play; walking it would
    // read past its keys.
    const bool playable = track != nullptr && track->m_keys != nullptr && track->m_keyCount >= 2;
    m_track = playable ? track : nullptr;
    m_keyIndex = 0;
    m_time = -1.0f;
}

void KyRumbleChannel::Stop()
{
    m_track = nullptr;
    Silence();
}

void KyRumbleChannel::Silence()
{
    for (float& motor : m_motors)
        motor = 0.0f;
}

void KyRumbleChannel::Update(float dt)
{
    if (m_track == nullptr)
    {
        Silence();
        return;
    }

    if (m_time < 0.0f)
        m_time = 0.0f;
    else
        m_time += dt;

    const KyRumbleKey* keys = m_track->m_keys;
    const uint32_t count = m_track->m_keyCount;
    while (m_keyIndex + 1 < count)
    {
        const float duration = keys[m_keyIndex + 1].m_time - keys[m_keyIndex].m_time;
        if (m_time < duration)
            break;
        m_time -= duration;
        ++m_keyIndex;
    }

    if (m_keyIndex + 1 < count)
    {
        // The loop only stops inside a segment when time < duration, so the
        // duration is positive here.
        const KyRumbleKey& from = keys[m_keyIndex];
        const KyRumbleKey& to = keys[m_keyIndex + 1];
        const float t = m_time / (to.m_time - from.m_time);
        for (int32_t i = 0; i < kMotorCount; ++i)
            m_motors[i] = from.m_motors[i] + (to.m_motors[i] - from.m_motors[i]) * t;
        return;
    }

    m_track = nullptr;
    Silence();
}
