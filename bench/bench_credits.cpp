// The credits list of the video menu and the options' credits page, at most
// 48 laid-out entries, ticked (the scroll rises at 50 units a second times the
// speed) and drawn each frame; beside the reference, the same entries' texts
// drawn straight from a flat array at positions moved by the same scroll.
// "entries" counts the entries laid out from the shipped texts.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyCreditsMenuItem.h"

namespace
{
constexpr float kCreditsFrame = 1.0f / 60.0f;
constexpr float kCreditsSpeed = 2.0f;
constexpr float kCreditsWidth = 1280.0f;
constexpr float kCreditsHeight = 720.0f;

// The rig with the shipped texts in the first language and "gamefont" as
// font 0 of the font manager the menus measure and draw with.
struct CreditsRig : WidgetRig
{
    CreditsRig()
    {
        KyScreenFontMgr::GetInstance()->AddFont("gamefont", true);
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }
    ~CreditsRig()
    {
        KyLocalizationManager::DestroyInstance();
        KyScreenFontMgr::DestroyInstance();
    }
};

// The entries as the credits lay them out, taken from a configured item.
std::vector<KyCreditsEntry> LaidOutEntries()
{
    KySmartPointer<KyCreditsMenuItem> credits(new KyCreditsMenuItem(kCreditsWidth, kCreditsHeight, false));
    credits->Configure();
    std::vector<KyCreditsEntry> entries;
    for (int32_t i = 0; i < credits->GetEntryCount(); ++i)
        entries.push_back(credits->GetEntry(i));
    credits->Destroy();
    return entries;
}

void BM_CreditsFlatTexts(benchmark::State& state)
{
    CreditsRig rig;
    const std::vector<KyCreditsEntry> entries = LaidOutEntries();
    PlatformRenderContext* context = rig.renderer->GetPlatformContext();
    rig.renderer->BeginFrame(kCreditsFrame, 1.0f, 1.0f);
    float scroll = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        scroll += kCreditsFrame * kCreditsSpeed;
        const float top = kCreditsHeight * 0.5f - scroll * KyCreditsMenuItem::kScrollRate;
        for (const KyCreditsEntry& entry : entries)
            KyMenuUtils::DrawText(rig.renderer.get(), context, entry.m_x, top + entry.m_y + entry.m_height * 0.5f, 1.0f,
                                  1.0f, 0, 0xFFFFFFFFu, entry.m_text, 2);
        context->FlushBatch();
    }
    KyBenchRatio::RecordReference("credits", state, clock);
    rig.renderer->EndFrame(kCreditsFrame);
    state.counters["entries"] = double(entries.size());
}
BENCHMARK(BM_CreditsFlatTexts);

void BM_CreditsTickAndRender(benchmark::State& state)
{
    CreditsRig rig;
    KySmartPointer<KyCreditsMenuItem> credits(new KyCreditsMenuItem(kCreditsWidth, kCreditsHeight, false));
    credits->Configure();
    credits->SetScrollSpeed(kCreditsSpeed);
    PlatformRenderContext* context = rig.renderer->GetPlatformContext();
    rig.renderer->BeginFrame(kCreditsFrame, 1.0f, 1.0f);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        credits->Tick(kCreditsFrame);
        credits->Render(rig.renderer.get(), context);
        context->FlushBatch();
        // The list starts again once it has left the top, as the options page does.
        if (credits->IsFinished())
            credits->ResetScroll();
    }
    KyBenchRatio::ReportRatio("credits", state, clock);
    rig.renderer->EndFrame(kCreditsFrame);
    state.counters["entries"] = double(credits->GetEntryCount());
    credits->Destroy();
}
BENCHMARK(BM_CreditsTickAndRender);
}  // namespace
