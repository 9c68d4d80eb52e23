#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/physics/KyCollisionHook.h"
#include "engine/physics/KyCharMotionTurbineMove.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionVolumeId.h"
#include "engine/physics/KyContactClosestPoints.h"
#include "engine/physics/KyPhysicsManager.h"

class b2Fixture;
class KyCollisionVolume;
class KyEntity;
struct KyCollisionHitRecord;
struct KyCollisionMaterial;
struct KyCollisionSweepHit;

// Decelerations of a push velocity (game units per second squared), by whether
// the pushed body stands on ground, flies or rises, and whether its own move
// works against the push. minup and maxup bound the rising speeds between
// which the rising decelerations blend.
struct KyImpactDirectionSettings
{
    float m_groundAgainst = 72.0f;
    float m_groundStandard = 48.0f;
    float m_airAgainst = 56.0f;
    float m_airStandard = 8.0f;
    float m_airUpAgainst = 72.0f;
    float m_airUpStandard = 6.0f;
    float m_minUp = -0.5f;
    float m_maxUp = -12.0f;

    // Takes each child element present ("groundagainst", ...) as a float;
    // always true.
    bool FromXML(const tinyxml2::XMLElement* element);
};

// The gravity multiplier slots that other components set ("ChangeGravityPercent").
enum KyCollisionComponentGravityScaleSlot : int32_t
{
    kGravityScaleSlot0 = 0,
    kGravityScaleSlot1 = 1,
    kGravityScaleSlot2 = 2,
    kGravityScaleSlotCount = 3,
};

// "Collison.SetCharMotionForceMove": a velocity held for a time.
struct tCharMotionForceMove
{
    tCharMotionForceMove(float x_, float y_, float time_) : x(x_), y(y_), time(time_) {}
    float x;
    float y;
    float time;
};

// The body the component creates (the "body" element).
struct KyCollisionBodyInfo
{
    static constexpr uint8_t kFlagStartActive = 0x01;
    static constexpr uint8_t kFlagDynamic = 0x02;
    static constexpr uint8_t kFlagFixedRotation = 0x04;
    static constexpr uint8_t kFlagAllowSleep = 0x10;
    static constexpr float kUnsetGravityScale = -1024.0f;

    Math::KyVector2 m_position;
    float m_z = 0.0f;
    float m_gravityScale = kUnsetGravityScale;
    float m_angularDamping = -1.0f;
    float m_linearDamping = -1.0f;
    uint8_t m_flags = kFlagStartActive | kFlagAllowSleep;

    bool IsDynamic() const { return (m_flags & kFlagDynamic) != 0; }
};

// One volume to create (a "shape" element, or built by code).
struct KyCollisionShapeInfo
{
    uint32_t m_serial = 0;
    int32_t m_volumeType = kCollisionVolumePhysical;
    bool m_allowDropDown = false;
    bool m_allowDig = false;
    bool m_preventEnemySpawn = false;
    bool m_skipVelocityEdgeCheck = false;
    bool m_checkFootPlane = false;
    bool m_strictlyEnforceGround = false;
    bool m_transporter = false;
    bool m_trackContactEdges = true;
    bool m_enabled = true;
    bool m_meleeImmunity = false;
    bool m_globalControl = true;
    bool m_primary = false;
    uint16_t m_impactSearch = 0;
    uint16_t m_impactAttribute = 0;
    uint32_t m_extraCollisionFlags = 0;
    uint32_t m_id = 0xFFFFFFFFu;  // KyHash of m_idText; invalid when none
    KyStringFixed<64> m_idText;
    KyPhysicsShapeDefinition m_shape;
};

// One classified contact of a step.
struct KyCollisionContactEntry
{
    Math::KyVector2 m_normal;
    uint32_t m_flags = 0;
};

// The contacts of the current step and the ground state derived from them.
struct KyCollisionContactAccumulator
{
    std::vector<KyCollisionContactEntry> m_ground;
    std::vector<KyCollisionContactEntry> m_wall;
    std::vector<KyCollisionContactEntry> m_ceiling;
    Math::KyVector2 m_groundNormal;
    Math::KyVector2 m_previousGroundNormal;
    Math::KyVector2 m_wallNormal;
    Math::KyVector2 m_ceilingNormal;
    const KyCollisionMaterial* m_groundMaterial = nullptr;
    const b2Fixture* m_groundFixture = nullptr;
    KyEntityHandle m_carrier;
    int32_t m_groundDepth = 0;
    bool m_onDropDownEdge = false;
    bool m_onDiggableGround = false;
    bool m_onGround = false;
    bool m_wasOnGround = false;
    bool m_hadContact = false;
    bool m_hadWallLastStep = false;
};

// What the downward ground probe found.
struct KyGroundSearchResult
{
    Math::KyVector2 m_normal;
    const b2Fixture* m_fixture = nullptr;
    const KyCollisionMaterial* m_material = nullptr;
    float m_hitY = 0.0f;
    int32_t m_depth = 0;
    bool m_hasDepth = false;
    bool m_dropDown = false;
    bool m_diggable = false;
    bool m_transporter = false;
    bool m_checkFootPlane = false;
};

// The collision component ("collision"): gives an entity its Box2D body and
// collision volumes, built from its data when the entity's components are
// post-initialised, keeps entity and body in step every physics step, moves
// characters itself while character motion is on (ground, wall and ceiling
// contacts bend the motion) and answers the collision messages of the other
// components. Game thread only.
class KyComponentCollision : public KyComponentBase
{
public:
    // Made and deleted in bursts (a burst of fire): the memory of the last
    // ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyComponentCollision, 2048)

    static constexpr const char* kTypeName = "collision";
    static constexpr uint32_t kCurrentVersion = 6;
    static constexpr uint32_t kPushVectorLockIgnore = 0x80000;
    static constexpr uint32_t kDropDownIgnoreEdges = 0x1;
    static constexpr uint32_t kDropDownForcedMove = 0x2;

    using Delegate = KyCollisionHook<void()>;
    using AttackContactHandler = KyCollisionHook<void(const KyCollisionHitRecord&)>;
    // The first active FBI van (the game registers the lookup); an empty handle when none.
    using ActiveVanQuery = KyEntityHandle (*)();

    KyComponentCollision();
    ~KyComponentCollision() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    const char* GetTypeName() const override { return kTypeName; }
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // Keeps the step time of the motion's next step, nothing else.
    void Tick(float dt) override;
    bool TicksOnAnyThread() const override { return true; }
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // Refuses a record whose speeds lie beyond what a body of the world can
    // move in a step (Box2D's translation limit at the fixed step), or whose
    // gravity would add more than that in one step.
    bool FromSnapshot(KyInputStream& stream) override;
    static const float kMaxSnapshotSpeed;
    static const float kMaxSnapshotGravity;
    void SetEntity(const KyEntityHandle& handle) override;

    // Copies the data the clone carries (not the material name, the motion
    // state, the delegates or the public switches).
    void CopyData(const KyComponentCollision& other);

    // --- Building the data ----------------------------------------------------
    void AddShapeInfo(const KyCollisionShapeInfo& info);
    // Keeps, on the calling thread, the memory of `count` shots' collision:
    // the components (with their step hooks' lists), their attack and physical volumes, the shape lists (with
    // the room of a shot's few shapes) and the volume maps' lists, so that a
    // new peak of shots in flight takes none of them from the heap.
    static void ReserveShotCollisions(size_t count);
    uint32_t TakeNextShapeSerial() { return m_nextShapeSerial++; }
    void SetBodyInfo(const KyCollisionBodyInfo& info);
    void SetVersion(uint32_t version) { m_version = version; }
    void SetNextShapeSerial(uint32_t serial) { m_nextShapeSerial = serial; }
    void AssignShapeSerials();
    void SetMaterial(const char* name);
    void CreateCollision();

    // --- Body ------------------------------------------------------------------
    void SetLinearVelocity(const Math::KyVector2& velocity);
    void SetLinearVelocity(float x, float y) { SetLinearVelocity(Math::KyVector2(x, y)); }
    Math::KyVector2 GetLinearVelocity() const;
    void SetAngularVelocity(float velocity);
    float GetAngularVelocity() const;
    float GetAngle() const;
    void ApplyAngularImpulse(float impulse);
    void ApplyLinearImpulse(const Math::KyVector2& impulse);
    void SetBodyPosition(const Math::KyVector2& position);
    void SetMainVolumeEnabled(bool enabled);
    void SetTriggerVolumesEnabled(bool enabled);
    bool IsMainVolumeEnabled() const;
    bool SetVolumeEnabledByName(const char* name, bool enabled);
    bool SetVolumeEnabledById(uint32_t id, bool enabled);
    KyCollisionVolume* GetVolumeById(uint32_t id) const;
    bool IsFixtureMeleeable(const b2Fixture* fixture) const;
    void SetStepSyncEnabled(bool enabled) { m_stepSyncEnabled = enabled; }

    // --- Character motion ---------------------------------------------------------
    void SetMoveVelocity(const Math::KyVector2& velocity);
    void SetVerticalSpeed(float speed) { m_verticalSpeed = speed; }
    void AddMoveSpeed(float delta) { m_moveSpeed += delta; }
    void AddVerticalSpeed(float delta, bool capUpward);
    void ApproachMoveSpeed(float target, float step);
    void ApproachVerticalSpeed(float target, float step);
    void SetPushVelocity(const Math::KyVector2& velocity, const KyImpactDirectionSettings* settings);
    void AddPushVelocity(const Math::KyVector2& velocity, const KyImpactDirectionSettings* settings);
    float GetEffectiveGravityScale() const;
    void UpdateGravityScale();
    bool GetMainCircleShape(float& radius, uint16_t (&filter)[2]) const;
    void GetMainQueryFilter(uint16_t (&filter)[2]) const;
    bool SweepMainCircle(const Math::KyVector2& offset, const Math::KyVector2* footPoint, Math::KyVector2& motion);
    int32_t GetGroundDepth();

    // --- Step hooks -------------------------------------------------------------
    void PreStepMotion();
    void CacheStepVelocity(const Math::KyVector2& velocity);
    // The body's velocity after inherited motion was added to it this step
    // (the step's cached velocity stays the body's own).
    void SetInheritedMotionVelocity(const Math::KyVector2& velocity) { m_stepVelocity[1] = velocity; }
    void OnStepSync(const float* angleDegrees, const Math::KyVector2& bodyPosition, Math::KyVector2& previous);
    void OnAfterStepSync();
    void PostStep();
    bool ShouldIgnoreContact(const Math::KyVector2& point, KyCollisionVolume* own, KyCollisionVolume* other,
                             int32_t childIndex);
    void OnPhysicalVolumeContact(const Math::KyVector2& point, KyCollisionVolume* own, KyCollisionVolume* other,
                                 int32_t childIndex);
    void OnAttackVolumeContact(const KyCollisionSweepHit& hit, const KyCollisionVolumeId& other,
                               const Math::KyVector2& direction, const Math::KyVector2& position,
                               uint16_t categoryBits);
    void ResolveContacts();
    void UpdateGroundFollow();
    bool SearchGround(const Math::KyVector2& start, float length, const uint16_t (&filter)[2],
                      KyGroundSearchResult& out);
    bool FootIsBelow(const KyGroundSearchResult& hit) const;

    static void SetActiveVanQuery(ActiveVanQuery query) { s_activeVanQuery = query; }

    // --- Members read and switched by other components ----------------------------
    KyCollisionInterface& GetInterface() { return m_interface; }
    const KyCollisionInterface& GetInterface() const { return m_interface; }
    const KyCollisionBodyInfo& GetBodyInfo() const { return m_bodyInfo; }
    bool IsBodyInfoValid() const { return m_bodyInfoValid; }
    const std::vector<KyCollisionShapeInfo>& GetShapeInfos() const { return m_shapeInfos; }
    const KyCollisionContactAccumulator& GetContacts() const { return m_contacts; }
    const KyStringFixed<64>& GetMaterialName() const { return m_materialName; }
    uint32_t GetVersion() const { return m_version; }
    uint32_t GetNextShapeSerial() const { return m_nextShapeSerial; }
    const Math::KyVector2& GetLastEntityPosition() const { return m_lastEntityPosition; }
    const Math::KyVector2& GetFootPosition() const { return m_footPosition; }
    bool IsOnGround() const { return m_contacts.m_onGround; }
    // While the ground probe is off (a rider sits on its mount) the body
    // neither searches for ground below it nor counts as standing on any.
    void SetGroundProbeEnabled(bool enabled) { m_groundProbe = enabled; }
    bool IsGroundProbeEnabled() const { return m_groundProbe; }
    float GetMoveSpeed() const { return m_moveSpeed; }
    float GetVerticalSpeed() const { return m_verticalSpeed; }
    float GetPushVelocity() const { return m_pushVelocity; }
    float GetGravity() const { return m_gravity; }
    int32_t GetBlockPierce() const { return m_blockPierce; }
    int32_t GetZOffset() const { return m_zOffset; }
    // The drawing depth offset from what the entity stands on; takes effect
    // at the next depth update.
    void SetZOffset(int32_t offset) { m_zOffset = offset; }
    uint32_t GetDropDownFlags() const { return m_dropDownFlags; }
    uint32_t GetPushVectorLock() const { return m_pushVectorLock; }
    // Sets or clears push-block bits (while any is set "ApplyPushVector" is ignored).
    void SetPushVectorLockBits(uint32_t bits, bool set) { m_pushVectorLock = set ? (m_pushVectorLock | bits) : (m_pushVectorLock & ~bits); }
    // Sets or clears drop-down flag bits (kDropDownIgnoreEdges lets the body pass one-way platforms).
    void SetDropDownFlagBits(uint32_t bits, bool set) { m_dropDownFlags = set ? (m_dropDownFlags | bits) : (m_dropDownFlags & ~bits); }
    float GetGroundSearchDistance() const { return m_groundSearchDistance; }
    bool IsUsingGroundZ() const { return m_useGroundZ; }
    // The ground follow of the post step (XML "usegroundz", "RequestGroundSearch").
    void SetUseGroundZ(bool use) { m_useGroundZ = use; }
    // Settings of code-built bodies (projectiles): the ground probe's reach,
    // no foot height, and a ground follow every fourth step counted from
    // `counterStart` (on when it is not negative).
    void SetGroundSearchDistance(float distance) { if (distance > 0.0f) m_groundSearchDistance = distance; }
    void SetSkipFootHeight(bool skip) { m_skipFootHeight = skip; }
    void SetUpdateZInfrequent(int32_t counterStart) { m_updateZInfrequent = counterStart >= 0, m_zUpdateCounter = uint8_t(counterStart); }
    bool IsUsingAbsoluteZOrder() const { return m_useAbsoluteZOrder; }
    void SetUseAbsoluteZOrder(bool use) { m_useAbsoluteZOrder = use; }
    bool IsTravellingByInheritedMotion() const { return m_travellingByInheritedMotion; }
    const tCharMotionForceMove& GetForcedMove() const { return m_forcedMove; }
    const tCharMotionTurbineMove& GetTurbineMove() const { return m_turbineMove; }
    float GetLowerFallGravity() const { return m_lowerFallGravity; }
    float GetGravityMultiplier(int32_t slot) const { return m_gravityMultipliers[slot]; }
    const KyImpactDirectionSettings& GetImpactDirectionSettings() const { return m_impactSettings; }
    void SetStepTime(float dt) { m_stepTime = dt; }
    void SetGravity(float gravity) { m_gravity = gravity; }

    std::vector<Delegate> m_afterSyncDelegates;
    std::vector<Delegate> m_postStepDelegates;
    // One of the post-step delegates that has nothing to do after a step
    // in which the attack contact handler was not called (a shot resolving
    // the contacts it booked through the handler): the post step passes it
    // by after such a step without reaching into its object.
    Delegate m_attackContactsDelegate;
    // The body's own gravity is off (its scale 0) while the character motion
    // steps it: the motion applies the gravity flag itself.
    bool m_characterMotion = false;

private:
    // What the step's hooks read of every body, together with the step
    // fields at the front of the interface that follows (the delegates and
    // the character motion switch above open the run): before and after
    // every step the physics walks every body, each body's component cold by
    // then, so that every line of the run that a hook reads is a miss. The
    // run is checked beside the post step; a field that the hooks do not
    // read of every body belongs below the interface.
    Math::KyVector2 m_lastEntityPosition;
    Math::KyVector2 m_footPosition;
    Math::KyVector2 m_stepVelocity[2];
    // The contact accumulator's lists, ground material, ground fixture,
    // carrier and contact flag are as the after-sync leaves them, and its
    // ground depth is m_resetGroundDepth: the next after-sync finds nothing
    // to reset unless the character depth changed. Every write of those
    // fields clears it.
    int32_t m_resetGroundDepth = 0;
    bool m_contactsReset = false;
    // The closest points hold answers (the contact filter or the
    // classification asked for one since they were last cleared).
    bool m_closestPointsKept = false;
    bool m_stepSyncEnabled = true;
    bool m_skipFootHeight = false;
    bool m_useGroundZ = false;
    bool m_attackContactReported = false;  // the attack contact handler called since the last post step
    KyCollisionInterface m_interface;

public:
    AttackContactHandler m_attackContactHandler;

    bool m_gravityEnabled = true;
    bool m_snapshotEnabled = true;
    bool m_forcedMoveLock = false;
    // Reasons (one bit each) that hold the body to the moves of its own
    // states: while any is set, forced moves from outside ("SetForceMove")
    // are refused. Bit 0: a flying bot flipped by an alien, or dying.
    uint32_t m_movementHold = 0;
    static constexpr uint32_t kMovementHoldOwnMotion = 0x1;
    bool m_replicateCharacterMotion = false;
    float m_maxFallSpeed = 0.0f;
    float m_maxRiseSpeed = 0.0f;
    float m_maxMoveSpeed = 0.0f;

private:
    friend struct KyComponentCollisionXml;

    KyCollisionVolume* BuildCollisionShapeFromInfo(const KyCollisionShapeInfo& info);
    void RecordEntityPosition(KyEntity& entity);
    void ClearClosestPoints()
    {
        if (m_closestPointsKept)
        {
            m_closestPoints.Clear();
            m_closestPointsKept = false;
        }
    }
    KyCollisionVolume* FirstVolume(int32_t kind) const;
    bool SetVolumeEnabledByHash(uint32_t id, bool enabled);
    bool ContactIsSkipped(const KyCollisionVolume* other) const;
    // A contact into one of the step's lists; a list's first contact takes
    // the room of a destroyed body's list (ReturnContactLists hands it back).
    static void PushContact(std::vector<KyCollisionContactEntry>& list, const KyCollisionContactEntry& entry);
    void ReturnContactLists();
    void AddClassifiedContact(int32_t kind, const Math::KyVector2& normal, const Math::KyVector2& point,
                              const Math::KyVector2& closest, bool ownIsCircle, uint32_t userValue,
                              const b2Fixture* otherFixture);
    void SearchWall();

    // Message handlers.
    int32_t HandlePushVector(KyEntityMessage& message);
    int32_t HandleProperty(KyEntityMessage& message, bool set);
    void SetTravellingByInheritedMotion(bool travelling);
    void ActivateFriendlyFireVolume(bool active);

    static ActiveVanQuery s_activeVanQuery;

    // What the character motion reads before every step, together and right
    // after the public motion switches and limits above (the push settings
    // last: only a push reads them).
    bool m_stopFallingNextStep = false;
    float m_moveSpeed = 0.0f;
    float m_verticalSpeed = 0.0f;
    float m_stepTime = 0.0f;
    float m_gravity = 1.0f;
    float m_pushVelocity = 0.0f;
    float m_lowerFallGravity = 0.0f;
    float m_gravityMultipliers[kGravityScaleSlotCount] = {-1.0f, -1.0f, -1.0f};
    KyCollisionBodyInfo m_bodyInfo;  // its gravity scale
    tCharMotionForceMove m_forcedMove{0.0f, 0.0f, 0.0f};
    tCharMotionTurbineMove m_turbineMove{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    KyImpactDirectionSettings m_impactSettings;
    int32_t m_zOffset = 0;
    int32_t m_zStandOffset = 0;
    int32_t m_blockPierce = 0;
    float m_groundSearchDistance = 0.25f;
    float m_wallSearchDistance = 0.0f;
    uint32_t m_pushVectorLock = 0;
    uint32_t m_version = kCurrentVersion;
    uint32_t m_nextShapeSerial = 1;
    uint32_t m_dropDownFlags = 0;
    bool m_useAbsoluteZOrder = false;
    bool m_useStandOffsetAlways = false;
    bool m_softenEnforcedGroundNormal = true;
    bool m_updateZInfrequent = false;
    bool m_bodyInfoValid = false;
    bool m_friendlyFireVolumeActive = false;
    bool m_canUseInheritMotionCarrier = false;
    bool m_groundProbe = true;
    bool m_travellingByInheritedMotion = false;
    uint8_t m_zUpdateCounter = 255;
    std::vector<KyCollisionShapeInfo> m_shapeInfos;
    uint16_t m_friendlyFireCategory = 0;
    uint16_t m_friendlyFireMask = 0;
    KyStringFixed<64> m_materialName;
    KyCollisionContactAccumulator m_contacts;
    // The closest points of this tick's contacts, shared by the contact filter
    // and the classification; cleared after every step sync.
    KyContactClosestPoints m_closestPoints;
    // Named volumes by name hash, sorted by hash (a vector keeps <map> out of
    // this widely included header).
    std::vector<std::pair<uint32_t, KyCollisionVolumeId>> m_namedVolumes;
};
