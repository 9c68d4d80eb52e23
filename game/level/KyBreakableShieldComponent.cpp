/*
 * Runs a shield whose up or down state is held by its health alone: Raise fills it, Deactivate
 * zeroes it, and hits, clip placement and remote shatters take effect only while it is above zero.
 * A hit enters through HandleMessage, goes to Absorb and ends in UpdateDamageState or, once the
 * health is used up, in Shatter. The peer with authority sends a shatter event, while remote
 * copies shatter from that event or from a snapshot. Whichever arrives first zeroes the health,
 * which turns the other into a no-op.
 */
#include "game/level/KyBreakableShieldComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KySerialize.h"
#include "game/components/KyGraphicComponent.h"

namespace KyBreakableShieldMsg
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kActivate = KyHash::Compute("BreakableShield.Activate");
constexpr uint32_t kApplyShieldDamage = KyHash::Compute("ApplyShieldDamage");
constexpr uint32_t kEstimateShieldDamage = KyHash::Compute("EstimateShieldDamage");
constexpr uint32_t kApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t kRequestExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t kSendDamageState = KyHash::Compute("BreakableShield.SendDamageState");
constexpr uint32_t kStatDeltaHealth = KyHash::Compute("deltahealth");
// A hit whose armour gate is at or below this passes the shield untouched.
constexpr float kGatePassThrough = -100.0f;

// Keeps the player index within a signed byte for the event and the snapshot; -1, meaning no
// player, passes through unchanged.
int8_t ClampHitter(int32_t hitter) { return int8_t(std::clamp(hitter, -16, 16)); }

// Leaves the hash untouched when the element is missing or empty, so the IsValid checks on these
// hashes can tell a configured name from none.
void ReadName(const tinyxml2::XMLElement* element, const char* name, KyHash& out)
{
    KyStringFixed<64> text;
    if (KySerialize::ReadChild(element, name, text) && !text.IsEmpty())
        out = KyHash(text.CStr());
}

// Declared here because a function of this namespace can only be defined from outside it, as is
// done further down, after a declaration inside it.
void ApplyRemoteEvent(void* context, const uint8_t* data, size_t size);
}  // namespace KyBreakableShieldMsg

namespace BsMsg = KyBreakableShieldMsg;

KY_DEFINE_TYPE_RECORD(KyBreakableShieldComponent, KyComponentBase::GetStaticType())

KyBreakableShieldComponent::KyBreakableShieldComponent() : KyComponentBase(0) { SetTickEnabled(false); }

KyBreakableShieldComponent::~KyBreakableShieldComponent() { DropClip(); }

KyComponentBase* KyBreakableShieldComponent::Create() { return new (std::nothrow) KyBreakableShieldComponent(); }

KyComponentBase* KyBreakableShieldComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyBreakableShieldComponent*>(created);
    const auto* original = static_cast<const KyBreakableShieldComponent*>(source);
    // Only the configuration is copied. Health, wielder, damagers and the clip belong to one
    // shield in play, and the copy builds its own clip in PostInitialize.
    copy->m_asset = original->m_asset;
    copy->m_attachClip = original->m_attachClip;
    copy->m_activeCollision = original->m_activeCollision;
    copy->m_shatterParticle = original->m_shatterParticle;
    copy->m_shatterSound = original->m_shatterSound;
    copy->m_damageSound = original->m_damageSound;
    copy->m_guideGroup = original->m_guideGroup;
    copy->m_deathScore = original->m_deathScore;
    copy->m_maxHealth = original->m_maxHealth;
    copy->m_depth = original->m_depth;
    copy->m_tumbleForce = original->m_tumbleForce;
    copy->m_displayDamageStates = original->m_displayDamageStates;
    return created;
}

bool KyBreakableShieldComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    KySerialize::ReadChild(element, "asset", m_asset);
    KySerialize::ReadChild(element, "attachclip", m_attachClip);
    KySerialize::ReadChild(element, "activecollision", m_activeCollision);
    KySerialize::ReadChild(element, "shatterparticle", m_shatterParticle);
    KySerialize::ReadChild(element, "shattersound", m_shatterSound);
    KySerialize::ReadChild(element, "damagesound", m_damageSound);
    BsMsg::ReadName(element, "enemyguidegroup", m_guideGroup);
    BsMsg::ReadName(element, "deathscore", m_deathScore);
    KySerialize::ReadChild(element, "health", m_maxHealth);
    KySerialize::ReadChild(element, "shattertumbleforce", m_tumbleForce);
    KySerialize::ReadChild(element, "zoffset", m_depth);
    KySerialize::ReadChild(element, "displaydamagestates", m_displayDamageStates);
    // At least 1 (a NaN too), so that the damage fraction is always defined.
    if (!(m_maxHealth > 1.0f) || !std::isfinite(m_maxHealth))
        m_maxHealth = 1.0f;
    // A force of zero switches the push off in ApplyShatterPush, so a NaN or infinite value ends
    // up as no push at all.
    if (!std::isfinite(m_tumbleForce))
        m_tumbleForce = 0.0f;
    return true;
}

void KyBreakableShieldComponent::DropClip()
{
    m_clip.RemoveFromParentAndRelease();
}

void KyBreakableShieldComponent::PostInitialize()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // The constructor turns the component's own tick off, so this message is what drives the clip
    // placement and the replay of remote events.
    if (entities != nullptr && !GetEntityHandle().IsNull())
        entities->SubscribeToMsg(GetEntityHandle(), BsMsg::kPostTick);
    // Releasing any earlier clip first keeps a repeated initialisation from leaving two clips on
    // the entity.
    DropClip();
    KyEntity* entity = GetEntity();
    if (!m_asset.IsEmpty() && entity != nullptr)
    {
        KyMovieClipHandle::NewMovieClip(m_clip, m_asset.CStr());
        if (KyMovieClipObject* clip = m_clip.Get())
        {
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            // The shield starts lowered: health is still zero, the clip is hidden and the
            // collision is switched off below. Raise reverses all three.
            clip->SetVisible(false);
            entity->AddChild(clip, m_depth);
        }
    }
    ActivateCollision(false);
}

void KyBreakableShieldComponent::RemoveEntity()
{
    DropClip();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), BsMsg::kPostTick);
    KyComponentBase::RemoveEntity();
}

Math::KyVector2 KyBreakableShieldComponent::GetShieldPosition() const
{
    KyEntity* entity = GetEntity();
    // A configured attach clip decides the position alone. If the graphic or the nested clip
    // cannot be found the result is the zero vector, with no fallback to the wielder.
    if (!m_attachClip.IsEmpty())
    {
        const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
        KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        if (clip == nullptr)
            return Math::KyVector2();
        const KyMovieClipRef nested = clip->FindDescendantByName(m_attachClip.CStr());
        if (!nested.IsValid())
            return Math::KyVector2();
        Math::KyVector3 origin(0.0f, 0.0f, 0.0f);
        nested.LocalToWorld(origin, false);
        return Math::KyVector2(origin.x, origin.y);
    }
    const KyEntity* wielder = m_wielder.IsValid() ? m_wielder.Get() : nullptr;
    if (wielder == nullptr || entity == nullptr)
        return Math::KyVector2();
    // Without an attach clip the result is the wielder's offset from this entity: a wielder at
    // (12, 5) and an entity at (10, 5) give (2, 0).
    return Math::KyVector2(wielder->GetPosition().x - entity->GetPosition().x,
                           wielder->GetPosition().y - entity->GetPosition().y);
}

void KyBreakableShieldComponent::ActivateCollision(bool on)
{
    if (m_activeCollision.IsEmpty())
        return;
    KyEntityMessage message(BsMsg::kActivateFixture);
    message.SetArgument(m_activeCollision);
    message.SetResult(on);
    SendMsgToEntity(message);
}

void KyBreakableShieldComponent::Raise(const KyEntityHandle& wielder)
{
    m_wielder = wielder;
    // Every raise starts from full health including the current bonus, whatever was left from the
    // time before.
    m_health = FullHealth();
    if (KyMovieClipObject* clip = m_clip.Get())
    {
        clip->SetVisible(true);
        // With damage states the clip's frames stand for damage, so it must rest on frame 1;
        // otherwise the clip simply plays as an animation.
        if (m_displayDamageStates)
            clip->GotoAndStop(1, false);
        else
            clip->GotoAndPlay(1);
        // Placed right away so that the clip does not show at its old position until the next
        // per-frame message. The wielder has to be stored before this, as the position may depend
        // on it.
        const Math::KyVector2 at = GetShieldPosition();
        clip->SetPosition(at.x, at.y);
    }
    ActivateCollision(true);
}

void KyBreakableShieldComponent::Deactivate()
{
    // Zero health is what marks the shield as down. The wielder, the damagers and the last hitter
    // are kept.
    m_health = 0.0f;
    if (KyMovieClipObject* clip = m_clip.Get())
    {
        clip->SetVisible(false);
        clip->SetPosition(0.0f, 0.0f);
    }
    ActivateCollision(false);
}

void KyBreakableShieldComponent::CreateShatterParticle()
{
    if (m_shatterParticle.IsEmpty())
        return;
    KyParticleMessageDefs::SpawnEffect(GetEntityHandle(), m_shatterParticle, GetShieldPosition(), m_depth,
                                       "KyBreakableShieldComponent::CreateShatterParticle");
}

void KyBreakableShieldComponent::PlaySound(const KyStringFixed<64>& name)
{
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), name.CStr(), false, false, false);
}

uint16_t KyBreakableShieldComponent::DamageFrame(uint16_t frames, float fraction)
{
    const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // Truncation makes a frame change only once its full share of health is gone. With 5 frames, a
    // fraction of 0.9 gives int(0.4) + 1 = 1, 0.5 gives 3, and only 0 gives the last frame, 5.
    // UpdateDamageState calls this with at least 2 frames.
    return uint16_t(int32_t(float(frames - 1) * (1.0f - f)) + 1);
}

void KyBreakableShieldComponent::UpdateDamageState()
{
    if (!m_displayDamageStates)
        return;
    const float full = FullHealth();
    // The clamp matters because the bonus can change while the shield is up, which moves the full
    // health away from the value Raise used.
    const float fraction = full > 0.0f ? std::clamp(m_health / full, 0.0f, 1.0f) : 0.0f;
    if (KyMovieClipObject* clip = m_clip.Get())
    {
        const uint16_t frames = clip->GetFrameCount();
        if (frames <= 1)
            return;
        const uint16_t frame = DamageFrame(frames, fraction);
        // The sound marks a visible change, so a hit too small to reach another frame stays
        // silent. The check has to come before GotoAndStop, which would make both frames equal.
        if (frame != clip->GetCurrentFrame())
            PlaySound(m_damageSound);
        clip->GotoAndStop(frame, false);
        return;
    }
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !m_wielder.IsValid())
        return;
    // Without a clip of its own the shield leaves the display to the wielder, sending the health
    // fraction together with the sound to play.
    KyEntityMessage state(BsMsg::kSendDamageState);
    state.SetArgument(fraction);
    state.SetResult(m_damageSound);
    entities->SendMsg(m_wielder, state);
}

void KyBreakableShieldComponent::ApplyShatterPush(const KyEntityHandle& target)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!(m_tumbleForce > 0.0f) || entities == nullptr)
        return;
    // The push goes to the wielder, or to the shield's own entity when there is no valid wielder.
    const KyEntityHandle pushed = target.IsValid() ? target : GetEntityHandle();
    KyEntity* entity = pushed.Get();
    if (entity == nullptr)
        return;
    // In front of the wielder, so that the push throws it backwards.
    const float side = entity->GetScale().x >= 0.0f ? 0.5f : -0.5f;
    // An unmirrored entity at x 10 gets the burst at 10.5, a mirrored one at 9.5. Both lie within
    // the range of 1 set below.
    const Math::KyVector2 burst(entity->GetPosition().x + side, entity->GetPosition().y);
    KyExplodePushData push;
    push.range = 1.0f;
    push.rangemaxpower = 0.0f;
    // Equal minimum and maximum power leave no spread between the two ends, so the configured
    // force is the one used.
    push.minpower = m_tumbleForce;
    push.maxpower = m_tumbleForce;
    push.singletarget = true;
    KyEntityMessage message(BsMsg::kRequestExplodePush);
    // The message carries a pointer to a local struct, so a receiver may read it during the send
    // but must not keep it.
    message.SetArgument<const KyExplodePushData*>(&push);
    message.SetResult<Math::KyVector2>(burst);
    entities->SendMsg(pushed, message);
}

void KyBreakableShieldComponent::ReportShatter()
{
    // Only indices 0 to 3 are looked up as players. A shield broken by anything else, such as
    // index -1, earns no score and no metrics entry.
    const KyEntityHandle breaker =
        m_lastHitter >= 0 && m_lastHitter <= 3 ? KyGameEntityUtils::GetPlayerEntityHandle(m_lastHitter) : KyEntityHandle();
    if (breaker.IsNull())
        return;
    // The bonus is added to a base factor of 1, so a difficulty bonus of 0.5 sends a factor of
    // 1.5.
    if (m_deathScore.IsValid())
        KyAddScoreMessage::Send(m_deathScore, breaker, 1.0f + KyGameEntityUtils::GetDifficultyScoreBonus(breaker));
    if (m_deathScore.IsValid() || m_guideGroup.IsValid())
        KyMetricsPlayerStatsMessage::NonStandardDeath(m_lastHitter, m_damagers,
                                                      m_guideGroup.IsValid() ? &m_guideGroup : nullptr, KyHash());
}

void KyBreakableShieldComponent::SendShatterEvent()
{
    const KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // A remote copy never sends, otherwise peers would answer each other's shatter with events of
    // their own.
    if (entity == nullptr || channel == nullptr || entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    const uint32_t wielder = uint32_t(m_wielder.GetNetworkId());
    // The layout must stay in step with ApplyShatterEvent and kShatterEventSize. The wielder id
    // goes out lowest byte first: 0x12345678 becomes 78, 56, 34, 12.
    const uint8_t body[kShatterEventSize] = {0,
                                             uint8_t(wielder),
                                             uint8_t(wielder >> 8),
                                             uint8_t(wielder >> 16),
                                             uint8_t(wielder >> 24),
                                             uint8_t(m_damagers),
                                             uint8_t(BsMsg::ClampHitter(m_lastHitter)),
                                             uint8_t(m_damageKind)};
    // ApplyRemoteShatterEvents replays with the same serial byte, so both ends must derive it
    // alike.
    channel->Send(*entity, uint8_t(GetSerial()), body, sizeof(body));
}

void BsMsg::ApplyRemoteEvent(void* context, const uint8_t* data, size_t size)
{
    // The context is the pointer to itself that ApplyRemoteShatterEvents hands to the replay.
    auto* shield = static_cast<KyBreakableShieldComponent*>(context);
    // This check is what lets ApplyShatterEvent read bytes 1 to 7 without testing the size again.
    if (data == nullptr || size < KyBreakableShieldComponent::kShatterEventSize || data[0] != 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBreakableShieldComponent::ApplyRemoteShatterEvents",
              "Dropped shield event of %u bytes", unsigned(size));
        return;
    }
    shield->ApplyShatterEvent(data);
}

void KyBreakableShieldComponent::ApplyShatterEvent(const uint8_t* data)
{
    // A shield that is already down ignores the event, so a shatter that a snapshot has applied
    // does not run its effects a second time.
    if (!(m_health > 0.0f))
        return;
    const int32_t wielder = int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                                    uint32_t(data[4]) << 24);
    m_damagers |= data[5];
    // The cast through int8_t restores the sign: the byte 0xFF becomes -1, no player, instead of
    // 255.
    m_lastHitter = std::clamp(int32_t(int8_t(data[6])), -16, 16);
    m_damageKind = data[7];
    m_wielder = KyEntityHandle::FromNetworkId(wielder);
    Shatter(false);
}

void KyBreakableShieldComponent::ApplyRemoteShatterEvents()
{
    const KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
        return;
    // The returned frame is kept and passed in again on the next call, so it carries the replay
    // position from one call to the next.
    m_lastEventFrame = KyComponentNetEvents::Replay(*channel, GetEntityHandle(), uint8_t(GetSerial()),
                                                    m_lastEventFrame, &BsMsg::ApplyRemoteEvent, this);
}

void KyBreakableShieldComponent::Shatter(bool sendEvent)
{
    CreateShatterParticle();
    PlaySound(m_shatterSound);
    ApplyShatterPush(m_wielder);
    ReportShatter();
    if (sendEvent)
        SendShatterEvent();
    // Lowering the shield comes last because it moves and hides the clip and switches the
    // collision off; the effects and reports above still describe the shield as it broke.
    Deactivate();
}

void KyBreakableShieldComponent::Absorb(float& damage, float gate, int32_t damageKind,
                                        const KyEntityHandle& attacker, bool apply)
{
    // The negated comparisons also reject NaN, so neither a broken health value nor a broken
    // damage value gets into the subtraction.
    if (gate <= BsMsg::kGatePassThrough || !(m_health > 0.0f) || !std::isfinite(damage) || !(damage > 0.0f))
        return;
    // Health 30 against damage 50 absorbs 30, passes 20 on and shatters the shield. Against damage
    // 10 it absorbs all of it and keeps 20.
    const float absorbed = std::min(m_health, damage);
    damage -= absorbed;
    // An estimate stops here: the caller sees the reduced damage while health, damagers and
    // effects stay as they were.
    if (!apply)
        return;
    m_health -= absorbed;
    const int32_t player = attacker.IsNull() ? -1 : KyGameEntityUtils::GetPlayerIndex(attacker);
    // One bit per player, so player 2 sets the value 4. The upper limit keeps the shift within the
    // 32 bits, and without a guide group no damagers are recorded.
    if (m_guideGroup.IsValid() && player >= 0 && player < 32)
        m_damagers |= 1u << player;
    if (m_health > 0.0f)
    {
        UpdateDamageState();
        return;
    }
    // The last hitter and the damage kind must be set before Shatter, which reads them for the
    // score, the metrics and the event.
    m_lastHitter = player;
    m_damageKind = damageKind;
    Shatter(true);
}

int32_t KyBreakableShieldComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == BsMsg::kPostTick)
    {
        // A true result on the message skips both the clip placement and the replay for that
        // message.
        if (message.GetResult<bool>())
            return kMsgResultHandled;
        if (m_health > 0.0f)
            if (KyMovieClipObject* clip = m_clip.Get())
            {
                const Math::KyVector2 at = GetShieldPosition();
                clip->SetPosition(at.x, at.y);
            }
        ApplyRemoteShatterEvents();
        return kMsgResultHandled;
    }
    if (id == BsMsg::kActivate)
    {
        // The argument tells whether to raise or lower, and when raising, the result field carries
        // the wielder's network id.
        if (message.GetArgument<bool>())
            Raise(KyEntityHandle::FromNetworkId(message.GetResult<int32_t>()));
        else
            Deactivate();
        return kMsgResultHandled;
    }
    if (id == BsMsg::kApplyShieldDamage || id == BsMsg::kEstimateShieldDamage)
    {
        auto* hit = message.GetArgument<KyDamageMessage::KyShieldDamageDataStruct*>();
        if (hit != nullptr)
        {
            // The health component names the attacker by its entity index.
            const KyEntityHandle attacker = id == BsMsg::kApplyShieldDamage ? message.GetResultHandle<int>()
                                                                            : KyEntityHandle();
            // The damage is lowered in the sender's own struct, so the sender finds the remainder
            // there after the call. An estimate passes a null attacker, as it credits nobody.
            Absorb(hit->damage, hit->armorDamagePercent, hit->sourceType, attacker, id == BsMsg::kApplyShieldDamage);
        }
        return kMsgResultHandled;
    }
    if (id == BsMsg::kApplyStatModifier)
    {
        const auto* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr || modifier->stat != BsMsg::kStatDeltaHealth)
            return kMsgResultNotHandled;
        const float value = modifier->GetFloat();
        // A true result adds the modifier and a false one takes it away, so a matching pair
        // cancels out. The bonus is in percent: 50 on a maximum of 200 gives a full health of 300
        // at the next raise.
        if (std::isfinite(value))
            m_healthBonus += message.GetResult<bool>() ? value : -value;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyBreakableShieldComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    if (GetSerial() == 0 || GetEntity() == nullptr)
        return false;
    // Health travels in steps of 1/256, so 12.5 is sent as 3200. The clamp keeps the conversion to
    // 16 bits defined and limits the value sent to just under 128.
    const float scaled = std::isfinite(m_health) ? std::clamp(m_health * 256.0f, -32768.0f, 32767.0f) : 0.0f;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU16(uint16_t(int16_t(scaled)));
    stream.WriteU8(uint8_t(m_damagers));
    stream.WriteU8(uint8_t(BsMsg::ClampHitter(m_lastHitter)));
    stream.WriteU8(uint8_t(m_damageKind));
    return true;
}

bool KyBreakableShieldComponent::FromSnapshot(KyInputStream& stream)
{
    // All fields are read before the first return, so an ignored snapshot still leaves the stream
    // at the right place. Order and sizes must match what ToSnapshot writes after the serial.
    const float health = float(int16_t(stream.ReadU16())) / 256.0f;
    const uint8_t damagers = stream.ReadU8();
    const int32_t hitter = int32_t(int8_t(stream.ReadU8()));
    const uint8_t kind = stream.ReadU8();
    const KyEntity* entity = GetEntity();
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
        return true;
    if (hitter < -16 || hitter > 16)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBreakableShieldComponent::FromSnapshot",
              "Dropped shield snapshot with last hitter %d", hitter);
        return true;
    }
    // Bits are only added, so damagers already known here are never lost to an older snapshot.
    m_damagers |= damagers;
    // A snapshot cannot raise a lowered shield; that takes the activate message.
    if (!(m_health > 0.0f))
        return true;
    if (health > 0.0f)
    {
        m_health = health;
        UpdateDamageState();
        return true;
    }
    m_lastHitter = hitter;
    m_damageKind = kind;
    // The shatter came from the authority, so it is played here without sending an event.
    Shatter(false);
    return true;
}
