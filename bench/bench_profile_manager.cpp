// Saving and loading a full profile through the profile manager (the queues,
// the write thread, the completion records) over storage held in memory,
// beside the bare XML write and read of the same profile: what the
// machinery adds to the text itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bench/KyBenchRatio.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"

namespace
{
// Serves each request at once on the calling thread.
class ManagerBenchStorage : public KyStorageManager
{
public:
    int32_t RequestLoad(void* context, const char* path, KyStorageLocation, const KyStorageLoadOptions*,
                        KyStorageLoadCallbacks callbacks) override
    {
        // The result lives on the stack and its buffer is freed right after the callbacks return,
        // so a callback has to copy or parse the data before it returns.
        KyStorageLoadResult result;
        result.m_context = context;
        auto file = m_files.find(path);
        // A missing file still reaches the callbacks, with the not-found status and no data set
        // here. The fixture's first load takes this path.
        result.m_status = file != m_files.end() ? kStorageStatusDone : kStorageStatusNotFound;
        if (file != m_files.end())
        {
            // The terminating zero is counted: a file of 99 characters is handed over as 100
            // bytes. BM_ProfileManagerBareRead passes the same length, so both reads get equal
            // input.
            result.m_size = int32_t(file->second.size() + 1);
            result.m_data = new uint8_t[file->second.size() + 1];
            std::memcpy(result.m_data, file->second.c_str(), file->second.size() + 1);
        }
        callbacks.Invoke(&result);
        FreeLoadResult(&result);
        return 0;
    }
    int32_t RequestSave(void* context, const void* data, int32_t size, const char* path, KyStorageLocation,
                        const KyStorageSaveOptions*, KyStorageSaveCallbacks callbacks) override
    {
        // The bytes are copied before the callbacks run, and a later save to the same path
        // replaces the text, so repeated saves do not grow the map.
        m_files[path].assign(static_cast<const char*>(data), size_t(size));
        KyStorageResult result;
        result.m_context = context;
        result.m_status = kStorageStatusDone;
        callbacks.Invoke(&result);
        return 0;
    }
    // Deleting and listing return -1 and invoke no callback, so nothing may wait for their
    // completion.
    int32_t RequestDelete(void*, const char*, KyStorageLocation, const KyStorageDeleteOptions*,
                          KyStorageDeleteCallbacks) override
    {
        return -1;
    }
    int32_t RequestList(void*, const char*, KyStorageLocation, KyStorageListCallbacks) override { return -1; }
    void FreeLoadResult(KyStorageLoadResult* result) override
    {
        // Clearing the pointer makes a second call harmless, since deleting null does nothing.
        delete[] result->m_data;
        result->m_data = nullptr;
        result->m_size = 0;
    }
    int32_t GetState() override { return 0; }
    KyStringFixed<0> GetFullPath(const char* path, KyStorageLocation) override { return KyStringFixed<0>(path); }

    std::map<std::string, std::string> m_files;
};

// One user in slot 0 with a filled profile, wired to the manager and the in-memory storage.
struct ManagerBenchFixture
{
    ManagerBenchFixture() : manager(&users, nullptr, &storage)
    {
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        KyGameUser* user = users.GetLocalGameUserIncludingOnHold(0);
        user->SetPlatformUser(&platformUser);
        profile.SetValid(true);
        user->m_profile = &profile;
        // The first load finds no file and gives the user a new profile,
        // which is then filled.
        manager.RequestLoadProfile(0);
        // The load must have ended before the filling starts, or its new profile would arrive on
        // top of the items added below.
        Settle();
        KyInventory& inventory = profile.GetInventory();
        for (uint32_t i = 0; i < 300; ++i)
        {
            KyInventoryItem item;
            // Even numbers become guns and odd ones palettes: item0 is a gun, item1 a palette, 150
            // of each in all.
            item.InitGun(i % 2 == 0 ? KyInventoryItem::kGun : KyInventoryItem::kPalette, ("item" + std::to_string(i)).c_str());
            item.SetUniqueId(int32_t(inventory.NextItemId()));
            i % 2 == 0 ? inventory.AddGun(item) : inventory.AddPalette(item);
        }
        for (uint32_t i = 0; i < 40; ++i)
        {
            profile.SetStoryProgressItem(("story" + std::to_string(i)).c_str(), "done");
            // The last pass writes 117 at index 39, so the loop's bound must stay within this
            // array.
            profile.m_lifetimeStats.killsByEnemyGroup[i] = i * 3;
            profile.GetNodeMapInfo().AddActiveMissionBoost(i);
        }
    }
    ~ManagerBenchFixture()
    {
        // The profile and platform user are members here and are destroyed before the user
        // manager, so the user lets go of both first.
        KyGameUser* user = users.GetLocalGameUserIncludingOnHold(0);
        user->m_profile = nullptr;
        user->SetPlatformUser(nullptr);
        users.ReleaseUsers();
    }
    // Updates until the slot is idle again (the write thread answers on its own).
    void Settle()
    {
        // Updating before the first test gives a request just made one pass even if the manager is
        // not busy yet. There is no limit on passes: the loop ends because the storage completes
        // each load and save inside the call.
        do
        {
            manager.Update(0.016f);
            if (manager.GetProfileState(0) == 2)
                std::this_thread::yield();
        } while (manager.IsBusy());
    }

    // The manager is declared last because it takes the addresses of the users and the storage; it
    // is built after them and destroyed before them.
    KyGameUserManager users;
    PlatformUser platformUser;
    KyGameUserProfile profile;
    ManagerBenchStorage storage;
    KyGameUserProfileManager manager;
};

// Built on the first call and shared by the four benchmarks, so each starts from the state the
// previous one left. They call it ahead of their clock, which keeps the filling out of the timing.
ManagerBenchFixture& ManagerBenchData()
{
    static ManagerBenchFixture s_fixture;
    return s_fixture;
}

// Reference: the profile printed as XML, no manager.
void BM_ProfileManagerBareWrite(benchmark::State& state)
{
    KyGameUserProfile& profile = ManagerBenchData().profile;
    KyStringFixed<0> out;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameUserProfile::SaveToString(out, &profile, 0, 0);
        benchmark::DoNotOptimize(out.CStr());
    }
    KyBenchRatio::RecordReference("write", state, clock);
}
BENCHMARK(BM_ProfileManagerBareWrite);

void BM_ProfileManagerSave(benchmark::State& state)
{
    ManagerBenchFixture& data = ManagerBenchData();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        data.manager.RequestSaveProfile(0, true);
        // Settling in each iteration times one whole save, from the request to the idle manager,
        // and keeps requests from piling up.
        data.Settle();
    }
    KyBenchRatio::ReportRatio("write", state, clock);
    // Indexing the map creates an empty entry for an unknown path, so a count of 0 means nothing
    // was saved under this name.
    state.counters["bytes"] = double(data.storage.m_files["vykb_save/user1.dat"].size());
}
BENCHMARK(BM_ProfileManagerSave);

// Reference: the saved text read into a profile, no manager.
void BM_ProfileManagerBareRead(benchmark::State& state)
{
    ManagerBenchFixture& data = ManagerBenchData();
    // Saving here puts the text in storage even when this benchmark runs alone.
    data.manager.RequestSaveProfile(0, true);
    data.Settle();
    const std::string text = data.storage.m_files["vykb_save/user1.dat"];
    // Reading into a local profile leaves the shared one untouched.
    KyGameUserProfile profile;
    uint32_t result[2];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KyGameUserProfile::LoadFromBuffer(text.c_str(), int32_t(text.size() + 1), &profile, result));
    KyBenchRatio::RecordReference("read", state, clock);
}
BENCHMARK(BM_ProfileManagerBareRead);

void BM_ProfileManagerLoad(benchmark::State& state)
{
    // No save is requested here: the file comes from the benchmarks registered earlier, and the
    // guns counter shows what the last load brought back.
    ManagerBenchFixture& data = ManagerBenchData();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        data.manager.RequestLoadProfile(0);
        data.Settle();
    }
    KyBenchRatio::ReportRatio("read", state, clock);
    state.counters["guns"] = double(data.profile.GetInventory().GetGunCount());
}
BENCHMARK(BM_ProfileManagerLoad);
}  // namespace
