// The session utilities' mission record with 32 level modifiers written into
// and read from its message body, beside a raw copy of the body's bytes (the
// floor any conversion stands on). And the game's session manager's tick on a
// host with four players and replication, beside the base manager's tick it
// adds its timers and track requests to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchSession.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KySessionRecordsTestSupport.h"

namespace
{
// Times two things: converting a mission record to and from its message body against copying that
// body, and the game session manager's update against the base manager's. RecordsBenchData
// converts one mission during construction, which gives the copy and the read a filled body and
// the write a source record. TickBenchHost takes the manager type as a parameter, so both managers
// run with the same seating, network and services. The references record under "copy" and "base
// tick", and are registered before the benchmarks that report against them.
struct RecordsBenchData : KySessionRecordsTestData
{
    RecordsBenchData()
    {
        mission.levelFile = "level_default.xml";
        mission.objectivePlaylist = "objectives_a";
        for (int32_t i = 0; i < 32; ++i)
            mission.levelModifiers.push_back(Gun(i));
        KyGameSessionUtils::Convert(mission, 1, 0, context, body);
    }
    KyMissionData mission;
    uint8_t body[KyGameSessionUtils::kMissionBodySize];
};

void BM_RecordCopyReference(benchmark::State& state)
{
    RecordsBenchData data;
    uint8_t copy[KyGameSessionUtils::kMissionBodySize];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::memcpy(copy, data.body, sizeof(copy));
        benchmark::DoNotOptimize(copy);
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as a
        // store without a reader.
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("copy", state, clock);
}
BENCHMARK(BM_RecordCopyReference);

void BM_ConvertMission32(benchmark::State& state)
{
    RecordsBenchData data;
    uint8_t body[KyGameSessionUtils::kMissionBodySize];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Writes into the local body, which leaves the one in data as the constructor made it.
        KyGameSessionUtils::Convert(data.mission, 7, 0, data.context, body);
        benchmark::DoNotOptimize(body);
    }
    KyBenchRatio::ReportRatio("copy", state, clock);
}
BENCHMARK(BM_ConvertMission32);

void BM_ConvertMission32FromNetwork(benchmark::State& state)
{
    RecordsBenchData data;
    // Lives outside the loop, so storage it gained in an earlier pass can be used again.
    KyMissionData read;
    uint32_t frame = 0;
    uint8_t value = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameSessionUtils::ConvertFromNetwork(data.body, sizeof(data.body), data.context, read, frame, value);
        benchmark::DoNotOptimize(read.levelModifiers.data());
    }
    KyBenchRatio::ReportRatio("copy", state, clock);
}
BENCHMARK(BM_ConvertMission32FromNetwork);

// A host with one local and three remote players in a running session.
template <class Manager>
struct TickBenchHost
{
    TickBenchHost()
    {
        // Seats the players before the manager is created on the same users.
        KySeatBenchHost(users, net, local, remotes);
        session = std::make_unique<Manager>(&users);
        session->Initialize(&net);
        KyGameServices& services = KyGameServices::Get();
        // The services are global and now point into this object, so two hosts must not be alive
        // at once.
        services.m_userManager = &users;
        services.m_sessionManager = session.get();
        session->GetReplicationManager()->SetReplicationActive(true);
        // An update with no elapsed time runs before the clock starts, which keeps first-update
        // work out of the measured loop.
        session->Update(0.0f);
    }
    ~TickBenchHost()
    {
        // The global pointers are dropped first, then the session, and the users last, because the
        // session was built on them.
        KyGameServices::Get() = KyGameServices();
        session.reset();
        users.ReleaseUsers();
    }
    // The four fake players share this one list of sends.
    std::vector<KyFakeSend> unused;
    KyFakeNetPlayer local{&unused, 1, true, true};
    std::unique_ptr<KyFakeNetPlayer> remotes[3] = {std::make_unique<KyFakeNetPlayer>(&unused, 10, false, false),
                                                   std::make_unique<KyFakeNetPlayer>(&unused, 11, false, false),
                                                   std::make_unique<KyFakeNetPlayer>(&unused, 12, false, false)};
    KyGameUserManager users;
    KyFakeNet net;
    std::unique_ptr<Manager> session;
};

// Supplies the constructor with a single argument that TickBenchHost calls through make_unique;
// the second argument of the game manager is null here.
struct GameTickManager : KyGameSessionManager
{
    explicit GameTickManager(KyGameUserManagerBase* users) : KyGameSessionManager(users, nullptr) {}
};

void BM_BaseSessionTickReference(benchmark::State& state)
{
    TickBenchHost<KyGameSessionManagerBase> host;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        host.session->Update(1.0f / 60.0f);
        // Without this the list could grow with the number of passes. Clearing keeps the capacity,
        // and both tick benchmarks pay for it equally.
        host.unused.clear();
    }
    KyBenchRatio::RecordReference("base tick", state, clock);
}
BENCHMARK(BM_BaseSessionTickReference);

void BM_GameSessionTick(benchmark::State& state)
{
    TickBenchHost<GameTickManager> host;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        host.session->Update(1.0f / 60.0f);
        host.unused.clear();
    }
    KyBenchRatio::ReportRatio("base tick", state, clock);
}
BENCHMARK(BM_GameSessionTick);
}  // namespace
