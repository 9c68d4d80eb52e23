// Damage through the entity manager: a busy tick deals about a thousand hits,
// each a health query, the damage message, a second query and "OnHitEnemy".
// Beside it, the same bookkeeping as direct function calls, the floor that
// message delivery adds to.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyDamageMessage.h"

namespace
{
constexpr int kHitsPerTick = 1000;
constexpr int kVictims = 64;
// The message ids are hashed at compile time, so the handlers below choose a case by comparing
// integers, with no string work during a hit.
constexpr uint32_t kMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kMsgQueryHealth = KyHash::Compute("DamageQueryHealth");
constexpr uint32_t kMsgOnHitEnemy = KyHash::Compute("OnHitEnemy");

// Stands in for a victim's health. It answers the health query and takes the damage itself, and
// passes other messages to the base class so that their usual handling stays in place.
class BenchHealth : public KyComponentBase
{
public:
    BenchHealth() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "BenchHealth"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == kMsgQueryHealth)
        {
            KyDamageMessage::SetQueryHealthAnswer(message, m_health, 1e9f);
            return kMsgResultHandled;
        }
        if (message.GetId() == kMsgApplyDamage)
        {
            // The message carries a pointer to the damage record, which is read in place. Apply is
            // also what the direct-call reference uses, so both cases do the same subtraction.
            Apply(*message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>());
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
    void Apply(const KyDamageMessage::tApplyDamageInfo& hit) { m_health -= hit.damage; }
    // Large enough that no victim dies: floats near 1e9 are 64 apart, so 1e9 - 1.0 rounds back to
    // 1e9 and each hit meets a living target.
    float m_health = 1e9f;
};

// Sits on the shooter and counts the "OnHitEnemy" messages that reach it, the last step of a
// delivered hit.
class BenchArmory : public KyComponentBase
{
public:
    BenchArmory() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "BenchArmory"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != kMsgOnHitEnemy)
            return KyComponentBase::HandleMessage(message);
        ++m_hits;
        return kMsgResultHandled;
    }
    int64_t m_hits = 0;
};

void BM_DamageMessagesPerTick(benchmark::State& state)
{
    // The entity table is set up before the first entity is made and torn down after the timed
    // loop, so neither cost is measured.
    KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    std::vector<KyEntityHandle> victims;
    for (int i = 0; i < kVictims; ++i)
    {
        auto* entity = new KyEntity();
        entity->AddComponent(new BenchHealth());
        victims.push_back(entity->GetHandle());
    }
    auto* attacker = new KyEntity();
    attacker->AddComponent(new BenchArmory());
    const KyEntityHandle shooter = attacker->GetHandle();
    // Built once outside the loop, since an empty effect list and default flags are the same for
    // every hit.
    const KyApplyStatusEffectList noEffects;
    const KyDamageFlags flags;
    for (auto _ : state)
    {
        // Hits go round the victims in turn: 1000 = 15 * 64 + 40, so victims 0 to 39 take 16 hits
        // a tick and the others 15.
        for (int i = 0; i < kHitsPerTick; ++i)
            KyDamageMessage::ApplyDamage(victims[i % kVictims], shooter, KyHash("bench"), kDamageSourceBasicShot,
                                         1.0f, noEffects, flags, Math::KyVector2(1.0f, 0.0f),
                                         Math::KyVector2(0.0f, 0.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                         false, false, false);
    }
    state.SetItemsProcessed(state.iterations() * kHitsPerTick);
    KyEntityMgr::DestroyInstance();
}
BENCHMARK(BM_DamageMessagesPerTick);

// The reference: the same record built and handed to the health and armory
// objects by direct calls.
void BM_DirectDamageCallsPerTick(benchmark::State& state)
{
    // Plain objects in a vector, with no entities, handles or manager, leave only the bookkeeping
    // to be timed.
    std::vector<BenchHealth> victims(kVictims);
    BenchArmory armory;
    const KyApplyStatusEffectList noEffects;
    for (auto _ : state)
    {
        for (int i = 0; i < kHitsPerTick; ++i)
        {
            BenchHealth& victim = victims[i % kVictims];
            KyDamageMessage::tApplyDamageInfo hit;
            hit.attackName = KyHash("bench");
            hit.statusEffects = noEffects;
            hit.damage = 1.0f;
            // Reading the health before and after the hit takes the place of the two health
            // queries. A hit counts if the victim lived at either moment, so a killing blow would
            // count too.
            const float before = victim.m_health;
            victim.Apply(hit);
            if (before > 0.0f || victim.m_health > 0.0f)
                ++armory.m_hits;
            // Keeps the compiler from dropping the record, whose fields other than the damage are
            // not read again.
            benchmark::DoNotOptimize(hit);
        }
    }
    benchmark::DoNotOptimize(armory.m_hits);
    state.SetItemsProcessed(state.iterations() * kHitsPerTick);
}
BENCHMARK(BM_DirectDamageCallsPerTick);
}  // namespace
