/*
 * Turns the health of a level prop into what is seen and heard: the clip's frame, sounds,
 * particles and the state of linked props. A hurt runs through HurtStep to SpawnDamageEffect, is
 * parked when the peers need it, and is sent by PostTickStep; a copy under remote authority
 * receives it as "HurtLevelEntity". A death runs through SpawnDeathEffect, which also switches
 * collision and damages the props linked for it. The links are rebuilt whenever
 * "InformLevelSectionEntitiesCreated" arrives. A proportion of -1 stands for "no health known"
 * throughout, while m_forwarding and m_effectSuppression keep nested messages from looping or
 * repeating effects.
 */
#include "game/online/KyHealthUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/level/KyPropComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityNetworkIdRange.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/media/KySoundTypes.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/data/KySerialize.h"
#include "game/data/KyWeaponRecords.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelPlane.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelEntityLookups.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyReplicationRecords.h"

namespace
{
constexpr uint32_t kPropMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kPropMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kPropMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kPropMsgRefreshHealth = KyHash::Compute("RefreshHealth");
constexpr uint32_t kPropMsgApplyDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kPropMsgInformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kPropMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kPropMsgFindProps = KyHash::Compute("FindPropsByPropId");
constexpr uint32_t kPropMsgQueryFrame = KyHash::Compute("QueryDamageFrameNumber");
constexpr uint32_t kPropMsgSectionCreated = KyHash::Compute("InformLevelSectionEntitiesCreated");
constexpr uint32_t kPropMsgForward = KyHash::Compute("ForwardHealthChange");
constexpr uint32_t kPropMsgSendStates = KyHash::Compute("SendLevelEntityStates");
constexpr uint32_t kPropMsgHealthState = KyHash::Compute("HealthSetLevelEntityHealthProportion");
constexpr uint32_t kPropMsgHurtLevelEntity = KyHash::Compute("HurtLevelEntity");
constexpr uint32_t kPropMsgSetNetwork = KyHash::Compute("Prop.SetNetwork");
constexpr uint32_t kPropMsgInvalidHoming = KyHash::Compute("Weapon.IsInvalidHomingTarget");
constexpr uint32_t kPropMsgSetBlockPierce = KyHash::Compute("SetBlockPierce");
constexpr uint32_t kPropMsgSetAimTarget = KyHash::Compute("SetAimTarget");
constexpr uint32_t kPropMsgSetAsProp = KyHash::Compute("Health.SetAsProp");
constexpr uint32_t kPropMsgDestructibleDeath = KyHash::Compute("InformDestructibleDeath");
constexpr uint32_t kPropMsgPropDeathStat = KyHash::Compute("PlayerStatsPropDeathHappened");
constexpr uint32_t kPropMsgHealPercent = KyHash::Compute("RequestHealPercent");
constexpr uint32_t kPropMsgQueryParticles = KyHash::Compute("QueryParticleManager");
// Attack categories of the death grenade's shot.
constexpr uint16_t kDeathGrenadeHitsPlayers = 0x200;
constexpr uint16_t kDeathGrenadeHitsEnemies = 0x40;
// Broadcasts that reach the prop through subscription; Subscribe adds "PostTick" to them.
constexpr uint32_t kPropSubscriptions[] = {kPropMsgFindProps, kPropMsgSectionCreated, kPropMsgSendStates};

// XML element (and property) names, in the order of the settings.
constexpr const char* kPropTextNames[] = {
    "propid",         "hiteffect",          "damageeffect",       "deatheffect",        "deathdestructible",
    "deathgrenade",   "damagesb0",          "damagesb1",          "damagesb2",          "damagesb3",
    "damagesound",    "deathsound",         "coldeathenable",     "forwardpropid0",     "forwardpropid1",
    "forwardpropid2", "forwardpropid3",     "forwarddeathpropid0", "forwarddeathpropid1", "forwarddeathpropid2",
    "forwarddeathpropid3"};
constexpr const char* kPropFlagNames[] = {"jiggleonhit",          "disablecollisionondeath", "negativeblockpierce",
                                          "alwayssendhurttoclient", "senddestructibledeath",  "deathgrenadehitplayer",
                                          "homingtarget"};
// The position of a name in its table is the index of its setting in m_texts or m_flags. These
// checks compare the counts only, so a new setting needs its name at the matching place.
static_assert(sizeof(kPropTextNames) / sizeof(kPropTextNames[0]) == KyPropComponent::kTextCount);
static_assert(sizeof(kPropFlagNames) / sizeof(kPropFlagNames[0]) == KyPropComponent::kFlagCount);

// FrameChangeSound returns a reference, so "no sound" needs an object that outlives the call.
const KyStringFixed<64>& PropEmptyText()
{
    static const KyStringFixed<64> s_empty;
    return s_empty;
}

// The lengths are compared first, so memcmp never runs past the shorter text. Null matches
// nothing.
bool PropSameText(const KyStringFixed<64>& a, const char* b)
{
    return b != nullptr && size_t(a.Length()) == std::strlen(b) && std::memcmp(a.CStr(), b, a.Length()) == 0;
}

// A prop that matches two of the four link ids is listed once, and so is reached once per change.
void PropAppendOnce(std::vector<KyEntityHandle>& list, const KyEntityHandle& handle)
{
    if (std::none_of(list.begin(), list.end(), [&](const KyEntityHandle& h) { return h.GetIndex() == handle.GetIndex(); }))
        list.push_back(handle);
}

// A proportion or a point from a peer: only finite values are taken.
bool PropFinite(float value) { return std::isfinite(value); }
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPropComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPropComponent::Create() { return new (std::nothrow) KyPropComponent(); }

// Copies the settings alone. Links, the pending hurt, the jiggle and the last shown proportion
// belong to one placed entity and are not taken from the source.
KyComponentBase* KyPropComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPropComponent*>(created);
    const auto* from = static_cast<const KyPropComponent*>(source);
    for (uint32_t i = 0; i < kTextCount; ++i)
        copy->m_texts[i] = from->m_texts[i];
    for (uint32_t i = 0; i < kFlagCount; ++i)
        copy->m_flags[i] = from->m_flags[i];
    copy->m_forwardDeathDamage = from->m_forwardDeathDamage;
    copy->m_allowReviveCamDist = from->m_allowReviveCamDist;
    return copy;
}

bool KyPropComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing text element leaves the present value in place, unlike the flags below.
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (const tinyxml2::XMLElement* child = KySerialize::FindChild(element, kPropTextNames[i]))
            m_texts[i] = KySerialize::TextOf(child);
    KySerialize::ReadChild(element, "forwarddeathdamage", m_forwardDeathDamage);
    KySerialize::ReadChild(element, "allowrevivecamdist", m_allowReviveCamDist);
    // A missing flag element reads as false.
    for (uint32_t i = 0; i < kFlagCount; ++i)
    {
        m_flags[i] = false;
        KySerialize::ReadChild(element, kPropFlagNames[i], m_flags[i]);
    }
    return true;
}

bool KyPropComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Empty texts, zero numbers and false flags are left out. The first failed write ends the
    // method with false, with the earlier elements already added.
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (!m_texts[i].IsEmpty() && !KySerialize::ToXML(m_texts[i], own, kPropTextNames[i]))
            return false;
    if (m_forwardDeathDamage != 0.0f && !KySerialize::ToXML(m_forwardDeathDamage, own, "forwarddeathdamage"))
        return false;
    if (m_allowReviveCamDist != 0.0f && !KySerialize::ToXML(m_allowReviveCamDist, own, "allowrevivecamdist"))
        return false;
    for (uint32_t i = 0; i < kFlagCount; ++i)
        if (m_flags[i] && !KySerialize::ToXML(true, own, kPropFlagNames[i]))
            return false;
    return true;
}

// Finds the setting by hashing each name in turn: texts first, then flags, then the two numbers.
// An unknown property answers false and changes nothing.
bool KyPropComponent::SetPropertyString(uint32_t property, const char* text)
{
    if (text == nullptr)
        text = "";
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (property == KyHash::Compute(kPropTextNames[i]))
        {
            m_texts[i] = text;
            return true;
        }
    // "alwayssendhurttoclient" is passed over here and in GetPropertyString, so as a property it
    // counts as unknown; its value comes from XML.
    for (uint32_t i = 0; i < kFlagCount; ++i)
        if (i != kAlwaysSendHurtToClient && property == KyHash::Compute(kPropFlagNames[i]))
        {
            // Only the exact text "true" sets a flag; "True" or "1" clears it.
            m_flags[i] = std::strcmp(text, "true") == 0;
            return true;
        }
    // Text that is not a number parses as 0, which switches the feature off, since both numbers
    // are used only when above 0.
    if (property == KyHash::Compute("forwarddeathdamage"))
        m_forwardDeathDamage = float(std::strtod(text, nullptr));
    else if (property == KyHash::Compute("allowrevivecamdist"))
        m_allowReviveCamDist = float(std::strtod(text, nullptr));
    else
        return false;
    return true;
}

// Mirrors SetPropertyString with the same names; text is left as it was when the answer is false.
bool KyPropComponent::GetPropertyString(uint32_t property, KyStringFixed<64>& text) const
{
    for (uint32_t i = 0; i < kTextCount; ++i)
        if (property == KyHash::Compute(kPropTextNames[i]))
        {
            text = m_texts[i];
            return true;
        }
    for (uint32_t i = 0; i < kFlagCount; ++i)
        if (i != kAlwaysSendHurtToClient && property == KyHash::Compute(kPropFlagNames[i]))
        {
            text = m_flags[i] ? "true" : "false";
            return true;
        }
    if (property == KyHash::Compute("forwarddeathdamage"))
        text.Format("%f", double(m_forwardDeathDamage));
    else if (property == KyHash::Compute("allowrevivecamdist"))
        text.Format("%f", double(m_allowReviveCamDist));
    else
        return false;
    return true;
}

// Maps full health to frame 1 and no health to the last frame. With 5 frames, proportion 1 gives
// 1, 0.5 gives 3, and 0.3 gives 4 - 1.2 = 2.8, cut to 2, so frame 3. Because the fraction is cut
// off, the last frame is in effect kept for 0. Values above 1 are clamped to frame 1. The callers
// pass at least 2 frames.
uint16_t KyPropComponent::DamageFrame(float proportion, uint16_t frames)
{
    const float f = float(frames - 1);
    const float back = f - f * proportion;
    const float clamped = back < 0.0f ? 0.0f : (back > f ? f : back);
    return uint16_t(uint32_t(clamped) + 1u);
}

// Picks the sound by the frame being left, not the one reached. With 5 frames, going from 2 to 3
// plays "damagesb1"; going from 2 to 5 plays "deathsound" when that is set and "damagesb1"
// otherwise. Leaving a frame above 4 gives no sound unless the last frame is reached with a death
// sound set.
const KyStringFixed<64>& KyPropComponent::FrameChangeSound(uint16_t current, uint16_t target, uint16_t frames) const
{
    if (target == current)
        return PropEmptyText();
    if (!m_texts[kDeathSound].IsEmpty() && target == frames)
        return m_texts[kDeathSound];
    if (current >= 1 && current <= 4)
        return m_texts[kDamageSb0 + current - 1u];
    return PropEmptyText();
}

// The damage frames are those of the child "anim" when there is one, else those of the whole clip.
// The result is invalid without a graphic, so callers test it before use.
KyMovieClipRef KyPropComponent::GetDamageClip() const
{
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return KyMovieClipRef();
    KyMovieClipRef anim = clip->GetChildByName("anim");
    return anim.IsValid() ? anim : KyMovieClipRef(clip->GetClip(), clip);
}

void KyPropComponent::PlaySound(const KyStringFixed<64>& bank)
{
    if (bank.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), bank.CStr(), true, false, true);
}

void KyPropComponent::SpawnEffect(const KyStringFixed<64>& name, float x, float y, const char* caller)
{
    KyEntity* entity = GetEntity();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (name.IsEmpty() || entity == nullptr || entities == nullptr || m_effectSuppression > 0)
        return;
    // The particle manager is found by broadcast: a subscriber puts its pointer into the message's
    // argument. Without an answer no effect appears.
    KyEntityMessage query(kPropMsgQueryParticles);
    entities->SendMsgToSubscribers(query);
    if (KyParticleManager* particles = query.GetArgument<KyParticleManager*>())
        particles->SpawnEffect(name.CStr(), x, y, entity->GetDepth() + 1, caller);
}

void KyPropComponent::Forward(float proportion)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_forward.empty() || m_forwarding)
        return;
    // Two props may name each other. While this is set, the "ForwardHealthChange" that comes back
    // from a target is ignored, so a ring of links ends after one round.
    m_forwarding = true;
    for (const KyEntityHandle& target : m_forward)
    {
        KyEntityMessage message(kPropMsgForward);
        message.SetArgument(proportion);
        entities->SendMsg(target, message);
    }
    m_forwarding = false;
}

// The common path for local hits, hits reported by a peer and changes forwarded from a linked
// prop. A proportion below 0 only starts the jiggle and is passed on; the frame, sounds and
// effects need a known health.
void KyPropComponent::SpawnDamageEffect(float proportion, const Math::KyVector2* hitPosition)
{
    if (m_flags[kJiggleOnHit])
        m_jiggleTime = 0.2f;
    if (proportion >= 0.0f)
    {
        KyMovieClipRef clip = GetDamageClip();
        const uint16_t frames = clip.IsValid() ? clip.GetTotalFrames() : 0;
        // One hit plays one sound: that of the frame change when there is one, else the plain
        // damage sound.
        bool soundAllowed = true;
        if (frames >= 2)
        {
            const uint16_t current = clip.GetCurrentFrame();
            const uint16_t target = DamageFrame(proportion, frames);
            if (target != current)
            {
                const KyStringFixed<64>& sound = FrameChangeSound(current, target, frames);
                if (!sound.IsEmpty())
                {
                    PlaySound(sound);
                    soundAllowed = false;
                }
                clip.GotoFrame(target, false);
                if (KyEntity* entity = GetEntity())
                {
                    const Math::KyVector3& at = entity->GetWorldPosition();
                    SpawnEffect(m_texts[kDamageEffect], at.x, at.y, "KyPropComponent::SpawnDamageEffect");
                }
            }
        }
        // Forwarded changes bring no point, so a linked prop follows with its frame, while the hit
        // sound and hit effect stay with the prop that was struck. At 0 both are left out, and the
        // death has its own effects.
        if (proportion > 0.0f && hitPosition != nullptr)
        {
            if (soundAllowed)
                PlaySound(m_texts[kDamageSound]);
            SpawnEffect(m_texts[kHitEffect], hitPosition->x, hitPosition->y, "KyPropComponent::SpawnHitEffect");
        }
    }
    Forward(proportion);
    // "HurtLevelEntity" is compared with this value, so a report of a state already shown is not
    // played again.
    m_lastProportion = proportion;
}

// Has two parts. Particles, the destructible and the grenade are skipped while effects are
// suppressed. The final frame, forwarding, collision, death damage and messages happen either way,
// since the prop's state depends on them.
void KyPropComponent::SpawnDeathEffect(const KyEntityHandle& killer, uint32_t damageType)
{
    KyEntity* entity = GetEntity();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    Math::KyVector2 at;
    if (entity != nullptr)
    {
        const Math::KyVector3& position = entity->GetWorldPosition();
        at = Math::KyVector2(position.x, position.y);
    }
    if (m_effectSuppression <= 0 && entity != nullptr)
    {
        SpawnEffect(m_texts[kDeathEffect], at.x, at.y, "KyPropComponent::SpawnDeathEffect");
        if (!m_texts[kDeathDestructible].IsEmpty())
            KyDestructibleMessage::Spawn(m_texts[kDeathDestructible].CStr(), at, Math::KyVector2());
        // Thrown only where this machine owns the prop; the peers see it
        // through the shot's replication. The stream is seeded by the prop's
        // network id so that every throw of the same prop is alike.
        if (!m_texts[kDeathGrenade].IsEmpty() && entity->GetAuthorityState() != kEntityAuthorityRemote)
        {
            KyRandomStream stream(uint32_t(GetEntityHandle().GetNetworkId()), 0);
            KyProjectileUtil::ThrowGrenade(KyHash::Compute(m_texts[kDeathGrenade].CStr()),
                                           m_flags[kDeathGrenadeHitPlayer] ? kDeathGrenadeHitsPlayers
                                                                           : kDeathGrenadeHitsEnemies,
                                           GetEntityHandle(), GetEntityHandle(), &stream, at, 0.0f, false, false);
        }
    }
    KyMovieClipRef clip = GetDamageClip();
    const uint16_t frames = clip.IsValid() ? clip.GetTotalFrames() : 0;
    const uint16_t current = clip.IsValid() ? clip.GetCurrentFrame() : 0;
    // A clip already on its last frame makes no sound here: the hurt that brought it to 0 has
    // moved it there and chosen the sound for that change. Without a clip both numbers are 0,
    // which is silent too.
    if (current != frames)
    {
        if (!m_texts[kDeathSound].IsEmpty())
            PlaySound(m_texts[kDeathSound]);
        else if (current >= 1 && current <= 4)
            PlaySound(m_texts[kDamageSb0 + current - 1u]);
    }
    if (frames > 0)
        clip.GotoFrame(frames, false);
    // Linked props go to their last frame with this one, but their health is not touched; losing
    // health is the business of the death damage below.
    Forward(0.0f);
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // Swaps the intact shape for the volume used after death. PostInitialize sets the named
    // volume's starting state and the revival in PostTickStep undoes this swap, so the three have
    // to stay in step.
    if (m_flags[kDisableCollisionOnDeath] && collision != nullptr)
        collision->SetMainVolumeEnabled(false);
    if (collision != nullptr && !m_texts[kColDeathEnable].IsEmpty())
        collision->SetVolumeEnabledByName(m_texts[kColDeathEnable].CStr(), true);
    if (entities == nullptr)
        return;
    if (m_flags[kSendDestructibleDeath])
    {
        KyEntityMessage death(kPropMsgDestructibleDeath);
        death.SetArgument(GetEntityHandle());
        entities->SendMsgToSubscribers(death);
    }
    // Goes to the props found by "forwarddeathpropid0" to "forwarddeathpropid3", not to those in
    // m_forward, and names the original killer, so a chain of exploding props keeps the first
    // one's killer.
    if (m_forwardDeathDamage > 0.0f)
        for (const KyEntityHandle& target : m_deathForward)
            KyDamageMessage::ApplyDamage(target, killer, KyHash::FromValue(damageType), kDamageSourcePropDeath,
                                         m_forwardDeathDamage, KyApplyStatusEffectList(), KyDamageFlags(),
                                         Math::KyVector2(), at, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false,
                                         false, false);
    KyEntityMessage stat(kPropMsgPropDeathStat);
    stat.SetArgument(killer);
    entities->SendMsgToSubscribers(stat);
}

// 30 of 120 gives 0.25, and a health of -5 gives 0, so a negative result can only mean that no
// health is known. The negated comparison also turns away a maximum that is not a number. Callers
// may compare with -1.0f exactly because the literal is returned unchanged.
float KyPropComponent::GetHealthProportion() const
{
    float health = 0.0f;
    float maximum = 0.0f;
    if (!KyDamageMessage::QueryHealth(GetEntityHandle(), GetEntityHandle(), health, maximum) || !(maximum > 0.0f))
        return -1.0f;
    const float proportion = health / maximum;
    return proportion > 0.0f ? proportion : 0.0f;
}

void KyPropComponent::HealthStateStep(float proportion)
{
    KyEntity* entity = GetEntity();
    // A peer's value: refused unless it is a finite proportion.
    if (!PropFinite(proportion) || proportion < 0.0f || entity == nullptr ||
        entity->GetAuthorityState() != kEntityAuthorityRemote)
        return;
    // The frame is set directly, without sounds or effects: this brings a copy up to a state
    // reached earlier rather than showing a new hit.
    KyMovieClipRef clip = GetDamageClip();
    if (clip.IsValid() && clip.GetTotalFrames() > 1)
        clip.GotoFrame(DamageFrame(proportion, clip.GetTotalFrames()), false);
    if (proportion > 0.0f)
        return;
    // The death is reported through the usual message so that collision and links end up as after
    // a real one, while the counter holds back particles, debris and the grenade. A clip with
    // several frames was moved to its last one above, so the death sound stays silent as well.
    ++m_effectSuppression;
    KyGameEntityUtils::InformDeath(GetEntityHandle(), KyEntityHandle(), KyHash::Compute(""), 0, nullptr, 0);
    --m_effectSuppression;
}

// The hit is shown here first, whatever the authority; the checks after it only decide whether the
// peers are told.
void KyPropComponent::HurtStep(const Math::KyVector2* hitPosition, bool notify)
{
    const float proportion = GetHealthProportion();
    SpawnDamageEffect(proportion, hitPosition);
    if (!notify || proportion < 0.0f)
        return;
    KyEntity* entity = GetEntity();
    // For level entities and networked props the host alone reports. Other props report only with
    // "alwayssendhurttoclient" set, and only from a machine where the entity is not under remote
    // authority.
    if (m_levelEntity || m_networked)
    {
        if (!KyGameEntityUtils::IsHost())
            return;
    }
    else if (!m_flags[kAlwaysSendHurtToClient] || entity == nullptr ||
             entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    // Holds one hurt per tick. If two hits take the prop from 1.0 to 0.8 and then 0.6, a single
    // message goes out with the second hit's point and, as the health is read at sending, 0.6.
    m_hurtPending = true;
    m_pendingHurt[0] = hitPosition != nullptr ? hitPosition->x : kNoPosition;
    m_pendingHurt[1] = hitPosition != nullptr ? hitPosition->y : kNoPosition;
}

void KyPropComponent::PostTickStep()
{
    KyEntity* entity = GetEntity();
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    // A dead prop comes back once it is far enough out of view that the change is not seen; 0
    // turns this off.
    if (m_allowReviveCamDist > 0.0f && entity != nullptr && camera != nullptr &&
        !KyHealthUtils::IsAlive(GetEntityHandle()))
    {
        const float x = entity->GetWorldPosition().x;
        const Math::KyAABB view = camera->GetViewRect();
        // Measured along x, towards the nearer edge of the view. With a view from 100 to 140 and a
        // distance of 10, a prop at 85 revives because 95 is below 100, one at 95 does not, and
        // one at 155 does because 145 is above 140.
        const bool revive = (view.m_minX + view.m_maxX) * 0.5f > x ? x + m_allowReviveCamDist < view.m_minX
                                                                    : x - m_allowReviveCamDist > view.m_maxX;
        if (revive)
        {
            KyEntityMessage heal(kPropMsgHealPercent);
            heal.SetArgument(100.0f);
            SendMsgToEntity(heal);
            // Linked props return to their undamaged frame too, though only the own entity is
            // asked to heal.
            Forward(1.0f);
            KyMovieClipRef clip = GetDamageClip();
            if (clip.IsValid())
                clip.GotoFrame(1, false);
            if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
            {
                collision->SetMainVolumeEnabled(true);
                if (!m_texts[kColDeathEnable].IsEmpty())
                    collision->SetVolumeEnabledByName(m_texts[kColDeathEnable].CStr(), false);
            }
        }
    }
    if (!m_hurtPending)
        return;
    KyGameEntityUtils::SendHurtLevelEntity(GetEntityHandle(), GetHealthProportion(), m_pendingHurt[0],
                                           m_pendingHurt[1]);
    m_hurtPending = false;
    // Cleared after sending, so the point of an old hit cannot go out with a later one.
    m_pendingHurt[0] = m_pendingHurt[1] = kNoPosition;
}

// The sine of the remaining time gives a tilt that starts near 2 (sin 0.2 times 10) and fades to
// 0. The rotation is written on every tick, so one set elsewhere does not last.
void KyPropComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    if (m_jiggleTime > 0.0f)
    {
        entity->SetRotation(float(std::sin(double(m_jiggleTime))) * 10.0f);
        m_jiggleTime -= dt;
    }
    else
        entity->SetRotation(0.0f);
}

void KyPropComponent::FindAttachedProps()
{
    KyEntity* entity = GetEntity();
    FindAttachedProps(entity != nullptr ? KyLevelEntityLookups::FindChunkOfEntity(entity) : nullptr);
}

// Both lists are emptied first, so a repeated search replaces the links instead of adding to them.
// Without a chunk or valid graphic bounds the prop has no links.
void KyPropComponent::FindAttachedProps(KyLevelChunkRecord* chunk)
{
    m_forward.clear();
    m_deathForward.clear();
    KyEntity* entity = GetEntity();
    if (chunk == nullptr || entity == nullptr)
        return;
    KyBounds2D own;
    KyLevelEntityLookups::GetGraphicBounds(entity, own);
    if (!own.m_valid)
        return;
    // Grown by 0.75 on every side.
    own.m_left -= 0.75f;
    own.m_right += 0.75f;
    own.m_top -= 0.75f;
    own.m_bottom += 0.75f;
    // The two links use different tests: a damage link needs the other prop's position inside the
    // grown box, a death link only needs the graphics to overlap it. With an own width of 0 to 2,
    // grown to -0.75 to 2.75, a prop at x 3.5 whose graphic starts at 2.6 can be linked for death
    // but not for damage.
    for (const KySmartPointer<KyLevelPrefabEntity>& candidate : chunk->entities)
    {
        KyEntity* other = candidate.Get();
        // The entity itself is passed over, so a prop that names its own id does not forward to
        // itself.
        KyPropComponent* prop = other != nullptr && other != entity ? other->GetComponent<KyPropComponent>() : nullptr;
        if (prop == nullptr || prop->GetPropId().IsEmpty())
            continue;
        const Math::KyVector3& at = other->GetWorldPosition();
        const bool inside = at.x >= own.m_left && at.x <= own.m_right && at.y >= own.m_top && at.y <= own.m_bottom;
        KyBounds2D bounds;
        KyLevelEntityLookups::GetGraphicBounds(other, bounds);
        const bool overlaps = bounds.m_valid && bounds.m_left <= own.m_right && bounds.m_right >= own.m_left &&
                              bounds.m_top <= own.m_bottom && bounds.m_bottom >= own.m_top;
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (inside && !m_texts[kForward0 + i].IsEmpty() && prop->GetPropId() == m_texts[kForward0 + i])
                PropAppendOnce(m_forward, other->GetHandle());
            if (overlaps && !m_texts[kForwardDeath0 + i].IsEmpty() && prop->GetPropId() == m_texts[kForwardDeath0 + i])
                PropAppendOnce(m_deathForward, other->GetHandle());
        }
    }
    WarnMissingProps(*chunk, m_forward, kForward0, "KyPropComponent::FindAttachedPropsWithinGraphicBox");
    WarnMissingProps(*chunk, m_deathForward, kForwardDeath0, "KyPropComponent::FindAttachedPropsOverlappingGraphicBox");
}

void KyPropComponent::WarnMissingProps(const KyLevelChunkRecord& chunk, const std::vector<KyEntityHandle>& found,
                                       uint32_t firstId, const char* caller) const
{
    bool searched = false;
    for (uint32_t i = 0; i < 4; ++i)
        searched = searched || !m_texts[firstId + i].IsEmpty();
    // Silent when no id is set or when at least one prop was found; a list with only some of its
    // ids matched gives no warning.
    if (!searched || !found.empty())
        return;
    // A link the level's data names but the chunk does not hold: the level
    // still plays, without the link.
    KyEntity* entity = GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyLog(kLogWarning, g_logChannelDefault, caller, "Chunk '%s' failed to find props in graphic '%s' bounding box",
          chunk.chunkName.CStr(), graphic != nullptr ? graphic->GetGraphicName().CStr() : "");
    for (uint32_t i = 0; i < 4; ++i)
        if (!m_texts[firstId + i].IsEmpty())
            KyLog(kLogWarning, g_logChannelDefault, caller, "  searched for prop id '%s'", m_texts[firstId + i].CStr());
}

void KyPropComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !GetEntityHandle().IsValid())
        return;
    // One path for both directions keeps the ids that are dropped the same as those that were
    // added.
    auto apply = [&](uint32_t id) {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    };
    for (uint32_t id : kPropSubscriptions)
        apply(id);
    // "PostTick" also carries the pending hurt to the peers.
    apply(kPropMsgPostTick);
}

void KyPropComponent::PostInitialize()
{
    Subscribe(true);
    KyMovieClipRef clip = GetDamageClip();
    if (clip.IsValid())
    {
        // Frames stand for damage here, so the clip must not play on by itself.
        clip.Stop();
        KyMovieClipRef decoration = clip.GetChild("rand");
        if (decoration.IsValid())
        {
            // With 6 frames and a draw of 20 the start is 20 % 6 + 1 = 3. Clips with 0 or 1 frames
            // take frame 1 without a draw, which also avoids dividing by zero.
            const uint16_t frames = decoration.GetTotalFrames();
            // A decoration: the machine's own generator, never replicated.
            decoration.GotoAndPlay(frames <= 1 ? 1 : uint16_t(KyRandNonDetNumManager::GetInstance()->Draw() % frames + 1));
        }
    }
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // The volume named by "coldeathenable" stays off until death turns it on.
    if (collision != nullptr && !m_texts[kColDeathEnable].IsEmpty())
        collision->SetVolumeEnabledByName(m_texts[kColDeathEnable].CStr(), false);
    // An accepted report is never below 0, so the first one differs from -1 and is shown, even at
    // full health.
    m_lastProportion = -1.0f;
    if (m_flags[kNegativeBlockPierce])
    {
        if (collision != nullptr)
        {
            KyEntityMessage pierce(kPropMsgSetBlockPierce);
            pierce.SetArgument<int32_t>(-1);
            SendMsgToEntity(pierce);
        }
        KyEntityMessage aim(kPropMsgSetAimTarget);
        aim.SetArgument(false);
        SendMsgToEntity(aim);
    }
    KyEntityMessage asProp(kPropMsgSetAsProp);
    SendMsgToEntity(asProp);
}

void KyPropComponent::RemoveEntity()
{
    // Subscribe does nothing without a valid entity handle, so it runs before the base class
    // handles the removal.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void KyPropComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    // Reset first, as the component may be given another entity. The flag holds when the network
    // id lies in the "LevelEntities" range, both ends included, and makes HurtStep leave reporting
    // to the host.
    m_levelEntity = false;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const KyEntityNetworkIdRange* range = entities != nullptr ? entities->GetNetworkIdRange("LevelEntities") : nullptr;
    const int32_t id = handle.GetNetworkId();
    if (range == nullptr || id < range->GetFirst() || id > range->GetLast())
        return;
    m_levelEntity = true;
    KyEntityMessage prediction = KyCollisionMessage::MakeSetNonAuthoritativePrediction(true, false);
    SendMsgToEntity(prediction);
}

int32_t KyPropComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kPropMsgPostTick)
    {
        // When the message's result is true the step is skipped, and a parked hurt waits for a
        // later "PostTick".
        if (!message.GetResult<bool>())
            PostTickStep();
        return kMsgResultHandled;
    }
    if (id == kPropMsgSetProperty)
        return SetPropertyString(message.GetArgument<uint32_t>(), message.GetResult<const char*>())
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    if (id == kPropMsgGetProperty)
    {
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetPropertyString(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled;
    }
    if (id == kPropMsgRefreshHealth)
    {
        KyEntity* entity = GetEntity();
        // A copy under remote authority adjusts its frame quietly to the new health, without sound
        // or effect, and passes the proportion on to its links.
        if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
        {
            const float proportion = GetHealthProportion();
            KyMovieClipRef clip = GetDamageClip();
            if (proportion != -1.0f && clip.IsValid() && clip.GetTotalFrames() > 1)
            {
                const uint16_t frame = DamageFrame(proportion, clip.GetTotalFrames());
                if (frame != clip.GetCurrentFrame())
                    clip.GotoFrame(frame, false);
            }
            Forward(proportion);
        }
        return kMsgResultHandled;
    }
    if (id == kPropMsgApplyDamage)
    {
        // A prop without health still jiggles when struck. One with health reacts to
        // "Damage.InformHurt" instead, so handling it here as well would show the hit twice.
        if (GetHealthProportion() == -1.0f)
        {
            const auto* info = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
            const Math::KyVector2 point = info != nullptr ? info->hitPoint : Math::KyVector2();
            SpawnDamageEffect(-1.0f, &point);
        }
        return kMsgResultHandled;
    }
    if (id == kPropMsgInformHurt)
    {
        const Math::KyVector2* hit = message.GetArgument<const Math::KyVector2*>();
        HurtStep(hit, message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == kPropMsgInformDeath)
    {
        // Sent as a plain pointer; read as that type or it reads as null.
        const KyInformDeathInfo* info = message.GetResult<KyInformDeathInfo*>();
        SpawnDeathEffect(message.GetArgument<KyEntityHandle>(), info != nullptr ? info->damageName : 0);
        return kMsgResultHandled;
    }
    if (id == kPropMsgFindProps)
    {
        if (PropSameText(m_texts[kPropId], KyPropMessage::GetPropId(message)))
            KyPropMessage::AddFoundProp(message, GetEntityHandle());
        return kMsgResultHandled;
    }
    if (id == kPropMsgQueryFrame)
    {
        if (uint16_t* frame = message.GetArgument<uint16_t*>())
        {
            KyMovieClipRef clip = GetDamageClip();
            *frame = clip.IsValid() ? clip.GetCurrentFrame() : 0;
        }
        return kMsgResultHandled;
    }
    // The search waits for this message because it needs the chunk's other entities to exist.
    if (id == kPropMsgSectionCreated)
    {
        FindAttachedProps();
        return kMsgResultHandled;
    }
    if (id == kPropMsgForward)
    {
        const float proportion = message.GetArgument<float>();
        // The first test ends a ring of links at the prop that started it. -1 is finite and
        // passes, so props linked to one without health jiggle along with it.
        if (!m_forwarding && PropFinite(proportion))
            SpawnDamageEffect(proportion, nullptr);
        return kMsgResultHandled;
    }
    if (id == kPropMsgSendStates)
    {
        const float proportion = GetHealthProportion();
        // Full health is what a peer assumes for a fresh prop, and -1 has nothing to report. A
        // destroyed prop has 0 and is sent.
        if (proportion != -1.0f && proportion != 1.0f)
            KyGameEntityUtils::SendLevelEntityHealthProportion(GetEntityHandle(), proportion);
        return kMsgResultHandled;
    }
    if (id == kPropMsgHealthState || id == kPropMsgHurtLevelEntity)
    {
        // From a peer: the replication layer passes its request record; a local sender the float itself.
        const KyRemoteRequest* request = message.GetArgument<const KyRemoteRequest*>();
        const float proportion = request != nullptr ? request->amount : message.GetArgument<float>();
        if (id == kPropMsgHealthState)
        {
            HealthStateStep(proportion);
            return kMsgResultHandled;
        }
        const Math::KyVector2* given = request != nullptr ? &request->point : message.GetResult<const Math::KyVector2*>();
        KyEntity* entity = GetEntity();
        // One value that is not finite rejects the whole report, so that it reaches neither the
        // frame calculation nor the effect positions.
        const bool finite = PropFinite(proportion) && (given == nullptr || (PropFinite(given->x) && PropFinite(given->y)));
        // Only copies follow the report; the machine with authority has already shown the hit in
        // HurtStep. A proportion equal to the last one shown counts as a repeat and is dropped.
        if (finite && proportion >= 0.0f && proportion != m_lastProportion && entity != nullptr &&
            entity->GetAuthorityState() == kEntityAuthorityRemote)
        {
            // Undoes the marking made in HurtStep: both coordinates at kNoPosition mean a hurt
            // without a point, which then gives no hit effect.
            const bool noPosition = given == nullptr || (given->x == kNoPosition && given->y == kNoPosition);
            SpawnDamageEffect(proportion, noPosition ? nullptr : given);
        }
        return kMsgResultHandled;
    }
    if (id == kPropMsgSetNetwork)
    {
        m_networked = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    // The question is put in the negative: handled means the prop is no homing target, and one
    // with "homingtarget" set answers that nothing matched.
    if (id == kPropMsgInvalidHoming)
        return m_flags[kHomingTarget] ? kMsgResultNoMatch : kMsgResultHandled;
    return KyComponentBase::HandleMessage(message);
}
