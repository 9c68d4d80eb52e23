#pragma once

// Private to the kill-wave and kill-enemy-group objectives' source files:
// their message names, the two ways they send them and the checked snapshot
// reads they share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/objective/KyGameObjectiveInstance.h"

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
// How many enemies the director's rule brings ("CalculateSpawnRuleNumEnemies");
// -1 without an answer.
inline int32_t RuleEnemyCount(const KyStringFixed<64>& rule)
{
    KyEntityMessage message(kWaveMsgNumEnemies);
    message.SetArgument(rule);
    message.SetResult<int32_t>(-1);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
    return message.GetResult<int32_t>();
}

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

using KyDefendObjectiveKinds::CheckedRead32;
using KyDefendObjectiveKinds::CheckedRead8;

// Seconds x 256 in 32 bits, so that a timer of any length travels whole.
inline void WriteLongTime(KyOutputStream& stream, float seconds)
{
    const double scaled = std::isnan(seconds) ? 0.0 : std::trunc(double(seconds) * 256.0);
    stream.WriteU32(uint32_t(int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0))));
}

inline float LongTimeFromBits(uint32_t bits) { return float(int32_t(bits)) / 256.0f; }

// The enemy list as a snapshot names it: resized to the received ids; an
// entry whose id changed takes the entity when it resolves (an empty entry
// only once the local kill grace is over), else it is emptied. onTaken(entity,
// wasUnknown) runs for each entity taken; wasUnknown when the entry had no id.
template <class OnTaken>
void ApplyReplicatedHandles(std::vector<KyEntityHandle>& list, const std::vector<int32_t>& ids, bool graceOver,
                            OnTaken onTaken)
{
    list.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        KyEntityHandle& entry = list[i];
        if (entry.GetNetworkId() == ids[i])
            continue;
        KyEntity* entity = KyEntityHandle::FromNetworkId(ids[i]).Get();
        if (entity == nullptr)
        {
            entry = KyEntityHandle();
            continue;
        }
        if (entry.IsNull() && !graceOver)
            continue;
        const bool wasUnknown = entry.GetNetworkId() == -1;
        entry = entity->GetHandle();
        onTaken(entity, wasUnknown);
    }
}

// Where the enemies spawn and where their target stands.
struct SpawnAndTargetBands
{
    float minObject = 0.0f;
    float maxObject = 0.0f;
    float highPoiPercent = 100.0f;
    float minTarget = 0.0f;
    float maxTarget = 0.0f;
    bool inaccessible = false;
};
// The two interest points, the spawn point first ((0, 0) without an object
// band; on the highest point near it when the POI draw allows), then the
// target point on the ground (10 units away for an unreachable target); none
// without the level range or the camera (logged under the function's name).
void PlaceSpawnAndTarget(const char* function, std::vector<KyInterestPoint>& points, const SpawnAndTargetBands& bands);
}  // namespace KyKillWaveLocal
