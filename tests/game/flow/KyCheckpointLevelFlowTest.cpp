// The shipped checkpoint level, played headless: the objective tracker closes
// the first arena ahead of the player with the shipped left wall and right
// gate, starts the arena's objective once the player walks in, opens the gate
// when it is won, moves the wall on and builds the next arena once the player
// has left the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/online/KyDamageHits.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/robots/KyKeyBotAiComponent.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/level/KyCheckpointPickupReceiverComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/objective/KyObtainEnemyItemGameObjectiveInstance.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using Wall = KyArenaWallStateMachineComponent;

class KyCheckpointLevelFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    static Wall* WallOf(const KyEntityHandle& handle)
    {
        KyEntity* entity = handle.Get();
        return entity != nullptr ? entity->GetComponent<Wall>() : nullptr;
    }
    static bool InState(const KyObjectiveTrackerComponent* tracker, const char* state)
    {
        const char* top = tracker->GetCurrentStateName();
        return top != nullptr && std::string(top) == state;
    }
    // The player stands a little past x on the ground.
    static void Put(KyEntity* player, float x)
    {
        player->Teleport(Math::KyVector2(x, player->GetPosition().y - 0.5f), true);
    }
    // The checkpoint pickup lying in (or carried through) the level; null when none.
    static KyEntity* FindKeycard()
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (const auto* carry = entity->GetComponent<KyCarryObjectComponent>(); carry && carry->IsCheckpoint())
                    return entity;
        return nullptr;
    }
    // The player walks into the arena before the gate: its objective starts.
    KyGameObjectiveInstance* EnterArena(KyEntity* player, float gateX)
    {
        const auto* settings = KyLevelUtils::GetCheckpointLevelSettings();
        KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
        Put(player, gateX - settings->m_fightSpaceDist + settings->m_triggerArenaCloseDist + 1.0f);
        if (!m_start.RunTicksUntil([&] { return objectives->GetCurrentObjective() != nullptr; }, 300))
            return nullptr;
        KyGameObjectiveInstance* objective = objectives->GetCurrentObjective();
        return m_start.RunTicksUntil([&] { return objective->HasStarted(); }, 300) ? objective : nullptr;
    }
    // The player walks into the arena ahead and its objective is won; he
    // walks on past the opened gate until the next arena is built. False when
    // a step does not come.
    ::testing::AssertionResult WinArenaAndWalkOn(KyObjectiveTrackerComponent* tracker, KyEntity* player,
                                                 const char* notThisObjective)
    {
        const auto* settings = KyLevelUtils::GetCheckpointLevelSettings();
        Wall* gate = WallOf(tracker->GetRightGate());
        if (settings == nullptr || gate == nullptr)
            return ::testing::AssertionFailure() << "no arena ahead";
        const float gateX = gate->GetRestX();
        KyGameObjectiveInstance* objective = EnterArena(player, gateX);
        if (objective == nullptr)
            return ::testing::AssertionFailure() << "the arena's objective never started";
        if (std::string(objective->GetId().CStr()) == notThisObjective)
            return ::testing::AssertionFailure() << notThisObjective << " came too soon";
        objective->Succeed();
        if (!m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToLeaveOldArenaSpace"); }, 600))
            return ::testing::AssertionFailure() << "the won arena's gate never opened";
        Put(player, gateX + settings->m_distPastRightGateToLeave + 1.0f);
        if (!m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToEnterArenaSpace"); }, 300))
            return ::testing::AssertionFailure() << "no next arena past the gate";
        return ::testing::AssertionSuccess();
    }
    // Starts the shipped checkpoint level on a fixed seed, waits for its
    // first arena and the player's landing; false when one of them fails.
    bool StartInFirstArena(KyObjectiveTrackerComponent*& tracker, KyEntity*& player)
    {
        // The game seeds its generators with the clock; one fixed seed puts
        // the player at the same place on every run. Dropped in by the insert
        // beam, the player drifts while it falls: where it lands depends on
        // the spawn.
        KyRandNumManager::GetInstance()->SetSeed(7u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(7u);
        m_game->SetStartMissionAtFrontEnd(true);
        m_game->SetStartCheckpointAtFrontEnd(true);
        if (!m_start.RunTicksUntil([&] { return InRunLevel(); }))
            return false;
        tracker = KyObjectiveTrackerComponent::GetInstance();
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        player = players.count == 1 ? players.handles[0].Get() : nullptr;
        return tracker != nullptr && player != nullptr &&
               m_start.RunTicksUntil([&] { return tracker->GetRightGate().IsValid(); }, 300) &&
               RunUntilDroppedIn(player);
    }
};

TEST_F(KyCheckpointLevelFlowTest, ThePlayerFightsThroughAnArenaIntoTheNext)
{
    // The game seeds its generators with the clock; one fixed seed puts the
    // player at the same place on every run. Dropped in by the insert beam,
    // the player drifts while it falls: where it lands depends on the spawn.
    KyRandNumManager::GetInstance()->SetSeed(7u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(7u);
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartCheckpointAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_checkpoint.xml");
    EXPECT_EQ(KyLevelUtils::GetLevelType(), kMissionLevelCheckpoint);
    const auto* settings = KyLevelUtils::GetCheckpointLevelSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_GT(settings->m_distToRightWall, 0.0f) << "the shipped settings have an arena";

    KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
    ASSERT_NE(tracker, nullptr);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ASSERT_EQ(players.count, 1);
    KyEntity* player = players.handles[0].Get();
    ASSERT_NE(player, nullptr);
    // The arena is built when the level's game mode is announced.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return tracker->GetRightGate().IsValid(); }, 300));
    Wall* left = WallOf(tracker->GetLeftWall());
    Wall* gate = WallOf(tracker->GetRightGate());
    ASSERT_NE(left, nullptr) << "the shipped left wall template spawned";
    ASSERT_NE(gate, nullptr) << "the shipped gate template spawned";
    EXPECT_TRUE(left->IsLeftCheckpointWall());
    EXPECT_TRUE(gate->IsCheckpoint());
    EXPECT_FALSE(gate->IsLeftWall());
    const float gateX = gate->GetRestX();
    const float wallX = left->GetEntity()->GetPosition().x;
    EXPECT_FLOAT_EQ(gateX - wallX, settings->m_distToRightWall) << "flat ground: the gate where it was asked for";
    EXPECT_FLOAT_EQ(left->GetRestX(), gateX - settings->m_fightSpaceDist) << "the wall heads for the fight line";
    EXPECT_NE(gate->GetEntity()->GetComponent<KyComponentCollision>(), nullptr);
    // The player waits in the arena short of the line that closes it, once the
    // insert beam has dropped it in.
    ASSERT_TRUE(RunUntilDroppedIn(player));
    Put(player, wallX + 3.0f);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToEnterArenaSpace"); }, 10));

    // The wall advances towards its fight line while no objective runs.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return std::string(left->GetStateName()) == Wall::kStateMove; }, 120));
    const float wallStart = left->GetEntity()->GetPosition().x;
    m_start.RunTicksUntil([] { return false; }, 30);
    EXPECT_GT(left->GetEntity()->GetPosition().x, wallStart);
    EXPECT_TRUE(InState(tracker, "StateWaitForPlayersToEnterArenaSpace")) << "the player has not walked in yet";

    // The player walks into the arena: its objective starts.
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    EXPECT_EQ(objectives->GetCurrentObjective(), nullptr) << "no objective before the player is in the arena";
    Put(player, gateX - settings->m_fightSpaceDist + settings->m_triggerArenaCloseDist + 1.0f);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return objectives->GetCurrentObjective() != nullptr; }, 300));
    KyGameObjectiveInstance* objective = objectives->GetCurrentObjective();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return objective->HasStarted(); }, 300));

    // Won: the gate opens, the wall is sent on, and the tracker waits for the
    // player to leave the old arena.
    objective->Succeed();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToLeaveOldArenaSpace"); },
                                      600));
    EXPECT_TRUE(gate->IsOpened());
    auto* gateBody = gate->GetEntity()->GetComponent<KyComponentCollision>();
    EXPECT_FALSE(gateBody->GetInterface().IsBodyActive()) << "the open gate lets the player through";
    EXPECT_GT(left->GetRestX(), gateX) << "the wall's next stop lies past the open gate";
    const KyEntityHandle oldGate = tracker->GetRightGate();

    // Past the old gate: the next arena is built with a new gate ahead.
    Put(player, gateX + settings->m_distPastRightGateToLeave + 1.0f);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToEnterArenaSpace"); }, 300));
    ASSERT_NE(tracker->GetRightGate(), oldGate);
    Wall* next = WallOf(tracker->GetRightGate());
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->GetRestX(), gateX + settings->m_distPastRightGateToSpawnLeftWall);
    EXPECT_EQ(WallOf(tracker->GetLeftWall()), left) << "one left wall a level";
}

TEST_F(KyCheckpointLevelFlowTest, TheKeycardCarriedToTheBoothInsideTheGateWinsTheArena)
{
    KyObjectiveTrackerComponent* tracker = nullptr;
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInFirstArena(tracker, player));
    const auto* settings = KyLevelUtils::GetCheckpointLevelSettings();
    ASSERT_NE(settings, nullptr);
    Wall* gate = WallOf(tracker->GetRightGate());
    ASSERT_NE(gate, nullptr);
    const float gateX = gate->GetRestX();
    EXPECT_TRUE(tracker->GetCheckpointBooth().IsNull()) << "no booth before the arena's objective runs";

    // The first arena's objective is the keycard; while it runs the shipped
    // booth stands inside the gate.
    Put(player, gateX - settings->m_fightSpaceDist + settings->m_triggerArenaCloseDist + 1.0f);
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return objectives->GetCurrentObjective() != nullptr; }, 300));
    auto* keycard = dynamic_cast<KyObtainEnemyItemGameObjectiveInstance*>(objectives->GetCurrentObjective());
    ASSERT_NE(keycard, nullptr) << objectives->GetCurrentObjective()->GetId().CStr();
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return keycard->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kCarriersAlive; }, 900));
    KyEntity* booth = tracker->GetCheckpointBooth().Get();
    ASSERT_NE(booth, nullptr);
    const auto* receiver = booth->GetComponent<KyCheckpointPickupReceiverComponent>();
    ASSERT_NE(receiver, nullptr);
    EXPECT_FALSE(receiver->IsDone());
    EXPECT_FLOAT_EQ(booth->GetPosition().x, gateX - KyObjectiveTrackerComponent::kBoothInsideGate);
    const KyEntityHandle boothHandle = booth->GetHandle();

    // Its carriers fall: the card is thrown into the arena.
    std::vector<uint32_t> carriers;
    keycard->GetTrackedEntities(carriers);
    ASSERT_FALSE(carriers.empty());
    for (uint32_t id : carriers)
        KyDamageHits::KillOutright(KyEntityHandle::FromNetworkId(int32_t(id)), player->GetHandle(), KyHash(), 0,
                                   Math::KyVector2(1.0f, 0.0f), Math::KyVector2());
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return keycard->GetKeycardsThrown() > 0; }, 120));
    KyEntity* card = FindKeycard();
    ASSERT_NE(card, nullptr) << "the shipped keycard was made";
    EXPECT_EQ(card->GetDepth(), player->GetDepth()) << "the card is thrown in among the players";
    KyCarryObjectComponent* carry = card->GetComponent<KyCarryObjectComponent>();
    ASSERT_NE(carry, nullptr);
    // Aimed at the arena's middle, it lands by the player or the player
    // walks onto it: either way the player takes it.
    m_start.RunTicksUntil([&] { return carry->IsCarried(); }, 90);
    if (!carry->IsCarried())
        player->Teleport(Math::KyVector2(card->GetWorldPosition().x, player->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return carry->IsCarried(); }, 60)) << "the player took the card";
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return keycard->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kItemAcquiredAtCheckpoint; },
        10));
    // Held, the card keeps the arena's objective running: on a checkpoint
    // level it must be brought to the booth.
    m_start.RunTicksUntil([] { return false; }, 120);
    EXPECT_EQ(objectives->GetCurrentObjective(), keycard);
    EXPECT_EQ(keycard->GetResult(), KyGameObjectiveInstance::kResultActive);
    EXPECT_FALSE(gate->IsOpened());

    // At the booth the card is handed back: the arena is won and the gate opens.
    const KyEntityHandle cardHandle = card->GetHandle();
    Put(player, booth->GetPosition().x);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InState(tracker, "StateWaitForPlayersToLeaveOldArenaSpace"); },
                                      600));
    EXPECT_TRUE(gate->IsOpened());
    EXPECT_FALSE(cardHandle.IsValid()) << "the returned card is gone";
    EXPECT_FALSE(boothHandle.IsValid()) << "the won arena's booth has served";
}

TEST_F(KyCheckpointLevelFlowTest, InTheLastArenaTheWallChompsWhileTheDirectorSendsKeyBots)
{
    KyObjectiveTrackerComponent* tracker = nullptr;
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInFirstArena(tracker, player));
    const auto* settings = KyLevelUtils::GetCheckpointLevelSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_LT(settings->m_crushSpaceDist, settings->m_fightSpaceDist) << "the crush line lies inside the arena";
    Wall* left = WallOf(tracker->GetLeftWall());
    ASSERT_NE(left, nullptr);

    // The first two arenas are won as they start; the wall only advances.
    for (int32_t arena = 0; arena < 2; ++arena)
    {
        ASSERT_TRUE(WinArenaAndWalkOn(tracker, player, "kill_keybots")) << "arena " << arena;
        EXPECT_NE(std::string(left->GetStateName()), Wall::kStateMoveToCrush) << "no keybot phase in arena " << arena;
    }

    // The third arena asks the director for key bots, and the wall, at its
    // fight line, chomps on towards the crush line inside the arena.
    Wall* gate = WallOf(tracker->GetRightGate());
    ASSERT_NE(gate, nullptr);
    const float gateX = gate->GetRestX();
    KyGameObjectiveInstance* objective = EnterArena(player, gateX);
    ASSERT_NE(objective, nullptr);
    EXPECT_STREQ(objective->GetId().CStr(), "kill_keybots");
    KyKeyBotAiComponent* keyBot = nullptr;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return (keyBot = FindEnemyAi<KyKeyBotAiComponent>()) != nullptr; }, 600))
        << "the director sent key bots";
    EXPECT_TRUE(keyBot->IsObjectiveRelated()) << "the wall's crush counts the objective's key bots";
    EXPECT_FLOAT_EQ(left->GetCrushX(), gateX - settings->m_crushSpaceDist);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return std::string(left->GetStateName()) == Wall::kStateMoveToCrush; }, 1200))
        << left->GetStateName();
    float furthest = left->GetEntity()->GetPosition().x;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            furthest = std::max(furthest, left->GetEntity()->GetPosition().x);
            return std::string(left->GetStateName()) == Wall::kStateCrush;
        },
        1200));
    EXPECT_GT(furthest, left->GetRestX() + 1.0f) << "the wall left its fight line";
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return std::string(left->GetStateName()) == Wall::kStateReturnFromCrush; }, 60));
    EXPECT_EQ(objective->GetResult(), KyGameObjectiveInstance::kResultActive);
}

// The level has no beam to walk to: the last arena's end spawns one for the
// auto-extract, which the game going between objectives keeps, and which
// takes the player out wherever he stands. The level then ends as a won
// checkpoint level, on to its results.
TEST_F(KyCheckpointLevelFlowTest, TheLastArenaWonTakesThePlayerOutToTheResults)
{
    KyObjectiveTrackerComponent* tracker = nullptr;
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInFirstArena(tracker, player));
    for (int32_t arena = 0; arena < 2; ++arena)
        ASSERT_TRUE(WinArenaAndWalkOn(tracker, player, "kill_keybots")) << "arena " << arena;
    Wall* gate = WallOf(tracker->GetRightGate());
    ASSERT_NE(gate, nullptr);
    KyGameObjectiveInstance* objective = EnterArena(player, gate->GetRestX());
    ASSERT_NE(objective, nullptr);
    ASSERT_STREQ(objective->GetId().CStr(), "kill_keybots");
    const KyEntityHandle playerHandle = player->GetHandle();
    objective->Succeed();

    bool extracted = false;
    const bool ended = m_start.RunTicksUntil(
        [&] {
            if (!InRunLevel())
                return true;
            if (KyEntity* live = playerHandle.Get())
                if (auto* machine = live->GetComponent<KyCharacterStateMachineComponent>())
                    if (const char* top = machine->GetTopStateName())
                        extracted = extracted || std::string(top) == "extract";
            return false;
        },
        60 * 30);
    ASSERT_TRUE(ended) << "the level never ended after its last arena";
    EXPECT_TRUE(extracted) << "the auto-extract took the player out";
    auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    ASSERT_NE(mission, nullptr);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return mission->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel); },
                                      600));
    EXPECT_EQ(mission->GetLevelResults().checkpointLevel, 1);
    EXPECT_EQ(mission->GetLevelResults().levelFailed, 0);
}
}  // namespace
