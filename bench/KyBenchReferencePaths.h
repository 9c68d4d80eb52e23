#pragma once

// The plain paths that faster engine paths replaced, kept here (and only
// here) so that the benchmarks can time the engine's paths against them and
// the tests can hold the engine's results to theirs. Each reads the engine
// through its public surface only.
#include <atomic>
#include <cstdint>

#include "engine/anim/KyParticleManager.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyLayer.h"

namespace KyBenchReferencePaths
{
// An entity's tick as a walk over its whole component list: the node's tick,
// then every component whose tick flag is set, in list order, passing by
// those it learnt leave their tick to the base class (which do nothing);
// what it learnt holds for as long as the entity's components stay the same
// (its dispatch stamp). A component's tick may add or remove components:
// the walk then goes on by index over the new list, as the engine's does.
struct KyListTickState
{
    uint64_t m_stamp = 0;
    uint64_t m_skips = 0;  // bit i: the component at i does not tick
};
inline void TickByList(KyEntity& entity, float dt, KyListTickState& walk)
{
    entity.KyDisplayNodeObject::Tick(dt);
    if (walk.m_stamp != entity.GetDispatchStamp())
        walk = KyListTickState{entity.GetDispatchStamp(), 0};
    KyEntity::ComponentRange components = entity.GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (i < 64 && ((walk.m_skips >> i) & 1) != 0)
            continue;
        KyComponentBase* component = components[i];
        if (i + 1 < components.size())
            __builtin_prefetch(components[i + 1]);
        if (component == nullptr || !component->IsTickEnabled())
            continue;
        component->Tick(dt);
        // A tick that changed the list (the stamp changes with it) may have
        // removed this very component: the list is read again, and nothing
        // learnt of the old one holds.
        if (walk.m_stamp != entity.GetDispatchStamp())
        {
            walk = KyListTickState{entity.GetDispatchStamp(), 0};
            components = entity.GetComponents();
            continue;
        }
        if (i < 64 && component->LeavesTickToBase())
            walk.m_skips |= uint64_t(1) << i;
    }
}

// A stamp from a counter shared by every thread, one locked add a stamp:
// what KyDispatchStamps::Next saves by taking its thread's stamps in blocks.
inline uint64_t NextStampOneByOne()
{
    static std::atomic<uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

// A layer whose walk of its children fetches nothing ahead: each child's
// lines are read when its turn comes.
class KyLayerFetchingNothingAhead : public KyLayer
{
public:
    explicit KyLayerFetchingNothingAhead(int32_t index) : KyLayer(index) { m_fetchesChildrenAhead = false; }
};

// A particle manager whose tick may turn each particle toward its path in the
// particle's own update (off), rather than a few at a time (on, as every
// manager of the game does).
class KyParticleManagerWithTurnsSwitch : public KyParticleManager
{
public:
    using KyParticleManager::KyParticleManager;
    void SetPathTurnsTogether(bool together) { m_pathTurnsTogether = together; }
};
// Tests delete it through the base's pointer: it adds nothing to the base.
static_assert(sizeof(KyParticleManagerWithTurnsSwitch) == sizeof(KyParticleManager));
}  // namespace KyBenchReferencePaths
