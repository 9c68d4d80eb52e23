// The level HUD's frame with four player panels on the null device (the
// post-tick update, the clip tick and the draw of the bar, panels and
// letterbox) and the panel update alone, beside the floor they stand on: the
// same four panels and the score drawn as plain rectangles, with the numbers
// formatted by snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyInformPaletteMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/mission/hud/KyLevelHudComponent.h"

namespace
{
constexpr float kHudBenchTick = 1.0f / 60.0f;

struct HudBenchLevel
{
    HudBenchLevel() : null("anim/hud/hud.vxa")
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 4096;
        sizes.m_graphics = 16384;
        sizes.m_colorTransforms = 4096;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hud", "hud");
        KyGameEntityUtils::ClearPlayerCharacters();
        for (int32_t i = 0; i < 4; ++i)
        {
            users.m_users[i] = &seats[i];
            players[i] = new KyEntity();
            players[i]->SetPosition(float(i) * 3.0f + 2.0f, 4.0f);
            KyGameEntityUtils::SetPlayerCharacterSlot(players[i]->GetHandle(), i);
        }
        KyGameServices::Get().m_userManager = &users;
        hud = new KyLevelHudComponent();
        hud->SetSerial(1);
        entity = new KyEntity();
        entity->AddComponent(hud);
        entity->InitializeComponents();
        for (int32_t i = 0; i < 4; ++i)
            KyInformPaletteMessage::Send(players[i]->GetHandle(), KyHash::Compute("duvev"), KyHash::Compute("default"));
        context = null.renderer->GetRenderContext();
    }
    ~HudBenchLevel()
    {
        entity->Destroy();
        for (KyEntity* player : players)
            player->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameServices::Get() = KyGameServices();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }

    KyBenchNullRenderer null;
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    KyEntity* players[4] = {};
    KyEntity* entity = nullptr;
    KyLevelHudComponent* hud = nullptr;
    KyRenderContext* context = nullptr;
};

void BM_HudPlainPanelsReference(benchmark::State& state)
{
    HudBenchLevel bench;
    uint64_t score = 0;
    char text[32];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        score += 25;
        std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(score));
        KyRenderUtils::DrawRect(bench.context, 40.0f, 20.0f, 200.0f, 20.0f, 0x10182090u);
        for (int32_t i = 0; i < 4; ++i)
        {
            std::snprintf(text, sizeof(text), "%d/%d", 100 - i, 100);
            KyRenderUtils::DrawRect(bench.context, 80.0f + 300.0f * float(i), 620.0f, 160.0f, 100.0f, 0x10182090u);
            KyRenderUtils::DrawRect(bench.context, 90.0f + 300.0f * float(i), 630.0f, 120.0f, 14.0f, 0x40C060FFu);
        }
        benchmark::DoNotOptimize(text);
    }
    KyBenchRatio::RecordReference("plain", state, clock);
}
BENCHMARK(BM_HudPlainPanelsReference);

void BM_LevelHudFrameFourPanels(benchmark::State& state)
{
    HudBenchLevel bench;
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument<float>(kHudBenchTick);
    postTick.SetResult<bool>(false);
    uint64_t score = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        score += 25;
        KyInformScoreMessage::Send(score, 150, 0.5f);
        bench.hud->HandleMessage(postTick);
        bench.entity->Tick(kHudBenchTick);
        bench.entity->Render(bench.null.renderer.get(), bench.context);
        benchmark::DoNotOptimize(bench.hud->GetScore());
    }
    KyBenchRatio::ReportRatio("plain", state, clock);
}
BENCHMARK(BM_LevelHudFrameFourPanels);

void BM_LevelHudPanelsFourPlayers(benchmark::State& state)
{
    HudBenchLevel bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bench.hud->UpdatePanels(kHudBenchTick);
        benchmark::DoNotOptimize(bench.hud->GetPanel(0).m_markerState);
    }
    KyBenchRatio::ReportRatio("plain", state, clock);
}
BENCHMARK(BM_LevelHudPanelsFourPlayers);
}  // namespace
