// The mission synopsis's four user panels drawn on the null device (cards
// with their digits, ten figure lines, per-level rows and the nullified
// total as texts on the card's anchors) beside a reference: the same four
// card clips drawn as plain images.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KySynopsisUserMenuItem.h"

namespace
{
// The null renderer, the menus' clips with the post-run file, four seated users.
struct SynopsisBench
{
    SynopsisBench()
    {
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", KyMissionSynopsisMenu::kAnimFile);
        for (int32_t i = 0; i < 4; ++i)
            users.m_users[i] = &seats[i];
        context = null.renderer->GetRenderContext();
    }
    ~SynopsisBench()
    {
        for (auto& user : users.m_users)
            user = nullptr;
    }

    KyBenchNullRenderer null{"anim/ui/ui_postrun.vxa"};
    KyBenchMenuClips clips{4096};
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    KyRenderContext* context = nullptr;
};

void BM_FourSynopsisCardsReference(benchmark::State& state)
{
    SynopsisBench bench;
    KySmartPointer<KyMenuItemImage> cards[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        cards[i] = new KyMenuItemImage(KySynopsisUserMenuItem::kCardClip);
        cards[i]->SetPosition(160.0f + 320.0f * float(i), 360.0f);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (auto& card : cards)
            card->Render(bench.null.renderer.get(), bench.context);
    KyBenchRatio::RecordReference("four cards", state, clock);
    for (auto& card : cards)
        card->Destroy();
}
BENCHMARK(BM_FourSynopsisCardsReference);

void BM_SynopsisRenderFourPanels(benchmark::State& state)
{
    SynopsisBench bench;
    KyMissionStats stats;
    stats.levelsCompleted = 3;
    stats.levelsFailed = 1;
    stats.totalLevelTime = 3725;
    stats.standardLevelTime = 3000;
    stats.score = 123456789;
    stats.damageDealt = 15000.0f;
    stats.damageTaken = 900.0f;
    stats.modifierDamageDefended = 120.0f;
    stats.modifierRegen = 40.0f;
    KySmartPointer<KySynopsisUserMenuItem> panels[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        panels[i] = new KySynopsisUserMenuItem(&bench.users);
        panels[i]->SetPosition(160.0f + 320.0f * float(i), 360.0f);
        panels[i]->SetStats(stats, KySynopsisRecordFlags());
        panels[i]->SetUser(i);
        panels[i]->ShowReadyButton();
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (auto& panel : panels)
            panel->Render(bench.null.renderer.get(), bench.context);
    KyBenchRatio::ReportRatio("four cards", state, clock);
    for (auto& panel : panels)
        panel->Destroy();
}
BENCHMARK(BM_SynopsisRenderFourPanels);
}  // namespace
