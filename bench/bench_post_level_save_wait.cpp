// The results screen's entry waits for the profile saves in progress: four
// seated players whose profiles all changed in the level, flushed and waited
// for as the entry does (the saves written through the profile manager's
// writer thread into a storage that completes each at once), beside the
// reference: the same four profiles written to text straight.
#include <benchmark/benchmark.h>

#include "bench/KyBenchRatio.h"
#include "game/online/KyGameplayQueries.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
class SaveWaitQueries : public KyGameplayQueries
{
public:
    uint32_t GetPlayMode() const override { return 0; }
};

// Four seated players with loaded profiles and the monitor over them.
struct SaveWaitScene
{
    SaveWaitScene()
        : manager(&seats.m_users, &preferences, &storage, &clock),
          monitor(&seats.m_users, &manager, &preferences, &clock, &queries, &storage)
    {
        storage.m_serveOnUpdate = true;
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            manager.RequestLoadProfile(slot);
            for (int i = 0; i < 1000 && (manager.IsBusy() || !storage.m_queue.empty()); ++i)
            {
                manager.Update(0.016f);
                storage.Serve();
            }
        }
    }
    // Every profile changed in the level's last tick.
    void Dirty()
    {
        ++clock.m_ticks;
        for (KyGameUserProfile* profile : seats.m_profiles)
            profile->SetDirty(true);
        ++clock.m_ticks;
    }

    KyProfileTestClock clock;
    KyProfileTestUsers seats{4, &clock};
    KyProfileFakeStorage storage;
    KyGamePreferencesManager preferences;
    SaveWaitQueries queries;
    KyGameUserProfileManager manager;
    KyGameUserProfileMonitor monitor;
};

// Reference: the four profiles written to text.
void BM_FourProfilesWrittenStraight(benchmark::State& state)
{
    SaveWaitScene scene;
    KyStringFixed<0> out;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyGameUserProfile* profile : scene.seats.m_profiles)
        {
            KyGameUserProfile::SaveToString(out, profile, 0, KyGameUserProfileXMLHandler::kSaveKeepTimes);
            benchmark::DoNotOptimize(out.CStr());
        }
    KyBenchRatio::RecordReference("save wait", state, clock);
}
BENCHMARK(BM_FourProfilesWrittenStraight);

// The entry's wait: flush, then wait until no save is pending.
void BM_ResultsEntryWaitsForFourDirtyProfiles(benchmark::State& state)
{
    SaveWaitScene scene;
    scene.monitor.SetAutoSaveEnabled(true);
    const size_t before = scene.storage.m_log.size();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        scene.Dirty();
        scene.monitor.RequestFlush();
        scene.monitor.WaitForSaves();
    }
    if (scene.monitor.HasPendingSaves())
    {
        state.SkipWithError("saves still pending after the wait");
        return;
    }
    state.counters["saves"] = double(scene.storage.m_log.size() - before) / double(state.iterations());
    KyBenchRatio::ReportRatio("save wait", state, clock);
}
BENCHMARK(BM_ResultsEntryWaitsForFourDirtyProfiles)->Unit(benchmark::kMillisecond);
}  // namespace
