// Handle resolution through the reference tables: every drawn entity, mesh and
// movie clip resolves its handles each frame.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/KyVxaMesh.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyTexture.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
constexpr uint32_t kHandles = 1024;

std::vector<KyVxaMeshHandle> FillMeshes()
{
    KyVxaReferenceTable::GetInstance()->SetCapacity(16384);
    std::vector<KyVxaMeshHandle> handles(kHandles);
    for (KyVxaMeshHandle& handle : handles)
        KyVxaReferenceTable::GetInstance()->Add(new KyVxaMesh(), handle);
    return handles;
}

std::vector<std::string> TextureNames()
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 96; ++i)
        names.push_back("textures\\characters\\hero\\hero_idle_" + std::to_string(i) + ".png");
    return names;
}

void BM_VxaMeshHandleGet(benchmark::State& state)
{
    const std::vector<KyVxaMeshHandle> handles = FillMeshes();
    for (auto _ : state)
        for (const KyVxaMeshHandle& handle : handles)
            benchmark::DoNotOptimize(handle.Get());
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyVxaReferenceTable::DestroyInstance();
}
BENCHMARK(BM_VxaMeshHandleGet);

// The table's Get hands out a counted reference: two atomic changes more per lookup.
void BM_VxaTableGetCounted(benchmark::State& state)
{
    const std::vector<KyVxaMeshHandle> handles = FillMeshes();
    KyVxaReferenceTable* table = KyVxaReferenceTable::GetInstance();
    for (auto _ : state)
        for (const KyVxaMeshHandle& handle : handles)
            benchmark::DoNotOptimize(table->Get(handle));
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyVxaReferenceTable::DestroyInstance();
}
BENCHMARK(BM_VxaTableGetCounted);

void BM_TextureHandleGet(benchmark::State& state)
{
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    table->SetCapacity(128);
    std::vector<KyTextureHandle> handles;
    for (const std::string& name : TextureNames())
    {
        handles.emplace_back();
        table->Register(name.c_str(), new KyTexture(name.c_str()), handles.back());
    }
    for (auto _ : state)
        for (const KyTextureHandle& handle : handles)
            benchmark::DoNotOptimize(handle.Get());
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    KyTextureReferenceTable::DestroyInstance();
}
BENCHMARK(BM_TextureHandleGet);

// The loaders ask whether a texture is loaded before loading it; a table three
// quarters full makes the probe chains long.
void BM_TextureContains(benchmark::State& state)
{
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    table->SetCapacity(128);
    const std::vector<std::string> names = TextureNames();
    for (const std::string& name : names)
    {
        KyTextureHandle handle;
        table->Register(name.c_str(), new KyTexture(name.c_str()), handle);
    }
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(table->Contains(name.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
    KyTextureReferenceTable::DestroyInstance();
}
BENCHMARK(BM_TextureContains);

// The game resolves its clips' handles many times a tick (equipment displays,
// hurt flashes, the HUD): through the view of the slots, without the lock,
// against the same lookups under the table's lock. The game's loader threads
// live while it plays, so a thread is kept waiting meanwhile: the lock takes
// its atomic path, as in the game, not the one of a process with one thread.
template <bool kLocked>
void MovieClipTableResolve(benchmark::State& state)
{
    KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::GetInstance();
    table->SetCapacity(16384);
    std::vector<KyMovieClipHandle> handles(kHandles);
    for (KyMovieClipHandle& handle : handles)
        table->Add(new KyMovieClipObject(), handle);
    std::mutex parked;
    std::condition_variable wake;
    bool done = false;
    std::thread loader([&] {
        std::unique_lock<std::mutex> lock(parked);
        wake.wait(lock, [&] { return done; });
    });
    for (auto _ : state)
        for (const KyMovieClipHandle& handle : handles)
            benchmark::DoNotOptimize(kLocked ? table->ResolveLocked(handle.GetId()) : table->Resolve(handle.GetId()));
    state.SetItemsProcessed(state.iterations() * int64_t(handles.size()));
    {
        std::lock_guard<std::mutex> lock(parked);
        done = true;
    }
    wake.notify_one();
    loader.join();
    KyInstanceMovieClipReferenceTable::DestroyInstance();
}
void BM_MovieClipTableResolve(benchmark::State& state) { MovieClipTableResolve<false>(state); }
void BM_MovieClipTableResolveLocked(benchmark::State& state) { MovieClipTableResolve<true>(state); }
BENCHMARK(BM_MovieClipTableResolve);
BENCHMARK(BM_MovieClipTableResolveLocked);

// Clip instances come and go with entities: add and release at the game's capacity.
void BM_InstanceMovieClipAddRelease(benchmark::State& state)
{
    KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::GetInstance();
    table->SetCapacity(100000);
    std::vector<KyMovieClipHandle> live(4096);
    for (KyMovieClipHandle& handle : live)
        table->Add(new KyMovieClipObject(), handle);
    size_t next = 0;
    for (auto _ : state)
    {
        KyMovieClipHandle& handle = live[next];
        handle.Release();
        table->Add(new KyMovieClipObject(), handle);
        benchmark::DoNotOptimize(handle.Get());
        next = (next + 1) % live.size();
    }
    state.SetItemsProcessed(state.iterations());
    KyInstanceMovieClipReferenceTable::DestroyInstance();
}
BENCHMARK(BM_InstanceMovieClipAddRelease);
} // namespace
