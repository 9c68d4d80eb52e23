/*
 * Gives each test that derives from it a new KyPhysicsManager and entity table, with short
 * builders for bodies and shape definitions. SetUp opens the error log, sizes the entity table and
 * then initialises the manager; TearDown takes both down and resets the shared world scale. Tests
 * pass a definition from Box, Circle, Edge or EdgeBox to the manager with a body from MakeBody.
 */
#pragma once

#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <string>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace KyPhysicsTest
{
// A fresh entity manager and a physics manager initialised as the game does
// (gravity (0, 28), scale 1, no sleeping) for every test.
class PhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        log->SetChannelMask(~0ull);
        log->SetLevelEnabled(kLogError, true);
        log->SetLevelMask(kLogError, ~0ull);
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        m_physics = new KyPhysicsManager();
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        params.m_sleepMode = 1;
        ASSERT_TRUE(m_physics->Initialize(params));
    }
    void TearDown() override
    {
        delete m_physics;
        m_physics = nullptr;
        KyEntityMgr::DestroyInstance();
        // The scale is static and outlives the manager. Without this a test that changed it would
        // alter the conversions of the tests that run after it.
        KyPhysicsUtils::SetWorldScale(1.0f);
    }

    b2World* World() { return m_physics->GetWorld(); }

    b2Body* MakeBody(const Math::KyVector2& position, bool dynamic)
    {
        KyPhysicsBodyDefinition definition;
        definition.m_position = position;
        definition.m_flags = KyPhysicsBodyDefinition::kFlagActive;
        if (dynamic)
            definition.m_flags |= KyPhysicsBodyDefinition::kFlagDynamic;
        return m_physics->CreateBody(definition);
    }

    // hx and hy are half sizes: Box(2, 3) on a body at (10, 20) reaches down to y = 23.
    static KyPhysicsShapeDefinition Box(float hx, float hy, const Math::KyVector2& offset = {})
    {
        KyPhysicsShapeDefinition d;
        d.m_type = kPhysicsShapeBox;
        d.m_extents = Math::KyVector2(hx, hy);
        d.m_offset = offset;
        return d;
    }
    static KyPhysicsShapeDefinition Circle(float r, const Math::KyVector2& offset = {})
    {
        KyPhysicsShapeDefinition d;
        d.m_type = kPhysicsShapeCircle;
        d.m_extents = Math::KyVector2(r, 0.0f);
        d.m_offset = offset;
        return d;
    }
    static KyPhysicsShapeDefinition Edge(const Math::KyVector2& a, const Math::KyVector2& b)
    {
        KyPhysicsShapeDefinition d;
        d.m_type = kPhysicsShapeEdge;
        // An edge has no size, so the offset holds its start and the extents hold its end, both
        // relative to the body.
        d.m_offset = a;
        d.m_extents = b;
        return d;
    }
    static KyPhysicsShapeDefinition EdgeBox(const Math::KyVector2& a, const Math::KyVector2& b, float thickness)
    {
        KyPhysicsShapeDefinition d;
        d.m_type = kPhysicsShapeEdgeBox;
        d.m_offset = a;
        d.m_extents = b;
        d.m_extraPoint1 = Math::KyVector2(thickness, 0.0f);
        return d;
    }

    int CountLog(const std::string& text) const { return m_log.Count(text); }

    KyCapturingLogListener m_log;
    KyPhysicsManager* m_physics = nullptr;
};
}  // namespace KyPhysicsTest
