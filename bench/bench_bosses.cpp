// The bosses' per-frame paths. Playback: a follower's Juiceman AI takes 128
// recorded component events off the replication channel into its paced
// playback, plays eight a frame as the playback allows, and applies each to
// its state machine; beside it the
// reference applies the same 128 payloads straight from an array, without
// gathering them. Attack choice: the boss common component's weighted choice
// over a full table of sixteen attacks with every candidate test; beside it
// the reference walks sixteen bare weights.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyBossPacedPlayback.h"
#include "game/actors/bosses/KyJuicemanAiComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "KyBenchRatio.h"

namespace
{
using Ai = KyJuicemanAiComponent;
// A multiple of four, so Payloads yields 32 of each kind; it also serves as the channel's last
// frame.
constexpr int kEvents = 128;

// A replication channel holding recorded events in frame order.
class BenchChannel final : public KyComponentNetChannel
{
public:
    // Owns its bytes. Fetch hands out pointers into body, so those hold only while m_events is
    // left unchanged.
    struct Stored
    {
        uint32_t frame;
        std::vector<uint8_t> body;
    };
    bool Send(const KyEntity&, uint8_t, const uint8_t*, size_t) override { return true; }
    uint32_t GetPlaybackFrame() const override { return m_playback; }
    // Both ends of the frame range are included, and matches beyond capacity are left out. With
    // frames 1 to 128 stored, asking for 1 to 10 with room for 4 gives frames 1 to 4.
    uint32_t Fetch(const KyEntityHandle&, uint32_t first, uint32_t last, uint8_t, KyComponentNetEvent* out,
                   uint32_t capacity) const override
    {
        uint32_t count = 0;
        for (const Stored& event : m_events)
            if (event.frame >= first && event.frame <= last && count < capacity)
                out[count++] = {event.frame, 6, uint8_t(event.body.size()), event.body.data()};
        return count;
    }
    std::vector<Stored> m_events;
    uint32_t m_playback = 0;
};

// The decisions of a busy fight: runs both ways, sweeps and attacks.
std::vector<std::vector<uint8_t>> Payloads()
{
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < kEvents; ++i)
    {
        // Side and kind come from the same i: cases 0 and 2 get side 1, cases 1 and 3 get side 2.
        const uint8_t side = uint8_t(1 + i % 2);
        switch (i % 4)
        {
        case 0: payloads.push_back({Ai::kEventRun, side}); break;
        case 1: payloads.push_back({Ai::kEventSweep, side, 0x00, 0xF0, 0xFF, 0xFF}); break;
        case 2: payloads.push_back({Ai::kEventDeflect, side}); break;
        default: payloads.push_back({Ai::kEventDigger, side, 3}); break;
        }
    }
    return payloads;
}

struct BenchFollower
{
    BenchFollower()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        entity = new KyEntity();
        auto* machine = new KyJuicemanStateMachineComponent();
        ai = new Ai();
        // The same 6 goes into the events Fetch returns and into playback.Tick, so the three must
        // change together.
        ai->SetSerial(6);
        entity->AddComponent(machine);
        entity->AddComponent(ai);
        entity->InitializeComponents();
        entity->SetAuthorityState(kEntityAuthorityRemote);
    }
    ~BenchFollower() { KyEntityMgr::DestroyInstance(); }
    KyEntity* entity = nullptr;
    Ai* ai = nullptr;
};

// Adapts ApplyEvent to the plain function pointer the playback takes. The cast is unchecked, so
// context must be the Ai pointer itself.
void ApplyToAi(void* context, const uint8_t* data, size_t size) { static_cast<Ai*>(context)->ApplyEvent(data, size); }

void BM_JuicemanPlaybackReference(benchmark::State& state)
{
    BenchFollower follower;
    const std::vector<std::vector<uint8_t>> payloads = Payloads();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const std::vector<uint8_t>& payload : payloads)
            follower.ai->ApplyEvent(payload.data(), payload.size());
    // The label ties this row to the ReportRatio call in BM_JuicemanPlayback128, so both texts
    // must match.
    KyBenchRatio::RecordReference("apply 128 events", state, clock);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_JuicemanPlaybackReference);

void BM_JuicemanPlayback128(benchmark::State& state)
{
    BenchFollower follower;
    BenchChannel channel;
    const std::vector<std::vector<uint8_t>> payloads = Payloads();
    for (int i = 0; i < kEvents; ++i)
        channel.m_events.push_back({uint32_t(i + 1), payloads[size_t(i)]});
    channel.m_playback = kEvents;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Tick by tick until all are played, as a follower's ticks do.
        KyBossPacedPlayback playback;
        // The test follows the Tick because a new playback has gathered nothing yet. If the first
        // pass takes in all 128 and plays eight, 120 still wait and the loop ends after 16 passes.
        // The channel stays at frame 128, so each iteration starts a new playback to go through
        // the same events again.
        do
            playback.Tick(channel, follower.entity->GetHandle(), 6, false, &ApplyToAi, follower.ai);
        while (playback.GetWaitingCount() != 0);
    }
    KyBenchRatio::ReportRatio("apply 128 events", state, clock);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_JuicemanPlayback128);

KyBossAttackWeights FullTable()
{
    KyBossAttackWeights table;
    for (int i = 0; i < int(KyBossAttackWeights::kMaxChoices); ++i)
    {
        KyBossAttackWeight entry;
        const char name[] = {'a', 't', 't', 'a', 'c', 'k', char('a' + i), 0};
        entry.name = name;
        entry.nameHash = KyHash(entry.name.CStr());
        entry.weight = float(1 + i % 3);
        // Minimums run from 0 to 3, so the distance of 6 that BM_AttackChoiceFullTable asks for is
        // past them all.
        entry.minDistance = float(i % 4);
        entry.maxDistance = i % 5 == 0 ? -1.0f : 20.0f;
        entry.targetMustBeInFront = i % 7 == 0;
        table.entries.push_back(entry);
    }
    return table;
}

// Both attack choice rows draw from this state, so the later one carries on the sequence where the
// earlier one stopped.
uint32_t g_draw = 12345;
// Steps a linear congruential generator on unsigned wrap-around and returns a value from 0 up to,
// but not including, 1. A float holds any 24-bit integer exactly, so the largest result is
// 16777215 / 16777216; dividing a full 32-bit value could round up to 1.
float NextUnit()
{
    g_draw = g_draw * 1664525u + 1013904223u;
    return float(g_draw >> 8) / float(1u << 24);
}

void BM_AttackChoiceReference(benchmark::State& state)
{
    float weights[KyBossAttackWeights::kMaxChoices];
    for (int i = 0; i < int(KyBossAttackWeights::kMaxChoices); ++i)
        weights[i] = float(1 + i % 3);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float w : weights)
            sum += w;
        float roll = sum * NextUnit();
        int chosen = 0;
        for (int i = 0; i < int(KyBossAttackWeights::kMaxChoices); ++i)
        {
            // The weights 1, 2, 3, 1 and so on sum to 31, so a draw of 0.1 gives a roll of 3.1.
            // Taking off 1 and then 2 leaves 0.1, which the third weight covers: chosen is 2.
            if (weights[i] >= roll)
            {
                chosen = i;
                break;
            }
            roll -= weights[i];
        }
        benchmark::DoNotOptimize(chosen);
    }
    KyBenchRatio::RecordReference("16 bare weights", state, clock);
}
BENCHMARK(BM_AttackChoiceReference);

void BM_AttackChoiceFullTable(benchmark::State& state)
{
    const KyBossAttackWeights table = FullTable();
    KyBossAttackSelectionStruct selection;
    selection.distance = 6.0f;
    selection.targetInFront = true;
    selection.desperationAllowed = true;
    // Names entry 2 of FullTable, whose weight is 3, so the exclusion test has a real match to
    // find.
    selection.excludedAttacks.push_back(KyHash("attackc"));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Choose(selection, &NextUnit));
    KyBenchRatio::ReportRatio("16 bare weights", state, clock);
}
BENCHMARK(BM_AttackChoiceFullTable);
}  // namespace
