/*
 * Lets the level reach three engine audio objects through IKyLevelAudio alone, with HasSoundTrack
 * and HasAmbientAudio telling it beforehand which group of calls can have an effect.
 */
#pragma once

#include "game/level/IKyLevelAudio.h"

class KyAudioLibrary;
class KyAudioManager;
class KySoundTrackManager;

// The level's audio side over the game's audio manager, audio library and
// soundtrack manager; each may be null, and what needs it then does nothing.
class KyLevelAudio final : public IKyLevelAudio
{
public:
    KyLevelAudio(KyAudioManager* audio, KyAudioLibrary* library, KySoundTrackManager* soundTrack)
        : m_audio(audio), m_library(library), m_soundTrack(soundTrack)
    {
    }

    bool HasSoundTrack() const override { return m_soundTrack != nullptr; }
    void SetGameplayPlaylist(const char* name) override;
    void SetPlaylistBossIndex(int32_t index) override;
    bool IsGameplayMusicPlaying() const override;
    void PlayGameplayMusic() override;
    const char* GetCurrentSongName() const override;
    void AdvanceGameplayPlaylist(const char* name) override;
    void StopAllMusic(float fade) override;
    void SetMusicParameter(const char* name, float value) override;

    // Ambient sound takes both objects: the library picks a sound from a bank and the audio
    // manager plays it. With only the library, a sound could be picked but PlayManagedSound would
    // return a default handle.
    bool HasAmbientAudio() const override { return m_audio != nullptr && m_library != nullptr; }
    const char* PickSoundInBank(const char* bank) override;
    Handle PlayManagedSound(const char* sound) override;
    bool IsSoundPlaying(const Handle& handle) const override;
    void StopSound(const Handle& handle) override;
    bool SetSoundParameter(const Handle& handle, const char* name, float value) override;

private:
    // Set once by the constructor and not owned, so the three objects must outlive this one.
    KyAudioManager* m_audio;
    KyAudioLibrary* m_library;
    KySoundTrackManager* m_soundTrack;
};
