// The guide tab's frame update on the shipped "guide" clip: a page of 15
// unlocked enemy groups (cell states, icons, claim prompts, page dots, badge,
// page controls, the detail texts), the security tab's four clearance cards
// with their portraits, and the heads and palettes tabs' 15 cells (each with
// its own preview or paint box and its delegate) with the player's alien
// ticked in the details, beside the reference, the same update of an empty
// tab (one page, no items: only the page machinery and the hidden cells).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"
#include "game/menus/guide/KyGuideMenuItemTabSecurity.h"
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"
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

// Fifteen hats and fifteen alien palettes, every one held and seen.
void AddWardrobe(KyArmoryLibrary& armory, KyGameUserProfile& profile)
{
    for (uint32_t id = 1; id <= 15; ++id)
    {
        KyHatData hat;
        hat.id = id;
        hat.frame = id;
        armory.AddHatData(hat);
        profile.GetInventory().GetSeenHats().Set(id);
        const std::string name = "duvev_" + std::to_string(id);
        KyPaletteData palette;
        palette.id = name.c_str();
        palette.palette = name.c_str();
        armory.AddPaletteData(palette);
        KyInventoryItem held;
        held.InitGun(KyInventoryItem::kPalette, name.c_str());
        held.SetUniqueId(100 + id);
        profile.GetInventory().AddPalette(held);
    }
    profile.GetEquippedItems().SetPaletteId(101);
}

void RunTab(benchmark::State& state, int32_t groups, const char* label, bool reference)
{
    KyBenchMenuClips rig(8192);
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui_guide");
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hud", "hud");
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/duvev", "duvev");
    KySmartPointer<KyMenuItemImage> image(new KyMenuItemImage("guide"));
    if (image->GetClip() == nullptr)
    {
        state.SkipWithError("guide is missing");
        return;
    }
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel(label, false);
    const KyGuideSettings settings = BenchGroups(groups);
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyGameUserProfile profile;
    profile.m_lifetimeScoreLevel = 20;
    for (const auto& group : settings.m_enemyGroups)
        profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute(group.id.CStr())] = 3;
    const std::string kind = label;
    if (kind == "head" || kind == "palette")
        AddWardrobe(*design.GetArmoryLibrary(), profile);
    KySmartPointer<KyGuideMenuItemTabBase> tab;
    if (kind == "security")
        tab = new KyGuideMenuItemTabSecurity(design.GetArmoryLibrary());
    else if (kind == "head")
        tab = new KyGuideMenuItemTabHeads(design.GetArmoryLibrary());
    else if (kind == "palette")
        tab = new KyGuideMenuItemTabPalettes(design.GetArmoryLibrary());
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
    KyGameDesignData::SetInstance(nullptr);
}

// Reference: an empty tab.
void BM_EmptyTabUpdate(benchmark::State& state) { RunTab(state, 0, "enemy", true); }
BENCHMARK(BM_EmptyTabUpdate);

void BM_EnemiesTabUpdateFifteenCells(benchmark::State& state) { RunTab(state, 15, "enemy", false); }
BENCHMARK(BM_EnemiesTabUpdateFifteenCells);

void BM_SecurityTabUpdateFourCards(benchmark::State& state) { RunTab(state, 0, "security", false); }
BENCHMARK(BM_SecurityTabUpdateFourCards);

// Fifteen head previews and the alien wearing the selected hat.
void BM_HeadsTabUpdateFifteenPreviewsAndTheAlien(benchmark::State& state) { RunTab(state, 0, "head", false); }
BENCHMARK(BM_HeadsTabUpdateFifteenPreviewsAndTheAlien);

// Fifteen paint boxes and the alien in the selected palette.
void BM_PalettesTabUpdateFifteenPaintBoxesAndTheAlien(benchmark::State& state) { RunTab(state, 0, "palette", false); }
BENCHMARK(BM_PalettesTabUpdateFifteenPaintBoxesAndTheAlien);
}  // namespace
