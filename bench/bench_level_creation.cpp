// Level creation: generating a plane of 200 slots from 100 chunks, beside 200
// plain weighted draws from the same generator; and building one chunk of 10
// prefab instances of 20 entities each with every entity overridden (the XML
// merge), beside the same chunk without overrides.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyLevelChunkCreator.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabSerializer.h"
#include "game/level/KyLevelSectionData.h"
#include "tests/game/level/KyLevelEntityTreeSupport.h"

#include <tinyxml2.h>

namespace
{
// Measures the two halves of level creation: choosing chunks for a plane, and turning one chunk
// into entities. BenchMapLibrary holds an in-memory library for the first, timed against plain
// weighted draws. BenchChunkFiles writes XML to a temporary folder, loads it through the real
// resource path and builds the same chunk with or without overrides. Each reference is registered
// before the benchmark that reports against its name, "draws" or "plain", as Google Benchmark runs
// them in registration order.
constexpr uint32_t kBenchChunks = 100;
constexpr uint32_t kBenchSlots = 200;
constexpr int kBenchPrefabs = 10;
constexpr int kBenchEntities = 20;

// Chunks vary in width and weight so that the choice isn't uniform: chunk 9 is 10 + 2 = 12 wide
// with weight scale 0.5 + 4 = 4.5. The instance limits add up to 400, twice the 200 slots. Set and
// plane refer to their parts by name, so "city" must match in both.
struct BenchMapLibrary
{
    BenchMapLibrary()
    {
        KyLevelChunkSet set;
        set.name = "city";
        for (uint32_t i = 0; i < kBenchChunks; ++i)
        {
            KyLevelChunkMetadata chunk;
            chunk.name.Format("chunk%u", i);
            chunk.max = Math::KyVector2(10.0f + float(i % 7), 5.0f);
            chunk.maxInstances = 4;
            chunk.weightScale = 0.5f + float(i % 5);
            library.AddChunkMetadata(chunk);
            set.chunkNames.push_back(chunk.name);
        }
        library.AddChunkSet(set);
        plane.chunkSets.emplace_back("city");
        plane.mapWidth = kBenchSlots;
    }
    KyLevelLibrary library;
    KyLevelPlaneData plane;
};

void BM_WeightedDrawsReference(benchmark::State& state)
{
    std::vector<uint32_t> weights(kBenchChunks, 1000);
    KyRandNumGenerator<KyRandomSeed> generator;
    std::vector<uint32_t> slots(kBenchSlots);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Reseeding inside the loop makes each iteration repeat the same 200 draws. The weights
        // are all equal, so this is the cost of drawing alone, without any of the map's rules.
        generator.Reseed(7);
        for (uint32_t& slot : slots)
            slot = uint32_t(generator.RandWeightedIndex(weights.data(), int32_t(weights.size())));
        benchmark::DoNotOptimize(slots.data());
    }
    KyBenchRatio::RecordReference("draws", state, clock);
}
BENCHMARK(BM_WeightedDrawsReference);

void BM_LevelMapCreate(benchmark::State& state)
{
    BenchMapLibrary bench;
    const std::vector<KyLevelSelectionValue> values;
    KyLevelMap map;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Set before each Create, so that every iteration starts from the same seed whatever the
        // previous one did.
        bench.plane.seed = 7;
        map.Create(&bench.library, bench.plane, values);
        benchmark::DoNotOptimize(map.GetCells().data());
    }
    KyBenchRatio::ReportRatio("draws", state, clock);
}
BENCHMARK(BM_LevelMapCreate);

// A chunk file and a prefab file in a folder of their own, read once.
struct BenchChunkFiles
{
    BenchChunkFiles()
    {
        // The process id in the name keeps benchmark processes running side by side out of each
        // other's files.
        folder = std::filesystem::temp_directory_path() / ("ky_bench_level_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "design" / "level");
        std::string prefabs = "<levelprefabs>";
        for (int p = 0; p < kBenchPrefabs; ++p)
        {
            prefabs += "<levelprefab><id>p" + std::to_string(p) + "</id><entities>";
            for (int e = 1; e <= kBenchEntities; ++e)
                prefabs += "<entity serial=\"" + std::to_string(e) +
                           "\"><enemyspawn serial=\"1\"><weight>1</weight><box><x>1</x><y>2</y></box><list>"
                           "<item serial=\"1\"><v>1</v></item><item serial=\"2\"><v>2</v></item></list></enemyspawn>"
                           "<entityproperties><zoffset>1</zoffset></entityproperties></entity>";
            prefabs += "</entities></levelprefab>";
        }
        prefabs += "</levelprefabs>";
        Write("prefabs.xml", prefabs);
        // The override names the same entity serials, 1 to 20, but carries only part of each: a
        // new weight, the box's y, item 2, and an item with serial -1, which no prefab item has.
        // The box's x, item 1 and the entity properties are left out, so the merge has to match
        // elements by serial and not just replace them.
        std::string override = "<entities>";
        for (int e = 1; e <= kBenchEntities; ++e)
            override += "<entity serial=\"" + std::to_string(e) +
                        "\"><enemyspawn serial=\"1\"><weight>3</weight><box><y>4</y></box><list><item serial=\"2\">"
                        "<v>5</v></item><item serial=\"-1\"><v>6</v></item></list></enemyspawn></entity>";
        override += "</entities>";
        // Both files hold the same ten prefab instances; they differ only in the override id and
        // its data. All ten instances share the one override "o", so 10 x 20 = 200 entities are
        // merged in merged.xml.
        for (const bool withOverrides : {false, true})
        {
            std::string chunks = "<levelchunks><levelchunk name=\"c\"><min><x>0</x><y>0</y></min><max><x>100</x>"
                                 "<y>10</y></max><objects>";
            for (int p = 0; p < kBenchPrefabs; ++p)
                chunks += "<prefab><id>p" + std::to_string(p) + "</id>" +
                          (withOverrides ? "<entityoverrideid>o</entityoverrideid>" : "") + "</prefab>";
            chunks += "</objects>";
            if (withOverrides)
                chunks += "<entityoverridedata><entityoverride id=\"o\">" + override + "</entityoverride>"
                          "</entityoverridedata>";
            chunks += "</levelchunk></levelchunks>";
            Write(withOverrides ? "merged.xml" : "plain.xml", chunks);
        }
        const std::string path = folder.generic_string() + "/";
        // The scan comes after the last Write, so that all three files are on disk when the folder
        // is read. The prefab file is loaded last, once the entity table and component types are
        // set up.
        resources.ScanForResources(path.c_str(), path.c_str(), 0);
        KyEntityMgr::GetInstance()->InitializeEntityTable(2048);
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelEntities", 1, 4990);
        KyGameComponentUtils::RegisterComponentTypes();
        std::vector<KyStringFixed<64>> files = {KyStringFixed<64>("prefabs.xml")};
        prefabSerializer.LoadPrefabFilesBlocking(&resources, files);
    }
    ~BenchChunkFiles()
    {
        // Cleared by hand because the member's own destructor would run only after the component
        // types and the entity manager are gone.
        prefabSerializer.Clear();
        KyGameComponentUtils::UnregisterComponentTypes();
        KyEntityMgr::DestroyInstance();
        std::filesystem::remove_all(folder);
    }
    void Write(const char* name, const std::string& text) const
    {
        // Binary mode keeps the text byte for byte. The folders must already exist, since fopen
        // doesn't create them.
        FILE* file = std::fopen((folder / "design" / "level" / name).c_str(), "wb");
        if (file == nullptr)
            return;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // Each iteration covers a chunk's whole life, creation and destruction alike, so a ratio
    // between the two files compares both together. Each chunk file holds a single chunk, hence
    // chunks[0].
    void Run(benchmark::State& state, const char* file)
    {
        std::vector<KyLevelChunkData> chunks;
        KyLevelChunkSerializer::Load(&resources, file, chunks);
        KyLevelChunkCreator creator(&resources, KyEntityMgr::GetInstance(), &library, &prefabSerializer, nullptr, {},
                                    KyColorTransform());
        for (auto _ : state)
        {
            uint32_t index = 1;
            KySmartPointer<KyEntity> root(creator.CreateChunkEntity(chunks[0], 0.0f, 0.0f, index));
            benchmark::DoNotOptimize(root.Get());
            // The tree is taken down in every iteration because the table was set up for 2048
            // entities: at 200 prefab entities a chunk, the eleventh chunk would no longer fit.
            KyLevelCreationTest::DestroyTree(root.Get());
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
        }
    }

    std::filesystem::path folder;
    KyResourceManager resources;
    KyLevelLibrary library;
    KyLevelPrefabSerializer prefabSerializer;
};

void BM_ChunkWithoutOverridesReference(benchmark::State& state)
{
    // Google Benchmark may call the function several times while it settles on an iteration count;
    // each call writes, loads and removes its files anew.
    BenchChunkFiles bench;
    KyBenchRatio::LoopClock clock;
    bench.Run(state, "plain.xml");
    KyBenchRatio::RecordReference("plain", state, clock);
}
BENCHMARK(BM_ChunkWithoutOverridesReference);

void BM_ChunkWithMergedOverrides(benchmark::State& state)
{
    BenchChunkFiles bench;
    KyBenchRatio::LoopClock clock;
    bench.Run(state, "merged.xml");
    KyBenchRatio::ReportRatio("plain", state, clock);
}
BENCHMARK(BM_ChunkWithMergedOverrides);
}  // namespace
