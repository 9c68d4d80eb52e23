#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/physics/KyCollisionContactList.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCollisionVolumeMap.h"

class b2Body;
class b2Contact;
class b2Fixture;
class KyPhysicsManager;
struct KyPhysicsBodyDefinition;
struct KyPhysicsShapeDefinition;

namespace Math
{
class KyAABB;
}

// One entity's presence in the physics world: its Box2D body (whose user data
// points back here), the collision volumes on it, the contacts of those
// volumes and the hooks through which the owner takes part in every step.
// Body and fixture operations take the physics manager's lock; the step hooks
// and the volumes' contact reports run outside it. Without a registered
// physics manager those operations do nothing. Game thread only.
class KyCollisionInterface
{
public:
    // (angle in degrees or null when not reported, body position, previous
    // position to fill), after every step, dynamic bodies only.
    using StepSyncHook = KyCollisionHook<void(const float*, const Math::KyVector2&, Math::KyVector2&)>;
    using VoidHook = KyCollisionHook<void()>;
    using VelocityHook = KyCollisionHook<void(const Math::KyVector2&)>;
    using DepthHook = KyCollisionHook<int32_t()>;

    KyCollisionInterface() = default;
    ~KyCollisionInterface();

    KyCollisionInterface(const KyCollisionInterface&) = delete;
    KyCollisionInterface& operator=(const KyCollisionInterface&) = delete;

    static void SetPhysicsManager(KyPhysicsManager* manager);
    static void ClearPhysicsManager();
    static KyPhysicsManager* GetPhysicsManager();

    // --- Body -------------------------------------------------------------
    void CreateCollisionBody(const KyPhysicsBodyDefinition& definition);
    // Deletes the volumes, destroys the body, forgets the owner and the serial.
    void ReleaseBody();
    void SetOwner(const KyEntityHandle& owner);
    void SetBodyActive(bool active);
    bool IsBodyActive();
    void SetPosition(const Math::KyVector2& position);
    void SetBodyAngle(float angle);
    float GetAngle() const;
    void GetLinearVelocity(Math::KyVector2& out) const;
    float GetAngularVelocity() const;
    void SetAngularVelocity(float velocity);
    void SetLinearVelocity(const Math::KyVector2& velocity);
    void AddLinearVelocity(const Math::KyVector2& velocity);
    void ApplyAngularImpulse(float impulse);
    // An impulse (scaled by the body mass) at the centre of a dynamic body.
    void ApplyLinearImpulse(const Math::KyVector2& impulse);
    void SetGravityScale(float scale);
    void LockPhysics();
    void UnlockPhysics();

    // --- Volumes ----------------------------------------------------------
    // Takes ownership; the empty id (and the volume deleted) when no fixture
    // results.
    KyCollisionVolumeId AddVolume(KyCollisionVolume* volume, uint32_t componentSerial,
                                  const KyPhysicsShapeDefinition& definition);
    bool AddFixtureToVolume(const KyPhysicsShapeDefinition& definition, KyCollisionVolume* volume);
    bool RemoveVolumeFixture(KyCollisionVolume* volume);
    KyCollisionVolume* FindVolumeById(const KyCollisionVolumeId& id) const;
    KyCollisionVolume* FindVolumeRecord(const b2Fixture* fixture) const;
    // The same for a caller that has read the fixture's user data (its
    // KyFixtureRecord) already, as the hit queries do for every fixture.
    KyCollisionVolume* FindVolumeRecord(const b2Fixture* fixture, uint64_t record) const
    {
        return m_volumes.FindByRecord(fixture, record);
    }
    // For Box2D's end reports: the volume of the fixture, also when the volume
    // has let go of it (RemoveVolumeFixture) and it is being destroyed.
    KyCollisionVolume* FindVolumeOfEndingFixture(const b2Fixture* fixture) const;
    static KyCollisionInterface* FromFixture(const b2Fixture* fixture);
    static KyCollisionInterface* FromBody(const b2Body* body);
    // The step's fields of an interface lie in its first kStepBytes; an
    // owner that holds the interface (the collision component) keeps what
    // its step hooks read in the kOwnerStepBytes just before it.
    static constexpr size_t kStepBytes = 184;
    static constexpr size_t kOwnerStepBytes = 112;
    // Fetches ahead the lines of those fields for the interface at the
    // address a body's user data holds (0 for none): for the walks over the
    // bodies around the step, a few bodies ahead. Only a hint: the address
    // is never read.
    static void PrefetchStepFields(uintptr_t address)
    {
        if (address == 0)
            return;
        const char* first = reinterpret_cast<const char*>(address) - kOwnerStepBytes;
        for (size_t offset = 0; offset < kOwnerStepBytes + kStepBytes; offset += 64)
            __builtin_prefetch(first + offset);
        __builtin_prefetch(first + kOwnerStepBytes + kStepBytes - 1);
    }
    static int32_t GetFixtureShapeType(const b2Fixture* fixture);
    KyCollisionVolume* GetVolume(int32_t kind) const;
    bool GetVolumeEnabledFlag(int32_t kind, bool& out) const;
    bool IsVolumeEnabled(int32_t kind) const;
    bool IsMainVolumeEnabled() const { return IsVolumeEnabled(kCollisionVolumePhysical); }
    void SetVolumeEnabled(int32_t kind, bool enabled);
    void EnableAllVolumes();
    void DisableAllVolumes();
    void SetVolumeCategoryBits(int32_t kind, uint16_t bits, bool set);
    void SetVolumeMaskBits(int32_t kind, uint16_t bits, bool set);
    bool VolumeHasCategoryBits(int32_t kind, uint16_t bits) const;
    bool VolumeHasMaskBits(int32_t kind, uint16_t bits) const;
    bool GetPrimaryVolumeCenter(int32_t kind, Math::KyVector2& out) const;
    bool GetVolumeCenter(bool includeDisabled, int32_t kind, Math::KyVector2& out) const;
    bool GetVolumesAABB(bool includeDisabled, int32_t kind, Math::KyAABB& out) const;
    void AddFootOffset(Math::KyVector2& point) const;

    // --- Step and contact work (called by the listeners) ------------------
    void PreStep();
    void StepSync();
    void AddContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex);
    void EndContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex);
    bool PreSolveContact(KyCollisionVolume* own, KyCollisionVolume* other, int32_t childIndex);

    // --- Members ------------------------------------------------------------
    StepSyncHook& GetStepSyncHook() { return m_stepSyncHook; }
    VoidHook& GetPreStepHook() { return m_preStepHook; }
    VelocityHook& GetPreStepVelocityHook() { return m_preStepVelocityHook; }
    VoidHook& GetAfterSyncHook() { return m_afterSyncHook; }
    VoidHook& GetPostStepHook() { return m_postStepHook; }
    DepthHook& GetDepthHook() { return m_depthHook; }

    const KyEntityHandle& GetOwner() const { return m_owner; }
    b2Body* GetBody() const { return m_body; }
    const void* GetMaterial() const { return m_material; }
    void SetMaterial(const void* material) { m_material = material; }
    uint32_t GetComponentSerial() const { return m_componentSerial; }
    void SetComponentSerial(uint32_t serial) { m_componentSerial = serial; }
    bool GetKeepRotation() const { return m_keepRotation; }
    void SetKeepRotation(bool keep) { m_keepRotation = keep; }
    const KyCollisionVolumeMap& GetVolumes() const { return m_volumes; }
    const KyCollisionContactList& GetContacts() const { return m_contacts; }
    // Whether the id names a volume of this interface.
    bool OwnsId(const KyCollisionVolumeId& id) const;

    // Whether a contact of the body's Box2D contact list has the fixture on
    // either side (touching or not). The body must exist.
    bool IsInContactList(const b2Fixture* fixture) const;
    // Box2D ended a contact of the body (or destroyed one that touched) and
    // the report of the end found no records: the sync asks the contact list
    // about its touching records again.
    void NoteContactEnded() { ++m_contactEndings; }
    // Whether the last sync found every touching record's contact touching,
    // so that the next may keep them without asking the contact lists
    // unless a contact could have gone unmarked since.
    bool FoundEveryTouchingRecordListed() const { return m_listed; }

private:
    void DeleteVolumes();
    void DestroyBodyLocked();
    // The foot of the physical volumes as GetFixtureLowestPoint finds it,
    // from the kept circles or by the walk.
    void KeepFootCircles() const;

    // What the step's walks read of every body, at the front and together
    // (the walks run over every body before and after each step, and each
    // body's interface is cold by then): the hooks, the body, the sync's
    // counters, the owner and serial, the volumes' kinds and the contact
    // records' bounds fill the first kStepBytes (checked beside StepSync).
    // What only some bodies or other callers read follows. The walk before
    // the step reads the first 40 bytes alone.
    VoidHook m_preStepHook;
    VelocityHook m_preStepVelocityHook;
    b2Body* m_body = nullptr;
    // Volumes removed while their own reports run wait in the graveyard
    // until the step sync ends.
    int32_t m_syncDepth = 0;
    // m_listed: every touching record had a touching contact in the body's
    // list at the last sync, and no contact could have gone since without
    // its records marked: records still touching need no walk. A touching
    // contact goes only through Box2D's report of its end, which marks its
    // records unless it cannot find them (noted) or another listener takes
    // it (noted).
    uint32_t m_contactEndings = 0;
    uint32_t m_listedEndings = 0;
    uint32_t m_listedUnreported = 0;
    uint32_t m_componentSerial = 0;
    bool m_listed = false;
    bool m_keepRotation = true;
    bool m_graveyardHeld = false;  // the graveyard holds volumes
    StepSyncHook m_stepSyncHook;
    VoidHook m_afterSyncHook;
    VoidHook m_postStepHook;
    KyEntityHandle m_owner;
    KyCollisionVolumeMap m_volumes;
    KyCollisionContactList m_contacts;
    DepthHook m_depthHook;
    const void* m_material = nullptr;  // the owner's collision material record
    std::vector<KyCollisionVolume*> m_graveyard;
    const b2Contact* ListedContact(const b2Fixture* fixture) const;
    // The first contact of the other fixture in the lists may be another
    // fixture's of this body (a hit box beside the feet on a ground) that
    // overlaps without touching: the record still counts as listed when its
    // own contact (its own fixture with the other's child) touches, since
    // that contact cannot go without the report of its end marking the
    // record.
    bool OwnContactTouches(const b2Fixture* ownFixture, const b2Fixture* otherFixture,
                           const KyCollisionContactRecord& record) const;
    // The foot is asked of every body at every step. When every physical
    // volume's fixture is a circle (as a character's and a pickup's are),
    // their centres and radii (physics units, the fixtures' own) are kept in
    // the volumes' order, so that the foot reads the body's transform alone;
    // they are taken again when the volumes' changes move on.
    static constexpr int32_t kFootCircles = 2;
    struct FootCircle
    {
        float m_x;
        float m_y;
        float m_radius;
    };
    mutable FootCircle m_footCircles[kFootCircles] = {};
    mutable uint32_t m_footChanges = 0;  // the volumes' changes they were taken at (0: never)
    mutable int32_t m_footCircleCount = -1;  // -1: a physical fixture that is no circle, or too many
};
