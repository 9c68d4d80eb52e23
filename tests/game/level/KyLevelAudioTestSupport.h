#pragma once

#include "engine/media/KyAudioManager.h"

// A fresh headless audio manager (mixer without a device) for the level's
// sound tests, whatever an earlier test left behind.
namespace KyLevelAudioTest
{
inline KyAudioManager* StartHeadlessAudio()
{
    KyAudioManager::DestroyInstance();
    KyAudioManager* audio = KyAudioManager::GetInstance();
    return audio->Initialize(false) ? audio : nullptr;
}
inline void UpdateAudio(float dt)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->Update(dt);
}
inline void RegisterSound(const char* key, const char* file)
{
    KyAudioManager::GetInstance()->RegisterSound(key, file, 0, false, false, false, false);
}
inline void StopAudio() { KyAudioManager::DestroyInstance(); }
}  // namespace KyLevelAudioTest
