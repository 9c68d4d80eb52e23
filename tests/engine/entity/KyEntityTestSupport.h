#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/render/KyLayer.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace KyEntityTest
{
using Journal = std::vector<std::string>;

// A component that writes what happens to it into a journal as
// "label.Call" and answers messages through an optional hook.
class RecordingComponent : public KyComponentBase
{
public:
    RecordingComponent(std::string label, int32_t priority, Journal* journal = nullptr)
        : KyComponentBase(priority), m_label(std::move(label)), m_journal(journal)
    {
    }
    ~RecordingComponent() override { Log("~"); }

    const char* GetTypeName() const override { return "RecordingComponent"; }
    void Tick(float) override { Log("Tick"); }
    void Initialize() override { Log("Initialize"); }
    void PostInitialize() override { Log("PostInitialize"); }
    void RemoveEntity() override
    {
        Log("RemoveEntity");
        KyComponentBase::RemoveEntity();
    }
    void PreRender(KyRenderer*, KyRenderContext*) override { Log("PreRender"); }
    void PostRender(KyRenderer*, KyRenderContext*) override { Log("PostRender"); }
    void PreRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t pass) override
    {
        Log("PreRenderPass" + std::to_string(pass));
    }
    void PostRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t pass) override
    {
        Log("PostRenderPass" + std::to_string(pass));
    }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        Log("Msg");
        if (m_onMessage)
            return m_onMessage(message);
        return KyComponentBase::HandleMessage(message);
    }

    void Log(const std::string& call)
    {
        if (m_journal != nullptr)
            m_journal->push_back(m_label + "." + call);
    }

    std::string m_label;
    Journal* m_journal;
    std::function<int32_t(KyEntityMessage&)> m_onMessage;
};

// A fresh entity manager with a table of kSlots slots for every test (a
// fixture whose world needs more sets m_slots before SetUp); the manager's
// destruction drops every entity the table still holds.
class EntityFixture : public ::testing::Test
{
protected:
    static constexpr uint32_t kSlots = 64;

    void SetUp() override
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        KyEntityMgr::GetInstance()->InitializeEntityTable(m_slots);
    }
    uint32_t m_slots = kSlots;
    void TearDown() override { KyEntityMgr::DestroyInstance(); }

    KyEntityMgr* Mgr() { return KyEntityMgr::GetInstance(); }

    // The end-of-frame steps in the game's order.
    void EndFrame()
    {
        Mgr()->ReleasePendingEntities();
        Mgr()->PurgeSubscriptions();
        Mgr()->ProcessPostedMsgs();
    }

    KyCapturingLogListener m_log;
};
// Ticks last of its entity's components, on any thread, noting whether its
// tick ran in a world layer's first step.
class FirstStepProbe : public KyComponentBase
{
public:
    FirstStepProbe() : KyComponentBase(INT32_MAX) {}
    const char* GetTypeName() const override { return "FirstStepProbe"; }
    bool TicksOnAnyThread() const override { return true; }
    void Tick(float) override { m_inFirstStep = KyDisplayNodeObject::IsSplittingTick(); }
    bool m_inFirstStep = false;
};

// Ticks the entity twice as the one child of a world layer ticking in two
// steps (on this thread), the probe last of its components: whether, on the
// second tick (its tickers known), every component ticked in the first step,
// none leaving its tick to the game thread. The entity leaves the layer and
// the probe after.
inline bool TicksWhollyInTheFirstStep(KyEntity& entity, float dt)
{
    auto* probe = new FirstStepProbe();
    entity.AddComponent(probe);
    KySmartPointer<KyLayer> layer(new KyLayer(0));
    layer->SetParallelTick(true);
    EXPECT_TRUE(layer->AddChild(&entity, 0));
    layer->Tick(dt);
    layer->Tick(dt);
    const bool firstStep = probe->m_inFirstStep;
    layer->RemoveChild(&entity);
    entity.RemoveComponent(probe);
    return firstStep;
}

}  // namespace KyEntityTest
