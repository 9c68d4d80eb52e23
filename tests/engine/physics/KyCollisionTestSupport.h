/*
 * Gives collision tests a volume that logs its contact reports, a component that hands out its
 * collision interface's volumes and body by message, and a fixture that builds such components as
 * actors in a physics world. Setup installs the contact and step listeners and gives the
 * interfaces their physics manager; NewActor then makes the entity, component and body, and Step
 * moves the world on. Teardown releases the entities while the manager is still set, and clears it
 * before the base fixture goes down.
 */
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "tests/engine/physics/KyPhysicsTestSupport.h"

namespace KyPhysicsTest
{
// A volume that writes its reports into a journal and vetoes on request.
class RecordingVolume : public KyCollisionVolume
{
public:
    RecordingVolume(std::string label, std::vector<std::string>* journal, int32_t kind = kCollisionVolumePhysical)
        : KyCollisionVolume(kind), m_label(std::move(label)), m_journal(journal)
    {
        // Test volumes answer the interface's type lookups.
        SetPrimary(true);
    }
    // Reports the deletion through a flag that the test owns, so the flag has to outlive the
    // volume.
    ~RecordingVolume() override
    {
        if (m_deleted != nullptr)
            *m_deleted = true;
    }
    bool ShouldDisableContact(KyCollisionVolume*, int32_t) override
    {
        ++m_vetoQuestions;
        return m_veto;
    }
    void OnContact(KyCollisionVolume* other, int32_t, KyCollisionContactRecord& record,
                   const KyCollisionStepMotion& motion) override
    {
        // The cast gives null for another kind of volume or a null other, which the journal then
        // shows as "?".
        const auto* named = dynamic_cast<RecordingVolume*>(other);
        if (m_journal != nullptr)
        {
            // With labels a and b, a new touching record reads "a->b new touching", and one that
            // is neither new nor touching reads "a->b ended".
            m_journal->push_back(m_label + "->" + (named ? named->m_label : "?") + (record.m_new ? " new" : "") +
                                 (record.m_touching ? " touching" : " ended"));
        }
        m_lastMotion = motion;
        // Runs last, when the journal entry and the motion are already stored and the callback can
        // read them.
        if (m_onContact)
            m_onContact();
    }

    std::string m_label;
    std::vector<std::string>* m_journal;
    bool m_veto = false;
    int m_vetoQuestions = 0;
    bool* m_deleted = nullptr;
    KyCollisionStepMotion m_lastMotion;
    std::function<void()> m_onContact;
};

// The owner of a collision interface: answers "QueryCollisionVolume" as the
// collision component will.
class InterfaceComponent : public KyComponentBase
{
public:
    InterfaceComponent() : KyComponentBase(0) { SetSerial(7); }
    const char* GetTypeName() const override { return "TestCollision"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("QueryCollisionVolume"))
        {
            // The argument carries a pointer to the id and the cast yields a pointer to that
            // pointer, hence the double dereference; a null result skips the lookup.
            const KyCollisionVolumeId* const* id = message.Argument().Cast<const KyCollisionVolumeId*>();
            KyCollisionVolume* volume = id != nullptr ? m_interface.FindVolumeById(**id) : nullptr;
            if (volume == nullptr)
                return kMsgResultNotHandled;
            message.SetResult(volume);
            return kMsgResultHandled;
        }
        if (message.GetId() == KyHash::Compute("QueryPhysicsBody"))
        {
            // The body goes back in the message's argument, while the volume query above answers
            // through its result.
            message.SetArgument(m_interface.GetBody());
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
    KyCollisionInterface m_interface;
};

// Cell i of the ray tests' fields: cells of 6 units, six to a row; corner is
// the cell's corner and end the far end of a 3-unit edge from it at one of
// eight angles (i % 8 of 45 degrees).
struct RayFieldCell
{
    // For i = 9 the corner is (18, 6), from column 3 and row 1, and the angle is 9 % 8 = 1 step of
    // 45 degrees, so end is about (20.12, 8.12).
    explicit RayFieldCell(int i)
        : corner(float(i % 6) * 6.0f, float(i / 6) * 6.0f),
          end(corner.x + 3.0f * std::cos(float(i % 8) * 0.785398f), corner.y + 3.0f * std::sin(float(i % 8) * 0.785398f))
    {
    }
    // corner has to stay declared before end, since members are initialised in declaration order
    // and end is computed from corner.
    Math::KyVector2 corner;
    Math::KyVector2 end;
};

class CollisionFixture : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
        m_physics->SetStepWorldListener(new KyGameCollisionStepWorldListener());
        KyCollisionInterface::SetPhysicsManager(m_physics);
    }
    void TearDown() override
    {
        for (const KyEntityHandle& handle : m_entities)
        {
            // A test may have destroyed an entity itself, so the handle is resolved and checked
            // before Destroy.
            KyEntity* entity = handle.Get();
            if (entity != nullptr && entity->IsAlive())
                entity->Destroy();
        }
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyCollisionInterface::ClearPhysicsManager();
        PhysicsFixture::TearDown();
    }

    // An entity with a collision interface and a body at the position.
    KyCollisionInterface* NewActor(const Math::KyVector2& position, bool dynamic, KyEntity** entityOut = nullptr)
    {
        // The returned interface is a member of the component, so the pointer is good only as long
        // as that component lives.
        auto* entity = new KyEntity();
        auto* component = new InterfaceComponent();
        entity->AddComponent(component);
        m_entities.push_back(entity->GetHandle());
        KyCollisionInterface& collision = component->m_interface;
        collision.SetOwner(entity->GetHandle());
        collision.SetComponentSerial(component->GetSerial());
        KyPhysicsBodyDefinition body;
        body.m_position = position;
        body.m_flags = KyPhysicsBodyDefinition::kFlagActive;
        if (dynamic)
            body.m_flags |= KyPhysicsBodyDefinition::kFlagDynamic;
        collision.CreateCollisionBody(body);
        if (entityOut != nullptr)
            *entityOut = entity;
        return &collision;
    }

    // Ninety of these steps make 1.5 seconds of simulated time.
    void Step() { m_physics->Step(1.0f / 60.0f, 16, 16); }

    std::vector<KyEntityHandle> m_entities;
    std::vector<std::string> m_journal;
};
}  // namespace KyPhysicsTest
