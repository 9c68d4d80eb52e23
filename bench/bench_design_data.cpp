// Lookups that gameplay makes per hit and per stat change: a stat's metadata
// by hash (sorted vector, binary search) beside a std::map of the same
// entries, a status effect template copied out by name, a gun definition found
// by id (beside a map keyed by the id text) and copied out as a shot copies it,
// and the push of an explosion on one target.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyWeaponRecords.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Sets the number of hashes made, of entries in both stat containers and of lookups before the
// keys repeat, so the two stat rows compare equal sizes.
constexpr int kStatCount = 200;

// Element i is the hash of "deltastat" followed by i. BM_StatMetadataBinarySearch pairs names with
// hashes by that index, so the order must stay as generated.
std::vector<uint32_t> StatHashes()
{
    std::vector<uint32_t> hashes;
    for (int i = 0; i < kStatCount; ++i)
        hashes.push_back(KyHash::Compute(("deltastat" + std::to_string(i)).c_str()));
    return hashes;
}

void BM_StatMetadataBinarySearch(benchmark::State& state)
{
    KyStatModifierDataManager manager;
    const std::vector<uint32_t> hashes = StatHashes();
    for (int i = 0; i < kStatCount; ++i)
    {
        KyStatModifierMetadata metadata;
        metadata.statName = ("deltastat" + std::to_string(i)).c_str();
        metadata.statHash = hashes[size_t(i)];
        manager.AddStatModifierMetadata(metadata);
    }
    // Keys are asked for in the order they were added, and each was added above, so no miss is
    // timed. After index 199, (199 + 1) % 200 returns to 0.
    size_t next = 0;
    for (auto _ : state)
    {
        const KyStatModifierMetadata* found = manager.FindStatModifierMetadata(hashes[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) % hashes.size();
    }
}
BENCHMARK(BM_StatMetadataBinarySearch);

// Reference: the same entries in an ordered map.
void BM_StatMetadataStdMap(benchmark::State& state)
{
    std::map<uint32_t, KyStatModifierMetadata> map;
    const std::vector<uint32_t> hashes = StatHashes();
    // Only the hash is filled in; the lookup compares keys alone, so the other fields can keep
    // their defaults.
    for (uint32_t hash : hashes)
        map[hash].statHash = hash;
    size_t next = 0;
    for (auto _ : state)
    {
        auto it = map.find(hashes[next]);
        benchmark::DoNotOptimize(it);
        next = (next + 1) % hashes.size();
    }
}
BENCHMARK(BM_StatMetadataStdMap);

void BM_StatusEffectFindTemplateCopy(benchmark::State& state)
{
    KyStatusEffectLibrary library;
    for (int i = 0; i < 40; ++i)
    {
        KyStatusEffectTemplate effect;
        effect.name = ("status" + std::to_string(i)).c_str();
        effect.duration = 1.0f;
        effect.modifiers.resize(2);
        library.AddTemplate(effect);
    }
    int next = 0;
    // Built before the timed loop, so making the strings costs the row nothing. The numbers must
    // stay below 40 for the names to match a template added above.
    const std::string names[4] = {"status3", "status17", "status29", "status38"};
    for (auto _ : state)
    {
        // Declared inside the loop, so each pass also times constructing and destroying the
        // template, and no storage carries over from the last copy.
        KyStatusEffectTemplate copy;
        benchmark::DoNotOptimize(library.FindTemplate(names[next].c_str(), copy));
        benchmark::DoNotOptimize(copy);
        // The mask wraps only because there are four names, a power of two: 3 + 1 = 4, and 4 & 3 =
        // 0.
        next = (next + 1) & 3;
    }
}
BENCHMARK(BM_StatusEffectFindTemplateCopy);

// Shared by both gun rows so that they look up the same ids in the same order; each number is
// below the 32 guns added.
const std::string kGunIds[4] = {"gun3", "gun11", "gun19", "gun27"};

void BM_ArmoryFindGun(benchmark::State& state)
{
    KyArmoryLibrary library;
    for (int i = 0; i < 32; ++i)
    {
        KyGunData gun;
        gun.id = ("gun" + std::to_string(i)).c_str();
        library.AddGunData(gun);
    }
    int next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(library.FindGun(kGunIds[next].c_str()));
        next = (next + 1) & 3;
    }
}
BENCHMARK(BM_ArmoryFindGun);

void BM_StringMapFindGun(benchmark::State& state)
{
    std::map<std::string, KyGunData> library;
    for (int i = 0; i < 32; ++i)
        library.emplace("gun" + std::to_string(i), KyGunData());
    int next = 0;
    for (auto _ : state)
    {
        // The key is already a std::string, so no temporary is built per lookup.
        benchmark::DoNotOptimize(library.find(kGunIds[next]));
        next = (next + 1) & 3;
    }
}
BENCHMARK(BM_StringMapFindGun);

void BM_ProjectileDefinitionCopy(benchmark::State& state)
{
    KyGunData gun;
    // Gives the copied definition a filled container, so its elements are copied on each pass too.
    gun.basicProjectile.impactassets.resize(3);
    for (auto _ : state)
    {
        KyProjectileData copy = gun.basicProjectile;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ProjectileDefinitionCopy);

void BM_ExplodePushCompute(benchmark::State& state)
{
    KyExplodePushData push;
    push.range = 10.0f;
    push.rangemaxpower = 2.0f;
    push.minpower = 5.0f;
    push.maxpower = 15.0f;
    push.mingroundangle = 30.0f;
    float x = 0.5f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(push.ComputePush({x, 0.25f}, {0.0f, 0.0f}, true));
        // The test comes before the step, so x runs 0.5, 1.25 and on to 11.75 and 12.5, then
        // restarts: 17 values. Those from 10.25 up lie beyond the range of 10, so both near and
        // out-of-range targets are timed.
        x = x > 12.0f ? 0.5f : x + 0.75f;
    }
}
BENCHMARK(BM_ExplodePushCompute);
}  // namespace
