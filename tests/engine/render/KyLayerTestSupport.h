#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyJobThreadManager.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"

namespace KyLayerTest
{
// A display node that counts its ticks and runs optional hooks when it ticks,
// renders and draws a render pass.
class RecordingNode : public KyDisplayNodeObject
{
public:
    explicit RecordingNode(int id = 0) : m_id(id) {}

    void Tick(float dt) override
    {
        m_ticks.fetch_add(1, std::memory_order_relaxed);
        if (m_onTick)
            m_onTick(this);
        KyDisplayNodeObject::Tick(dt);
        if (m_onRest && IsSplittingTick())
            DeferRestOfTick();
    }
    void TickRest(float) override
    {
        if (m_onRest)
            m_onRest(this);
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (m_onRender)
            m_onRender(this, context);
        KyDisplayNodeObject::Render(renderer, context);
    }
    void RenderPass(KyRenderer*, KyRenderContext* context, int32_t layerIndex, int32_t pass) override
    {
        if (m_onRenderPass)
            m_onRenderPass(this, context, layerIndex, pass);
    }

    int m_id;
    std::atomic<int> m_ticks{0};
    std::function<void(RecordingNode*)> m_onTick;
    // Set: in a world layer's split tick the node leaves this to the game
    // thread's step.
    std::function<void(RecordingNode*)> m_onRest;
    std::function<void(RecordingNode*, KyRenderContext*)> m_onRender;
    std::function<void(RecordingNode*, KyRenderContext*, int32_t, int32_t)> m_onRenderPass;
};

// Installs a job system of the given number of contexts (1: no workers, jobs
// run inside Wait on this thread) for the life of the scope, with its workers
// paused as the game keeps them, and puts back whatever was there before.
// Meanwhile the layers slice whenever they may (not by what slicing costs),
// so that the tests see the slices they ask for.
class ScopedJobSystem
{
public:
    explicit ScopedJobSystem(int32_t contexts, bool slicesByCost = false)
        : m_previous(KyJobThreadManager::PeekInstance()), m_slicesByCost(KyLayer::AreSlicesByCost())
    {
        KyLayer::SetSlicesByCost(slicesByCost);
        m_jobs = new KyJobThreadManager();
        KyJobThreadManager::SetInstance(m_jobs);
        m_jobs->Initialize(contexts);
        m_jobs->PauseWorkers();
    }
    ~ScopedJobSystem()
    {
        m_jobs->Shutdown();
        delete m_jobs;
        KyJobThreadManager::SetInstance(m_previous);
        KyLayer::SetSlicesByCost(m_slicesByCost);
    }
    KyJobThreadManager* Get() const { return m_jobs; }

private:
    KyJobThreadManager* m_previous;
    bool m_slicesByCost;
    KyJobThreadManager* m_jobs;
};
}  // namespace KyLayerTest
