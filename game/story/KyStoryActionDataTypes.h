#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"

// The request records story actions pass by pointer to the story action manager.
namespace KyStoryActionDataTypes
{
// "InstallStoryActionTriggerListener": max time below 0 installs a listener
// without time limit.
struct InstallStoryActionTriggerListenerData
{
    KyEntityHandle triggerEntity;
    KyEntityHandle actionEntity;
    KyStringFixed<64> action;
    float maxTime = -1.0f;
    uint8_t enableActionEntity = 0;
    uint8_t onlyPlayers = 0;
};

// "UninstallStoryActionTriggerListener".
struct UninstallStoryActionTriggerListenerData
{
    KyEntityHandle triggerEntity;
    KyEntityHandle actionEntity;
    KyStringFixed<64> action;
};

// "RegisterStoryActionSoundInstance": the null entity handle for a sound
// played through the audio manager.
struct RegisterStoryActionSoundInstanceData
{
    KyStringFixed<64> instanceName;
    KySoundPlayHandle sound;
    KyEntityHandle entity;
};
}  // namespace KyStoryActionDataTypes
