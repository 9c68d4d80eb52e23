// A peer's collision snapshot record, read into a character's component in a
// world of the game's gravity: the reader takes the record or refuses it
// whole, and a step of the world afterwards leaves the body's position and
// velocity numbers within the world's limits.
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <box2d/box2d.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"

namespace
{
// Sleeping is disallowed so that the body takes part in every step, even after a record that
// leaves it at rest.
const char kCharacter[] =
    "<entity><collision serial='1'>"
    "<body><dynamic>true</dynamic><fixrotation>true</fixrotation><allowsleep>false</allowsleep></body>"
    "<shapes><shape><primary>true</primary><type>circle</type><radius>0.5</radius></shape></shapes>"
    "</collision></entity>";

// The order of construction matters: the physics manager is set and the "collision" creator
// registered before the XML is parsed, because parsing looks the component up by that name. A
// failed physics start aborts, so no input runs against a half-built world.
struct World
{
    KyPhysicsManager physics;
    KyEntity* character = nullptr;

    World()
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(0);
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        if (!physics.Initialize(params))
            std::abort();
        KyCollisionInterface::SetPhysicsManager(&physics);
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        tinyxml2::XMLDocument document;
        document.Parse(kCharacter);
        character = new KyEntity();
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), character);
        character->InitializeComponents();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built by the first input and shared by all later ones.
    static World world;
    KyComponentCollision* collision = world.character->GetComponent<KyComponentCollision>();
    b2Body* body = collision->GetInterface().GetBody();
    // Puts the body back at the origin and at rest, so that movement left by the previous input
    // does not add up over a long run.
    body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    KyMemoryInputStream stream(data, uint32_t(size));
    // The result is ignored on purpose: the checks below must hold after a refused record as well
    // as after an accepted one.
    collision->FromSnapshot(stream);
    world.physics.Step(KyPhysicsStepAccumulator::kStepTime, 8, 3);
    world.physics.FinishSteps();
    const b2Vec2 position = body->GetPosition();
    const b2Vec2 velocity = body->GetLinearVelocity();
    // One percent of slack above the snapshot's maximum speed: a maximum of 200 would allow 202.
    const float limit = KyComponentCollision::kMaxSnapshotSpeed * 1.01f;
    // The comparisons are negated so that NaN fails them: NaN <= limit is false and aborts, while
    // NaN > limit would also be false and pass. The position is checked only for being finite.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !(velocity.Length() <= limit) ||
        !(std::fabs(collision->GetMoveSpeed()) <= limit) || !(std::fabs(collision->GetVerticalSpeed()) <= limit))
        std::abort();
    return 0;
}
