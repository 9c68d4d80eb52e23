// The objectives the city's playlist gives, played in the shipped city: each
// one starts with what it puts into the street, the player finishes it the
// way the game lets him (hits through the health component or shots fired
// through his controls, walking the crate to its drop point), and the level's
// objective flow goes on from it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "game/actors/machines/KyDroneAiComponent.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyDefendCharacterGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectGameObjectiveInstance.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/flow/KyFlowTrace.h"
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"

namespace
{
class KyCityObjectivesFlowTest : public KyBossLevelFlowTest
{
protected:
    static KyGameObjectiveManager* Objectives() { return KyGameServices::Get().m_objectiveManager; }
    static const char* TrackerState()
    {
        const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
        const char* state = tracker != nullptr ? tracker->GetCurrentStateName() : nullptr;
        return state != nullptr ? state : "";
    }
    void Ticks(int count) { m_start.RunTicksUntil([] { return false; }, count); }
    // Into the shipped game's first level, the city, under a fixed seed; the
    // player dropped in and the level's first objective running.
    void EnterCity(KyEntity*& player, uint32_t seed = 45)
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        KyRandNonDetNumManager::GetInstance()->SetSeed(seed);
        m_game->SetStartMissionAtFrontEnd(true);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_game->GetLoadingScreen()->IsShowing(); }, 300));
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        ASSERT_EQ(players.count, 1);
        player = players.handles[0].Get();
        m_player = players.handles[0];
        ASSERT_TRUE(RunUntilDroppedIn(player));
        ASSERT_TRUE(m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                return std::string(TrackerState()) == "StateActiveObjective";
            },
            1800))
            << TrackerState();
        m_logFrom = m_log.Snapshot().size();
    }
    // The objective of the template in place of the level's running one, as
    // the tracker makes and starts the next one.
    KyGameObjectiveInstance* Start(const char* id)
    {
        KyGameObjectiveManager* objectives = Objectives();
        if (!objectives->CreateObjective(KyHash::Compute(id), 0.0f) || !objectives->ActivateObjective())
            return nullptr;
        return objectives->GetCurrentObjective();
    }
    // The errors logged since the city started its first objective.
    std::vector<std::string> ErrorsSinceStart() const
    {
        std::vector<std::string> errors;
        const auto lines = m_log.Snapshot();
        for (size_t i = m_logFrom; i < lines.size(); ++i)
            if ((lines[i].level == kLogError && lines[i].function.find("Objective") != std::string::npos) ||
                lines[i].text.find("no place found") != std::string::npos ||
                lines[i].text.find("Failed to find entity") != std::string::npos ||
                lines[i].text.find("invalid extents") != std::string::npos)
                errors.push_back(lines[i].function + " " + lines[i].text);
        return errors;
    }
    static bool OnGround(KyEntity* entity)
    {
        KyEntityMessage onGround(KyHash::Compute("RequestIsOnGround"));
        return entity->HandleMessage(onGround) == kMsgResultHandled;
    }
    // Where the player, dropped just beside it, comes to stand; false when he
    // does not land within two seconds.
    bool StandBeside(const Math::KyVector2& at, Math::KyVector2& stood)
    {
        KyEntity* player = m_player.Get();
        if (player == nullptr)
            return false;
        player->Teleport(Math::KyVector2(at.x + 1.5f, at.y - 2.0f), true);
        Ticks(10);
        const bool landed = m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                return OnGround(player);
            },
            120);
        stood = Math::KyVector2(player->GetPosition().x, player->GetPosition().y);
        return landed;
    }

    // What is left of the entity's health; 0 when it is gone.
    static float Health(const KyEntityHandle& entity)
    {
        const KyHealthComponent* health =
            entity.Get() != nullptr ? entity.Get()->GetComponent<KyHealthComponent>() : nullptr;
        return health != nullptr ? health->GetHealth() : 0.0f;
    }
    // One frame of the player's controls overridden by the control word.
    void Control(uint32_t word)
    {
        KyEntity* player = m_player.Get();
        if (player == nullptr)
            return;
        KyEntityMessage push(KyHash::Compute("PushOverridePlayerControl"));
        push.SetArgument(word);
        player->HandleMessage(push);
        KeepAlive(m_player);
        Ticks(1);
        KyEntityMessage pop(KyHash::Compute("PopOverridePlayerControl"));
        if ((player = m_player.Get()) != nullptr)
            player->HandleMessage(pop);
    }
    // The player turns to the prop with a step toward it and attacks it through
    // his controls, the press word and the release word by turns, until it
    // breaks or maxTicks run out; true when it broke.
    bool AttackUntilBroken(const KyEntityHandle& prop, uint32_t press, uint32_t release, int maxTicks)
    {
        KyEntity* player = m_player.Get();
        if (player == nullptr || prop.Get() == nullptr)
            return false;
        const bool left = prop.Get()->GetPosition().x < player->GetPosition().x;
        Control(left ? 1u : 2u);
        Control(0);
        for (int tick = 0; tick < maxTicks && KyHealthUtils::IsAlive(prop); ++tick)
            Control(tick % 2 == 0 ? press : release);
        return !KyHealthUtils::IsAlive(prop);
    }
    // The trigger's control bits: pulled (pressed and held), and let go.
    static constexpr uint32_t kTriggerPulled = (1u << 11) | (1u << 15);
    static constexpr uint32_t kTriggerReleased = 1u << 12;

    // Runs ticks, the player kept alive, until done answers true.
    bool KeptAliveUntil(const std::function<bool()>& done, int maxTicks)
    {
        return m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                return done();
            },
            maxTicks);
    }
    void MovePlayerTo(const Math::KyVector3& at)
    {
        if (KyEntity* player = m_player.Get())
            player->Teleport(Math::KyVector2(at.x, at.y - 0.5f), true);
    }
    // One step of the player's play of the running objective: his hits on
    // every enemy and prop (through their health components), walks into
    // what he is to take up, to the drop point, or beside what he defends.
    void PlayStep(KyGameObjectiveInstance* objective, int32_t tick)
    {
        KeepAlive(m_player);
        if (tick % 10 != 0)
            return;
        const std::string id = objective->GetId().CStr();
        if (auto* smash = dynamic_cast<KyDestroyPropGameObjectiveInstance*>(objective))
        {
            for (const KyEntityHandle& prop : std::vector<KyEntityHandle>(smash->GetLiveProps()))
                if (prop.Get() != nullptr && OnGround(prop.Get()))
                    Hit(prop, m_player, 10.0f);
            return;
        }
        if (auto* carry = dynamic_cast<KyCarryObjectGameObjectiveInstance*>(objective))
        {
            if (carry->GetState() == 1 && !carry->GetObjects().empty() && carry->GetObjects()[0].handle.Get() != nullptr)
                MovePlayerTo(carry->GetObjects()[0].handle.Get()->GetPosition());
            else if (carry->GetState() == 2 && carry->GetTarget().Get() != nullptr && OnGround(carry->GetTarget().Get()))
                MovePlayerTo(carry->GetTarget().Get()->GetPosition());
            return;
        }
        if (auto* escort = dynamic_cast<KyDefendCharacterGameObjectiveInstance*>(objective))
        {
            if (tick % 60 == 0 && escort->GetCharacter().Get() != nullptr)
                MovePlayerTo(escort->GetCharacter().Get()->GetPosition());
            return;
        }
        if (auto* defend = dynamic_cast<KyDefendObjectGameObjectiveInstance*>(objective))
        {
            if (tick % 60 == 0 && defend->GetObject().Get() != nullptr)
                MovePlayerTo(defend->GetObject().Get()->GetPosition());
            return;
        }
        // The intel's drones (one after another: a taken one stays, hidden)
        // and a dropped keycard are taken by touch.
        const std::vector<KyEntity*> drones = FindAll<KyDroneAiComponent>();
        if (!drones.empty())
        {
            MovePlayerTo(drones[size_t(tick / 10) % drones.size()]->GetPosition());
            return;
        }
        for (KyEntity* item : FindAll<KyCarryObjectComponent>())
            if (OnGround(item))
            {
                MovePlayerTo(item->GetPosition());
                return;
            }
        std::vector<KyEntityHandle> enemies;
        KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
        all.SetArgument<std::vector<KyEntityHandle>*>(&enemies);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
        for (const KyEntityHandle& enemy : enemies)
            if (enemy.Get() != nullptr && KyHealthUtils::IsAlive(enemy))
                Hit(enemy, m_player, 50.0f);
    }
    // Plays the running objective until it ends; its result.
    int32_t Play(KyGameObjectiveInstance* objective, int32_t maxTicks)
    {
        KyGameObjectiveManager* objectives = Objectives();
        int32_t tick = 0;
        m_start.RunTicksUntil(
            [&] {
                if (objectives->GetCurrentObjective() != objective ||
                    objective->GetResult() != KyGameObjectiveInstance::kResultActive)
                    return true;
                PlayStep(objective, tick++);
                return false;
            },
            maxTicks);
        return objectives->GetCurrentObjective() == objective ? objective->GetResult() : -1;
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }

    KyEntityHandle m_player;
    size_t m_logFrom = 0;
};

// smash_generators drops its props into the street to either side of the
// player; each lands on ground the player can stand on beside it, and the
// player's shots (his gun fired through his controls) destroy them, two at a
// time and then the third, which wins the objective and moves the level's
// flow on to its success.
TEST_F(KyCityObjectivesFlowTest, TheGeneratorsLandWhereThePlayerCanStandAndHisHitsSmashThem)
{
    KyEntity* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnterCity(player));
    auto* smash = dynamic_cast<KyDestroyPropGameObjectiveInstance*>(Start("smash_generators"));
    ASSERT_NE(smash, nullptr);
    EXPECT_EQ(smash->GetInterestPoints().size(), 3u);
    int32_t smashed = 0;
    for (int round = 0; round < 3 && smash->GetResult() == KyGameObjectiveInstance::kResultActive; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                if (smash->GetLiveCount() == 0)
                    return false;
                for (const KyEntityHandle& prop : smash->GetLiveProps())
                    if (prop.Get() == nullptr || !OnGround(prop.Get()))
                        return false;
                return true;
            },
            600))
            << "live " << smash->GetLiveCount() << " created " << smash->GetCreatedCount();
        EXPECT_LE(smash->GetLiveCount(), 2u) << "two at a time";
        const std::vector<KyEntityHandle> props = smash->GetLiveProps();
        for (const KyEntityHandle& prop : props)
        {
            const Math::KyVector2 at(prop.Get()->GetPosition().x, prop.Get()->GetPosition().y);
            Math::KyVector2 stood;
            // It rests on the street's topmost surface where it lies.
            KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult street;
            ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(street, Math::KyVector2(at.x, KyLevelUtils::GetCeilingHeight()),
                                                           Math::KyVector2(at.x, 10000.0f), 3, true, true))
                << "no ground under the prop at " << at.x << ", " << at.y;
            EXPECT_NEAR(at.y, street.m_point.y, 1.0f) << "the prop at " << at.x;
            ASSERT_TRUE(StandBeside(at, stood)) << "at " << at.x << ", " << at.y;
            EXPECT_LT(std::fabs(stood.y - at.y), 1.5f) << "the prop at " << at.x << ", " << at.y
                                                       << " and the player beside it at " << stood.x << ", "
                                                       << stood.y;
            EXPECT_TRUE(AttackUntilBroken(prop, kTriggerPulled, kTriggerReleased, 600))
                << "the prop at " << at.x << ", " << at.y << " shot from " << stood.x << ", " << stood.y
                << " still has " << Health(prop);
            ++smashed;
        }
        Ticks(5);
    }
    EXPECT_EQ(smashed, 3);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Objectives()->GetCurrentObjective() != smash ||
                                                   smash->GetResult() != KyGameObjectiveInstance::kResultActive; },
                                      120));
    EXPECT_EQ(Objectives()->GetCompletedThisLevel(), std::vector<uint32_t>{KyHash::Compute("smash_generators")});
    EXPECT_EQ(KyObjectiveTrackerComponent::GetInstance()->GetObjectivesSucceeded(), 1);
    EXPECT_EQ(ErrorsSinceStart(), std::vector<std::string>{});
}

// What the objectives put into the street, dropped near the level's left
// end, still lies on the street when the player goes more than half the
// level's width to the right (the street's chunks follow the camera round the
// level, and each object follows them) and when he comes back.
TEST_F(KyCityObjectivesFlowTest, WhatTheObjectivesPutIntoTheStreetKeepsItsGroundAsThePlayerGoesRoundTheLevel)
{
    KyEntity* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnterCity(player));
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    ASSERT_NE(range, nullptr);
    const float width = range->m_right - range->m_left;
    ASSERT_GT(width, 40.0f);
    const char* const kObjects[] = {"objectiveprop",   "carryobject",        "targetlocator",
                                    "objectivedefend", "objectivecharacter", "intel_drone"};
    std::vector<KyEntityHandle> made;
    for (size_t i = 0; i < std::size(kObjects); ++i)
    {
        const float position[2] = {range->m_left + 1.0f + 1.5f * float(i), std::min(KyLevelUtils::GetCeilingHeight(), -20.0f)};
        KyEntity* object =
            KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, 0, kObjects[i], 0, false, KyAnyValue());
        ASSERT_NE(object, nullptr) << kObjects[i];
        made.push_back(object->GetHandle());
    }
    const auto expectOnTheStreet = [&](const char* when) {
        for (size_t i = 0; i < made.size(); ++i)
        {
            KyEntity* object = made[i].Get();
            ASSERT_NE(object, nullptr) << kObjects[i] << " " << when;
            const Math::KyVector3 at = object->GetPosition();
            KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult street;
            EXPECT_TRUE(KyGameCollisionSimpleRayCast::Cast(street, Math::KyVector2(at.x, KyLevelUtils::GetCeilingHeight()),
                                                           Math::KyVector2(at.x, 10000.0f), 3, true, true) &&
                        std::fabs(at.y - street.m_point.y) < 2.0f)
                << kObjects[i] << " " << when << " at " << at.x << ", " << at.y;
        }
    };
    const float startX = player->GetPosition().x;
    const auto walk = [&](float x) {
        player->Teleport(Math::KyVector2(x, player->GetPosition().y - 0.5f), true);
        m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                return false;
            },
            180);
    };
    walk(startX);
    expectOnTheStreet("where they fell");
    walk(range->m_left + 0.75f * width);
    expectOnTheStreet("with the player away");
    walk(startX);
    expectOnTheStreet("with the player back");
}

// carry_supplies drops its crate and its drop point into the street; the
// player who runs into the crate takes it up, carries it into the drop point
// and holds the point for its defend time, which wins the objective.
TEST_F(KyCityObjectivesFlowTest, ThePlayerTakesTheCrateUpCarriesItToItsDropPointAndHoldsIt)
{
    KyEntity* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnterCity(player));
    auto* carry = dynamic_cast<KyCarryObjectGameObjectiveInstance*>(Start("carry_supplies"));
    ASSERT_NE(carry, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(m_player);
            return carry->GetObjects().size() == 1 && carry->GetTarget().Get() != nullptr &&
                   carry->GetObjects()[0].handle.Get() != nullptr && OnGround(carry->GetObjects()[0].handle.Get()) &&
                   OnGround(carry->GetTarget().Get());
        },
        600));
    const KyEntityHandle crate = carry->GetObjects()[0].handle;
    const Math::KyVector3 crateAt = crate.Get()->GetPosition();
    const Math::KyVector3 targetAt = carry->GetTarget().Get()->GetPosition();
    EXPECT_GT(std::fabs(targetAt.x - crateAt.x), 4.0f) << "the drop point lies away from the crate";
    EXPECT_EQ(carry->GetState(), 1);

    // Into the crate: the player takes it up.
    MovePlayerTo(crateAt);
    ASSERT_TRUE(KeptAliveUntil([&] { return carry->GetState() == 2; }, 120))
        << "the crate at " << crateAt.x << ", " << crateAt.y << " was not taken; the player at "
        << player->GetPosition().x << ", " << player->GetPosition().y;

    // Into the drop point with it: the crate is set down there and the
    // player holds the point.
    MovePlayerTo(targetAt);
    ASSERT_TRUE(KeptAliveUntil([&] { return carry->GetState() == 3; }, 120))
        << "no defence at the drop point at " << targetAt.x << ", " << targetAt.y;
    EXPECT_EQ(carry->GetDeliveredCount(), 1u);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            KeepAlive(m_player);
            return carry->GetResult() != KyGameObjectiveInstance::kResultActive;
        },
        60 * 14))
        << "state " << carry->GetState() << " defended " << carry->GetDefendProgress() << " s, remaining "
        << carry->GetRemainingTime() << " s; the player at " << player->GetPosition().x << ", "
        << player->GetPosition().y << ", the drop point at " << targetAt.x << ", " << targetAt.y;
    EXPECT_EQ(carry->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_EQ(Objectives()->GetCompletedThisLevel(), std::vector<uint32_t>{KyHash::Compute("carry_supplies")});
    EXPECT_EQ(ErrorsSinceStart(), std::vector<std::string>{});
}

// The city under a fixed seed (its playlist gives kill_squad, then
// kill_grunts), played to its end: the player finishes each objective the
// level gives him; once the required ones are done the flow
// stops giving more and the extraction beam comes down; the player steps
// into it and is taken up, and the level ends won, into the results.
TEST_F(KyCityObjectivesFlowTest, OnceItsObjectivesAreDoneTheCityGivesTheBeamAndTheLevelIsWon)
{
    KyEntity* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnterCity(player, 3));
    KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
    ASSERT_NE(tracker, nullptr);
    std::vector<std::string> played;
    KyEntity* beam = nullptr;
    for (int objective = 0; objective < 8 && beam == nullptr; ++objective)
    {
        ASSERT_TRUE(m_start.RunTicksUntil(
            [&] {
                KeepAlive(m_player);
                beam = tracker->GetExtractionPoint();
                return beam != nullptr || (std::string(TrackerState()) == "StateActiveObjective" &&
                                           Objectives()->GetCurrentObjective() != nullptr &&
                                           Objectives()->GetCurrentObjective()->GetResult() ==
                                               KyGameObjectiveInstance::kResultActive);
            },
            60 * 30))
            << "no next objective and no beam after " << played.size() << "; the flow in " << TrackerState();
        if (beam != nullptr)
            break;
        KyGameObjectiveInstance* current = Objectives()->GetCurrentObjective();
        played.push_back(current->GetId().CStr());
        const int32_t result = Play(current, 60 * 120);
        ASSERT_EQ(result, KyGameObjectiveInstance::kResultSucceeded) << played.back() << " in " << TrackerState();
    }
    ASSERT_NE(beam, nullptr) << "no beam after " << played.size() << " objectives";
    const uint32_t required = tracker->GetEffectiveRequiredObjectives();
    EXPECT_GE(required, 2u);
    EXPECT_EQ(played.size(), size_t(required)) << "objectives given before the beam";
    EXPECT_EQ(tracker->GetObjectivesSucceeded(), int32_t(required));
    std::string chain;
    for (const std::string& id : played)
        chain += id + " ";
    RecordProperty("objectives", chain);
    // The beam stands while the flow may offer more than the required ones
    // (up to the HUD's objective icons).
    for (uint32_t slot = 0; slot < required; ++slot)
        EXPECT_TRUE(tracker->GetObjectiveSlotStates()[slot] == KyObjectiveTrackerComponent::kSlotSucceeded ||
                    tracker->GetObjectiveSlotStates()[slot] == KyObjectiveTrackerComponent::kSlotSucceededRequiredDone)
            << slot;

    // Into the beam: the level ends won.
    const KyEntityHandle beamHandle = beam->GetHandle();
    const bool ended = m_start.RunTicksUntil(
        [&] {
            if (!InRunLevel())
                return true;
            KeepAlive(m_player);
            // A player riding something (the fight may leave him on a mount)
            // steps off it first: only a player on foot or on a player is
            // taken up by the beam.
            const KyEntityHandle mount = KyCharacterUtils::GetBottomMount(m_player);
            if (!mount.IsNull() && mount.GetIndex() != m_player.GetIndex() &&
                !KyGameEntityUtils::IsPlayerEntity(mount))
                KyCharacterUtils::Dismount(m_player, mount);
            if (KyEntity* live = beamHandle.Get())
                if (KyEntity* walker = m_player.Get())
                    if (!KyExtractComponent::IsInsideExtractZone(
                            Math::KyVector2(walker->GetPosition().x, walker->GetPosition().y - 0.5f)))
                        walker->Teleport(Math::KyVector2(live->GetWorldPosition().x, walker->GetPosition().y - 0.5f),
                                         true);
            return false;
        },
        60 * 30);
    ASSERT_TRUE(ended) << "the level never ended (pause block " << m_game->GetPauseBlock() << ", paused "
                       << m_game->IsGamePaused() << ", menu " << KyFlowTrace::GetLastMenu() << ")";
    EXPECT_FALSE(Mission()->GetLevelResults().levelFailed);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return Mission()->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel); },
                                      600));
    EXPECT_EQ(ErrorsSinceStart(), std::vector<std::string>{});
}

// Each objective the city's playlist can give starts in the shipped city
// with all it puts into the street (no template missing, no place it cannot
// find, no shape without extents) and the player can finish it.
class KyCityObjectiveKindsFlowTest : public KyCityObjectivesFlowTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(KyCityObjectiveKindsFlowTest, StartsWithoutAnErrorAndThePlayerFinishesIt)
{
    KyEntity* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnterCity(player));
    KyGameObjectiveInstance* objective = Start(GetParam());
    ASSERT_NE(objective, nullptr);
    Ticks(30);
    EXPECT_EQ(ErrorsSinceStart(), std::vector<std::string>{}) << "as it starts";
    EXPECT_EQ(Play(objective, 60 * 120), KyGameObjectiveInstance::kResultSucceeded) << [&] {
        std::string seen;
        if (auto* pickups = dynamic_cast<KyPickupObjectsGameObjectiveInstance*>(objective))
            seen += "collected " + std::to_string(pickups->GetCollected()) + " of " +
                    std::to_string(pickups->GetTotal()) + ", spawned " + std::to_string(pickups->GetSpawned()) + "; ";
        for (KyEntity* drone : FindAll<KyDroneAiComponent>())
            seen += "drone at " + std::to_string(drone->GetPosition().x) + ", " + std::to_string(drone->GetPosition().y) + "; ";
        if (KyEntity* live = m_player.Get())
            seen += "the player at " + std::to_string(live->GetPosition().x) + ", " + std::to_string(live->GetPosition().y);
        return seen;
    }();
    EXPECT_EQ(Objectives()->GetCompletedThisLevel(), std::vector<uint32_t>{KyHash::Compute(GetParam())});
    // The keycard's carriers that the director still brings after the card
    // fell are logged as unexpected, and change nothing.
    std::vector<std::string> errors = ErrorsSinceStart();
    std::erase_if(errors, [](const std::string& line) {
        return line == "KyObtainEnemyItemGameObjectiveInstance::UpdateInfoBecauseEnemiesSpawned Unexpected sub-state(2)";
    });
    EXPECT_EQ(errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(TheCitysPlaylist, KyCityObjectiveKindsFlowTest,
                         ::testing::Values("kill_grunts", "collect_intel", "hold_out", "carry_supplies", "defend_beacon",
                                           "kill_squad", "escort_scientist", "smash_generators", "grab_keycard"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
}  // namespace
