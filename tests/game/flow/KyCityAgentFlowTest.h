// A headless run of the shipped city with the director's enemies and faux
// aliens cleared away, so a test can stand one shipped agent beside the player.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

class KyCityAgentFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyAiDirectorComponent* Director() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }
    // The game seeds its generators with the clock; a fixed seed makes the run repeatable.
    // The mission plays the playlist's first city, or the named level file.
    void StartCity(uint32_t seed, const char* levelFile = "")
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        KyRandNonDetNumManager::GetInstance()->SetSeed(seed);
        m_game->SetStartLevelAtFrontEnd(levelFile);
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        ASSERT_NE(Director(), nullptr);
    }
    // Lets the player land, then sends the director's enemies and faux aliens
    // away, and no more come by the spawn rules (they would walk up and shoot).
    void LandAndClear()
    {
        m_start.RunTicksUntil([] { return false; }, 240);
        KyAiDirectorComponent* director = Director();
        KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
        noSpawns.SetArgument(false);
        director->HandleMessage(noSpawns);
        SendEnemiesAway();
    }
    // Destroys the director's faux aliens, enemies and vans of the moment (a
    // van already on its way would still deliver agents after the clearing).
    void SendEnemiesAway()
    {
        KyAiDirectorComponent* director = Director();
        const auto vans = KyFbiVanStateMachineComponent::GetActiveVans();
        for (const KyFbiVanStateMachineComponent::RegistryEntry& entry : vans)
            if (KyEntity* van = entry.van.IsValid() ? entry.van.Get() : nullptr)
                van->Destroy();
        for (const KyEntityHandle& handle : director->GetFauxAliens())
            if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
                alien->Destroy();
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
            if (KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr)
                entity->Destroy();
        // The enemies the street places itself (its gun turret) go too, and
        // its parked mini mech (a player's shot or punch would meet it).
        KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t i = 1; i < table->GetSlotCount(); ++i)
            if (KyEntity* entity = table->Resolve(i))
                if (entity->IsAlive() && (entity->GetComponent<KyEnemyCommonComponent>() != nullptr ||
                                          entity->GetComponent<KyFbiMiniMechStateMachineComponent>() != nullptr))
                    entity->Destroy();
    }
    // The first player's state machine, after its landing, the city cleared
    // and ten ticks more; null without a player.
    KyCharacterStateMachineComponent* LandedFirstPlayer()
    {
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        auto* machine = player != nullptr ? player->GetComponent<KyCharacterStateMachineComponent>() : nullptr;
        LandAndClear();
        m_start.RunTicksUntil([] { return false; }, 10);
        return machine;
    }
    // A shipped agent this far in front of the player (a negative x scale faces left).
    KyEntityHandle AgentInFront(const KyEntity* player, float distance)
    {
        const float dx = player->GetScale().x < 0.0f ? -distance : distance;
        const float at[2] = {player->GetPosition().x + dx, player->GetPosition().y};
        KyEntity* agent = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "agent_grunt", 1, false, true, {});
        // A target that stands where it was put: its AI makes no decisions.
        if (KyComponentBase* ai = agent != nullptr ? agent->GetComponent<KyFbiAiComponent>() : nullptr)
            ai->SetTickEnabled(false);
        // It enters standing (entrance 5), as the character manager would say.
        if (agent != nullptr)
        {
            KyEnemyCharacterSpawnInfo spawn;
            spawn.spawnValue2 = 5;
            KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
            message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&spawn);
            message.SetResult(true);
            agent->HandleMessage(message);
        }
        return agent != nullptr ? agent->GetHandle() : KyEntityHandle();
    }
    // Taps the player's shoot key (a press of two ticks, then up to twenty
    // ticks of waiting) until done() holds or the taps run out; done()'s last answer.
    bool TapShootUntil(const std::function<bool()>& done, int taps = 8)
    {
        constexpr uint8_t kKeyShoot = 0x44;
        for (int tap = 0; tap < taps && !done(); ++tap)
        {
            m_machine.keyboard.m_state.SetKey(kKeyShoot, true);
            m_start.RunTicksUntil([] { return false; }, 2);
            m_machine.keyboard.m_state.SetKey(kKeyShoot, false);
            m_start.RunTicksUntil(done, 20);
        }
        return done();
    }
    // Fills the player's juice and throws its grenade, then runs ticks until
    // done() holds (at most ticks of them); done()'s last answer.
    bool ThrowGrenadeUntil(KyEntity* player, const std::function<bool()>& done, int ticks = 240)
    {
        auto* relics = player != nullptr ? player->GetComponent<KyRelicContainerComponent>() : nullptr;
        if (relics == nullptr)
            return false;
        relics->SetJuice(relics->GetMaxJuice());
        if (!relics->HasJuiceToActivate())
        {
            ADD_FAILURE() << "a full charge of juice does not allow a throw";
            return false;
        }
        constexpr uint8_t kKeyGrenade = 0x53;
        m_machine.keyboard.m_state.SetKey(kKeyGrenade, true);
        m_start.RunTicksUntil(done, 3);
        m_machine.keyboard.m_state.SetKey(kKeyGrenade, false);
        m_start.RunTicksUntil(done, ticks);
        return done();
    }
    static float HealthOf(const KyEntityHandle& handle)
    {
        const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
        const auto* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr;
        return health != nullptr ? health->GetHealth() : 0.0f;
    }
};
