// The running mission's per-frame and per-message work: coding the level-exit
// (164), in-level (98), player statistics (181) and quirk metrics (183)
// messages beside a plain copy of a message's bytes, and one
// run-level tick with four player characters (the players' status, the
// in-level timer) beside an empty tick of the same state.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
using namespace KyRunMissionMessages;

// Times write and read round trips of mission message bodies, and the run-level state's tick. The
// coding benchmarks keep the source record, the message buffer and the received record outside the
// loop, change one source field per pass, then write and read through the same buffer, so a write
// and its read are timed as one. Two memcpy round trips show what moving the level-exit and
// mini-map sizes costs alone. The tick benchmarks share BenchRunLevel, which builds the users and
// characters before it enters the state and leaves the state before it takes them down.
void BM_LevelExitWriteRead(benchmark::State& state)
{
    LevelExit body;
    body.mode = 3;
    body.flags = 1;
    uint8_t message[kLevelExitSize];
    LevelExit read;
    for (auto _ : state)
    {
        body.seed += 1;
        WriteLevelExit(body, message);
        benchmark::DoNotOptimize(ReadLevelExit(message, read));
        benchmark::DoNotOptimize(read.seed);
    }
}
BENCHMARK(BM_LevelExitWriteRead);

void BM_InLevelWriteRead(benchmark::State& state)
{
    InLevel body{1234, 0, 0x0F};
    uint8_t message[kHostInLevelSize];
    InLevel read;
    for (auto _ : state)
    {
        body.frame += 1;
        WriteHostInLevel(body, message);
        benchmark::DoNotOptimize(ReadHostInLevel(message, read));
        benchmark::DoNotOptimize(read.frame);
    }
}
BENCHMARK(BM_InLevelWriteRead);

void BM_PlayerStatsWriteRead(benchmark::State& state)
{
    KyPostLevelStatsData stats;
    KyPostLevelStatsData received;
    uint8_t message[kPlayerStatsSize];
    uint8_t user = 0;
    for (auto _ : state)
    {
        // Entry 1 is changed because 1 is also the index handed to the write below.
        stats.entries[1].words[0] += 1;
        WritePlayerStats(1, stats, message);
        benchmark::DoNotOptimize(ReadPlayerStats(message, received, user));
    }
}
BENCHMARK(BM_PlayerStatsWriteRead);

void BM_QuirkMetricsWriteRead(benchmark::State& state)
{
    KyPostLevelStatsData stats;
    KyPostLevelStatsData received;
    uint8_t message[kQuirkMetricsSize];
    uint8_t user = 0;
    for (auto _ : state)
    {
        stats.quirks[1].bytes[4] += 1;
        WriteQuirkMetrics(1, stats, message);
        benchmark::DoNotOptimize(ReadQuirkMetrics(message, received, user));
    }
}
BENCHMARK(BM_QuirkMetricsWriteRead);

void BM_MiniMapWriteRead(benchmark::State& state)
{
    MiniMap map;
    map.secondCount = 63;
    map.thirdCount = 71;
    MiniMap received;
    uint8_t message[kMiniMapSize];
    for (auto _ : state)
    {
        // One entry changes per pass while the two counts stay fixed, so the passes have the same
        // amount to code.
        map.first[3].second += 1;
        WriteMiniMap(map, message);
        benchmark::DoNotOptimize(ReadMiniMap(message, received));
    }
}
BENCHMARK(BM_MiniMapWriteRead);

// The 171 reference: its 408 bytes copied in and out with no checks.
void BM_RawCopyOfMiniMapBytes(benchmark::State& state)
{
    // The bytes after the first three start at zero, as the language fills the rest of the array.
    uint8_t source[kMiniMapSize] = {1, 2, 3};
    uint8_t message[kMiniMapSize];
    uint8_t back[kMiniMapSize];
    for (auto _ : state)
    {
        // The byte wraps from 255 to 0, so the loop may run for any number of passes.
        source[14] += 1;
        std::memcpy(message, source, sizeof(message));
        std::memcpy(back, message, sizeof(back));
        // Handing over the final array keeps both copies alive: the second reads what the first
        // wrote.
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_RawCopyOfMiniMapBytes);

// The reference: the same bytes copied in and out with no checks.
void BM_RawCopyOfTwelveBytes(benchmark::State& state)
{
    uint8_t source[kLevelExitSize] = {1, 2, 3};
    uint8_t message[kLevelExitSize];
    uint8_t back[kLevelExitSize];
    for (auto _ : state)
    {
        source[4] += 1;
        std::memcpy(message, source, sizeof(message));
        std::memcpy(back, message, sizeof(back));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_RawCopyOfTwelveBytes);

// Holds a run-level state together with the users and characters it works on. The constructor
// argument sets only the number of characters; the seats are filled either way, so the four-player
// and the empty benchmark differ in characters alone.
struct BenchRunLevel
{
    explicit BenchRunLevel(int32_t players)
    {
        // The table is set up before the first entity is made, since the loop below uses the
        // handles of new entities at once.
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
        {
            owned.push_back(new KyGameUserBase());
            users.m_users[i] = owned.back();
        }
        // With 4 players the slots are 0 to 3, which is why the benchmark reads status 3 at its
        // end; with 0 the loop is skipped.
        for (int32_t i = 0; i < players; ++i)
        {
            KySmartPointer<KyEntity> entity(new KyEntity());
            KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
            KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), i);
            characters.push_back(entity);
        }
        // Entered last, so that the state starts with its seats filled and its characters
        // registered.
        run = new KyRunLevelState(nullptr, &users, nullptr, nullptr, nullptr);
        run->OnEnter(nullptr);
    }
    ~BenchRunLevel()
    {
        // The state goes first, because it was given the address of users and must not outlive
        // what hangs on it.
        run->OnExit(nullptr);
        delete run;
        // The registry is emptied before the entities are destroyed, so it keeps no handle to a
        // dead character.
        KyGameEntityUtils::ClearPlayerCharacters();
        for (auto& entity : characters)
            entity->Destroy();
        characters.clear();
        // users is a member and is destroyed after this body, so its seats are cleared before the
        // objects they point at are deleted.
        for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
            users.m_users[i] = nullptr;
        for (KyGameUserBase* user : owned)
            delete user;
        KyEntityMgr::DestroyInstance();
    }
    KyGameUserManagerBase users;
    // Keeps the pointers to delete; the seats in users hold the same addresses.
    std::vector<KyGameUserBase*> owned;
    std::vector<KySmartPointer<KyEntity>> characters;
    KyRunLevelState* run = nullptr;
};

void BM_RunLevelTickFourPlayers(benchmark::State& state)
{
    BenchRunLevel bench(4);
    for (auto _ : state)
        bench.run->Tick(1.0f / 60.0f);
    benchmark::DoNotOptimize(bench.run->GetPlayerStatus(3).present);
}
BENCHMARK(BM_RunLevelTickFourPlayers);

void BM_RunLevelTickNoPlayers(benchmark::State& state)
{
    BenchRunLevel bench(0);
    for (auto _ : state)
        bench.run->Tick(1.0f / 60.0f);
    benchmark::DoNotOptimize(bench.run->GetPlayerStatus(0).present);
}
BENCHMARK(BM_RunLevelTickNoPlayers);
}  // namespace
