#pragma once

// The audio helpers the game's components call, without the sound library's
// containers (defined with the sound library, engine/media/KyAudioLibrary.cpp,
// and the menus' sound helpers, engine/ui/KyMenuUtils.cpp).
#include "engine/media/KySoundTypes.h"

namespace KyAudioUtils
{
// Plays a random sound of the bank; the empty handle when there is none.
KySoundPlayHandle PlaySoundByName(const char* bankName);
// Sets a music parameter on the audio manager; false without one.
bool SetMusicParameter(const char* name, float value, bool remember);
// The audio manager's operations for the game's components, each doing
// nothing (empty handle, false) while no audio manager exists.
bool HasAudioManager();
KySoundPlayHandle PlaySound(const char* key, const KySoundParams& params);
// Stops the sound at once unless the handle is unset (defined with the
// menus' sound helpers, engine/ui/KyMenuUtils.cpp).
void StopSoundHandle(const KySoundPlayHandle& handle);
bool IsSoundPlaying(const KySoundPlayHandle& handle);
void SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan);
}  // namespace KyAudioUtils
