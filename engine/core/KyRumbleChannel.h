#pragma once

#include <cstdint>

// One key of a rumble track: the time (seconds from the track's start,
// ascending) and the four motor values at that time.
struct KyRumbleKey
{
    float m_time = 0.0f;
    float m_motors[4] = {};
};

// A rumble effect's curve: keys in ascending time order. The owner keeps the
// keys alive while a channel plays them.
struct KyRumbleTrack
{
    const KyRumbleKey* m_keys = nullptr;
    uint32_t m_keyCount = 0;
};

// The playback state of one rumble channel: walks a track's segments as time
// passes and interpolates the four motor values that the rumble manager sends
// to the device. A track needs two keys to make a segment; one with fewer is
// treated as no track. Game thread only.
class KyRumbleChannel
{
public:
    static constexpr int32_t kMotorCount = 4;

    // Starts the track from its first key; the next Update shows that key's
    // values whatever its dt.
    void Play(const KyRumbleTrack* track);
    // Drops the track and silences the motors.
    void Stop();
    // Advances playback by dt seconds; past the last key the track is dropped
    // and the motors are silenced.
    void Update(float dt);

    bool IsPlaying() const { return m_track != nullptr; }
    const float* GetMotorValues() const { return m_motors; }
    float GetMotorValue(int32_t motor) const { return (motor >= 0 && motor < kMotorCount) ? m_motors[motor] : 0.0f; }

private:
    void Silence();

    const KyRumbleTrack* m_track = nullptr;
    uint32_t m_keyIndex = 0;
    float m_time = -1.0f;
    float m_motors[kMotorCount] = {};
};
