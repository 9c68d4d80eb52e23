/*
 * Gives the objective manager's source files one shared set of message names and ids. The
 * subscription list holds plain names, while the ids for sending are hashed at compile time from
 * the message text. Code that has to pass an argument builds its own KyEntityMessage from one of
 * these ids; a bare signal goes through the broadcast helper, which hands it to the entity manager
 * for its subscribers.
 */
#pragma once

// Private to the objective manager's source files.
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyObjectiveManagerLocal
{
// The messages the manager's receiver subscribes to, in this order.
constexpr const char* kManagerSubscriptions[] = {
    "InformBeginLevelLoad", "PostTick", "LevelStart", "LevelEnd", "SetObjectivePlaylist",
    "SetEnemyCategoryBlacklist", "QueryObjectiveDisplay", "InformNumHudObjectiveIcons", "InformTaggedForObjective",
    "InformPlayerPickUpEntity", "RequestDropCarryObject", "UpdateStatsDeath", "UpdateStatsHealthChange",
    "FindFbiTargetEntities", "FindObjectives", "ApplyLevelModifier", "AddEntityToObjective", "IncomingBossDone",
    "InformNumObjectivesBeforeExtractEnabled", "IsArenaWallActive", "GetArenaWallHandle", "QueryArenaWallSpawnData",
    "SetBonusLevelDeltaEnemySlotRequirementMessage", "QueryIsBossPreviewObjectiveEnabled", "AllowObjectiveToTick",
    "EnemyDespawned", "CheckpointPickupAcquired", "CheckpointPickupReturned", "QueryCurrentLevelMinibossObjective"};

constexpr int32_t kManagerRichPresenceObjective = 4;
// The id depends on the text alone, so sender and receiver agree only while both hash the same
// name. A misspelt name still compiles and just gives a different id.
constexpr uint32_t kManagerMsgInformBeginObjective = KyHash::Compute("InformBeginObjective");
constexpr uint32_t kManagerMsgAddOverrideSoundtrack = KyHash::Compute("AddOverrideSoundtrack");
constexpr uint32_t kManagerMsgRemoveOverrideSoundtrack = KyHash::Compute("RemoveOverrideSoundtrack");
constexpr uint32_t kManagerMsgInformDestroyCurrentObjective = KyHash::Compute("InformDestroyCurrentObjective");
constexpr uint32_t kManagerMsgPreviewBossIncoming = KyHash::Compute("PreviewBossIncoming");
constexpr uint32_t kManagerMsgShowIncomingBoss = KyHash::Compute("ShowIncomingBoss");
constexpr uint32_t kManagerMsgQueryPreviousCompleted = KyHash::Compute("QueryPreviousLevelCompletedObjectives");
constexpr uint32_t kManagerMsgRequestHideObjectiveHud = KyHash::Compute("RequestHideObjectiveHud");
constexpr uint32_t kManagerMsgInformEndCurrentObjective = KyHash::Compute("InformEndCurrentObjective");
constexpr uint32_t kManagerMsgObjectiveCompleteImmediate = KyHash::Compute("ObjectiveCompleteImmediate");
constexpr uint32_t kManagerMsgHealthKillAllEnemies = KyHash::Compute("HealthKillAllEnemies");
constexpr uint32_t kManagerMsgInformPauseMultiplierDecay = KyHash::Compute("InformPauseMultiplierDecay");
constexpr uint32_t kManagerMsgQueryCanAddLevelShop = KyHash::Compute("QueryCanAddLevelShop");
constexpr uint32_t kManagerMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kManagerMsgSetEnableDispense = KyHash::Compute("SetEnableDispense");

// Suits signals whose id says it all, since no argument or result is set. HandleLevelStart calls
// it with m_lock held, so the send happens under that lock.
inline void ManagerBroadcast(uint32_t id)
{
    // Without an entity manager the signal is dropped silently, and the caller gets no sign of it.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace KyObjectiveManagerLocal
