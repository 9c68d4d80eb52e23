#pragma once

#include "engine/core/KyStringFixed.h"
#include "engine/media/KySoundTypes.h"

// Sounds that all hazards of a level share: the hazard manager keeps one
// playing sound per name with a use count.
namespace KyHazardMessage
{
struct tGlobalHazardSoundInfo
{
    KyStringFixed<64> soundName;
    bool start = false;  // false stops
};

// The shared sound's play handle (both words -1 when nothing plays); nothing
// is sent for an empty name or without an entity manager.
KySoundPlayHandle TriggerGlobalSound(const char* soundName, bool start);
}  // namespace KyHazardMessage
