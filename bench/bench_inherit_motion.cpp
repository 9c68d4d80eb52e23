// 50 spinning carriers with 4 riders each over one physics step: the riders'
// inherited motion ("InheritMotion.UpdateTravelerMovement" down every chain)
// then the step, beside the same 250 bodies stepped with no riding at all.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/level/KyInheritMotionComponent.h"

namespace
{
// 50 carriers and 4 riders each make 50 * (4 + 1) = 250 bodies, the number reported as items per
// iteration.
constexpr int kCarriers = 50;
constexpr int kRiders = 4;
constexpr float kStep = 1.0f / 60.0f;

// Builds the same 250 bodies in the same places with or without riding; the flag only adds the
// motion components and the carrier links. It sets up the entity manager singleton and the global
// collision interface, so two of these must not overlap.
struct RidingWorld
{
    explicit RidingWorld(bool riding)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(1024);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 0.0f);
        physics.Initialize(params);
        physics.RegisterContactListener(new KyGameCollisionContactListener(), true);
        physics.SetStepWorldListener(new KyGameCollisionStepWorldListener());
        // The interface is given the address of a member, so the destructor has to clear it before
        // this object goes away.
        KyCollisionInterface::SetPhysicsManager(&physics);
        for (int c = 0; c < kCarriers; ++c)
        {
            // A role of -1 tells Body to add no motion component.
            KyEntity* carrier = Body(float(c) * 20.0f, 0.0f, riding ? KyInheritMotionComponent::kRoleCarrier : -1);
            carrier->GetComponent<KyComponentCollision>()->SetAngularVelocity(0.5f);
            carrier->GetComponent<KyComponentCollision>()->SetLinearVelocity(1.0f, 0.0f);
            for (int r = 0; r < kRiders; ++r)
            {
                // Riders sit at -3, -1, 1 and 3 from their carrier's x, so the carrier at 20 has
                // them at 17, 19, 21 and 23.
                KyEntity* rider =
                    Body(float(c) * 20.0f + float(r) * 2.0f - 3.0f, -3.0f, riding ? KyInheritMotionComponent::kRoleTraveler : -1);
                if (!riding)
                    continue;
                // The message is made from this local's address, so the handle has to stay in
                // scope until SendMsg returns.
                const KyEntityHandle handle = carrier->GetHandle();
                KyEntityMessage message(0u);
                KyEntityMgr::GetInstance()->SendMsg(rider->GetHandle(),
                                                    KyInheritMotionMessage::MakeSetCarrier(message, &handle));
            }
        }
    }
    ~RidingWorld()
    {
        // Entities are kept by handle, and one that no longer resolves is skipped. Pending
        // entities are then released while the physics manager is still registered and running.
        for (const KyEntityHandle& handle : entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyCollisionInterface::ClearPhysicsManager();
        physics.Shutdown();
        KyEntityMgr::DestroyInstance();
    }
    KyEntity* Body(float x, float y, int32_t role)
    {
        auto* entity = new KyEntity();
        auto* collision = new KyComponentCollision();
        collision->SetSerial(1);
        KyCollisionBodyInfo body;
        body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic;
        collision->SetBodyInfo(body);
        KyCollisionShapeInfo circle;
        circle.m_primary = true;
        circle.m_shape.m_type = kPhysicsShapeCircle;
        circle.m_shape.m_extents = Math::KyVector2(0.5f, 0.0f);
        circle.m_shape.m_categoryBits = 0x0010;
        // The mask names no category, so category filtering pairs no bodies and contacts add
        // nothing to either side of the comparison.
        circle.m_shape.m_maskBits = 0;
        collision->AddShapeInfo(circle);
        entity->AddComponent(collision);
        if (role >= 0)
        {
            auto* motion = new KyInheritMotionComponent();
            motion->SetRole(role);
            entity->AddComponent(motion);
        }
        // The position is set and the components are added first, so that initialization finds the
        // entity complete and in place.
        entity->SetPosition(x, y);
        entity->InitializeComponents();
        entities.push_back(entity->GetHandle());
        return entity;
    }
    // The riders' motion is updated ahead of the step, so the step moves them with this frame's
    // values rather than the last frame's.
    void Tick(bool riding)
    {
        if (riding)
            KyInheritMotionMessage::UpdateTravelerMovement();
        physics.Step(kStep, 8, 8);
        physics.FinishSteps();
    }

    KyPhysicsManager physics;
    std::vector<KyEntityHandle> entities;
};

void BM_PhysicsStep250BodiesNoRiding(benchmark::State& state)
{
    RidingWorld world(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(false);
    KyBenchRatio::RecordReference("step", state, clock);
    state.SetItemsProcessed(state.iterations() * kCarriers * (kRiders + 1));
}
BENCHMARK(BM_PhysicsStep250BodiesNoRiding);

// Differs from the reference only in the riding flag, so a ratio above 1 is the cost of the motion
// components and their update. The world is not reset between iterations; the bodies travel on.
void BM_InheritMotion50CarriersOf4(benchmark::State& state)
{
    RidingWorld world(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(true);
    KyBenchRatio::ReportRatio("step", state, clock);
    state.SetItemsProcessed(state.iterations() * kCarriers * (kRiders + 1));
}
BENCHMARK(BM_InheritMotion50CarriersOf4);
}  // namespace
