// One trigger pull of the widest player gun: four parallel shots, three
// spread shots, each with its double and triple extra (21 projectiles), beside
// the bare stream draws such a shot makes (the reference: what the shot's
// randomness costs without describing, building or creating anything).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "game/actors/KyGun.h"
#include "game/actors/KyProjectileUtil.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace
{
// Answers "ArmoryGenerateRand" with its stream, as the armory does.
class BenchStream : public KyComponentBase
{
public:
    BenchStream() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchstream"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != KyShotRandom::GetStreamMessageId())
            return KyComponentBase::HandleMessage(message);
        KyShotRandom::SetAnswerStream(message, &m_stream);
        return kMsgResultHandled;
    }
    KyRandomStream m_stream{99u, 0u};
};

KyGunData WidestGun()
{
    KyGunData gun;
    gun.id = "pistol";
    gun.firerate = KyFromToRange<float>{0.25f, 0.25f};
    gun.doublebasicshotpct = 100.0f;
    gun.triplebasicshotpercent = 100.0f;
    gun.basicShot.parallelExtrashot = 3;
    gun.basicShot.parallelDist = 0.2f;
    gun.basicShot.spreadExtrashot = 3;
    gun.basicShot.spreadAngle = 8.0f;
    KyProjectileData& p = gun.basicProjectile;
    p.speedMin = KyProjectileSpeedData(20.0f);
    p.speedMax = KyProjectileSpeedData(24.0f);
    p.inaccuracyUp = 2.0f;
    p.inaccuracyDown = 2.0f;
    p.critchance = 10.0f;
    p.damageMin = KyFromToRange<float>{2.0f, 2.0f};
    p.damageMax = KyFromToRange<float>{4.0f, 4.0f};
    p.life = 0.5f;
    return gun;
}

struct GunWorld
{
    GunWorld()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        weapons = new KyCombatTest::Weapons(WidestGun());
        shooter = new KyEntity();
        stream = new BenchStream();
        shooter->AddComponent(stream);
        gun.SetOwner(shooter->GetHandle(), true);
        gun.SetGunData(WidestGun(), false);
        request.shooter = shooter->GetHandle();
        request.attackFlags = 64;
    }
    ~GunWorld()
    {
        ClearShots();
        shooter->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        delete weapons;
        KyEntityMgr::DestroyInstance();
    }
    // Destroys every projectile the shots put into the projectile layer.
    void ClearShots()
    {
        std::vector<KyEntity*> shots;
        if (KyLayer* layer = weapons->layers.GetLayer(1))
            for (KyDisplayNodeObject* node = layer->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
                if (auto* entity = dynamic_cast<KyEntity*>(node))
                    shots.push_back(entity);
        for (KyEntity* entity : shots)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }

    KyCombatTest::Weapons* weapons = nullptr;
    KyEntity* shooter = nullptr;
    BenchStream* stream = nullptr;
    KyGun gun;
    KyGunFireContext request;
};

// The draws of one pull: per projectile speed, spread, critical roll and
// damage, plus the two extra rolls and the spread step's unused draw.
void BM_ShotStreamDrawsRaw(benchmark::State& state)
{
    KyRandomStream stream(99u, 0u);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < 21; ++i)
        {
            sum += stream.NextUnit();
            sum += stream.RangeFloat(-2.0f, 2.0f);
            sum += stream.NextUnit();
            sum += stream.RangeFloat(2.0f, 4.0f);
        }
        for (int i = 0; i < 7; ++i)
            sum += stream.NextUnit() + stream.NextUnit();
        for (int i = 0; i < 3; ++i)
            sum += stream.RangeFloat(-2.0f, 2.0f);
        benchmark::DoNotOptimize(sum);
    }
    KyBenchRatio::RecordReference("shotdraws", state, clock);
}
BENCHMARK(BM_ShotStreamDrawsRaw);

void BM_FireBasicShotWidest21(benchmark::State& state)
{
    GunWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        world.gun.m_cooldown = 0.0f;
        benchmark::DoNotOptimize(world.gun.FireBasicShot(world.request));
        // The projectiles go again at once, so the time holds their whole life
        // outside flight: made, placed, and destroyed.
        world.ClearShots();
    }
    state.counters["projectiles_per_shot"] = 21;
    KyBenchRatio::ReportRatio("shotdraws", state, clock);
}
BENCHMARK(BM_FireBasicShotWidest21);
}  // namespace
