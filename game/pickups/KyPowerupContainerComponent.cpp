/*
 * Holds the power-ups a character carries and undoes their effects when they end. An attach
 * message goes through OnAttachPowerup, which adds the stat modifiers, particle effect and clip
 * and stores them in an entry. Each post-tick message counts the entries down, and TakeOff
 * reverses an entry that has run out. Tick runs the separate gather cool-down, from which the
 * post-tick message works out the answer to later can-gather queries. Death and removal of the
 * entity take everything off at once.
 */
#include "game/pickups/KyPowerupContainerComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/online/KyPowerupMessage.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/level/KyPickupUtils.h"
#include "game/data/KyPowerupDataManager.h"

namespace
{
// Message ids are hashes of these names, computed at compile time so that HandleMessage can use
// them as case labels. A changed spelling gives another id, and the message would no longer match
// its sender's.
constexpr uint32_t kContainerMsgCanGather = KyHash::Compute("CharacterCanGatherPowerup");
constexpr uint32_t kContainerMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kContainerMsgAttach = KyHash::Compute("CharacterAttachPowerup");
constexpr uint32_t kContainerMsgVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t kContainerMsgDeath = KyHash::Compute("InformDeath");
constexpr int32_t kContainerGraphicDepthOffset = 1024;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPowerupContainerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPowerupContainerComponent::Create() { return new (std::nothrow) KyPowerupContainerComponent(); }

// The cool-down is copied too: characters are built from templates, and a
// container that lost it would let a player take power-ups back to back.
KyComponentBase* KyPowerupContainerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyPowerupContainerComponent*>(created)->m_gatherCooldown =
            static_cast<const KyPowerupContainerComponent*>(source)->m_gatherCooldown;
    return created;
}

KyPowerupContainerComponent::~KyPowerupContainerComponent()
{
    // Only clips are released here; modifiers and effects are withdrawn by RemoveEntity, which
    // needs the owner and leaves this list empty.
    for (ActivePowerup& entry : m_powerups)
        entry.clip.Release();
}

bool KyPowerupContainerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing element keeps the cool-down already set and is no error.
    if (element != nullptr)
        if (const tinyxml2::XMLElement* child = element->FirstChildElement("gathercooldown"))
            KySerialize::FromXML(child, m_gatherCooldown);
    return true;
}

void KyPowerupContainerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kContainerMsgAttach, true);
}

void KyPowerupContainerComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kContainerMsgAttach, false);
    // Runs before the base class lets go of the entity, because TakeOff needs the owner to
    // withdraw modifiers and effects.
    RemoveAllPowerups();
    KyComponentBase::RemoveEntity();
}

void KyPowerupContainerComponent::Tick(float dt)
{
    // The last step may go below zero, as 0.25 less 0.5 leaves -0.25. Other tests treat zero and
    // below alike as finished.
    if (m_gatherCooldownRemaining > 0.0f)
        m_gatherCooldownRemaining -= dt;
}

KyParticleEffect* KyPowerupContainerComponent::SpawnEffect(const char* name)
{
    KyEntity* owner = GetEntity();
    // Null is an ordinary result, for instance while visuals are off. UpdatePowerups tries again
    // for an entry that names a particle but has no effect.
    if (name == nullptr || name[0] == '\0' || !m_visualsOn.load() || owner == nullptr)
        return nullptr;
    KyParticleEmitterComponent* emitter = owner->GetComponent<KyParticleEmitterComponent>();
    return emitter != nullptr ? emitter->AddEffect(name, "KyPowerupContainerComponent::SpawnEffect") : nullptr;
}

void KyPowerupContainerComponent::RemoveEffect(ActivePowerup& entry)
{
    if (entry.effect == nullptr)
        return;
    if (KyEntity* owner = GetEntity())
        if (KyParticleEmitterComponent* emitter = owner->GetComponent<KyParticleEmitterComponent>())
            emitter->RemoveEffect(entry.effect);
    // Cleared even when no emitter was found, so a second call does nothing and UpdatePowerups may
    // spawn the effect anew.
    entry.effect = nullptr;
}

void KyPowerupContainerComponent::TakeOff(ActivePowerup& entry)
{
    // Uses the entry's own copy of the modifiers, so what is removed matches what was added. The
    // entry stays in the list; callers erase it and correct the count.
    for (const KyStatModifier& modifier : entry.modifiers)
        KyStatModifierMessage::Remove(GetEntityHandle(), modifier);
    RemoveEffect(entry);
    entry.clip.RemoveFromParentAndRelease();
}

void KyPowerupContainerComponent::CreatePickupEffect(const KyEntityHandle& source, int32_t frame)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const Math::KyVector3 own = owner->GetWorldPosition();
    // Fallback place, relative to the owner, for a source that is gone or has no usable collision
    // volume.
    Math::KyVector2 at(own.x, own.y - kPickupGraphicRise);
    if (KyEntity* from = source.IsValid() ? source.Get() : nullptr)
        if (KyComponentCollision* body = from->GetComponent<KyComponentCollision>())
        {
            Math::KyVector2 centre;
            // The second volume query runs only if the first finds no centre.
            if (body->GetInterface().GetVolumeCenter(false, 1, centre) ||
                body->GetInterface().GetVolumeCenter(false, 3, centre))
                at = centre;
        }
    KyEntity* graphic = KyProjectileUtil::CreateImpactGraphic(kPickupGraphic, at, Math::KyVector2(1.0f, 0.0f), false,
                                                              false, owner->GetDepth() + kContainerGraphicDepthOffset);
    KyGraphicComponent* component = graphic != nullptr ? graphic->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = component != nullptr ? component->GetClip() : nullptr;
    // A graphic that cannot be made costs only the visual; the power-up is still attached.
    if (clip == nullptr)
        return;
    // The one pickup clip shows which power-up was taken by its frame.
    KyMovieClipRef child = clip->GetChildByName("powerup");
    if (child.IsValid())
        child.GotoAndPlay(uint16_t(frame));
}

bool KyPowerupContainerComponent::OnAttachPowerup(const KyPowerupData& powerup, const KyEntityHandle& source)
{
    // The timer is tested directly because m_canGather is refreshed only at post tick and may
    // still say yes just after a pickup.
    if (m_gatherCooldownRemaining > 0.0f || !KyPickupUtils::IsAlive(GetEntityHandle()))
        return false;
    for (ActivePowerup& entry : m_powerups)
        if (entry.frame == int32_t(powerup.frame))
        {
            // The same power-up again only extends the one carried.
            if (powerup.lifetime > entry.remaining)
                entry.remaining = powerup.lifetime;
            return true;
        }
    for (const KyStatModifier& modifier : powerup.modifiers)
        KyStatModifierMessage::Add(GetEntityHandle(), modifier);
    CreatePickupEffect(source, int32_t(powerup.frame));
    KyPickupUtils::PlayPickupSound(*this, powerup.pickupsound.CStr());
    ActivePowerup entry;
    entry.modifiers = powerup.modifiers;
    entry.effect = SpawnEffect(powerup.particle.CStr());
    KyEntity* owner = GetEntity();
    if (owner != nullptr && !powerup.graphic.IsEmpty())
    {
        KyMovieClipHandle::NewMovieClip(entry.clip, powerup.graphic.CStr());
        if (KyMovieClipObject* clip = entry.clip.Get())
        {
            // The flag is added to those already set, so the clip's other flags are kept.
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            clip->SetVisible(m_visualsOn.load());
            owner->AddChild(clip, 0);
        }
    }
    entry.particleName = powerup.particle;
    entry.pickupSoundName = powerup.pickupsound;
    entry.remaining = powerup.lifetime;
    entry.frame = int32_t(powerup.frame);
    m_powerups.push_back(std::move(entry));
    // The count is kept beside the list, so every place that adds or removes entries must change
    // both.
    ++m_powerupCount;
    // Reached only for a newly added power-up, not for a refused or extended one.
    m_gatherCooldownRemaining = m_gatherCooldown;
    return true;
}

void KyPowerupContainerComponent::UpdatePowerups(float dt)
{
    // Read once so that all entries in this pass follow the same setting, even if it changes
    // meanwhile.
    const bool visuals = m_visualsOn.load();
    for (auto it = m_powerups.begin(); it != m_powerups.end();)
    {
        ActivePowerup& entry = *it;
        entry.remaining -= dt;
        // Exactly zero counts as expired: 1.0 with steps of 0.25 is taken off on the fourth
        // update.
        if (entry.remaining > 0.0f)
        {
            // Effects are removed and spawned again as visuals change, while the clip is kept and
            // only hidden.
            if (visuals && entry.effect == nullptr && !entry.particleName.IsEmpty())
                entry.effect = SpawnEffect(entry.particleName.CStr());
            else if (!visuals)
                RemoveEffect(entry);
            if (KyMovieClipObject* clip = entry.clip.Get())
                clip->SetVisible(visuals);
            ++it;
            continue;
        }
        // Must come before the erase, which ends the entry and leaves this reference dangling.
        TakeOff(entry);
        it = m_powerups.erase(it);
        --m_powerupCount;
    }
}

void KyPowerupContainerComponent::RemoveAllPowerups()
{
    for (ActivePowerup& entry : m_powerups)
        TakeOff(entry);
    m_powerups.clear();
    m_powerupCount = 0;
}

int32_t KyPowerupContainerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kContainerMsgCanGather:
        // Set for a yes and a no alike; the result code carries the answer.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_canGather ? kMsgResultHandled : kMsgResultNoMatch;
    case kContainerMsgPostTick:
        // Worked out once per post tick and kept for the queries that follow.
        m_canGather = m_gatherCooldownRemaining <= 0.0f && KyPickupUtils::IsAlive(GetEntityHandle());
        UpdatePowerups(message.GetArgument<float>());
        return kMsgResultHandled;
    case kContainerMsgAttach:
    {
        const auto* info = message.GetPointerArgument<KyPowerupMessageDefs::tAttachPowerupInfo>();
        // A missing payload or a refusal leaves the message without its attached mark, so a sender
        // can tell that nothing was taken.
        if (info == nullptr || !OnAttachPowerup(info->powerup, info->dispenser))
            return kMsgResultNoMatch;
        KyPowerupMessageDefs::SetAttached(message);
        return kMsgResultHandled;
    }
    case kContainerMsgVisuals:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Only the flag changes here. Carried effects and clips follow at the next UpdatePowerups,
        // while a power-up attached before then already uses the new value.
        m_visualsOn.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kContainerMsgDeath:
        // Withdraws the modifiers at once instead of letting the lifetimes run out on a dead
        // character.
        RemoveAllPowerups();
        // Power-ups taken after a death start no gather cool-down.
        m_gatherCooldown = 0.0f;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Names the same ids as the switch above, so a new case belongs in both places.
KY_DEFINE_HANDLED_MESSAGES(KyPowerupContainerComponent, kContainerMsgCanGather, kContainerMsgPostTick, kContainerMsgAttach, kContainerMsgVisuals, kContainerMsgDeath)
