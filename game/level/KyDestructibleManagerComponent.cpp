/*
 * Listens for the spawn message while its entity is in play and answers it by looking up a
 * template by name in m_library and building that template's pieces one entity at a time. Control
 * runs from HandleMessage to SpawnDestructible, which decides how many pieces and of which items,
 * then to SpawnItem, which assembles an entity and asks CreateItemCollision for its body. The
 * library, the layer manager and the tint are plain members that have to be set from outside
 * beforehand; without the first two a spawn makes nothing. Random values come from the shared
 * non-deterministic manager, so two identical messages give different bursts.
 */
#include "game/level/KyDestructibleManagerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KyDestructibleLibrary.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/level/KyLevelUtils.h"
#include "game/components/KyLifetimeComponent.h"
#include "game/level/KyWraparoundComponent.h"

namespace
{
constexpr uint32_t kDebrisMsgSpawn = KyHash::Compute("Destructible.Spawn");
constexpr float kDebrisDegreesToRadians = 3.14159265358979f / 180.0f;

// A range is a base plus a span, not a minimum and a maximum; both are handed on as they stand,
// with a label for the draw.
float DebrisDraw(const KyValueRange<float>& range)
{
    return KyRandNonDetNumManager::RandomRange(KyRandomRange{range.base, range.span}, "tDestructibleItemData");
}

float DebrisUnit()
{
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    return KyRandNonDetNumManager::UnitFromDraw(random->Draw(), random->GetMask());
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyDestructibleManagerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDestructibleManagerComponent::Create() { return new (std::nothrow) KyDestructibleManagerComponent(); }

KyComponentBase* KyDestructibleManagerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyDestructibleManagerComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kDebrisMsgSpawn);
}

// Undoes the subscription made in PostInitialize, with the same handle and message id, before the
// base class removes the component. The manager is peeked at and tested in both places, so neither
// step depends on it still existing.
void KyDestructibleManagerComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kDebrisMsgSpawn);
    KyComponentBase::RemoveEntity();
}

int32_t KyDestructibleManagerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kDebrisMsgSpawn)
        return KyComponentBase::HandleMessage(message);
    if (const KyDestructibleMessage::tSpawnInfo* info = KyDestructibleMessage::GetSpawnInfo(message))
        SpawnDestructible(info->destructibleName.CStr(), info->position, info->secondVector);
    // The message counts as handled even when it carries no spawn info or its template is unknown.
    return kMsgResultHandled;
}

// Makes the required items first, then fills up to the drawn total with random picks from the
// rest. With a total of 5 and two leading items requiring 2 and 1 pieces, three are made outright
// and two are picked.
int32_t KyDestructibleManagerComponent::SpawnDestructible(const char* name, const Math::KyVector2& point,
                                                          const Math::KyVector2& parentVelocity)
{
    const KyDestructibleTemplate* found =
        m_library != nullptr && m_layers != nullptr && name != nullptr ? m_library->FindTemplate(name) : nullptr;
    if (found == nullptr)
        return 0;
    int32_t total = found->numToSpawn.base;
    const int32_t extra = found->numToSpawn.span;
    // The span is inclusive, hence the + 1: base 4 and span 2 give 4 to 6 pieces. A span of -1 is
    // skipped because it would ask RandIndex for a choice among zero values.
    if (extra != 0 && extra != -1)
        total += KyRandNonDetNumManager::GetInstance()->RandIndex(extra + 1);
    // A total of zero or less stops here, before the required items are looked at, so those are
    // not made either.
    if (total <= 0)
        return 0;
    // A file asking for thousands of pieces gets a burst, not a stall.
    total = std::min(total, kMaxPiecesPerSpawn);
    int32_t made = 0;
    size_t required = 0;
    // Relies on the items with a requireSpawn above zero standing at the front of the list. The
    // walk ends at the first item without one, and whatever follows joins the optional pool.
    // Required pieces may exceed the drawn total; only kMaxPiecesPerSpawn limits them.
    while (required < found->items.size() && found->items[required].requireSpawn > 0)
    {
        const KyDestructibleItem& item = found->items[required++];
        for (uint32_t i = 0; i < item.requireSpawn && made < kMaxPiecesPerSpawn; ++i)
            if (SpawnItem(item, point, parentVelocity) != nullptr)
                ++made;
    }
    const int32_t optional = int32_t(found->items.size() - required);
    // Starts at the number already made and counts attempts, so a piece that fails is not retried
    // and the loop still ends. Picks are independent, which lets the same item come up repeatedly.
    // An empty pool skips the loop and so never reaches RandIndex with zero.
    for (int32_t i = made; optional > 0 && i < total; ++i)
    {
        const int32_t pick = KyRandNonDetNumManager::GetInstance()->RandIndex(optional);
        if (SpawnItem(found->items[required + size_t(pick)], point, parentVelocity) != nullptr)
            ++made;
    }
    return made;
}

// Null stands both for an item without a shape and for a failed allocation; SpawnItem treats the
// two alike and makes a piece without a body.
KyComponentCollision* KyDestructibleManagerComponent::CreateItemCollision(const KyDestructibleItem& item)
{
    if (item.collisionType == -1)
        return nullptr;
    auto* collision = new (std::nothrow) KyComponentCollision();
    if (collision == nullptr)
        return nullptr;
    KyCollisionBodyInfo body;
    body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic |
                   KyCollisionBodyInfo::kFlagAllowSleep;
    // A negative damping leaves the value that KyCollisionBodyInfo starts with; zero is a real
    // setting and is applied.
    if (item.angleDampen >= 0.0f)
        body.m_angularDamping = item.angleDampen;
    if (item.linearDampen >= 0.0f)
        body.m_linearDamping = item.linearDampen;
    if (item.gravity > 1024.0f)
        body.m_gravityScale = item.gravity;
    collision->SetBodyInfo(body);
    KyCollisionShapeInfo shape;
    shape.m_shape.m_type = uint32_t(item.collisionType);
    shape.m_shape.m_extents = Math::KyVector2(item.radius, item.stretch);
    shape.m_shape.m_offset = Math::KyVector2(item.offsetX, item.offsetY);
    shape.m_shape.m_density = item.density;
    // Any negative friction or restitution is passed on as exactly -1.
    shape.m_shape.m_friction = item.friction >= 0.0f ? item.friction : -1.0f;
    shape.m_shape.m_restitution = item.restitution >= 0.0f ? item.restitution : -1.0f;
    shape.m_shape.m_categoryBits = kDebrisCategory;
    shape.m_shape.m_maskBits = kDebrisMask;
    collision->AddShapeInfo(shape);
    // Serials are assigned once the shape has been added, so that it is there to receive one.
    collision->AssignShapeSerials();
    return collision;
}

// Only a failed entity allocation gives null. A component that cannot be allocated is left out,
// and the piece is still placed.
KyEntity* KyDestructibleManagerComponent::SpawnItem(const KyDestructibleItem& item, const Math::KyVector2& point,
                                                    const Math::KyVector2& parentVelocity)
{
    auto* entity = new (std::nothrow) KyEntity();
    if (entity == nullptr)
        return nullptr;
    if (auto* graphic = new (std::nothrow) KyGraphicComponent())
    {
        graphic->SetGraphicName(item.asset.CStr());
        char frame[16];
        // The mask keeps the frame number within 65535, five digits at most, so it fits the buffer
        // with its terminator.
        std::snprintf(frame, sizeof(frame), "%u", unsigned(item.frame & 0xFFFFu));
        graphic->SetProperty(KyHash::Compute("frame"), frame);
        graphic->SetProperty(KyHash::Compute("playback"), item.instanceAnim.IsEmpty() ? "holdonframe" : "holdlastframe");
        if (!item.instanceAnim.IsEmpty())
            graphic->SetProperty(KyHash::Compute("instanceclip"), item.instanceAnim.CStr());
        entity->AddComponent(graphic);
    }
    KyComponentCollision* collision = CreateItemCollision(item);
    if (collision != nullptr)
        entity->AddComponent(collision);
    if (auto* lifetime = new (std::nothrow) KyLifeTimeComponent())
    {
        lifetime->SetLifetime(item.lifetime);
        entity->AddComponent(lifetime);
    }
    if (auto* wrap = new (std::nothrow) KyWraparoundComponent())
        entity->AddComponent(wrap);
    if (auto* ephemeral = new (std::nothrow) KyEphemeralComponent())
        entity->AddComponent(ephemeral);
    if (item.useLevelTint)
        entity->SetColorTransform(m_tint);
    // Position, scale and tint are set before InitializeComponents, so the components start up
    // with the piece already in its final place and orientation.
    entity->SetPosition(point.x + DebrisDraw(item.originX), point.y + DebrisDraw(item.originY));
    // The short-circuit means an axis that may not flip costs no draw. Otherwise each axis is
    // mirrored independently about half the time.
    const float flipX = item.canFlipHorz && DebrisUnit() < 0.5f ? -1.0f : 1.0f;
    const float flipY = item.canFlipVert && DebrisUnit() < 0.5f ? -1.0f : 1.0f;
    entity->SetScale(flipX, flipY);
    entity->InitializeComponents();
    // The throw follows InitializeComponents and needs a collision component; a piece without one
    // gets neither impulse nor spin.
    if (collision != nullptr)
    {
        // Per axis, the parent's velocity is scaled by the item's share and a random speed is
        // added. A share of 0.5 and a parent velocity of 200 contribute 100 before the draw.
        collision->ApplyLinearImpulse(Math::KyVector2(item.parentSpeed.x * parentVelocity.x + DebrisDraw(item.speedX),
                                                      item.parentSpeed.y * parentVelocity.y + DebrisDraw(item.speedY)));
        const float spin = item.rotationVariance * kDebrisDegreesToRadians;
        // Maps a unit draw onto -spin to +spin. A variance of 90 degrees is about 1.571 radians,
        // and a draw of 0.25 then gives about -0.785.
        collision->SetAngularVelocity(spin != 0.0f ? DebrisUnit() * 2.0f * spin - spin : 0.0f);
    }
    // m_layers goes in unchecked here; SpawnDestructible has tested it, so a direct caller of
    // SpawnItem must make sure it is set.
    KyLevelUtils::AddToLayer(m_layers, 1, entity, item.zOffset);
    return entity;
}
