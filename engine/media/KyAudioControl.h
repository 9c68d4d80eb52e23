#pragma once

#include "engine/media/KySoundTypes.h"

// The audio manager's controls of one playing sound, for gameplay code that
// should not pull in the whole manager. Each does nothing (false) without an
// audio manager.
namespace KyAudioControl
{
bool HasAudio();
bool IsSoundPlaying(const KySoundPlayHandle& handle);
void StopSound(const KySoundPlayHandle& handle);
bool SetSoundParameter(const KySoundPlayHandle& handle, const char* name, float value);
bool KeyOffSound(const KySoundPlayHandle& handle);
// Releases the sustain point of the music in both music slots.
bool KeyOffMusic();
// Stops every sound at once and the music over the fade (seconds).
void StopAllSoundsAndMusic(float musicFade);
}  // namespace KyAudioControl
