// The objective side's hot paths, each beside the reference it builds on:
// the objective manager's per-frame tick of a running objective beside the
// objective's own tick called directly; drawing a level modifier from a list
// of 100 instances beside one weighted pick over the same weights; and the
// POI tracker's 600 samples over a level of 200 fixtures beside the same 600
// bare Box2D ray casts.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
// The physics manager through the physics tests' support, which already reads it.
#include "tests/engine/physics/KyPhysicsTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "game/data/KyLevelModifierChanceDataManager.h"

namespace
{
// --- The objective manager's tick --------------------------------------------

KyGameObjectiveInstance* MakeBenchObjective(const KyGameObjectiveTemplate& objectiveTemplate,
                                            const KyGameObjectiveDataTypes::KyObjectiveConfig&, float)
{
    // The config and the float are ignored, so the objective is built from its template alone.
    return new KyGameObjectiveInstance(objectiveTemplate);
}

// Brings a manager to the point where its current objective is active and has been allowed to
// tick. Both objective benchmarks use it, so they time the same objective in the same state.
struct ManagerScene
{
    ManagerScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        // The kind is registered under the same hash that the template carries as its typeHash
        // below; the two must stay equal for the manager to find this factory.
        KyGameObjectiveManager::RegisterKind(KyHash::Compute("killenemies"), &MakeBenchObjective);
        manager = std::make_unique<KyGameObjectiveManager>();
        KyObjectiveParams params;
        params.id = "bench";
        params.typeHash = KyHash::Compute("killenemies");
        manager->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
        // Messages go to whoever is subscribed at that moment, so the manager has to exist before
        // this is sent.
        for (const char* name : {"LevelStart"})
        {
            KyEntityMessage message(KyHash::Compute(name));
            KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
        }
        // The hash of "bench" matches the id given to the template above, which must already be in
        // the store.
        manager->CreateObjective(KyHash::Compute("bench"), 0.0f);
        manager->ActivateObjective();
        KyEntityMessage allow(KyHash::Compute("AllowObjectiveToTick"));
        allow.SetArgument<bool>(true);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(allow);
    }
    ~ManagerScene()
    {
        // Reset by hand because members are destroyed after this body, when the kind and the
        // entity manager would already be gone.
        manager.reset();
        KyGameObjectiveManager::UnregisterKind(KyHash::Compute("killenemies"));
        KyEntityMgr::DestroyInstance();
    }
    std::unique_ptr<KyGameObjectiveManager> manager;
};

void BM_ObjectiveTickDirect(benchmark::State& state)
{
    ManagerScene scene;
    KyGameObjectiveInstance* objective = scene.manager->GetCurrentObjective();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The same reset stands in the manager's loop below, so its cost falls on both sides of
        // the ratio.
        objective->ResetStartTimer();
        objective->Tick(0.016f);
        benchmark::DoNotOptimize(objective);
    }
    KyBenchRatio::RecordReference("objective_tick", state, clock);
}
BENCHMARK(BM_ObjectiveTickDirect);

void BM_ObjectiveManagerTick(benchmark::State& state)
{
    ManagerScene scene;
    KyGameObjectiveInstance* objective = scene.manager->GetCurrentObjective();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        objective->ResetStartTimer();
        // Goes through the manager instead of the objective; what this adds to the direct tick is
        // the manager's own per-frame work.
        scene.manager->Tick(0.016f);
        benchmark::DoNotOptimize(objective);
    }
    KyBenchRatio::ReportRatio("objective_tick", state, clock);
}
BENCHMARK(BM_ObjectiveManagerTick);

// --- Level-modifier generation -----------------------------------------------

constexpr int kInstances = 100;

// Holds design data with one "fog" modifier whose single list has 100 weighted instances, plus a
// flat copy of their weights. The bare pick reads the copy and the full generation reads the list,
// so both draw from the same distribution.
struct ModifierScene
{
    ModifierScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        // Publishes a pointer to a member of this scene. The destructor clears it again before the
        // member itself is destroyed.
        KyGameDesignData::SetInstance(&design);
        KyLevelModifierMetadata metadata;
        metadata.statHash = KyHash::Compute("fog");
        metadata.paramType = kLevelModifierParamFloat;
        metadata.amountType = kLevelModifierParamFloat;
        design.GetLevelModifierDataManager()->AddLevelModifierMetadata(metadata);
        KyLevelModifierGenerationData data;
        data.idHash = metadata.statHash;
        KyLevelModifierChanceList list;
        list.nameHash = KyHash::Compute("main");
        for (int i = 0; i < kInstances; ++i)
        {
            KyLevelModifierChanceInstance instance;
            // Weights cycle through 1 to 7. Over 100 instances that is 14 full cycles of 28, then
            // 1 and 2, a total of 395.
            instance.weight = float(1 + i % 7);
            // The type ranges do not overlap: instance 5 covers 5.0 to 5.5 and instance 6 starts
            // at 6.0, so a type value tells which instance was drawn.
            instance.type.m_from.f = float(i);
            instance.type.m_to.f = float(i) + 0.5f;
            instance.amount.m_from.f = 1.0f;
            instance.amount.m_to.f = 3.0f;
            instance.icon = "instance";
            list.instances.push_back(instance);
            // Pushed in step with the instances, so index i means the same entry in both arrays.
            weights.push_back(instance.weight);
        }
        data.lists.push_back(list);
        design.GetLevelModifierChanceDataManager()->AddLevelModifierGenerationData(data);
    }
    ~ModifierScene()
    {
        KyGameDesignData::SetInstance(nullptr);
        KyEntityMgr::DestroyInstance();
    }
    KyGameDesignData design;
    std::vector<float> weights;
};

void BM_WeightedPick100(benchmark::State& state)
{
    ModifierScene scene;
    KyRandNumGenerator<KyRandomSeed> generator;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.RandWeightedIndexFloat(scene.weights.data(), kInstances));
    KyBenchRatio::RecordReference("weighted_pick", state, clock);
}
BENCHMARK(BM_WeightedPick100);

void BM_GenerateLevelModifier100(benchmark::State& state)
{
    ModifierScene scene;
    KyRandNumGenerator<KyRandomSeed> generator;
    const uint32_t stat = KyHash::Compute("fog");
    // Kept outside the loop, so constructing it is not timed and each pass writes over the last
    // result.
    KyLevelModifier modifier;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const bool made = KyLevelModifier::GenerateLevelModifier(modifier, generator, {}, stat, "", KyHash::kInvalid,
                                                                 -1, {}, {}, false, 0, 0);
        benchmark::DoNotOptimize(made);
    }
    KyBenchRatio::ReportRatio("weighted_pick", state, clock);
}
BENCHMARK(BM_GenerateLevelModifier100);

// --- POI tracker samples -----------------------------------------------------

constexpr int kFixtures = 200;
// Matches the fixtures laid out below: 200 boxes with centres 5 apart run from 2.5 to 997.5.
constexpr float kLevelWidth = 1000.0f;

// Sets up a level one chunk wide over a physics world with a row of boxes, and registers both
// globally. The raw casts use the world directly, while the tracker has to find level and physics
// through those registrations.
struct PoiScene
{
    PoiScene()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        graphics = std::make_unique<KyLevelTest::ChunkGraphics>();
        physics = std::make_unique<KyPhysicsManager>();
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        // A scale of 1 lets the raw casts use the same coordinates as the box definitions.
        params.m_worldScale = 1.0f;
        physics->Initialize(params);
        KyCollisionInterface::SetPhysicsManager(physics.get());
        KyPhysicsBodyDefinition body;
        body.m_flags = KyPhysicsBodyDefinition::kFlagActive;
        // One body carries all 200 fixtures, so a ray has to sort out fixtures rather than bodies.
        b2Body* ground = physics->CreateBody(body);
        for (int i = 0; i < kFixtures; ++i)
        {
            KyPhysicsShapeDefinition box;
            box.m_type = kPhysicsShapeBox;
            // The vertical extent cycles from 5 to 9 around the same centre height, so the surface
            // a ray meets changes from box to box.
            box.m_extents = Math::KyVector2(2.5f, 5.0f + float(i % 5));
            box.m_offset = Math::KyVector2(float(i) * 5.0f + 2.5f, 60.0f);
            physics->AddFixtureByDefinition(box, ground);
        }
        level = new KyLevel(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 1);
        KySmartPointer<KyDisplayNodeObject> root(new KyDisplayNodeObject());
        KyEntity* chunk = new KyEntity();
        auto* component = static_cast<KyLevelChunkComponent*>(KyLevelChunkComponent::Create());
        KyLevelChunkInfo info;
        info.chunkIndex = 0;
        info.chunkName = "chunk0";
        info.positionX = 0.0f;
        info.bounds = KyBounds2D{0.0f, 0.0f, kLevelWidth, 100.0f, true};
        component->SetChunkInfo(info);
        chunk->AddComponent(component);
        auto* prefab = new KyLevelPrefabEntity();
        chunk->AddChild(prefab, 0);
        graphics->AddBox(prefab, kLevelWidth, 100.0f);
        root->AddChild(chunk, 0);
        level->AddLevelPlaneRoot(0, root.Get(), "", KyLevelPlaneSettings(), true, 1);
        level->UpdateLevelRange();
        // Done last, once the plane root is attached and the range updated, so the level is
        // complete when it becomes current.
        KyLevelUtils::SetCurrentLevel(level.Get());
    }
    ~PoiScene()
    {
        // Each global pointer is cleared before the object behind it is released: first the level,
        // then the physics manager. The graphics go last because the level's prefab draws on a box
        // they supplied.
        KyLevelUtils::SetCurrentLevel(nullptr);
        level = nullptr;
        KyCollisionInterface::ClearPhysicsManager();
        physics.reset();
        KyEntityMgr::DestroyInstance();
        graphics.reset();
    }
    std::unique_ptr<KyLevelTest::ChunkGraphics> graphics;  // the level's clip
    std::unique_ptr<KyPhysicsManager> physics;
    KySmartPointer<KyLevel> level;
};

// Finds the closest fixture along a ray. Box2D reports fixtures in no set order, so the first
// report may not be the nearest.
class NearestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        y = point.y;
        // Returning the fraction cuts the ray off at this hit. Later reports can then be no
        // farther away, and the last y stored is the nearest one. Returning 1 would keep the full
        // length and let a farther hit overwrite it.
        return fraction;
    }
    float y = 0.0f;
};

void BM_RawRayCasts600(benchmark::State& state)
{
    PoiScene scene;
    b2World* world = scene.physics->GetWorld();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < KyLevelPoiTrackerComponent::kMaxSamples; ++i)
        {
            // A new callback for each ray starts y at 0, so a miss adds nothing instead of
            // repeating the previous hit.
            NearestHit hit;
            // Spreads the samples evenly from 0 up to but not including the level's width: with
            // 600 samples, number 300 is at x = 500 and the last at about 998.3.
            const float x = float(i) * kLevelWidth / float(KyLevelPoiTrackerComponent::kMaxSamples);
            world->RayCast(&hit, b2Vec2(x, 0.125f), b2Vec2(x, 10000.0f));
            sum += hit.y;
        }
        // The summed heights are kept alive here so that the casts cannot be dropped as unused.
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("raw_raycasts", state, clock);
}
BENCHMARK(BM_RawRayCasts600);

void BM_PoiBuildSamples200Fixtures(benchmark::State& state)
{
    PoiScene scene;
    // The tracker is handed nothing, so the scene above must be built first and must outlive it;
    // declaration order gives both.
    KyLevelPoiTrackerComponent tracker;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        tracker.BuildSamples();
        benchmark::DoNotOptimize(tracker.GetSamples());
    }
    // Read after the loop, it shows how many samples the last build made, for comparison with the
    // reference's ray count.
    state.counters["samples"] = double(tracker.GetSampleCount());
    KyBenchRatio::ReportRatio("raw_raycasts", state, clock);
}
BENCHMARK(BM_PoiBuildSamples200Fixtures);
}  // namespace
