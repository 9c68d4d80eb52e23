// The shipped tutorial level, played headless: the front end goes into it,
// the level builds its arena with the tutorial task manager, and the manager
// leads a player through every task to the extraction, switching the arena's
// barriers, spawners and screen as it goes; its dodge spawner brings the faux
// alien the dodge task needs, its grenade targets fall when killed, and it
// starts no objective. A player plays it through with the keyboard or a pad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyDuvevAiComponent.h"
#include "game/online/KyDamageMessage.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KySpawnerComponents.h"
#include "game/objective/KyExtractComponent.h"
#include "game/profile/KyGameUserProfile.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuManager.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "game/mission/hud/KyButtonGlyphComponent.h"
#include "game/mission/hud/KyTriggerButtonDisplayComponent.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/pickups/KyJuiceComponents.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
// A local session that seats its players at once, so the player is steered
// by this machine.
class KyTutorialFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    static KyEntity* Named(const char* name) { return KyLevelUtils::FindEntityByLevelEntityName(name).Get(); }
    template <class T>
    static T* NamedComponent(const char* name)
    {
        KyEntity* entity = Named(name);
        return entity != nullptr ? entity->GetComponent<T>() : nullptr;
    }
    bool RunUntilTask(KyTutorialTaskManagerComponent* tutorial, int32_t task, int ticks = 600)
    {
        return m_start.RunTicksUntil([&] { return tutorial->GetTask() >= task; }, ticks);
    }
    void Key(uint8_t key, bool down) { m_machine.keyboard.m_state.SetKey(key, down); }
    static bool Is(const KyCharacterStateMachineComponent* machine, const char* state)
    {
        const char* top = machine->GetTopStateName();
        return top != nullptr && std::strcmp(top, state) == 0;
    }
    KyAiDirectorComponent* Director() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }

    // One game tick as the engine paces them at 60 a second: the clips step
    // on every second one, so they play at 30 frames a second.
    void StepEngineTick()
    {
        if (++m_parity >= 2)
        {
            m_parity = 0;
            KyMovieClipObject::SetClipStepAdvance();
        }
        else
            KyMovieClipObject::SetClipStepNone();
        m_start.RunTicksUntil([] { return false; }, 1);
        KyMovieClipObject::SetClipStepAdvance();
    }

    // The player's controls, held on the keyboard or on the first pad until
    // ReleaseAll.
    enum eControl
    {
        kLeft,
        kRight,
        kDodge,
        kGrenade
    };
    void Hold(eControl control)
    {
        if (!m_usePad)
        {
            static constexpr uint8_t kKeys[] = {kKeyLeft, kKeyRight, kKeyDodge, kKeyGrenade};
            Key(kKeys[control], true);
            return;
        }
        KyGamePadInputDeviceData& pad = m_machine.pads[0].m_state;
        switch (control)
        {
        case kLeft: pad.m_leftX = -1.0f; break;
        case kRight: pad.m_leftX = 1.0f; break;
        case kDodge: pad.m_buttons = uint16_t(pad.m_buttons | kPadButtonFaceRight); break;
        case kGrenade: pad.m_buttons = uint16_t(pad.m_buttons | kPadButtonRightTrigger); break;
        }
    }
    void ReleaseAll()
    {
        for (uint8_t key : {kKeyLeft, kKeyRight, kKeyDodge, kKeyGrenade})
            Key(key, false);
        m_machine.pads[0].m_state.Clear();
    }
    void PlayThrough();

    static constexpr uint8_t kKeyLeft = 0x25, kKeyRight = 0x27, kKeyDodge = 0x46, kKeyGrenade = 0x53;
    int m_parity = 0;
    bool m_usePad = false;
};

// The tutorial's spawn points name the entry modes the reader knows, and the
// tutorial, which has no objective playlist, starts no objective.
TEST_F(KyTutorialFlowTest, TheTutorialStartsNoObjectiveAndReadsItsSpawnPoints)
{
    KyCapturingLogListener log;
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    // Longer than the objective tracker's wait before it looks for an objective.
    m_start.RunTicksUntil([] { return false; }, 10 * 60);
    EXPECT_EQ(log.Count("Unknown spawn entry mode"), 0);
    EXPECT_EQ(log.Count("Created objective"), 0) << "the tutorial has no objectives";
    EXPECT_EQ(log.Count("Attempted to create an objective"), 0) << "nor looks for one";
}

// Walking into the arena with the keyboard starts the dodge task, whose
// spawner ("maxcount" 1, "respawndelay" 2) asks the director for the template
// "fauxduvev": one faux alien stands at the spawner, no second one comes while
// it lives, and 2 s after it is gone another takes its place.
TEST_F(KyTutorialFlowTest, TheDodgeSpawnerKeepsOneFauxAlienAndReplacesIt)
{
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    auto* tutorial = NamedComponent<KyTutorialTaskManagerComponent>("tutorialmanager");
    auto* spawner = NamedComponent<KySpawnerComponent>("tutorialdodgespawner");
    KyEntity* spawnPoint = Named("tutorialdodgespawner");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_NE(spawner, nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Is(machine, "idle"); }, 300));

    Key(kKeyRight, true);
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskBarriersOn, 600));
    Key(kKeyRight, false);
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskDodge, 200));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return spawner->GetLiveCount() == 1; }, 60)) << "nothing spawned";
    auto fauxAlien = [&]() -> KyEntity* {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
            if (enemy.categoryHash == KyHash::Compute("fauxduvev") && enemy.handle.IsValid())
                return enemy.handle.Get();
        return nullptr;
    };
    KyEntity* first = fauxAlien();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetComponent<KyArmoryComponent>(), nullptr) << "an armed faux alien";
    EXPECT_NEAR(first->GetPosition().x, spawnPoint->GetPosition().x, 1.0f) << "at the spawner";

    m_start.RunTicksUntil([] { return false; }, 3 * 60);
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
    EXPECT_EQ(spawner->GetTotalSpawned(), 1u) << "one at a time";

    const KyEntityHandle gone = first->GetHandle();
    first->Destroy();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !gone.IsValid(); }, 10));
    int ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return spawner->GetTotalSpawned() == 2 || ++ticks > 600; }, 601) &&
                spawner->GetTotalSpawned() == 2)
        << "no replacement";
    EXPECT_NEAR(float(ticks) / 60.0f, 2.0f, 0.1f) << "the replacement comes after the respawn delay";
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
    EXPECT_NE(fauxAlien(), nullptr);
}

TEST_F(KyTutorialFlowTest, TheTutorialLevelLeadsAPlayerThroughEveryTaskToTheExtraction)
{
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    EXPECT_STREQ(GetPendingMission().mission.levelFile.CStr(), "level_tutorial.xml");
    EXPECT_EQ(GetPendingMission().mission.levelType, kMissionLevelTutorial);

    auto* tutorial = NamedComponent<KyTutorialTaskManagerComponent>("tutorialmanager");
    ASSERT_NE(tutorial, nullptr) << "the arena's manager is built from the shipped level";
    EXPECT_EQ(tutorial->GetTask(), KyTutorialTaskManagerComponent::kTaskWaiting);
    ASSERT_NE(Named("tutorialscreen"), nullptr);
    // The intro sign is found on the first ticks and its texts are made.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return tutorial->AreSignsBuilt(); }, 10));
    // The sign shows the local player's jump button inside its "button" clip.
    auto* jump = NamedComponent<KyButtonGlyphComponent>("introtutorialsign1");
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(jump->GetGlyph(), nullptr);
    EXPECT_TRUE(jump->GetGlyph()->IsEmbedded());
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return jump->GetGlyph()->GetPlaceholder().IsValid(); }, 10));
    EXPECT_EQ(jump->GetGlyph()->GetCurrentUser(), 0);

    auto* leftWall = NamedComponent<KyPlayerPushWallComponent>("tutorialbarrierleft");
    auto* leftBody = NamedComponent<KyComponentCollision>("tutorialbarrierleft");
    auto* dodgeSpawner = NamedComponent<KySpawnerComponent>("tutorialdodgespawner");
    auto* relicSpawner = NamedComponent<KySpawnerComponent>("tutorialrelicspawner2");
    ASSERT_NE(leftWall, nullptr);
    ASSERT_NE(leftBody, nullptr);
    ASSERT_NE(dodgeSpawner, nullptr);
    ASSERT_NE(relicSpawner, nullptr);
    EXPECT_FALSE(leftWall->IsActive());
    EXPECT_FALSE(dodgeSpawner->IsActive());
    // The way to the extraction is barred until the tasks are done.
    auto* rightBody = NamedComponent<KyComponentCollision>("tutorialbarrierright");
    KyEntity* beam = Named("tutorialextract");
    ASSERT_NE(rightBody, nullptr);
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(rightBody->GetInterface().IsBodyActive());
    ASSERT_NE(beam->GetComponent<KyExtractComponent>(), nullptr);
    EXPECT_GT(beam->GetPosition().x, Named("tutorialbarrierright")->GetPosition().x) << "beyond the right barrier";

    // The player waits at the start until it walks into the arena past the
    // activate plane (2 units right of the manager).
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ASSERT_EQ(players.count, 1);
    KyEntity* player = players.handles[0].Get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetAuthorityState(), kEntityAuthorityLocal);
    m_start.RunTicksUntil([] { return false; }, 30);
    EXPECT_EQ(tutorial->GetTask(), KyTutorialTaskManagerComponent::kTaskWaiting);
    KyEntity* manager = Named("tutorialmanager");
    player->Teleport(Math::KyVector2(manager->GetPosition().x + 3.0f, manager->GetPosition().y - 0.5f), true);

    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskBarriersOn, 120));
    EXPECT_TRUE(leftWall->IsActive()) << "the left barrier closes behind the players";
    EXPECT_TRUE(leftBody->GetInterface().IsBodyActive());

    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskDodge, 120));
    EXPECT_TRUE(dodgeSpawner->IsActive());
    // The dodge hint's trigger is on: the player inside gets its billboard.
    auto* dodgeHelp = NamedComponent<KyTriggerButtonDisplayComponent>("tutorialdodgehelp");
    auto* relicHelp = NamedComponent<KyTriggerButtonDisplayComponent>("tutorialrelichelp");
    ASSERT_NE(dodgeHelp, nullptr);
    ASSERT_NE(relicHelp, nullptr);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return dodgeHelp->GetSlotClip(0) != nullptr; }, 10));
    EXPECT_EQ(relicHelp->GetSlotClip(0), nullptr) << "the grenade hint waits for its task";
    uint32_t count = 0, target = 0;
    tutorial->GetProgress(count, target);
    EXPECT_EQ(target, 3u) << "one player needs three dodges";
    // Three different bullets dodged, one twice.
    for (uint32_t bullet : {101u, 102u, 102u, 103u})
        KyMetricsPlayerStatsMessage::BulletDodged(player->GetHandle(), bullet);

    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskRelic, 600));
    EXPECT_FALSE(dodgeSpawner->IsActive());
    EXPECT_TRUE(relicSpawner->IsActive());
    auto* juice = NamedComponent<KyJuiceGeneratorComponent>("tutorialjuicespawner");
    ASSERT_NE(juice, nullptr);
    EXPECT_TRUE(juice->IsActive()) << "juice for the grenades";
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return relicHelp->GetSlotClip(0) != nullptr; }, 10));
    EXPECT_EQ(dodgeHelp->GetSlotClip(0), nullptr) << "the dodge hint goes with its trigger";
    // Three grenade kills, far enough apart to count each.
    for (int i = 0; i < 3; ++i)
    {
        KyMetricsPlayerStatsMessage::tDeathInfo info;
        info.killer = player->GetHandle();
        info.victim = manager->GetHandle();
        info.attackName = KyHash("grenade");
        KyMetricsPlayerStatsMessage::Death(manager->GetHandle(), info, nullptr, 0);
        m_start.RunTicksUntil([] { return false; }, 20);
    }

    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskExtract, 900));
    EXPECT_FALSE(leftWall->IsActive()) << "the barriers open for the extraction";
    EXPECT_FALSE(leftBody->GetInterface().IsBodyActive());
    EXPECT_FALSE(rightBody->GetInterface().IsBodyActive());
    EXPECT_FALSE(relicSpawner->IsActive());
    EXPECT_FALSE(juice->IsActive());
    const KyGameUserProfile* profile = m_game->GetGameUserManager()->GetActiveGameUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->m_tutorialCompleted, 0);

    // The player walks on to the right into the beam, is extracted, and the
    // level is complete: no results to show for the tutorial, then the
    // mission's node map, with the tutorial done in the saved profile.
    const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    KyCapturingLogListener log;
    Key(kKeyRight, true);
    bool postLevel = false;
    bool resultsShown = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            postLevel = postLevel || mission->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel);
            resultsShown = resultsShown || KyMenuManager::GetInstance()->IsMenuActive("PostLevelV2Menu");
            return mission->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap);
        },
        60 * 60))
        << "the tutorial never ended";
    Key(kKeyRight, false);
    EXPECT_TRUE(postLevel) << "ended through the level's completion";
    EXPECT_FALSE(resultsShown) << "a tutorial has no results screen";
    EXPECT_EQ(profile->m_tutorialCompleted, 1);
    EXPECT_EQ(profile->m_tutorialLevelCompleted, 1);
    EXPECT_EQ(log.Count("Saving the profiles before RunMissionGameState.PostLevelState"), 1)
        << "saved with the tutorial done";
}

// A killed grenade target has a death of its own: it plays its "death",
// falls and is removed, and only then does its spawner bring a replacement
// (1 s later, where it stood), so no target stands in a body; each spawner
// keeps one target.
TEST_F(KyTutorialFlowTest, AKilledGrenadeTargetFallsAndGoesBeforeItsReplacementComes)
{
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    auto* tutorial = NamedComponent<KyTutorialTaskManagerComponent>("tutorialmanager");
    auto* spawner = NamedComponent<KySpawnerComponent>("tutorialrelicspawner1");
    KyEntity* spawnPoint = Named("tutorialrelicspawner1");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_NE(spawner, nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const KyEntity* manager = Named("tutorialmanager");
    player->Teleport(Math::KyVector2(manager->GetPosition().x + 3.0f, manager->GetPosition().y - 0.5f), true);
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskDodge, 300));
    for (uint32_t bullet : {101u, 102u, 103u})
        KyMetricsPlayerStatsMessage::BulletDodged(player->GetHandle(), bullet);
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskRelic, 600));

    // The spawner's target, once it stands; the spawner keeps it alone.
    auto targetAt = [&](float x) -> KyEntity* {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
            if (enemy.categoryHash == KyHash::Compute("agent_tutorial") && enemy.handle.IsValid() &&
                std::fabs(enemy.handle.Get()->GetPosition().x - x) < 0.5f)
                return enemy.handle.Get();
        return nullptr;
    };
    const float x = spawnPoint->GetPosition().x;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return targetAt(x) != nullptr; }, 120)) << "no target spawned";
    m_start.RunTicksUntil([] { return false; }, 3 * 60);
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
    EXPECT_EQ(spawner->GetTotalSpawned(), 1u) << "one target at a spawner";
    KyEntity* target = targetAt(x);
    ASSERT_NE(target, nullptr);
    auto* body = target->GetComponent<KyFbiStateMachineComponent>();
    ASSERT_NE(body, nullptr) << "the target has no body of its own";
    const KyEntityHandle killed = target->GetHandle();

    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = killed;
    hit.sourceType = kDamageSourceUnknown;
    hit.damage = 100000.0f;
    hit.bypassDamageLimiter = true;
    KyDamageMessage::ApplyDamage(hit);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return body->GetTopStateName() != nullptr && std::strcmp(body->GetTopStateName(), "death") == 0; }, 180))
        << "the killed target did not fall";
    // It lies until its fall has played, and no replacement comes meanwhile.
    int ticks = 0;
    bool replacedEarly = false;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            replacedEarly = replacedEarly || spawner->GetTotalSpawned() != 1u;
            ++ticks;
            return !killed.IsValid();
        },
        10 * 60))
        << "the killed target stays";
    EXPECT_FALSE(replacedEarly) << "a replacement came while the body lay there";
    EXPECT_GE(ticks, 24) << "the body goes before its fall has played and 0.4 s more";
    ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            ++ticks;
            return spawner->GetTotalSpawned() == 2;
        },
        5 * 60))
        << "no replacement";
    EXPECT_NEAR(float(ticks) / 60.0f, 1.0f, 0.1f) << "the replacement comes 1 s after the body went";
    EXPECT_NE(targetAt(x), nullptr) << "where the killed one stood";
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
}

// The whole tutorial played with one input device alone and no stats faked:
// the player walks right into the arena; the spawned faux alien comes to its
// shooting distance facing the player and fires, and rolls made as it fires
// count three dodges without the player going down; the grenade targets
// spawn, and grenades thrown at them from the middle of the arena kill three;
// then the barriers open for the extraction. No spawn point or spawn on the
// way names an entry mode the reader does not know, and no objective starts.
void KyTutorialFlowTest::PlayThrough()
{
    KyCapturingLogListener log;
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    auto* tutorial = NamedComponent<KyTutorialTaskManagerComponent>("tutorialmanager");
    auto* leftWall = NamedComponent<KyPlayerPushWallComponent>("tutorialbarrierleft");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_NE(leftWall, nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    const auto* health = player->GetComponent<KyHealthComponent>();
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(health, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Is(machine, "idle"); }, 300));

    Hold(kRight);
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskBarriersOn, 600));
    ReleaseAll();
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskDodge, 200));

    // Dodging: whenever the faux alien fires, turn (away from it when it is
    // near, toward it when it is far) and roll on the next tick.
    auto fauxAlien = [&]() -> KyEntity* {
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : Director()->GetActiveEnemies())
            if (enemy.categoryHash == KyHash::Compute("fauxduvev") && enemy.handle.IsValid())
                return enemy.handle.Get();
        return nullptr;
    };
    bool turned = false, facedThePlayer = false;
    for (int tick = 0; tick < 60 * 60 && tutorial->GetTask() == KyTutorialTaskManagerComponent::kTaskDodge; ++tick)
    {
        ReleaseAll();
        KyEntity* alien = fauxAlien();
        const auto* ai = alien != nullptr ? alien->GetComponent<KyDuvevAIComponent>() : nullptr;
        if (ai != nullptr && (Is(machine, "idle") || Is(machine, "run")))
        {
            const float dx = alien->GetPosition().x - player->GetPosition().x;
            const bool firing = (ai->GetControl() & KyDuvevAIComponent::kFire) != 0;
            // A shot goes the way its shooter faces: at the player.
            if (firing && ai->IsInAttackPosition() && (alien->GetScale().x > 0.0f) == (dx < 0.0f))
                facedThePlayer = true;
            if (turned)
            {
                Hold(kDodge);
                turned = false;
            }
            else if (firing)
            {
                const bool left = std::fabs(dx) > 3.5f ? dx < 0.0f : dx > 0.0f;
                Hold(left ? kLeft : kRight);
                turned = true;
            }
        }
        StepEngineTick();
        ASSERT_GT(health->GetHealth(), 0.0f) << "the player went down while dodging";
    }
    ReleaseAll();
    EXPECT_TRUE(facedThePlayer) << "the faux alien never fired at the player";
    ASSERT_EQ(tutorial->GetTask(), KyTutorialTaskManagerComponent::kTaskDodgeComplete) << "three dodges were not made";

    // Grenades: from the middle of the arena, facing the targets.
    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskRelic, 600));
    const bool goLeft = player->GetPosition().x > 8.0f;
    Hold(goLeft ? kLeft : kRight);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return std::fabs(player->GetPosition().x - 8.0f) < 0.3f; }, 400));
    ReleaseAll();
    Hold(kRight);
    StepEngineTick();
    ReleaseAll();
    for (int tick = 0; tick < 60 * 30 && tutorial->GetTask() == KyTutorialTaskManagerComponent::kTaskRelic; ++tick)
    {
        ReleaseAll();
        if (tick % 30 < 2)
            Hold(kGrenade);
        StepEngineTick();
    }
    ReleaseAll();
    ASSERT_EQ(tutorial->GetTask(), KyTutorialTaskManagerComponent::kTaskRelicComplete) << "three grenade kills were not made";

    ASSERT_TRUE(RunUntilTask(tutorial, KyTutorialTaskManagerComponent::kTaskExtract, 600));
    EXPECT_FALSE(leftWall->IsActive()) << "the barriers open for the extraction";
    EXPECT_EQ(log.Count("Unknown spawn entry mode"), 0);
    EXPECT_EQ(log.Count("Created objective"), 0) << "the tutorial has no objectives";
}

// The arrows move, F rolls and S throws a grenade.
TEST_F(KyTutorialFlowTest, TheTutorialIsPlayedThroughWithTheKeyboardAlone) { PlayThrough(); }

// The person at the machine pressed the pad first and plays with it alone:
// the left stick moves, the right face button rolls and the right trigger
// throws a grenade (the default pad layout), read through the platform user's
// pad as the running game reads it.
TEST_F(KyTutorialFlowTest, TheTutorialIsPlayedThroughWithThePadAlone)
{
    m_usePad = true;
    m_machine.connectedPads = 1;
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_NE(person, nullptr);
    PlayThrough();
    if (HasFatalFailure())
        return;
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    ASSERT_NE(users, nullptr);
    const KyGameUser* user = users->GetLocalGameUserIncludingOnHold(0);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetPlatformUser(), person) << "the pad's person plays";
}
}  // namespace
