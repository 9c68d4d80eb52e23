// The main menu's choice layout, run once per Render so that the four
// choices follow their animated slots: each choice's slot is looked up by
// name in the shipped "ui.mainmenu" clip, its image placed there, its icon
// set and its select glyph and pointer area found. Beside it the reference:
// the same four places read from slot clips found once and kept.
#include <benchmark/benchmark.h>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyMainMenu.h"

namespace
{
// Reference: the four slot clips found once; each frame reads their places.
void BM_KeptSlotPlaces(benchmark::State& state)
{
    KyBenchMenuClips rig;
    KySmartPointer<KyMenuItemImage> background(new KyMenuItemImage("ui.mainmenu"));
    KyMovieClipObject* clip = background->GetClip();
    if (clip == nullptr)
    {
        state.SkipWithError("ui.mainmenu is missing");
        return;
    }
    const KyMovieClipRef choices = clip->GetChildByName("choices");
    const KyMovieClipRef slots[4] = {choices.GetChild("button0"), choices.GetChild("button1"),
                                     choices.GetChild("button2"), choices.GetChild("button3")};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const KyMovieClipRef& slot : slots)
        {
            Math::KyVector3 at;
            slot.GetWorldPosition(at);
            sum += at.x + at.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("choices", state, clock);
    background->Destroy();
}
BENCHMARK(BM_KeptSlotPlaces);

void BM_MainMenuChoiceLayout(benchmark::State& state)
{
    KyBenchMenuClips rig;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* menu = new KyMainMenu(nullptr, nullptr, menus, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!menus->RegisterMenu("MainMenu", menu, 0))
    {
        state.SkipWithError("the menu could not be registered");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        menu->LayoutChoices();
    KyBenchRatio::ReportRatio("choices", state, clock);
    state.SetItemsProcessed(state.iterations() * KyMainMenu::kChoiceCount);
}
BENCHMARK(BM_MainMenuChoiceLayout);
}  // namespace
