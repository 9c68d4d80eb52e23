#pragma once

#include "engine/core/KySingleton.h"

// The audio manager. Placeholder: keeps the output device and master volume; no sound is played yet.
class KyAudioManager : public KySingleton<KyAudioManager>
{
public:
    void Initialize() { m_initialised = true; }
    void SetOutputDevice(const char* name) { m_outputDevice = name ? name : ""; }
    // Clamps to [0, 1]; applies only when the value changed.
    void SetMasterVolume(float volume)
    {
        volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
        if (volume != m_masterVolume)
            m_masterVolume = volume;
    }
    float GetMasterVolume() const { return m_masterVolume; }
    void* GetOutputHandle() { return nullptr; }
    void Update(float) {}
    void PauseWindowFocus(bool mute) { m_focusMuted = mute; }
    bool IsFocusMuted() const { return m_focusMuted; }
    bool IsInitialised() const { return m_initialised; }

private:
    bool m_initialised = false;
    bool m_focusMuted = false;
    float m_masterVolume = 1.0f;
    const char* m_outputDevice = "";
};
