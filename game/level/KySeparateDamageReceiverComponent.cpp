/*
 * Gives an entity a second hit box by owning a hidden entity with a collision and a proxy
 * component. The constructor builds the hidden entity, PostInitialize attaches it to the owner and
 * tells the proxy where to forward, and each PostTick with a false result flag moves the body and
 * copies the owner's state. Hits on the hidden entity reach the proxy, which sends them on to the
 * owner under the owner's handle. The hidden entity and its collision pointer are set and cleared
 * together, and most methods accept that both are null.
 */
#include "game/level/KySeparateDamageReceiverComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelCollision_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyHealthComponent.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/data/KySerialize.h"
#include "game/components/KyGraphicComponent.h"

namespace KySeparateReceiverMsg
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kGetReceiverPosition = KyHash::Compute("GetReceiverPosition");
constexpr uint32_t kEnableCollision = KyHash::Compute("EnableCollision");
constexpr uint32_t kActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t kApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kApplyStatusForDeflectHit = KyHash::Compute("DamageApplyStatusForDeflectHit");
constexpr uint32_t kTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kQueryHealth = KyHash::Compute("DamageQueryHealth");
constexpr uint32_t kIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kIsAliveAimTarget = KyHash::Compute("HealthIsAliveAimTarget");
constexpr uint32_t kDisplayCriticalHit = KyHash::Compute("HealthDisplayCriticalHit");
constexpr uint32_t kQueryDeflectProjectile = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kQueryDeflectorOwner = KyHash::Compute("QueryDeflectorOwner");
}  // namespace KySeparateReceiverMsg

namespace SrMsg = KySeparateReceiverMsg;

KY_DEFINE_TYPE_RECORD(KySeparateDamageReceiverComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyProxyDamageReceiverComponent, KyComponentBase::GetStaticType())

KySeparateDamageReceiverComponent::KySeparateDamageReceiverComponent() : KyComponentBase(0)
{
    SetTickEnabled(false);
    m_separate = new (std::nothrow) KyEntity();
    m_separateCollision = new (std::nothrow) KyComponentCollision();
    // Either both pointers are kept or neither is. The collision has not been added to the entity
    // yet, so it needs its own delete, while the entity is disposed of through Destroy.
    if (m_separate == nullptr || m_separateCollision == nullptr)
    {
        delete m_separateCollision;
        m_separateCollision = nullptr;
        if (m_separate != nullptr)
            m_separate->Destroy();
        m_separate = nullptr;
        return;
    }
    // From here on the hidden entity is responsible for the collision, which is why the release
    // code clears this pointer and does not delete it.
    m_separate->AddComponent(m_separateCollision);
    // The hit box floats where it is put: no gravity, and the body is never
    // moved to the (unused) position of the hidden entity after a step.
    m_separateCollision->m_gravityEnabled = false;
    m_separateCollision->SetStepSyncEnabled(false);
    // The body starts switched off and is turned on by UpdateReceiver once the owner's own body is
    // active, so it cannot be hit before it has been placed.
    m_separateCollision->GetInterface().SetBodyActive(false);
    // A failed allocation is tolerated: the hit box then exists without forwarding, and
    // PostInitialize looks the proxy up before using it.
    if (auto* proxy = new (std::nothrow) KyProxyDamageReceiverComponent())
        m_separate->AddComponent(proxy);
}

KySeparateDamageReceiverComponent::~KySeparateDamageReceiverComponent() { ReleaseSeparateEntity(); }

KyComponentBase* KySeparateDamageReceiverComponent::Create()
{
    return new (std::nothrow) KySeparateDamageReceiverComponent();
}

KyComponentBase* KySeparateDamageReceiverComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySeparateDamageReceiverComponent*>(created);
    const auto* original = static_cast<const KySeparateDamageReceiverComponent*>(source);
    // The new component already built its own hidden entity in its constructor, so the collision's
    // contents are copied and not the pointers. Shared pointers would leave two components
    // releasing the same entity. A pending collision request is not carried over here.
    if (copy->m_separateCollision != nullptr && original->m_separateCollision != nullptr)
    {
        copy->m_separateCollision->CopyFrom(*original->m_separateCollision);
        copy->m_separateCollision->CopyData(*original->m_separateCollision);
    }
    copy->m_attachmentName = original->m_attachmentName;
    return created;
}

bool KySeparateDamageReceiverComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* collision = KySerialize::FindChild(element, "collision"))
    {
        // The nested element configures the hidden entity's collision, not the owner's. It is
        // passed over when the constructor could not build one.
        if (m_separateCollision != nullptr)
            m_separateCollision->ReadXml(collision);
    }
    KySerialize::ReadChild(element, "attachmentname", m_attachmentName);
    return true;
}

// Called from both RemoveEntity and the destructor. The members are cleared first, so a second
// call, or one made while the entity is being torn down, returns at once.
void KySeparateDamageReceiverComponent::ReleaseSeparateEntity()
{
    if (m_separate == nullptr)
        return;
    KyEntity* separate = m_separate;
    m_separate = nullptr;
    m_separateCollision = nullptr;
    // The parent has to let go of the child before it is destroyed, or it would keep a pointer to
    // a dead entity.
    if (KyDisplayNodeObject* parent = separate->GetParent())
        parent->RemoveChild(separate);
    if (separate->IsAlive())
        separate->Destroy();
}

void KySeparateDamageReceiverComponent::PostInitialize()
{
    if (m_separate != nullptr)
    {
        m_separate->InitializeComponents();
        // The parent check keeps a repeated call from adding the hidden entity twice.
        if (KyEntity* owner = GetEntity(); owner != nullptr && m_separate->GetParent() == nullptr)
            owner->AddChild(m_separate, 0);
        // Until this target is set the proxy's handle is not filled in here, and the proxy drops
        // hits while its target is invalid.
        if (auto* proxy = m_separate->GetComponent<KyProxyDamageReceiverComponent>())
            proxy->SetTarget(GetEntityHandle());
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), SrMsg::kPostTick);
}

void KySeparateDamageReceiverComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), SrMsg::kPostTick);
    ReleaseSeparateEntity();
    KyComponentBase::RemoveEntity();
}

bool KySeparateDamageReceiverComponent::ActivateFixtureForVolume(const KyStringFixed<64>& volumeName, bool enable)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_separate == nullptr || entities == nullptr)
        return false;
    // The result slot carries input here: it holds the wanted on or off state, next to the volume
    // name in the argument. Success is read from the return code of SendMsg, not from the slot.
    KyEntityMessage message(SrMsg::kActivateFixture);
    message.SetArgument(volumeName);
    message.SetResult(enable);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return entities->SendMsg(m_separate->GetHandle(), message) == kMsgResultHandled;
}

void KySeparateDamageReceiverComponent::UpdateReceiver()
{
    KyEntity* owner = GetEntity();
    KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    if (graphic != nullptr && m_separate != nullptr)
    {
        // A mirrored owner mirrors its hit box (the setter flags the transform dirty).
        m_separate->SetScaleX(owner->GetScale().x);

        bool found = false;
        Math::KyVector3 point;
        if (KyMovieClipObject* clip = graphic->GetClip(); clip != nullptr && !m_attachmentName.IsEmpty())
        {
            const KyMovieClipRef nested = clip->FindDescendantByName(m_attachmentName.CStr());
            if (nested.IsValid())
            {
                nested.GetWorldPosition(point);
                found = true;
            }
        }
        // With no clip, an empty attachment name or no nested clip of that name, the hit box falls
        // back to the owner's own position.
        if (!found)
            point = owner->GetWorldPosition();
        // Stored even when there is no collision, since GetReceiverPosition answers with it.
        m_receiverPosition = Math::KyVector2(point.x, point.y);
        if (m_separateCollision != nullptr)
        {
            m_separateCollision->SetBodyPosition(m_receiverPosition);
            if (auto* ownCollision = owner->GetComponent<KyComponentCollision>())
            {
                // The owner's body state is copied on each pass, and the setter is called just on
                // a change. An owner without a collision leaves the hit box's state as it is.
                const bool ownerActive = ownCollision->GetInterface().IsBodyActive();
                if (ownerActive != m_separateCollision->GetInterface().IsBodyActive())
                    m_separateCollision->GetInterface().SetBodyActive(ownerActive);
            }
        }
    }
    // Stands outside the graphic check, so a waiting request is retried even for an owner that has
    // nothing to draw.
    if (m_pendingRequest && ActivateFixtureForVolume(m_pendingVolumeName, m_pendingEnable))
        m_pendingRequest = false;
}

int32_t KySeparateDamageReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == SrMsg::kPostTick)
    {
        if (message.GetResult<bool>())
            return kMsgResultNoMatch;
        UpdateReceiver();
        return kMsgResultHandled;
    }
    if (id == SrMsg::kInformDeath)
    {
        // Turns the hit box off at once and does not wait for the next PostTick, which copies the
        // owner's body state again. The message is still reported as not handled.
        if (m_separateCollision != nullptr)
            m_separateCollision->GetInterface().SetBodyActive(false);
        return kMsgResultNotHandled;
    }
    if (id == SrMsg::kGetReceiverPosition)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer goes back in the argument slot and is as old as the last UpdateReceiver.
        message.SetArgument(m_receiverPosition);
        return kMsgResultHandled;
    }
    if (id == SrMsg::kEnableCollision)
    {
        if (m_separate == nullptr)
            return kMsgResultNoMatch;
        const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
        const bool enable = message.GetResult<bool>();
        // There is one slot for waiting requests: a second unanswered request replaces the first.
        // The sender gets "handled" in both cases and cannot tell a delayed request from a
        // completed one.
        if (!ActivateFixtureForVolume(name, enable))
        {
            // Retried after every tick until the separate collision answers it.
            m_pendingRequest = true;
            m_pendingEnable = enable;
            m_pendingVolumeName = name;
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KyProxyDamageReceiverComponent::KyProxyDamageReceiverComponent() : KyComponentBase(0) { SetTickEnabled(false); }

KyProxyDamageReceiverComponent::~KyProxyDamageReceiverComponent() = default;

void KyProxyDamageReceiverComponent::PostInitialize()
{
    if (KyEntity* entity = GetEntity())
        KyHealthComponent::ReleaseLifeQuestions(*entity);
}

void KyProxyDamageReceiverComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

void KyProxyDamageReceiverComponent::RemoveEntity()
{
    // Undoes the entry made in Initialize, in reverse order: leave first, then the base class.
    m_deflectAnswerer.Leave();
    KyComponentBase::RemoveEntity();
}

int32_t KyProxyDamageReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == SrMsg::kApplyDamage)
    {
        // Answered "not handled" even when passed on, so the separate entity
        // itself never counts as hit.
        const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        if (hit != nullptr && m_target.IsValid())
        {
            // The hit is copied because the victim has to change, while the sender's own record
            // must keep naming the entity it struck.
            KyDamageMessage::tApplyDamageInfo forwarded = *hit;
            forwarded.victim = m_target;
            KyDamageMessage::ApplyDamage(forwarded);
        }
        return kMsgResultNotHandled;
    }
    if (id == SrMsg::kApplyStatusForDeflectHit)
    {
        const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyStatusForDeflectHit>();
        if (hit != nullptr && m_target.IsValid())
            KyDamageMessage::ApplyStatusForDeflectHit(m_target, hit->attacker, hit->hitPoint, hit->attackName,
                                                      hit->statusEffects);
        return kMsgResultNotHandled;
    }
    // Queries are told apart from triggers because they need a different reply when there is no
    // target or manager: a query gets "no match", so it does not look answered, while a trigger
    // counts as handled.
    const bool query = id == SrMsg::kQueryHealth || id == SrMsg::kIsAlive || id == SrMsg::kIsAliveAimTarget ||
                       id == SrMsg::kDisplayCriticalHit || id == SrMsg::kQueryDeflectProjectile;
    if (id == SrMsg::kTrigger || query)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (entities == nullptr || !m_target.IsValid())
            return query ? kMsgResultNoMatch : kMsgResultHandled;
        // The same message object is sent on, so whatever the owner writes into it reaches the
        // original sender, along with the owner's return code.
        return entities->SendMsg(m_target, message);
    }
    if (id == SrMsg::kQueryDeflectorOwner)
    {
        // Where the deflectors answer it too.
        message.SetResult(m_target);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
