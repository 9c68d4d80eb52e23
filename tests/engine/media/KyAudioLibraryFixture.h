#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/audio/PlatformMixer.h"

// The mixer's count of playing sounds; -1 without an audio manager.
inline int32_t KyPlayingSoundCount()
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr ? audio->GetPlatformAudio()->GetMixer()->GetPlayingCount() : -1;
}

// Ends the audio library and the audio manager (in that order).
inline void KyStopAudio()
{
    KyAudioLibrary::DestroyInstance();
    KyAudioManager::DestroyInstance();
}

// The audio manager started on a scanned data folder, with the three audio
// design files of that folder read into the audio library.
class KyAudioLibraryFixture : public ::testing::Test
{
protected:
    void StartAudio(const char* folder)
    {
        KyResourceManager::GetInstance()->ScanForResources(folder, folder, 0);
        m_audio = KyAudioManager::GetInstance();
        ASSERT_TRUE(m_audio->Initialize(false));
        m_library = KyAudioLibrary::GetInstance();
        m_library->LoadHighLevelSounds("design\\audio\\highlevelsounds.xml");
        m_library->LoadFromFile("design\\audio\\audio.xml");
        m_library->LoadBanks("design\\audio\\soundbank.xml");
    }
    void TearDown() override
    {
        KyStopAudio();
        KyResourceManager::DestroyInstance();
    }
    // Mixes some frames and updates the manager (stopped sounds give their slots back).
    void Run(int32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        m_audio->GetPlatformAudio()->GetMixer()->Mix(out.data(), frames);
        m_audio->Update(0.016f);
    }

    KyAudioManager* m_audio = nullptr;
    KyAudioLibrary* m_library = nullptr;
};
