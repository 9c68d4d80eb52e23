#pragma once

#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/resource/KyResourceManager.h"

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
// A fresh headless audio manager with the shipped sounds: the resources of
// data/, the event banks, the sounds and their banks, as the game loads them.
inline KyAudioManager* StartShippedAudio()
{
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyAudioManager* audio = StartHeadlessAudio();
    KyAudioLibrary* library = KyAudioLibrary::GetInstance();
    library->LoadHighLevelSounds("design\\audio\\highlevelsounds.xml");
    library->LoadFromFile("design\\audio\\audio.xml");
    library->LoadBanks("design\\audio\\soundbank.xml");
    return audio;
}
inline void StopShippedAudio()
{
    KyAudioLibrary::DestroyInstance();
    StopAudio();
    KyResourceManager::DestroyInstance();
}
}  // namespace KyLevelAudioTest
