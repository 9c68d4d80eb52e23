/*
 * Gathers the headers that the run-mission state's sources need and adds one small lookup for the
 * session's id registry. The level-end and message sources both start from this include and rely
 * on it for the entity, profile, metrics and menu types they use, as well as for standard headers
 * such as algorithm, bit and map. Taking a header out here can therefore break a source that never
 * names it.
 */
#pragma once

// What the run-mission state's sources share: the headers they read, taken in
// here once rather than by each source, and the session's id registry.
// Included only by KyRunMissionGameState*.cpp.
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMission_local.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/flow/KyFlowTrace.h"
#include "game/flow/KyLockboxLevelState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyBuffLibrary.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyLevelEntityBuilder.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/flow/KyRunMissionReplicationLinks.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserNodeMapInfo.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"

namespace KyRunMissionGameStateLocal
{
// Looks the registry up through the game design data on each call and keeps no copy, so there is
// no stored pointer to go stale when the design data goes away or is replaced. It is inline
// because several sources include this header; as an ordinary function it would be defined once in
// each of them and the link would fail.
inline KyGameSessionIdRegistry* RunMissionIdRegistry()
{
    // Before the design data exists the result is null, so a caller has to test the pointer before
    // using it. The same test covers design data that returns no registry.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetIdRegistry() : nullptr;
}
}  // namespace KyRunMissionGameStateLocal
