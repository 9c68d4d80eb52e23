/*
 * Extends the pickup fixture with a physics manager that lives for one test, and spawns entities
 * from template text or from the data directory. SetUp publishes the manager through
 * KyCollisionInterface after initialising it and adding its listeners, so Spawn is for use after
 * SetUp.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyEntityCreation.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace KyPickupTest
{
inline std::string ReadDataFile(const std::string& relative)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pickup fixture with a physics world (no gravity unless asked), so that
// pickups built from templates get their bodies.
class PhysicsFixture : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_physics = new KyPhysicsManager();
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, m_gravity);
        params.m_worldScale = 1.0f;
        params.m_sleepMode = 1;
        ASSERT_TRUE(m_physics->Initialize(params));
        m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
        m_physics->SetStepWorldListener(new KyGameCollisionStepWorldListener());
        KyCollisionInterface::SetPhysicsManager(m_physics);
    }
    void TearDown() override
    {
        // The base teardown runs first, while the physics manager still exists and is still
        // published.
        Fixture::TearDown();
        KyCollisionInterface::ClearPhysicsManager();
        delete m_physics;
        KyPhysicsUtils::SetWorldScale(1.0f);
    }
    // An entity from template text at (x, y).
    KyEntity* Spawn(const char* name, const std::string& text, float x, float y)
    {
        // Text counts only at the first use of a name: a second Spawn with the same name and other
        // text reuses the first template.
        if (m_templates.m_templates.count(name) == 0)
            m_templates.Add(name, text);
        const float at[2] = {x, y};
        return KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, name, 1, false);
    }
    // A shipped template (data/design/item/<name>.xml) at (x, y).
    KyEntity* SpawnShipped(const char* name, float x, float y)
    {
        return Spawn(name, ReadDataFile(std::string("design/item/") + name + ".xml"), x, y);
    }

    // Read once in SetUp, so a derived fixture has to set it earlier, for instance in its
    // constructor.
    float m_gravity = 0.0f;
    KyPhysicsManager* m_physics = nullptr;
};
}  // namespace KyPickupTest
