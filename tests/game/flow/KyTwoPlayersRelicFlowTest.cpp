// Two people at one machine finish the running city with a relic to choose
// each: the relic screen opens a panel for each seated player, each picks a
// relic of its own offer on the screen (the second after moving its cursor),
// the screen is left once both have chosen, and the results that follow show
// a panel for each of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyPlayerSetupChooseRelicMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
class KyTwoPlayersRelicFlowTest : public KyCityAgentFlowTest
{
protected:
    KyCapturingLogListener m_log;
};

KyPlayerSetupChooseRelicMenuItem* ChooserOf(const KyChooseRelicMenu& menu, int32_t user)
{
    KyPlayerSetupMenuItem* panel = menu.GetPanel(user);
    auto* state = panel != nullptr ? panel->GetState<KyPlayerSetupMenuItem::ChooseRelicState>(
                                         KyPlayerSetupMenuItem::kStateChooseRelic)
                                   : nullptr;
    return state != nullptr ? state->GetChooser() : nullptr;
}

TEST_F(KyTwoPlayersRelicFlowTest, BothSeatedPlayersChooseTheirRelicOnTheScreenAndTheResultsShowThemBoth)
{
    StartCity(20261220u);
    ASSERT_NE(LandedFirstPlayer(), nullptr);
    // The second player joins with a pad, as in the street.
    ASSERT_EQ(SeatPadPlayer(), 1);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    KyGameUser* second = users != nullptr ? users->GetLocalGameUserIncludingOnHold(1) : nullptr;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->m_profile, nullptr);
    // Its new profile, played without storage, as a fresh save slot gives it.
    second->m_profile->SetValid(true);
    ASSERT_TRUE(m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(1).Get() != nullptr; },
                                      600))
        << "the second player never got a character";

    KyGameUserProfile* profiles[2] = {};
    int32_t relicsBefore[2] = {};
    for (int32_t i = 0; i < 2; ++i)
    {
        profiles[i] = KyGameUserProfileUtils::GetProfile(m_game->GetGameUserManager(), i);
        ASSERT_NE(profiles[i], nullptr) << "user " << i;
        profiles[i]->m_pendingRelicChoice = 1;
        relicsBefore[i] = profiles[i]->GetInventory().GetRelicCount();
    }
    // The players answer the relic screen themselves.
    m_start.SetAnswerPrompts(false);
    auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    ASSERT_TRUE(mission->GetLevelManager()->RequestExitMode(3)) << "the level is won";
    auto* relic = dynamic_cast<KyChooseRelicMenu*>(
        KyMenuManager::GetInstance()->FindRegisteredMenu(KyChooseRelicMenu::kMenuName));
    ASSERT_NE(relic, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil([&] {
        return relic->IsActive() && KyMenuManager::GetInstance()->IsMenuActive(KyChooseRelicMenu::kMenuName) &&
               !m_game->GetLoadingScreen()->IsShowing();
    }));
    uint32_t chosen[2] = {};
    for (int32_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(relic->GetPanel(i), nullptr);
        EXPECT_EQ(relic->GetPanel(i)->GetUserIndex(), i);
        EXPECT_TRUE(relic->GetPanel(i)->IsVisible()) << "user " << i;
        ASSERT_NE(ChooserOf(*relic, i), nullptr) << "user " << i;
        ASSERT_GE(ChooserOf(*relic, i)->GetRelicIds().size(), 2u) << "user " << i << " is offered a choice";
    }
    EXPECT_EQ(relic->GetPanel(2)->GetUserIndex(), -1) << "nobody sits in the third seat";
    EXPECT_TRUE(relic->OnNavigate(1, 3));
    for (int32_t i = 0; i < 2; ++i)
    {
        chosen[i] = ChooserOf(*relic, i)->GetSelectedRelicId();
        EXPECT_NE(chosen[i], KyPlayerSetupChooseRelicMenuItem::kNoRelic) << "user " << i;
    }
    EXPECT_NE(chosen[1], ChooserOf(*relic, 1)->GetRelicIds().front()) << "the second player moved on";
    EXPECT_TRUE(relic->OnAcceptSelection(0));
    m_start.RunTicksUntil([] { return false; }, 10);
    EXPECT_TRUE(relic->HasChosen(0));
    EXPECT_TRUE(relic->IsActive()) << "the second player has not chosen yet";
    EXPECT_TRUE(relic->OnAcceptSelection(1));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_log.Count("Relic choice left") == 1; }, 600));
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(profiles[i]->GetInventory().GetRelicCount(), relicsBefore[i] + 1) << "user " << i;
        EXPECT_TRUE(profiles[i]->GetInventory().HasRelic(chosen[i])) << "user " << i << " has the relic it chose";
        EXPECT_EQ(profiles[i]->m_pendingRelicChoice, 0) << "user " << i;
        // The log names each player's own choice.
        char line[64];
        std::snprintf(line, sizeof(line), "User %d chose relic 0x%08x", int(i), unsigned(chosen[i]));
        EXPECT_EQ(m_log.Count(line), 1) << line;
    }

    // The results take their accepts from the stand-in for the players.
    m_start.SetAnswerPrompts(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_log.Count("Results phase 1") == 1; }, 1200));
    EXPECT_EQ(m_log.Count("Results panel "), 2) << "one panel for each seated player";
    EXPECT_EQ(m_log.Count("shows user 0"), 1);
    EXPECT_EQ(m_log.Count("shows user 1"), 1);
    EXPECT_EQ(m_log.Count("Relic choice opened"), 1);
}
}  // namespace
