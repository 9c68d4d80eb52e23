// The direction indicators of 200 spawned entities ticked for one frame (the
// facing test and the jump of each indicator clip found by its path) beside
// the floor it stands on: the same facing test over 200 plain records writing
// the frame into an array. Then the button glyph's per-frame choice of the
// local player to show, beside a bare scan of four seats.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGraphicComponent.h"
#include "game/mission/hud/KyButtonGlyphComponent.h"
#include "game/mission/hud/KyDirectionIndicatorComponent.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// Both the level and the plain reference use this count, so one iteration of either does 200
// facing tests and the ratio compares equal work.
constexpr int32_t kIndicatorCount = 200;

// The constructor fills the entity manager singleton and the destructor destroys it, so only one
// of these levels may be alive at a time.
struct IndicatorBenchLevel
{
    IndicatorBenchLevel()
    {
        // The 512 entries cover the 200 indicators, the spawner and the one extra entity that the
        // glyph benchmark adds to this level.
        KyEntityMgr::GetInstance()->InitializeEntityTable(512);
        KyLevelHudTest::LoadHudAnimation();
        spawner = new KyEntity();
        // The indicators stand at x = 0 to 99.5 in steps of 0.5, so a spawner at 50 has some on
        // either side and both outcomes of the facing test occur.
        spawner->SetPosition(50.0f, 0.0f);
        tinyxml2::XMLDocument document;
        document.Parse("<directionindicator><clip>needle</clip></directionindicator>");
        for (int32_t i = 0; i < kIndicatorCount; ++i)
        {
            KyEntity* entity = new KyEntity();
            auto* graphic = new KyGraphicComponent();
            graphic->SetGraphicName("hud.compass");
            entity->AddComponent(graphic);
            auto* indicator = new KyDirectionIndicatorComponent();
            indicator->ReadXml(document.RootElement());
            entity->AddComponent(indicator);
            entity->InitializeComponents();
            entity->SetPosition(float(i) * 0.5f, 0.0f);
            entity->SetScaleX((i % 3) == 0 ? -1.0f : 1.0f);
            KyEntityMessage message(KyHash::Compute("InformSpawner"));
            // This handle is all that ties an indicator's entity to the spawner in this setup.
            message.SetArgument(spawner->GetHandle());
            entity->HandleMessage(message);
            indicators.push_back(indicator);
            entities.push_back(entity);
        }
    }
    ~IndicatorBenchLevel()
    {
        for (KySmartPointer<KyEntity>& entity : entities)
            entity->Destroy();
        spawner->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        // Members are destroyed after this body ends, so the references are dropped here, while
        // the entity manager still exists.
        entities.clear();
        spawner = nullptr;
        KyLevelHudTest::ReleaseHudAnimation();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }

    KySmartPointer<KyEntity> spawner;
    std::vector<KySmartPointer<KyEntity>> entities;
    // Plain pointers into components of the entities above, usable only until those entities are
    // destroyed.
    std::vector<KyDirectionIndicatorComponent*> indicators;
};

struct PlainFacing
{
    float x;
    float scaleX;
};

void BM_IndicatorPlainFacingReference(benchmark::State& state)
{
    std::vector<PlainFacing> records(kIndicatorCount);
    for (int32_t i = 0; i < kIndicatorCount; ++i)
        records[size_t(i)] = {float(i) * 0.5f, (i % 3) == 0 ? -1.0f : 1.0f};
    std::vector<uint16_t> frames(kIndicatorCount);
    const float spawnerX = 50.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Frame 2 when the side the spawner is on agrees with the sign of the scale, otherwise 1.
        // Record 1 (x 0.5, scale 1) has the spawner to its right and gets 2; record 0 (x 0, scale
        // -1) gets 1; record 100 sits exactly at 50, which counts as not to the right, and gets 1.
        for (size_t i = 0; i < records.size(); ++i)
            frames[i] = uint16_t((spawnerX > records[i].x) == (records[i].scaleX > 0.0f) ? 2 : 1);
        // Nothing reads the frames, so without these two calls the compiler could drop the writes
        // being measured.
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("indicators", state, clock);
}
BENCHMARK(BM_IndicatorPlainFacingReference);

void BM_DirectionIndicatorsTick(benchmark::State& state)
{
    IndicatorBenchLevel level;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyDirectionIndicatorComponent* indicator : level.indicators)
            indicator->Tick(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    KyBenchRatio::ReportRatio("indicators", state, clock);
}
BENCHMARK(BM_DirectionIndicatorsTick);

void BM_GlyphSeatScanReference(benchmark::State& state)
{
    // Seat 1 is not local, the same pattern the real glyph benchmark sets up. At least one seat
    // must be true, as the count is a divisor below.
    bool local[4] = {true, false, true, true};
    int32_t shown = -1;
    float playTime = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int32_t seats[4];
        int32_t count = 0;
        for (int32_t i = 0; i < 4; ++i)
            if (local[i])
                seats[count++] = i;
        // Each local seat is shown for three seconds. With seats 0, 2 and 3 collected, time 4
        // gives index 1 and seat 2, time 7 gives seat 3, and time 9 wraps round to seat 0.
        shown = seats[int32_t(playTime / 3.0f) % count];
        playTime += 1.0f / 60.0f;
        benchmark::DoNotOptimize(shown);
    }
    KyBenchRatio::RecordReference("glyph", state, clock);
}
BENCHMARK(BM_GlyphSeatScanReference);

void BM_ButtonGlyphCycleUser(benchmark::State& state)
{
    IndicatorBenchLevel level;  // the entity table and the loaded clips
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        seats[i].m_sessionPlayerIndex = i;
        seats[i].m_local = i != 1;
        users.m_users[i] = &seats[i];
    }
    // Declared after the level, so this reference is released before the level's destructor takes
    // the entity manager down.
    KySmartPointer<KyEntity> entity(new KyEntity());
    auto* graphic = new KyGraphicComponent();
    graphic->SetGraphicName("hud.compass");
    entity->AddComponent(graphic);
    auto* glyph = new KyButtonGlyphComponent();
    entity->AddComponent(glyph);
    entity->InitializeComponents();
    float playTime = 0.0f;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        glyph->CycleUser(playTime, &users);
        playTime += 1.0f / 60.0f;
    }
    KyBenchRatio::ReportRatio("glyph", state, clock);
    entity->Destroy();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
}
BENCHMARK(BM_ButtonGlyphCycleUser);
}  // namespace
