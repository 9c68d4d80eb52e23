// The guide tab's frame update on the shipped "guide" clip: a page of 15
// unlocked enemy groups (cell states, icons, claim prompts, page dots, badge,
// page controls, the detail texts) and the security tab's four clearance
// cards, beside the reference, the same update of an empty tab (one page,
// no items: only the page machinery and the hidden cells).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"
#include "game/menus/guide/KyGuideMenuItemTabSecurity.h"
#include "game/menus/guide/KyGuideMenu_local.h"

namespace
{
KyGuideSettings BenchGroups(int32_t count)
{
    KyGuideSettings settings;
    for (int32_t i = 0; i < count; ++i)
    {
        KyGuideSettingsDefs::EnemyGroup group;
        group.id = "grunts";
        group.name = ("group" + std::to_string(i)).c_str();
        group.descriptions = {"guide_grunts_0"};
        settings.m_enemyGroups.push_back(group);
    }
    return settings;
}

void RunTab(benchmark::State& state, int32_t groups, const char* label, bool reference)
{
    KyBenchMenuClips rig;
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui_guide");
    KySmartPointer<KyMenuItemImage> image(new KyMenuItemImage("guide"));
    if (image->GetClip() == nullptr)
    {
        state.SkipWithError("guide is missing");
        return;
    }
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel(label, false);
    const KyGuideSettings settings = BenchGroups(groups);
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 20;
    for (const auto& group : settings.m_enemyGroups)
        profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute(group.id.CStr())] = 3;
    KySmartPointer<KyGuideMenuItemTabBase> tab;
    if (std::string(label) == "security")
        tab = new KyGuideMenuItemTabSecurity();
    else
        tab = new KyGuideMenuItemTabEnemies(&settings);
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        tab->UpdateTab(1.0f / 60.0f, guide);
    if (reference)
        KyBenchRatio::RecordReference("tab", state, clock);
    else
        KyBenchRatio::ReportRatio("tab", state, clock);
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}

// Reference: an empty tab.
void BM_EmptyTabUpdate(benchmark::State& state) { RunTab(state, 0, "enemy", true); }
BENCHMARK(BM_EmptyTabUpdate);

void BM_EnemiesTabUpdateFifteenCells(benchmark::State& state) { RunTab(state, 15, "enemy", false); }
BENCHMARK(BM_EnemiesTabUpdateFifteenCells);

void BM_SecurityTabUpdateFourCards(benchmark::State& state) { RunTab(state, 0, "security", false); }
BENCHMARK(BM_SecurityTabUpdateFourCards);
}  // namespace
