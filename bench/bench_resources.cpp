// The resource manager's hot paths: name hashing and lookup of a standardised
// name among many registered resources, and loading a small resource from a
// loose file and from compressed and enciphered package entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"
#include "tools/KyPakWriter.h"

namespace
{
constexpr int kLooseFiles = 2000;
constexpr int kPackedEntries = 8000;

// A data folder of 2000 loose files and one package of 8000 entries, scanned
// once and removed at exit.
struct BenchData
{
    BenchData()
    {
        // The "Loading" lines of every load would otherwise dominate.
        KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, false);
        m_root = std::filesystem::temp_directory_path() / ("ky_bench_resources_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "design");
        const std::string payload(4096, 'r');
        for (int i = 0; i < kLooseFiles; ++i)
            std::ofstream(m_root / "design" / ("item" + std::to_string(i) + ".xml")) << payload;
        KyPakWriter writer;
        for (int i = 0; i < kPackedEntries; ++i)
        {
            const uint8_t flags = i % 3 == 0 ? KyPakWriter::kCompress
                                  : i % 3 == 1 ? KyPakWriter::kEncipher
                                               : KyPakWriter::kStorePlain;
            writer.AddText(("packed/entry" + std::to_string(i) + ".xml").c_str(), payload, flags);
        }
        writer.WriteFile((m_root / "content.pak").c_str());
        const std::string folder = m_root.generic_string() + "/";
        m_manager.ScanForResources(folder.c_str(), folder.c_str(), 0);
    }
    ~BenchData()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path m_root;
    KyResourceManager m_manager;
};

BenchData& Data()
{
    static BenchData s_data;
    return s_data;
}

void BM_CalculateResourceNameHash(benchmark::State& state)
{
    const char* name = "design\\global\\levels\\chapter_three\\level_07_boss.xml";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(KyResourceManager::CalculateResourceNameHash(name));
    }
}
BENCHMARK(BM_CalculateResourceNameHash);

void BM_ResourceExists(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    std::vector<KyHash> hashes;
    for (int i = 0; i < 64; ++i)
        hashes.push_back(KyResourceManager::CalculateResourceNameHash(
            ("packed/entry" + std::to_string(i * 97 % kPackedEntries) + ".xml").c_str()));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.ResourceExists(hashes[i]));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_ResourceExists);

// range(0): 0 loose file, 1 compressed entry, 2 enciphered entry, 3 plain entry.
void BM_LoadResource(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    static const char* const kNames[] = {"design/item17.xml", "packed/entry3.xml", "packed/entry4.xml",
                                         "packed/entry5.xml"};
    const char* name = kNames[state.range(0)];
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(name);
    KyResourceBlob blob;
    for (auto _ : state)
    {
        if (!manager.LoadResourceAsText(hash, blob))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(blob.GetData());
    }
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel(name);
}
BENCHMARK(BM_LoadResource)->DenseRange(0, 3);
}  // namespace
