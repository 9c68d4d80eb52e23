/*
 * Keeps a small list of what an enemy carries and plays a hit effect when a hit that it survives
 * finds intel still held. PostInitialize takes the effect name and cool-down from the design data
 * and subscribes to the game mode, all-intel and enable-drop messages. HandleMessage turns those
 * into changes of the active flag or of an entry's held flag, while hurt messages go to
 * OnInformHurt, which reads both. Tick runs down the cool-down that spaces the effects.
 */
#include "game/pickups/KyItemCarrierComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/level/KyPickupUtils.h"
#include "game/online/IKyGameFlow.h"
#include "engine/anim/KyParticleUtil.h"

namespace
{
constexpr uint32_t kCarrierMsgHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kCarrierMsgGameMode = KyHash::Compute("GameModeChanged");
constexpr uint32_t kCarrierMsgAllIntel = KyHash::Compute("AllIntelPapersGathered");
constexpr uint32_t kCarrierMsgEnableDrop = KyHash::Compute("EnableDropItem");
constexpr uint32_t kCarrierMsgAdd = KyHash::Compute(kItemCarrierAddMessage);
// The game mode without intel.
constexpr int32_t kCarrierModeNoIntel = 2;
// Bit 1 of the hurt flags: the victim still had health when it was hit.
constexpr uint32_t kCarrierHurtAlive = 0x2u;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyItemCarrierComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyItemCarrierComponent::Create() { return new (std::nothrow) KyItemCarrierComponent(); }

KyComponentBase* KyItemCarrierComponent::Clone(const KyComponentBase* source)
{
    // Only the base fields: the list and the settings belong to the enemy.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyItemCarrierComponent::AddCarriedItem(KyItemCarrierType type, float amount)
{
    if (type == kItemCarrierNone)
        return;
    // A repeated add replaces the amount instead of summing it: 2 and then 3 leaves one entry of
    // 3. This keeps one entry per type, so FindMutable can stop at its first match.
    if (KyCarriedItem* item = FindMutable(type))
    {
        item->m_amount = amount;
        item->m_held = true;
        return;
    }
    m_carriedItems.push_back({type, amount, true});
}

// The pointer goes into the vector, so it holds only until AddCarriedItem next appends; use it at
// once and don't store it.
KyCarriedItem* KyItemCarrierComponent::FindMutable(KyItemCarrierType type)
{
    for (KyCarriedItem& item : m_carriedItems)
        if (item.m_type == type)
            return &item;
    return nullptr;
}

const KyCarriedItem* KyItemCarrierComponent::FindCarriedItem(KyItemCarrierType type) const
{
    return const_cast<KyItemCarrierComponent*>(this)->FindMutable(type);
}

void KyItemCarrierComponent::SubscribeAll(bool subscribe)
{
    KyPickupUtils::Subscribe(*this, kCarrierMsgGameMode, subscribe);
    KyPickupUtils::Subscribe(*this, kCarrierMsgAllIntel, subscribe);
    KyPickupUtils::Subscribe(*this, kCarrierMsgEnableDrop, subscribe);
    m_subscribed = subscribe;
}

void KyItemCarrierComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyAiDirectorSettings* settings = design != nullptr ? design->GetAiDirectorSettings() : nullptr;
    // Without design data, settings or an effect name the component stays unsubscribed, and its
    // cool-down length keeps its initial 0.
    if (settings == nullptr || settings->inteltemplatehiteffect.IsEmpty())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyItemCarrierComponent::PostInitialize",
              "inteleffect in ai settings, has not been set!");
        return;
    }
    m_hitEffectName = settings->inteltemplatehiteffect;
    m_cooldownDuration = settings->intelparticlecooldowntime;
    SubscribeAll(true);
}

void KyItemCarrierComponent::RemoveEntity()
{
    // False when PostInitialize left early, so nothing is unsubscribed that was never subscribed.
    if (m_subscribed)
        SubscribeAll(false);
    KyComponentBase::RemoveEntity();
}

void KyItemCarrierComponent::Tick(float dt)
{
    // May end slightly below zero, which OnInformHurt treats like zero: 0.01 left and a step of
    // 0.03 gives -0.02, and the next hit counts.
    if (m_cooldownRemaining > 0.0f)
        m_cooldownRemaining -= dt;
}

int32_t KyItemCarrierComponent::OnInformHurt(const KyEntityMessage& message)
{
    const uint32_t flags = message.GetResult<uint32_t>();
    if ((flags & kCarrierHurtAlive) == 0 || !m_active)
        return kMsgResultNoMatch;
    KyEntity* owner = GetEntity();
    if (owner == nullptr || m_cooldownRemaining > 0.0f)
        return kMsgResultNoMatch;
    // Started before the intel check, so a hit without held intel also begins a new cool-down.
    m_cooldownRemaining = m_cooldownDuration;
    if (owner->IsAutoSyncPosition())
        owner->GetWorldPosition();  // brings the transform up to date
    const KyCarriedItem* intel = FindCarriedItem(kItemCarrierIntel);
    if (intel != nullptr && intel->m_held)
    {
        ++m_effectsShown;
        IKyGameFlow* game = IKyGameFlow::Peek();
        KyParticleManager* particles = game != nullptr ? game->GetParticleManager() : nullptr;
        if (particles != nullptr)
            // Through the particle code's current manager, which is the game's.
            KyParticleUtil::SpawnEffect(m_hitEffectName.CStr(), owner->GetPosition().x, owner->GetPosition().y,
                                        owner->GetDepth(), "KyItemCarrierComponent::HandleInformHurtMessage");
    }
    return kMsgResultHandled;
}

int32_t KyItemCarrierComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kCarrierMsgHurt:
        return OnInformHurt(message);
    case kCarrierMsgGameMode:
        if (message.GetInt32Argument() != kCarrierModeNoIntel)
            return kMsgResultNoMatch;
        m_active = true;
        // Clearing the held flag keeps the entry and its amount; a later add or enable-drop
        // message can set it again. Being active shows no effect by itself, as OnInformHurt needs
        // held intel too.
        if (KyCarriedItem* intel = FindMutable(kItemCarrierIntel))
            intel->m_held = false;
        return kMsgResultHandled;
    case kCarrierMsgAllIntel:
        m_active = false;
        return kMsgResultHandled;
    case kCarrierMsgEnableDrop:
        // The type travels in the result slot and the new held flag in the argument. A type that
        // is not carried is ignored rather than added, yet still reported as handled.
        if (KyCarriedItem* item = FindMutable(KyItemCarrierType(message.GetResult<int32_t>())))
            item->m_held = message.GetArgument<bool>();
        return kMsgResultHandled;
    case kCarrierMsgAdd:
        AddCarriedItem(KyItemCarrierType(message.GetResult<int32_t>()), message.GetArgument<float>());
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
