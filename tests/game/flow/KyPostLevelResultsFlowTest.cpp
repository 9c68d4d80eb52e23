// The results screen in the running game: a finished city level goes through
// both phases of the results to the next screen, with the collected items
// moved into the inventory on the way and the player's alien on their
// panel; a pause over any post-level menu
// offers no restart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGameLayerManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPostLevelBackgroundMenu.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPostLevelMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryUtils.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
class KyPostLevelResultsFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_game = m_start.StartShippedGame(); }
    void TearDown() override
    {
        if (m_lentProfileTo != nullptr)
            m_lentProfileTo->m_profile = nullptr;
        m_start.StopGame();
        ResetPendingMission();
    }
    KyRunMissionGameState* Mission() const
    {
        return static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    }
    bool MissionOn(const char* subState) const
    {
        const char* top =
            m_game->IsTopGameState(KyGameStateNames::kRunMission) ? Mission()->GetSubStateName() : nullptr;
        return top != nullptr && std::string(top) == subState;
    }
    KyPostLevelV2Menu* Results() const
    {
        return dynamic_cast<KyPostLevelV2Menu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PostLevelV2Menu"));
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyCapturingLogListener m_log;
    KyGameUserProfile m_profile;
    KyGameUserBase* m_lentProfileTo = nullptr;
};

TEST_F(KyPostLevelResultsFlowTest, AFinishedCityLevelRunsBothPhasesOfTheResultsAndGoesOn)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyGameUserBase* user = m_game->GetGameUserManager()->GetActiveGameUser(0);
    ASSERT_NE(user, nullptr);
    // The first local user of a game started straight into a level has no
    // profile or seat of its own: it is given them for the run, as staging does.
    if (user->GetSessionPlayerIndex() < 0)
        user->SetSessionPlayerIndex(0);
    if (user->m_profile == nullptr)
    {
        m_profile.SetValid(true);
        user->m_profile = &m_profile;
        m_lentProfileTo = user;
    }
    KyGameUserProfile* profile = user->m_profile;
    // A special item found in the level is the player's once the results show.
    KyInventoryItem found;
    found.InitHat(KyInventoryItem::kHat, 1);
    found.SetUniqueId(int32_t(profile->GetSpecialItemInventory().NextItemId()));
    ASSERT_TRUE(KyInventoryUtils::AddItemToInventory(found, profile->GetSpecialItemInventory()));
    const int32_t before = profile->GetPrevSpecialItemInventory().GetAllItemCount();
    // What the level's metrics counted for the player reaches their
    // statistics panel (the player seated above is counted as one who
    // joins the level is).
    KyMetricsManager* metrics = m_game->GetMetricsManager();
    ASSERT_NE(metrics, nullptr);
    if (!metrics->GetPlayerStats(0)->uuid.IsValid())
        metrics->AddPlayerToLevel(0, user);
    KyPlayerMetrics* figures = metrics->GetPlayerStats(0);
    ASSERT_TRUE(figures->uuid.IsValid()) << "the level records the player";
    figures->killsSource3 = 5;
    figures->killsSource126 = 2;
    figures->damageSource3 = 120.0f;
    figures->damageTaken = 30.0f;
    figures->deflectAmount = 14.0f;
    // The objectives the level ran stand in the tracker's slots: two done,
    // one running after the required ones, the next one upcoming. The
    // level's own objectives are cleared from the slots before them, as
    // the level's first objective may already be done by now.
    KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
    ASSERT_NE(tracker, nullptr);
    const int32_t slots[] = {3, 5, 4, 1};
    for (int32_t i = 0; i < 6; ++i)
        tracker->SetObjectiveSlotState(i, KyObjectiveTrackerComponent::kSlotEmpty);
    for (int32_t i = 0; i < 4; ++i)
        tracker->SetObjectiveSlotState(6 + i, slots[i]);
    ASSERT_TRUE(Mission()->GetLevelManager()->RequestExitMode(3));

    ASSERT_TRUE(m_start.RunTicksUntil([&] { return std::string(Results()->GetStateName()) == "ShowTeamScoreState"; }));
    // The backdrop under the results shows the mission's checkpoints in
    // order, one icon for each done or still running objective, centred.
    const auto* backdrop = dynamic_cast<KyPostLevelBackgroundMenu*>(
        KyMenuManager::GetInstance()->FindRegisteredMenu("PostLevelBackgroundMenu"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(KyMenuManager::GetInstance()->IsMenuActive("PostLevelBackgroundMenu"));
    // The slots set above reached the results in their places. The level's
    // own objective may still have moved on before the level ended (one done
    // by then adds its icon before them).
    const std::vector<int32_t>& kinds = Mission()->GetPostLevelStats().checkpointKinds;
    ASSERT_GE(kinds.size(), 10u);
    EXPECT_EQ(std::vector<int32_t>(kinds.begin() + 6, kinds.begin() + 10), std::vector<int32_t>({3, 5, 4, 1}));
    std::vector<int32_t> shown;
    for (const int32_t kind : kinds)
        if (kind == 3 || kind == 4 || kind == 5)
            shown.push_back(kind);
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(backdrop->GetIconCount(), int32_t(shown.size()));
    const float middle = float(shown.size() - 1) * 0.5f;
    for (int32_t i = 0; i < int32_t(shown.size()); ++i)
    {
        const KyMenuItemImage* icon = backdrop->GetIcon(i);
        ASSERT_NE(icon->GetClip(), nullptr) << i;
        EXPECT_EQ(KyMovieClipRef(icon->GetClip()->GetClip(), icon->GetClip()).GetCurrentFrame(), shown[i] + 1) << i;
        EXPECT_NEAR(icon->GetPosition().x, backdrop->GetRootWidth() * 0.5f + (float(i) - middle) * 61.6f, 0.01f)
            << i;
    }
    EXPECT_EQ(m_log.Count("Moved the collected items into the inventories"), 1);
    EXPECT_EQ(profile->GetSpecialItemInventory().GetAllItemCount(), 0);
    EXPECT_EQ(profile->GetPrevSpecialItemInventory().GetAllItemCount(), before + 1);
    EXPECT_EQ(m_log.Count("Results phase 1"), 1);
    // The special item the player kept is a lit loot box of the team's results.
    EXPECT_EQ(Results()->GetResults().litLootBoxes, 1u);
    EXPECT_EQ(Results()->GetResults().lootBoxes, 0u);
    // The change to the players' panels beams the player's alien into their
    // card: the shipped effect, drawing a clip the menus' art exports, on the
    // scene layer that the screen draws inside itself (not in the layers' own
    // pass), at the results clip's beam place taken through that layer's camera.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return Results()->GetBeamEffect(0) != nullptr; }));
    const KyParticleEffectTemplate* beam =
        m_game->GetParticleManager()->FindEffectTemplate(KyPostLevelV2Menu::kBeamEffect);
    ASSERT_NE(beam, nullptr) << "the template ships";
    ASSERT_FALSE(beam->particles.empty());
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(beam->particles[0].asset.CStr()));
    EXPECT_EQ(Results()->GetBeamEffect(1), nullptr) << "one alien, one beam";
    EXPECT_TRUE(Results()->IsSceneCaptured());
    KyLayer* scene = m_game->GetLayerManager()->GetLayer(KyPostLevelV2Menu::kSceneLayer);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsVisible());
    const auto* camera = KyDynamicCast<KyCameraOrthographic>(scene->GetCamera());
    ASSERT_NE(camera, nullptr);
    Math::KyVector3 place;
    Results()->ResultsClip("beamfx0").GetWorldPosition(place);
    const Math::KyVector3 world = camera->ScreenToWorld(place);
    float x = 0.0f, y = 0.0f, scale = 0.0f;
    ASSERT_TRUE(Results()->GetBeamPlace(0, x, y, scale));
    EXPECT_NEAR(x, world.x, 1e-3f);
    EXPECT_NEAR(y, world.y, 1e-3f);
    EXPECT_FLOAT_EQ(scale, KyPostLevelV2Menu::kBeamScale);
    // The user's panel shows their alien, made from the level's templates.
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        for (int32_t slot = 0; slot < 4; ++slot)
            if (KyPostLevelV2UserMenuItem* panel = Results()->GetUserPanel(slot);
                panel != nullptr && panel->GetPreview() != nullptr && panel->GetPreview()->GetCharacter() != nullptr)
                return panel->GetReadyButton() != nullptr && panel->GetReadyButton()->GetUserIndex() == 0;
        return false;
    }));
    // The beam ends with the change to the panels.
    ASSERT_TRUE(
        m_start.RunTicksUntil([&] { return std::string(Results()->GetStateName()) == "ShowUserItemsState"; }));
    EXPECT_EQ(Results()->GetBeamEffect(0), nullptr);
    // At the end every panel shows its statistics: the player's own figures.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return std::string(Results()->GetStateName()) == "AutoShowStats"; }));
    const KyPostLevelV2UserStatsMenuItem* stats = Results()->GetStatsPanel(Results()->FindUserSlot(0));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetShownMode(), 2);
    EXPECT_STREQ(stats->GetCompareValue(0), "7");
    // Damage is shown in health points, as the level counted it, whatever
    // the design's multipliers of the numbers drawn over the characters.
    const KyGlobalSettings* settings = m_game->GetDesignData()->GetGlobalSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_GT(settings->m_alienVisibleMultiplier, 1.0f);
    EXPECT_STREQ(stats->GetCompareValue(1), "120");
    EXPECT_STREQ(stats->GetCompareValue(2), "30");
    ASSERT_GE(stats->GetRowCount(), 2) << "the deflected damage and the total";
    // Each card carries the user's ready button on its continue button and
    // the user's name.
    ASSERT_NE(stats->GetReadyButton(), nullptr);
    EXPECT_TRUE(stats->GetReadyButton()->GetButtonClip().GetChild("button").IsValid());
    ASSERT_NE(stats->GetNameLabel(), nullptr);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return stats->GetNameLabel()->IsVisible(); }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kNodeMap); }));
    EXPECT_EQ(m_log.Count("Results phase 2"), 1);
    EXPECT_EQ(m_log.Count("Leaving the results"), 1) << "the exit listeners ran once";
    EXPECT_FALSE(KyMenuManager::GetInstance()->IsMenuActive("PostLevelV2Menu"));
    EXPECT_FALSE(Results()->IsSceneCaptured());
    EXPECT_TRUE(scene->IsVisible()) << "the layers' own pass draws the scene again";
    // The first results screen stands under its name and is reached only by it.
    EXPECT_NE(dynamic_cast<KyPostLevelMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PostLevelMenu")),
              nullptr);
    EXPECT_EQ(m_log.Count("First results"), 0);
    // The level end and the statistics handler share the mission record: the
    // finished level is counted once.
    EXPECT_EQ(profile->m_currentMissionStats.levelsCompleted, 1u);
    EXPECT_EQ(profile->m_currentMissionStats.levelsFailed, 0u);
}

// The pause state counts the first results screen, the second and the
// metrics screen among the post-level menus: paused over one of them the
// level is over and cannot be restarted; paused in the level it can.
TEST_F(KyPostLevelResultsFlowTest, APauseOverAPostLevelMenuOffersNoRestart)
{
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return MissionOn(KyRunMissionStateNames::kRunLevel); }));
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* pauseMenu = dynamic_cast<KyPauseMenu*>(menus->FindRegisteredMenu("PauseMenu"));
    ASSERT_NE(pauseMenu, nullptr);
    const auto restartOffered = [&] {
        m_game->SetPauseRequest(KyGameManager::PauseRequest());
        m_game->PushGameState(KyGameStateNames::kPause);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return menus->IsMenuActive("PauseMenu"); }, 30));
        const bool offered = pauseMenu->GetPauseSettings().restartAllowed;
        m_game->RemoveGameState(KyGameStateNames::kPause);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return !menus->IsMenuActive("PauseMenu"); }, 30));
        return offered;
    };
    EXPECT_TRUE(restartOffered()) << "in the level";
    for (const char* postLevel : {"PostLevelMenu", "PostLevelV2Menu", "PostLevelMetricsMenu"})
    {
        menus->PushMenu(postLevel);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return menus->IsMenuActive(postLevel); }, 30)) << postLevel;
        EXPECT_FALSE(restartOffered()) << postLevel;
        menus->RemoveMenu(postLevel);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return !menus->IsMenuActive(postLevel); }, 30)) << postLevel;
    }
}
}  // namespace
