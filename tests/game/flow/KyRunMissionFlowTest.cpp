// The running game from the front end into a level: the run-mission state
// creates the level manager, loads the shipped city level through its
// sub-states, runs it and goes back to the front end.
#include <gtest/gtest.h>

#include "engine/core/KyRandNumManager.h"

#include "game/actors/KyCharacterManager.h"

#include "game/level/KyLevelUtils.h"

#include "engine/resource/KyMovieClipHandle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/anim/KyParticleTestSupport.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "game/level/camera/KyGameplayCameraCoordinatorComponent.h"
#include "game/online/KyGamePerformance.h"
#include "tests/game/online/KyMetricsTestSupport.h"
#include "game/online/KyGameUser.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyDuvevCorpseComponent.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyDuvevAiComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "tests/game/actors/KyClipTestSupport.h"  // the clip runtime's headers
#include "tests/game/profile/KyProfileTestSupport.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/profile/KyInventoryItem.h"
#include "game/online/KyGameUserManager.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/online/KyInformPaletteMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyRunMission_local.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/online/KyEntityCreationData.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyInsertBeamComponent.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/objective/KyObjectiveTrackerComponent_local.h"  // the objective end record
#include "game/level/KyLevel.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/flow/KyRichPresenceUtils.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// The network system is the local session's (KyLocalSessionNet), which
// outlives the session manager that ends with the game. At the start nobody
// has pressed anything yet: the machine has no person.
class KyRunMissionFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void TearDown() override
    {
        if (m_profileUser != nullptr)
            m_profileUser->m_profile = nullptr;
        if (m_profile != nullptr)
            m_profile->Release();
        if (HasFailure())
            for (const auto& line : m_log.m_lines)
                if ((line.level >= 1 && line.level < 3) || line.function.find("Level") != std::string::npos ||
                    line.function.find("RunMission") != std::string::npos)
                    std::printf("log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
        KyShippedLevelFlowTest::TearDown();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    static bool OnLabel(const KyEntity* player, const char* label)
    {
        const auto* graphic = player->GetComponent<KyGraphicComponent>();
        return graphic != nullptr && graphic->IsOnLabel(label);
    }
    // On one of the frames a label plays through, up to the next label.
    static bool WithinLabel(const KyEntity* player, const char* label, const char* nextLabel)
    {
        const auto* graphic = player->GetComponent<KyGraphicComponent>();
        const KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        if (clip == nullptr || !clip->HasFrameLabel(label) || !clip->HasFrameLabel(nextLabel))
            return false;
        const auto frame = clip->GetCurrentFrame();
        return frame >= clip->GetFrameNumberFromLabel(label) && frame < clip->GetFrameNumberFromLabel(nextLabel);
    }
    // A valid profile for the first local user, released with the test.
    KyGameUserProfile* GiveFirstUserAProfile()
    {
        m_profileUser = dynamic_cast<KyGameUser*>(m_game->GetGameUserManager()->GetLocalUser(0));
        if (m_profileUser == nullptr)
            return nullptr;
        m_profile = new KyGameUserProfile();
        m_profile->AddRef();
        m_profile->SetValid(true);
        m_profileUser->m_profile = m_profile;
        return m_profile;
    }
    bool MissionOn(const char* subState) const
    {
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) && Mission()->IsSubStateOnTop(subState);
    }
    // Runs on to the post-level screens, keeping the level's last figures
    // while its tracker lives in last (a stray coin may still be paid on the
    // way out; what the pickups paid never falls before the tracker goes).
    bool RunToPostLevelKeepingLastFigures(KyLevelManager::LevelStatistics& last)
    {
        return m_start.RunTicksUntil(
            [&] {
                if (KyLevelManager* running = Mission()->GetLevelManager())
                    if (const KyLevelManager::LevelStatistics now = running->GetLevelStatistics();
                        now.currencyPaid >= last.currencyPaid)
                        last = now;
                return MissionOn(KyRunMissionStateNames::kPostLevel);
            },
            1800);
    }
    // The seated player, given a profile, and its character a second after
    // the mission reached the running level (it has landed by then); null
    // when it did not get there.
    KyEntity* LandedPlayerWithAProfile(KyGameUserProfile*& profile)
    {
        profile = GiveFirstUserAProfile();
        m_game->SetStartMissionAtFrontEnd(true);
        if (profile == nullptr)
            return nullptr;
        if (!m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }))
            return nullptr;
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        int32_t ticks = 0;
        m_start.RunTicksUntil([&] { return ++ticks > 60; });
        return player;
    }
    // The seated player's armory in the running level, with only the player
    // left to shoot: the faux aliens, which fire at the player, leave first.
    KyArmoryComponent* SeatedPlayerArmoryAlone()
    {
        m_game->SetStartMissionAtFrontEnd(true);
        if (!m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }))
            return nullptr;
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        auto* armory = player != nullptr ? player->GetComponent<KyArmoryComponent>() : nullptr;
        KyEntity* utility = Mission()->GetLevelManager()->GetUtilEntity();
        // Agents go too: a press with an agent in the punch's reach punches instead of shooting.
        if (auto* director = utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr)
        {
            for (const KyEntityHandle& handle : director->GetFauxAliens())
                if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
                    alien->Destroy();
            for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
                if (KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr)
                    entity->Destroy();
        }
        int32_t ticks = 0;
        m_start.RunTicksUntil([&] { return ++ticks > 30; });
        return armory;
    }

    KyCapturingLogListener m_log;
    KyGameUser* m_profileUser = nullptr;
    KyGameUserProfile* m_profile = nullptr;
};

TEST_F(KyRunMissionFlowTest, TheFrontEndGoesIntoTheCityLevelWhichLoadsRunsAndEndsCleanly)
{
    m_game->SetStartMissionAtFrontEnd(true);
    // The loading screen covers the level's load from the front end on...
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kRunMission); }));
    EXPECT_TRUE(loading->IsShowing()) << "the level's load is not covered";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }))
        << "top state " << (m_game->GetTopGameStateName() ? m_game->GetTopGameStateName() : "none");
    // ...and goes once the level runs.
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return !loading->IsShowing(); }, 300)) << "the cover stays on the level";
    KyRunMissionGameState* mission = Mission();
    KyLevelManager* level = mission->GetLevelManager();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLevelStatus(), 1);
    EXPECT_EQ(level->GetCurrentSection(), 0);
    ASSERT_NE(level->GetCurrentLevel(), nullptr);
    EXPECT_GT(level->GetCurrentLevel()->GetPlaneCount(), 0);
    EXPECT_EQ(KyGameServices::Get().m_characterManager, mission->GetCharacterManager());
    // The level's templates have their one-byte ids: the fixed names first.
    KyGameSessionIdRegistry* ids = m_game->GetDesignData()->GetIdRegistry();
    EXPECT_EQ(ids->GetU8IdFromString(2, "duvev"), 1);
    EXPECT_EQ(ids->GetU8IdFromString(2, "space_earth"), 60);
    EXPECT_TRUE(m_log.Count("Successfully created level.") == 1);
    EXPECT_TRUE(m_log.Count("Successfully loaded level.") == 1);
    EXPECT_FALSE(KyGameLayerHold::IsSuspended(m_game->GetLayerManager())) << "the load gave the world layers back";
    EXPECT_EQ(m_game->GetPhysicsHoldCount(), 0) << "the load released the physics";

    // The level runs: its time goes on for a second of frames.
    const float before = level->GetLevelTime();
    int32_t ticks = 0;
    ASSERT_FALSE(m_start.RunTicksUntil([&] { return ++ticks > 60 || !MissionOn(KyRunMissionStateNames::kRunLevel); }) &&
                 !MissionOn(KyRunMissionStateNames::kRunLevel));
    EXPECT_GT(level->GetLevelTime(), before);
    EXPECT_EQ(level->GetExitMode(), -1);

    // The players' presence names the running level.
    int32_t presenceKind = -1;
    const char* presenceText = nullptr;
    ASSERT_TRUE(KyRichPresenceUtils::GetPresence(presenceKind, presenceText));
    EXPECT_EQ(presenceKind, 3);
    EXPECT_STREQ(presenceText, "ksiRichPresenceCity");

    // An effect of the level does not outlive it.
    KyParticleManager* particles = m_game->GetParticles()->GetManager();
    ASSERT_NE(particles->SpawnEffect("dust_puff", 0.0f, 0.0f, 0), nullptr);
    EXPECT_GT(particles->GetLiveEffectCount(), 0);

    // Leaving for the front end tears the mission down.
    m_game->ReturnToFrontEnd(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }));
    EXPECT_EQ(mission->GetLevelManager(), nullptr);
    EXPECT_EQ(KyGameServices::Get().m_characterManager, nullptr);
    EXPECT_EQ(GetPendingMission().kind, kPendingMissionNone);
    EXPECT_EQ(ids->GetCount(2), 0u);
    EXPECT_EQ(particles->GetLiveEffectCount(), 0);
    ASSERT_TRUE(KyRichPresenceUtils::GetPresence(presenceKind, presenceText));
    EXPECT_EQ(presenceKind, 0) << "no level: no level presence";
}

// "--play": the first local user is seated, gets its character in the level,
// which falls onto the ground collision, and the gameplay camera frames it.
TEST_F(KyRunMissionFlowTest, PlayingSeatsTheFirstUserWhoseCharacterLandsOnTheGroundInTheCamera)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }))
        << "no player character";
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const float spawnY = player->GetPosition().y;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 60; });

    KyGameUserManagerBase* users = m_game->GetGameUserManager();
    ASSERT_NE(users, nullptr);
    auto* first = dynamic_cast<KyGameUser*>(users->GetActiveGameUser(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(m_platformUsers.GetNumUsers(), 1) << "the person of the keyboard was made";
    EXPECT_EQ(first->GetPlatformUser(), m_platformUsers.GetUser(0));
    EXPECT_EQ(first->GetSessionPlayerIndex(), 0) << "seated in the local session";
    EXPECT_TRUE(first->IsNetPlayerLocal());
    ASSERT_EQ(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), player) << "the same character all along";
    int32_t userIndex = -1;
    KyEntityMessage query(KyHash::Compute("QueryUserIndex"));
    query.SetArgument(&userIndex);
    player->HandleMessage(query);
    EXPECT_EQ(userIndex, 0) << "controlled by local user 0";
    EXPECT_EQ(player->GetAuthorityState(), kEntityAuthorityLocal) << "steered on this machine";

    // The city's ground strip has its top at y = 7 (y grows downward); the
    // character's body is a circle of radius 0.5 around its position, and the
    // spawn point puts it right on the ground.
    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    auto top = [&] { return std::string(machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : ""); };
    EXPECT_EQ(top(), "idle");
    EXPECT_NEAR(spawnY, 6.5f, 0.05f);
    EXPECT_NEAR(player->GetPosition().y, 6.5f, 0.05f) << "it stands on the ground";

    // Lifted three units, it falls and lands on the ground collision again.
    player->Teleport(Math::KyVector2(player->GetPosition().x, 3.5f), true);
    bool fell = false;
    ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        fell = fell || top() != "idle";
        return ++ticks > 10 && top() == "idle";
    }, 180)) << "still " << top() << " at y " << player->GetPosition().y;
    EXPECT_TRUE(fell) << "it never left the ground state";
    EXPECT_NEAR(player->GetPosition().y, 6.5f, 0.05f) << "it landed on the ground";

    KyEntity* cameraEntity = Mission()->GetLevelManager()->GetCurrentLevel()->GetCameraEntity();
    ASSERT_NE(cameraEntity, nullptr);
    auto* coordinator = cameraEntity->GetComponent<KyGameplayCameraCoordinatorComponent>();
    ASSERT_NE(coordinator, nullptr);
    KyGameplayCameraControllerV2Component* controller = coordinator->GetController(coordinator->GetDominantSlot());
    ASSERT_NE(controller, nullptr);
    bool framed = false;
    for (const KyCameraTargetEntry& target : controller->GetTargets())
        framed = framed || (target.entity == player->GetHandle() && target.isPlayer != 0);
    EXPECT_TRUE(framed) << "the gameplay camera does not target the player";
}

// The seated player's keyboard steers the character: the right arrow runs it
// right, the space bar makes it jump.
TEST_F(KyRunMissionFlowTest, TheKeyboardOfTheSeatedPlayerMovesItsCharacter)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunUntilDroppedIn(player));
    // The character wears the clip "duvev" of the shipped anim/duvev file.
    auto* graphic = player->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->GetClip(), nullptr) << "anim/duvev was not loaded";
    for (const char* label : {"idle", "run", "jump", "descend", "land", "roll", "roll_land", "flinch", "pushed",
                              "knockback", "tumble", "rest", "knockaway", "heavyimpact", "born", "faux_die",
                              "assemble"})
        EXPECT_TRUE(graphic->GetClip()->HasFrameLabel(label)) << label;
    // The glow the character shows when several players play.
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("duvev.glow"));
    // The mark over another machine's player whose input has stopped.
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("duvev.status.away"));
    // Clips are pixels at 96 to the world unit: the body is most of a unit wide.
    KyBounds2D box;
    graphic->GetClip()->GetClip()->GetWorldBounds(box);
    ASSERT_TRUE(box.m_valid);
    EXPECT_GT(box.m_right - box.m_left, 48.0f);
    EXPECT_TRUE(OnLabel(player, "idle"));

    const float startX = player->GetPosition().x;
    m_machine.keyboard.m_state.SetKey(0x27, true);
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 30; });
    EXPECT_GT(player->GetPosition().x, startX + 1.0f) << "half a second of running right";
    EXPECT_TRUE(WithinLabel(player, "run", "jump")) << "the shipped animation shows the run cycle";
    m_machine.keyboard.m_state.SetKey(0x27, false);

    const float groundY = player->GetPosition().y;
    m_machine.keyboard.m_state.SetKey(0x20, true);
    float highest = groundY;
    ticks = 0;
    m_start.RunTicksUntil([&] {
        highest = std::min(highest, player->GetPosition().y);
        return ++ticks > 20;
    });
    EXPECT_TRUE(OnLabel(player, "jump") || OnLabel(player, "descend")) << "the air poses";
    m_machine.keyboard.m_state.SetKey(0x20, false);
    EXPECT_LT(highest, groundY - 1.0f) << "the jump rose above the ground";
}

// The mission runs at the players' performance, weighted by itself from
// their profiles' best runs (one player: its own); leaving it sets it to 0.
TEST_F(KyRunMissionFlowTest, TheMissionRunsAtThePlayersPerformanceAndLeavingItSetsItToZero)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    profile->m_bestRunScore = 40.0;
    KyGamePerformance* performance = m_game->GetGamePerformance();
    ASSERT_NE(performance, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_DOUBLE_EQ(performance->GetPerformance(), 40.0);
    Mission()->Exit(0);
    EXPECT_DOUBLE_EQ(performance->GetPerformance(), 0.0);
}

// Asking to leave the mission stops the performance tracking at once; in the
// tutorial the metrics also hear the level's end with its time before the
// mission is left, in any other level only as it is left.
class KyRunMissionExitRequestFlowTest : public KyRunMissionFlowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(KyRunMissionExitRequestFlowTest, StopsThePerformanceTrackingAndEndsOnlyATutorialsMetricsLevel)
{
    const bool tutorial = GetParam();
    m_game->SetStartMissionAtFrontEnd(true);
    m_game->SetStartTutorialAtFrontEnd(tutorial);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyGamePerformance* performance = m_game->GetGamePerformance();
    KyMetricsManager* metrics = m_game->GetMetricsManager();
    ASSERT_NE(performance, nullptr);
    ASSERT_NE(metrics, nullptr);
    ASSERT_TRUE(performance->HasReceiver()) << "the session tracks the players' damage";
    ASSERT_EQ(metrics->GetCurrentLevel().endTime, 0);
    Mission()->OnExitRequested(0, false);
    EXPECT_FALSE(performance->HasReceiver());
    EXPECT_EQ(metrics->GetCurrentLevel().endTime != 0, tutorial);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }));
}

INSTANTIATE_TEST_SUITE_P(Levels, KyRunMissionExitRequestFlowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tutorial" : "City"; });

// A restarted level puts the players' profiles back to how the level found
// them: currency won before the restart is gone.
TEST_F(KyRunMissionFlowTest, ARestartPutsTheProfilesBackToTheLevelsStart)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    profile->m_currency = 40;
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    profile->m_currency = 90;  // won in the level
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(0));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kRunLevel); }, 600))
        << "the level was not restarted";
    EXPECT_EQ(profile->m_currency, 40u);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_TRUE(KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid()) << "the player is back in the level";
}

// "--play-frames N" counts the frames of the whole run: a level rebuilt part
// way ends the run N frames after the first level frame, the frames between
// the two levels included, not N after the rebuild.
TEST_F(KyRunMissionFlowTest, PlayFramesCountAcrossALevelRestart)
{
    constexpr uint32_t kFrames = 150;
    m_game->SetQuitAfterLevelFrames(kFrames);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->GetLevelFramesPlayed() >= 60; }));
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(0));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kRunLevel); }, 600))
        << "the level was not restarted";
    const uint32_t beforeRestart = m_game->GetLevelFramesPlayed();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_LT(beforeRestart, kFrames);

    uint32_t afterRestart = 0;
    const std::string quitting = "ran " + std::to_string(kFrames) + " frames (player characters: 1): quitting";
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            afterRestart += MissionOn(KyRunMissionStateNames::kRunLevel) ? 1 : 0;
            return m_log.Count(quitting) != 0;
        },
        3 * kFrames))
        << "the run did not end after " << kFrames << " level frames in all";
    EXPECT_EQ(m_game->GetPlayFramesCounted(), kFrames);
    EXPECT_LT(m_game->GetLevelFramesPlayed(), kFrames) << "the frames between the levels count too";
    EXPECT_LE(afterRestart, kFrames - beforeRestart + 1) << "the rebuilt level counted from zero again";
}

// After a restart the rebuilt level's new character answers its player as
// the first one did: the cover over the rebuild goes once the level runs,
// and the right arrow (or the pad's left stick) runs the character right.
class KyRunMissionRestartControlFlowTest : public KyRunMissionFlowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(KyRunMissionRestartControlFlowTest, TheNewCharacterAnswersItsPlayerAfterARestart)
{
    const bool pad = GetParam();
    if (pad)
    {
        m_machine.connectedPads = 1;
        ASSERT_NE(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]), nullptr);
    }
    auto holdRight = [&](bool down) {
        if (pad)
            m_machine.pads[0].m_state.m_leftX = down ? 1.0f : 0.0f;
        else
            m_machine.keyboard.m_state.SetKey(0x27, down);
    };
    // Half a second of holding right from where the character stands: how far it got.
    auto runRight = [&](KyEntity* player) {
        const float startX = player->GetPosition().x;
        holdRight(true);
        int32_t ticks = 0;
        m_start.RunTicksUntil([&] { return ++ticks > 30; });
        holdRight(false);
        return player->GetPosition().x - startX;
    };
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* first = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_TRUE(RunUntilDroppedIn(first));
    ASSERT_GT(runRight(first), 1.0f) << "the first attempt's character runs";

    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(0));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kRunLevel); }, 600))
        << "the level was not restarted";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* second = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(RunUntilDroppedIn(second));
    EXPECT_FALSE(m_game->GetLoadingScreen()->IsShowing()) << "the restart's cover stayed over the running level";
    EXPECT_GT(runRight(second), 1.0f) << "the restarted level's character does not answer its player";
}

INSTANTIATE_TEST_SUITE_P(Controls, KyRunMissionRestartControlFlowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pad" : "Keyboard"; });

// A player who leaves the running level for the front end goes back to the
// profile it started the level with: what it won and collected there is gone.
TEST_F(KyRunMissionFlowTest, LeavingTheLevelForTheFrontEndPutsTheProfilesBackToTheLevelsStart)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    profile->m_currency = 40;
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    profile->m_currency = 90;  // won in the level
    for (int32_t i = 0; i < 2; ++i)
        profile->GetCollectedItemInventory().AddHeartPickup(KyInventoryItem());
    Mission()->OnExitRequested(0, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 600))
        << "the level was not left";
    EXPECT_EQ(profile->m_currency, 40u);
    EXPECT_EQ(profile->GetCollectedItemInventory().GetHeartPickupCount(), 0);
}

// The level the node map loads starts from the coins held as it loads:
// leaving it takes back what was won in it, and no more (coins that came
// between the levels stay, so a start after leaving finds them).
TEST_F(KyRunMissionFlowTest, LeavingALevelTheNodeMapLoadedKeepsTheCoinsThatCameBeforeIt)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    profile->m_currency = 40;
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    // The host chooses the same city again on the map.
    KyNodeMapLevelChoice choice;
    choice.levelFile = GetPendingMission().mission.levelFile;
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3)) << "the level is won";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }, 1800));
    profile->m_currency += 110;  // came between the levels
    const uint64_t held = profile->m_currency;
    Mission()->OnHostAdvanceFromNodeMapToLevel(choice);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }, 1800))
        << "the node map did not load the next level";
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    profile->m_currency += 60;  // won in the level
    Mission()->OnExitRequested(0, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_game->IsTopGameState(KyGameStateNames::kRunMission); }, 600))
        << "the level was not left";
    EXPECT_EQ(profile->m_currency, held);
}

// The players' characters made by the level utilities, as a lockbox level
// and a host answering a joiner make them.
TEST_F(KyRunMissionFlowTest, TheLevelUtilitiesPlacePresentPlayersAtTheSameSpawnsFromOneSeed)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    KyGameUserManagerBase* users = m_game->GetGameUserManager();
    KyCharacterManager* characters = KyGameServices::Get().m_characterManager;
    ASSERT_NE(characters, nullptr);
    // Nobody plays seat 3, and there is no fifth player.
    EXPECT_EQ(KyLevelUtils::CreatePlayerCharacterForUser(users, 3, "DynamicEntities"), nullptr);
    EXPECT_EQ(KyLevelUtils::CreatePlayerCharacterForUser(users, 4, "DynamicEntities"), nullptr);
    EXPECT_EQ(KyLevelUtils::CreatePlayerCharacterForUser(nullptr, 0, "DynamicEntities"), nullptr);

    auto placeAgain = [&](uint32_t seed) {
        characters->RemovePlayerCharacters();
        EXPECT_TRUE(m_start.RunTicksUntil([] { return !KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }, 10));
        KyLevelUtils::CreateLocalPlayerCharacters(users, true, seed, "LocalCreateRemovePlayers");
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        return player != nullptr ? player->GetPosition().x : -12345.0f;
    };
    const float first = placeAgain(77u);
    ASSERT_NE(first, -12345.0f) << "the present local user gets a character";
    EXPECT_EQ(characters->GetPlayerCharacterCount(), 1u);
    EXPECT_EQ(placeAgain(77u), first) << "one seed, one spawn";
    // The host answering a joiner places the character near the others.
    characters->RemovePlayerCharacters();
    ASSERT_TRUE(m_start.RunTicksUntil([] { return !KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }, 10));
    KyEntity* joined = KyLevelUtils::CreatePlayerCharacterForUser(users, 0, "DynamicEntities");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), joined);

    // At a trade show the first player's "duvev" palette is announced for the LED.
    struct PaletteHeard
    {
        int32_t HandleMessage(KyEntityMessage& message)
        {
            if (const KyPaletteHandle* palette = message.GetPointerArgument<KyPaletteHandle>())
                heard.push_back(*palette);
            return kMsgResultHandled;
        }
        std::vector<KyPaletteHandle> heard;
    } listener;
    KySmartPointer<KyEntityMessageReceiver<PaletteHeard>> receiver = new KyEntityMessageReceiver<PaletteHeard>(&listener);
    receiver->Subscribe(KyHash::Compute("InformTradeshowDuvevPalette"));
    characters->RemovePlayerCharacters();
    ASSERT_TRUE(m_start.RunTicksUntil([] { return !KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }, 10));
    KyLevelUtils::CreatePlayerCharacterForUser(users, 0, "DynamicEntities");
    EXPECT_TRUE(listener.heard.empty()) << "only at a trade show";
    characters->RemovePlayerCharacters();
    ASSERT_TRUE(m_start.RunTicksUntil([] { return !KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }, 10));
    KyGameManager::SetBuildMode(1);
    KyLevelUtils::CreatePlayerCharacterForUser(users, 0, "DynamicEntities");
    KyGameManager::SetBuildMode(0);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].groupHash, KyHash::Compute("duvev"));
    EXPECT_NE(listener.heard[0].paletteHash, 0u) << "the character's drawn palette";
    receiver->SetOwner(nullptr);
    receiver->Destroy();
}

// A level modifier of the alien-buff kind names a buff: its stat modifiers
// go onto the players when the level starts and come off as the modifier says.
TEST_F(KyRunMissionFlowTest, AnAlienBuffModifierPutsItsBuffsStatsOnThePlayers)
{
    KyBuffLibrary* buffs = KyGameDesignData::PeekInstance()->GetBuffLibrary();
    ASSERT_NE(buffs, nullptr);
    std::vector<KyBuffTemplate> list = buffs->GetBuffs();
    list.emplace_back().name = "sturdy_alienbuff";
    list.back().modifiers.push_back(KyStatModifier{KyHash::Compute("deltadeflectchance"), {0.25f}});
    // A stat the relic container takes as a tracked modifier.
    list.back().modifiers.push_back(KyStatModifier{KyHash::Compute("deltajuiceregen"), {25.0f}});
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    buffs->SetBuffs(list);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    const auto* armory = player->GetComponent<KyArmoryComponent>();
    ASSERT_NE(armory, nullptr);
    const float before = armory->GetDeflectChance(true);
    const auto* relic = player->GetComponent<KyRelicContainerComponent>();
    ASSERT_NE(relic, nullptr);
    const float regen = relic->GetRegenRate();

    auto send = [](const char* type, const char* name, bool apply) {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(type);
        modifier.instanceName = name;
        KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult<bool>(apply);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    };
    send("enemybuff", "sturdy_alienbuff", true);  // the enemies' kind: not the players'
    send("alienbuff", "nosuchbuff", true);
    EXPECT_TRUE(Mission()->GetBuffApplications().empty());
    send("alienbuff", "sturdy_alienbuff", true);
    ASSERT_EQ(Mission()->GetBuffApplications().size(), 2u);
    Mission()->ApplyLevelModifierBuffs();
    EXPECT_FLOAT_EQ(armory->GetDeflectChance(true), before + 0.25f);
    EXPECT_FLOAT_EQ(relic->GetRegenRate(), regen + 25.0f);
    // A character another machine announces while the level runs gets them too.
    const KyEntityNetworkIdRange* initial = KyEntityMgr::GetInstance()->GetNetworkIdRange("InitialPlayerEntities");
    ASSERT_NE(initial, nullptr);
    KyEntityCreationData record(kCreationPlayerCharacter);
    record.GetPlayer()->characterName = "duvev";
    record.GetPlayer()->playerIndex = 1;
    record.GetPlayer()->positionX = player->GetWorldPosition().x + 2.0f;
    record.GetPlayer()->positionY = player->GetWorldPosition().y;
    KyNetPeerId peer;
    peer.value = 9;
    KyEntity* remote = Mission()->GetRunLevelState()->CreateReplicatedEntity(initial->GetFirst() + 1, record, &peer);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(remote->GetComponent<KyArmoryComponent>(), nullptr);
    EXPECT_FLOAT_EQ(remote->GetComponent<KyArmoryComponent>()->GetDeflectChance(true), before + 0.25f);
    // A removed modifier is taken off in its turn: applying both changes nothing.
    send("alienbuff", "sturdy_alienbuff", false);
    ASSERT_EQ(Mission()->GetBuffApplications().size(), 4u);
    EXPECT_FALSE(Mission()->GetBuffApplications()[3].apply);
    Mission()->ApplyLevelModifierBuffs();
    EXPECT_FLOAT_EQ(armory->GetDeflectChance(true), before + 0.25f);
    EXPECT_FLOAT_EQ(relic->GetRegenRate(), regen + 25.0f);
}

// During the mission the host's profile answers for the mission: its boss
// count and the objectives its previous level completed.
TEST_F(KyRunMissionFlowTest, TheHostsProfileAnswersTheBossCountAndThePreviousObjectives)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    // A mission in progress on the shipped playlist: its node map stays.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->GetCurrentLevelPlaylist() != nullptr; }));
    profile->GetNodeMapInfo().m_versionHashId =
        m_game->GetDesignData()->GetLevelPlaylistLibrary()->GetCurrentPlaylistId();
    profile->GetNodeMapInfo().m_startX = profile->GetNodeMapInfo().m_startY = 0;
    profile->GetNodeMapInfo().m_bossMissionInfo.bossMissions = 3;
    profile->GetNodeMapInfo().m_prevCompletedObjectives = {7u, 9u};
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));

    KyEntityMessage count(KyHash::Compute("QueryFirstHostBossMissionCount"));
    count.SetResult<int32_t>(-1);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(count);
    EXPECT_EQ(count.GetResult<int32_t>(), 3);
    std::vector<uint32_t> previous;
    KyEntityMessage objectives(KyHash::Compute("QueryPreviousLevelCompletedObjectives"));
    objectives.SetArgument<std::vector<uint32_t>*>(&previous);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(objectives);
    EXPECT_EQ(previous, (std::vector<uint32_t>{7u, 9u}));

    // A host without a count leaves the answer as it was.
    profile->GetNodeMapInfo().m_bossMissionInfo.bossMissions = -1;
    KyEntityMessage none(KyHash::Compute("QueryFirstHostBossMissionCount"));
    none.SetResult<int32_t>(-1);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(none);
    EXPECT_EQ(none.GetResult<int32_t>(), -1);
}
// The session's replication reads the running level's section (snapshots
// carry it) and the objective's tracked entities; the level's ids are never
// announced; all of it goes with the mission.
TEST_F(KyRunMissionFlowTest, TheReplicationReadsTheRunningLevelsSectionAndIdsUntilTheMissionEnds)
{
    KyGameSessionReplicationManager* replication = m_game->GetSessionManager()->GetReplicationManager();
    ASSERT_NE(replication, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_TRUE(replication->IsReplicationActive());
    ASSERT_NE(replication->GetLevelManager(), nullptr);
    EXPECT_EQ(replication->GetLevelManager()->GetActiveLevelSectionIndex(), 0);
    EXPECT_TRUE(replication->IsInLevelEntityIdRange(1));
    EXPECT_TRUE(replication->IsInLevelEntityIdRange(4990));
    EXPECT_FALSE(replication->IsInLevelEntityIdRange(4991)) << "the level's global entities are announced";
    ASSERT_NE(replication->GetObjectiveManager(), nullptr);
    int32_t ids[KyGameSessionReplicationManager::kMaxCreatedEntityIds] = {};
    EXPECT_GE(replication->GetObjectiveManager()->GetTrackedEntityIds(ids, 32), 0);

    m_game->ReturnToFrontEnd(1);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); }));
    EXPECT_EQ(replication->GetLevelManager(), nullptr);
    EXPECT_EQ(replication->GetObjectiveManager(), nullptr);
}

// The seated player's shoot key (D) fires the pistol: a tap leaves a shot
// that flies, drawn with the shipped shots' clip.
TEST_F(KyRunMissionFlowTest, TheShootKeyOfTheSeatedPlayerFiresAShot)
{
    KyArmoryComponent* armory = SeatedPlayerArmoryAlone();
    ASSERT_NE(armory, nullptr);
    ASSERT_STREQ(armory->GetCurrentGun().GetGunData().id.CStr(), "duvev_blaster");
    int32_t ticks = 0;
    const uint32_t ammo = armory->GetCurrentGun().m_ammo;
    const int32_t before = KyProjectileUtil::GetLiveProjectileCount();
    m_machine.keyboard.m_state.SetKey(0x44, true);
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 3; });
    m_machine.keyboard.m_state.SetKey(0x44, false);
    int32_t most = 0;
    ticks = 0;
    m_start.RunTicksUntil([&] {
        most = std::max(most, KyProjectileUtil::GetLiveProjectileCount() - before);
        return ++ticks > 5;
    });
    EXPECT_EQ(most, 1) << "one tap, one shot";
    EXPECT_EQ(armory->GetCurrentGun().m_ammo, ammo - 1);
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("bullet")) << "anim/shots was not loaded";
    for (const char* effect : {"shotimpact", "fx_muzzle", "fx_crit", "fx_multiplier"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(effect)) << effect;
}
}  // namespace

// The city's AI director sends agents in while the player is there: the
// standard spawns and the street patrol rule of the shipped AI settings, at
// the chunks' enemy spawn points or parachuting in.
TEST_F(KyRunMissionFlowTest, TheCitysDirectorSendsAgentsIn)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    std::vector<KyEntityHandle> enemies;
    auto registered = [&] {
        enemies.clear();
        KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
        all.SetArgument<std::vector<KyEntityHandle>*>(&enemies);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
        return enemies.size() >= 2;
    };
    ASSERT_TRUE(m_start.RunTicksUntil(registered, 900)) << "no agents after 15 s";
    for (const KyEntityHandle& handle : enemies)
    {
        KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr;
        ASSERT_NE(enemy, nullptr);
        KyEntityMessage category(KyHash::Compute("GetAICategory"));
        category.SetArgument(KyStringFixed<64>());
        EXPECT_EQ(enemy->HandleMessage(category), kMsgResultHandled);
        const std::string name = category.GetArgument<KyStringFixed<64>>().CStr();
        // The shipped AI settings' categories: agents, hackers, their vans and
        // fly bots, the hunter packs and inchworms, and the turrets that the
        // street's spawners ask for.
        EXPECT_TRUE(name == "grunt" || name == "jumper" || name == "hacker" || name == "van" || name == "flybot" ||
                    name == "hunter" || name == "inchworm" || name == "turret")
            << name;
    }
}

// The avenue's playlist entry brings two "hazard" level modifiers: when the
// level starts, spinners and shooters are placed along its ground, and those
// near the camera exist, showing their clips from anim/hazards.
TEST_F(KyRunMissionFlowTest, TheCityPlacesItsHazardsAndTheCameraBringsThemIn)
{
    m_game->SetStartLevelAtFrontEnd("city_03.xml");
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* utility = Mission()->GetLevelManager()->GetUtilEntity();
    ASSERT_NE(utility, nullptr);
    auto* hazards = utility->GetComponent<KyHazardManagerComponent>();
    ASSERT_NE(hazards, nullptr);
    auto live = [&] {
        for (const KyHazardTemplateRecord& record : hazards->GetTemplates())
            for (const KyHazardSlot& slot : record.slots)
                if (KyEntity* entity = slot.entity.Get())
                    return entity;
        return static_cast<KyEntity*>(nullptr);
    };
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return hazards->IsPlaced() && live() != nullptr; }, 900))
        << "no hazard near the camera after 15 s";
    ASSERT_EQ(hazards->GetTemplates().size(), 2u);
    for (const KyHazardTemplateRecord& record : hazards->GetTemplates())
        EXPECT_FALSE(record.slots.empty()) << record.hazard.id.CStr();
    const auto* graphic = live()->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    EXPECT_NE(graphic->GetClip(), nullptr) << "the hazard's clip was not found";
}

// The city brings its players in by the insert beam: the objective tracker asks
// for it once the level has loaded, it shines with its clip and goes again.
struct InsertBeamSeen
{
    int beams = 0;
    int withClip = 0;
    static void Removed(void* self, KyEntity* entity)
    {
        if (entity == nullptr || entity->GetComponent<KyInsertBeamComponent>() == nullptr)
            return;
        auto* seen = static_cast<InsertBeamSeen*>(self);
        ++seen->beams;
        const auto* graphic = entity->GetComponent<KyGraphicComponent>();
        seen->withClip += graphic != nullptr && graphic->GetClip() != nullptr ? 1 : 0;
    }
};

TEST_F(KyRunMissionFlowTest, TheCityBringsItsPlayersInByTheInsertBeam)
{
    m_game->SetStartMissionAtFrontEnd(true);
    InsertBeamSeen seen;
    KyEntityMgr::GetInstance()->AddRemovalListener(&seen, &InsertBeamSeen::Removed);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* utility = Mission()->GetLevelManager()->GetUtilEntity();
    ASSERT_NE(utility, nullptr);
    auto* tracker = utility->GetComponent<KyObjectiveTrackerComponent>();
    ASSERT_NE(tracker, nullptr);
    // The player drops in from above the ceiling, unhurt until it lands.
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    bool dropping = false;
    float highest = player->GetPosition().y;
    EXPECT_TRUE(m_start.RunTicksUntil([&] {
        dropping = dropping || machine->m_insertBeamLandingWait;
        highest = std::min(highest, player->GetPosition().y);
        return seen.beams > 0;
    }, 600)) << "no insert beam came and went in 10 s";
    EXPECT_FALSE(tracker->IsInsertBeamPending()) << "the players never entered the beam";
    EXPECT_EQ(seen.withClip, seen.beams) << "the beam's clip insertbeam was not found";
    KyEntityMgr::GetInstance()->RemoveRemovalListener(&seen, &InsertBeamSeen::Removed);
    EXPECT_TRUE(dropping) << "the beam came but the player was not dropped in";
    EXPECT_LE(highest, KyLevelUtils::GetCeilingHeight() + 1.0f + 0.01f) << "it did not start from above";
    ASSERT_TRUE(RunUntilDroppedIn(player)) << "still " << machine->GetTopStateName() << " at y "
                                           << player->GetPosition().y;
    EXPECT_NEAR(player->GetPosition().y, 6.5f, 0.05f) << "it landed on the city's ground";
}

// The city level starts with faux aliens: driven by the alien AI, they stand on
// the ground within the view's width, land and keep their clip.
TEST_F(KyRunMissionFlowTest, TheCityStartsWithFauxAliensStandingOnTheGround)
{
    // The game seeds its generators with the clock; one fixed seed makes the
    // aliens' choices the same on every run.
    KyRandNumManager::GetInstance()->SetSeed(20261215u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261215u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* utility = Mission()->GetLevelManager()->GetUtilEntity();
    ASSERT_NE(utility, nullptr);
    auto* director = utility->GetComponent<KyAiDirectorComponent>();
    ASSERT_NE(director, nullptr);
    ASSERT_GE(director->GetFauxAliens().size(), 2u) << "the level file asks for 2 to 4";
    // Two seconds: enough to fall onto a floor they were not placed on.
    const KyEntityHandle first = director->GetFauxAliens().front();
    const float startY = first.Get()->GetPosition().y;
    m_start.RunTicksUntil([] { return false; }, 120);
    for (const KyEntityHandle& handle : director->GetFauxAliens())
    {
        KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr;
        ASSERT_NE(alien, nullptr);
        const auto* ai = alien->GetComponent<KyDuvevAIComponent>();
        ASSERT_NE(ai, nullptr);
        EXPECT_TRUE(ai->HasLanded()) << "a faux alien is still in the air at y " << alien->GetPosition().y;
        const auto* graphic = alien->GetComponent<KyGraphicComponent>();
        ASSERT_NE(graphic, nullptr);
        EXPECT_NE(graphic->GetClip(), nullptr) << "the clip fauxduvev was not found";
    }
    if (first.IsValid())
    {
        EXPECT_NEAR(first.Get()->GetPosition().y, startY, 0.5f) << "spawned standing, it neither fell nor rose";
    }

    // Dressed like the players, each carries a gun of its own and fires it.
    std::vector<KyEntityHandle> aliens = director->GetFauxAliens();
    for (const KyEntityHandle& handle : aliens)
    {
        KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr;
        ASSERT_NE(alien, nullptr);
        EXPECT_TRUE(alien->GetComponent<KyDuvevAIComponent>()->IsDressed());
        auto* armory = alien->GetComponent<KyArmoryComponent>();
        ASSERT_NE(armory, nullptr);
        const std::string gun = armory->GetCurrentGun().GetGunData().id.CStr();
        EXPECT_TRUE(gun == "duvev_blaster" || gun == "blaster") << gun;
    }
    // The director sends the farthest away and brings new ones: watch the
    // faux aliens it holds at each tick, not only the first ones.
    const bool fired = m_start.RunTicksUntil(
        [&] {
            for (const KyEntityHandle& handle : director->GetFauxAliens())
                if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
                    if (auto* armory = alien->GetComponent<KyArmoryComponent>())
                        if (armory->GetCurrentGun().GetCooldown() > 0.0f)
                            return true;
            return false;
        },
        3600);
    EXPECT_TRUE(fired) << "no faux alien fired in 60 s";
}

namespace
{
// Kills the character as a hit would: damage far beyond its health.
void KillByDamage(KyEntity* player)
{
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = player->GetHandle();
    hit.sourceType = kDamageSourceUnknown;
    hit.damage = 100000.0f;
    hit.bypassDamageLimiter = true;
    KyDamageMessage::ApplyDamage(hit);
}

KyInventoryItem HeartItem(int32_t id)
{
    KyInventoryItem heart;
    heart.InitPickupItem(KyLootPickupItemData(), 1);
    heart.SetUniqueId(id);
    return heart;
}
}  // namespace

// The seated player whose health runs out: with a heart item in the profile it
// revives by the launch pod (death, aiming, the pod's descent, landing healed)
// and the keyboard steers it again; the heart is spent.
TEST_F(KyRunMissionFlowTest, ADeadPlayerWithAHeartRevivesByTheLaunchPodAndIsBackInControl)
{
    // The game seeds its generators with the clock; a fixed seed keeps the
    // city's aliens from landing a hit in a different place on every run.
    KyRandNumManager::GetInstance()->SetSeed(20261215u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261215u);
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunUntilDroppedIn(player));
    int32_t ticks = 0;
    // The difficulty may start the mission with a row of hearts; one at least.
    int32_t hearts = KyGameUserProfileUtils::GetNumHeartItems(*profile);
    if (hearts == 0)
    {
        ASSERT_TRUE(profile->GetCollectedItemInventory().AddHeartPickup(HeartItem(1)));
        hearts = 1;
    }
    ASSERT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*profile), hearts);

    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    auto* health = player->GetComponent<KyHealthComponent>();
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(health, nullptr);
    auto top = [&] { return std::string(machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : ""); };
    KillByDamage(player);
    EXPECT_TRUE(health->IsDead());
    EXPECT_LE(health->GetHealth(), 0.0f);
    // The next frame the body lies where the alien died, wearing the corpse
    // clip, and the alien is hidden.
    const Math::KyVector2 deathAt(player->GetPosition().x, player->GetPosition().y);
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 1; });
    auto* death = static_cast<KyCharacterStateMachineComponent::StateDeath*>(machine->FindState("death"));
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(top(), "death");
    KyEntity* corpse = death->m_corpse.IsValid() ? death->m_corpse.Get() : nullptr;
    ASSERT_NE(corpse, nullptr) << "no corpse in the level";
    ASSERT_NE(corpse->GetComponent<KyDuvevCorpseComponent>(), nullptr);
    EXPECT_NEAR(corpse->GetPosition().x, deathAt.x, 0.5f);
    EXPECT_EQ(corpse->GetComponent<KyDuvevCorpseComponent>()->GetUserIndex(), 0) << "set up as player 0's";
    ASSERT_NE(corpse->GetComponent<KyGraphicComponent>(), nullptr);
    EXPECT_NE(corpse->GetComponent<KyGraphicComponent>()->GetClip(), nullptr) << "duvev.corpse was not found";

    // Ticks until it is alive and idle again, or the level fails or ends (the
    // character goes with the level).
    KyLevelManager* level = Mission()->GetLevelManager();
    std::vector<std::string> seen;
    ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        if ((level->GetPendingEndFlags() & 0x9) != 0 || !MissionOn(KyRunMissionStateNames::kRunLevel))
            return true;
        if (seen.empty() || seen.back() != top())
            seen.push_back(top());
        return ++ticks > 2 && top() == "idle" && !health->IsDead();
    }, 1200)) << "still " << top() << " after 20 s; dead " << health->IsDead();
    ASSERT_TRUE(MissionOn(KyRunMissionStateNames::kRunLevel));
    ASSERT_EQ(level->GetPendingEndFlags() & 0x9, 0) << "the level failed in place of the revive";
    auto saw = [&](const char* state) { return std::find(seen.begin(), seen.end(), state) != seen.end(); };
    EXPECT_TRUE(saw("death"));
    EXPECT_TRUE(saw("launchpodplanning")) << "no aiming";
    EXPECT_TRUE(saw("rebirthlaunchpod")) << "no descent";
    EXPECT_GE(ticks, 9 * 60 - 10) << "2 s dead, 6 s aiming, 1 s travelling";
    EXPECT_FLOAT_EQ(health->GetHealth(), health->GetMaxHealth()) << "the landing heals fully";
    EXPECT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*profile), hearts - 1) << "the revive spends a heart";

    // Back in control: the keyboard runs it right. The street's agents go
    // first, so that none comes under the player to be ridden.
    auto* director = level->GetUtilEntity()->GetComponent<KyAiDirectorComponent>();
    ASSERT_NE(director, nullptr);
    KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
    noSpawns.SetArgument(false);
    director->HandleMessage(noSpawns);
    for (const KyEntityHandle& handle : director->GetFauxAliens())
        if (KyEntity* alien = handle.IsValid() ? handle.Get() : nullptr)
            alien->Destroy();
    for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
        if (KyEntity* entity = enemy.handle.IsValid() ? enemy.handle.Get() : nullptr)
            entity->Destroy();
    m_start.RunTicksUntil([&] { return ++ticks > 9 * 60 + 90; });
    const float startX = player->GetPosition().x;
    m_machine.keyboard.m_state.SetKey(0x27, true);
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 30; });
    m_machine.keyboard.m_state.SetKey(0x27, false);
    EXPECT_GT(player->GetPosition().x, startX + 1.0f) << "the revived player does not answer the keyboard";
}

// Without a heart the lone player stays dead: 2.25 s after its death it is in
// the no-revive state and the level's fail flow begins.
TEST_F(KyRunMissionFlowTest, ALonePlayerWithoutAHeartStaysDeadAndTheLevelFails)
{
    KyGameUserProfile* profile = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(profile);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*profile), 0);
    KyLevelManager* level = Mission()->GetLevelManager();
    KillByDamage(player);
    auto* health = player->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    EXPECT_TRUE(health->IsDead());

    int32_t ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return ++ticks > 0 && (level->GetPendingEndFlags() & 0x9) != 0; }, 600))
        << "no fail after 10 s";
    EXPECT_GE(ticks, 135 - 2) << "the no-revive step comes 2.25 s after the death";
    KyEntityMessage query(KyHash::Compute("QueryInDeathNoReviveState"));
    query.SetArgument(false);
    player->HandleMessage(query);
    EXPECT_TRUE(query.GetArgument<bool>());
    EXPECT_TRUE(health->IsDead()) << "nothing revived it";
}

// "--play-frames N" ends a run whose level is lost before N frames: the
// results that follow count on, and the run quits on them at N frames.
TEST_F(KyRunMissionFlowTest, PlayFramesEndARunOnTheResultsOfALostLevel)
{
    KyGameUserProfile* profile = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(profile);
    ASSERT_NE(player, nullptr);
    // The lost level's end (the no-revive step, the fail's slow close) takes
    // some 1,050 frames after the death; the limit falls on the results.
    const uint32_t limit = m_game->GetLevelFramesPlayed() + 1500;
    m_game->SetQuitAfterLevelFrames(limit);
    KillByDamage(player);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kRunLevel); }, 1400))
        << "the lost level did not end";
    const uint32_t levelFrames = m_game->GetLevelFramesPlayed();
    ASSERT_LT(levelFrames, limit);
    const std::string quitting = "ran " + std::to_string(limit) + " frames";
    bool levelOnTop = true;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            levelOnTop = MissionOn(KyRunMissionStateNames::kRunLevel);
            return m_log.Count(quitting) != 0;
        },
        int32_t(limit)))
        << "the run did not end on the results after " << limit << " frames";
    EXPECT_FALSE(levelOnTop) << "it ended on the screens after the level";
    EXPECT_EQ(m_game->GetPlayFramesCounted(), limit);
}

namespace
{
// The coins the level holds as replicated pickups (network ids 5001-10000)
// within 3 units of the player: the coins its death drops are replicated
// (the failure's own spill is not), and the level's other coins lie elsewhere.
uint32_t ReplicatedCoinsAround(const KyEntity* player)
{
    uint32_t coins = 0;
    for (int32_t id = 5001; id <= 10000; ++id)
        if (KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get(); entity != nullptr && entity->IsAlive())
            if (const auto* coin = entity->GetComponent<KyCoinPickupItemComponent>())
                if (std::fabs(entity->GetPosition().x - player->GetPosition().x) < 3.0f &&
                    std::fabs(entity->GetPosition().y - player->GetPosition().y) < 3.0f)
                    coins += coin->GetQuantity();
    return coins;
}

// Pays the player's profile for a pickup of `coins` coins at its feet.
void PickUpCoins(KyEntity* player, uint32_t coins)
{
    Math::KyVector3 at(player->GetPosition().x, player->GetPosition().y, 0.0f);
    KyEntityMessage coin(KyHash::Compute("InformPickupCoin"));
    coin.SetArgument(&at);
    coin.SetResult(coins);
    player->HandleMessage(coin);
}
}  // namespace

// Coins picked up in a failed level are paid into the profile at once. The
// death drops 10-20 % of the level's currency as coins and the wipe takes
// the rest from the level's tracker; the failure keeps a drawn share of what
// the pickups paid and takes the rest back.
TEST_F(KyRunMissionFlowTest, AFailedLevelTakesBackTheCurrencyItLost)
{
    KyGameUserProfile* profile = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(profile);
    ASSERT_NE(player, nullptr);
    KyLevelManager* level = Mission()->GetLevelManager();
    const uint64_t before = profile->m_currency;
    const uint64_t paidBefore = level->GetLevelStatistics().currencyPaid;
    ASSERT_EQ(level->GetLevelStatistics().currency, int64_t(paidBefore)) << "nothing taken from the level yet";
    constexpr uint32_t kCoins = 50;
    PickUpCoins(player, kCoins);
    ASSERT_EQ(profile->m_currency, before + kCoins) << "the pickup pays the profile";
    const uint64_t paid = level->GetLevelStatistics().currencyPaid;
    ASSERT_EQ(paid, paidBefore + kCoins) << "the level counts what the pickups paid";
    const uint64_t kept =
        KyGameUserProfileUtils::ApplyFailMissionCurrencyLoss(paid, uint32_t(GetPendingMission().mission.seed));
    ASSERT_LT(kept, paid) << "the shipped settings keep everything";

    ASSERT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*profile), 0);
    const uint32_t coinsBefore = ReplicatedCoinsAround(player);
    KillByDamage(player);
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 5; });
    const uint32_t dropped = ReplicatedCoinsAround(player) - coinsBefore;
    EXPECT_GE(dropped, paid / 10) << "the death drops no coins";
    EXPECT_LE(dropped, paid / 5);
    EXPECT_EQ(level->GetLevelStatistics().currency, 0) << "the wipe takes what the level holds";
    EXPECT_EQ(level->GetLevelStatistics().currencyPaid, paid) << "what the pickups paid stays";
    ticks = 0;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return ++ticks > 0 && (level->GetPendingEndFlags() & 0x9) != 0; }, 600))
        << "no fail after 10 s";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }, 1800))
        << "no post-level screens after the failure; on " << Mission()->GetSubStateName();
    EXPECT_NE(Mission()->GetLevelResults().levelFailed, 0);
    EXPECT_EQ(profile->m_currency, before + kCoins - (paid - kept));
    // The post-level record holds the player's figures of the level, and the
    // game-over background (the first level is no boss mission).
    const KyPostLevelStatsData& stats = Mission()->GetPostLevelStats();
    EXPECT_EQ(stats.levelSucceeded, 0);
    EXPECT_STREQ(stats.background.CStr(), "ui.postgame.bg.gameover");
    EXPECT_EQ(stats.quirks[0].bytes[0], 1) << "no quirk metrics for the player";
    EXPECT_GT(std::bit_cast<float>(stats.quirks[0].GetWord(17)), 1.0f) << "the time alive in the level";
}

// Two players at one machine, the second seated after the first picked up
// coins: the failed level leaves each of them the same share of the level's
// coins over what it brought into the level (the pickups paid only the
// players already there).
TEST_F(KyRunMissionFlowTest, APlayerWhoCameLateKeepsTheSameShareOfAFailedLevelsCoins)
{
    KyGameUserProfile* first = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(first);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(first->m_levelStartCurrency, KyGameUserProfile::kUnsetCurrency);
    KyLevelManager* level = Mission()->GetLevelManager();
    PickUpCoins(player, 60);
    ASSERT_EQ(SeatPadPlayer(), 1);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* seated = users != nullptr ? users->GetLocalGameUserIncludingOnHold(1) : nullptr;
    ASSERT_NE(seated, nullptr);
    KyGameUserProfile* second = seated->m_profile;
    ASSERT_NE(second, nullptr);
    // Its new profile, played without storage, as a fresh save slot gives it.
    second->SetValid(true);
    const uint64_t starts[2] = {first->m_levelStartCurrency, second->m_currency};
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(1).Get() != nullptr; },
                                      600))
        << "the second player never got a character";
    KyEntity* joiner = KyGameEntityUtils::GetPlayerEntityHandle(1).Get();
    PickUpCoins(joiner, 20);
    ASSERT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*first), 0);
    ASSERT_EQ(KyGameUserProfileUtils::GetNumHeartItems(*second), 0);

    KillByDamage(player);
    KillByDamage(joiner);
    KyLevelManager::LevelStatistics last = level->GetLevelStatistics();
    ASSERT_TRUE(RunToPostLevelKeepingLastFigures(last))
        << "no post-level screens after the failure; on " << Mission()->GetSubStateName();
    EXPECT_NE(Mission()->GetLevelResults().levelFailed, 0);
    ASSERT_GE(last.currencyPaid, 80u);
    const uint64_t kept =
        KyGameUserProfileUtils::ApplyFailMissionCurrencyLoss(last.currencyPaid, uint32_t(GetPendingMission().mission.seed));
    ASSERT_GT(kept, 20u) << "the share is larger than what the pickups paid the late player";
    EXPECT_EQ(first->m_currency, starts[0] + kept);
    EXPECT_EQ(second->m_currency, starts[1] + kept) << "the late player";
}

// A won level pays its currency: the coins a death dropped and nobody took
// again leave the profile (the pickup had paid them), the coins taken again
// stay paid once. The parameter: the dropped coins are taken again.
class KyRunMissionWonCurrencyFlowTest : public KyRunMissionFlowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(KyRunMissionWonCurrencyFlowTest, AWonLevelPaysWhatIsLeftOfItsCurrencyAfterADeathsDrop)
{
    const bool takenAgain = GetParam();
    KyGameUserProfile* profile = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(profile);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(profile->GetCollectedItemInventory().AddHeartPickup(HeartItem(1))) << "the death is no wipe";
    KyLevelManager* level = Mission()->GetLevelManager();
    // The profile's currency when the level started (a coin may have been
    // picked up already).
    const uint64_t before = profile->m_currency - level->GetLevelStatistics().currencyPaid;
    constexpr uint32_t kCoins = 50;
    PickUpCoins(player, kCoins);
    const uint32_t coinsBefore = ReplicatedCoinsAround(player);
    KillByDamage(player);
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 5; });
    // What the level lost (10-20 %) lies at the player's feet (a coin touched
    // as it falls is paid and counted again, and lies there until the next tick).
    const KyLevelManager::LevelStatistics afterDeath = level->GetLevelStatistics();
    const uint32_t lost = uint32_t(afterDeath.currencyPaid - uint64_t(afterDeath.currency));
    // The share is of the level's currency as the death came: the coins
    // given at least, and at most all that the pickups paid by now (a street
    // coin the falling player touched counts too).
    ASSERT_GE(lost, kCoins / 10) << "the death cost the level nothing";
    ASSERT_LE(lost, afterDeath.currencyPaid / 5);
    ASSERT_GE(ReplicatedCoinsAround(player) - coinsBefore, lost) << "the lost coins do not drop";
    ASSERT_GE(profile->m_currency, before + kCoins) << "nothing is taken before the level ends";
    if (takenAgain)
        PickUpCoins(player, lost);
    ASSERT_EQ(level->GetPendingEndFlags() & 0x9, 0) << "the heart's death failed the level";
    ASSERT_TRUE(level->RequestExitMode(3)) << "the level is won";
    KyLevelManager::LevelStatistics last = level->GetLevelStatistics();
    ASSERT_TRUE(RunToPostLevelKeepingLastFigures(last)) << "no post-level screens; on " << Mission()->GetSubStateName();
    EXPECT_EQ(Mission()->GetLevelResults().levelFailed, 0);
    ASSERT_GE(last.currencyPaid, kCoins + (takenAgain ? lost : 0u));
    EXPECT_EQ(uint64_t(last.currency), last.currencyPaid - lost);
    EXPECT_EQ(profile->m_currency, before + uint64_t(last.currency)) << "the profile holds what the level held";
}

INSTANTIATE_TEST_SUITE_P(Drop, KyRunMissionWonCurrencyFlowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TakenAgain" : "LeftLying");
                         });

// The share of the level's currency a death costs is the global settings'
// "losecurrencypercent" range, handed to the mission's level manager.
TEST_F(KyRunMissionFlowTest, ADeathCostsTheShareOfTheLevelsCurrencyTheGlobalSettingsName)
{
    // The start-up loads the design: the range is set once it has, until
    // the mission begins (the design data may outlive the test: it is put
    // back).
    struct Restore
    {
        KyGameManager* game;
        KyFromToRange<float> range{20.0f, 20.0f};
        ~Restore()
        {
            if (KyGlobalSettings* settings = game->GetDesignData()->GetGlobalSettings())
                settings->m_deathPenalty.m_loseCurrencyPercent = range;
        }
    } restore{m_game};
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        if (!m_game->IsTopGameState(KyGameStateNames::kRunMission))
            if (KyGlobalSettings* settings = m_game->GetDesignData()->GetGlobalSettings())
                settings->m_deathPenalty.m_loseCurrencyPercent = {50.0f, 50.0f};
        return MissionOn(KyRunMissionStateNames::kRunLevel);
    }));
    int32_t landing = 0;
    m_start.RunTicksUntil([&] { return ++landing > 60; });
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(profile->GetCollectedItemInventory().AddHeartPickup(HeartItem(1))) << "the death is no wipe";
    KyLevelManager* level = Mission()->GetLevelManager();
    EXPECT_EQ(level->GetSettings().deathPenalty[2], 50.0f);
    EXPECT_EQ(level->GetSettings().deathPenalty[3], 50.0f);
    PickUpCoins(player, 40);
    const KyLevelManager::LevelStatistics beforeDeath = level->GetLevelStatistics();
    KillByDamage(player);
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 5; });
    const KyLevelManager::LevelStatistics afterDeath = level->GetLevelStatistics();
    // Half of what the level held (a coin touched as it falls is paid and
    // counted again).
    EXPECT_EQ(uint64_t(beforeDeath.currency - afterDeath.currency) + (afterDeath.currencyPaid - beforeDeath.currencyPaid),
              uint64_t(beforeDeath.currency) / 2);
}

// A boss's mothership coin from the shipped drop tables, for a host whose
// profile has them enabled: the player who takes it gives every player a
// coin item (kind 8) among the level's collected items, and the won level's
// results count it.
TEST_F(KyRunMissionFlowTest, ABossesMothershipCoinIsACoinItemOfThePlayersAndCountsInTheResults)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    profile->SetMothershipCoinsEnabled(true);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 60; });
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    KyLevelManager* level = Mission()->GetLevelManager();
    auto* creator = level->GetUtilEntity()->GetComponent<KyEntityCreatorComponent>();
    ASSERT_NE(creator, nullptr);
    const uint32_t before = level->GetLevelStatistics().pickups.kind5Total;
    ASSERT_EQ(profile->GetCollectedItemInventory().GetMothershipCoinCount(), 0);

    creator->CreateDropsForEvent(kDropEventPlayerKillsBoss, 1.0f, true, player->GetHandle());
    KyEntityHandle coin;
    for (int32_t id = 5001; id <= 10000 && coin.IsNull(); ++id)
        if (KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get(); entity != nullptr && entity->IsAlive())
            if (entity->GetComponent<KyMothershipCoinPickupItemComponent>() != nullptr)
                coin = entity->GetHandle();
    ASSERT_FALSE(coin.IsNull()) << "the shipped boss table drops a mothership coin";
    // Past its pickup cool-down the player takes it (unless it fell on him).
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 50; });
    if (KyEntity* lying = coin.Get(); lying != nullptr && lying->IsAlive())
        KyTriggerMessage::Send(coin, coin, player->GetHandle(), KyTriggerMessage::kFlagEntered);
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 2; });
    EXPECT_TRUE(coin.Get() == nullptr || !coin.Get()->IsAlive()) << "taken";
    EXPECT_EQ(level->GetLevelStatistics().pickups.kind5Total, before + 1);
    KyInventory& collected = profile->GetCollectedItemInventory();
    ASSERT_EQ(collected.GetMothershipCoinCount(), 1);
    const KyInventoryItem* item = collected.GetMothershipCoinItem(0);
    EXPECT_EQ(item->GetKind(), KyInventoryItem::kMothershipCoin);
    ASSERT_NE(item->AsMothershipCoin(), nullptr);
    EXPECT_EQ(item->AsMothershipCoin()->quantity, 1u);
    EXPECT_EQ(profile->m_mothershipCoins, 0u) << "paid when the mission's finds are committed";

    ASSERT_TRUE(level->RequestExitMode(3)) << "the level is won";
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }));
    EXPECT_EQ(Mission()->GetPostLevelStats().mothershipCoins, before + 1);
}

// The record for the screens after a won level holds the level as a whole:
// its mothership coins, the objectives it completed (handed out by the
// level's tracker), its kind, the level manager's state, the party's figure
// and the level's own background.
TEST_F(KyRunMissionFlowTest, AWonLevelsRecordHoldsItsCoinsObjectivesAndBackground)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyLevelManager* level = Mission()->GetLevelManager();
    ASSERT_NE(level, nullptr);
    const uint32_t coinsBefore = level->GetLevelStatistics().pickups.kind5Total;
    const float at[3] = {0.0f, 0.0f, 0.0f};
    KyEntityMessage pickup(KyHash::Compute("InformPickupTaken"));
    pickup.SetArgument(KyPickupTakenInfo{at, 5, 7});
    KyEntityMgr::PeekInstance()->SendMsgToSubscribers(pickup);
    KyInformEndObjectiveMessageData ended;
    ended.result = 2;
    ended.objectiveId = "flowtestobjective";
    KyEntityMessage end(KyHash::Compute("InformEndCurrentObjective"));
    end.SetArgument<const KyInformEndObjectiveMessageData*>(&ended);
    KyEntityMgr::PeekInstance()->SendMsgToSubscribers(end);
    const std::string background = level->GetPostLevelBackground().CStr();
    // The shipped averages are all 0: give every party size's standard one
    // a value, trusted, so that the defaults do not replace it.
    for (int32_t players = 1; players <= 4; ++players)
    {
        auto* party = const_cast<KyAveragePlayerMetrics*>(m_game->GetMetricsManager()->GetUserStats(players));
        ASSERT_NE(party, nullptr);
        party->AvgLevelTimeNormal = 40.0f + float(players);
        party->NormalDataTrusted = true;
    }
    ASSERT_TRUE(level->RequestExitMode(3)) << "the level is won";

    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }));
    const KyPostLevelStatsData& stats = Mission()->GetPostLevelStats();
    const KyLevelResultsData& results = Mission()->GetLevelResults();
    EXPECT_EQ(stats.levelSucceeded, 1);
    EXPECT_EQ(stats.mothershipCoins, coinsBefore + 7);
    ASSERT_FALSE(stats.objectiveRecords.empty());
    EXPECT_EQ(stats.objectiveRecords.back(), KyHash::Compute("flowtestobjective"));
    EXPECT_EQ(stats.hqLevel, results.hqLevel);
    EXPECT_EQ(stats.bonusLevel, results.bonusLevel);
    EXPECT_EQ(stats.checkpointLevel, results.checkpointLevel);
    EXPECT_EQ(stats.levelManagerState, 1) << "the level still had its section";
    EXPECT_STREQ(stats.background.CStr(), background.c_str());
    EXPECT_EQ(stats.partyScore, 40.0f + float(std::popcount(results.activeUsers))) << "the party of the level's users";
}

// Coins the level drops go with the level, however it ends: none outlives it
// to play its clip from the level's released animation files (and a new
// attempt starts without them).
namespace
{
enum class KyCoinLevelEnd
{
    Restart,
    Won,
    Failed,
    LeftForTheFrontEnd,
};
constexpr const char* kCoinLevelEndNames[] = {"Restart", "Won", "Failed", "LeftForTheFrontEnd"};

class KyRunMissionCoinsEndFlowTest : public KyRunMissionFlowTest,
                                     public ::testing::WithParamInterface<KyCoinLevelEnd>
{
protected:
    // Ends the level the test's way and runs until the mission stands where
    // that end leads.
    bool EndLevel(KyEntity* player)
    {
        KyLevelManager* level = Mission()->GetLevelManager();
        switch (GetParam())
        {
            case KyCoinLevelEnd::Restart:
                return level->RequestExitMode(0) &&
                       m_start.RunTicksUntil([&] { return !MissionOn(KyRunMissionStateNames::kRunLevel); }, 600) &&
                       m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); });
            case KyCoinLevelEnd::Won:
                return level->RequestExitMode(3) &&
                       m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); });
            case KyCoinLevelEnd::Failed:
                KillByDamage(player);
                return m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kPostLevel); }, 2400);
            case KyCoinLevelEnd::LeftForTheFrontEnd:
                Mission()->OnExitRequested(0, false);
                return m_start.RunTicksUntil([&] { return m_game->IsTopGameState(KyGameStateNames::kFrontEnd); });
        }
        return false;
    }
};
}  // namespace

TEST_P(KyRunMissionCoinsEndFlowTest, CoinsOnTheGroundGoWithTheLevel)
{
    KyGameUserProfile* profile = nullptr;
    KyEntity* player = LandedPlayerWithAProfile(profile);
    ASSERT_NE(player, nullptr);
    KyEntity* utility = Mission()->GetLevelManager()->GetUtilEntity();
    auto* creator = utility != nullptr ? utility->GetComponent<KyEntityCreatorComponent>() : nullptr;
    ASSERT_NE(creator, nullptr);
    // Coins dropped well above the player, so that none is picked up before
    // the end, and the coins of a generator, which spawns them one by one.
    const Math::KyVector2 above(player->GetPosition().x + 6.0f, player->GetPosition().y - 8.0f);
    creator->CreateCoinPickups(4, above, player->GetDepth());
    KyEntity* generatorEntity = creator->CreateCoinGenerator(KyCoinGeneratorData{3, 3, 0.25f, 0.25f});
    auto* generator = generatorEntity != nullptr ? generatorEntity->GetComponent<KyCoinGeneratorComponent>() : nullptr;
    ASSERT_NE(generator, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return generator->GetEmittedCoins() >= 3; }, 120));
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 10; });
    // Every coin the level replicates to the other players, held so that an
    // entity made later cannot take a released coin's handle.
    std::vector<KySmartPointer<KyEntity>> coins;
    for (int32_t id = 5001; id <= 10000; ++id)
        if (KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get())
            if (entity->GetComponent<KyCoinPickupItemComponent>() != nullptr)
                coins.emplace_back(entity);
    ASSERT_EQ(coins.size(), 7u) << "the coins lie in the level when it ends";

    ASSERT_TRUE(EndLevel(player)) << "the level did not end; on " << Mission()->GetSubStateName();
    // What comes next runs on: a coin left over would tick its clip now.
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 120; });
    for (const KySmartPointer<KyEntity>& coin : coins)
        EXPECT_FALSE(coin->IsAlive()) << "a coin outlived its level";
}

INSTANTIATE_TEST_SUITE_P(Ends, KyRunMissionCoinsEndFlowTest,
                         ::testing::Values(KyCoinLevelEnd::Restart, KyCoinLevelEnd::Won, KyCoinLevelEnd::Failed,
                                           KyCoinLevelEnd::LeftForTheFrontEnd),
                         [](const ::testing::TestParamInfo<KyCoinLevelEnd>& info) {
                             return std::string(kCoinLevelEndNames[int(info.param)]);
                         });

// The host draws the mission's mini-map from its node map as the level is
// built: what a joining client asks for (170) is a real map, not an empty one.
TEST_F(KyRunMissionFlowTest, TheHostsMiniMapIsItsNodeMapOnceTheLevelIsBuilt)
{
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    // The shipped playlist, once the design data is in (before any level).
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->GetCurrentLevelPlaylist() != nullptr; }));
    ASSERT_FALSE(m_game->IsTopGameState(KyGameStateNames::kRunMission));
    profile->GetNodeMapInfo().m_versionHashId =
        m_game->GetDesignData()->GetLevelPlaylistLibrary()->GetCurrentPlaylistId();
    profile->GetNodeMapInfo().m_randSeed = 1234;
    KyNodeMapSummary& record = m_game->GetNodeMapSummary();
    record.Clear();
    record.miniBossIcons.push_back({77, 77});  // a former mission's map
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_GT(record.width, 0);
    EXPECT_GT(record.height, 0);
    const bool anyLevelCell =
        std::any_of(record.cells.begin(), record.cells.end(), [](uint16_t cell) { return (cell & 0x100) != 0; });
    EXPECT_TRUE(anyLevelCell) << "no level node on the map";
    for (const KyNodeMapSummary::Icon& icon : record.miniBossIcons)
        EXPECT_NE(icon.cell, 77) << "the former map's icons went";

    // What the host answers a client's request is that map.
    KyRunMissionMessages::MiniMap body;
    KyRunMissionMessages::MiniMapFromRecord(record, body);
    EXPECT_EQ(body.width, uint8_t(record.width));
    EXPECT_EQ(body.first[0].first, uint8_t(record.cells[0]));
}

// Counts the gun-unlock refreshes; every other step is the running game's.
class KyGunRefreshCounter : public KyMissionProfileSteps
{
public:
    KyGunRefreshCounter() { KyMissionProfileSteps::Install(this); }
    ~KyGunRefreshCounter() override { KyMissionProfileSteps::Install(nullptr); }
    void RefreshGunUnlocksForCurrentUsers(KyGameUserManagerBase* users) override
    {
        ++m_refreshes;
        KyMissionProfileSteps::RefreshGunUnlocksForCurrentUsers(users);
    }
    int m_refreshes = 0;
};

// A host mission as a case sets it up: in progress or not, on the shipped
// playlist or on one this game does not know, with a marked node map and
// mission identifier to see whether they were replaced.
struct KyHostMissionSetup
{
    bool inProgress;
    bool knownPlaylist;
};

constexpr uint32_t kMarkedNodeMapSeed = 4321;
constexpr int32_t kMarkedKills = 5;

void SetUpHostMission(KyGameUserProfile& profile, uint32_t shipped, const KyHostMissionSetup& setup)
{
    KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    info.m_versionHashId = setup.knownPlaylist ? shipped : shipped + 1;
    info.m_startX = info.m_startY = setup.inProgress ? 0 : -1;
    info.m_randSeed = kMarkedNodeMapSeed;
    profile.m_currentMissionStats.missionUuid.Create();
    profile.m_currentMissionStats.localUserKills = kMarkedKills;
    profile.m_currentMissionStats.missionMetricsValid = 0;
}

// A new mission replaces the host's node map by one generated on the shipped
// playlist, gives the profile a new mission identifier and refreshes the gun
// unlocks; a mission in progress keeps all three. The metrics begin their
// record of the mission as one started here (which flags the host's profile)
// only for a new mission.
void ExpectNewMission(const KyGameUserProfile& profile, uint32_t shipped, const KyUuid& before, bool fresh,
                      int refreshes)
{
    const KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    if (fresh)
    {
        EXPECT_NE(info.m_randSeed, kMarkedNodeMapSeed) << "the node map was not generated";
        EXPECT_EQ(info.m_versionHashId, shipped);
        EXPECT_TRUE(profile.m_currentMissionStats.missionUuid.IsValid());
        EXPECT_FALSE(profile.m_currentMissionStats.missionUuid == before) << "no new mission identifier";
    }
    else
    {
        EXPECT_EQ(info.m_randSeed, kMarkedNodeMapSeed);
        EXPECT_TRUE(profile.m_currentMissionStats.missionUuid == before);
    }
    EXPECT_EQ(refreshes, fresh ? 1 : 0);
    EXPECT_EQ(profile.m_currentMissionStats.missionMetricsValid, fresh ? 1 : 0) << "the metrics' mission";
}

// A level that begins a new mission first exchanges the profiles of every
// machine; a level of the host's mission in progress goes straight to
// building it. A mission whose playlist this game no longer knows is a new
// one, replaced without being abandoned (its statistics stay).
struct KyNewMissionCase
{
    const char* name;
    KyHostMissionSetup setup;
    int exchanges;
};

void PrintTo(const KyNewMissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class KyRunMissionNewMissionFlowTest : public KyRunMissionFlowTest,
                                       public ::testing::WithParamInterface<KyNewMissionCase>
{
};

TEST_P(KyRunMissionNewMissionFlowTest, OnlyANewMissionsLevelExchangesProfilesBeforeItIsBuilt)
{
    const KyNewMissionCase& c = GetParam();
    KyGunRefreshCounter refreshes;
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_game->GetCurrentLevelPlaylist() != nullptr; }));
    ASSERT_FALSE(m_game->IsTopGameState(KyGameStateNames::kRunMission));
    const uint32_t shipped = m_game->GetDesignData()->GetLevelPlaylistLibrary()->GetCurrentPlaylistId();
    SetUpHostMission(*profile, shipped, c.setup);
    const KyUuid before = profile->m_currentMissionStats.missionUuid;
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    EXPECT_EQ(m_log.Count("LoadLevel ChangeState ExchangeProfiles"), c.exchanges);
    EXPECT_EQ(m_log.Count("LoadLevel ChangeState CreateLevelState"), 1);
    ExpectNewMission(*profile, shipped, before, c.exchanges == 1, refreshes.m_refreshes);
    EXPECT_EQ(profile->m_currentMissionStats.localUserKills, kMarkedKills) << "a level's load abandons nothing";
}

INSTANTIATE_TEST_SUITE_P(HostMissions, KyRunMissionNewMissionFlowTest,
                         ::testing::Values(KyNewMissionCase{"NoMissionYet", {false, true}, 1},
                                           KyNewMissionCase{"MissionInProgress", {true, true}, 0},
                                           KyNewMissionCase{"UnknownPlaylist", {true, false}, 1}),
                         [](const ::testing::TestParamInfo<KyNewMissionCase>& info) { return info.param.name; });

// Entered to continue a mission: a mission in progress goes on at the node
// map; a new one is set up first, the unknown playlist's mission abandoned
// (its statistics end), and then only a node-map kind enters the node map.
struct KyContinueMissionCase
{
    const char* name;
    KyHostMissionSetup setup;
    int32_t kind;
    bool fresh;
    bool abandoned;
    bool nodeMap;
};

void PrintTo(const KyContinueMissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class KyRunMissionContinueFlowTest : public KyRunMissionFlowTest,
                                     public ::testing::WithParamInterface<KyContinueMissionCase>
{
};

TEST_P(KyRunMissionContinueFlowTest, ANewMissionIsSetUpBeforeTheNodeMap)
{
    const KyContinueMissionCase& c = GetParam();
    KyGameUserProfile* profile = GiveFirstUserAProfile();
    ASSERT_NE(profile, nullptr);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyRunMissionGameState* mission = Mission();
    mission->Exit(0);
    const uint32_t shipped = m_game->GetDesignData()->GetLevelPlaylistLibrary()->GetCurrentPlaylistId();
    SetUpHostMission(*profile, shipped, c.setup);
    const KyUuid before = profile->m_currentMissionStats.missionUuid;
    KyPendingMission pending = GetPendingMission();
    pending.kind = c.kind;
    SetPendingMission(pending);
    KyGunRefreshCounter refreshes;
    mission->Enter(0);
    ExpectNewMission(*profile, shipped, before, c.fresh, refreshes.m_refreshes);
    EXPECT_EQ(profile->m_currentMissionStats.localUserKills, c.abandoned ? 0 : kMarkedKills);
    EXPECT_EQ(mission->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap) ||
                  mission->GetSubStates()->IsStatePending(KyRunMissionStateNames::kNodeMap),
              c.nodeMap);
}

INSTANTIATE_TEST_SUITE_P(
    HostMissions, KyRunMissionContinueFlowTest,
    ::testing::Values(KyContinueMissionCase{"InProgress", {true, true}, kPendingMissionNone, false, false, true},
                      KyContinueMissionCase{"NoMissionNodeMapKind", {false, true}, kPendingMissionNodeMap, true,
                                            false, true},
                      KyContinueMissionCase{"NoMissionOtherKind", {false, true}, kPendingMissionNone, true, false,
                                            false},
                      KyContinueMissionCase{"UnknownPlaylist", {true, false}, kPendingMissionNodeMap, true, true,
                                            true}),
    [](const ::testing::TestParamInfo<KyContinueMissionCase>& info) { return info.param.name; });

// A character whose user went is reported as an orphan; the mission releases
// its slot on the next tick, asking the character which user it had.
TEST_F(KyRunMissionFlowTest, AnOrphanedCharacterGivesUpItsSlot)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid(); }));
    const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(0);
    KyEntityMessage orphan(KyHash::Compute("InformOrphanedPlayerCharacter"));
    orphan.SetArgument(player);
    KyEntityMgr::PeekInstance()->SendMsgToSubscribers(orphan);
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 3; });
    EXPECT_FALSE(KyGameEntityUtils::GetPlayerEntityHandle(0).IsValid()) << "the slot is released";
}

TEST_F(KyRunMissionFlowTest, HoldingTheShootKeyChargesThePistolAndTheReleaseFiresTheChargedShot)
{
    KyArmoryComponent* armory = SeatedPlayerArmoryAlone();
    ASSERT_NE(armory, nullptr);
    int32_t ticks = 0;
    // The player's own shots are the ones that spend its rounds.
    const uint32_t ammo = armory->GetCurrentGun().m_ammo;
    m_machine.keyboard.m_state.SetKey(0x44, true);
    // While the charge builds, the build-up glow shows on the alien.
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        return armory->IsCharging() && armory->GetChargeTime() >= armory->GetCurrentGun().GetGunData().chargeTap;
    }));
    m_start.RunTicksUntil([&] { return ++ticks > 2; });
    EXPECT_FALSE(armory->GetBuildChargeClip().IsEmpty()) << "the build-up clip ships in anim/shots";
    EXPECT_TRUE(armory->GetChargedClip().IsEmpty());
    // Held past the pistol's charge time of a second: charging, nothing fired.
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return armory->GetChargeTime() >= armory->GetCurrentGun().GetGunData().chargeTime; }));
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 2; });
    EXPECT_TRUE(armory->IsCharging());
    EXPECT_EQ(armory->GetCurrentGun().m_ammo, ammo) << "a held pistol waits for the release";
    // Charged: the build-up gives way to the charged glow and its sparks.
    EXPECT_TRUE(armory->GetBuildChargeClip().IsEmpty());
    EXPECT_FALSE(armory->GetChargedClip().IsEmpty()) << "the charged clip ships in anim/shots";
    EXPECT_NE(armory->GetChargedParticle(), nullptr) << "the charged particle ships in particles.xml";
    m_machine.keyboard.m_state.SetKey(0x44, false);
    // Past the charge time a release fires no basic shot: the one shot is the charged one.
    ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 5; });
    EXPECT_EQ(armory->GetCurrentGun().m_ammo, ammo - 1) << "the release fires the charged shot";
    EXPECT_FALSE(armory->IsCharging());
    EXPECT_FLOAT_EQ(armory->GetChargeTime(), 0.0f);
    EXPECT_TRUE(armory->GetChargedClip().IsEmpty()) << "the visuals go with the charge";
    EXPECT_EQ(armory->GetChargedParticle(), nullptr);
}
