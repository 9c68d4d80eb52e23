/*
 * Runs a character's relic ability and the juice that pays for it. Most messages only leave a note
 * (a raised m_request, pending m_juiceGained, the m_relicChanged flag), and the PostTick message
 * makes UpdateFrame act on the notes in a fixed order: juice, relic rebuild, ability, HUD, drain,
 * remote events. The juice limits are derived from the settings, the built relic and the stat
 * modifiers, so RecomputeEconomy has to follow a change to any of these. The peer that decides for
 * the player sends activations and deactivations over the net channel, and peers in authority
 * state 2 replay them through the same two methods.
 */
#include "game/actors/KyRelicContainerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/entity/messages/KyMutationJuiceMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"

KY_DEFINE_TYPE_RECORD(KyRelicContainerComponent, KyComponentBase::GetStaticType())

namespace
{
namespace RelicMsg
{
// The ids are hashed from the literal text at compile time, so sender and receiver must spell a
// name identically, including case and dots.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t CanPickupJuice = KyHash::Compute("CanPickupJuice");
constexpr uint32_t AcquireJuice = KyHash::Compute("AcquireMutationJuice");
constexpr uint32_t SpawnPercent = KyHash::Compute("MutationJuice.QueryModifierSpawnPercent");
constexpr uint32_t StartDraining = KyHash::Compute("Relic.StartDrainingJuice");
constexpr uint32_t EnableRegen = KyHash::Compute("Relic.EnableJuiceRegen");
constexpr uint32_t ShouldIgnoreMelee = KyHash::Compute("ShouldIgnoreMeleeDueToRelic");
constexpr uint32_t ToggleVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t SetRelicInfo = KyHash::Compute("SetRelicInfo");
constexpr uint32_t DeactivatedNotification = KyHash::Compute("AbilityDeactivatedNotification");
constexpr uint32_t QueryRelicId = KyHash::Compute("QueryRelicId");
constexpr uint32_t TriggerAbility = KyHash::Compute("CharacterControlTriggerAbility");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t RequestGrenadeInfo = KyHash::Compute("RequestGrenadeInfoToHud");
constexpr uint32_t HasAbilityToUse = KyHash::Compute("Relic.HasAbilityToUse");
constexpr uint32_t StartLevel = KyHash::Compute("Player.StartLevel");
constexpr uint32_t BlockJuicePickup = KyHash::Compute("SetPlayerStateBlockJuicePickup");
constexpr uint32_t QueryActiveRelic = KyHash::Compute("QueryCurrentlyActiveRelicId");
constexpr uint32_t PollLink = KyHash::Compute("RelicSpawnAssist.PollLink");
constexpr uint32_t ConnectLink = KyHash::Compute("RelicSpawnAssist.ConnectLink");
constexpr uint32_t InformRelicChanged = KyHash::Compute("InformRelicChanged");
constexpr uint32_t InformPushEmpty = KyHash::Compute("InformGrenadePushEmpty");
constexpr uint32_t ControlGrenade = KyHash::Compute("CharacterControlGrenade");
constexpr uint32_t InformPickupJuice = KyHash::Compute("InformPickupJuice");
constexpr uint32_t InformAbilityActivated = KyHash::Compute("InformAbilityActivated");
constexpr uint32_t DeActivateAbility = KyHash::Compute("DeActivateAbility");
constexpr uint32_t RelicInvulnerable = KyHash::Compute("RequestRelicInvulnerable");
constexpr uint32_t ClearFoley = KyHash::Compute("RequestClearAllCustomFoleyGroundEffect");
constexpr uint32_t UpdateHearts = KyHash::Compute("RequestUpdateCollectedHearts");
constexpr uint32_t InvokeBuff = KyHash::Compute("Player.InvokeBuff");
// From here to StatForceDefaultRelic the hashes are stat names, compared with KyStatModifier::stat
// in HandleStatModifier and not with a message id.
constexpr uint32_t StatGrenadeMax = KyHash::Compute("deltagrenademax");
constexpr uint32_t StatCooldownSpeed = KyHash::Compute("deltagrenadecooldownspeed");
constexpr uint32_t StatJuiceRegen = KyHash::Compute("deltajuiceregen");
constexpr uint32_t StatJuiceAcquired = KyHash::Compute("deltajuiceacquired");
constexpr uint32_t StatForceDefaultRelic = KyHash::Compute("forcedefaultrelic");
constexpr uint32_t DefaultRelic = KyHash::Compute("default_assault");
constexpr uint32_t VolumeDeflector = KyHash::Compute("relic_deflectorability");
constexpr uint32_t VolumeGeneralShare = KyHash::Compute("relic_generalshare");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t ChangedToEquippedWeapon = KyHash::Compute("InformChangedToEquippedWeapon");
constexpr uint32_t QueryCurrentWeapon = KyHash::Compute("QueryCurrentWeaponInventoryUniqueId");
constexpr uint32_t NewEquipmentGunId = KyHash::Compute("InformNewEquipmentGunId");
constexpr uint32_t LowerGravity = KyHash::Compute("Relic.ActivateLowerGravity");
constexpr uint32_t RidingEnemyStart = KyHash::Compute("RidingEnemyStart");
constexpr uint32_t ShareBuff = KyHash::Compute("ShareAbilityBuff");
constexpr uint32_t StopShareBuff = KyHash::Compute("StopShareAbilityBuff");
constexpr uint32_t MountVelocity = KyHash::Compute("GetPreAbilityMountVelocity");
}  // namespace RelicMsg

// These ids arrive through the entity manager's subscriptions. PostInitialize and RemoveEntity
// walk the same table, so an id added here is both subscribed and unsubscribed.
constexpr uint32_t kRelicSubscriptions[] = {RelicMsg::PostTick,     RelicMsg::CanPickupJuice,
                                            RelicMsg::AcquireJuice, RelicMsg::SpawnPercent,
                                            RelicMsg::StartDraining, RelicMsg::EnableRegen};

// Flags the message and passes the result through, so that a handler can do both in one return.
// The flag and the result are independent: a query may be flagged as handled and still answer 0.
int32_t RelicMarkHandled(KyEntityMessage& message, int32_t result)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
    return result;
}

// The required elements end the reading at the first that is missing; an
// unparsable value ends it silently.
bool RelicReadRequired(const tinyxml2::XMLElement* parent, const char* name, float& out)
{
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    if (child == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", name);
        return false;
    }
    return child->QueryFloatText(&out) == tinyxml2::XML_SUCCESS;
}
}  // namespace

KyRelicContainerComponent::KyRelicContainerComponent(int32_t priority) : KyComponentBase(priority)
{
    // The per-frame work hangs on the PostTick message, so the ordinary tick is turned off.
    SetTickEnabled(false);
}

KyRelicContainerComponent::~KyRelicContainerComponent() = default;

// A failed allocation gives null instead of an exception, so the caller has to check the result.
KyComponentBase* KyRelicContainerComponent::Create() { return new (std::nothrow) KyRelicContainerComponent(); }

KyComponentBase* KyRelicContainerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // Only the configured data is carried over here. Juice, timers, the built relic and the
        // subscription flag belong to one entity and are not taken from the source.
        const auto* from = static_cast<const KyRelicContainerComponent*>(source);
        auto* to = static_cast<KyRelicContainerComponent*>(copy);
        to->m_settings = from->m_settings;
        to->m_defaultGrenade = from->m_defaultGrenade;
    }
    return copy;
}

// Returns true on every path, also when an element is missing or unreadable. Reading simply stops
// there: values read before that point are kept, and the later ones stay as they were. The order
// of the elements below therefore decides what a faulty block still sets.
bool KyRelicContainerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* grenade = element->FirstChildElement("defaultgrenade"))
        m_defaultGrenade = grenade->GetText() != nullptr ? grenade->GetText() : "";
    const tinyxml2::XMLElement* settings = element->FirstChildElement("mutationactivation");
    if (settings == nullptr)
        return true;
    KyMutationActivationSettings& s = m_settings;
    float capacity = 0.0f;
    if (!RelicReadRequired(settings, "juicerequired", s.juiceRequired) ||
        !RelicReadRequired(settings, "juiceregen", s.juiceRegen))
        return true;
    if (const tinyxml2::XMLElement* child = settings->FirstChildElement("stashcapacity"))
    {
        // Parsed into a local first, so that text which is no number leaves stashCapacity
        // untouched.
        int32_t value = 0;
        if (child->QueryIntText(&value) != tinyxml2::XML_SUCCESS)
            return true;
        s.stashCapacity = value;
    }
    else
    {
        (void)RelicReadRequired(settings, "stashcapacity", capacity);
        // The element is already known to be missing; the call above is made only for its log
        // entry, and the reading ends here.
        return true;
    }
    if (!RelicReadRequired(settings, "activatecooldown", s.activateCooldown))
        return true;
    // The optional elements may be absent without any effect, but one that is present and
    // unparsable still ends the reading.
    if (const tinyxml2::XMLElement* child = settings->FirstChildElement("nonprimarypercent"))
        if (child->QueryFloatText(&s.nonPrimaryPercent) != tinyxml2::XML_SUCCESS)
            return true;
    if (const tinyxml2::XMLElement* child = settings->FirstChildElement("juicedrainrateontrigger"))
        if (child->QueryFloatText(&s.drainRateOnTrigger) != tinyxml2::XML_SUCCESS)
            return true;
    if (const tinyxml2::XMLElement* child = settings->FirstChildElement("juicedraineffect"))
        s.juiceDrainEffect = child->GetText() != nullptr ? child->GetText() : "";
    return true;
}

// --- life -----------------------------------------------------------------------

void KyRelicContainerComponent::PostInitialize()
{
    // The m_subscribed flag keeps a second call from subscribing the entity twice, and
    // RemoveEntity from unsubscribing what was never subscribed.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        for (uint32_t id : kRelicSubscriptions)
            entities->SubscribeToMsg(m_owner, id);
        m_subscribed = true;
    }
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr)
    {
        collision->SetVolumeEnabledById(RelicMsg::VolumeDeflector, false);
        collision->SetVolumeEnabledById(RelicMsg::VolumeGeneralShare, false);
    }
    // Makes the first UpdateFrame run InitRelic even if no SetRelicInfo message has come by then.
    m_relicChanged = true;
    // Has to come before the starting juice is set, because that depends on the m_juicePerCharge
    // computed here.
    RecomputeEconomy();
    m_juice = m_juicePerCharge > 0.0f ? 0.0f : 1.0f;
    m_juiceGained = 0.0f;
}

void KyRelicContainerComponent::RemoveEntity()
{
    // The subscriptions are given back while m_owner is still the handle they were made with,
    // before the base class removes the entity.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        for (uint32_t id : kRelicSubscriptions)
            entities->UnSubscribeToMsg(m_owner, id);
    m_subscribed = false;
    StopAbilitySound();
    m_graphic.RemoveFromParentAndRelease();
    KyComponentBase::RemoveEntity();
}

// --- the economy ----------------------------------------------------------------

void KyRelicContainerComponent::RecomputeEconomy()
{
    // Starts from the configured value on each call instead of changing the previous result, so
    // repeated calls do not pile up. With juiceRequired 100 and m_cooldownSpeedDelta -25 a charge
    // costs 100 * 0.75 = 75.
    m_juicePerCharge = m_settings.juiceRequired;
    if (std::fabs(m_cooldownSpeedDelta) > 1e-6f)
        m_juicePerCharge *= 1.0f + m_cooldownSpeedDelta / 100.0f;
    // Reads the built relic, so m_relic must already point to the new one, or be null, when this
    // is called after a change of relic.
    const int32_t relicCapacity = m_relic != nullptr ? int32_t(m_relic->m_deltaAbilityCapacity) : 0;
    // Modifiers can push the sum below zero or above the limit; the clamp keeps the charge count
    // within 0 and kMaxCapacity.
    m_capacity = std::clamp(m_settings.stashCapacity + relicCapacity + m_grenadeMaxDelta, 0, kMaxCapacity);
    m_maxJuice = m_capacity > 0 && m_juicePerCharge > 0.0f ? float(m_capacity) * m_juicePerCharge : 0.0f;
    // Juice above a lowered limit is lost. At 50 per charge, going from 3 charges to 2 lowers the
    // limit from 150 to 100, and a stash of 130 becomes 100. A raised limit adds no juice.
    m_juice = std::min(m_juice, m_maxJuice);
    m_regenRate = m_settings.juiceRegen;
    if (std::fabs(m_juiceRegenDelta) > 1e-6f)
        m_regenRate += m_juiceRegenDelta;
    // Negative modifiers can stop the regeneration but cannot turn it into a drain.
    m_regenRate = std::max(m_regenRate, 0.0f);
}

// With a minimum percentage set, part of a charge is enough: at 50 per charge and 40 percent the
// threshold is 20. A charge cost of zero gives a threshold of zero and the answer is no.
bool KyRelicContainerComponent::HasJuiceToActivate() const
{
    const float threshold =
        m_minJuicePercent > 0.0f ? m_juicePerCharge * m_minJuicePercent / 100.0f : m_juicePerCharge;
    return threshold > 0.0f && threshold <= m_juice;
}

// Counts the charges that could be started now, which need not all be full ones.
int32_t KyRelicContainerComponent::GetChargesReady() const
{
    if (m_juicePerCharge <= 0.0f || m_capacity <= 0)
        return 0;
    // Answered before the division, so that rounding cannot make a full stash show one charge too
    // few.
    if (m_juice >= m_maxJuice)
        return m_capacity;
    // A partly filled charge counts once it reaches the minimum percentage. At 50 per charge and
    // 40 percent, juice 75 gives 1.5 + 0.6 = 2.1, so 2 charges, while juice 60 gives 1.2 + 0.6 =
    // 1.8, so 1.
    float charges = m_juice / m_juicePerCharge;
    if (m_minJuicePercent > 0.0f)
        charges += 1.0f - std::clamp(m_minJuicePercent / 100.0f, 0.0f, 1.0f);
    return std::clamp(int32_t(charges), 0, m_capacity);
}

// The part of the whole stash that is still missing, not of the next charge: 0 is full and 1 is
// empty, and 75 of 150 gives 0.5. Without a charge cost or capacity it reports 1.
float KyRelicContainerComponent::GetRechargeFraction() const
{
    if (m_juicePerCharge <= 0.0f || m_capacity <= 0)
        return 1.0f;
    if (m_juice >= m_maxJuice)
        return 0.0f;
    return 1.0f - std::clamp(m_juice / m_maxJuice, 0.0f, 1.0f);
}

int32_t KyRelicContainerComponent::GetAbilityType() const
{
    // -1 stands for no relic; ActivateAbility reports it to the subscribers as
    // kRelicAbilityGrenade.
    return m_relic != nullptr ? m_relic->m_activeAbilityType : -1;
}

bool KyRelicContainerComponent::IsOwnerAlive() const { return KyHealthUtils::IsAlive(m_owner); }

// The one gate for all incoming juice: UpdateJuice, AcquireJuice and the CanPickupJuice answer
// share it, so a new reason to refuse juice belongs here. A full stash, a running drain and a dead
// owner all refuse.
bool KyRelicContainerComponent::CanTakeJuice() const
{
    return m_juicePerCharge > 0.0f && m_juice < m_maxJuice && !m_pickupBlocked && !m_draining && m_regenEnabled &&
           IsOwnerAlive();
}

// Puts a yes-or-no question to the owner's other components. The argument starts as false and is
// read back after the send, so a question that nobody answers counts as no.
bool KyRelicContainerComponent::AskOwner(const char* name) const
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument(false);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    // The cast is needed because this method is const and the send is not; no member of this
    // component is written here.
    const_cast<KyRelicContainerComponent*>(this)->SendMsgToEntity(message);
    return message.GetArgument<bool>();
}

// Adds regeneration and the pickups gathered since the last frame, then charges a held ability for
// its time. Returns true only if the number of ready charges rose in the adding step.
bool KyRelicContainerComponent::UpdateJuice(float dt)
{
    if (m_cooldownLeft > 0.0f)
        m_cooldownLeft -= dt;
    bool chargeReady = false;
    // True while a hold ability is running and nobody has asked for its end; only then does juice
    // convert into ability time.
    const bool holding = m_activateOnHold && m_active && m_request < kRequestDeactivate;
    if (CanTakeJuice())
    {
        const float regenerated = m_regenRate * dt;
        // Reported before m_juiceGained is added and cleared below, as the pickup amount would
        // otherwise be lost to the statistics.
        KyMetricsPlayerStatsMessage::JuiceAcquired(m_owner, m_juiceGained, regenerated, dt);
        if (m_juiceGained > 0.0f || m_regenRate > 0.0f)
        {
            // Taken before the juice changes, so that the comparison below notices a charge
            // becoming ready in this very frame.
            const int32_t before = GetChargesReady();
            m_juice = std::min(m_juice + std::max(m_juiceGained, 0.0f) + regenerated, m_maxJuice);
            chargeReady = GetChargesReady() > before;
            // Juice gained during a hold buys time in proportion to a charge. With 4 seconds of
            // ability time and 50 per charge, 25 juice adds 2 seconds, and the total never exceeds
            // the full 4.
            if (holding && m_juicePerCharge > 0.0f)
                m_timeLeft = std::min(m_timeLeft + m_abilityTime * (m_juiceGained + regenerated) / m_juicePerCharge,
                                      m_abilityTime);
        }
    }
    // Cleared even if CanTakeJuice refused, so pickups pending in a refused frame are dropped and
    // do not turn up later.
    m_juiceGained = 0.0f;
    if (holding && m_juicePerCharge > 0.0f)
    {
        // Stands in for an ability time of zero, which would otherwise be a divisor. With 4
        // seconds and 50 per charge a hold costs 12.5 juice a second.
        const float abilityTime = m_abilityTime > 0.0f ? m_abilityTime : 1.0f;
        m_juice -= m_juicePerCharge / abilityTime * dt;
        // While at least one whole charge is left, the remaining time is put back to full in each
        // frame. The ability therefore only starts to run out during its last charge, and the
        // cooldown is counted from there.
        if (m_juice >= m_juicePerCharge)
        {
            m_timeLeft = m_abilityTime;
            m_cooldownLeft = m_settings.activateCooldown;
        }
    }
    return chargeReady;
}

void KyRelicContainerComponent::AcquireJuice(float amount, int32_t collectorNetworkId)
{
    // Values that are not finite are refused, because a NaN or an infinity added to the pending
    // juice would spoil all later sums.
    if (!CanTakeJuice() || !std::isfinite(amount))
        return;
    // The percentages multiply one after the other. An amount of 10 with m_juiceAcquiredDelta 20
    // becomes 12, and with nonPrimaryPercent -50 someone else's pickup then counts 6.
    if (std::fabs(m_juiceAcquiredDelta) > 1e-6f)
        amount *= 1.0f + m_juiceAcquiredDelta / 100.0f;
    const KyEntity* entity = m_owner.Get();
    // The collector is told apart by network id. Everyone else who receives the message gets the
    // share scaled by nonPrimaryPercent.
    const bool own = entity != nullptr && entity->GetNetworkId() == collectorNetworkId;
    if (!own && std::fabs(m_settings.nonPrimaryPercent) > 1e-6f)
        amount *= 1.0f + m_settings.nonPrimaryPercent / 100.0f;
    // No flat per-player pickup bonus is configured in this game.
    m_juiceGained += std::max(amount, kMinPickup);
    // Only the collector's own entity hears of the pickup, though the others may have gained juice
    // from it too. The juice itself waits in m_juiceGained until UpdateJuice adds it.
    if (own)
    {
        KyEntityMessage inform(RelicMsg::InformPickupJuice);
        inform.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(inform);
    }
}

// Applying and removing use the same amounts with opposite signs, so each removal must bring the
// same modifier that was applied. The totals are kept apart from the settings and are worked in by
// RecomputeEconomy.
int32_t KyRelicContainerComponent::HandleStatModifier(const KyStatModifier* modifier, bool apply)
{
    if (modifier == nullptr)
        return kMsgResultNotHandled;
    const float sign = apply ? 1.0f : -1.0f;
    if (modifier->stat == RelicMsg::StatGrenadeMax)
        m_grenadeMaxDelta += apply ? modifier->GetInt() : -modifier->GetInt();
    else if (modifier->stat == RelicMsg::StatCooldownSpeed)
        m_cooldownSpeedDelta -= sign * modifier->GetFloat();
    else if (modifier->stat == RelicMsg::StatJuiceRegen)
        m_juiceRegenDelta += sign * modifier->GetFloat();
    else if (modifier->stat == RelicMsg::StatJuiceAcquired)
        m_juiceAcquiredDelta += sign * modifier->GetFloat();
    else if (modifier->stat == RelicMsg::StatForceDefaultRelic)
    {
        SetRelic(RelicMsg::DefaultRelic, 1);
        return kMsgResultNotHandled;
    }
    else
        return kMsgResultNotHandled;
    // Done at once and not in the next frame, so charge queries that follow this message already
    // see the new limits.
    RecomputeEconomy();
    return kMsgResultHandled;
}

// --- the relic ------------------------------------------------------------------

void KyRelicContainerComponent::SetRelic(uint32_t relicId, uint32_t level)
{
    // Only notes the wish; InitRelic builds the relic in the next UpdateFrame. Until then m_relic
    // is still the old one, while QueryRelicId already answers with the new id and the subscribers
    // have been told.
    m_relicId = relicId;
    m_relicLevel = level;
    m_relicChanged = true;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage changed(RelicMsg::InformRelicChanged);
        changed.SetArgument(m_owner);
        changed.SetResult(relicId);
        entities->SendMsgToSubscribers(changed);
    }
}

// Switches the buffs of one group on or off, either the passive ones or those of the active
// ability.
void KyRelicContainerComponent::ApplyBuffGroup(bool passive, bool on)
{
    if (m_relic == nullptr)
        return;
    // Chosen by the level the relic was built with, not by m_relicLevel. SetRelic may already have
    // changed the latter, and the removal has to find the same group that was put on.
    const auto* group = GetBuffGroupForLevel(
        passive ? m_relic->m_passiveBuffGroups : m_relic->m_activeAbilityBuffGroups, m_builtLevel);
    if (group == nullptr)
        return;
    // Through the owner's buff container, by name.
    for (const KyStringFixed<64>& name : *group)
    {
        KyEntityMessage invoke(RelicMsg::InvokeBuff);
        // The message carries a pointer to the name in the relic's own data, not a copy.
        invoke.SetArgument<const KyStringFixed<64>*>(&name);
        invoke.SetResult(on);
        invoke.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(invoke);
    }
}

// A player who has equipped no relic has none: the library's first relic is
// only the stand-in for an id the library does not know. Whatever was built
// before is taken down and the default grenade comes back; the gun in hand
// is read from the profile as for a relic.
void KyRelicContainerComponent::ClearRelic()
{
    // Remembered now because m_relic is null by the time the grenade is decided on below.
    const bool hadRelic = m_relic != nullptr;
    if (hadRelic)
    {
        // The takedown reads m_relic and m_builtLevel, so it has to happen before both are reset.
        ApplyBuffGroup(true, false);
        ApplyPassiveLevelModifiers(false);
        DeActivateAbility(true);
    }
    m_relic = nullptr;
    m_builtId = kNoRelic;
    m_builtLevel = 0;
    m_abilityTime = 1.0f;
    m_invulnerableTime = 0.0f;
    m_minActivationTime = -1.0f;
    m_minJuicePercent = 0.0f;
    m_activateOnHold = false;
    m_postAbilityTime = -1.0f;
    m_active = false;
    m_hasAbilityCollision = false;
    m_spawnAssistLink = KyEntityHandle();
    ReplaceGraphic(KyStringFixed<64>());
    RefreshCurrentGun();
    // With m_relic gone the relic's extra capacity no longer counts, and juice above the smaller
    // limit is cut.
    RecomputeEconomy();
    // Only a relic that was really taken away brings the default grenade back; clearing when there
    // was none changes no grenade.
    if (hadRelic && !m_defaultGrenade.IsEmpty())
    {
        KyStringFixed<64> grenade = m_defaultGrenade;
        KyArmoryMessage::ChangeGrenade(m_owner, &grenade);
    }
}

void KyRelicContainerComponent::InitRelic()
{
    if (m_relicId == kNoRelic)
    {
        ClearRelic();
        return;
    }
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* library = design != nullptr ? design->GetRelicLibrary() : nullptr;
    // Without a library, or with an empty one, nothing is touched and a relic built earlier stays
    // in place.
    if (library == nullptr || library->GetRelics().empty())
        return;
    const KyRelicData* relic = library->FindRelic(m_relicId);
    if (relic == nullptr)
        relic = &library->GetRelics().front();
    // The same relic at another level is rebuilt too: its buffs are the level's.
    if (relic == m_relic && m_builtId == relic->m_id && m_builtLevel == m_relicLevel)
        return;
    // The old relic is taken down while m_relic and m_builtLevel still describe it; after the
    // assignments below its buffs and modifiers could no longer be found.
    if (m_relic != nullptr)
    {
        ApplyBuffGroup(true, false);
        ApplyPassiveLevelModifiers(false);
        DeActivateAbility(true);
    }
    m_relic = relic;
    // The id of the relic really used, which differs from m_relicId when the first relic stands in
    // for an unknown id.
    m_builtId = relic->m_id;
    m_builtLevel = m_relicLevel;
    // Level modifiers go on whenever the relic has them, so that the removal
    // above never takes off what was not put on.
    ApplyPassiveLevelModifiers(true);
    const bool hasPassive = !relic->m_passiveBuffGroups.empty();
    if (hasPassive)
    {
        ApplyBuffGroup(true, true);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage hearts(RelicMsg::UpdateHearts);
            entities->SendMsgToSubscribers(hearts);
        }
    }
    const KyRelicAbilitySettings& settings = relic->m_activeAbilitySettings;
    m_abilityTime = settings.time;
    m_invulnerableTime = settings.invulnerableTime;
    m_minActivationTime = settings.minActivationTime;
    m_minJuicePercent = settings.minJuicePctForActivation;
    m_activateOnHold = settings.activateOnHold;
    m_postAbilityTime = settings.particleEffectPostAbilityTime;
    // The new relic starts idle. The juice is kept across the change, apart from what
    // RecomputeEconomy cuts off.
    m_active = false;
    m_meleeTimer = 0.0f;
    m_ridingEnemyPending = false;
    m_hasAbilityCollision = !settings.abilityCollision.empty();
    m_spawnAssistLink = KyEntityHandle();
    ReplaceGraphic(settings.graphic);
    RefreshCurrentGun();
    // Needs m_relic to be set already, since the relic's m_deltaAbilityCapacity goes into the
    // capacity.
    RecomputeEconomy();
    // A relic that names no grenade of its own falls back to the default one.
    KyStringFixed<64> grenade = settings.grenade.IsEmpty() ? m_defaultGrenade : settings.grenade;
    KyArmoryMessage::ChangeGrenade(m_owner, &grenade);
}

// --- activation -----------------------------------------------------------------

void KyRelicContainerComponent::RaiseRequest(int32_t request) { m_request = std::max(m_request, request); }

// Turns a button message into a request; nothing is started here, UpdateAbility does that later.
// Requests only rise within a frame, so a stronger one is not overwritten by a weaker one that
// comes after it.
void KyRelicContainerComponent::HandleTrigger(uint32_t grenade, bool start, bool held)
{
    // With control disabled nothing new can start, but a hold ability that has run for its minimum
    // time is asked to end.
    if (AskOwner("QueryControlDisabled"))
    {
        if (m_active && m_activateOnHold && m_timeActive >= m_minActivationTime)
            RaiseRequest(kRequestDeactivate);
        return;
    }
    // A hold lives on this being renewed: UpdateAbility clears the request each frame and takes a
    // frame without any as the button being released.
    if (held)
        RaiseRequest(kRequestHeld);
    auto pushEmpty = [&]() { KyInformGrenadeMessage::InformPushEmpty(m_owner); };
    if (m_activateOnHold)
    {
        // Pressing again during the cooldown or a running ability is ignored silently; only a lack
        // of juice gives the empty signal.
        if (start && m_cooldownLeft <= 0.0f && !m_active && m_request < kRequestDeactivate)
        {
            if (HasJuiceToActivate())
                RaiseRequest(kRequestActivate);
            else
                pushEmpty();
        }
        return;
    }
    if (!start || m_cooldownLeft > 0.0f)
        return;
    if (!HasJuiceToActivate())
    {
        pushEmpty();
        return;
    }
    // Inside a vehicle the press is answered like an empty stash and spends nothing.
    if (AskOwner("Vehicle.RequestIsVehicle"))
    {
        pushEmpty();
        return;
    }
    const int32_t type = GetAbilityType();
    // Types outside the range from kRelicAbilityFly to kRelicAbilitySpawnAssist are thrown
    // grenades. The throw goes to the owner as a message of its own, while the request raised
    // below does the paying.
    if (type < kRelicAbilityFly || type > kRelicAbilitySpawnAssist)
    {
        KyEntityMessage throwGrenade(RelicMsg::ControlGrenade);
        throwGrenade.SetArgument(grenade);
        throwGrenade.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(throwGrenade);
    }
    RaiseRequest(kRequestActivate);
}

bool KyRelicContainerComponent::ActivateAbility(uint32_t value)
{
    // The value is the seed of a spawn-assist ability, 0 for the others.
    if (!ActivateAbilityType(value))
        return false;
    // Set only after the ability type has started; a start that failed has already returned
    // without costing juice or cooldown.
    m_active = true;
    // One charge is paid up front, whereas a hold ability pays by the second in UpdateJuice. The
    // floor at zero matters when a minimum percentage allows a start on less: juice 20 at a cost
    // of 50 leaves 0, not -30.
    if (!m_activateOnHold && m_juicePerCharge > 0.0f)
        m_juice = std::max(m_juice - m_juicePerCharge, 0.0f);
    m_cooldownLeft = m_settings.activateCooldown;
    m_timeLeft = m_abilityTime;
    // A hold started on part of a charge gets only that part of the time: 20 of 50 juice turns 4
    // seconds into 1.6. More than one charge still gives 4 at the start.
    if (m_activateOnHold && m_juicePerCharge > 0.0f)
        m_timeLeft *= std::min(m_juice / m_juicePerCharge, 1.0f);
    m_timeActive = 0.0f;
    m_meleeTimer = 0.0f;
    ShowGraphic();
    StartAbilityEffects();
    if (m_invulnerableTime > 0.0f)
    {
        KyEntityMessage invulnerable(RelicMsg::RelicInvulnerable);
        invulnerable.SetArgument(true);
        SendMsgToEntity(invulnerable);
        // Also serves as the mark that invulnerability is on: UpdateAbility counts it down, and
        // DeActivateAbility ends it early if any is left.
        m_invulnerableLeft = m_invulnerableTime;
    }
    RefreshSharedAbilityBuff("KyRelicContainerComponent::ActivateAbility");
    if (m_relic != nullptr && m_relic->m_activeAbilitySettings.lowerGravityValue != 0.0f)
    {
        const KyRelicAbilitySettings& settings = m_relic->m_activeAbilitySettings;
        // A local handed over by pointer, so it is valid only while the send below is running.
        const KyActiveAbility::KyLowerGravitySettings gravity{settings.lowerGravityValue, settings.lowerGravityTimeAfter,
                                                              settings.lowerGravityDecayTime,
                                                              uint8_t(settings.lowerGravityExitOnGround ? 1 : 0)};
        KyEntityMessage lower(RelicMsg::LowerGravity);
        lower.SetArgument(&gravity);
        lower.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(lower);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage activated(RelicMsg::InformAbilityActivated);
        activated.SetArgument<const KyEntityHandle*>(&m_owner);
        activated.SetResult(GetAbilityType() < 0 ? int32_t(kRelicAbilityGrenade) : GetAbilityType());
        entities->SendMsgToSubscribers(activated);
    }
    // SendEvent drops this on peers that do not decide for the player, so an activation replayed
    // from the network is not sent out again.
    SendEvent(kEventActivate, value);
    return true;
}

// Undoes what an activation set up and does nothing if none is running, so callers need not check
// first. It reads the relic's type and buffs, which is why InitRelic and ClearRelic call it before
// they let go of m_relic.
void KyRelicContainerComponent::DeActivateAbility(bool atOnce)
{
    if (!m_owner.IsValid() || !m_active)
        return;
    ApplyBuffGroup(false, false);
    if (GetAbilityType() == kRelicAbilityModApplication)
        SetAbilityCollision(false);
    EndBurst();
    KyEntityMessage deactivate(RelicMsg::DeActivateAbility);
    deactivate.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(deactivate);
    // Only sent if the time has not run out yet; otherwise UpdateAbility has already sent the end.
    if (m_invulnerableLeft > 0.0f)
    {
        KyEntityMessage invulnerable(RelicMsg::RelicInvulnerable);
        invulnerable.SetArgument(false);
        SendMsgToEntity(invulnerable);
    }
    // Without a time to linger the effect goes with the ability.
    if (atOnce || !(m_postAbilityTime > 0.0f))
        RemoveAbilityParticle();
    else if (m_abilityParticle != nullptr)
        m_particleRemovalTimer = m_postAbilityTime;
    StopAbilitySound();
    HideGraphic();
    // Each receiver is told to stop before the list is emptied, since afterwards nobody would know
    // whom to tell.
    for (const KyEntityHandle& target : m_shareTargets)
        SendShare(target, false);
    m_shareTargets.clear();
    // Cleared before the shared buffs are refreshed at the end, so that the refresh sees the
    // ability as ended.
    m_active = false;
    m_timeLeft = 0.0f;
    m_invulnerableLeft = 0.0f;
    EndMeleeSweep();
    m_groundEffectsAdded = false;
    KyEntityMessage foley(RelicMsg::ClearFoley);
    SendMsgToEntity(foley);
    // The receiver's own relic counts among the shared ones again.
    RefreshSharedAbilityBuff("KyRelicContainerComponent::DeActivateAbility");
    SendEvent(kEventDeactivate, 0);
}

// Ends or advances a running ability, or starts a requested one, but never both in one frame. A
// request to activate that arrives while an ability is running is dropped with the others at the
// end.
void KyRelicContainerComponent::UpdateAbility(float dt)
{
    if (m_active)
    {
        if (m_invulnerableLeft > 0.0f)
        {
            m_invulnerableLeft -= dt;
            if (m_invulnerableLeft <= 0.0f)
            {
                KyEntityMessage invulnerable(RelicMsg::RelicInvulnerable);
                invulnerable.SetArgument(false);
                SendMsgToEntity(invulnerable);
            }
        }
        UpdateActiveAbility(dt);
        const KyEntity* entity = m_owner.Get();
        const int32_t authority = entity != nullptr ? int32_t(entity->GetAuthorityState()) : -1;
        // States 0 and 1 are the ones SendEvent lets through, so a local peer is one that decides
        // and tells the others.
        const bool local = authority == 0 || authority == 1;
        // An explicit request ends the ability without regard to the minimum time, which only
        // guards against an early release of the button.
        bool due = m_request >= kRequestDeactivate;
        if (!due && m_timeLeft > 0.0f)
        {
            m_timeLeft -= dt;
            m_timeActive += dt;
            // A timed ability ends on every peer by its own clock. A hold ability ends only where
            // the decision is made, and the other peers wait for the deactivate event.
            if (m_timeLeft <= 0.0f)
                due = !m_activateOnHold || local;
            if (m_activateOnHold && m_request == kRequestNone && m_timeActive >= m_minActivationTime)
                due = due || local;
        }
        const int32_t type = GetAbilityType();
        const bool grenadeType = type < kRelicAbilityFly || type > kRelicAbilitySpawnAssist;
        // A thrown grenade has no duration to wait for. As a new activation needs m_active to be
        // false, the state is ended as soon as another charge is ready, the cooldown is over and
        // the owner has control.
        if (grenadeType && !due && HasJuiceToActivate() && m_cooldownLeft <= 0.0f && !AskOwner("QueryControlDisabled"))
            due = true;
        if (due)
            DeActivateAbility(m_request == kRequestDeactivateAtOnce);
    }
    else if (m_request == kRequestActivate)
    {
        // A cosmetic seed: the assist's flight is replayed from it on every peer.
        const uint32_t value = GetAbilityType() == kRelicAbilitySpawnAssist ? KyRandNumManager::GetInstance()->Draw() : 0;
        ActivateAbility(value);
    }
    // Requests last one frame, which is what makes a released hold button noticeable.
    m_request = kRequestNone;
}

void KyRelicContainerComponent::UpdateFrame(float dt)
{
    // Comes first, so that the charge check in UpdateAbility and the HUD report both work with
    // this frame's juice.
    const bool chargeReady = UpdateJuice(dt);
    if (m_relicChanged)
    {
        // Placed before UpdateAbility, so a request made in the same frame as a change of relic
        // starts the new ability and not the old one.
        InitRelic();
        m_relicChanged = false;
    }
    UpdateAbility(dt);
    // Sent every frame. A newly ready charge is only announced while no ability is running.
    KyInformGrenadeMessage::Send(m_owner, GetChargesReady(), GetRechargeFraction(), chargeReady && !m_active);
    if (m_particleRemovalTimer > 0.0f)
    {
        m_particleRemovalTimer -= dt;
        if (m_particleRemovalTimer <= 0.0f)
            RemoveAbilityParticle();
    }
    if (m_draining)
    {
        // The rate is per second, and CanTakeJuice refuses new juice until the stash is empty. At
        // a rate of 20, juice 50 is gone after 2.5 seconds, and the flag then clears itself.
        m_juice -= dt * m_settings.drainRateOnTrigger;
        if (m_juice <= 0.0f)
        {
            m_juice = 0.0f;
            m_draining = false;
        }
    }
    UpdateJuiceDrainEffect();
    // Replayed after UpdateAbility, so a remotely started ability is advanced for the first time
    // in the next frame.
    ReplayRemoteEvents();
    // Computed last, after the replay may have changed m_active. ShouldIgnoreMelee answers from
    // this stored value until the next frame.
    m_ignoreMelee = m_active && m_relic != nullptr && m_relic->m_activeAbilitySettings.ignoreMelee;
}

// --- network --------------------------------------------------------------------

void KyRelicContainerComponent::SendEvent(uint8_t code, uint32_t value)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    if (authority != 0 && authority != 1)
        return;  // only the peer that decides for the player sends
    // The value is written lowest byte first, so the layout does not depend on the machine:
    // 0x01020304 goes out as 04 03 02 01. ApplyEvent must put it together in the same order.
    uint8_t body[5] = {code, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    // The value only matters for an activation; the other code travels as a single byte. The
    // serial tells the receiver which component of the entity is meant.
    channel->Send(*entity, uint8_t(GetSerial()), body, code == kEventActivate ? 5 : 1);
}

// Static, with the component as an untyped pointer, because Replay takes a plain callback. The
// length is checked before any byte is read, and an unknown code or a shortened activation is
// ignored.
void KyRelicContainerComponent::ApplyEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyRelicContainerComponent*>(component);
    if (size < 1)
        return;
    if (data[0] == kEventActivate && size >= 5)
    {
        // If the end of the previous ability has not been seen here yet, it is taken down first,
        // so that its buffs, sound and graphic are not left behind by the new start.
        if (self->m_active)
            self->DeActivateAbility(false);
        const uint32_t value = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                               uint32_t(data[4]) << 24;
        self->ActivateAbility(value);
    }
    else if (data[0] == kEventDeactivate)
        self->DeActivateAbility(false);
}

void KyRelicContainerComponent::ReplayRemoteEvents()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // State 2 is the receiving side. States 0 and 1 send, so no peer replays its own events.
    if (entity == nullptr || channel == nullptr || int32_t(entity->GetAuthorityState()) != 2)
        return;
    // The returned frame is stored and handed in again next time, so that the replay continues
    // where it stopped.
    m_lastReplayedFrame =
        KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_lastReplayedFrame, &ApplyEvent, this);
}

// --- messages -------------------------------------------------------------------

int32_t KyRelicContainerComponent::HandleMessage(KyEntityMessage& message)
{
    // The ids are tested one after the other, and whatever matches none goes to the base class.
    // Several queries return 0 or "not handled" as their answer while still flagging the message.
    const uint32_t id = message.GetId();
    if (id == RelicMsg::PostTick)
    {
        if (!m_owner.IsValid() || m_owner.Get() == nullptr)
            return kMsgResultNotHandled;
        // A true result in the message skips this frame's work, yet the message still counts as
        // handled.
        if (!message.GetResult<bool>())
            UpdateFrame(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == RelicMsg::Trigger)
        return HandleShareTrigger(message);
    if (id == RelicMsg::ShareBuff || id == RelicMsg::StopShareBuff)
    {
        if (id == RelicMsg::ShareBuff)
            HandleShareAbilityBuffMessage(message.GetArgument<uint32_t>(), message.GetResult<uint32_t>());
        else
            HandleStopShareAbilityBuffMessage(message.GetArgument<uint32_t>(), message.GetResult<uint32_t>());
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::ChangedToEquippedWeapon)
    {
        RefreshCurrentGun();
        return kMsgResultHandled;
    }
    if (id == RelicMsg::QueryCurrentWeapon)
    {
        message.SetResult(uint32_t(m_currentGun.GetUniqueId()));
        return kMsgResultHandled;
    }
    if (id == RelicMsg::NewEquipmentGunId)
    {
        // Equipment news about any gun other than the one in hand is ignored.
        if (message.GetArgument<uint32_t>() == uint32_t(m_currentGun.GetUniqueId()))
            RefreshCurrentGun();
        return kMsgResultHandled;
    }
    if (id == RelicMsg::RidingEnemyStart)
        return RelicMarkHandled(message, HandleRidingEnemyStart());
    if (id == RelicMsg::MountVelocity)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Too slow on both axes counts as no velocity, and the result is left unset. One axis is
        // enough to pass: x 0.05 with y 0.2 is reported.
        if (std::fabs(m_mountVelocity.x) < 0.1f && std::fabs(m_mountVelocity.y) < 0.1f)
            return kMsgResultNotHandled;
        message.SetResult(m_mountVelocity);
        return kMsgResultHandled;
    }
    if (id == RelicMsg::ShouldIgnoreMelee)
        return RelicMarkHandled(message, m_ignoreMelee ? 1 : 0);
    if (id == RelicMsg::ToggleVisuals)
        return RelicMarkHandled(message, kMsgResultHandled);
    if (id == RelicMsg::SetRelicInfo)
    {
        SetRelic(message.GetArgument<uint32_t>(), message.GetResult<uint32_t>());
        return kMsgResultHandled;
    }
    if (id == RelicMsg::DeactivatedNotification)
    {
        // With nothing running there is no request to raise; leaving one behind would be
        // pointless, so the answer is 0.
        if (!m_active)
            return RelicMarkHandled(message, 0);
        RaiseRequest(message.GetArgument<bool>() ? kRequestDeactivateAtOnce : kRequestDeactivate);
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::QueryRelicId)
    {
        // Answers with the id that was set, even if the library does not know it and another relic
        // stands in.
        message.SetResult(m_relicId);
        return kMsgResultHandled;
    }
    if (id == RelicMsg::AcquireJuice)
    {
        AcquireJuice(message.GetArgument<float>(), message.GetResult<int32_t>());
        return kMsgResultHandled;
    }
    if (id == RelicMsg::SpawnPercent)
    {
        if (auto* counts = message.GetArgument<KyMutationJuiceMessage::tModifySpawnPercent*>();
            counts != nullptr && IsOwnerAlive() && m_juicePerCharge > 0.0f && m_capacity > 0)
        {
            // The counters are shared by all who receive the message, so each living player adds
            // itself. A stash that is neither empty nor full raises only the player count.
            ++counts->players;
            if (m_juice <= 0.0f)
                ++counts->empty;
            else if (m_juice >= m_maxJuice)
                ++counts->full;
        }
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::TriggerAbility)
    {
        const auto ability = message.GetResult<KyControlCharacterMessage::tAbilityData>();
        HandleTrigger(message.GetArgument<uint32_t>(), ability.activate, ability.hold);
        return kMsgResultHandled;
    }
    if (id == RelicMsg::ApplyStatModifier)
        return HandleStatModifier(message.GetPointerArgument<KyStatModifier>(), message.GetResult<bool>());
    if (id == RelicMsg::RequestGrenadeInfo)
    {
        // Repeats the current numbers on demand; the final false says that no charge has just
        // become ready.
        KyInformGrenadeMessage::Send(m_owner, GetChargesReady(), GetRechargeFraction(), false);
        return kMsgResultHandled;
    }
    if (id == RelicMsg::CanPickupJuice)
    {
        // Only ever writes true and never false, so a yes that is already in the message survives
        // a component that cannot take juice.
        if (CanTakeJuice())
            message.SetArgument(true);
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::HasAbilityToUse)
        return RelicMarkHandled(message, HasJuiceToActivate() ? 1 : 0);
    if (id == RelicMsg::StartLevel)
    {
        m_juice = 0.0f;
        return kMsgResultHandled;
    }
    if (id == RelicMsg::BlockJuicePickup)
    {
        m_pickupBlocked = message.GetArgument<bool>();
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::QueryActiveRelic)
    {
        // All bits set means that no ability is running, which keeps it apart from the relic id
        // that QueryRelicId gives at any time.
        message.SetResult(m_active && m_relic != nullptr ? m_relicId : 0xFFFFFFFFu);
        return kMsgResultHandled;
    }
    if (id == RelicMsg::PollLink)
        return message.GetArgument<uint32_t>() == uint32_t(m_spawnAssistLink.GetIndex()) ? 1 : 0;
    if (id == RelicMsg::ConnectLink)
    {
        m_spawnAssistLink = KyEntityHandle::FromIndex(int32_t(message.GetArgument<uint32_t>()));
        return kMsgResultHandled;
    }
    if (id == RelicMsg::StartDraining)
    {
        m_draining = true;
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    if (id == RelicMsg::EnableRegen)
    {
        // Despite its name the flag stops pickups as well as regeneration, because CanTakeJuice
        // checks it for both.
        m_regenEnabled = message.GetArgument<bool>();
        return RelicMarkHandled(message, kMsgResultHandled);
    }
    return KyComponentBase::HandleMessage(message);
}

// Lists the same ids that HandleMessage tests, in the same order; a branch added or removed there
// needs the same change here.
KY_DEFINE_HANDLED_MESSAGES(KyRelicContainerComponent, RelicMsg::PostTick, RelicMsg::Trigger, RelicMsg::ShareBuff, RelicMsg::StopShareBuff, RelicMsg::ChangedToEquippedWeapon, RelicMsg::QueryCurrentWeapon, RelicMsg::NewEquipmentGunId, RelicMsg::RidingEnemyStart, RelicMsg::MountVelocity, RelicMsg::ShouldIgnoreMelee, RelicMsg::ToggleVisuals, RelicMsg::SetRelicInfo, RelicMsg::DeactivatedNotification, RelicMsg::QueryRelicId, RelicMsg::AcquireJuice, RelicMsg::SpawnPercent, RelicMsg::TriggerAbility, RelicMsg::ApplyStatModifier, RelicMsg::RequestGrenadeInfo, RelicMsg::CanPickupJuice, RelicMsg::HasAbilityToUse, RelicMsg::StartLevel, RelicMsg::BlockJuicePickup, RelicMsg::QueryActiveRelic, RelicMsg::PollLink, RelicMsg::ConnectLink, RelicMsg::StartDraining, RelicMsg::EnableRegen)
