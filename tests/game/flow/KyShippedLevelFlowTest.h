#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KyMissionData.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

// The shipped game started on this machine with the network system Net (a
// fake), ready to be sent from the front end into a level.
template <class Net>
class KyShippedLevelFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformUserManager::SetInstance(&m_platformUsers);
        m_game = m_start.StartShippedGame();
        ASSERT_TRUE(KyGameStartResources::UseNetwork(&m_net));
    }
    void TearDown() override
    {
        m_start.StopGame();
        ResetPendingMission();
        PlatformUserManager::SetInstance(nullptr);
    }
    // Asks the level's director for one enemy of the category at the point, as
    // its spawn rules would (within the category's limit when asked); the
    // handle is empty when it made none.
    static KyEntityHandle AskDirector(const char* category, const Math::KyVector2& at, bool respectCategoryLimit)
    {
        return KyRequestSpawnEnemyMessageDefs::Send(category, int32_t(KyCharacterManager::kEntryNone),
                                                    respectCategoryLimit, true, at, 100, "");
    }
    // The first enemy the director has registered with the component T; null
    // when none has it.
    template <typename T>
    static T* FindEnemyAi()
    {
        std::vector<KyEntityHandle> enemies;
        KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
        all.SetArgument<std::vector<KyEntityHandle>*>(&enemies);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
        for (const KyEntityHandle& handle : enemies)
            if (KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr)
                if (auto* ai = enemy->GetComponent<T>())
                    return ai;
        return nullptr;
    }
    // A second person joins at this machine with the first pad: seated in the
    // next free slot with a new profile and added to the level's session (its
    // character comes a few ticks later). The slot, or -1.
    int32_t SeatPadPlayer()
    {
        m_machine.connectedPads = 1;
        PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
        const int32_t slot =
            person != nullptr ? m_game->GetJoinMonitor()->AssignPlatformUserToAvailableGameUser(person) : -1;
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        if (slot < 0 || users == nullptr)
            return -1;
        m_game->AssignProfileToGameUser(users->GetLocalGameUserIncludingOnHold(slot), -1);
        return m_game->GetSessionManager()->AddLocalPlayerToSession(slot) == 0 ? slot : -1;
    }
    // The run-mission state runs its level.
    bool InRunLevel() const
    {
        const auto* mission =
            static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) &&
               mission->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel);
    }
    // The level brings its players in by the insert beam: runs ticks until the
    // player has been dropped in and stands on the ground again.
    bool RunUntilDroppedIn(KyEntity* player, int maxTicks = 600)
    {
        auto* machine = player != nullptr ? player->GetComponent<KyCharacterStateMachineComponent>() : nullptr;
        if (machine == nullptr)
            return false;
        return m_start.RunTicksUntil(
            [&] {
                const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
                const char* top = machine->GetTopStateName();
                return (tracker == nullptr || !tracker->IsInsertBeamPending()) &&
                       machine->m_insertBeamRequest.load() == 0 && !machine->m_insertBeamLandingWait &&
                       top != nullptr && std::strcmp(top, "idle") == 0;
            },
            maxTicks);
    }

    // Ticks as the program runs them: the platform users' clocks move on too
    // (the menus take no press from a pad whose clock has not started).
    bool RunPlayedTicksUntil(const std::function<bool()>& done, int maxTicks)
    {
        return m_start.RunTicksUntil(
            [&] {
                m_platformUsers.Update(1.0f / 60.0f);
                return done();
            },
            maxTicks);
    }
    // The first entity in the level with a component of the class; null when none.
    template <class Component>
    static KyEntity* FindEntityWith()
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (entity->GetComponent<Component>() != nullptr)
                    return entity;
        return nullptr;
    }
    // Goes into the shipped game's first level under the seed, then into the
    // level with its objective playlist as the node map hands a chosen level
    // to the mission; the first player, dropped in, or null. The level is
    // to hold `playerCount` players: a fixture that wants more seats them in
    // the first level (SeatFurtherPlayersInFirstLevel).
    bool StartInLevel(const char* levelFile, const char* objectivePlaylist, uint32_t seed, KyEntity*& player,
                      int32_t playerCount = 1)
    {
        if (!StartInFirstLevel(seed))
            return false;
        if (!SeatFurtherPlayersInFirstLevel())
            return false;
        auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        mission->Exit(1);
        KyPendingMission pending = GetPendingMission();
        pending.mission.levelFile = levelFile;
        pending.mission.objectivePlaylist = objectivePlaylist;
        pending.mission.levelType = kMissionLevelStandard;
        pending.startSection = 0;
        SetPendingMission(pending);
        mission->Enter(1);
        if (!m_start.RunTicksUntil([&] { return InRunLevel(); }))
            return false;
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        player = players.count == playerCount ? players.handles[0].Get() : nullptr;
        return player != nullptr && RunUntilDroppedIn(player);
    }
    // Goes into the shipped game's first level, the checkpoint, under the seed.
    bool StartInFirstLevel(uint32_t seed)
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        KyRandNonDetNumManager::GetInstance()->SetSeed(seed);
        m_game->SetStartMissionAtFrontEnd(true);
        m_game->SetStartCheckpointAtFrontEnd(true);
        return m_start.RunTicksUntil([&] { return InRunLevel(); });
    }
    // Called in the first level, before the chosen level: a fixture that
    // plays with more players seats them here (false when that fails).
    virtual bool SeatFurtherPlayersInFirstLevel() { return true; }
    // Makes the player invincible for a long while, so that a test can watch
    // a boss's attacks to their end; nothing for a player that is gone.
    static void KeepAlive(const KyEntityHandle& player)
    {
        KyEntityMessage invincible(KyHash::Compute("DamageSetInvincibility"));
        invincible.SetArgument(10000.0f);
        if (KyEntity* live = player.Get())
            live->HandleMessage(invincible);
    }
    // The local users a person sits at, those on hold included.
    int32_t CountSeatedLocalUsers() const
    {
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        int32_t count = 0;
        for (int32_t slot = 0; users != nullptr && slot < users->GetCreatedUserCount(); ++slot)
        {
            const KyGameUser* user = users->GetLocalGameUserIncludingOnHold(slot);
            count += user != nullptr && user->GetPlatformUser() != nullptr ? 1 : 0;
        }
        return count;
    }

    Net m_net;
    KyOnlineTestMachine m_machine;
    PlatformUserManager m_platformUsers{m_machine.Source()};
    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
};
