// One frame of the rumble manager with four users, each with one pad and a
// running effect, beside a raw loop that interpolates the same four curves and
// hands the strengths to the same devices.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyRumbleManager.h"

namespace
{
// A pad without hardware: it only stores the last strengths it was given, which the loops then
// read so that the work is not optimized away.
class SinkPad : public KyInputDevice
{
public:
    // The base's data pointer aims into this same object, so a copied pad would still point at the
    // first one's state.
    SinkPad() { m_data = &m_state; }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest& request) override { m_last = request; }
    KyGamePadInputDeviceData m_state;
    KyRumbleRequest m_last;
};

class FourUsers : public KyGameUserManagerBase
{
public:
    int32_t GetUserCount() const override { return 4; }
    // An index outside 0 to 3 gives null. The cast is needed because a const method hands out
    // users that callers may change.
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < 4 ? const_cast<KyGameUserBase*>(&m_users[index]) : nullptr;
    }
    KyGameUserBase m_users[4];
};

bool Allowed(const KyGameUserBase*) { return true; }

// Eight points, 1000 apart, with slow going 0, 1, 0, 1 and fast the reverse. The caller takes
// ownership; both benchmarks put the result in a smart pointer.
KyRumbleEffect* MakeEffect()
{
    KyRumbleEffect* effect = new KyRumbleEffect("long");
    for (int i = 0; i < 8; ++i)
    {
        KyRumbleEffect::Point point;
        point.m_time = float(i) * 1000.0f;
        point.m_slow = float(i % 2);
        point.m_fast = 1.0f - float(i % 2);
        effect->AddPoint(point);
    }
    return effect;
}

constexpr float kDt = 1.0f / 60.0f;
}  // namespace

static void BM_RawRumbleLoop(benchmark::State& state)
{
    KySmartPointer<KyRumbleEffect> effect(MakeEffect());
    SinkPad pads[4];
    float times[4] = {};
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            times[i] += kDt;
            const KyRumbleEffect::Point& r = effect->GetPoints()[0];
            const KyRumbleEffect::Point& q = effect->GetPoints()[1];
            // The segment is 1000 long and a step is 1/60, so t grows by 1/60000 per iteration; at
            // t 0.5 both strengths are 0.5.
            const float t = times[i] / (q.m_time - r.m_time);
            KyRumbleRequest request;
            request.m_slow = r.m_slow + (q.m_slow - r.m_slow) * t;
            request.m_fast = r.m_fast + (q.m_fast - r.m_fast) * t;
            pads[i].SetRumble(request);
        }
        benchmark::DoNotOptimize(pads[3].m_last);
    }
    KyBenchRatio::RecordReference("rumble", state, clock);
}
BENCHMARK(BM_RawRumbleLoop);

static void BM_RumbleManagerUpdate4Pads(benchmark::State& state)
{
    FourUsers users;
    SinkPad pads[4];
    for (int i = 0; i < 4; ++i)
        users.m_users[i].AddInputDevice(&pads[i]);
    KyRumbleManager* manager = KyRumbleManager::GetInstance();
    manager->SetUserManager(&users);
    manager->SetRumbleAllowed(&Allowed);
    KySmartPointer<KyRumbleEffect> effect(MakeEffect());
    // A zero step runs the manager once with its users attached, before any effect starts and
    // outside the timed loop.
    manager->Update(0.0f);
    for (uint32_t i = 0; i < 4; ++i)
        manager->PlayEffect(i, effect.Get());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        manager->Update(kDt);
        benchmark::DoNotOptimize(pads[3].m_last);
    }
    KyBenchRatio::ReportRatio("rumble", state, clock);
    // The manager was given the address of the local users, so it is destroyed while they still
    // exist. The pads are then detached before they go out of scope ahead of the users.
    KyRumbleManager::DestroyInstance();
    for (int i = 0; i < 4; ++i)
        users.m_users[i].RemoveInputDevice(&pads[i]);
}
BENCHMARK(BM_RumbleManagerUpdate4Pads);
