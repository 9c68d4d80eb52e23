// The weather fill while the camera pans: a rain fill element over a 16 x 9
// view moving one unit a frame, so that one column of cells comes into view
// per frame. The reference is the plain form that refills every cell of the
// view each frame, which the element avoids by remembering last frame's cells.
//
// The level's weather manager over a yard of terrain, its camera following a
// player who stops and goes: the ground under the view's edges is probed only
// in the frames whose elements read it (a streak due, a new fill cell). The
// reference probes it every frame before the elements run.
#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <memory>

#include "bench/KyBenchRatio.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayerManager.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/level/KyWeatherManagerComponent.h"
#include "game/level/KyWeatherSystem.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
KyWeatherDataFillParticle BenchRain()
{
    KyWeatherDataFillParticle data;
    data.asset = "rain";
    data.density = {1.0f, 1.0f};
    data.verticallimit = {-1000.0f, 2000.0f};
    return data;
}

// Without a particle manager the element walks and draws for every new cell
// but hands nothing to a pool, so the two forms compare the grid work itself.
struct BenchWeatherWorld
{
    BenchWeatherWorld() { view.view = Math::KyAABB(0.0f, 0.0f, 16.0f, 9.0f); }
    KyWeatherContext context;
    KyWeatherView view;
};

void BM_WeatherRefillEveryCell(benchmark::State& state)
{
    BenchWeatherWorld world;
    uint64_t spawns = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A fresh element knows no earlier cells: every cell of the view spawns.
        KyWeatherElementFillParticle fill(BenchRain());
        world.view.view.Translate(Math::KyVector2(1.0f, 0.0f));
        fill.Update(0.016f, world.view, world.context);
        spawns += fill.GetLastVisitCount();
    }
    state.counters["spawns/frame"] = double(spawns) / double(state.iterations());
    KyBenchRatio::RecordReference("refill", state, clock);
}
BENCHMARK(BM_WeatherRefillEveryCell);

void BM_WeatherFillWhilePanning(benchmark::State& state)
{
    BenchWeatherWorld world;
    KyWeatherElementFillParticle fill(BenchRain());
    uint64_t spawns = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.view.view.Translate(Math::KyVector2(1.0f, 0.0f));
        fill.Update(0.016f, world.view, world.context);
        spawns += fill.GetLastVisitCount();
    }
    state.counters["spawns/frame"] = double(spawns) / double(state.iterations());
    KyBenchRatio::ReportRatio("refill", state, clock);
}
BENCHMARK(BM_WeatherFillWhilePanning);

// The shipped rain's streaks and drops. The manager's particle manager knows
// both effects but is not the game's current one: nothing spawns, so the two
// forms compare the probes and the elements' own work.
constexpr const char* kBenchRain =
    "<template><id>rain</id>"
    "<particle><asset>rain</asset><spawntime><min>0.05</min><max>0.1</max></spawntime>"
    "<spawnchance><min>20</min><max>100</max><cooldown>10</cooldown></spawnchance></particle>"
    "<fillparticle><asset>drizzle</asset><density><x>4</x><y>2</y></density>"
    "<verticallimit><min>-8</min><max>0</max></verticallimit></fillparticle></template>";

struct BenchWeatherLevel : KyBenchEntityWorld
{
    BenchWeatherLevel()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 0);
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
        BuildLedgeRows(300);
        physics.Step(1.0f / 60.0f, 8, 3);

        layers.CreateLayers(4);
        particles = std::make_unique<KyParticleManager>(&layers);
        particles->AddEffectTemplate("rain", new KyParticleEffectTemplate());
        particles->AddEffectTemplate("drizzle", new KyParticleEffectTemplate());
        tinyxml2::XMLDocument document;
        document.Parse(kBenchRain);
        KyWeatherSerializer::ParseTemplate(0, document.RootElement(), &library);

        camera = new KyCameraOrthographic();
        camera->SetSize(16.0f, 9.0f);
        camera->SetPosition(-40.0f, -4.0f);
        cameras.SetCamera(0, camera);
        cameras.SetActiveCamera(0);

        holder = Build("", 0.0f, 0.0f);
        weather = new KyWeatherManagerComponent();
        holder->AddComponent(weather);
        holder->InitializeComponents();
        weather->m_library = &library;
        weather->m_particles = particles.get();
        weather->m_cameras = &cameras;
        weather->m_layers = &layers;
        weather->RegisterWeatherSystems({"rain"});
        KyEntityMessage start(KyHash("LevelStart"));
        weather->HandleMessage(start);
    }
    ~BenchWeatherLevel() { cameras.Shutdown(); }
    // The player runs two frames in five, a tenth of a unit a frame, and
    // turns at the yard's ends.
    void FollowPlayer()
    {
        ++frame;
        if (frame % 5 >= 2)
            return;
        x += direction * 0.1f;
        if (x > 60.0f || x < -60.0f)
            direction = -direction;
        camera->SetPosition(x, -4.0f);
    }

    KyLayerManager layers;
    std::unique_ptr<KyParticleManager> particles;
    KyWeatherLibrary library;
    KyGameCameraManager cameras;
    KyCameraOrthographic* camera = nullptr;
    KyEntity* holder = nullptr;
    KyWeatherManagerComponent* weather = nullptr;
    uint32_t frame = 0;
    float x = -40.0f;
    float direction = 1.0f;
};

// What the manager's frame was: the view with its ground, then every system.
void EagerWeatherFrame(KyWeatherManagerComponent& weather, float dt)
{
    KyWeatherView view;
    weather.BuildWeatherView(view);
    KyWeatherContext context;
    context.particles = weather.m_particles;
    context.layers = weather.m_layers;
    context.color = weather.m_tint;
    for (uint32_t i = 0; i < weather.GetSystemCount(); ++i)
        weather.GetSystem(i)->Update(dt, view, context);
}

void BM_WeatherFrameProbingEveryFrame(benchmark::State& state)
{
    BenchWeatherLevel level;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        level.FollowPlayer();
        EagerWeatherFrame(*level.weather, 1.0f / 60.0f);
    }
    KyBenchRatio::RecordReference("weather_frame", state, clock);
}
BENCHMARK(BM_WeatherFrameProbingEveryFrame);

void BM_WeatherFrameProbingOnDemand(benchmark::State& state)
{
    BenchWeatherLevel level;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        level.FollowPlayer();
        level.weather->UpdateSystems(1.0f / 60.0f);
    }
    KyBenchRatio::ReportRatio("weather_frame", state, clock);
}
BENCHMARK(BM_WeatherFrameProbingOnDemand);
}  // namespace
