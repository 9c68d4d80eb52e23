/*
 * Ties one Box2D body and its fixtures to a set of collision volumes and turns the contacts
 * between them into reports to those volumes. AddContact, EndContact and PreSolveContact keep the
 * contact records; StepSync then passes on the body's motion, reports the records and drops the
 * finished ones. The body's user data points back at the interface, which is how a fixture leads
 * to its volumes. Volumes cleared while a sync runs wait in the graveyard until the outermost sync
 * ends.
 */
#include "engine/physics/KyCollisionInterface.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstddef>

#include "engine/core/KyAABB.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
// One manager serves all interfaces. While it is null no body or fixture is created, and
// PhysicsLock gives a null lock.
KyPhysicsManager* g_physicsManager = nullptr;

KyCriticalSection* PhysicsLock() { return g_physicsManager != nullptr ? &g_physicsManager->GetLock() : nullptr; }

bool AreBothFinite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Gives true when the value is refused, the reverse of `finite`, so callers return on true. A NaN
// or infinity let through would spread from the body's transform or velocity into the Box2D step.
bool RefuseNonFinite(bool finite, const char* function)
{
    if (!finite)
        KyLog(kLogError, g_logChannelDefault, function, "refused non-finite value");
    return !finite;
}

b2Vec2 InterfaceToB2(const Math::KyVector2& gameUnits)
{
    Math::KyVector2 p;
    KyPhysicsUtils::ToPhysics(p, gameUnits);
    return b2Vec2(p.x, p.y);
}

Math::KyVector2 FromB2(const b2Vec2& physicsUnits)
{
    Math::KyVector2 p;
    KyPhysicsUtils::FromPhysics(p, Math::KyVector2(physicsUnits.x, physicsUnits.y));
    return p;
}

// Sets or clears bits in one filter field (category or mask) of the volumes of a kind.
void ChangeFilterBits(const KyCollisionVolumeMap& volumes, int32_t kind, uint16 b2Filter::*field, uint16_t bits,
                      bool set)
{
    KyScopedLock lock(PhysicsLock());
    for (const auto& entry : volumes)
    {
        b2Fixture* fixture = entry.second->GetFixture();
        if (entry.kind != kind || fixture == nullptr)
            continue;
        // The filter is changed in a copy and handed back through SetFilterData, because that call
        // also makes Box2D filter the fixture's existing contacts again.
        b2Filter filter = fixture->GetFilterData();
        // With a field of 0x0006, setting 0x0001 gives 0x0007 and clearing 0x0002 gives 0x0004.
        // The operators work in int, so the result is cast back to 16 bits.
        filter.*field = uint16_t(set ? (filter.*field | bits) : (filter.*field & ~bits));
        fixture->SetFilterData(filter);
    }
}

// Whether any volume of a kind has one of the bits in that filter field.
bool AnyFilterHasBits(const KyCollisionVolumeMap& volumes, int32_t kind, uint16 b2Filter::*field, uint16_t bits)
{
    for (const auto& entry : volumes)
    {
        const b2Fixture* fixture = entry.second->GetFixture();
        if (entry.kind == kind && fixture != nullptr && (fixture->GetFilterData().*field & bits))
            return true;
    }
    return false;
}

// Volumes that are not globally controlled keep their own state here, as they do in
// SetVolumeEnabled.
void SetGloballyControlledEnabled(const KyCollisionVolumeMap& volumes, bool enabled)
{
    for (const auto& entry : volumes)
    {
        if (entry.second->IsGloballyControlled())
            entry.second->SetEnabled(enabled);
    }
}
}  // namespace

void KyCollisionInterface::SetPhysicsManager(KyPhysicsManager* manager) { g_physicsManager = manager; }
void KyCollisionInterface::ClearPhysicsManager() { g_physicsManager = nullptr; }
KyPhysicsManager* KyCollisionInterface::GetPhysicsManager() { return g_physicsManager; }

KyCollisionInterface::~KyCollisionInterface()
{
    // ReleaseBody may move volumes into the graveyard, so the graveyard is emptied after it.
    ReleaseBody();
    m_contacts.Clear();
    for (KyCollisionVolume* volume : m_graveyard)
        delete volume;
    m_graveyard.clear();
}

void KyCollisionInterface::DeleteVolumes()
{
    // A depth above zero means StepSync is still running, perhaps inside a report of one of these
    // volumes. Deleting them now would pull the object from under that call, so they are only
    // taken out of the map.
    if (m_syncDepth > 0)
    {
        m_volumes.Clear(&m_graveyard);
        m_graveyardHeld = !m_graveyard.empty();
    }
    else
        m_volumes.Clear(nullptr);
}

// The caller holds the physics lock. What the last sync learned about the contact lists was true
// of this body only, so m_listed goes with it.
void KyCollisionInterface::DestroyBodyLocked()
{
    if (m_body == nullptr)
        return;
    if (g_physicsManager != nullptr)
        g_physicsManager->DestroyBody(m_body);
    m_body = nullptr;
    m_listed = false;
}

void KyCollisionInterface::CreateCollisionBody(const KyPhysicsBodyDefinition& definition)
{
    KyScopedLock lock(PhysicsLock());
    // The volumes point at fixtures of the old body, so they go before it does. If the new body
    // then fails, the interface is left with neither body nor volumes.
    DeleteVolumes();
    DestroyBodyLocked();
    if (g_physicsManager != nullptr)
        m_body = g_physicsManager->CreateBody(definition);
    if (m_body == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCollisionInterface::CreateCollisionBody",
              "Failed to generate collision shape");
        return;
    }
    // FromBody reads this pointer back. It is set only once the body exists, and the body must be
    // destroyed before the interface goes, which the destructor sees to.
    m_body->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
}

void KyCollisionInterface::ReleaseBody()
{
    // An interface with neither body nor volumes (released already, as the
    // component's removal does before the destructor's release, or never
    // given a body) has nothing the physics thread could reach: no lock.
    if (m_body != nullptr || m_volumes.Count() != 0)
    {
        KyScopedLock lock(PhysicsLock());
        DeleteVolumes();
        DestroyBodyLocked();
    }
    m_owner = KyEntityHandle();
    m_componentSerial = 0;
}

void KyCollisionInterface::SetOwner(const KyEntityHandle& owner)
{
    // Contact records made earlier keep the ids with the old owner. If the new owner has another
    // index, the next StepSync finds no own volume for them and drops them.
    m_owner = owner;
    for (const auto& entry : m_volumes)
    {
        KyCollisionVolumeId id = entry.second->GetId();
        id.m_owner = owner;
        entry.second->SetId(id);
    }
}

void KyCollisionInterface::SetBodyActive(bool active)
{
    KyScopedLock lock(PhysicsLock());
    // Disabling a Box2D body also destroys its contacts, and those that were touching are reported
    // as ended.
    if (m_body != nullptr && g_physicsManager != nullptr)
        m_body->SetEnabled(active);
}

bool KyCollisionInterface::IsBodyActive()
{
    KyScopedLock lock(PhysicsLock());
    return m_body != nullptr && m_body->IsEnabled();
}

void KyCollisionInterface::SetPosition(const Math::KyVector2& position)
{
    if (RefuseNonFinite(AreBothFinite(position), "KyCollisionInterface::SetPosition"))
        return;
    KyScopedLock lock(PhysicsLock());
    // The body is placed there at once, without a sweep over what lies between. SetTransform sets
    // position and angle together, so the present angle is handed back.
    if (m_body != nullptr && g_physicsManager != nullptr)
        m_body->SetTransform(InterfaceToB2(position), m_body->GetAngle());
}

void KyCollisionInterface::SetBodyAngle(float angle)
{
    if (RefuseNonFinite(std::isfinite(angle), "KyCollisionInterface::SetBodyAngle"))
        return;
    KyScopedLock lock(PhysicsLock());
    if (m_body != nullptr && g_physicsManager != nullptr)
        m_body->SetTransform(m_body->GetPosition(), angle);
}

// In radians, as Box2D keeps it; StepSync converts to degrees for its hook.
float KyCollisionInterface::GetAngle() const { return m_body != nullptr ? m_body->GetAngle() : 0.0f; }

void KyCollisionInterface::GetLinearVelocity(Math::KyVector2& out) const
{
    out = m_body != nullptr ? FromB2(m_body->GetLinearVelocity()) : Math::KyVector2(0.0f, 0.0f);
}

float KyCollisionInterface::GetAngularVelocity() const
{
    return m_body != nullptr ? m_body->GetAngularVelocity() : 0.0f;
}

void KyCollisionInterface::SetAngularVelocity(float velocity)
{
    // Box2D gives a static body no velocity. Unlike the linear setters, this one also serves
    // kinematic bodies, since it sets the velocity without going through the mass.
    if (m_body == nullptr || m_body->GetType() == b2_staticBody)
        return;
    if (RefuseNonFinite(std::isfinite(velocity), "KyCollisionInterface::SetAngularVelocity"))
        return;
    if (velocity != 0.0f)
        m_body->SetAwake(true);
    m_body->SetAngularVelocity(velocity);
}

void KyCollisionInterface::SetLinearVelocity(const Math::KyVector2& velocity)
{
    // Only a dynamic body answers to an impulse, so static and kinematic ones are left alone.
    if (m_body == nullptr || m_body->GetType() != b2_dynamicBody)
        return;
    if (RefuseNonFinite(AreBothFinite(velocity), "KyCollisionInterface::SetLinearVelocity"))
        return;
    // The velocity is reached by an impulse for the missing part. In physics units, a body of mass
    // 2 moving at 3 and asked for 5 needs a change of 2: the impulse is 4, and Box2D divides it by
    // the mass and adds 2.
    const b2Vec2 change = InterfaceToB2(velocity) - m_body->GetLinearVelocity();
    m_body->ApplyLinearImpulseToCenter(m_body->GetMass() * change, true);
}

void KyCollisionInterface::AddLinearVelocity(const Math::KyVector2& velocity)
{
    if (m_body == nullptr || m_body->GetType() != b2_dynamicBody)
        return;
    if (RefuseNonFinite(AreBothFinite(velocity), "KyCollisionInterface::AddLinearVelocity"))
        return;
    // As in SetLinearVelocity, but the present velocity is not taken off, so repeated calls add
    // up.
    m_body->ApplyLinearImpulseToCenter(m_body->GetMass() * InterfaceToB2(velocity), true);
}

void KyCollisionInterface::ApplyAngularImpulse(float impulse)
{
    if (m_body == nullptr || m_body->GetType() != b2_dynamicBody)
        return;
    if (RefuseNonFinite(std::isfinite(impulse), "KyCollisionInterface::ApplyAngularImpulse"))
        return;
    // The factor is the mass, not the rotational inertia: the angular velocity changes by impulse
    // * mass / inertia, so the same value turns bodies of different shape differently. A body of
    // fixed rotation does not turn at all.
    m_body->ApplyAngularImpulse(impulse * m_body->GetMass(), true);
}

void KyCollisionInterface::ApplyLinearImpulse(const Math::KyVector2& impulse)
{
    if (m_body == nullptr || m_body->GetType() != b2_dynamicBody)
        return;
    if (RefuseNonFinite(AreBothFinite(impulse), "KyCollisionInterface::ApplyLinearImpulse"))
        return;
    const float mass = m_body->GetMass();
    // The mass cancels out, so the value acts as a change of velocity. It is taken in physics
    // units, while AddLinearVelocity converts from game units: (3, 0) on a mass of 2 is an impulse
    // of 6 and adds 3 to the body's x velocity.
    m_body->ApplyLinearImpulseToCenter(b2Vec2(impulse.x * mass, impulse.y * mass), true);
}

void KyCollisionInterface::SetGravityScale(float scale)
{
    if (m_body == nullptr || RefuseNonFinite(std::isfinite(scale), "KyCollisionInterface::SetGravityScale"))
        return;
    m_body->SetGravityScale(scale);
}

// For callers that need the lock around calls that do not take it themselves, such as the velocity
// and impulse calls, AddVolume and AddFixtureToVolume. Each call needs its UnlockPhysics, with the
// same manager set in between, or the lock is left unbalanced.
void KyCollisionInterface::LockPhysics()
{
    if (g_physicsManager != nullptr)
        g_physicsManager->GetLock().Enter();
}

void KyCollisionInterface::UnlockPhysics()
{
    if (g_physicsManager != nullptr)
        g_physicsManager->GetLock().Leave();
}

// Takes over the volume in every case: it ends up in the map or, when no fixture can be made, is
// deleted here. After a default id comes back the caller must not touch the pointer again.
KyCollisionVolumeId KyCollisionInterface::AddVolume(KyCollisionVolume* volume, uint32_t componentSerial,
                                                    const KyPhysicsShapeDefinition& definition)
{
    if (volume == nullptr)
        return KyCollisionVolumeId();
    b2Fixture* fixture = nullptr;
    if (m_body != nullptr && g_physicsManager != nullptr)
        fixture = g_physicsManager->AddFixtureByDefinition(definition, m_body);
    if (fixture == nullptr)
    {
        delete volume;
        return KyCollisionVolumeId();
    }
    volume->SetShapeType(int32_t(definition.m_type));
    volume->SetFixture(fixture);
    // Insert hands out the index that the fixture's record and the volume's id both carry, so it
    // has to come before them.
    const uint32_t index = m_volumes.Insert(volume);
    KyCollisionVolumeMap::SetFixtureRecord(fixture, index, volume->GetShapeType());
    KyCollisionVolumeId id;
    id.m_owner = m_owner;
    // OwnsId compares this serial with m_componentSerial. The two must be equal for FindVolumeById
    // and StepSync to find the volume by its id.
    id.m_serial = componentSerial;
    id.m_volumeIndex = index;
    volume->SetId(id);
    return id;
}

// Gives a fixture to a volume that has none, such as one that went through RemoveVolumeFixture.
// Unlike AddVolume it does not delete the volume on failure, which stays as it was.
bool KyCollisionInterface::AddFixtureToVolume(const KyPhysicsShapeDefinition& definition, KyCollisionVolume* volume)
{
    if (volume == nullptr || volume->GetFixture() != nullptr || m_body == nullptr || g_physicsManager == nullptr)
        return false;
    b2Fixture* fixture = g_physicsManager->AddFixtureByDefinition(definition, m_body);
    if (fixture == nullptr)
        return false;
    volume->SetFixture(fixture);
    volume->SetShapeType(int32_t(definition.m_type));
    // The volume did not pass through Insert, so the map has to be told. AddFootOffset relies on
    // the map's change count to know when its kept circles are out of date.
    m_volumes.NoteFixtureChange();
    const uint32_t index = volume->GetId().m_volumeIndex;
    // An index means something only within its own map. For a volume that is not in this one, the
    // same index could name another volume here, so the fixture gets no record.
    if (m_volumes.Find(index) == volume)
        KyCollisionVolumeMap::SetFixtureRecord(fixture, index, volume->GetShapeType());
    return true;
}

// The volume stays in the map without a fixture and with shape type -1, so code that walks the
// volumes has to expect a null fixture.
bool KyCollisionInterface::RemoveVolumeFixture(KyCollisionVolume* volume)
{
    KyScopedLock lock(PhysicsLock());
    if (volume == nullptr || volume->GetFixture() == nullptr || m_body == nullptr || g_physicsManager == nullptr)
        return false;
    b2Fixture* fixture = volume->GetFixture();
    // Box2D reports the end of the fixture's touching contacts when it
    // destroys the fixture, which waits for the end of a running step; those
    // reports must still find the volume, or its records and the other
    // volumes' records of it would outlive the contact.
    KyCollisionVolumeMap::ReleaseFixtureRecord(fixture);
    g_physicsManager->DestroyFixture(m_body, fixture);
    volume->SetFixture(nullptr);
    volume->SetShapeType(-1);
    m_volumes.NoteFixtureChange();
    return true;
}

// Index 0 never names a volume, so a default id is turned down even when the owner and serial
// agree.
bool KyCollisionInterface::OwnsId(const KyCollisionVolumeId& id) const
{
    return id.m_owner.GetIndex() == m_owner.GetIndex() && id.m_serial == m_componentSerial && id.m_volumeIndex != 0;
}

KyCollisionVolume* KyCollisionInterface::FindVolumeById(const KyCollisionVolumeId& id) const
{
    return OwnsId(id) ? m_volumes.Find(id.m_volumeIndex) : nullptr;
}

KyCollisionVolume* KyCollisionInterface::FindVolumeRecord(const b2Fixture* fixture) const
{
    return fixture != nullptr ? m_volumes.FindByFixture(fixture) : nullptr;
}

// For reports of an ending contact: this also finds the volume of a fixture whose record
// RemoveVolumeFixture has already released, which FindVolumeRecord is not asked to do.
KyCollisionVolume* KyCollisionInterface::FindVolumeOfEndingFixture(const b2Fixture* fixture) const
{
    return fixture != nullptr ? m_volumes.FindByFixtureOrReleased(fixture) : nullptr;
}

KyCollisionInterface* KyCollisionInterface::FromBody(const b2Body* body)
{
    if (body == nullptr)
        return nullptr;
    // User data of zero gives null. Any other value is taken for an interface, so no other code
    // may store a pointer of its own in a body that can reach this call.
    return reinterpret_cast<KyCollisionInterface*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

KyCollisionInterface* KyCollisionInterface::FromFixture(const b2Fixture* fixture)
{
    return fixture != nullptr ? FromBody(fixture->GetBody()) : nullptr;
}

int32_t KyCollisionInterface::GetFixtureShapeType(const b2Fixture* fixture)
{
    // The fixture carries its volume's shape type. The record outlives its
    // volume only on a body that is going, and such a body has no owner.
    if (FromFixture(fixture) == nullptr)
        return -1;
    return KyCollisionVolumeMap::GetFixtureShapeType(fixture);
}

KyCollisionVolume* KyCollisionInterface::GetVolume(int32_t kind) const
{
    // A quick refusal only: a kind that may be held still needs the walk, which also looks for the
    // primary mark.
    if (!m_volumes.MayHoldKind(kind))
        return nullptr;
    for (const auto& entry : m_volumes)
    {
        if (entry.kind == kind && entry.second->IsPrimary())
            return entry.second;
    }
    return nullptr;
}

// The first volume of the kind in map order answers for all of them. Without one, `out` is left as
// it was, which is why IsVolumeEnabled starts from false.
bool KyCollisionInterface::GetVolumeEnabledFlag(int32_t kind, bool& out) const
{
    for (const auto& entry : m_volumes)
    {
        if (entry.kind == kind)
        {
            out = entry.second->IsEnabled();
            return true;
        }
    }
    return false;
}

bool KyCollisionInterface::IsVolumeEnabled(int32_t kind) const
{
    bool enabled = false;
    return GetVolumeEnabledFlag(kind, enabled) && enabled;
}

void KyCollisionInterface::SetVolumeEnabled(int32_t kind, bool enabled)
{
    for (const auto& entry : m_volumes)
    {
        if (entry.kind == kind && entry.second->IsGloballyControlled())
            entry.second->SetEnabled(enabled);
    }
}

void KyCollisionInterface::EnableAllVolumes() { SetGloballyControlledEnabled(m_volumes, true); }

void KyCollisionInterface::DisableAllVolumes() { SetGloballyControlledEnabled(m_volumes, false); }

void KyCollisionInterface::SetVolumeCategoryBits(int32_t kind, uint16_t bits, bool set)
{
    ChangeFilterBits(m_volumes, kind, &b2Filter::categoryBits, bits, set);
}

void KyCollisionInterface::SetVolumeMaskBits(int32_t kind, uint16_t bits, bool set)
{
    ChangeFilterBits(m_volumes, kind, &b2Filter::maskBits, bits, set);
}

bool KyCollisionInterface::VolumeHasCategoryBits(int32_t kind, uint16_t bits) const
{
    return AnyFilterHasBits(m_volumes, kind, &b2Filter::categoryBits, bits);
}

bool KyCollisionInterface::VolumeHasMaskBits(int32_t kind, uint16_t bits) const
{
    return AnyFilterHasBits(m_volumes, kind, &b2Filter::maskBits, bits);
}

bool KyCollisionInterface::GetPrimaryVolumeCenter(int32_t kind, Math::KyVector2& out) const
{
    const KyCollisionVolume* volume = GetVolume(kind);
    return volume != nullptr && volume->GetFixture() != nullptr &&
           KyPhysicsUtils::GetFixtureCenter(volume->GetFixture(), out);
}

// The plain mean of the centres, whatever the size of the shapes: centres (0, 0) and (4, 2) give
// (2, 1). Volumes whose centre cannot be had are not counted, and `out` is written only on
// success.
bool KyCollisionInterface::GetVolumeCenter(bool includeDisabled, int32_t kind, Math::KyVector2& out) const
{
    Math::KyVector2 sum;
    int32_t count = 0;
    for (const auto& entry : m_volumes)
    {
        const KyCollisionVolume* volume = entry.second;
        if (entry.kind != kind || (!includeDisabled && !volume->IsEnabled()))
            continue;
        Math::KyVector2 centre;
        if (!KyPhysicsUtils::GetFixtureCenter(volume->GetFixture(), centre))
            continue;
        sum += centre;
        ++count;
    }
    if (count == 0)
        return false;
    out = sum * (1.0f / float(count));
    return true;
}

bool KyCollisionInterface::GetVolumesAABB(bool includeDisabled, int32_t kind, Math::KyAABB& out) const
{
    // Emptied first, so that a false answer leaves an invalid box rather than the caller's old
    // one.
    out = Math::KyAABB();
    for (const auto& entry : m_volumes)
    {
        const KyCollisionVolume* volume = entry.second;
        if (entry.kind != kind || (!includeDisabled && !volume->IsEnabled()))
            continue;
        Math::KyAABB box;
        if (KyPhysicsUtils::GetFixtureAABB(volume->GetFixture(), box) && box.m_valid)
            out.Merge(box);
    }
    return out.m_valid;
}

void KyCollisionInterface::KeepFootCircles() const
{
    // Noted before the walk, so that a result of -1 is kept as well and the walk is not repeated
    // until the volumes change.
    m_footChanges = m_volumes.GetChanges();
    m_footCircleCount = 0;
    for (const auto& entry : m_volumes)
    {
        const b2Fixture* fixture = entry.second->GetFixture();
        if (entry.kind != kCollisionVolumePhysical || fixture == nullptr || fixture->GetShape() == nullptr)
            continue;
        // One physical shape that is not a circle, or one circle more than the array holds, rules
        // the short way out for the whole body: -1 sends AddFootOffset to the fixtures. The count
        // is tested before the write, so the array is never overrun.
        if (fixture->GetShape()->GetType() != b2Shape::e_circle || m_footCircleCount == kFootCircles)
        {
            m_footCircleCount = -1;
            return;
        }
        const auto* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
        // Kept in the body's own coordinates, so the circles stay right while the body moves and
        // turns.
        m_footCircles[m_footCircleCount++] = FootCircle{circle->m_p.x, circle->m_p.y, circle->m_radius};
    }
}

// Moves the point by the way from the body's position to the lowest point of its physical volumes.
// Down is positive y: with the body at (100, 200) and a circle of radius 15 centred at (100, 210),
// the lowest point is (100, 225) and the point moves by (0, 25). It stays put when nothing reaches
// below the body's position.
void KyCollisionInterface::AddFootOffset(Math::KyVector2& point) const
{
    if (!m_volumes.MayHoldKind(kCollisionVolumePhysical))
        return;
    // Without a body the point is its own reference, so it would land on the lowest point itself.
    const Math::KyVector2 reference = m_body != nullptr ? FromB2(m_body->GetPosition()) : point;
    bool found = false;
    float bestDrop = 0.0f;
    Math::KyVector2 best;
    // The first lowest point that lies farthest below the body's position.
    const auto consider = [&](const Math::KyVector2& lowest) {
        const float drop = lowest.y - reference.y;
        // Strictly greater: of two equally low points the first stays, and a point level with the
        // reference or above it never counts.
        if (drop > bestDrop)
        {
            bestDrop = drop;
            best = lowest;
            found = true;
        }
    };
    if (m_footChanges != m_volumes.GetChanges())
        KeepFootCircles();
    if (m_footCircleCount >= 0 && m_body != nullptr)
    {
        // As GetFixtureLowestPoint finds a circle's lowest point.
        const b2Transform& xf = m_body->GetTransform();
        for (int32_t i = 0; i < m_footCircleCount; ++i)
        {
            const FootCircle& circle = m_footCircles[i];
            Math::KyVector2 lowest = KyPhysicsUtils::WorldPointInGameUnits(xf, b2Vec2(circle.m_x, circle.m_y));
            lowest.y += KyPhysicsUtils::FromPhysicsScalar(circle.m_radius);
            consider(lowest);
        }
    }
    else
    {
        for (const auto& entry : m_volumes)
        {
            Math::KyVector2 lowest;
            if (entry.kind == kCollisionVolumePhysical &&
                KyPhysicsUtils::GetFixtureLowestPoint(entry.second->GetFixture(), lowest))
                consider(lowest);
        }
    }
    if (found)
        point += best - reference;
}

void KyCollisionInterface::PreStep()
{
    if (m_preStepHook.IsSet())
        m_preStepHook();
    if (m_preStepVelocityHook.IsSet())
    {
        Math::KyVector2 velocity;
        // Read after the first hook has run, so a velocity changed there is the one passed on.
        GetLinearVelocity(velocity);
        m_preStepVelocityHook(velocity);
    }
}

// Brings the game up to date with a finished physics step: first the motion, then one pass over
// the contact records, then the clean-up. A record that ended in the step still gets a last
// OnContact with its touching mark cleared, provided both volumes can be found, and is removed
// after the pass.
void KyCollisionInterface::StepSync()
{
    // The step's fields at the front (the header says why): what the walk
    // before the step reads first, the contact records' bounds within the
    // first kStepBytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyCollisionInterface, m_preStepHook) == 0 &&
                      offsetof(KyCollisionInterface, m_body) + sizeof(b2Body*) <= 40 &&
                      offsetof(KyCollisionInterface, m_graveyardHeld) < 64 &&
                      offsetof(KyCollisionInterface, m_stepSyncHook) == 64 &&
                      offsetof(KyCollisionInterface, m_owner) + sizeof(KyEntityHandle) <= 128 &&
                      offsetof(KyCollisionInterface, m_volumes) + sizeof(uint32_t) * 2 + 24 <= kStepBytes &&
                      offsetof(KyCollisionInterface, m_contacts) + 16 <= kStepBytes,
                  "what the step's walks read of every body fits the interface's first kStepBytes");
#pragma GCC diagnostic pop
    // A count rather than a flag, since a hook or report may lead back into this function. Only
    // the outermost call may empty the graveyard.
    ++m_syncDepth;
    KyCollisionStepMotion motion;
    if (m_stepSyncHook.IsSet() && m_body != nullptr && m_body->GetType() == b2_dynamicBody)
    {
        motion.m_bodyPosition = FromB2(m_body->GetPosition());
        const float angleDegrees = Math::RadiansToDegrees(m_body->GetAngle());
        // The angle is held back, as a null pointer, only when the body cannot turn and
        // m_keepRotation is set. Either one alone still reports it.
        const bool reportAngle = !(m_body->IsFixedRotation() && m_keepRotation);
        m_stepSyncHook(reportAngle ? &angleDegrees : nullptr, motion.m_bodyPosition, motion.m_previousPosition);
    }
    if (m_afterSyncHook.IsSet())
        m_afterSyncHook();

    // Reports may change the volumes (their own or others'); volumes are looked
    // up again for every record and removed ones wait in the graveyard.
    const uint32_t endings = m_contactEndings;
    const uint32_t unreported = KyCollisionVolume::UnreportedEnds();
    // True when the last sync found each touching record backed by a contact and no end was
    // counted since. If both counts were 5 and 2 then and still are, the contact lists need no
    // walk; if either has moved, each touching record that gets this far is checked again.
    const bool wasListed =
        m_listed && m_body != nullptr && m_listedEndings == endings && m_listedUnreported == unreported;
    bool allListed = m_body != nullptr;
    for (size_t i = 0; i < m_contacts.Count(); ++i)
    {
        KyCollisionContactRecord& record = m_contacts[i];
        KyCollisionVolume* own = OwnsId(record.m_own) ? m_volumes.Find(record.m_own.m_volumeIndex) : nullptr;
        // Worked out anew for each record, because a report earlier in this pass may have ended
        // contacts and moved one of the counts.
        const bool asksLists =
            !wasListed || m_contactEndings != endings || KyCollisionVolume::UnreportedEnds() != unreported;
        // A volume that reports nothing needs the other side only to drop the
        // record once the other volume has gone. While no contact may have
        // gone unmarked, a touching record of it stays until the end of its
        // contact reaches it, or until an end that reaches no record has
        // the sync ask the lists and resolve the other side again; a record
        // that ended goes below either way. A level's ground holds a record
        // for every character on it, each of another entity.
        if (own != nullptr && !own->ReportsContacts() && (!record.m_touching || !asksLists))
        {
            record.m_new = false;
            continue;
        }
        KyCollisionVolume* other = own != nullptr ? record.m_other.Resolve(record.m_otherCollision) : nullptr;
        if (own == nullptr || other == nullptr)
        {
            record.m_new = false;
            // With either volume gone there is nobody to report to or about, so the record is
            // dropped without an OnContact.
            record.m_alive = false;
            continue;
        }
        // A record that ended touching in the step has nothing left to clear.
        if (record.m_touching)
        {
            const b2Fixture* otherFixture = other->GetFixture();
            // Without a fixture on the other side or a body on this one no contact can exist, and
            // the lists, which need both, must not be asked.
            if (otherFixture == nullptr || m_body == nullptr)
                record.m_touching = false;
            else if (asksLists)
            {
                // No contact at all means the record missed its end. A contact that is listed but
                // not touching proves little, as it may belong to another child or another own
                // fixture; if the record's own contact does not touch either, the record stays,
                // but allListed turns false and the next sync asks again.
                const b2Contact* contact = ListedContact(otherFixture);
                if (contact == nullptr)
                    record.m_touching = false;
                else if (!contact->IsTouching() && !OwnContactTouches(own->GetFixture(), otherFixture, record))
                    allListed = false;
            }
        }
        // No Box2D step runs during the reports, so the list cannot grow here.
        own->OnContact(other, record.m_childIndex, record, motion);
        m_contacts[i].m_new = false;
    }
    // An empty list has nothing to remove (and no disabled record to count).
    if (m_contacts.Count() != 0)
        m_contacts.RemoveFinished();
    // An end counted during the reports spoils the result too. The counts are stored as they were
    // before the pass, so they match next time only if nothing has ended since then.
    m_listed = allListed && m_body != nullptr && m_contactEndings == endings &&
               KyCollisionVolume::UnreportedEnds() == unreported;
    m_listedEndings = endings;
    m_listedUnreported = unreported;

    // Runs after the finished records are gone but before the graveyard is emptied, so volumes
    // removed during the reports still exist here.
    if (m_postStepHook.IsSet())
        m_postStepHook();
    if (--m_syncDepth == 0 && m_graveyardHeld)
    {
        for (KyCollisionVolume* volume : m_graveyard)
            delete volume;
        m_graveyard.clear();
        m_graveyardHeld = false;
    }
}

bool KyCollisionInterface::IsInContactList(const b2Fixture* fixture) const
{
    return ListedContact(fixture) != nullptr;
}

// Finds a contact of this body that involves the fixture, touching or not, since Box2D also lists
// pairs whose boxes merely overlap. The first match is returned, whichever child or own fixture it
// belongs to. Both the fixture and m_body must not be null.
const b2Contact* KyCollisionInterface::ListedContact(const b2Fixture* fixture) const
{
    const b2Body* otherBody = fixture->GetBody();
    // With the fixture on this very body there is no second list to walk in turn, so the one list
    // is searched to its end.
    if (otherBody == m_body)
    {
        for (const b2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (edge->contact->GetFixtureA() == fixture || edge->contact->GetFixtureB() == fixture)
                return edge->contact;
        }
        return nullptr;
    }
    // A contact of the two bodies sits in both bodies' lists. A ground holds
    // a record for each character on it and a long list, each character a
    // short one: the two lists are walked in turn, and the end of either
    // settles the answer, so a record costs at most twice the shorter list.
    // An edge names the body on its other side: only the edges of the two
    // bodies' contacts are followed to their contact's fixtures.
    const b2ContactEdge* own = m_body->GetContactList();
    const b2ContactEdge* other = otherBody->GetContactList();
    // With 200 edges here and 2 on the other body and no match, the third round finds the other
    // list at its end: three edges were looked at here and two there.
    while (true)
    {
        if (own == nullptr)
            return nullptr;
        if (own->other == otherBody &&
            (own->contact->GetFixtureA() == fixture || own->contact->GetFixtureB() == fixture))
            return own->contact;
        own = own->next;
        if (other == nullptr)
            return nullptr;
        if (other->other == m_body &&
            (other->contact->GetFixtureA() == fixture || other->contact->GetFixtureB() == fixture))
            return other->contact;
        other = other->next;
    }
}

// Whether the one contact behind this record touches, where ListedContact may have found a
// neighbour of it. False also stands for "cannot tell", which costs StepSync no more than asking
// the lists again next time.
bool KyCollisionInterface::OwnContactTouches(const b2Fixture* ownFixture, const b2Fixture* otherFixture,
                                             const KyCollisionContactRecord& record) const
{
    // A record covers every child of its own fixture: only a fixture of one
    // child has a single contact of its own with the other child.
    if (ownFixture == nullptr || ownFixture->GetShape() == nullptr || ownFixture->GetShape()->GetChildCount() != 1)
        return false;
    const b2Body* otherBody = otherFixture != nullptr ? otherFixture->GetBody() : nullptr;
    for (const b2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        // An edge names the body on its other side: only the other body's
        // contacts are followed to their fixtures.
        if (edge->other != otherBody)
            continue;
        const b2Contact* contact = edge->contact;
        // Box2D decides which fixture of a pair is A, so both orders are tried. The child index is
        // compared on the other fixture's side, as that is the one the record holds.
        if ((contact->GetFixtureA() == ownFixture && contact->GetFixtureB() == otherFixture &&
             contact->GetChildIndexB() == record.m_childIndex) ||
            (contact->GetFixtureB() == ownFixture && contact->GetFixtureA() == otherFixture &&
             contact->GetChildIndexA() == record.m_childIndex))
            return contact->IsTouching();
    }
    return false;
}

// The record keeps ids, not pointers, so a volume deleted later is simply not found by StepSync.
// Nothing looks for an existing record of the same key: a second call adds a second record.
void KyCollisionInterface::AddContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex)
{
    m_contacts.Append(own->GetId(), other->GetId(), childIndex);
}

void KyCollisionInterface::EndContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex)
{
    // Marks every record of the key, so one end closes them all. They stay in the list until
    // StepSync has reported them.
    m_contacts.MarkNotTouching(own->GetId(), other->GetId(), childIndex);
}

// True asks for the contact to be disabled. Box2D enables a contact again each time it updates it,
// so the answer counts for one step and has to be given anew in the next. Unlike EndContact, this
// marks only the first record of the key.
bool KyCollisionInterface::PreSolveContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex)
{
    const bool disable = own->ShouldDisableContact(other, childIndex);
    m_contacts.SetDisabled(own->GetId(), other->GetId(), childIndex, disable);
    return disable;
}
