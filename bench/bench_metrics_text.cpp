// The metrics text of a long session (100 recorded levels of 4 players, with
// boosts, deaths and weapons), beside a plain copy of the same bytes
// ("vs_reference", see KyBenchRatio.h): the cost of formatting over the cost
// of merely writing the text out.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "game/online/KyMetricsManager.h"

namespace
{
// Stored tables as a host's session of 100 levels leaves them.
void FillSession(KyMetricsManager& metrics)
{
    // Records refer to each other by id: the session lists levels, a level lists players and
    // weapons, and a player lists boosts and deaths. The records themselves go into separate
    // tables of the metrics object, each pushed only after its own id lists are complete.
    KySessionMetrics session;
    session.id = 1;
    session.uuid.Create();
    session.platform = "win32";
    session.buildName = "Dec 14 2026 12:00:00";
    session.startTimeText = "2026-12-14 12:00:00";
    // Declared outside the level loop because all levels share one player table: level 1 gets ids
    // 1 to 4, level 2 gets 5 to 8, and the last level ends at 400.
    uint32_t playerId = 0;
    for (uint32_t level = 1; level <= 100; ++level)
    {
        KyLevelMetrics record;
        record.id = level;
        record.uuid.Create();
        record.playTime = 300;
        record.modifiers = "armored-swift";
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            KyPlayerMetrics player;
            player.id = ++playerId;
            player.uuid.Create();
            player.profileUuid.Create();
            player.gunName = "blaster";
            player.hatName = "Undefined";
            player.difficultyName = "default";
            player.damageTaken = 123.25f;
            player.aliveTime = 250.0f;
            KyBoostMetrics boost;
            // The id is the table size plus one, so it has to be taken before the push below; with
            // an empty table the first boost gets 1.
            boost.id = uint32_t(metrics.m_boosts.size() + 1);
            boost.uuid.Create();
            boost.name = "Speed";
            player.boostIds.push_back(boost.id);
            metrics.m_boosts.push_back(boost);
            KyDeathMetrics death;
            death.id = uint32_t(metrics.m_deaths.size() + 1);
            death.uuid.Create();
            death.weaponName = "claw";
            player.deathIds.push_back(death.id);
            metrics.m_deaths.push_back(death);
            record.playerIds.push_back(player.id);
            metrics.m_players.push_back(player);
        }
        KyWeaponMetrics weapon;
        // One weapon per level lets the level number serve as a distinct weapon id.
        weapon.id = level;
        weapon.uuid.Create();
        weapon.name = "claw";
        weapon.damage = 40.0f;
        record.weaponIds.push_back(weapon.id);
        metrics.m_weapons.push_back(weapon);
        metrics.m_levels.push_back(record);
        session.levelIds.push_back(level);
    }
    // Stored last, when levelIds holds all hundred levels.
    metrics.m_sessions.push_back(session);
}

// Returns the whole fixed-size buffer, not a trimmed one; length receives the number of bytes
// written, and callers must use it instead of the vector's size.
std::vector<char> SessionText(int32_t& length)
{
    KyMetricsManager metrics(nullptr);
    FillSession(metrics);
    std::vector<char> text(KyMetricsManager::kTextBufferSize);
    length = metrics.WriteMetricsToBuffer(text.data(), KyMetricsManager::kTextBufferSize);
    return text;
}

void BM_MetricsTextCopyReference(benchmark::State& state)
{
    int32_t length = 0;
    const std::vector<char> text = SessionText(length);
    std::vector<char> out(KyMetricsManager::kTextBufferSize);
    // The clock is created after the text is built, which keeps the setup out of its span.
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Copies only the bytes that were written, not the full buffer, so the work matches the
        // formatted output.
        std::memcpy(out.data(), text.data(), size_t(length));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The key must be the same as in the ReportRatio call below. Benchmarks run in registration
    // order by default, so this reference is recorded before it is needed.
    KyBenchRatio::RecordReference("metrics_text", state, clock);
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_MetricsTextCopyReference);

void BM_MetricsText100Levels4Players(benchmark::State& state)
{
    KyMetricsManager metrics(nullptr);
    // The session is filled once, and each pass formats the same tables over the start of the same
    // buffer.
    FillSession(metrics);
    std::vector<char> out(KyMetricsManager::kTextBufferSize);
    int32_t length = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        length = metrics.WriteMetricsToBuffer(out.data(), KyMetricsManager::kTextBufferSize);
        benchmark::DoNotOptimize(length);
    }
    KyBenchRatio::ReportRatio("metrics_text", state, clock);
    state.counters["text_bytes"] = double(length);
    // Uses the length from the last pass for every iteration, which holds because the tables do
    // not change inside the loop.
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_MetricsText100Levels4Players);
}  // namespace
