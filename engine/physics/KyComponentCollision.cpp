/*
 * Builds an entity's physics body and volumes from stored descriptions, then carries the results
 * of each physics step back to the entity. The body info and shapes must be set before
 * PostInitialize, which calls CreateCollision to make the body, connect the interface's step hooks
 * and add the volumes. During a step OnStepSync copies the body's place to the entity,
 * OnAfterStepSync empties the contact accumulator, and PostStep resolves contacts and runs the
 * listeners. ToSnapshot and FromSnapshot carry velocity and character motion between peers in a
 * compact record whose flag byte tells which floats follow.
 */
#include "engine/physics/KyComponentCollision.h"

#include <algorithm>

#include <box2d/box2d.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/physics/KyAttackCollisionVolume.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyCollisionVolumeMap.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyHitCollisionVolume.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/physics/KyTriggerCollisionVolume.h"

KY_DEFINE_TYPE_RECORD(KyComponentCollision, KyComponentBase::GetStaticType())

KyComponentCollision::ActiveVanQuery KyComponentCollision::s_activeVanQuery = nullptr;

namespace
{
constexpr uint32_t kMsgCollectConnectEdges = KyHash::Compute("CollectConnectEdges");
constexpr uint32_t kMsgQueryBlockPierce = KyHash::Compute("QueryBlockPierce");

// Snapshot flag bits.
constexpr uint8_t kSnapVelocityX = 0x01;
// The bit order is also the order of the floats in the record: the writer and the reader both walk
// bits 0 to 6, so moving a bit changes the format for both.
constexpr uint8_t kSnapVelocityY = 0x02;
// Marks that the record speaks for the character motion at all and has no float of its own. That
// lets a record say "all four motion values are zero", which differs from saying nothing about
// them.
constexpr uint8_t kSnapMotion = 0x04;
constexpr uint8_t kSnapMoveSpeed = 0x08;
constexpr uint8_t kSnapVerticalSpeed = 0x10;
constexpr uint8_t kSnapGravity = 0x20;
constexpr uint8_t kSnapPushVelocity = 0x40;
constexpr uint8_t kSnapMotionValues = kSnapMoveSpeed | kSnapVerticalSpeed | kSnapGravity | kSnapPushVelocity;

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copying the bytes gives the exact representation without breaking the aliasing rules.
    // Compared as bits, 0.0 and -0.0 differ, while a NaN equals an identical NaN; OnStepSync
    // relies on this to see whether a write would change anything.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsToFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool HasEdgeShape(const KyCollisionShapeInfo& info)
{
    // Looks at the stored description, so a static terrain edge still counts here although
    // CreateCollision gives its fixture the edge box type.
    return info.m_volumeType == kCollisionVolumePhysical && info.m_shape.m_type == kPhysicsShapeEdge;
}
}  // namespace

// The step hooks' lists (one hook each for most bodies: a projectile's, a
// hazard's) come from and go back to the thread's spares, so that a burst
// of shots allocates no list for them.
using StepHookLists = KySpareVectors<KyComponentCollision::Delegate, 2048>;

// A shot's shapes, as its hooks, take the room of an earlier shot's list
// (at the first shape: a collision without shapes takes none).
using ShapeInfoLists = KySpareVectors<KyCollisionShapeInfo, 2048>;
constexpr size_t kFirstShapeInfos = 4;

// Room for the hook a shot adds as it starts.
constexpr size_t kFirstStepHooks = 2;

// The named volumes' index, at the first named volume, likewise.
using NamedVolumeLists = KySpareVectors<std::pair<uint32_t, KyCollisionVolumeId>, 2048>;
constexpr size_t kFirstNamedVolumes = 4;

KyComponentCollision::KyComponentCollision()
    : KyComponentBase(0), m_postStepDelegates(StepHookLists::Take(kFirstStepHooks))
{
}

void KyComponentCollision::AddShapeInfo(const KyCollisionShapeInfo& info)
{
    // Growth goes through the spares instead of push_back's own allocation: an empty list asks for
    // room for 4 shapes, a full list of 4 asks for 8.
    if (m_shapeInfos.size() == m_shapeInfos.capacity())
        ShapeInfoLists::MakeRoom(m_shapeInfos, m_shapeInfos.empty() ? kFirstShapeInfos : 2 * m_shapeInfos.size());
    m_shapeInfos.push_back(info);
}

// Call this on the thread that will create the shots, because the spare lists belong to the
// calling thread. Each shape list gets room for 8 descriptions, twice what a first shape asks for.
void KyComponentCollision::ReserveShotCollisions(size_t count)
{
    ReserveRecycledBlocks(count);
    KyAttackCollisionVolume::ReserveRecycledBlocks(count);
    KyPhysicalCollisionVolume::ReserveRecycledBlocks(count);
    std::vector<std::vector<KyCollisionShapeInfo>> lists(count);
    for (std::vector<KyCollisionShapeInfo>& list : lists)
        list.reserve(2 * kFirstShapeInfos);
    for (std::vector<KyCollisionShapeInfo>& list : lists)
        ShapeInfoLists::Give(std::move(list));
    std::vector<std::vector<Delegate>> hooks(count);
    for (std::vector<Delegate>& list : hooks)
        list.reserve(kFirstStepHooks);
    for (std::vector<Delegate>& list : hooks)
        StepHookLists::Give(std::move(list));
    KyCollisionVolumeMap::ReserveLists(count);
}

KyComponentCollision::~KyComponentCollision()
{
    StepHookLists::Give(std::move(m_postStepDelegates));
    ShapeInfoLists::Give(std::move(m_shapeInfos));
    NamedVolumeLists::Give(std::move(m_namedVolumes));
    ReturnContactLists();
}

KyComponentBase* KyComponentCollision::Create() { return new (std::nothrow) KyComponentCollision(); }

KyComponentBase* KyComponentCollision::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyComponentCollision*>(copy)->CopyData(*static_cast<const KyComponentCollision*>(source));
    return copy;
}

// Copies the settings, the shape descriptions and the contact accumulator. The body, the volumes,
// the index of named volumes and the step and attack delegates are not copied: the clone makes its
// own body and volumes when its CreateCollision runs.
void KyComponentCollision::CopyData(const KyComponentCollision& other)
{
    m_interface.SetKeepRotation(other.m_interface.GetKeepRotation());
    m_lastEntityPosition = other.m_lastEntityPosition;
    m_footPosition = other.m_footPosition;
    m_zOffset = other.m_zOffset;
    m_zStandOffset = other.m_zStandOffset;
    m_groundSearchDistance = other.m_groundSearchDistance;
    m_wallSearchDistance = other.m_wallSearchDistance;
    m_pushVectorLock = other.m_pushVectorLock;
    m_skipFootHeight = other.m_skipFootHeight;
    m_version = other.m_version;
    m_nextShapeSerial = other.m_nextShapeSerial;
    m_useGroundZ = other.m_useGroundZ;
    m_useAbsoluteZOrder = other.m_useAbsoluteZOrder;
    m_useStandOffsetAlways = other.m_useStandOffsetAlways;
    m_softenEnforcedGroundNormal = other.m_softenEnforcedGroundNormal;
    m_updateZInfrequent = other.m_updateZInfrequent;
    m_dropDownFlags = other.m_dropDownFlags;
    m_bodyInfoValid = other.m_bodyInfoValid;
    m_bodyInfo = other.m_bodyInfo;
    // Asking for the room first lets assign fill a spare list instead of allocating a new one.
    ShapeInfoLists::MakeRoom(m_shapeInfos, other.m_shapeInfos.size());
    m_shapeInfos.assign(other.m_shapeInfos.begin(), other.m_shapeInfos.end());
    m_friendlyFireCategory = other.m_friendlyFireCategory;
    m_friendlyFireMask = other.m_friendlyFireMask;
    m_contacts = other.m_contacts;
    // The copied accumulator may hold the source's contacts, so the clone's first OnAfterStepSync
    // has to do a full reset.
    m_contactsReset = false;
}

void KyComponentCollision::SetBodyInfo(const KyCollisionBodyInfo& info)
{
    m_bodyInfo = info;
    // CreateCollision does nothing until this is set, and PostInitialize then stops at the missing
    // body.
    m_bodyInfoValid = true;
}

void KyComponentCollision::AssignShapeSerials()
{
    // Serials follow the list order from 1, and the counter ends one past the last: three shapes
    // get 1, 2 and 3, and the next serial is 4. Calling this again renumbers shapes that already
    // had a serial.
    m_nextShapeSerial = 1;
    for (KyCollisionShapeInfo& info : m_shapeInfos)
        info.m_serial = m_nextShapeSerial++;
}

void KyComponentCollision::SetMaterial(const char* name)
{
    // A null name is stored as empty text, and the hash is taken from the stored copy, so the null
    // pointer does not reach KyHash::Compute. Without a library only the name is kept and the
    // interface's material stays as it was.
    m_materialName = name != nullptr ? name : "";
    if (const KyCollisionMaterialLibrary* library = KyCollisionMaterialLibrary::GetInstance())
        m_interface.SetMaterial(library->GetMaterial(KyHash::Compute(m_materialName.CStr())));
}

// Only notes the frame's time; the work of a physics step is done in the hooks that
// CreateCollision connects.
void KyComponentCollision::Tick(float dt) { m_stepTime = dt; }

void KyComponentCollision::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    // Keeps the interface's owner equal to the component's, which OnStepSync counts on when it
    // takes the entity from the interface.
    m_interface.SetOwner(m_owner);
}

void KyComponentCollision::PostInitialize()
{
    KyComponentBase::PostInitialize();
    CreateCollision();
    if (m_interface.GetBody() == nullptr)
        return;
    if (KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager())
    {
        Math::KyVector2 gravity;
        physics->GetGravity(gravity);
        // Only the strength is kept, not the direction: a gravity of (3, 4) is stored as 5. The
        // value is therefore never negative, which is what FromSnapshot demands of a peer's
        // gravity.
        m_gravity = gravity.Length();
    }
    // Gives the first OnStepSync a real previous position to report; otherwise the first step
    // would seem to start from wherever the field was initialised.
    if (KyEntity* recorded = m_owner.Get())
        RecordEntityPosition(*recorded);
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    for (const KyCollisionShapeInfo& info : m_shapeInfos)
    {
        // One subscription covers the whole entity, so the walk ends at the first physical edge.
        // RemoveEntity takes the subscription back.
        if (HasEdgeShape(info))
        {
            manager->SubscribeToMsg(m_owner, kMsgCollectConnectEdges);
            break;
        }
    }
}

void KyComponentCollision::CreateCollision()
{
    KyEntity* entity = m_owner.GetIndex() != 0 ? m_owner.Get() : nullptr;
    if (entity == nullptr || !m_bodyInfoValid)
        return;
    m_interface.SetOwner(m_owner);
    m_interface.SetComponentSerial(m_serial);
    // The hooks that prepare motion and write the body's place to the entity are connected for
    // dynamic bodies only. The after-sync, post-step and depth hooks below are connected for other
    // bodies too, so their listeners still run.
    if (m_bodyInfo.IsDynamic())
    {
        m_interface.GetPreStepHook().Set<&KyComponentCollision::PreStepMotion>(this);
        m_interface.GetPreStepVelocityHook().Set<&KyComponentCollision::CacheStepVelocity>(this);
        m_interface.GetStepSyncHook().Set<&KyComponentCollision::OnStepSync>(this);
    }
    m_interface.GetAfterSyncHook().Set<&KyComponentCollision::OnAfterStepSync>(this);
    m_interface.GetPostStepHook().Set<&KyComponentCollision::PostStep>(this);
    m_interface.GetDepthHook().Set<&KyComponentCollision::GetGroundDepth>(this);

    const Math::KyVector3& world = entity->GetWorldPosition();
    // The entity's present world position replaces whatever position the description held, so the
    // body starts where the entity stands.
    m_bodyInfo.m_position = Math::KyVector2(world.x, world.y);
    KyPhysicsBodyDefinition body;
    body.m_position = m_bodyInfo.m_position;
    body.m_gravityScale = m_bodyInfo.m_gravityScale;
    body.m_angularDamping = m_bodyInfo.m_angularDamping;
    body.m_linearDamping = m_bodyInfo.m_linearDamping;
    body.m_flags = m_bodyInfo.m_flags;
    m_interface.CreateCollisionBody(body);

    for (const KyCollisionShapeInfo& info : m_shapeInfos)
    {
        // A description that gives no volume is skipped, and the remaining shapes are still built.
        KyCollisionVolume* volume = BuildCollisionShapeFromInfo(info);
        if (volume == nullptr)
            continue;
        // Works on a copy, because the change to an edge box must not reach m_shapeInfos:
        // PostInitialize still looks for edge descriptions there after this returns. The category
        // must equal terrain exactly; an edge with further category bits stays an edge.
        KyPhysicsShapeDefinition shape = info.m_shape;
        if (info.m_volumeType == kCollisionVolumePhysical && shape.m_type == kPhysicsShapeEdge &&
            shape.m_categoryBits == KyGameCollisionUtil::kCategoryTerrain && !m_bodyInfo.IsDynamic())
        {
            // Static terrain edges become thin boxes of the manager's thickness.
            shape.m_type = kPhysicsShapeEdgeBox;
            shape.m_extraPoint1 = Math::KyVector2(0.0f, 0.0f);
            shape.m_extraPoint2 = Math::KyVector2(0.0f, 0.0f);
        }
        const KyCollisionVolumeId id = m_interface.AddVolume(volume, m_serial, shape);
        if (KyHash::FromValue(info.m_id).IsValid())
        {
            // The index stays sorted by id because GetVolumeById searches it by halving. When two
            // shapes share an id, the later one replaces the entry: the earlier volume still
            // exists in the interface but is no longer found by that id.
            const auto at = std::lower_bound(m_namedVolumes.begin(), m_namedVolumes.end(), info.m_id,
                                             [](const auto& entry, uint32_t key) { return entry.first < key; });
            if (at != m_namedVolumes.end() && at->first == info.m_id)
                at->second = id;
            else
            {
                // The position is kept as a number because MakeRoom may move the list to other
                // memory, after which the iterator from the search would be invalid.
                const size_t offset = size_t(at - m_namedVolumes.begin());
                if (m_namedVolumes.size() == m_namedVolumes.capacity())
                    NamedVolumeLists::MakeRoom(m_namedVolumes,
                                               m_namedVolumes.empty() ? kFirstNamedVolumes : 2 * m_namedVolumes.size());
                m_namedVolumes.insert(m_namedVolumes.begin() + std::ptrdiff_t(offset), {info.m_id, id});
            }
        }
    }
}

// Makes the volume without a fixture and copies the description's settings onto it. The caller
// must pass the result on to the interface, whose volume map takes ownership; null means an
// unknown type or a failed allocation.
KyCollisionVolume* KyComponentCollision::BuildCollisionShapeFromInfo(const KyCollisionShapeInfo& info)
{
    KyCollisionVolume* volume = nullptr;
    switch (info.m_volumeType)
    {
        case kCollisionVolumePhysical:
        {
            auto* physical = new (std::nothrow) KyPhysicalCollisionVolume();
            if (physical == nullptr)
                return nullptr;
            uint32_t flags = 0;
            // Dropping through needs the foot plane check as well, so m_allowDropDown alone gives
            // 0x01 | 0x20 = 0x21. The m_checkFootPlane option below can add the same bit without
            // the drop-down.
            if (info.m_allowDropDown)
                flags |= KyCollisionVolume::kFlagDropDown | KyCollisionVolume::kFlagCheckFootPlane;
            if (info.m_allowDig)
                flags |= KyCollisionVolume::kFlagDiggable;
            if (info.m_preventEnemySpawn)
                flags |= KyCollisionVolume::kFlagPreventEnemySpawn;
            if (info.m_skipVelocityEdgeCheck)
                flags |= KyCollisionVolume::kFlagSkipVelocityEdgeCheck;
            if (info.m_checkFootPlane)
                flags |= KyCollisionVolume::kFlagCheckFootPlane;
            if (info.m_strictlyEnforceGround)
                flags |= KyCollisionVolume::kFlagStrictlyEnforceGround;
            if (info.m_transporter)
                flags |= KyCollisionVolume::kFlagTransporter;
            physical->SetFlags(flags);
            // Only a dynamic body tracks its contacts. The filter and the handler are bound to
            // this component, so it has to outlive the volume's use of them.
            if (info.m_trackContactEdges && m_bodyInfo.IsDynamic())
            {
                physical->GetContactFilter().Set<&KyComponentCollision::ShouldIgnoreContact>(this);
                physical->GetContactHandler().Set<&KyComponentCollision::OnPhysicalVolumeContact>(this);
                // Contacts that CopyData brought over from the source must not count as contacts
                // of the new volume.
                m_contacts.m_ground.clear();
                m_contacts.m_wall.clear();
                m_contacts.m_ceiling.clear();
            }
            volume = physical;
            break;
        }
        case kCollisionVolumeHit:
            volume = new (std::nothrow) KyHitCollisionVolume();
            break;
        case kCollisionVolumeAttack:
        {
            auto* attack = new (std::nothrow) KyAttackCollisionVolume();
            if (attack != nullptr)
                attack->GetAttackHandler().Set<&KyComponentCollision::OnAttackVolumeContact>(this);
            volume = attack;
            break;
        }
        case kCollisionVolumeTrigger:
            volume = new (std::nothrow) KyTriggerCollisionVolume();
            break;
        // A type outside 0 to 3 ends here, including the 4 that SerializeStringToKind gives for an
        // unknown name.
        default:
            KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::BuildCollisionShapeFromInfo",
                  "Failed! unhandled type");
            return nullptr;
    }
    if (volume == nullptr)
        return nullptr;
    volume->SetImpactSearch(info.m_impactSearch);
    volume->SetImpactAttribute(info.m_impactAttribute);
    volume->SetEnabled(info.m_enabled);
    volume->SetMeleeImmunity(info.m_meleeImmunity);
    volume->SetGloballyControlled(info.m_globalControl);
    volume->SetPrimary(info.m_primary);
    // Added to the flags already present, so that what a volume's own constructor may have set is
    // kept.
    volume->SetCollisionFlags(volume->GetCollisionFlags() | info.m_extraCollisionFlags);
    return volume;
}

// Undoes PostInitialize and CreateCollision. The subscription is dropped first, while the owner
// handle still leads to the entity, and the base class comes last because the steps before it use
// the component's own state. Clearing the named volumes keeps old ids from being looked up after
// the body is released.
void KyComponentCollision::RemoveEntity()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager != nullptr && m_owner.GetIndex() != 0 && m_owner.Get() != nullptr)
        manager->UnSubscribeToMsg(m_owner, kMsgCollectConnectEdges);
    m_namedVolumes.clear();
    m_interface.ReleaseBody();
    KyComponentBase::RemoveEntity();
}

void KyComponentCollision::RecordEntityPosition(KyEntity& entity)
{
    const Math::KyVector3& world = entity.GetWorldPosition();
    m_lastEntityPosition = Math::KyVector2(world.x, world.y);
    // The foot starts at the entity's own position; the interface then adds its offset unless
    // m_skipFootHeight asks for the plain position.
    m_footPosition = m_lastEntityPosition;
    if (!m_skipFootHeight)
        m_interface.AddFootOffset(m_footPosition);
}

// --- Step sequence -------------------------------------------------------------

void KyComponentCollision::CacheStepVelocity(const Math::KyVector2& velocity)
{
    ClearClosestPoints();
    m_stepVelocity[0] = velocity;
    m_stepVelocity[1] = velocity;
}

void KyComponentCollision::OnStepSync(const float* angleDegrees, const Math::KyVector2& bodyPosition,
                                      Math::KyVector2& previous)
{
    if (!m_stepSyncEnabled)
        return;
    // The interface names the same entity as the component while it has a
    // body (both are set together), and its handle sits with the step's
    // fields.
    KyEntity* entity = m_interface.GetOwner().Get();
    if (entity == nullptr)
        return;
    // The old record must be handed out before it is replaced, or the previous position would
    // equal the current one. RecordEntityPosition also runs before the entity is moved below, so
    // m_lastEntityPosition and m_footPosition hold the place the entity had ahead of this sync.
    previous = m_lastEntityPosition;
    RecordEntityPosition(*entity);
    const b2Body* body = m_interface.GetBody();
    if (body == nullptr || body->GetType() != b2_dynamicBody)
        return;
    Math::KyVector2 local = bodyPosition;
    if (KyDisplayNodeObject* parent = entity->GetParent())
    {
        const Math::KyVector3 parentPosition = parent->GetWorldPosition();
        const Math::KyVector3 parentScale = parent->GetWorldScale();
        const float parentRotation = parent->GetWorldRotation();
        // The body lives in world space, while SetPosition takes a position relative to the
        // parent.
        local = bodyPosition - Math::KyVector2(parentPosition.x, parentPosition.y);
        // A parent that is neither scaled nor turned needs only the subtraction, which saves the
        // sine and cosine.
        if (!(parentScale.x == 1.0f && parentScale.y == 1.0f && parentRotation == 0.0f))
        {
            // Through the inverse of the parent's world transform.
            const float radians = Math::DegreesToRadians(parentRotation);
            const float c = std::cos(radians);
            const float s = std::sin(radians);
            // Turns back by the parent's angle first and divides by its scale afterwards, the
            // reverse of how a transform applies them. With a parent at (10, 0), turned 90 degrees
            // and scaled by 2, a body at (10, 5) gives the offset (0, 5), then (5, 0), then (2.5,
            // 0). An axis with scale 0 has no inverse and gives 0 instead of a division by zero.
            const Math::KyVector2 unrotated(c * local.x + s * local.y, -s * local.x + c * local.y);
            local = Math::KyVector2(parentScale.x != 0.0f ? unrotated.x / parentScale.x : 0.0f,
                                    parentScale.y != 0.0f ? unrotated.y / parentScale.y : 0.0f);
        }
    }
    // A body that did not move since the last sync (nor was its entity moved)
    // leaves the entity and the nodes under it untouched: the same values
    // written again would only make the subtree recompute the same
    // transforms. Compared bit for bit, so that whatever is kept is what would
    // have been written.
    const Math::KyVector3& current = entity->GetPosition();
    if (FloatBits(current.x) != FloatBits(local.x) || FloatBits(current.y) != FloatBits(local.y))
        entity->SetPosition(local.x, local.y);
    // A null angle leaves the entity's rotation as it is.
    if (angleDegrees != nullptr && FloatBits(entity->GetRotation()) != FloatBits(*angleDegrees))
        entity->SetRotation(*angleDegrees);
}

void KyComponentCollision::OnAfterStepSync()
{
    // A body that booked no contact and followed no ground since the last
    // reset (a shot in flight, a body of the level) leaves the accumulator's
    // lines alone: the reset would write what they hold.
    const int32_t depth = KyGameCollisionUtil::GetCharacterZ();
    // The depth written by the last reset is remembered because GetCharacterZ may answer
    // differently later: a new value forces a reset even when no contact was booked.
    if (!m_contactsReset || m_resetGroundDepth != depth)
    {
        m_contacts.m_groundDepth = depth;
        m_contacts.m_ground.clear();
        m_contacts.m_wall.clear();
        m_contacts.m_ceiling.clear();
        m_contacts.m_groundMaterial = nullptr;
        m_contacts.m_groundFixture = nullptr;
        m_contacts.m_carrier = KyEntityHandle();
        m_contacts.m_hadContact = false;
        m_resetGroundDepth = depth;
        m_contactsReset = true;
    }
    for (const Delegate& delegate : m_afterSyncDelegates)
    {
        if (delegate.IsSet())
            delegate();
    }
}

void KyComponentCollision::PostStep()
{
    // The hooks' fields run from the delegates to the interface's step
    // fields (the header says why), within the bytes before the interface
    // that the step's walks fetch ahead.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyComponentCollision, m_interface) - offsetof(KyComponentCollision, m_afterSyncDelegates) <=
                          KyCollisionInterface::kOwnerStepBytes &&
                      offsetof(KyComponentCollision, m_characterMotion) < offsetof(KyComponentCollision, m_interface) &&
                      offsetof(KyComponentCollision, m_attackContactReported) <
                          offsetof(KyComponentCollision, m_interface),
                  "the step hooks' fields sit together, just before the interface");
#pragma GCC diagnostic pop
    // Removals deferred by the step run after the step sync; a fixture's
    // address may then name another.
    ClearClosestPoints();
    const b2Body* body = m_interface.GetBody();
    if (body != nullptr && body->GetType() == b2_dynamicBody)
    {
        // The first physical volume decides for the whole body: while it is missing or disabled,
        // contacts are not resolved, although ground following below can still run.
        const KyCollisionVolume* first = FirstVolume(kCollisionVolumePhysical);
        const bool firstEnabled = first != nullptr && first->IsEnabled();
        if (firstEnabled)
            ResolveContacts();
        // Without ground following, a character whose contacts give a ground normal loses a
        // positive vertical speed: 12 becomes 0, while -5 is kept. This reads m_groundNormal, so
        // it has to come after ResolveContacts.
        if (m_useGroundZ)
            UpdateGroundFollow();
        else if (firstEnabled && m_characterMotion && m_contacts.m_groundNormal.LengthSquared() > 0.0f &&
                 m_verticalSpeed > 0.0f)
            m_verticalSpeed = 0.0f;
    }
    // Taken and cleared before the delegates run, so that an attack contact reported by one of
    // them counts for the next step and is not lost.
    const bool attackContacts = m_attackContactReported;
    m_attackContactReported = false;
    for (const Delegate& delegate : m_postStepDelegates)
    {
        // The delegate for attack contacts is passed over in a step that reported none; the other
        // delegates run at every step.
        if (!delegate.IsSet() || (!attackContacts && delegate == m_attackContactsDelegate))
            continue;
        delegate();
    }
}

void KyComponentCollision::OnAttackVolumeContact(const KyCollisionSweepHit& hit, const KyCollisionVolumeId& other,
                                                 const Math::KyVector2& direction, const Math::KyVector2& position,
                                                 uint16_t categoryBits)
{
    // With no handler the flag below stays unset too, so PostStep leaves out the attack contacts
    // delegate.
    if (!m_attackContactHandler.IsSet())
        return;
    KyCollisionHitRecord record;
    record.m_entity = other.m_owner;
    record.m_point = hit.m_point;
    record.m_normal = hit.m_normal;
    record.m_direction = direction;
    record.m_position = position;
    record.m_fraction = hit.m_fraction;
    record.m_categoryBits = categoryBits;
    record.m_blockPierce = 0;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // A volume without an owner is still reported, with a block pierce of 0.
    if (other.m_owner.GetIndex() != 0 && manager != nullptr)
    {
        KyEntityMessage message(kMsgQueryBlockPierce);
        // The argument serves both ways: it goes out as 0, and the entity that handles the message
        // may write its answer into it. If nobody handles the message, the record keeps its 0.
        message.SetArgument(int32_t(0));
        if (manager->SendMsg(other.m_owner, message) == kMsgResultHandled)
            record.m_blockPierce = message.GetArgument<int32_t>();
    }
    m_attackContactReported = true;
    m_attackContactHandler(record);
}

// --- Direct operations -------------------------------------------------------------

KyCollisionVolume* KyComponentCollision::FirstVolume(int32_t kind) const
{
    if (!m_interface.GetVolumes().MayHoldKind(kind))
        return nullptr;
    // Volumes are walked in creation order, so the first match belongs to the earliest shape
    // description of that kind that produced a volume.
    for (const auto& entry : m_interface.GetVolumes())
    {
        if (entry.kind == kind)
            return entry.second;
    }
    return nullptr;
}

void KyComponentCollision::SetLinearVelocity(const Math::KyVector2& velocity)
{
    m_interface.SetLinearVelocity(velocity);
}

Math::KyVector2 KyComponentCollision::GetLinearVelocity() const
{
    Math::KyVector2 velocity;
    m_interface.GetLinearVelocity(velocity);
    return velocity;
}

void KyComponentCollision::SetAngularVelocity(float velocity) { m_interface.SetAngularVelocity(velocity); }
float KyComponentCollision::GetAngularVelocity() const { return m_interface.GetAngularVelocity(); }
float KyComponentCollision::GetAngle() const { return m_interface.GetAngle(); }
void KyComponentCollision::ApplyAngularImpulse(float impulse) { m_interface.ApplyAngularImpulse(impulse); }

void KyComponentCollision::ApplyLinearImpulse(const Math::KyVector2& impulse) { m_interface.ApplyLinearImpulse(impulse); }

void KyComponentCollision::SetBodyPosition(const Math::KyVector2& position)
{
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    // The Box2D step runs under the same lock, so the body is not moved in the middle of a step.
    KyScopedLock lock(physics != nullptr ? &physics->GetLock() : nullptr);
    m_interface.SetPosition(position);
}

void KyComponentCollision::SetMainVolumeEnabled(bool enabled)
{
    // Passes the kind rather than one volume, whereas IsMainVolumeEnabled reads only the first
    // volume of that kind.
    m_interface.SetVolumeEnabled(kCollisionVolumePhysical, enabled);
}

void KyComponentCollision::SetTriggerVolumesEnabled(bool enabled)
{
    m_interface.SetVolumeEnabled(kCollisionVolumeTrigger, enabled);
}

bool KyComponentCollision::IsMainVolumeEnabled() const
{
    const KyCollisionVolume* first = FirstVolume(kCollisionVolumePhysical);
    return first != nullptr && first->IsEnabled();
}

bool KyComponentCollision::SetVolumeEnabledByName(const char* name, bool enabled)
{
    return SetVolumeEnabledByHash(KyHash::Compute(name), enabled);
}

bool KyComponentCollision::SetVolumeEnabledById(uint32_t id, bool enabled) { return SetVolumeEnabledByHash(id, enabled); }

// Sets the volume's flag and makes its fixture follow: disabling removes the fixture, enabling
// builds it again from the stored description. The result tells whether a fixture was removed or
// added, not whether the flag was set: enabling a volume that already has its fixture returns
// false, though the flag is now on.
bool KyComponentCollision::SetVolumeEnabledByHash(uint32_t id, bool enabled)
{
    if (!KyHash::FromValue(id).IsValid())
        return false;
    KyCollisionVolume* volume = GetVolumeById(id);
    if (volume == nullptr)
        return false;
    volume->SetEnabled(enabled);
    if (!enabled && volume->GetFixture() != nullptr)
        return m_interface.RemoveVolumeFixture(volume);
    if (enabled && volume->GetFixture() == nullptr)
    {
        for (const KyCollisionShapeInfo& info : m_shapeInfos)
        {
            if (info.m_id == id)
            {
                KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
                // Held until the fixture has been added, since this changes the body that the
                // physics step works on.
                KyScopedLock lock(physics != nullptr ? &physics->GetLock() : nullptr);
                return m_interface.AddFixtureToVolume(info.m_shape, volume);
            }
        }
    }
    return false;
}

KyCollisionVolume* KyComponentCollision::GetVolumeById(uint32_t id) const
{
    // The search stops at the first id that is not smaller, so equality has to be checked: among
    // 3, 8 and 12, looking for 9 stops at 12 and gives null.
    const auto it = std::lower_bound(m_namedVolumes.begin(), m_namedVolumes.end(), id,
                                     [](const auto& entry, uint32_t key) { return entry.first < key; });
    return it != m_namedVolumes.end() && it->first == id ? m_interface.FindVolumeById(it->second) : nullptr;
}

bool KyComponentCollision::IsFixtureMeleeable(const b2Fixture* fixture) const
{
    const KyCollisionVolume* volume = m_interface.FindVolumeRecord(fixture);
    // A fixture that belongs to none of this component's volumes counts as open to melee.
    return volume == nullptr || !volume->HasMeleeImmunity();
}

// --- Snapshots ---------------------------------------------------------------------

bool KyComponentCollision::ToSnapshot(KyOutputStream& stream, int32_t)
{
    const b2Body* body = m_interface.GetBody();
    // Nothing has been written when this returns false, so the stream is left as it was. A
    // sleeping body sends no record, and neither does a component without a serial.
    if (!m_snapshotEnabled || body == nullptr || !body->IsAwake() || body->GetType() != b2_dynamicBody ||
        m_serial == 0 || m_owner.Get() == nullptr)
        return false;
    const b2Vec2 velocity = body->GetLinearVelocity();
    uint8_t flags = 0;
    // A zero component is left out and the reader fills in 0. A body moving at (3, 0) without
    // character motion therefore takes 6 bytes: the serial, the flags 0x01 and one float.
    if (velocity.x != 0.0f)
        flags |= kSnapVelocityX;
    if (velocity.y != 0.0f)
        flags |= kSnapVelocityY;
    const bool motion = m_characterMotion && m_replicateCharacterMotion;
    if (motion)
    {
        flags |= kSnapMotion;
        if (m_moveSpeed != 0.0f)
            flags |= kSnapMoveSpeed;
        if (m_verticalSpeed != 0.0f)
            flags |= kSnapVerticalSpeed;
        if (m_gravity != 0.0f)
            flags |= kSnapGravity;
        if (m_pushVelocity != 0.0f)
            flags |= kSnapPushVelocity;
    }
    // The serial byte holds the low 8 bits; entities give their components serials below 256.
    stream.WriteU8(static_cast<uint8_t>(m_serial));
    stream.WriteU8(flags);
    const float values[6] = {velocity.x, velocity.y, m_moveSpeed, m_verticalSpeed, m_gravity, m_pushVelocity};
    for (int32_t bit = 0; bit < 7; ++bit)
    {
        // Bit 2 has no float, so the bits above it sit one place lower in the array: bit 3 takes
        // values[2] and bit 6 takes values[5]. FromSnapshot uses the same mapping.
        if (bit == 2 || (flags & (1u << bit)) == 0)
            continue;
        stream.WriteU32(FloatBits(values[bit < 2 ? bit : bit - 1]));
    }
    return true;
}

const float KyComponentCollision::kMaxSnapshotSpeed = KyPhysicsStepAccumulator::kMaxBodySpeed;
// The gravity that would bring a resting body to the speed limit within a single step. It is
// computed from kMaxSnapshotSpeed and so must stay below that definition, as variables of one file
// are initialised in order.
const float KyComponentCollision::kMaxSnapshotGravity =
    KyComponentCollision::kMaxSnapshotSpeed / KyPhysicsStepAccumulator::kStepTime;

bool KyComponentCollision::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    // ToSnapshot writes the serial byte before the flags, so the caller must already have read the
    // serial when this is called.
    const uint8_t flags = stream.ReadU8();
    // A peer's record is checked whole before anything is applied: unknown
    // bits, motion values without the motion bit, missing bytes and values
    // that are not finite, or beyond what a body of the world does, refuse it.
    if ((flags & 0x80) != 0 || ((flags & kSnapMotionValues) != 0 && (flags & kSnapMotion) == 0))
    {
        KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::FromSnapshot", "Refused snapshot flags 0x%x",
              unsigned(flags));
        return false;
    }
    // Values the record leaves out stay 0 and are applied as 0: a record without velocity bits
    // stops the body.
    float values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t bit = 0; bit < 7; ++bit)
    {
        if (bit == 2 || (flags & (1u << bit)) == 0)
            continue;
        uint32_t bits = 0;
        for (int32_t byte = 0; byte < 4; ++byte)
        {
            if (stream.IsEndOfStream())
            {
                KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::FromSnapshot",
                      "Refused truncated snapshot");
                return false;
            }
            // The lowest byte comes first, an order the writer's WriteU32 has to match: the bytes
            // 00 00 80 3F make 0x3F800000, which is 1.0.
            bits |= uint32_t(stream.ReadU8()) << (8 * byte);
        }
        const float value = BitsToFloat(bits);
        if (!std::isfinite(value))
        {
            KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::FromSnapshot",
                  "Refused non-finite snapshot value");
            return false;
        }
        values[bit < 2 ? bit : bit - 1] = value;
    }
    // Box2D keeps a body's step within its translation limit, a little over
    // it in rounding; the gravity is the world's length, never below 0.
    constexpr float kRounding = 1.001f;
    const float speedLimit = kMaxSnapshotSpeed * kRounding;
    // The velocity is measured by its length, not by axis: with both components at the limit it is
    // about 1.41 times too fast and is refused. The three motion speeds are single numbers and are
    // checked one by one.
    const bool speedsFit = std::hypot(values[0], values[1]) <= speedLimit && std::fabs(values[2]) <= speedLimit &&
                           std::fabs(values[3]) <= speedLimit && std::fabs(values[5]) <= speedLimit;
    if (!speedsFit || values[4] < 0.0f || values[4] > kMaxSnapshotGravity * kRounding)
    {
        KyLog(kLogError, g_logChannelDefault, "KyComponentCollision::FromSnapshot",
              "Refused snapshot values beyond the world's limits (velocity %g, %g)", double(values[0]),
              double(values[1]));
        return false;
    }
    b2Body* body = m_interface.GetBody();
    // A missing or static body takes no velocity, but the motion values below are still applied
    // and the record counts as accepted.
    if (body != nullptr && body->GetType() != b2_staticBody)
    {
        const b2Vec2 velocity(values[0], values[1]);
        KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
        KyScopedLock lock(physics != nullptr ? &physics->GetLock() : nullptr);
        // Only a real velocity wakes the body; a record of zero leaves a sleeping one asleep.
        if (velocity.x != 0.0f || velocity.y != 0.0f)
        {
            body->SetAwake(true);
        }
        body->SetLinearVelocity(velocity);
    }
    // The four motion values are replaced together, those left out becoming 0. Without the motion
    // bit the component keeps its own.
    if ((flags & kSnapMotion) != 0)
    {
        m_moveSpeed = values[2];
        m_verticalSpeed = values[3];
        m_gravity = values[4];
        m_pushVelocity = values[5];
    }
    return true;
}
