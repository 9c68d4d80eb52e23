#pragma once

#include <cstdint>

// What the level asks of the audio side: the soundtrack manager's gameplay
// playlists, the music parameters and the looping ambient sound. The game
// gives the level KyLevelAudio (over the audio manager, the audio library and
// the soundtrack manager); tests record the calls with a fake.
class IKyLevelAudio
{
public:
    // A playing sound; {-1, -1} for none.
    struct Handle
    {
        int32_t slot = -1;
        int32_t serial = -1;
        bool IsNone() const { return slot == -1 && serial == -1; }
    };

    virtual ~IKyLevelAudio() = default;

    // --- Soundtrack (false from HasSoundTrack: the calls do nothing) ----
    virtual bool HasSoundTrack() const = 0;
    virtual void SetGameplayPlaylist(const char* name) = 0;
    // The boss index of the current gameplay playlist (boss soundtrack mode).
    virtual void SetPlaylistBossIndex(int32_t index) = 0;
    virtual bool IsGameplayMusicPlaying() const = 0;
    virtual void PlayGameplayMusic() = 0;
    // The song the gameplay playlist plays now; "" for none.
    virtual const char* GetCurrentSongName() const = 0;
    // Moves the gameplay playlist of that name to its next song (back to the
    // first after the last); nothing for an unknown playlist.
    virtual void AdvanceGameplayPlaylist(const char* name) = 0;
    virtual void StopAllMusic(float fade) = 0;
    virtual void SetMusicParameter(const char* name, float value) = 0;

    // --- Ambient sound (false from HasAmbientAudio: nothing plays) -------
    virtual bool HasAmbientAudio() const = 0;
    // One sound of the bank; null for none.
    virtual const char* PickSoundInBank(const char* bank) = 0;
    // Plays a sound that the audio manager keeps among its managed sounds.
    virtual Handle PlayManagedSound(const char* sound) = 0;
    virtual bool IsSoundPlaying(const Handle& handle) const = 0;
    virtual void StopSound(const Handle& handle) = 0;
    // False when the sound refused the parameter.
    virtual bool SetSoundParameter(const Handle& handle, const char* name, float value) = 0;
};
