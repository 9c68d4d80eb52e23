/*
 * Keeps an entity's health and maximum: loads and saves them as XML, clones them from a template,
 * replicates them between peers and answers the entity messages that read or change them. Settings
 * arrive through ReadXml or Clone, Initialize enters the component as the entity's life answerer,
 * and PostInitialize applies modifiers, announces the starting health and subscribes to
 * broadcasts. From then on HandleMessage is the way in for other code, while Tick advances the
 * timers that messages such as the invincibility request start. ToSnapshot and FromSnapshot share
 * m_lastSyncedHealth, and FromSnapshot weighs a peer's health against who holds authority. The
 * chunk armour's decay rate depends on the maximum, so code that changes m_maxHealth has to
 * refresh it.
 */
#include "game/actors/KyHealthComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/KyOutputStream.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/data/KySerialize.h"

KY_DEFINE_TYPE_RECORD(KyHealthComponent, KyComponentBase::GetStaticType())

namespace KyHealthComponentMessages
{
// The ids are compile-time constants because HandleMessage uses them as case labels. Two names
// there that hashed to the same value would stop the build as duplicate cases rather than misroute
// a message.
constexpr uint32_t kApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kApplyDamageFromRemotePeer = KyHash::Compute("DamageApplyDamageFromRemotePeer");
constexpr uint32_t kStatusForDeflectHit = KyHash::Compute("DamageApplyStatusForDeflectHit");
constexpr uint32_t kStatusForDeflectHitRemote = KyHash::Compute("DamageApplyStatusForDeflectHitFromRemotePeer");
constexpr uint32_t kEntityPickedUpHeart = KyHash::Compute("EntityPickedUpHeart");
constexpr uint32_t kIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kIsAliveAimTarget = KyHash::Compute("HealthIsAliveAimTarget");
constexpr uint32_t kInformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t kQueryHealth = KyHash::Compute("DamageQueryHealth");
constexpr uint32_t kQueryMigrationData = KyHash::Compute("QueryHealthMigrationData");
constexpr uint32_t kQueryInvincibility = KyHash::Compute("DamageQueryInvincibility");
constexpr uint32_t kSetInvincibility = KyHash::Compute("DamageSetInvincibility");
constexpr uint32_t kClearInvincibility = KyHash::Compute("DamageClearInvincibility");
constexpr uint32_t kSetNoDamagePrompt = KyHash::Compute("DamageSetNoDamagePromptActive");
constexpr uint32_t kSetNoDamageDrop = KyHash::Compute("DamageSetNoDamageInitialDrop");
constexpr uint32_t kSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kSetNonAuthPrediction = KyHash::Compute("SetNonAuthoritativePrediction");
constexpr uint32_t kQueryShouldTrackStats = KyHash::Compute("QueryShouldTrackStats");
constexpr uint32_t kSetLifeformType = KyHash::Compute("HealthSetLifeformType");
constexpr uint32_t kDisplayCriticalHit = KyHash::Compute("HealthDisplayCriticalHit");
constexpr uint32_t kSetAimTarget = KyHash::Compute("SetAimTarget");
constexpr uint32_t kQueryLastHitPoint = KyHash::Compute("Health.QueryLastHitPoint");
constexpr uint32_t kSetAsProp = KyHash::Compute("Health.SetAsProp");
constexpr uint32_t kCharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kKillAllEnemies = KyHash::Compute("HealthKillAllEnemies");
constexpr uint32_t kObjectiveCompleteImmediate = KyHash::Compute("ObjectiveCompleteImmediate");

// Property names, not message ids: they travel as the argument of SetProperty and GetProperty and
// are compared in the two property handlers.
constexpr uint32_t kPropMaxHealth = KyHash::Compute("maxhealth");
constexpr uint32_t kPropEnableDamageNumbers = KyHash::Compute("enabledamagenumbers");
constexpr uint32_t kPropRestrictPlayer = KyHash::Compute("restrictdamageonlyfromplayer");
constexpr uint32_t kPropRestrictToType = KyHash::Compute("restricttotype");

// Shared by all health components rather than kept per entity. Valid indices are 0 to 2, which the
// accessors enforce.
float g_difficultyHealthPercent[3] = {0.0f, 0.0f, 0.0f};
}  // namespace KyHealthComponentMessages

namespace HCMsg = KyHealthComponentMessages;


namespace
{
// The match is exact and case-sensitive. Null and unknown text both mean no restriction, so a
// misspelt value lifts the restriction instead of failing the load.
uint8_t ParseRestrict(const char* text)
{
    if (text == nullptr)
        return KyHealthComponent::kRestrictNone;
    if (std::strcmp(text, "player") == 0)
        return KyHealthComponent::kRestrictPlayer;
    if (std::strcmp(text, "enemy") == 0)
        return KyHealthComponent::kRestrictEnemy;
    return KyHealthComponent::kRestrictNone;
}

// The inverse of ParseRestrict. A value outside the enum's two restrictions comes out as "none",
// which ParseRestrict reads back as kRestrictNone through its fallback.
const char* RestrictName(uint8_t value)
{
    return value == KyHealthComponent::kRestrictPlayer ? "player"
           : value == KyHealthComponent::kRestrictEnemy ? "enemy"
                                                        : "none";
}

// When the child is absent or its text is no bool, out keeps its value. ReadXml relies on this: it
// passes the member itself, so the default or cloned setting survives, and it can ignore the
// result.
bool ReadBoolChild(const tinyxml2::XMLElement* element, const char* name, bool& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr && child->QueryBoolText(&out) == tinyxml2::XML_SUCCESS;
}

// A finite number from a child's text; false (out untouched) otherwise.
bool ReadFloatChild(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    // Parsed into a local first because the text may yield an infinity or a NaN, which must not
    // reach the caller's variable.
    float value = 0.0f;
    if (child == nullptr || child->QueryFloatText(&value) != tinyxml2::XML_SUCCESS || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Null covers both a missing child and one without text, so callers need a single check.
const char* ChildText(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? child->GetText() : nullptr;
}

// The chunk-armour block: every tag but "timetomaintain" is required.
bool ReadChunkArmor(const tinyxml2::XMLElement* element, KyChunkArmor& out)
{
    KyChunkArmor read;
    const tinyxml2::XMLElement* low = element->FirstChildElement("min");
    const tinyxml2::XMLElement* high = element->FirstChildElement("max");
    const char* missing = nullptr;
    if (low == nullptr)
        missing = "min";
    else if (high == nullptr)
        missing = "max";
    else if (!ReadFloatChild(low, "health", read.minHealth))
        missing = "health";
    else if (!ReadFloatChild(low, "armor", read.minArmor))
        missing = "armor";
    else if (!ReadFloatChild(high, "health", read.maxHealth))
        missing = "health";
    else if (!ReadFloatChild(high, "armor", read.maxArmor))
        missing = "armor";
    else if (!ReadFloatChild(element, "time", read.time))
        missing = "time";
    if (missing != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", missing);
        return false;
    }
    // The result is ignored on purpose: without the tag, timeToMaintain keeps its KyChunkArmor
    // default.
    ReadFloatChild(element, "timetomaintain", read.timeToMaintain);
    // The file gives percentages and the rest of the code works in fractions: a health of 25
    // becomes 0.25, to be multiplied by the maximum health later. The two times are not
    // percentages and stay as read.
    read.minHealth /= 100.0f;
    read.maxHealth /= 100.0f;
    read.minArmor /= 100.0f;
    read.maxArmor /= 100.0f;
    out = read;
    return true;
}

// The float's bit pattern goes over the stream, so the value arrives exactly. That also lets NaN
// and infinity through, which is why FromSnapshot tests what it reads.
void WriteFloat(KyOutputStream& stream, float value) { stream.WriteU32(std::bit_cast<uint32_t>(value)); }
float ReadFloat(KyInputStream& stream) { return std::bit_cast<float>(stream.ReadU32()); }
}  // namespace

// Maps damage, as a share of maximum health, to a block fraction: nothing below minHealth,
// maxArmor from maxHealth upward, and a straight line between. With health 0.1 to 0.3 and armour
// 0.2 to 0.6, a total of 200 against a maximum of 1000 gives x = 0.2, t = 0.5 and a result of 0.4.
float KyChunkArmor::GetBlockFraction(float total, float maximum) const
{
    // A maximum of zero or less counts as no damage share, which avoids the division.
    const float x = maximum > 0.0f ? total / maximum : 0.0f;
    if (x < minHealth)
        return 0.0f;
    if (x >= maxHealth)
        return maxArmor;
    const float span = maxHealth - minHealth;
    // The two tests above already return when both ends are equal; the check on span keeps the
    // division valid on its own.
    const float t = span > 0.0f ? (x - minHealth) / span : 1.0f;
    return minArmor + (maxArmor - minArmor) * t;
}

// Runs in two phases. While building up, the frame's damage is added to the total, which decays
// until it reaches minHealth of the maximum. Reaching it starts maintainTimer, and during that
// hold the total is frozen; when the timer runs out the total restarts from zero.
void KyChunkArmor::Tick(float dt, float maximum)
{
    if (maintainTimer > 0.0f)
    {
        maintainTimer -= dt;
        // Damage gathered during the hold is dropped, so it neither raises the held total nor
        // spills into the next build-up.
        frameDamage = 0.0f;
        if (maintainTimer <= 0.0f)
        {
            maintainTimer = 0.0f;
            accumulated = 0.0f;
        }
        return;
    }
    // The cap bounds how long the total can take to decay. With limits of 0.1 and 0.3 and a
    // maximum of 1000, it stops at 400 however large the hit was.
    accumulated = std::min(accumulated + frameDamage, (minHealth + maxHealth) * maximum);
    frameDamage = 0.0f;
    // A timeToMaintain of zero or less turns the hold off, and the total then decays every frame
    // even above the threshold.
    if (accumulated < minHealth * maximum || timeToMaintain <= 0.0f)
        accumulated = std::max(0.0f, accumulated - dt * decayRate);
    else
        maintainTimer = timeToMaintain;
}

KyHealthComponent::KyHealthComponent(int32_t priority) : KyComponentBase(priority) {}

// The answerer entry holds pointers into this object, so it has to go before the object does.
KyHealthComponent::~KyHealthComponent() { LeaveLifeAnswerer(); }

// Takes the two life questions away from whichever component had them. Unrouting alone would leave
// the direct entry in KyHealthUtils still answering, so the health that is entered there must
// leave too.
void KyHealthComponent::ReleaseLifeQuestions(KyEntity& entity)
{
    entity.UnrouteMessage(HCMsg::kIsAlive);
    entity.UnrouteMessage(HCMsg::kIsAliveAimTarget);
    // The entered health is one of the entity's components.
    if (const KyHealthUtils::LifeAnswerer* entered =
            KyHealthUtils::Detail::FindEntered(entity, entity.GetHandle().GetIndex()))
        for (KyComponentBase* component : entity.GetComponents())
            if (component == entered->health)
                static_cast<KyHealthComponent*>(component)->LeaveLifeAnswerer();
}

// Registers this health for direct life lookups by the entity's handle index. The entry gets the
// addresses of m_health and m_aimTarget, so later changes to them need no new entry, but the entry
// must not outlive the component.
void KyHealthComponent::EnterLifeAnswerer(const KyEntity& entity)
{
    LeaveLifeAnswerer();
    const int32_t slot = entity.GetHandle().GetIndex();
    // Slot 0 doubles as "not entered" in m_lifeSlot, so an index of zero or less cannot be
    // registered.
    if (slot <= 0)
        return;
    KyHealthUtils::EnterLifeAnswerer(slot, {&entity, this, &m_health, &m_aimTarget});
    m_lifeSlot = slot;
}

// Can be called repeatedly and without a prior entry: m_lifeSlot is zero then and nothing happens.
// The slot is remembered from entry time, so no entity is needed here.
void KyHealthComponent::LeaveLifeAnswerer()
{
    if (m_lifeSlot == 0)
        return;
    KyHealthUtils::LeaveLifeAnswerer(m_lifeSlot, this);
    m_lifeSlot = 0;
}

// Allocation failure yields null instead of an exception.
KyComponentBase* KyHealthComponent::Create() { return new (std::nothrow) KyHealthComponent(); }

// Copies settings and the health values, but not running state such as invincibility, cooldowns or
// the life slot; the copy enters itself as life answerer in its own Initialize. A maximum rolled
// from a range in ReadXml is copied as rolled, so clones of one source start with the same number.
// A new setting has to be added to this list or clones will lose it.
KyComponentBase* KyHealthComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyHealthComponent*>(base);
    const auto* from = static_cast<const KyHealthComponent*>(source);
    copy->m_health = from->m_health;
    copy->m_maxHealth = from->m_maxHealth;
    copy->m_maxHealthMin = from->m_maxHealthMin;
    copy->m_baseMaxHealth = from->m_baseMaxHealth;
    copy->m_trackStats = from->m_trackStats;
    copy->m_displayCriticalHit = from->m_displayCriticalHit;
    copy->m_disableStatModifiers = from->m_disableStatModifiers;
    copy->m_regenRate = from->m_regenRate;
    copy->m_heartRegenPercent = from->m_heartRegenPercent;
    copy->m_heartRegenBoostTime = from->m_heartRegenBoostTime;
    copy->m_applyPaletteToLowHealthEffect = from->m_applyPaletteToLowHealthEffect;
    copy->m_enableDamageNumbers = from->m_enableDamageNumbers;
    copy->m_applyVisualDamageOnly = from->m_applyVisualDamageOnly;
    copy->m_claimAuthorityOnDamage = from->m_claimAuthorityOnDamage;
    copy->m_aimTarget = from->m_aimTarget;
    copy->m_lowHealthEffect = from->m_lowHealthEffect;
    copy->m_lifeform = from->m_lifeform;
    copy->m_restrictToType = from->m_restrictToType;
    copy->m_chunkArmor = from->m_chunkArmor;
    copy->m_duvevVisibleDamageMult = from->m_duvevVisibleDamageMult;
    copy->m_restrictDamageOnlyFromPlayer = from->m_restrictDamageOnlyFromPlayer;
    // The two cached flags are derived from settings copied above, so this has to come after them.
    copy->NoteEffectSettings();
    return copy;
}

// Tags that are absent or unreadable mostly leave the member alone, so the component keeps its
// earlier value. A null element is therefore not an error.
bool KyHealthComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;

    // "maxhealth": a range of two positive ends, or a plain number.
    if (const tinyxml2::XMLElement* maxElement = element->FirstChildElement("maxhealth"))
    {
        float low = 0.0f;
        float high = 0.0f;
        float value = 0.0f;
        // Both ends must be present and positive, otherwise the element is tried as a plain
        // number.
        const bool hasRange = ReadFloatChild(maxElement, "min", low) && ReadFloatChild(maxElement, "max", high) &&
                              low > 0.0f && high > 0.0f;
        if (hasRange)
        {
            m_maxHealthMin = low;
            value = low;
            if (high != low)
                value = low + (high - low) * KyRandNumManager::GetInstance()->RandUnit();
        }
        else if (maxElement->QueryFloatText(&value) == tinyxml2::XML_SUCCESS && std::isfinite(value))
            m_maxHealthMin = value;
        else
        {
            m_maxHealthMin = 0.0f;
            value = 0.0f;
        }
        // Only a positive result replaces the maximum, so an unreadable tag cannot leave the
        // entity with a maximum of zero.
        if (value > 0.0f)
        {
            m_maxHealth = value;
            m_health = value;
        }
    }
    // Read after "maxhealth" because it is capped by the new maximum: a maximum of 100 with a
    // health of 150 starts at 100. Zero is accepted, a negative number is ignored.
    float health = 0.0f;
    if (ReadFloatChild(element, "health", health) && health >= 0.0f)
        m_health = std::min(health, m_maxHealth);
    float regen = -1.0f;
    if (ReadFloatChild(element, "regenrate", regen) && regen >= 0.0f)
        m_regenRate = regen;
    ReadFloatChild(element, "heartregenpercent", m_heartRegenPercent);
    ReadFloatChild(element, "heartregenboosttime", m_heartRegenBoostTime);
    // Optional, like every other setting: a health without them (a prop's) is no error.
    KySerialize::ReadChild(element, "lowhealtheffect", m_lowHealthEffect);
    ReadBoolChild(element, "applypalettetolowhealtheffect", m_applyPaletteToLowHealthEffect);
    KySerialize::ReadChild(element, "lifeform", m_lifeform);
    ReadBoolChild(element, "trackstats", m_trackStats);
    ReadBoolChild(element, "displaycriticalhit", m_displayCriticalHit);
    ReadBoolChild(element, "disablestatmodifiers", m_disableStatModifiers);
    ReadBoolChild(element, "alienvisibledamagemult", m_duvevVisibleDamageMult);
    if (const char* text = ChildText(element, "restrictdamageonlyfromplayer"))
        m_restrictDamageOnlyFromPlayer = ParseRestrict(text);
    ReadBoolChild(element, "enabledamagenumbers", m_enableDamageNumbers);
    ReadBoolChild(element, "applyvisualdamageonly", m_applyVisualDamageOnly);
    ReadBoolChild(element, "claimauthorityondamage", m_claimAuthorityOnDamage);
    // A block that fails to parse has been logged already and leaves m_chunkArmor unchanged, so
    // loading goes on.
    if (const tinyxml2::XMLElement* chunk = element->FirstChildElement("chunkarmor"))
        ReadChunkArmor(chunk, m_chunkArmor);
    if (const char* text = ChildText(element, "restricttotype"))
        m_restrictToType = KyArmoryUtils::DamageSourceTypeFromString(text);
    ReadBoolChild(element, "aimtarget", m_aimTarget);
    // Records the maximum before any health modifier is applied.
    m_baseMaxHealth = m_maxHealth;
    NoteEffectSettings();
    return true;
}

// Caches whether there is chunk armour and a low-health effect, so per-frame code need not look at
// the larger settings. Call it after either setting changes, or the flags go stale.
void KyHealthComponent::NoteEffectSettings()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Breaks the build if m_health is no longer the first member after the base class, or if the
    // last of the frame fields moves 64 bytes or more away from it. Adding or reordering members
    // in the header can trigger it.
    static_assert(offsetof(KyHealthComponent, m_health) == sizeof(KyComponentBase) &&
                      offsetof(KyHealthComponent, m_hasLowHealthEffect) - offsetof(KyHealthComponent, m_health) < 64,
                  "a field read every frame sits in the block at the top, anything else below it");
#pragma GCC diagnostic pop
    m_hasChunkArmor = m_chunkArmor.IsSet();
    m_hasLowHealthEffect = !m_lowHealthEffect.IsEmpty();
}

// Adds a child named kTypeName to the given element and writes into that. Most settings are
// written only when they differ from the value they have without a tag, which keeps the output
// short.
bool KyHealthComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    KyComponentBase::WriteXml(own);
    const auto addText = [own](const char* name, const char* text) {
        own->InsertNewChildElement(name)->SetText(text);
    };
    const auto addFloat = [own](const char* name, float value) { own->InsertNewChildElement(name)->SetText(value); };
    // Compares with a tolerance relative to the larger value, and never smaller than 1e-6. For a
    // maximum of 1000, ends less than about 0.001 apart are written as one plain number.
    const float larger = std::max({std::fabs(m_maxHealthMin), std::fabs(m_baseMaxHealth), 1.0f});
    if (std::fabs(m_maxHealthMin - m_baseMaxHealth) > 1e-6f * larger)
    {
        tinyxml2::XMLElement* range = own->InsertNewChildElement("maxhealth");
        range->InsertNewChildElement("min")->SetText(m_maxHealthMin);
        range->InsertNewChildElement("max")->SetText(m_baseMaxHealth);
    }
    else
        addFloat("maxhealth", m_baseMaxHealth);
    if (m_health != m_baseMaxHealth)
        addFloat("health", m_health);
    if (m_regenRate != 0.0f)
        addFloat("regenrate", m_regenRate);
    if (!m_lowHealthEffect.IsEmpty())
    {
        addText("lowhealtheffect", m_lowHealthEffect.CStr());
        // The palette flag qualifies the effect, so it is written only along with one.
        if (m_applyPaletteToLowHealthEffect)
            addText("applypalettetolowhealtheffect", "true");
    }
    if (!m_lifeform.IsEmpty())
        addText("lifeform", m_lifeform.CStr());
    if (m_trackStats)
        addText("trackstats", "true");
    if (m_displayCriticalHit)
        addText("displaycriticalhit", "true");
    if (m_disableStatModifiers)
        addText("disablestatmodifiers", "true");
    if (!m_enableDamageNumbers)
        addText("enabledamagenumbers", "false");
    if (m_applyVisualDamageOnly)
        addText("applyvisualdamageonly", "true");
    if (m_claimAuthorityOnDamage)
        addText("claimauthorityondamage", "true");
    if (m_restrictDamageOnlyFromPlayer != kRestrictNone)
        addText("restrictdamageonlyfromplayer", RestrictName(m_restrictDamageOnlyFromPlayer));
    if (m_restrictToType != 0)
        addText("restricttotype", KyDamageMessage::GetDamageSourceTypeName(m_restrictToType));
    return true;
}

// Moves the timers forward by dt, then runs the effects.
void KyHealthComponent::Tick(float dt)
{
    // Has to stay ahead of every timer change: a tick left to the game thread returns with nothing
    // advanced, so dt is not counted here as well.
    if (EffectsMayNotify() && LeaveTickToGameThread())
        return;
    if (m_authorityCooldown > 0.0f)
        m_authorityCooldown = std::max(0.0f, m_authorityCooldown - dt);
    // A negative request means none is pending. A request can lengthen the running time but not
    // shorten it: with 2 seconds left, a request for 1.5 changes nothing and one for 5 gives 5.
    // The frame that takes it does not subtract dt, so the full time is granted.
    if (m_invincibilityRequest >= 0.0f)
    {
        m_invincibilityTime = std::max(m_invincibilityTime, m_invincibilityRequest);
        m_invincibilityRequest = -1.0f;
    }
    else if (m_invincibilityTime > 0.0f && m_health > 0.0f)
        m_invincibilityTime = std::max(0.0f, m_invincibilityTime - dt);
    for (float& age : m_numberAges)
        age += dt;
    TickEffects(dt);
}

// Leaves any earlier entry first, so initializing again cannot keep a stale slot.
void KyHealthComponent::Initialize()
{
    LeaveLifeAnswerer();
    if (KyEntity* entity = GetEntity())
    {
        const bool alive = entity->RouteMessageToComponent(HCMsg::kIsAlive, this);
        const bool aimTarget = entity->RouteMessageToComponent(HCMsg::kIsAliveAimTarget, this);
        // Both routings are tried before this test. Direct lookups are allowed only if this
        // component got both questions; otherwise another component may answer one of them, and
        // the messages have to decide.
        if (alive && aimTarget)
            EnterLifeAnswerer(*entity);
    }
}

void KyHealthComponent::PostInitialize()
{
    // Health modifiers applied before the entity ran (an enemy's buffs)
    // count from the start.
    if (m_maxHealthPercent != 0.0f)
        RecomputeMaxHealth(!m_explicitHealth, false);
    // Follows the recompute because the maximum may just have changed.
    m_chunkArmor.UpdateDecayRate(m_maxHealth);
    // Old and new health are the same here: the message announces the starting values without
    // reporting a gain or loss.
    KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), m_health, m_health, m_maxHealth);
    m_postInitialized = true;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || GetEntity() == nullptr)
        return;
    KyEntityMessage isAI(HCMsg::kCharacterIsAI);
    // Whether the entity is an AI is asked by message, and a handled reply is the yes. Only such
    // entities listen for the kill-all broadcast.
    if (SendMsgToEntity(isAI) == kMsgResultHandled)
        manager->SubscribeToMsg(GetEntityHandle(), HCMsg::kKillAllEnemies);
    if (m_isPlayer)
        manager->SubscribeToMsg(GetEntityHandle(), HCMsg::kObjectiveCompleteImmediate);
}

// Undoes Initialize and PostInitialize while the entity handle is still available, and calls the
// base class last. Both subscriptions are dropped without checking which of them was made.
void KyHealthComponent::RemoveEntity()
{
    LeaveLifeAnswerer();
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && GetEntityHandle().IsValid())
    {
        manager->UnSubscribeToMsg(GetEntityHandle(), HCMsg::kKillAllEnemies);
        manager->UnSubscribeToMsg(GetEntityHandle(), HCMsg::kObjectiveCompleteImmediate);
    }
    KyComponentBase::RemoveEntity();
}

// Writes one record and returns true, or returns false with nothing written. Mode 2 never writes,
// mode 1 writes only a change worth sending, and other modes write whenever the component has a
// serial.
bool KyHealthComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode == 2)
        return false;
    // Skips changes under 1/64 of the maximum: with a maximum of 640 the threshold is 10, so 500
    // to 495 waits and 500 to 490 is sent. A death goes out however small the step, since health
    // at zero with a positive last synced value fails the first condition.
    if (mode == 1 && (m_health > 0.0f || m_lastSyncedHealth <= 0.0f) &&
        std::fabs(m_health - m_lastSyncedHealth) < m_maxHealth * 0.015625f)
        return false;
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(static_cast<uint8_t>(GetSerial()));
    stream.WriteU8(m_predictDamage ? 1 : 0);
    WriteFloat(stream, m_health);
    // Goes with the flag byte written above: a predicting sender gives its base maximum, any other
    // the current one. FromSnapshot uses the flag to decide which fields to set, so the two must
    // change together.
    WriteFloat(stream, m_predictDamage ? m_baseMaxHealth : m_maxHealth);
    m_lastSyncedHealth = m_health;
    return true;
}

// Reads the flags, health and maximum, then applies them only if the authority rules allow it. It
// returns true for refused values too, because by then the whole record has been read from the
// stream.
bool KyHealthComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t flags = stream.ReadU8();
    const float health = ReadFloat(stream);
    const float maximum = ReadFloat(stream);
    // A peer's values that would break the health rules are refused whole:
    // a maximum below 1 or health outside [0, maximum] never arrives here.
    if (!std::isfinite(health) || !std::isfinite(maximum) || maximum <= 0.0f)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyHealthComponent::FromSnapshot", "Refused health %f of %f", health,
              maximum);
        return true;
    }
    // Whether this component lets damage on another peer decide its death, either by setting or
    // through prediction. AcceptsRemoteDeath applies the same rule.
    const bool claims = m_claimAuthorityOnDamage || (m_predictDamage && m_claimOnPredictedDeath);
    if (const KyEntity* entity = GetEntity())
    {
        switch (entity->GetAuthorityState())
        {
        case kEntityAuthorityRemote:
            // A death already claimed here stands: an owner's snapshot that still shows health,
            // perhaps sent before it learned of the death, must not revive the entity.
            if (IsDead() && health > 0.0f && claims)
                return true;
            break;
        case kEntityAuthorityLocal:
            // The owner trusts its own health, with one exception: under the claim rule a peer may
            // report the death of an entity that is still alive here.
            if (!(claims && health <= 0.0f && m_health > 0.0f))
                return true;
            break;
        default:
            // With neither side in clear authority, health may only go down, so repeated or late
            // snapshots cannot heal the entity.
            if (!(health < m_health))
                return true;
            break;
        }
    }
    const float newMaximum = std::max(1.0f, maximum);
    if ((flags & 1) != 0)
    {
        m_baseMaxHealth = newMaximum;
        m_maxHealth = newMaximum;
    }
    else
        m_maxHealth = newMaximum;
    m_chunkArmor.UpdateDecayRate(m_maxHealth);
    // Clamped after the maximum is set, so the limit is the new one.
    m_health = std::clamp(health, 0.0f, m_maxHealth);
    // Marks the received value as already synced, so a mode 1 ToSnapshot does not send it straight
    // back.
    m_lastSyncedHealth = m_health;
    return true;
}

// Stores the value as given, without clamping, so callers keep it between zero and the maximum. An
// equal value returns early and sends no change message.
void KyHealthComponent::SetHealth(float health)
{
    if (health == m_health)
        return;
    const float old = m_health;
    m_health = health;
    KyUpdateStatsMessage::HealthChange(GetEntityHandle(), GetEntityHandle(), old, health, m_maxHealth);
}

void KyHealthComponent::SetMaxHealth(float maximum, bool alsoHealth)
{
    // A maximum of zero or less, or NaN, becomes 1, which keeps it usable as a divisor.
    m_maxHealth = maximum > 0.0f ? maximum : 1.0f;
    if (alsoHealth)
        m_health = m_maxHealth;
    m_chunkArmor.UpdateDecayRate(m_maxHealth);
}

// Sets the health an entity is created with. PostInitialize reads m_explicitHealth and computes
// the armour's decay rate, so this belongs before it.
void KyHealthComponent::SetCreationHealth(float health, float baseMaximum)
{
    m_health = health;
    m_baseMaxHealth = baseMaximum;
    if (baseMaximum > 0.0f)
        m_maxHealth = baseMaximum;
    m_explicitHealth = true;
}

bool KyHealthComponent::AcceptsRemoteDeath(bool force) const
{
    return !IsDead() && (m_claimAuthorityOnDamage || (m_predictDamage && m_claimOnPredictedDeath) || force);
}

// The threshold lives in KyGameServices, not in the component, so setting it affects all entities.
void KyHealthComponent::SetLowHealthThreshold(float fraction) { KyGameServices::Get().m_lowHealthThreshold = fraction; }
float KyHealthComponent::GetLowHealthThreshold() { return KyGameServices::Get().m_lowHealthThreshold; }

// An index outside 0 to 2 reads as 0, and the setter ignores it.
float KyHealthComponent::GetDifficultyHealthPercent(int32_t index)
{
    return index >= 0 && index <= 2 ? HCMsg::g_difficultyHealthPercent[index] : 0.0f;
}

void KyHealthComponent::SetDifficultyHealthPercent(int32_t index, float percent)
{
    if (index >= 0 && index <= 2)
        HCMsg::g_difficultyHealthPercent[index] = percent;
}


// Both message slots are inputs here: the argument holds the hashed property name and the result
// slot holds the text to set.
int32_t KyHealthComponent::HandleSetProperty(KyEntityMessage& message)
{
    const uint32_t property = message.GetArgument<uint32_t>();
    const char* text = message.GetResult<const char*>();
    if (text == nullptr)
        return kMsgResultNotHandled;
    if (property == HCMsg::kPropMaxHealth)
    {
        char* end = nullptr;
        // strtof stops at the first character it cannot use, so "150hp" sets 150, while text with
        // no leading number leaves end at text and is rejected.
        const float value = std::strtof(text, &end);
        // Text that is not a finite positive number leaves the health alone.
        if (end == text || !std::isfinite(value) || value <= 0.0f)
            return kMsgResultNotHandled;
        // All four fields take the value, so the range collapses to a single number and the entity
        // is back at full health.
        m_health = m_maxHealth = m_maxHealthMin = m_baseMaxHealth = value;
        m_chunkArmor.UpdateDecayRate(m_maxHealth);
        return kMsgResultHandled;
    }
    // Anything but exactly "true" switches the numbers off, including "1".
    if (property == HCMsg::kPropEnableDamageNumbers)
        m_enableDamageNumbers = std::strcmp(text, "true") == 0;
    else if (property == HCMsg::kPropRestrictPlayer)
        m_restrictDamageOnlyFromPlayer = ParseRestrict(text);
    else if (property == HCMsg::kPropRestrictToType)
        m_restrictToType = KyArmoryUtils::DamageSourceTypeFromString(text);
    else
        return kMsgResultNotHandled;
    return kMsgResultHandled;
}

// The result slot carries a pointer to the caller's string, which is filled in place. An unknown
// property leaves that string untouched.
int32_t KyHealthComponent::HandleGetProperty(KyEntityMessage& message)
{
    const uint32_t property = message.GetArgument<uint32_t>();
    KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
    if (out == nullptr)
        return kMsgResultNotHandled;
    char text[64];
    // Printed with six decimals, so 150 reads "150.000000", which HandleSetProperty accepts back.
    if (property == HCMsg::kPropMaxHealth)
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(m_maxHealth));
    else if (property == HCMsg::kPropEnableDamageNumbers)
        std::snprintf(text, sizeof(text), "%s", m_enableDamageNumbers ? "true" : "false");
    else if (property == HCMsg::kPropRestrictPlayer)
        std::snprintf(text, sizeof(text), "%s", RestrictName(m_restrictDamageOnlyFromPlayer));
    else if (property == HCMsg::kPropRestrictToType)
        std::snprintf(text, sizeof(text), "%s", KyDamageMessage::GetDamageSourceTypeName(m_restrictToType));
    else
        return kMsgResultNotHandled;
    *out = text;
    return kMsgResultHandled;
}

int32_t KyHealthComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // Marks the message as handled whatever the answer is, so a "no" can be told apart from a
    // question nobody took.
    const auto claim = [&message]() { message.SetFlag(KyEntityMessage::kFlagHandled); };
    // Yes or no questions are answered through the return code itself.
    const auto answer = [](bool yes) { return yes ? kMsgResultHandled : kMsgResultNotHandled; };

    // One switch: a message the component does not take (most of those an
    // entity is sent) passes by in a few comparisons.
    switch (id)
    {
    case HCMsg::kApplyDamage:
    case HCMsg::kApplyDamageFromRemotePeer:
    {
        const KyDamageMessage::tApplyDamageInfo* info =
            message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        if (info == nullptr)
            return kMsgResultNotHandled;
        return id == HCMsg::kApplyDamage ? HandleApplyDamageMessage(*info) : HandleApplyDamageFromRemotePeer(*info);
    }
    case HCMsg::kStatusForDeflectHit:
    case HCMsg::kStatusForDeflectHitRemote:
        return HandleStatusForDeflectHit(message, id == HCMsg::kStatusForDeflectHitRemote);
    // The life questions are answered (result 1) with the bool in the
    // argument: a dead entity answers too, whatever component sees the
    // question after this one.
    case HCMsg::kIsAlive:
    {
        // Claimed even when there is no entity to answer for, in which case the argument keeps
        // what the sender put there.
        claim();
        if (GetEntity() == nullptr)
            return 0;
        message.SetArgument(AnswersAlive());
        return kMsgResultHandled;
    }
    case HCMsg::kIsAliveAimTarget:
    {
        claim();
        if (GetEntity() == nullptr)
            return 0;
        message.SetArgument(AnswersAliveAimTarget());
        return kMsgResultHandled;
    }
    case HCMsg::kEntityPickedUpHeart:
    {
        claim();
        // A heart percentage of zero means hearts do nothing for this entity. Otherwise the pickup
        // is only noted here as a flag.
        if (m_heartRegenPercent != 0.0f)
            m_heartPickup = true;
        return answer(m_heartRegenPercent != 0.0f);
    }
    case HCMsg::kInformAuthPeer:
    {
        m_authorityState = message.GetArgument<int32_t>();
        // Tick counts this cooldown down to zero, and each new message starts it again in full.
        m_authorityCooldown = 0.375f;
        return kMsgResultHandled;
    }
    case HCMsg::kQueryHealth:
    {
        KyDamageMessage::SetQueryHealthAnswer(message, m_health, m_maxHealth);
        return kMsgResultHandled;
    }
    case HCMsg::kQueryMigrationData:
    {
        claim();
        // Both slots carry data: the unmodified maximum in the argument and the modifier
        // percentage in the result.
        message.SetArgument(m_baseMaxHealth);
        message.SetResult(m_maxHealthPercent);
        return kMsgResultHandled;
    }
    case HCMsg::kQueryInvincibility:
    {
        claim();
        return answer(m_invincibilityTime > 0.0f);
    }
    case HCMsg::kSetInvincibility:
    {
        claim();
        const float seconds = message.GetArgument<float>();
        // Only notes the request, which Tick applies, so an immediate invincibility query does not
        // see it yet. Of several requests before that tick the longest wins. NaN and infinity are
        // dropped, since an infinite time would never run out.
        if (std::isfinite(seconds))
            m_invincibilityRequest = std::max(m_invincibilityRequest, seconds);
        return kMsgResultHandled;
    }
    case HCMsg::kClearInvincibility:
    {
        claim();
        // The pending request has to go as well, or the next Tick would switch invincibility on
        // again.
        m_invincibilityRequest = -1.0f;
        m_invincibilityTime = 0.0f;
        return kMsgResultHandled;
    }
    case HCMsg::kSetNoDamagePrompt:
    case HCMsg::kSetNoDamageDrop:
    {
        claim();
        (id == HCMsg::kSetNoDamagePrompt ? m_noDamagePromptActive : m_noDamageInitialDrop)
            .exchange(message.GetArgument<bool>() ? 1 : 0);
        return kMsgResultHandled;
    }
    case HCMsg::kSetProperty:
        return HandleSetProperty(message);
    case HCMsg::kGetProperty:
        return HandleGetProperty(message);
    case HCMsg::kSetNonAuthPrediction:
    {
        // The result slot is a second input here. The two flags feed the claim rule in
        // FromSnapshot and AcceptsRemoteDeath, and the first also selects which maximum ToSnapshot
        // sends.
        m_predictDamage = message.GetArgument<bool>();
        m_claimOnPredictedDeath = message.GetResult<bool>();
        return kMsgResultHandled;
    }
    case HCMsg::kQueryShouldTrackStats:
        return answer(m_trackStats);
    case HCMsg::kSetLifeformType:
    {
        // Null text keeps the current lifeform, yet the message still counts as handled.
        if (const char* text = message.GetArgument<const char*>())
            m_lifeform = text;
        return kMsgResultHandled;
    }
    case HCMsg::kDisplayCriticalHit:
        return answer(m_displayCriticalHit);
    case HCMsg::kSetAimTarget:
    {
        m_aimTarget = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    case HCMsg::kQueryLastHitPoint:
    {
        const KyEntity* entity = GetEntity();
        if (entity == nullptr)
            return 0;
        // The hit is stored as an offset from the entity, so the point returned moves along with
        // it. Only x and y are given, one in each slot.
        message.SetArgument(entity->GetPosition().x + m_lastHitOffset.x);
        message.SetResult(entity->GetPosition().y + m_lastHitOffset.y);
        return kMsgResultHandled;
    }
    case HCMsg::kSetAsProp:
    {
        m_isProp = true;
        return kMsgResultHandled;
    }
    default:
        break;
    }
    // A negative result means the message is no healing message and goes on to the base class.
    // Zero is a real answer and has to be returned.
    if (const int32_t healing = HandleHealingMessage(message); healing >= 0)
        return healing;
    return KyComponentBase::HandleMessage(message);
}

// The switch above, then the healing messages (KyHealthComponent_heal.cpp,
// HandleHealingMessage).
KY_DEFINE_HANDLED_MESSAGES(KyHealthComponent, HCMsg::kApplyDamage, HCMsg::kApplyDamageFromRemotePeer,
                           HCMsg::kStatusForDeflectHit, HCMsg::kStatusForDeflectHitRemote, HCMsg::kIsAlive,
                           HCMsg::kIsAliveAimTarget, HCMsg::kEntityPickedUpHeart, HCMsg::kInformAuthPeer,
                           HCMsg::kQueryHealth, HCMsg::kQueryMigrationData, HCMsg::kQueryInvincibility,
                           HCMsg::kSetInvincibility, HCMsg::kClearInvincibility, HCMsg::kSetNoDamagePrompt,
                           HCMsg::kSetNoDamageDrop, HCMsg::kSetProperty, HCMsg::kGetProperty,
                           HCMsg::kSetNonAuthPrediction, HCMsg::kQueryShouldTrackStats, HCMsg::kSetLifeformType,
                           HCMsg::kDisplayCriticalHit, HCMsg::kSetAimTarget, HCMsg::kQueryLastHitPoint,
                           HCMsg::kSetAsProp, KyHash::Compute("Heal"), KyHash::Compute("RequestHealPercent"),
                           KyHash::Compute("ReplenishLife"), KyHash::Compute("ReturnToLife"),
                           KyHash::Compute("ObjectiveCompleteImmediate"), KyHash::Compute("InformKilledEnemy"),
                           KyHash::Compute("RidingEnemyStart"), KyHash::Compute("RidingEnemyEnd"),
                           KyHash::Compute("HealthKillAllEnemies"), KyHash::Compute("HealthRemoteZeroHealth"),
                           KyHash::Compute("HealthSetLevelEntityHealthProportion"),
                           KyHash::Compute("HurtLevelEntity"), KyHash::Compute("ApplyStatModifier"),
                           KyHash::Compute("ApplyStatModifierNotTracked"),
                           KyHash::Compute("HealthRequestImpactTint"), KyHash::Compute("Health.UpdatePostProcess"))
