#pragma once

// What the sources of the FBI's vans and the mini mech share: the message ids
// the vans' states and AIs send and answer, the room of the riders' lists, the
// helpers both vans' AIs call, and the headers they read, taken in here once
// rather than by each source. Included only by KyFbiVanComponents*.cpp.
#include "game/actors/fbi/KyFbiVanComponents.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"
#include "engine/core/KyBounds2D.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/data/KySerialize.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "game/data/KyArmoryLookups.h"
#include "game/data/KyGrenadeData.h"

namespace KyFbiVanLocal
{
// The riders of vans, which come and go with the waves: a new van takes the
// room of one gone.
using RiderLists = KySpareVectors<KyEntityHandle, 128>;
constexpr size_t kRiderRoom = 8;

namespace VanMsg
{
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t ControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t SetNonAuthoritativePrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t EnemyRemoved = KyHash::Compute("EnemyRemoved");
constexpr uint32_t InformTriggered = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t SetSpawnParent = KyHash::Compute("SetSpawnParentEntityMessage");
constexpr uint32_t IsSpawningAllowed = KyHash::Compute("AiDirector.IsSpawningAllowed");
constexpr uint32_t TriggerRule = KyHash::Compute("RequestTriggerEnemySpawnRule");
constexpr uint32_t InformSpawnerDeath = KyHash::Compute("InformSpawnerEntityDeath");
constexpr uint32_t DespawnDistance = KyHash::Compute("DespawnDistance");
constexpr uint32_t RotationAngle = KyHash::Compute("RequestRadianRotationAngle");
constexpr uint32_t ZOrderChange = KyHash::Compute("RequestZOrderChange");
constexpr uint32_t Set2DSpeed = KyHash::Compute("Set2DSpeed");
constexpr uint32_t EnableEnemySpawning = KyHash::Compute("EnableEnemySpawning");
constexpr uint32_t SetFacingDirection = KyHash::Compute("SetFacingDirection");
constexpr uint32_t LowerFallGravity = KyHash::Compute("lowerfallgravity");
constexpr uint32_t GetPlayerGroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
}  // namespace VanMsg

// The ids KyFbiVanStateMachineComponent::HandleRiderMessage acts on, in the
// lists of both vans, which pass it their messages: an id it comes to act on
// goes here. "EnemyRemoved" of an enemy that was no rider is answered as not
// handled.
#define KY_FBI_VAN_RIDER_MESSAGES KyFbiVanLocal::VanMsg::EnemyRemoved, KyFbiVanLocal::VanMsg::InformTriggered

inline KyEntity* VanResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }

inline void VanWriteF32(uint8_t* out, size_t& at, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out[at++] = uint8_t(bits >> shift);
}

inline float VanReadF32(const uint8_t* data, size_t at)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(data[at + i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

// Both vans' AIs start their entity's controlled spawn and let the peers that
// do not decide for it predict its motion.
void VanAiStartSpawn(KyComponentBase& ai);

// The messages both vans' AIs answer alike: the despawn switch, the spawn info
// and whether the van belongs to an objective. False for any other message.
bool VanAiCommonMessage(KyEntityMessage& message, bool& despawnEnabled, bool& objectiveRelated, int32_t& result);
}  // namespace KyFbiVanLocal
