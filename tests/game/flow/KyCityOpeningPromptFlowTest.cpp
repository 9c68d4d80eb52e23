// The city's opening pages ("Complete the objectives...") on a new profile:
// the level waits behind them. While a page waits for OK the level's clock
// and the enemies stand still; once both are answered the level runs on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyPromptMenu.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
// Steps a started level tick by tick with its prompt pages left open, and compares readings of the
// played time, the HUD's clock and the enemies' places taken before and after a run of ticks.
// While a page waits, the readings must be equal; after the last answer both clocks must grow and
// an enemy must move. Each place is kept with its enemy's handle, so two samples are matched by
// enemy and not by their order in the list.
struct OpeningPromptEnemyPlace
{
    KyEntityHandle handle;
    float x = 0.0f;
    float y = 0.0f;
};

class KyCityOpeningPromptFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyPromptMenu* Prompt() const
    {
        // The cast gives null when no menu has this name or the menu is of another type.
        return dynamic_cast<KyPromptMenu*>(KyMenuManager::GetInstance()->FindRegisteredMenu("PromptMenu"));
    }
    bool PromptWaits() const { return KyMenuManager::GetInstance()->IsMenuActive("PromptMenu"); }
    // The id of the prompt's first line ("" when none).
    std::string PromptLine() const
    {
        const KyPromptMenu* prompt = Prompt();
        const char* line = prompt != nullptr && prompt->GetLineCount() > 0 ? prompt->GetLine(0) : nullptr;
        return line != nullptr ? line : "";
    }
    KyLevelManager* Level() const
    {
        // The static cast checks nothing at run time: it relies on the state under this name being
        // a KyRunMissionGameState.
        const auto* mission =
            static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        return mission != nullptr ? mission->GetLevelManager() : nullptr;
    }
    // The clock the HUD shows.
    static float HudClock()
    {
        const KyEntityHandle hud = KyEntityMgr::GetInstance()->GetEntityByName("Level.LevelHud", true);
        const KyLevelHudComponent* component =
            hud.IsValid() ? hud.Get()->GetComponent<KyLevelHudComponent>() : nullptr;
        // A missing HUD or component reads as -1, which the growth check at the end rejects: -1 is
        // not above -1 + 1.5 = 0.5.
        return component != nullptr ? component->GetPlayTime() : -1.0f;
    }
    static std::vector<OpeningPromptEnemyPlace> Enemies()
    {
        std::vector<KyEntityHandle> handles;
        KyEntityMessage all(KyHash::Compute("GetAllRegisteredEnemyHandles"));
        // The message carries a pointer to the local list, which the subscribers fill; the list is
        // read as soon as the send returns.
        all.SetArgument<std::vector<KyEntityHandle>*>(&handles);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(all);
        std::vector<OpeningPromptEnemyPlace> places;
        for (const KyEntityHandle& handle : handles)
            if (const KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr)
                places.push_back({handle, enemy->GetPosition().x, enemy->GetPosition().y});
        return places;
    }
    // The condition is never true, so the run ends only by its count.
    void Ticks(int count) { m_start.RunTicksUntil([] { return false; }, count); }
};
}  // namespace

TEST_F(KyCityOpeningPromptFlowTest, TheLevelsClockAndEnemiesWaitWhileAnOpeningPageWaitsAndRunOnAfterOk)
{
    m_start.SetAnswerPrompts(false);
    // Fixed seeds for both generators, set before the level starts, keep their draws the same from
    // run to run.
    KyRandNumManager::GetInstance()->SetSeed(45);
    KyRandNonDetNumManager::GetInstance()->SetSeed(45);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    // The first page opens once the player stands in the street.
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return PromptWaits(); }, 1200));
    ASSERT_EQ(PromptLine(), "ksiTutorialBeginLevelPrompt1");  // "Complete the objectives..."
    ASSERT_NE(Level(), nullptr);

    for (int page = 1; page <= 2; ++page)
    {
        SCOPED_TRACE("page " + std::to_string(page));
        Ticks(2);  // the page's first ticks: the level holds from here
        const float played = Level()->GetPlayedTime();
        const float clock = HudClock();
        const std::vector<OpeningPromptEnemyPlace> before = Enemies();
        // With an empty list the loop over the enemies below would pass without checking one.
        ASSERT_FALSE(before.empty()) << "the street's first enemies are out";
        Ticks(300);
        ASSERT_TRUE(PromptWaits());
        // Exact float equality is meant: even one small step of time in the 300 ticks must fail.
        EXPECT_EQ(Level()->GetPlayedTime(), played);
        EXPECT_EQ(HudClock(), clock);
        for (const OpeningPromptEnemyPlace& enemy : before)
        {
            const KyEntity* now = enemy.handle.Get();
            ASSERT_NE(now, nullptr) << "an enemy went while the page waited";
            EXPECT_EQ(now->GetPosition().x, enemy.x);
            EXPECT_EQ(now->GetPosition().y, enemy.y);
        }
        Prompt()->AnswerPrompt(1);
        // Only the first page has a successor to wait for; the closing of the second is checked
        // after the loop.
        if (page == 1)
        {
            ASSERT_TRUE(m_start.RunTicksUntil([&] { return PromptWaits(); }, 60)) << "the second page opens";
        }
    }

    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !PromptWaits(); }, 60));
    const float played = Level()->GetPlayedTime();
    const float clock = HudClock();
    Ticks(120);
    // 120 ticks must add more than 1.5, so over 0.0125 a tick on average.
    EXPECT_GT(Level()->GetPlayedTime(), played + 1.5f);
    EXPECT_GT(HudClock(), clock + 1.5f);
    // The street's enemies come out and move again: some enemy stands
    // elsewhere from one tick to the next.
    std::vector<OpeningPromptEnemyPlace> last = Enemies();
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] {
            const std::vector<OpeningPromptEnemyPlace> now = Enemies();
            bool moved = false;
            // An enemy counts only if the previous sample has its handle too, so one that has just
            // come out is no movement.
            for (const OpeningPromptEnemyPlace& enemy : now)
                for (const OpeningPromptEnemyPlace& earlier : last)
                    moved |= enemy.handle == earlier.handle && (enemy.x != earlier.x || enemy.y != earlier.y);
            // Replaced at each poll, so the comparison is with the poll before and not with the
            // first sample.
            last = now;
            return moved;
        },
        600))
        << "the enemies run on after OK";
}
