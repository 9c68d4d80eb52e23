#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"

class KyEntityHandle;
class KyEntityMessage;

// The sounds an entity plays through its sound emitter and character sounds
// components. Every sender takes the sending entity first and the target
// second (the own-entity flag is set when both name the same slot), delivers
// at once, and does nothing for an empty target handle or without an entity
// manager.
namespace KySoundMessage
{
struct tSoundInfo
{
    KyStringFixed<64> name;
    uint8_t fromLibrary = 0;  // look the name up in the audio library
    uint8_t playOption = 0;   // the audio manager keeps the placed sound
    uint8_t tracked = 0;      // the emitter keeps it among its looping sounds
};

// The out handle is the emitter's answer, or (-1, -1) when the sound did not
// start, nobody answered or the name is empty (then nothing is sent).
void RequestPlaySound(KySoundPlayHandle& playHandle, const KyEntityHandle& sender, const KyEntityHandle& target,
                      const char* name, bool fromLibrary, bool playOption, bool tracked);
// Not sent for a handle that names no sound.
void RequestStopSound(const KyEntityHandle& sender, const KyEntityHandle& target, const KySoundPlayHandle& playHandle);
bool IsSoundPlaying(const KyEntityHandle& sender, const KyEntityHandle& target, const KySoundPlayHandle& playHandle);
void PlayFacePlantSound(const KyEntityHandle& sender, const KyEntityHandle& target);
void PlayJumpSound(const KyEntityHandle& sender, const KyEntityHandle& target);
void PlayLowHealthSound(const KyEntityHandle& sender, const KyEntityHandle& target);
void PlayScreamSound(const KyEntityHandle& sender, const KyEntityHandle& target);
void PlayRollSound(const KyEntityHandle& sender, const KyEntityHandle& target, bool alternate);
void PlaySoundTag(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t tag, bool play);
// The emitter's answer to "RequestPlaySound".
void SetPlayHandleResult(const KySoundPlayHandle& playHandle, KyEntityMessage& message);
// Readers of a message's first value: the sound handle it points to (copied;
// (-1, -1) for a null pointer) and the sound description it points to.
KySoundPlayHandle GetPlayHandle(const KyEntityMessage& message);
const tSoundInfo* GetSoundInfo(const KyEntityMessage& message);
}  // namespace KySoundMessage
