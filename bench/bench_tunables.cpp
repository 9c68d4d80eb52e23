// Reading an entity's design values: KyTunableUtils::GetScalar on a table of
// 100 scalars (hash, binary search), beside a linear scan that compares the
// names as text, the lookup it stands in for.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <strings.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/components/KyTunableUtils.h"
#include "game/components/KyTunableVariablesComponent.h"

namespace
{
struct Scene
{
    // Builds one entity whose component holds Value0 to Value99, each with its own number as its
    // value, parsed from XML text assembled here.
    Scene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        std::string xml = "<tunablevars>";
        for (int i = 0; i < 100; ++i)
            xml += "<Value" + std::to_string(i) + ">" + std::to_string(i) + "</Value" + std::to_string(i) + ">";
        xml += "</tunablevars>";
        tinyxml2::XMLDocument doc;
        doc.Parse(xml.c_str());
        auto* component = new KyTunableVariablesComponent();
        component->ReadXml(doc.RootElement());
        entity = new KyEntity();
        entity->AddComponent(component);
        // Borrowed from the component, so it must not be used once the component is gone.
        table = &component->GetTable();
        // Since 37 and 100 share no factor, this visits each name once in a scattered order:
        // value0, value37, value74, value11. The names start in lower case while the XML has
        // "Value", so a text match must ignore case.
        for (int i = 0; i < 100; ++i)
            std::snprintf(names[i], sizeof(names[i]), "value%d", (i * 37) % 100);
    }
    ~Scene() { KyEntityMgr::DestroyInstance(); }

    KyEntity* entity = nullptr;
    const KyTunableVarTable* table = nullptr;
    char names[100][16];
};

void BM_TunableGetScalar(benchmark::State& state)
{
    Scene scene;
    uint32_t hashes[100];
    // Hashed ahead of the loop, so the timing covers the lookup and not the hashing of names.
    for (int i = 0; i < 100; ++i)
        hashes[i] = KyHash::Compute(scene.names[i]);
    const KyEntityHandle handle = scene.entity->GetHandle();
    int i = 0;
    for (auto _ : state)
    {
        float value = 0.0f;
        // Both the return value and the output are kept alive, or the compiler could drop work
        // whose result is unused.
        benchmark::DoNotOptimize(KyTunableUtils::GetScalar(handle, hashes[i], 0.0f, value));
        benchmark::DoNotOptimize(value);
        i = (i + 1) % 100;
    }
}
BENCHMARK(BM_TunableGetScalar);

// Reference: the same lookups by a case-blind scan of the names.
void BM_TunableLinearNameScan(benchmark::State& state)
{
    Scene scene;
    int i = 0;
    for (auto _ : state)
    {
        float value = 0.0f;
        // Stops at the first match. With each of 100 names asked for equally often, a lookup
        // averages 50.5 comparisons.
        for (const KyTunableVarScalar& entry : scene.table->scalars)
            if (strcasecmp(entry.name.CStr(), scene.names[i]) == 0)
            {
                value = entry.value;
                break;
            }
        benchmark::DoNotOptimize(value);
        i = (i + 1) % 100;
    }
}
BENCHMARK(BM_TunableLinearNameScan);
}  // namespace
