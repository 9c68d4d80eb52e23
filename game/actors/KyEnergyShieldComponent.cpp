/*
 * Keeps a pool of absorbable damage, fed by stat modifiers, and takes incoming hits off it.
 * HandleMessage is the way in: modifiers set the pool and the state, while damage and estimates go
 * to Absorb, which asks IsInsideArc whether the hit meets the shield. Tick turns the arc, counts a
 * broken shield back up and keeps the clips in step. The state steers all of this: only an up
 * shield absorbs, blocks pierce and turns. Snapshots carry the state, the angle and either the
 * value or the timer.
 */
#include "game/actors/KyEnergyShieldComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"

KY_DEFINE_TYPE_RECORD(KyEnergyShieldComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kEsMsgBlockPierce = KyHash::Compute("QueryBlockPierce");
constexpr uint32_t kEsMsgApplyShield = KyHash::Compute("ApplyShieldDamage");
constexpr uint32_t kEsMsgEstimateShield = KyHash::Compute("EstimateShieldDamage");
constexpr uint32_t kEsMsgToggleVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t kEsMsgStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kEsMsgInvincibilityGraphic = KyHash::Compute("SetAllowedToShowInvincibilityGraphic");
constexpr uint32_t kEsMsgAnimationChanged = KyHash::Compute("AnimationChanged");
constexpr uint32_t kEsStatShield = KyHash::Compute("oneshotshield");
constexpr float kEsPi = 3.1415927f;

// A clip of the named export, drawn in world units, keeping its own scale and
// colours whatever its parent's; empty without the name.
void EsCreateClip(KyMovieClipHandle& handle, const char* name)
{
    // Releasing first lets a repeated call replace the old clip, and leaves the handle empty when
    // there is no name.
    handle.RemoveFromParentAndRelease();
    if (name[0] == '\0')
        return;
    KyMovieClipHandle::NewMovieClip(handle, name);
    if (KyMovieClipObject* clip = handle.Get())
    {
        clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
        clip->SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritScale | KyDisplayNodeObject::kLinkAbsoluteColor, true);
    }
}

// The spinning child of the shield clip shows the frame of the angle.
void EsShowSpin(const KyMovieClipHandle& handle, float angle)
{
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
        return;
    KyMovieClipRef spin = clip->GetChildByName("shieldclip");
    // A missing child counts as zero frames, so both cases leave through the same test.
    const uint16_t frames = spin.IsValid() ? spin.GetTotalFrames() : 0;
    if (frames == 0)
        return;
    // Maps 0 to 360 degrees onto frames 1 to the last, rounded to the nearest. With 37 frames, 90
    // degrees gives 36 * 90 / 360 = 9, plus 0.5 truncates to 9, plus 1 is frame 10.
    spin.GotoFrame(uint16_t(std::trunc(float(frames - 1) * angle / 360.0f + 0.5f) + 1.0f), true);
}

// Visibility and attachment are separate: the flag is set in either case, and the parent link is
// touched only when it differs from what is wanted, so calling this every tick is cheap.
void EsShowClip(const KyMovieClipHandle& handle, KyDisplayNodeObject* owner, bool attached, bool visible)
{
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
        return;
    clip->SetVisible(visible);
    KyDisplayNodeObject* parent = clip->GetParent();
    if (attached && parent != owner && owner != nullptr)
    {
        // A clip that hangs under another node is taken off there before the owner gets it.
        if (parent != nullptr)
            parent->RemoveChild(clip);
        owner->AddChild(clip, 0);
    }
    else if (!attached && parent != nullptr)
        parent->RemoveChild(clip);
}
}  // namespace

KyEnergyShieldComponent::~KyEnergyShieldComponent() = default;

KyComponentBase* KyEnergyShieldComponent::Create() { return new (std::nothrow) KyEnergyShieldComponent(); }

KyComponentBase* KyEnergyShieldComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // Only the settings are copied here. The pool and state come from modifiers, the angle
        // from SetEntity and the clips from PostInitialize, so those are not shared with the
        // source.
        const auto* from = static_cast<const KyEnergyShieldComponent*>(source);
        auto* to = static_cast<KyEnergyShieldComponent*>(copy);
        to->m_regenTime = from->m_regenTime;
        to->m_rotationSpeed = from->m_rotationSpeed;
        to->m_shieldWidth = from->m_shieldWidth;
        to->m_shieldOffset = from->m_shieldOffset;
        to->m_blockPierce = from->m_blockPierce;
        to->m_assetName = from->m_assetName;
        to->m_invincibilityAsset = from->m_invincibilityAsset;
    }
    return copy;
}

bool KyEnergyShieldComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    const std::pair<const char*, float*> floats[] = {{"regentime", &m_regenTime},
                                                     {"rotationspeed", &m_rotationSpeed},
                                                     {"shieldwidth", &m_shieldWidth},
                                                     {"shieldoffset", &m_shieldOffset}};
    // An absent child leaves its field alone, so a new component without "regentime" keeps 45.
    for (const auto& value : floats)
        if (const tinyxml2::XMLElement* child = element->FirstChildElement(value.first))
            KySerialize::FromXML(child, *value.second);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("blockpierce"))
        KySerialize::FromXML(child, m_blockPierce);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("assetname"))
        KySerialize::FromXML(child, m_assetName);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("invincibilityasset"))
        KySerialize::FromXML(child, m_invincibilityAsset);
    return true;
}

void KyEnergyShieldComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    const int32_t id = handle.GetNetworkId();
    // Spreads shields over eight starting angles, the same wherever the id is the same. The two
    // low bits pick a quarter turn and the third adds one degree: id 7 gives 3 * 90 + 1 = 271.
    m_angle = 90.0f * float(id & 3) + float((id >> 2) & 1);
}

void KyEnergyShieldComponent::PostInitialize()
{
    EsCreateClip(m_shieldClip, m_assetName.CStr());
    // The same threshold as in Tick decides whether the shield spins; the child of a still shield
    // is left alone in both places.
    if (std::fabs(m_rotationSpeed) > 1e-6f)
        if (KyMovieClipObject* clip = m_shieldClip.Get())
            clip->GetChildByName("shieldclip").GotoFrame(1, true);
    EsCreateClip(m_invincibilityClip, m_invincibilityAsset.CStr());
}

void KyEnergyShieldComponent::RemoveEntity()
{
    // The clips may hang under the entity as children, so they are taken off before the base
    // class's own removal runs.
    m_shieldClip.RemoveFromParentAndRelease();
    m_invincibilityClip.RemoveFromParentAndRelease();
    KyComponentBase::RemoveEntity();
}

bool KyEnergyShieldComponent::IsInsideArc(const Math::KyVector2& hitPoint, const Math::KyVector2& hitDirection,
                                          int32_t kind, bool fromPosition) const
{
    // Zero width means a full circle. The negated comparison also sends a NaN width this way.
    if (!(m_shieldWidth > 1e-6f))
        return true;
    Math::KyVector2 from;
    // The hit's direction is reversed so that it points back to where the hit came from and can be
    // compared with the way the shield faces.
    float dx = -hitDirection.x;
    float dy = -hitDirection.y;
    if (fromPosition || kind == 1 || kind == 2 || kind == 6)
    {
        Math::KyVector2 centre;
        // Here the direction runs from the centre of the owner's volume to the hit point. Without
        // a centre, a pure position query counts as inside, while a hit falls back to its reversed
        // direction.
        if (KyCollisionMessage::QueryVolumeShapeCenter(m_owner, centre))
        {
            dx = hitPoint.x - centre.x;
            dy = hitPoint.y - centre.y;
        }
        else if (fromPosition)
            return true;
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    // Without a direction there is no angle to test and the division below would be by zero, so
    // the hit counts as inside.
    if (!(length > 0.0f))
        return true;
    const KyEntity* owner = GetEntity();
    const float rotation = owner != nullptr ? owner->GetRotation() : 0.0f;
    // With rotation, offset and angle all 0 the shield faces -90 degrees, the vector (0, -1).
    const float facing = (rotation + m_shieldOffset - m_angle - 90.0f) * kEsPi / 180.0f;
    const float dot = (dx * std::cos(facing) + dy * std::sin(facing)) / length;
    // The width is measured to each side of the facing, so 60 covers 120 degrees in all: cos 60 is
    // 0.5, a hit from (0, -1) has dot 1 and meets it, one from (1, 0) has dot 0 and misses. Above
    // 180 the cosine rises again and the arc would shrink.
    return dot >= std::cos(m_shieldWidth * kEsPi / 180.0f);
}

void KyEnergyShieldComponent::Absorb(KyShieldDamageDataStruct& hit, bool estimate)
{
    if (m_state != kStateUp)
        return;
    const float percent = hit.armorDamagePercent;
    // At -100 percent or less the factor below would be zero or negative, so the hit passes the
    // shield unchanged.
    if (percent <= -100.0f)
        return;
    // A percentage above 255 skips the arc test and meets the shield from every side.
    if (!(percent > 255.0f) && !IsInsideArc(hit.hitPoint, hit.hitDirection, hit.sourceType, false))
        return;
    // The percentage scales what the hit costs the shield. With 100 in the pool and 40 damage, +50
    // percent drains 60 and lets nothing through; -50 percent drains 20 and lets 20 through. With
    // only 30 in the pool, +50 percent drains 30 and 10 gets through.
    const float absorbed = std::min(m_value, hit.damage * (1.0f + percent / 100.0f));
    hit.damage = std::max(hit.damage - absorbed, 0.0f);
    // An estimate has already written the remaining damage into the hit; leaving here keeps the
    // pool and the state as they were.
    if (estimate)
        return;
    m_value -= absorbed;
    KyMetricsPlayerStatsMessage::DamageShielded(m_owner, absorbed);
    if (m_value <= 0.0f)
    {
        m_rechargeTimer = m_regenTime;
        // The pool is refilled at the moment it breaks. It cannot be spent while recharging,
        // because Absorb works only in the up state, so Tick merely has to switch the state.
        m_value = m_maximum;
        m_state = kStateRecharging;
    }
}

void KyEnergyShieldComponent::ApplyModifier(float value, bool apply)
{
    if (apply)
    {
        m_maximum += value;
        // Adding a modifier refills the whole pool, not just the added part, and the state below
        // ends any running recharge.
        m_value = m_maximum;
    }
    else
    {
        m_maximum = std::max(m_maximum - value, 0.0f);
        // The value never stays above what the remaining modifiers give.
        m_value = std::min(m_value, m_maximum);
    }
    // The state follows the maximum alone: taking the last modifier away brings it to 0 and turns
    // the shield off.
    m_state = m_maximum > 0.0f ? kStateUp : kStateOff;
}

void KyEnergyShieldComponent::UpdateVisuals()
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    EsShowClip(m_shieldClip, owner, m_state == kStateUp, m_visualsShown);
    const bool invincible = KyDamageMessage::QueryInvincibility(m_owner, m_owner);
    // The allowance is a counter, so the clip shows only while it is above zero and the owner is
    // invincible.
    EsShowClip(m_invincibilityClip, owner, invincible && m_invincibilityAllowance > 0, m_visualsShown);
}

void KyEnergyShieldComponent::Tick(float dt)
{
    // Runs before the state changes below, so a shield that comes back in this tick shows its clip
    // in the next one.
    UpdateVisuals();
    if (std::fabs(m_rotationSpeed) > 1e-6f)
    {
        if (m_state == kStateUp)
        {
            m_angle = std::fmod(m_angle + m_rotationSpeed * dt, 360.0f);
            // fmod keeps the sign of its first operand. From 10 degrees at -90 per second for half
            // a second the result is -35, which becomes 325.
            if (m_angle < 0.0f)
                m_angle += 360.0f;
        }
        // Outside the up state the angle stands still, and the clip keeps the frame of the last
        // angle.
        EsShowSpin(m_shieldClip, m_angle);
    }
    if (m_state == kStateRecharging)
    {
        m_rechargeTimer -= dt;
        if (m_rechargeTimer <= 0.0f)
        {
            m_state = kStateUp;
            m_rechargeTimer = 0.0f;
        }
    }
    else
        m_rechargeTimer = 0.0f;
}

void KyEnergyShieldComponent::PreRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t)
{
    if (KyMovieClipObject* clip = m_shieldClip.Get())
        clip->SetVisible(false);
}

void KyEnergyShieldComponent::PostRenderPass(KyRenderer*, KyRenderContext*, int32_t, int32_t)
{
    // Restores the toggle's value rather than plain true, so visuals that were switched off stay
    // hidden after the pass.
    if (KyMovieClipObject* clip = m_shieldClip.Get())
        clip->SetVisible(m_visualsShown);
}

bool KyEnergyShieldComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    if (GetSerial() == 0 || m_state == kStateOff || !(m_shieldWidth > 1e-6f))
        return false;
    stream.WriteU8(static_cast<uint8_t>(GetSerial()));
    stream.WriteU8(m_state == kStateUp ? 1 : 0);
    // One 32-bit field serves two meanings, told apart by the byte before it: the value while up,
    // the remaining time while recharging.
    stream.WriteU32(std::bit_cast<uint32_t>(m_state == kStateUp ? m_value : m_rechargeTimer));
    stream.WriteU32(std::bit_cast<uint32_t>(m_angle));
    return true;
}

bool KyEnergyShieldComponent::FromSnapshot(KyInputStream& stream)
{
    // Reading starts after the serial byte that ToSnapshot writes first, so the caller must have
    // consumed that one already.
    const bool up = stream.ReadU8() == 1;
    const float valueOrTimer = std::bit_cast<float>(stream.ReadU32());
    const float angle = std::bit_cast<float>(stream.ReadU32());
    if (!std::isfinite(valueOrTimer) || !std::isfinite(angle))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyEnergyShieldComponent::FromSnapshot",
              "Dropped shield snapshot with a non-finite value");
        return false;
    }
    m_state = up ? kStateUp : kStateRecharging;
    // The field that was not sent is set to zero, so nothing stale remains from the previous
    // state.
    m_value = up ? valueOrTimer : 0.0f;
    m_rechargeTimer = up ? 0.0f : valueOrTimer;
    m_angle = angle;
    return true;
}

int32_t KyEnergyShieldComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kEsMsgBlockPierce:
    {
        const int32_t count = message.GetArgument<int32_t>();
        // The query's position arrives in the result slot as a pointer, while the argument is a
        // running count that is both read and raised.
        const Math::KyVector2* position = message.GetResult<const Math::KyVector2*>();
        if (m_blockPierce <= 0 || m_state != kStateUp || count < 0 || position == nullptr ||
            !IsInsideArc(*position, Math::KyVector2(), 0, true))
            return kMsgResultNoMatch;
        // Adds to what is already there: a count of 2 with a block of 3 goes back as 5.
        message.SetArgument(count + m_blockPierce);
        return kMsgResultHandled;
    }
    case kEsMsgApplyShield:
    case kEsMsgEstimateShield:
        // The cast lets Absorb write the reduced damage into the struct the message points at,
        // which is where the asker reads it.
        if (auto* hit = const_cast<KyShieldDamageDataStruct*>(message.GetPointerArgument<KyShieldDamageDataStruct>()))
            Absorb(*hit, message.GetId() == kEsMsgEstimateShield);
        return kMsgResultHandled;
    case kEsMsgToggleVisuals:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_visualsShown = message.GetArgument<bool>();
        return kMsgResultHandled;
    case kEsMsgStatModifier:
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr || modifier->stat != kEsStatShield)
            return kMsgResultNotHandled;
        // The message's result slot says whether the modifier is being applied or taken back.
        ApplyModifier(modifier->GetFloat(), message.GetResult<bool>());
        return kMsgResultHandled;
    }
    case kEsMsgInvincibilityGraphic:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Starts at 1, so a single refusal hides the graphic, and two refusals need two
        // permissions before it shows again.
        m_invincibilityAllowance += message.GetArgument<bool>() ? 1 : -1;
        return kMsgResultHandled;
    case kEsMsgAnimationChanged:
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Names the same ids as the cases in HandleMessage; an id added to one belongs in the other as
// well.
KY_DEFINE_HANDLED_MESSAGES(KyEnergyShieldComponent, kEsMsgBlockPierce, kEsMsgApplyShield, kEsMsgEstimateShield, kEsMsgToggleVisuals, kEsMsgStatModifier, kEsMsgInvincibilityGraphic, kEsMsgAnimationChanged)
