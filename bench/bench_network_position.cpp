// 200 remote entities smoothed towards their owners' positions: one snapshot
// read and one tick each per iteration, beside a raw copy of the same bytes
// into plain position records.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/level/KyNetworkPositionComponent.h"

namespace
{
// Builds seven-byte snapshot bodies for two frames and feeds them, in turn, to a timed loop of
// component reads and ticks and to a timed loop of plain copies. Both loops set up the same
// RemoteWorld and pick the frame the same way, so their timings differ by the decoding and
// smoothing work. The copy records its time under "positions", and the component loop reports
// against that name.
constexpr int kEntities = 200;
constexpr float kTick = 1.0f / 60.0f;

// Each entity's snapshot body (after its serial byte) for a given frame.
std::vector<uint8_t> SnapshotBodies(int frame)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kEntities; ++i)
    {
        // Entities stand 3 units apart and the frame shifts them all: entity 2 is at 6.0 in frame
        // 0 and at 7.85 in frame 37.
        const float x = float(i) * 3.0f + float(frame % 120) * 0.05f;
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        const uint16_t y = uint16_t(int16_t(-256 * (i % 7)));
        // One flag byte, then x and y with the low byte first, unpadded. Both loops step by these
        // 7 bytes, so a change of layout must reach them too.
        const uint8_t body[7] = {0x01, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24),
                                 uint8_t(y), uint8_t(y >> 8)};
        bytes.insert(bytes.end(), body, body + 7);
    }
    return bytes;
}

struct RemoteWorld
{
    RemoteWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(512);
        for (int i = 0; i < kEntities; ++i)
        {
            auto* entity = new KyEntity();
            auto* np = new KyNetworkPositionComponent();
            np->SetCorrectionSpeed(6.0f);
            entity->AddComponent(np);
            entity->SetAuthorityState(kEntityAuthorityRemote);
            entity->InitializeComponents();
            entities.push_back(entity);
            components.push_back(np);
        }
        frames[0] = SnapshotBodies(0);
        frames[1] = SnapshotBodies(37);
    }
    ~RemoteWorld()
    {
        // Destroy comes first, then the release of pending entities, and the manager goes last
        // because both steps need it.
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }

    std::vector<KyEntity*> entities;
    std::vector<KyNetworkPositionComponent*> components;
    std::vector<uint8_t> frames[2];
};

struct PlainPosition
{
    uint8_t flags;
    float x;
    int16_t y;
};

void BM_RawCopy200Positions(benchmark::State& state)
{
    RemoteWorld world;
    std::vector<PlainPosition> positions(kEntities);
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Alternating the two frames moves the x values by 1.85 on each pass, so the input is
        // never the same twice running.
        const std::vector<uint8_t>& bytes = world.frames[frame++ & 1];
        for (int i = 0; i < kEntities; ++i)
        {
            const uint8_t* at = bytes.data() + i * 7;
            positions[size_t(i)].flags = at[0];
            // The float starts at an odd offset, so it is copied bytewise rather than read through
            // a float pointer.
            std::memcpy(&positions[size_t(i)].x, at + 1, 4);
            std::memcpy(&positions[size_t(i)].y, at + 5, 2);
        }
        benchmark::DoNotOptimize(positions.data());
    }
    KyBenchRatio::RecordReference("positions", state, clock);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RawCopy200Positions);

void BM_NetworkPosition200RemoteSnapshotAndTick(benchmark::State& state)
{
    RemoteWorld world;
    int frame = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const std::vector<uint8_t>& bytes = world.frames[frame++ & 1];
        for (int i = 0; i < kEntities; ++i)
        {
            KyMemoryInputStream in(bytes.data() + i * 7, 7);
            world.components[size_t(i)]->FromSnapshot(in);
            world.components[size_t(i)]->Tick(kTick);
        }
    }
    KyBenchRatio::ReportRatio("positions", state, clock);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
// Registered after the raw copy, since benchmarks run in registration order and the reference has
// to be recorded first.
BENCHMARK(BM_NetworkPosition200RemoteSnapshotAndTick);
}  // namespace
