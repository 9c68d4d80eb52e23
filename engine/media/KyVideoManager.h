#pragma once

#include "engine/core/KySingleton.h"

// The video manager. Placeholder: no video output is opened yet.
class KyVideoManager : public KySingleton<KyVideoManager>
{
public:
    void OpenPlatformVideo(void* audioOutput) { (void)audioOutput; m_opened = true; }
    bool IsOpened() const { return m_opened; }
    void Update(float) {}
    void PauseWindowFocus(bool mute) { m_focusMuted = mute; }

private:
    bool m_opened = false;
    bool m_focusMuted = false;
};
