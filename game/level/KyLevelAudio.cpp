/*
 * Passes the level's music and ambient sound calls on to the soundtrack manager, the audio manager
 * and the audio library, testing the needed pointer on each call. Playlist calls go to the first,
 * playback, stopping and parameters to the second, and picking a sound in a bank to the third. A
 * sound started by PlayManagedSound is known to the caller only by its slot and serial, which
 * later calls turn back into the audio manager's own handle.
 */
#include "game/level/KyLevelAudio.h"

#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"

namespace
{
// The reverse of the copy at the end of PlayManagedSound; both numbers pass unchanged, so a kept
// handle still names the same sound.
KySoundPlayHandle LevelAudioToPlayHandle(const IKyLevelAudio::Handle& handle)
{
    KySoundPlayHandle play;
    play.m_slot = handle.slot;
    play.m_serial = handle.serial;
    return play;
}
}  // namespace

void KyLevelAudio::SetGameplayPlaylist(const char* name)
{
    if (m_soundTrack != nullptr)
        m_soundTrack->SetGameplayPlaylist(name);
}

void KyLevelAudio::SetPlaylistBossIndex(int32_t index)
{
    if (m_soundTrack != nullptr)
        m_soundTrack->SetBossIndex(index);
}

bool KyLevelAudio::IsGameplayMusicPlaying() const
{
    return m_soundTrack != nullptr && m_soundTrack->IsGameplayMusicPlaying();
}

void KyLevelAudio::PlayGameplayMusic()
{
    if (m_soundTrack != nullptr)
        m_soundTrack->PlayGameplayMusic();
}

const char* KyLevelAudio::GetCurrentSongName() const
{
    // Without a manager the name is an empty string, not null, unlike PickSoundInBank, whose
    // callers must expect null.
    return m_soundTrack != nullptr ? m_soundTrack->GetCurrentName() : "";
}

void KyLevelAudio::AdvanceGameplayPlaylist(const char* name)
{
    // One test covers both a missing manager and a name that no playlist has.
    if (KySoundTrackGameplay* playlist = m_soundTrack != nullptr ? m_soundTrack->FindGameplayPlaylist(name) : nullptr)
        playlist->NextTrack();
}

void KyLevelAudio::StopAllMusic(float fade)
{
    if (m_audio != nullptr)
        m_audio->StopAllMusic(fade);
}

void KyLevelAudio::SetMusicParameter(const char* name, float value)
{
    if (m_audio != nullptr)
        m_audio->SetMusicParameter(name, value, true);
}

const char* KyLevelAudio::PickSoundInBank(const char* bank)
{
    return m_library != nullptr ? m_library->PickSoundInBank(bank) : nullptr;
}

IKyLevelAudio::Handle KyLevelAudio::PlayManagedSound(const char* sound)
{
    if (m_audio == nullptr)
        return Handle();
    KySoundParams params;
    params.m_managed = true;
    const KySoundPlayHandle play = m_audio->PlaySnd(sound, &params);
    return Handle{play.m_slot, play.m_serial};
}

bool KyLevelAudio::IsSoundPlaying(const Handle& handle) const
{
    return m_audio != nullptr && m_audio->IsSoundPlaying(LevelAudioToPlayHandle(handle));
}

void KyLevelAudio::StopSound(const Handle& handle)
{
    if (m_audio != nullptr)
        m_audio->StopSound(LevelAudioToPlayHandle(handle));
}

bool KyLevelAudio::SetSoundParameter(const Handle& handle, const char* name, float value)
{
    // False means either that there is no audio manager or that it refused the parameter.
    return m_audio != nullptr && m_audio->SetSoundParameter(LevelAudioToPlayHandle(handle), name, value);
}
