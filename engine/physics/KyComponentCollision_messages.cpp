// The message face of the collision component.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyGroundSearchMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/physics/KyCollisionVolumeLookup.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyLevelEdgeConnector.h"

namespace
{
constexpr uint32_t kMsgInformTeleport = KyHash::Compute("InformTeleport");
constexpr uint32_t kMsgQueryCollisionVolumeOfBody = KyHash::Compute("QueryCollisionVolume");
constexpr uint32_t kMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kMsgRequestCachedPhysicsVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr uint32_t kMsgRequestIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kMsgQueryPhysicsBody = KyHash::Compute("QueryPhysicsBody");
constexpr uint32_t kMsgQueryVolumeShapeCenter = KyHash::Compute("QueryVolumeShapeCenter");
constexpr uint32_t kMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMsgSetCollisionEnabled = KyHash::Compute("SetCollisionEnabled");
constexpr uint32_t kMsgSetCollisionHitBoxEnabled = KyHash::Compute("SetCollisionHitBoxEnabled");
constexpr uint32_t kMsgRequestCollisionHitBoxEnabled = KyHash::Compute("RequestCollisionHitBoxEnabled");
constexpr uint32_t kMsgChangeGravityPercent = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t kMsgStatusEffectBlockPierce = KyHash::Compute("StatusEffectBlockPierce");
constexpr uint32_t kMsgSetBlockPierce = KyHash::Compute("SetBlockPierce");
constexpr uint32_t kMsgQueryBlockPierceOfBody = KyHash::Compute("QueryBlockPierce");
constexpr uint32_t kMsgActivateFriendlyFireVolume = KyHash::Compute("ActivateFriendlyFireVolume");
constexpr uint32_t kMsgCollectConnectEdgesOfBody = KyHash::Compute("CollectConnectEdges");
constexpr uint32_t kMsgApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kMsgApplyPushVector = KyHash::Compute("ApplyPushVector");
constexpr uint32_t kMsgQueryGroundSearch = KyHash::Compute("QueryGroundSearch");
constexpr uint32_t kMsgRequestGroundSearch = KyHash::Compute("RequestGroundSearch");
constexpr uint32_t kMsgActivateFixtureForVolume = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t kMsgSetCanUseCarrier = KyHash::Compute("InheritMotion.SetCollisionCanUseInheritMotionCarrier");
constexpr uint32_t kMsgSetTravelling = KyHash::Compute("InheritMotion.SetTravelingByInheritedMotion");
constexpr uint32_t kMsgConfigureHazard = KyHash::Compute("Hazard.ConfigureHazard");
constexpr uint32_t kMsgQueryPosCharMotion = KyHash::Compute("QueryPosCharMotion");
// The name as the game has always spelled it.
constexpr uint32_t kMsgSetForceMove = KyHash::Compute("Collison.SetCharMotionForceMove");
constexpr uint32_t kMsgSetTurbineMove = KyHash::Compute("Collision.SetCharMotionTurbineMove");
constexpr uint32_t kMsgChangeCharMotion = KyHash::Compute("ChangeCharMotion");

constexpr uint32_t kStatLowerFallGravity = KyHash::Compute("lowerfallgravity");

constexpr uint32_t kPropStartActive = KyHash::Compute("startactive");
constexpr uint32_t kPropDynamic = KyHash::Compute("dynamic");
constexpr uint32_t kPropFixRotation = KyHash::Compute("fixrotation");
constexpr uint32_t kPropGravityScale = KyHash::Compute("gravityscale");
constexpr uint32_t kPropZOffset = KyHash::Compute("zoffset");
constexpr uint32_t kPropUseAbsoluteZOrder = KyHash::Compute("useabsolutezorder");
constexpr uint32_t kPropMaterial = KyHash::Compute("material");

// A value sent as T or as const T (pointers: either constness).
template <class T>
const T* PointerArgument(const KyAnyValue& value)
{
    if (value.Holds<const T*>())
        return *value.Cast<const T*>();
    if (value.Holds<T*>())
        return *value.Cast<T*>();
    return nullptr;
}

template <class T>
T* MutablePointer(const KyAnyValue& value)
{
    return value.Holds<T*>() ? *value.Cast<T*>() : nullptr;
}

template <class T>
bool ValueOf(const KyAnyValue& value, T& out)
{
    if (!value.Holds<T>())
        return false;
    out = *value.Cast<T>();
    return true;
}

bool BoolOf(const KyAnyValue& value, bool fallback = false)
{
    bool out = fallback;
    ValueOf(value, out);
    return out;
}

int32_t IntOf(const KyAnyValue& value)
{
    int32_t out = 0;
    if (!ValueOf(value, out))
    {
        uint32_t unsignedValue = 0;
        if (ValueOf(value, unsignedValue))
            out = int32_t(unsignedValue);
    }
    return out;
}

uint32_t HashOf(const KyAnyValue& value)
{
    KyHash hash;
    if (ValueOf(value, hash))
        return hash.GetValue();
    uint32_t raw = KyHash::kInvalid;
    ValueOf(value, raw);
    return raw;
}

float MoveToward(float value, float target, float maxChange)
{
    const float difference = target - value;
    if (difference > maxChange)
        return value + maxChange;
    if (difference < -maxChange)
        return value - maxChange;
    return target;
}

void SetBodyFlag(uint8_t& flags, uint8_t flag, const char* text)
{
    const bool set = text != nullptr && std::strcmp(text, "true") == 0;
    flags = uint8_t(set ? (flags | flag) : (flags & ~flag));
}
}  // namespace

KyCollisionVolume* KyCollisionVolumeLookup::FromCollisionComponents(const KyCollisionVolumeId& id,
                                                                    KyCollisionComponentCache* cache)
{
    KyEntity* entity = id.m_owner.Get();
    if (entity == nullptr || !entity->IsAlive())
        return nullptr;
    // Most entities have one collision component, and the entity remembers
    // which is its first: when that one is active and holds the volume, the
    // walk below would stop there too (every component before it is of
    // another kind). Contacts resolve their other side this way every step,
    // and keep the first in their cache while the entity's list is unchanged.
    KyComponentBase* first = nullptr;
    if (cache != nullptr && cache->m_stamp == entity->GetDispatchStamp())
        first = cache->m_component;
    else
    {
        first = entity->FindComponentOfType(KyComponentCollision::GetStaticType());
        if (cache != nullptr)
            *cache = KyCollisionComponentCache{first, entity->GetDispatchStamp()};
    }
    if (first != nullptr && first->IsActive())
    {
        if (KyCollisionVolume* volume = static_cast<KyComponentCollision*>(first)->GetInterface().FindVolumeById(id))
            return volume;
    }
    for (KyComponentBase* component : entity->GetComponents())
    {
        // The components a message reaches, answering as HandleMessage does.
        if (component == nullptr || !component->IsActive() || !KyIsKindOf<KyComponentCollision>(component))
            continue;
        if (KyCollisionVolume* volume = static_cast<KyComponentCollision*>(component)->GetInterface().FindVolumeById(id))
            return volume;
    }
    return nullptr;
}

b2Body* KyCollisionVolumeLookup::BodyFromCollisionComponents(const KyEntity& entity, bool& answered)
{
    answered = !entity.IsAlive();
    b2Body* body = nullptr;
    if (answered)
        return body;
    for (KyComponentBase* component : entity.GetComponents())
    {
        if (component == nullptr || !component->IsActive() || !KyIsKindOf<KyComponentCollision>(component))
            continue;
        body = static_cast<KyComponentCollision*>(component)->GetInterface().GetBody();
        answered = true;
    }
    return body;
}

int32_t KyComponentCollision::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    KyAnyValue& argument = message.Argument();
    KyAnyValue& result = message.Result();

    if (id == kMsgInformTeleport)
    {
        if (KyEntity* entity = m_owner.Get())
        {
            const Math::KyVector3& world = entity->GetWorldPosition();
            const Math::KyVector2 position(world.x, world.y);
            m_interface.SetPosition(position);
            m_lastEntityPosition = position;
            m_footPosition = position;
            m_interface.AddFootOffset(m_footPosition);
        }
        return kMsgResultHandled;
    }
    if (id == kMsgQueryCollisionVolumeOfBody)
    {
        const KyCollisionVolumeId* volumeId = MutablePointer<const KyCollisionVolumeId>(argument);
        if (volumeId == nullptr || volumeId->m_owner.GetIndex() == 0 || volumeId->m_volumeIndex == 0)
            return kMsgResultNoMatch;
        KyCollisionVolume* volume = m_interface.FindVolumeById(*volumeId);
        if (volume == nullptr)
            return kMsgResultNoMatch;
        message.SetResult(volume);
        return kMsgResultHandled;
    }
    if (id == kMsgSetProperty || id == kMsgGetProperty)
        return HandleProperty(message, id == kMsgSetProperty);
    if (id == kMsgRequestCachedPhysicsVelocity)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (Math::KyVector2* out = MutablePointer<Math::KyVector2>(argument))
            *out = m_stepVelocity[BoolOf(result) ? 1 : 0];
        return kMsgResultHandled;
    }
    if (id == kMsgRequestIsOnGround)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_contacts.m_onGround ? kMsgResultHandled : kMsgResultNoMatch;
    }
    if (id == kMsgQueryPhysicsBody)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        message.SetArgument(m_interface.GetBody());
        return kMsgResultHandled;
    }
    if (id == kMsgQueryVolumeShapeCenter)
    {
        Math::KyVector2* out = MutablePointer<Math::KyVector2>(argument);
        const int32_t kind = IntOf(result);
        Math::KyVector2 centre;
        if (out == nullptr || !m_interface.GetVolumeCenter(true, kind, centre))
            return kMsgResultNoMatch;
        *out = centre;
        return kMsgResultHandled;
    }
    if (id == kMsgInformDeath)
    {
        m_interface.SetVolumeEnabled(kCollisionVolumeHit, false);
        return kMsgResultHandled;
    }
    if (id == kMsgSetCollisionEnabled)
    {
        m_interface.SetBodyActive(BoolOf(argument));
        return kMsgResultHandled;
    }
    if (id == kMsgSetCollisionHitBoxEnabled)
    {
        m_interface.SetVolumeEnabled(kCollisionVolumeHit, BoolOf(argument));
        return kMsgResultHandled;
    }
    if (id == kMsgRequestCollisionHitBoxEnabled)
    {
        bool enabled = false;
        if (!m_interface.GetVolumeEnabledFlag(kCollisionVolumeHit, enabled))
            return kMsgResultNotHandled;
        message.SetArgument(enabled);
        return kMsgResultHandled;
    }
    if (id == kMsgChangeGravityPercent)
    {
        const int32_t slot = argument.Holds<KyCollisionComponentGravityScaleSlot>()
                                 ? int32_t(*argument.Cast<KyCollisionComponentGravityScaleSlot>())
                                 : IntOf(argument);
        float multiplier = 0.0f;
        if (slot >= 0 && slot < kGravityScaleSlotCount && ValueOf(result, multiplier) && std::isfinite(multiplier))
        {
            m_gravityMultipliers[slot] = multiplier;
            UpdateGravityScale();
        }
        return kMsgResultHandled;
    }
    if (id == kMsgStatusEffectBlockPierce)
    {
        const bool add = BoolOf(argument);
        const int32_t count = IntOf(result);
        if (count > 0)
            m_blockPierce = add ? m_blockPierce + count : std::max(m_blockPierce - count, 0);
        return m_blockPierce < 0 ? kMsgResultNotHandled : kMsgResultHandled;
    }
    if (id == kMsgSetBlockPierce)
    {
        m_blockPierce = IntOf(argument);
        return kMsgResultHandled;
    }
    if (id == kMsgQueryBlockPierceOfBody)
    {
        message.SetArgument(int32_t(m_blockPierce));
        return m_blockPierce != 0 ? kMsgResultHandled : kMsgResultNoMatch;
    }
    if (id == kMsgActivateFriendlyFireVolume)
    {
        ActivateFriendlyFireVolume(BoolOf(argument));
        return kMsgResultHandled;
    }
    if (id == kMsgCollectConnectEdgesOfBody)
    {
        KyLevelEdgeConnector* connector = MutablePointer<KyLevelEdgeConnector>(argument);
        if (connector != nullptr)
            connector->AddBodyEdges(m_interface.GetBody(), m_owner.Get());
        return kMsgResultHandled;
    }
    if (id == kMsgApplyStatModifier)
    {
        const KyStatModifier* modifier = PointerArgument<KyStatModifier>(argument);
        if (modifier != nullptr && modifier->stat == kStatLowerFallGravity && std::isfinite(modifier->GetFloat()))
            m_lowerFallGravity += BoolOf(result, true) ? modifier->GetFloat() : -modifier->GetFloat();
        return kMsgResultNotHandled;
    }
    if (id == kMsgApplyPushVector)
        return HandlePushVector(message);
    if (id == kMsgQueryGroundSearch)
    {
        if (auto* out = MutablePointer<KyGroundSearchMessage::GroundSearchInfo>(argument))
        {
            out->useGroundZ = m_useGroundZ;
            out->groundSearchDistance = m_groundSearchDistance;
        }
        return kMsgResultHandled;
    }
    if (id == kMsgRequestGroundSearch)
    {
        if (const auto* in = PointerArgument<KyGroundSearchMessage::GroundSearchInfo>(argument))
        {
            m_useGroundZ = in->useGroundZ;
            if (std::isfinite(in->groundSearchDistance))
                m_groundSearchDistance = in->groundSearchDistance;
        }
        return kMsgResultHandled;
    }
    if (id == kMsgActivateFixtureForVolume)
    {
        KyStringFixed<64> name;
        const KyStringFixed<64>* pointer = PointerArgument<KyStringFixed<64>>(argument);
        if (pointer != nullptr)
            name = *pointer;
        else if (!ValueOf(argument, name))
            return kMsgResultNoMatch;
        return SetVolumeEnabledByName(name.CStr(), BoolOf(result)) ? kMsgResultHandled : kMsgResultNoMatch;
    }
    if (id == kMsgSetCanUseCarrier)
    {
        m_canUseInheritMotionCarrier = BoolOf(argument);
        return kMsgResultHandled;
    }
    if (id == kMsgSetTravelling)
    {
        SetTravellingByInheritedMotion(BoolOf(argument));
        return kMsgResultHandled;
    }
    if (id == kMsgConfigureHazard)
    {
        const auto* info = PointerArgument<KyHazardMessage::tConfigureInfo>(argument);
        KyEntity* entity = m_owner.Get();
        if (info != nullptr && std::isfinite(info->rotation) && std::fabs(info->rotation) > 1e-6f && entity != nullptr)
        {
            entity->SetRotation(info->rotation * 180.0f / 3.1415927f);
            m_interface.SetBodyAngle(info->rotation);
        }
        return kMsgResultHandled;
    }
    if (id == kMsgQueryPosCharMotion)
    {
        auto* out = MutablePointer<KyCollisionMessageDefs::tPosCharMotionInfo>(argument);
        KyEntity* entity = m_owner.Get();
        if (!m_characterMotion || entity == nullptr || out == nullptr)
            return kMsgResultNoMatch;
        const Math::KyVector3& world = entity->GetWorldPosition();
        out->position = Math::KyVector2(world.x, world.y);
        out->motion = Math::KyVector2(m_moveSpeed, m_verticalSpeed);
        return kMsgResultHandled;
    }
    if (id == kMsgSetForceMove)
    {
        const tCharMotionForceMove* move = PointerArgument<tCharMotionForceMove>(argument);
        if (move == nullptr || m_forcedMoveLock || m_movementHold != 0 || !std::isfinite(move->x) || !std::isfinite(move->y) ||
            !std::isfinite(move->time))
            return kMsgResultHandled;
        m_forcedMove = *move;
        if (move->time > 0.0f)
            m_dropDownFlags |= kDropDownForcedMove;
        else
            m_dropDownFlags &= ~kDropDownForcedMove;
        if (move->y <= 0.0f && m_verticalSpeed > 0.0f)
            m_verticalSpeed = 0.0f;
        return kMsgResultHandled;
    }
    if (id == kMsgSetTurbineMove)
    {
        const tCharMotionTurbineMove* move = PointerArgument<tCharMotionTurbineMove>(argument);
        if (move != nullptr)
        {
            m_turbineMove = *move;
            if (BoolOf(result))
            {
                m_turbineMove.directionY = 0.0f;
                m_verticalSpeed = std::min(m_verticalSpeed, move->directionY);
            }
        }
        return kMsgResultHandled;
    }
    if (id == kMsgChangeCharMotion)
    {
        const Math::KyVector2* target = PointerArgument<Math::KyVector2>(argument);
        const Math::KyVector2* maxChange = PointerArgument<Math::KyVector2>(result);
        if (target != nullptr && maxChange != nullptr)
        {
            if (std::fabs(maxChange->x) > 0.0f)
                m_moveSpeed = MoveToward(m_moveSpeed, target->x, maxChange->x);
            if (std::fabs(maxChange->y) > 0.0f)
                m_verticalSpeed = MoveToward(m_verticalSpeed, target->y, maxChange->y);
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyComponentCollision, kMsgInformTeleport, kMsgQueryCollisionVolumeOfBody, kMsgSetProperty, kMsgGetProperty, kMsgRequestCachedPhysicsVelocity, kMsgRequestIsOnGround, kMsgQueryPhysicsBody, kMsgQueryVolumeShapeCenter, kMsgInformDeath, kMsgSetCollisionEnabled, kMsgSetCollisionHitBoxEnabled, kMsgRequestCollisionHitBoxEnabled, kMsgChangeGravityPercent, kMsgStatusEffectBlockPierce, kMsgSetBlockPierce, kMsgQueryBlockPierceOfBody, kMsgActivateFriendlyFireVolume, kMsgCollectConnectEdgesOfBody, kMsgApplyStatModifier, kMsgApplyPushVector, kMsgQueryGroundSearch, kMsgRequestGroundSearch, kMsgActivateFixtureForVolume, kMsgSetCanUseCarrier, kMsgSetTravelling, kMsgConfigureHazard, kMsgQueryPosCharMotion, kMsgSetForceMove, kMsgSetTurbineMove, kMsgChangeCharMotion)

int32_t KyComponentCollision::HandleProperty(KyEntityMessage& message, bool set)
{
    const uint32_t name = HashOf(message.Argument());
    if (set)
    {
        const char* value = nullptr;
        ValueOf(message.Result(), value);
        if (name == kPropStartActive)
            SetBodyFlag(m_bodyInfo.m_flags, KyCollisionBodyInfo::kFlagStartActive, value);
        else if (name == kPropDynamic)
            SetBodyFlag(m_bodyInfo.m_flags, KyCollisionBodyInfo::kFlagDynamic, value);
        else if (name == kPropFixRotation)
            SetBodyFlag(m_bodyInfo.m_flags, KyCollisionBodyInfo::kFlagFixedRotation, value);
        else if (name == kPropGravityScale && value != nullptr)
        {
            char* end = nullptr;
            const float scale = std::strtof(value, &end);
            if (end != value && std::isfinite(scale))
                m_bodyInfo.m_gravityScale = scale;
        }
        else if (name == kPropZOffset && value != nullptr)
        {
            char* end = nullptr;
            const long z = std::strtol(value, &end, 10);
            if (end != value && z >= INT32_MIN && z <= INT32_MAX)
                m_zOffset = int32_t(z);
        }
        else if (name == kPropUseAbsoluteZOrder)
            m_useAbsoluteZOrder = value != nullptr && std::strcmp(value, "true") == 0;
        else if (name == kPropMaterial)
            SetMaterial(value);
        return kMsgResultHandled;
    }
    KyStringFixed<64>* out = MutablePointer<KyStringFixed<64>>(message.Result());
    if (out == nullptr)
        return kMsgResultNoMatch;
    char buffer[64];
    const uint8_t flags = m_bodyInfo.m_flags;
    if (name == kPropStartActive)
        *out = (flags & KyCollisionBodyInfo::kFlagStartActive) ? "true" : "false";
    else if (name == kPropDynamic)
        *out = (flags & KyCollisionBodyInfo::kFlagDynamic) ? "true" : "false";
    else if (name == kPropFixRotation)
        *out = (flags & KyCollisionBodyInfo::kFlagFixedRotation) ? "true" : "false";
    else if (name == kPropGravityScale)
    {
        std::snprintf(buffer, sizeof(buffer), "%f", double(m_bodyInfo.m_gravityScale));
        *out = buffer;
    }
    else if (name == kPropZOffset)
    {
        std::snprintf(buffer, sizeof(buffer), "%d", m_zOffset);
        *out = buffer;
    }
    else if (name == kPropUseAbsoluteZOrder)
        *out = m_useAbsoluteZOrder ? "true" : "false";
    else if (name == kPropMaterial)
        *out = m_materialName.CStr();
    else
        return kMsgResultNoMatch;
    return kMsgResultHandled;
}

int32_t KyComponentCollision::HandlePushVector(KyEntityMessage& message)
{
    const auto* info = PointerArgument<KyCollisionMessage::tApplyPushInfo>(message.Argument());
    if (info == nullptr || m_pushVectorLock != 0)
        return kMsgResultNotHandled;
    const float x = info->push.x;
    const float y = info->push.y;
    const float maxChange = info->limit;
    const float extraY = info->lift;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(maxChange) || !std::isfinite(extraY))
        return kMsgResultNotHandled;
    if (!m_characterMotion)
    {
        Math::KyVector2 d(x, y + extraY);
        const float length = d.Length();
        if (length > 0.0f)
            d = d * (1.0f / length);
        const Math::KyVector2 u = GetLinearVelocity();
        const float along = u.x * d.x + u.y * d.y;
        const float across = u.x * d.y - u.y * d.x;
        float newAlong = length;
        if (length - along > maxChange)
            newAlong = along + maxChange;
        else if (length - along < -maxChange)
            newAlong = along - maxChange;
        SetLinearVelocity(d * newAlong + Math::KyVector2(d.y, -d.x) * across);
        return kMsgResultHandled;
    }
    m_verticalSpeed += extraY;
    if (std::fabs(x) > 0.0f)
        AddPushVelocity(Math::KyVector2(std::clamp(x - m_pushVelocity, std::min(0.0f, x), std::max(0.0f, x)), 0.0f),
                        nullptr);
    if (std::fabs(y) > 0.0f)
        m_verticalSpeed += std::clamp(y - m_verticalSpeed, std::min(0.0f, y), std::max(0.0f, y));
    return kMsgResultHandled;
}

void KyComponentCollision::SetTravellingByInheritedMotion(bool travelling)
{
    if (travelling == m_travellingByInheritedMotion)
        return;
    if (!travelling)
    {
        if (!m_characterMotion)
            SetLinearVelocity(m_stepVelocity[1]);
        else
        {
            const Math::KyVector2 d = m_stepVelocity[1] - m_stepVelocity[0];
            if (d.Length() > 1e-6f)
            {
                KyImpactDirectionSettings settings;
                settings.m_groundAgainst = 192.0f;
                settings.m_groundStandard = 192.0f;
                settings.m_airAgainst = 128.0f;
                settings.m_airStandard = 32.0f;
                settings.m_airUpAgainst = 128.0f;
                settings.m_airUpStandard = 32.0f;
                AddPushVelocity(d, &settings);
            }
        }
    }
    else if (m_characterMotion)
        m_pushVelocity *= 0.25f;
    m_travellingByInheritedMotion = travelling;
}

void KyComponentCollision::ActivateFriendlyFireVolume(bool active)
{
    if (active == m_friendlyFireVolumeActive)
        return;
    if (m_friendlyFireCategory != 0)
        m_interface.SetVolumeCategoryBits(kCollisionVolumeHit, m_friendlyFireCategory, active);
    if (m_friendlyFireMask != 0)
        m_interface.SetVolumeMaskBits(kCollisionVolumeHit, m_friendlyFireMask, active);
    m_friendlyFireVolumeActive = active;
}
