#pragma once

// Private to the kill-wave objective's source files: its message names and
// the two ways it sends them.
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyKillWaveLocal
{
constexpr uint32_t kWaveMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kWaveMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kWaveMsgDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kWaveMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kWaveMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kWaveMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kWaveMsgAddEntity = KyHash::Compute("AddEntityToObjective");
constexpr uint32_t kWaveMsgSpawnReport = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kWaveMsgDespawned = KyHash::Compute("EnemyDespawned");
constexpr uint32_t kWaveMsgNumEnemies = KyHash::Compute("CalculateSpawnRuleNumEnemies");
constexpr uint32_t kWaveMsgClearBank = KyHash::Compute("ClearBonusLevelBank");
constexpr uint32_t kWaveMsgSlotAmount = KyHash::Compute("GetKillWaveSlotAmountForSpawnRuleEnemyCategory");
constexpr uint32_t kWaveMsgMaxBank = KyHash::Compute("SetBonusLevelMaxBankValue");
constexpr uint32_t kWaveMsgTriggerRule = KyHash::Compute("RequestTriggerEnemySpawnRule");
constexpr uint32_t kWaveMsgTimerRule = KyHash::Compute("RequestTriggerSpawnRuleTimer");
constexpr uint32_t kWaveMsgRemoveInstance = KyHash::Compute("RemoveSpawnRuleInstance");
constexpr uint32_t kWaveMsgSpawnCategory = KyHash::Compute("RequestSpawnEnemyCategory");
constexpr uint32_t kWaveMsgBankProgress = KyHash::Compute("AddBonusLevelBankedProgress");
constexpr uint32_t kWaveMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kWaveMsgIsAi = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kWaveMsgWaveSlots = KyHash::Compute("GetKillWaveSlotsTaken");
constexpr uint32_t kWaveMsgSlots = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t kWaveMsgEnemyName = KyHash::Compute("GetEnemyName");
constexpr uint32_t kWaveMsgSafeDestination = KyHash::Compute("RequestFlagForExtractionBeamSafeDestination");
constexpr uint32_t kWaveMsgAllowRetreat = KyHash::Compute("SetAllowedToRetreat");
constexpr uint32_t kWaveMsgRecycle = KyHash::Compute("EnableRecycleOnDespawn");
constexpr uint32_t kWaveMsgMemento = KyHash::Compute("EnableCreateMemento");
constexpr uint32_t kWaveMsgRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kWaveMsgSetTarget = KyHash::Compute("RequestSetEntityTarget");
constexpr uint32_t kWaveMsgInaccessible = KyHash::Compute("RequestSetInaccessibleTarget");
constexpr uint32_t kWaveMsgWait = KyHash::Compute("RequestWait");
constexpr uint32_t kWaveMsgEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t kWaveMsgClearTarget = KyHash::Compute("ClearObjectiveTarget");
constexpr uint32_t kWaveMsgDefaultPalette = KyHash::Compute("SetDefaultPaletteForCurrentGroup");
constexpr uint32_t kWaveMsgOverrideTimer = KyHash::Compute("OverrideObjectiveTimer");
// The running objective manager's enemy slot requirement factor; 1 without a manager.
float EnemySlotRequirement();

constexpr int32_t kWaveEndRemove = 1;
constexpr int32_t kWaveEndRetreat = 2;

template <class T>
void WaveToSubscribers(uint32_t id, const T& argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(argument);
        entities->SendMsgToSubscribers(message);
    }
}

template <class T>
void WaveToEntity(const KyEntityHandle& target, uint32_t id, const T& argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument(argument);
        entities->SendMsg(target, message);
    }
}
}  // namespace KyKillWaveLocal
