// The per-frame step of attached visual effects: 200 entities whose active
// visual containers each hold an attached visual, counted down by "PostTick",
// beside the same countdown over a plain array of timers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyLayerManager.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace
{
constexpr int kEntities = 200;

struct Scene
{
    Scene()
    {
        // One slot for each of the 200 entities and 16 to spare.
        KyEntityMgr::GetInstance()->InitializeEntityTable(kEntities + 16);
        layers.CreateLayers(4);
        particles = std::make_unique<KyParticleManager>(&layers);
        particles->AddEffectTemplate("glow", new KyParticleEffectTemplate());
        for (int i = 0; i < kEntities; ++i)
        {
            auto* entity = new KyEntity();
            auto* emitter = new KyParticleEmitterComponent();
            // The emitter gets a raw pointer, so the Scene must keep the particle manager alive as
            // long as emitters may use it.
            emitter->SetParticleManager(particles.get());
            entity->AddComponent(emitter);
            auto* container = new KyActiveVisualContainerComponent();
            entity->AddComponent(container);
            // Both components are added before this call, so it finds the entity complete.
            entity->InitializeComponents();
            containers.push_back(container);
        }
    }
    ~Scene()
    {
        // The entity manager goes before the particle manager the emitters point to. The layers, a
        // member, are destroyed after this body and so outlive the particle manager built on them.
        KyEntityMgr::DestroyInstance();
        particles.reset();
    }
    KyLayerManager layers;
    std::unique_ptr<KyParticleManager> particles;
    std::vector<KyActiveVisualContainerComponent*> containers;
};

void BM_VisualContainersPostTick(benchmark::State& state)
{
    Scene scene;
    // Built once outside the loop, so an iteration times the sending alone, to all 200 entities.
    KyEntityMessage tick{KyHash("PostTick")};
    tick.SetArgument(0.0f);  // no countdown reaches its end
    tick.SetResult(false);
    for (auto _ : state)
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
}
BENCHMARK(BM_VisualContainersPostTick);

void BM_PlainTimerArray(benchmark::State& state)
{
    // Read this time beside the one above, as no ratio is computed. Subtracting zero matches the
    // message's zero step and leaves each timer at 2.0, so all iterations do the same work.
    std::vector<float> timers(kEntities, 2.0f);
    for (auto _ : state)
    {
        for (float& t : timers)
            t -= 0.0f;
        benchmark::DoNotOptimize(timers.data());
    }
}
BENCHMARK(BM_PlainTimerArray);
}  // namespace
