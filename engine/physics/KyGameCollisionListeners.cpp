#include <box2d/box2d.h>

#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"

namespace
{
// Both sides of a contact with their interfaces and volumes; false when any
// part is missing.
struct ContactSides
{
    KyCollisionInterface* interfaceA = nullptr;
    KyCollisionInterface* interfaceB = nullptr;
    KyCollisionVolume* volumeA = nullptr;
    KyCollisionVolume* volumeB = nullptr;
    int32_t childA = 0;
    int32_t childB = 0;

    // An ending contact may be one of a fixture its volume let go of.
    bool Resolve(b2Contact* contact, bool ending = false)
    {
        b2Fixture* fixtureA = contact->GetFixtureA();
        b2Fixture* fixtureB = contact->GetFixtureB();
        interfaceA = KyCollisionInterface::FromFixture(fixtureA);
        interfaceB = KyCollisionInterface::FromFixture(fixtureB);
        if (interfaceA == nullptr || interfaceB == nullptr)
            return false;
        volumeA = ending ? interfaceA->FindVolumeOfEndingFixture(fixtureA) : interfaceA->FindVolumeRecord(fixtureA);
        volumeB = ending ? interfaceB->FindVolumeOfEndingFixture(fixtureB) : interfaceB->FindVolumeRecord(fixtureB);
        childA = contact->GetChildIndexA();
        childB = contact->GetChildIndexB();
        return volumeA != nullptr && volumeB != nullptr;
    }
};
}  // namespace

void KyGameCollisionContactListener::BeginContact(b2Contact* contact)
{
    ContactSides sides;
    if (!sides.Resolve(contact))
        return;
    sides.interfaceA->AddContact(sides.volumeA, sides.volumeB, sides.childB);
    sides.interfaceB->AddContact(sides.volumeB, sides.volumeA, sides.childA);
}

void KyGameCollisionContactListener::EndContact(b2Contact* contact)
{
    ContactSides sides;
    if (!sides.Resolve(contact, true))
    {
        // The end reaches no record: those of a side still there learn of it
        // from their body's contact list.
        if (KyCollisionInterface* a = KyCollisionInterface::FromFixture(contact->GetFixtureA()))
            a->NoteContactEnded();
        if (KyCollisionInterface* b = KyCollisionInterface::FromFixture(contact->GetFixtureB()))
            b->NoteContactEnded();
        return;
    }
    sides.interfaceA->EndContact(sides.volumeA, sides.volumeB, sides.childB);
    sides.interfaceB->EndContact(sides.volumeB, sides.volumeA, sides.childA);
}

void KyGameCollisionContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    if (!contact->IsEnabled())
        return;
    ContactSides sides;
    if (!sides.Resolve(contact))
        return;
    // B is asked only when A lets the contact be.
    bool disable = sides.interfaceA->PreSolveContact(sides.volumeA, sides.volumeB, sides.childB);
    if (!disable)
        disable = sides.interfaceB->PreSolveContact(sides.volumeB, sides.volumeA, sides.childA);
    if (disable)
        contact->SetEnabled(false);
}

void KyGameCollisionStepWorldListener::OnPreStep(b2Body* body)
{
    if (KyCollisionInterface* owner = KyCollisionInterface::FromBody(body))
        owner->PreStep();
}

void KyGameCollisionStepWorldListener::OnPostStep(b2Body* body)
{
    if (KyCollisionInterface* owner = KyCollisionInterface::FromBody(body))
        owner->StepSync();
}
