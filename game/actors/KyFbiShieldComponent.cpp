/*
 * Runs a shield as a separate child entity of its owner, steered by messages instead of the
 * component tick. The parts are created in the constructor, so XML reading and cloning can fill
 * them, and are handed to the shield entity at PostInitialize. From then on PostTick moves the
 * shield and charges the characters it has caught, while Trigger messages add new ones to two
 * lists sorted by hit box state. A projectile's deflect question goes from the relay on the shield
 * entity to the owner's component, whose answer travels back unchanged. ReleaseShield ends both
 * life stages, before and after the hand-over.
 */
#include "game/actors/KyFbiShieldComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KySerialize.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyTunableUtils.h"
#include "game/components/KyTriggerComponent.h"

KY_DEFINE_TYPE_RECORD(KyFbiShieldComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyDeflectComponent, KyComponentBase::GetStaticType())

namespace KyFbiShieldLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kQueryDeflect = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kGetShieldEntity = KyHash::Compute("GetShieldEntityHandle");
constexpr uint32_t kEnableShape = KyHash::Compute("EnableShieldCollisionShape");
constexpr uint32_t kActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t kDeflectedDamage = KyHash::Compute("DeflectedDamageAmount");
constexpr uint32_t kChargeDamage = KyHash::Compute("shieldchargedamage");
constexpr uint32_t kChargeTumbleForce = KyHash::Compute("shieldchargetumbleforce");
// The relay compares with a strict greater-than: a value of 255 is still put to the owner, 256 is
// not.
constexpr float kUnstoppable = 255.0f;

// Handles are matched by index alone, and the lists, the deflect check and the erasing after a
// charge all rely on this same test.
bool SameSlot(const KyEntityHandle& a, const KyEntityHandle& b) { return a.GetIndex() == b.GetIndex(); }

bool Contains(const std::vector<KyEntityHandle>& list, const KyEntityHandle& handle)
{
    return std::any_of(list.begin(), list.end(), [&](const KyEntityHandle& h) { return SameSlot(h, handle); });
}

// An entity that does not say is taken as having its hit box.
bool HitBoxEnabled(const KyEntityHandle& asker, const KyEntityHandle& other)
{
    bool enabled = true;
    if (!KyCollisionMessage::RequestHitBoxEnabled(asker, other, enabled))
        return true;
    return enabled;
}
}  // namespace KyFbiShieldLocal

namespace FsL = KyFbiShieldLocal;

// --- the shield -------------------------------------------------------------------

KyFbiShieldComponent::KyFbiShieldComponent(int32_t priority) : KyComponentBase(priority)
{
    // No component tick is needed, because the per-frame work hangs on the PostTick subscription
    // made in PostInitialize.
    SetTickEnabled(false);
    m_collision = new (std::nothrow) KyComponentCollision();
    if (m_collision != nullptr)
        ConfigureBody();
    m_deflect = new (std::nothrow) KyDeflectComponent();
    m_trigger = new (std::nothrow) KyTriggerComponent();
}

void KyFbiShieldComponent::BuildShieldEntity()
{
    // A repeated PostInitialize keeps the shield it already has. Building again would add parts
    // that already belong to an entity.
    if (m_shield != nullptr)
        return;
    m_shield = new (std::nothrow) KyEntity();
    if (m_shield == nullptr)
        return;
    // Each part may be null, as the constructor allocates without throwing, so a shield can exist
    // with some parts missing. Later uses therefore test their pointers. After AddComponent the
    // entity owns the parts and ReleaseShield no longer deletes them one by one.
    for (KyComponentBase* part : {static_cast<KyComponentBase*>(m_collision), static_cast<KyComponentBase*>(m_deflect),
                                  static_cast<KyComponentBase*>(m_trigger)})
        if (part != nullptr)
            m_shield->AddComponent(part);
    // The relay is reached through the shield entity from here on. m_collision and m_trigger stay
    // set as borrowed pointers, valid until ReleaseShield clears them.
    m_deflect = nullptr;
}

// Covers a component that was never initialised. After RemoveEntity every pointer is already null,
// so this second call deletes nothing.
KyFbiShieldComponent::~KyFbiShieldComponent() { ReleaseShield(); }

// Applied after construction, after cloning and after reading XML, because the last two may
// overwrite these settings with those of the source or the element.
void KyFbiShieldComponent::ConfigureBody()
{
    // The shield is placed by this component every tick: no gravity, no
    // position handed back by the step, and no body until it is initialised.
    m_collision->m_gravityEnabled = false;
    m_collision->UpdateGravityScale();
    m_collision->SetStepSyncEnabled(false);
    m_collision->GetInterface().SetBodyActive(false);
}

void KyFbiShieldComponent::ReleaseShield()
{
    if (m_shield == nullptr)
    {
        // Never initialised: the parts belong to no entity yet.
        delete m_collision;
        delete m_deflect;
        delete m_trigger;
        m_collision = nullptr;
        m_deflect = nullptr;
        m_trigger = nullptr;
        return;
    }
    // The members are cleared before the entity is taken apart, so a message that arrives during
    // the teardown finds no shield and no stale part pointers.
    KyEntity* shield = m_shield;
    m_shield = nullptr;
    m_collision = nullptr;
    m_trigger = nullptr;
    if (KyDisplayNodeObject* parent = shield->GetParent())
        parent->RemoveChild(shield);
    // The parts go with the entity. One that is no longer alive is not destroyed a second time.
    if (shield->IsAlive())
        shield->Destroy();
}

KyComponentBase* KyFbiShieldComponent::Create() { return new (std::nothrow) KyFbiShieldComponent(); }

KyComponentBase* KyFbiShieldComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyFbiShieldComponent*>(created);
    const auto* original = static_cast<const KyFbiShieldComponent*>(source);
    // Only the settings are carried over here. The copy keeps the parts its own constructor made
    // and starts without a shield entity, caught characters or a subscription.
    copy->m_shouldDeflect = original->m_shouldDeflect;
    copy->m_deflectSound = original->m_deflectSound;
    if (copy->m_collision != nullptr && original->m_collision != nullptr)
    {
        copy->m_collision->CopyFrom(*original->m_collision);
        copy->m_collision->CopyData(*original->m_collision);
        copy->ConfigureBody();
    }
    return created;
}

bool KyFbiShieldComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::ReadChild(element, "shoulddeflect", m_shouldDeflect);
    KySerialize::ReadChild(element, "deflectsound", m_deflectSound);
    if (const tinyxml2::XMLElement* collision = KySerialize::FindChild(element, "collision"))
        if (m_collision != nullptr)
        {
            m_collision->ReadXml(collision);
            ConfigureBody();
        }
    return true;
}

void KyFbiShieldComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    BuildShieldEntity();
    if (m_shield != nullptr)
    {
        // The parts are initialised before the shield joins the owner and before the trigger and
        // the relay are pointed back at this component.
        m_shield->InitializeComponents();
        if (KyEntity* owner = GetEntity(); owner != nullptr && m_shield->GetParent() == nullptr)
            owner->AddChild(m_shield, 0);
        // Without this the Trigger messages handled below would not reach the owner, and only
        // characters already inside at the moment of raising would be caught.
        if (m_trigger != nullptr)
            m_trigger->AddListener(GetEntityHandle());
        if (auto* deflect = m_shield->GetComponent<KyDeflectComponent>())
            deflect->SetTarget(GetEntityHandle());
    }
    // The flag and the mask bits are reset together, so the shield starts lowered in both.
    m_raised = false;
    SetShieldVolumeMask(false);
    // m_subscribed keeps a repeated PostInitialize from subscribing twice and tells RemoveEntity
    // whether there is anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(GetEntityHandle(), FsL::kPostTick);
        m_subscribed = true;
    }
}

void KyFbiShieldComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

void KyFbiShieldComponent::RemoveEntity()
{
    // The answerer, the shield and the subscription are let go before the base call, since
    // unsubscribing still needs the owner's handle.
    m_deflectAnswerer.Leave();
    ReleaseShield();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(GetEntityHandle(), FsL::kPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyFbiShieldComponent::SetMaskBits(int32_t volume, uint16_t bits, bool set)
{
    if (m_collision != nullptr)
        m_collision->GetInterface().SetVolumeMaskBits(volume, bits, set);
}

void KyFbiShieldComponent::Catch(const KyEntityHandle& other)
{
    // Duplicates are not filtered here. Charging erases every entry of the same slot from the
    // first list, so a character listed there twice still takes one hit.
    if (FsL::HitBoxEnabled(GetEntityHandle(), other))
        m_caughtWithHitBox.push_back(other);
    else
        m_caughtWithoutHitBox.push_back(other);
}

void KyFbiShieldComponent::SetShieldRaised(bool raised)
{
    // Only the change from lowered to raised starts afresh. Raising an already raised shield keeps
    // the lists, so a character charged before and still inside is not charged again.
    if (raised && !m_raised)
    {
        m_caughtWithHitBox.clear();
        m_caughtWithoutHitBox.clear();
        if (m_trigger != nullptr)
        {
            // Charging may change the trigger's list; sort a copy.
            const std::vector<KyEntityHandle> inside = m_trigger->GetInsideEntities();
            for (const KyEntityHandle& other : inside)
                Catch(other);
        }
    }
    m_raised = raised;
    SetMaskBits(kShieldVolume, kMaskShield, raised);
}

// The bits combine to 16 + 64 = 80 and are set or cleared as one.
void KyFbiShieldComponent::SetVolume1MaskBits(bool set) { SetMaskBits(kBodyVolume, kMaskTerrain | kMaskBody, set); }

void KyFbiShieldComponent::SetGroundProbe(bool probe)
{
    // Starting a probe only marks it as pending. UpdateShield turns the mask bits on once the ray
    // finds no terrain and then drops the mark, so stopping must clear the bits even when nothing
    // is pending.
    if (probe)
        m_probeFlags |= 1u;
    else
    {
        m_probeFlags &= ~1u;
        SetMaskBits(kProbeVolume, kMaskTerrain | kMaskProbe, false);
    }
}

// Leaves m_raised and the caught lists alone, so the mask can differ from the raised state until
// the next SetShieldRaised.
void KyFbiShieldComponent::SetShieldVolumeMask(bool set) { SetMaskBits(kShieldVolume, kMaskShield, set); }

bool KyFbiShieldComponent::OnProbeHit(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)
{
    m_probeHit = true;
    return false;
}

bool KyFbiShieldComponent::IsGroundBelow()
{
    // Looks for terrain within kProbeLength in the direction of growing y: from a shield at (10,
    // 5) the ray ends at (10, 8). The callback can only set m_probeHit, so it has to be reset
    // before each query.
    KyCollisionQueryRayCast query;
    query.m_categoryFilter = kMaskTerrain;
    query.m_maskFilter = kMaskTerrain;
    query.m_callback.Set<&KyFbiShieldComponent::OnProbeHit>(this);
    m_probeHit = false;
    query.RunQuery(m_shieldPosition, Math::KyVector2(m_shieldPosition.x, m_shieldPosition.y + kProbeLength));
    return m_probeHit;
}

void KyFbiShieldComponent::Charge(const KyEntityHandle& target)
{
    const KyEntityHandle owner = GetEntityHandle();
    float damage = kDefaultChargeDamage;
    float tumble = kDefaultChargeTumbleForce;
    // Tunables of the owner can replace the defaults of 1 damage and 2.5 tumble force.
    KyTunableUtils::GetScalar(owner, FsL::kChargeDamage, kDefaultChargeDamage, damage);
    KyTunableUtils::GetScalar(owner, FsL::kChargeTumbleForce, kDefaultChargeTumbleForce, tumble);
    KyDamageMessage::tApplyDamageInfo hit;
    hit.attacker = owner;
    hit.victim = target;
    hit.attackName = KyHash("fbi_shield");
    hit.sourceType = kDamageSourceGrenade;
    hit.damage = damage;
    hit.hitPoint = m_shieldPosition;
    // The direction is the plain offset from owner to target, not a unit vector: an owner at (2,
    // 0) and a target at (5, 4) give (3, 4). If either entity is gone it keeps its initial value.
    if (const KyEntity* self = GetEntity(); self != nullptr)
        if (const KyEntity* other = target.Get(); other != nullptr)
            hit.direction = Math::KyVector2(other->GetPosition().x - self->GetPosition().x,
                                            other->GetPosition().y - self->GetPosition().y);
    hit.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("knockdown"), kChargeKnockdown});
    hit.knockback = tumble;
    KyDamageMessage::ApplyDamage(hit);
}

void KyFbiShieldComponent::UpdateShield()
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (auto* graphic = owner->GetComponent<KyGraphicComponent>(); graphic != nullptr && m_shield != nullptr)
    {
        // The shield faces where its owner faces (the setter marks the subtree dirty).
        m_shield->SetScaleX(owner->GetScale().x);
        // The owner's position stands in when there is no clip or no "muzzle" in it.
        Math::KyVector3 point = owner->GetWorldPosition();
        if (KyMovieClipObject* clip = graphic->GetClip())
        {
            const KyMovieClipRef muzzle = clip->FindDescendantByName("muzzle");
            if (muzzle.IsValid())
                muzzle.GetWorldPosition(point);
        }
        m_shieldPosition = Math::KyVector2(point.x, point.y);
    }
    // Runs after the position is refreshed, so the ray starts from this tick's place. While
    // terrain is below, the probe stays pending and is tried again next tick.
    if (IsProbePending() && !IsGroundBelow())
    {
        SetMaskBits(kProbeVolume, kMaskTerrain | kMaskProbe, true);
        m_probeFlags &= ~1u;
    }
    if (m_collision != nullptr)
        m_collision->SetBodyPosition(m_shieldPosition);
    if (m_raised)
    {
        // Walks from the back so that erasing does not disturb entries still to be visited: with
        // three entries, erasing index 1 only shifts index 2, which is already done. An empty list
        // ends at once without the unsigned index wrapping.
        for (size_t i = m_caughtWithoutHitBox.size(); i-- > 0;)
        {
            const KyEntityHandle other = m_caughtWithoutHitBox[i];
            if (!FsL::HitBoxEnabled(GetEntityHandle(), other))
                continue;
            m_caughtWithoutHitBox.erase(m_caughtWithoutHitBox.begin() + std::ptrdiff_t(i));
            m_caughtWithHitBox.push_back(other);
        }
    }
    if (m_caughtWithHitBox.empty() || m_trigger == nullptr)
        return;
    const std::vector<KyEntityHandle> inside = m_trigger->GetInsideEntities();
    for (const KyEntityHandle& other : inside)
    {
        // A caught character that has left the trigger is passed over but stays listed, so it is
        // charged if it comes back before the next raise clears the list.
        if (!FsL::Contains(m_caughtWithHitBox, other))
            continue;
        Charge(other);
        std::erase_if(m_caughtWithHitBox, [&](const KyEntityHandle& h) { return FsL::SameSlot(h, other); });
    }
}

int32_t KyFbiShieldComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == FsL::kPostTick)
    {
        if (!message.GetResult<bool>())
            UpdateShield();
        return kMsgResultHandled;
    }
    if (id == FsL::kTrigger)
    {
        // Entries while lowered can be ignored, because raising the shield sorts everyone who is
        // inside at that moment.
        if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered || !m_raised)
            return kMsgResultNotHandled;
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        if (other.GetIndex() == 0)
            return kMsgResultNotHandled;
        Catch(other);
        return kMsgResultHandled;
    }
    if (id == FsL::kQueryDeflect)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (!m_shouldDeflect)
            return kMsgResultNotHandled;
        auto* response = message.GetResult<KyDeflectResponseData*>();
        // Filled in before the attacker is checked, so the sound is present even when the answer
        // below is not handled.
        if (response != nullptr)
            response->text = m_deflectSound;
        const auto* data = message.GetPointerArgument<KyDeflectData>();
        // The relay names the shield entity as attacker, so a question put to the owner directly
        // does not match and is not deflected. The index test keeps an empty handle from counting
        // as a match.
        if (m_shield == nullptr || data == nullptr || !FsL::SameSlot(data->attacker, m_shield->GetHandle()) ||
            data->attacker.GetIndex() == 0)
            return kMsgResultNotHandled;
        // Tells the owner's own components how much was deflected, taken from the value in the
        // asker's response, or 0 without one.
        KyEntityMessage deflected(FsL::kDeflectedDamage);
        deflected.SetArgument(response != nullptr ? response->value : 0.0f);
        deflected.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(deflected);
        return kMsgResultHandled;
    }
    if (id == FsL::kInformDeath)
    {
        if (m_collision != nullptr)
            m_collision->GetInterface().SetBodyActive(false);
        // Reported as not handled although the body was switched off, as this is only a reaction
        // to the death and not an answer to it.
        return kMsgResultNotHandled;
    }
    if (id == FsL::kGetShieldEntity)
    {
        if (m_shield == nullptr)
            return kMsgResultNoMatch;
        if (auto* out = message.GetArgument<KyEntityHandle*>())
            *out = m_shield->GetHandle();
        return kMsgResultHandled;
    }
    if (id == FsL::kEnableShape)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (m_shield == nullptr || entities == nullptr)
            return kMsgResultNoMatch;
        // The shape belongs to the shield entity, so the shape name and the on/off value are
        // repackaged and sent there. The sender gets handled whatever the shield entity replies.
        KyEntityMessage activate(FsL::kActivateFixture);
        activate.SetArgument(message.GetArgument<KyStringFixed<64>>());
        activate.SetResult(message.GetResult<bool>());
        entities->SendMsg(m_shield->GetHandle(), activate);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- the deflect relay --------------------------------------------------------------

KyDeflectComponent::KyDeflectComponent(int32_t priority) : KyComponentBase(priority) { SetTickEnabled(false); }

KyComponentBase* KyDeflectComponent::Create() { return new (std::nothrow) KyDeflectComponent(); }

KyComponentBase* KyDeflectComponent::Clone(const KyComponentBase* source)
{
    // The target is not copied: each owner sets its own in PostInitialize, and a copied one would
    // lead to another owner.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyDeflectComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

void KyDeflectComponent::RemoveEntity()
{
    m_deflectAnswerer.Leave();
    KyComponentBase::RemoveEntity();
}

int32_t KyDeflectComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != FsL::kQueryDeflect)
        return KyComponentBase::HandleMessage(message);
    message.SetFlag(KyEntityMessage::kFlagHandled);
    // values[1] holds the raw bits of a float, hence the bit cast below instead of a numeric
    // conversion.
    const auto* data = message.GetPointerArgument<KyDeflectData>();
    // Shots that go through every shield go through this one.
    if (data != nullptr && std::bit_cast<float>(data->values[1]) > FsL::kUnstoppable)
        return kMsgResultNoMatch;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // With no data to forward or no living owner to ask, the relay answers handled by itself.
    if (data == nullptr || entities == nullptr || !m_target.IsValid() || m_target.Get() == nullptr)
        return kMsgResultHandled;
    // The incoming data is read-only, so a copy carries the changed attacker, which the owner
    // compares with its shield's handle. The copy lives on the stack and is valid until SendMsg
    // returns.
    KyDeflectData forwarded = *data;
    forwarded.attacker = GetEntityHandle();
    KyEntityMessage query(FsL::kQueryDeflect);
    query.SetArgument(static_cast<const KyDeflectData*>(&forwarded));
    // The asker's own response pointer is passed along, so the owner writes the sound straight
    // into it.
    query.SetResult(message.GetResult<KyDeflectResponseData*>());
    // The owner's answer is the shield's: a shield that does not deflect
    // must not turn the shot aside.
    return entities->SendMsg(m_target, query);
}
