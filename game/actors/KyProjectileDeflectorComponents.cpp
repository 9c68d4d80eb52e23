#include "game/actors/KyProjectileDeflectorComponents.h"

#include <algorithm>
#include <bit>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCombat_local.h"

KY_DEFINE_TYPE_RECORD(KyProjectileDeflectorComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyProjectileReflectorComponent, KyComponentBase::GetStaticType())

namespace KyDeflectorLocal
{
constexpr uint32_t kFollowOwner = KyHash::Compute("InheritMotion.UpdateTravelerMovement");
constexpr uint32_t kQueryDeflect = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kQueryOwner = KyHash::Compute("QueryDeflectorOwner");
constexpr uint32_t kQueryReflectParams = KyHash::Compute("QueryReflectParams");
constexpr uint32_t kRefresh = KyHash::Compute("RefreshDeflector");
constexpr uint32_t kRequestRemove = KyHash::Compute("RequestRemoveDeflector");
constexpr uint32_t kClearDeflector = KyHash::Compute("Armory.ClearDeflector");
constexpr uint32_t kCachedVelocity = KyHash::Compute("RequestCachedPhysicsVelocity");
constexpr float kUnstoppable = 256.0f;

// Moves the shield to its owner plus the offset, with the owner's velocity.
void FollowOwner(KyEntity* shield, const KyEntityHandle& owner, const Math::KyVector2& offset)
{
    KyEntity* character = owner.Get();
    if (shield == nullptr || character == nullptr)
        return;
    shield->SetPosition(character->GetPosition().x + offset.x, character->GetPosition().y + offset.y);
    KyEntityMessage velocity(kCachedVelocity);
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager != nullptr && manager->SendMsg(owner, velocity) == kMsgResultHandled)
        if (KyComponentCollision* collision = shield->GetComponent<KyComponentCollision>())
            collision->SetLinearVelocity(velocity.GetResult<Math::KyVector2>());
}

bool Subscribe(const KyEntityHandle& handle, bool on)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    if (on)
        manager->SubscribeToMsg(handle, kFollowOwner);
    else
        manager->UnSubscribeToMsg(handle, kFollowOwner);
    return on;
}

// A shot whose negation is 256 or more goes through every shield.
bool IsUnstoppable(const KyEntityMessage& message)
{
    const auto* data = message.GetPointerArgument<KyDeflectData>();
    return data == nullptr || std::bit_cast<float>(data->values[1]) >= kUnstoppable;
}
}  // namespace KyDeflectorLocal

namespace DefL = KyDeflectorLocal;

KyComponentBase* KyProjectileDeflectorComponent::Create() { return new (std::nothrow) KyProjectileDeflectorComponent(); }

KyComponentBase* KyProjectileDeflectorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileDeflectorComponent::Configure(const KyEntityHandle& owner, const Math::KyVector2& offset, float time,
                                               const KyStringFixed<64>& sound)
{
    m_owner = owner;
    m_offset = offset;
    m_timeLeft = time;
    m_deflectSound = sound;
}

void KyProjectileDeflectorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (!m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), true);
}

void KyProjectileDeflectorComponent::RemoveEntity()
{
    if (m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), false);
    if (m_owner.IsValid())
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage clear(DefL::kClearDeflector);
            clear.SetArgument(GetEntityHandle());
            manager->SendMsg(m_owner, clear);
        }
    KyComponentBase::RemoveEntity();
}

void KyProjectileDeflectorComponent::Tick(float dt)
{
    const bool wasAlive = m_timeLeft > 0.0f;
    m_timeLeft -= dt;
    // A refresh before the end of the frame keeps the deflector.
    if (wasAlive && !(m_timeLeft > 0.0f))
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->PostMsg(GetEntityHandle(), KyEntityMessage(DefL::kRequestRemove));
}

int32_t KyProjectileDeflectorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case DefL::kFollowOwner:
        DefL::FollowOwner(GetEntity(), m_owner, m_offset);
        return kMsgResultHandled;
    case DefL::kQueryDeflect:
        if (DefL::IsUnstoppable(message))
            return kMsgResultNoMatch;
        if (auto* response = message.GetResult<KyDeflectResponseData*>())
            response->text = m_deflectSound;
        return kMsgResultHandled;
    case DefL::kQueryOwner:
        message.SetResult(m_owner);
        return kMsgResultHandled;
    case DefL::kRefresh:
        m_offset = message.GetArgument<Math::KyVector2>();
        m_timeLeft = std::max(m_timeLeft, message.GetResult<float>());
        return kMsgResultHandled;
    case DefL::kRequestRemove:
        if (!(m_timeLeft > 0.0f))
            if (KyEntity* entity = GetEntity())
                entity->Destroy();
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

KyComponentBase* KyProjectileReflectorComponent::Create() { return new (std::nothrow) KyProjectileReflectorComponent(); }

KyComponentBase* KyProjectileReflectorComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyProjectileReflectorComponent::Configure(const KyEntityHandle& owner, const KyProjectileReflectParams& params)
{
    m_owner = owner;
    m_params = params;
}

void KyProjectileReflectorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (!m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), true);
}

void KyProjectileReflectorComponent::RemoveEntity()
{
    if (m_subscribed)
        m_subscribed = DefL::Subscribe(GetEntityHandle(), false);
    KyComponentBase::RemoveEntity();
}

int32_t KyProjectileReflectorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case DefL::kFollowOwner:
        DefL::FollowOwner(GetEntity(), m_owner, m_params.offset);
        return kMsgResultHandled;
    case DefL::kQueryDeflect:
        if (DefL::IsUnstoppable(message))
            return kMsgResultNoMatch;
        if (auto* response = message.GetResult<KyDeflectResponseData*>())
        {
            response->text = m_params.sound;
            response->firstFlag = response->secondFlag = true;
        }
        return kMsgResultHandled;
    case DefL::kQueryOwner:
        message.SetResult(m_owner);
        return kMsgResultHandled;
    case DefL::kQueryReflectParams:
        if (auto* out = message.GetResult<KyProjectileReflectParams*>())
            *out = m_params;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
