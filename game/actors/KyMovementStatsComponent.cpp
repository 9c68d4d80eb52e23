/*
 * Turns a character's base speeds into effective ones by applying percentage deltas that arrive as
 * messages. Bases come from defaults, XML or a cloned component; stat messages add to or subtract
 * from running sums, and the recompute methods then rebuild the effective speeds from the bases,
 * so repeated changes do not compound. A kill starts a timed bonus that the tick handler counts
 * down and reports to subscribers. Slowing is kept apart as a single factor and is not multiplied
 * into the speeds here.
 */
#include "game/actors/KyMovementStatsComponent.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"

KY_DEFINE_TYPE_RECORD(KyMovementStatsComponent, KyComponentBase::GetStaticType())

namespace KyMovementStatsLocal
{
// The hashes are compile-time constants because the switches below use them as case labels; two
// names with equal hashes in one switch would fail to compile.
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kMsgKilledEnemy = KyHash::Compute("InformKilledEnemy");
constexpr uint32_t kMsgApplySlowMove = KyHash::Compute("ApplySlowMove");
constexpr uint32_t kMsgPostKillUpdated = KyHash::Compute("postKillMoveModUpdated");
constexpr uint32_t kStatJumpHeight = KyHash::Compute("deltajumpheight");
constexpr uint32_t kStatSpeed = KyHash::Compute("deltaspeed");
constexpr uint32_t kStatAirSpeed = KyHash::Compute("deltaairspeed");
constexpr uint32_t kStatDigSpeed = KyHash::Compute("deltadigspeed");
constexpr uint32_t kStatRollSpeed = KyHash::Compute("deltarollspeed");
constexpr uint32_t kStatPostKill = KyHash::Compute("postkilldeltaspeed");
constexpr uint32_t kStatSlowResist = KyHash::Compute("deltaslowresist");
constexpr uint32_t kPostKillTime = KyHash::Compute("postkillmovespeedtime");

// Indexed by eSpeed, so names and defaults must keep the enum's order. A mode added in the middle
// of the enum without a matching entry here would shift every later speed to the wrong attribute.
constexpr const char* kSpeedNames[KyMovementStatsComponent::kSpeedCount] = {
    "runspeed",         "rollspeed",          "digspeed",           "airspeed",          "airrisingspeed",
    "jumpspeed",        "doublejumpspeed",    "digburstspeed",      "divespeedhorz",     "divespeedvert",
    "torpedospeedhorz", "flipalienspeedhorz", "flipalienspeedvert", "flipenemyspeedhorz", "flipenemyspeedvert"};
constexpr float kSpeedDefaults[KyMovementStatsComponent::kSpeedCount] = {
    3.75f, 3.75f, 2.0f, 3.75f, 3.75f, 10.0f, 10.0f, 10.0f, 3.75f, 5.0f, 3.75f, 3.75f, 10.0f, 3.75f, 10.0f};
// Indexed by eMultiplier, which has its own numbering: kMultDiveHorz is 4 while kDiveHorz is 8, so
// the two enums cannot index each other's arrays.
constexpr const char* kMultiplierNames[KyMovementStatsComponent::kMultiplierCount] = {
    "runspeedmodifiermult",          "rollspeedmodifiermult",          "digspeedmodifiermult",
    "airspeedmodifiermult",          "divehorzspeedmodifiermult",      "torpedohorzspeedmodifiermult",
    "flipalienhorzspeedmodifiermult", "flipenemyhorzspeedmodifiermult"};

// The tunable "postkillmovespeedtime": false when the design data lacks it.
bool PostKillTime(float& seconds)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr && design->FindStatModifierTunable(kPostKillTime, seconds);
}
}  // namespace KyMovementStatsLocal

using namespace KyMovementStatsLocal;

KyMovementStatsComponent::KyMovementStatsComponent(int32_t priority) : KyComponentBase(priority)
{
    // The three arrays have no initializers in the class, so they hold indeterminate values until
    // these lines fill them.
    std::copy(std::begin(kSpeedDefaults), std::end(kSpeedDefaults), m_base);
    std::copy(std::begin(kSpeedDefaults), std::end(kSpeedDefaults), m_effective);
    std::fill(std::begin(m_multipliers), std::end(m_multipliers), 1.0f);
}

KyComponentBase* KyMovementStatsComponent::Create() { return new (std::nothrow) KyMovementStatsComponent(); }

KyComponentBase* KyMovementStatsComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyMovementStatsComponent*>(base);
    const auto* from = static_cast<const KyMovementStatsComponent*>(source);
    std::copy(std::begin(from->m_base), std::end(from->m_base), copy->m_base);
    // The copy's effective speeds start from the source's bases, not from its effective values, so
    // a bonus running on the source does not leak into the copy. PostInitialize later applies the
    // copied deltas.
    std::copy(std::begin(from->m_base), std::end(from->m_base), copy->m_effective);
    std::copy(std::begin(from->m_multipliers), std::end(from->m_multipliers), copy->m_multipliers);
    copy->m_maxFallSpeed = from->m_maxFallSpeed;
    copy->m_maxUpSpeed = from->m_maxUpSpeed;
    copy->m_maxHorzSpeed = from->m_maxHorzSpeed;
    copy->m_deltaSpeed = from->m_deltaSpeed;
    copy->m_deltaAirSpeed = from->m_deltaAirSpeed;
    copy->m_deltaJumpHeight = from->m_deltaJumpHeight;
    copy->m_deltaSlowResist = from->m_deltaSlowResist;
    return copy;
}

bool KyMovementStatsComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    for (int32_t i = 0; i < kSpeedCount; ++i)
        KySerialize::FromXMLOptional(element, kSpeedNames[i], m_base[i]);
    KySerialize::FromXMLOptional(element, "maxfallspeed", m_maxFallSpeed);
    KySerialize::FromXMLOptional(element, "maxupspeed", m_maxUpSpeed);
    KySerialize::FromXMLOptional(element, "maxhorzspeed", m_maxHorzSpeed);
    std::copy(std::begin(m_base), std::end(m_base), m_effective);
    m_deltaSpeed = m_deltaAirSpeed = m_deltaDigSpeed = m_deltaRollSpeed = m_deltaJumpHeight = m_deltaSlowResist = 0.0f;
    for (int32_t i = 0; i < kMultiplierCount; ++i)
    {
        // Attributes are percentages and the stored multiplier is a fraction: 50 becomes 0.5. Zero
        // or negative values are ignored, so writing 0 does not detach a mode from the speed stats
        // but leaves its multiplier as it was.
        float percent = 0.0f;
        if (KySerialize::FromXMLOptional(element, kMultiplierNames[i], percent) && percent > 0.0f)
            m_multipliers[i] = percent / 100.0f;
    }
    return true;
}

// Must run after any change to a horizontal delta, and when the post-kill timer starts or runs
// out, since nothing else refreshes these speeds.
void KyMovementStatsComponent::RecomputeHorizontalSpeeds()
{
    const float postKill = m_postKillTimer > 0.0f ? m_postKillDeltaSpeed : 0.0f;
    // Deltas are percentage points that add up before scaling. With a speed delta of 20, an active
    // post-kill bonus of 10 and a run multiplier of 0.5, s is 0.3 and a base of 3.75 gives 3.75 *
    // 1.15 = 4.3125.
    const float s = (m_deltaSpeed + postKill) / 100.0f;
    const float a = (m_deltaSpeed + postKill + m_deltaAirSpeed) / 100.0f;
    // The floor at zero keeps a total below -100 percent from turning into a negative speed, which
    // would reverse the movement.
    auto factor = [](float f) { return std::max(0.0f, f); };
    m_effective[kRun] = m_base[kRun] * factor(1.0f + s * m_multipliers[kMultRun]);
    // Roll and dig add their own delta outside the multiplier, so it counts in full however weakly
    // the mode follows the general speed stat.
    m_effective[kRoll] = m_base[kRoll] * factor(1.0f + s * m_multipliers[kMultRoll] + m_deltaRollSpeed / 100.0f);
    m_effective[kDig] = m_base[kDig] * factor(1.0f + s * m_multipliers[kMultDig] + m_deltaDigSpeed / 100.0f);
    const float air = factor(1.0f + a * m_multipliers[kMultAir]);
    m_effective[kAir] = m_base[kAir] * air;
    m_effective[kAirRising] = m_base[kAirRising] * air;
    m_effective[kDiveHorz] = m_base[kDiveHorz] * factor(1.0f + a * m_multipliers[kMultDiveHorz]);
    m_effective[kTorpedoHorz] = m_base[kTorpedoHorz] * factor(1.0f + a * m_multipliers[kMultTorpedoHorz]);
    m_effective[kFlipAlienHorz] = m_base[kFlipAlienHorz] * factor(1.0f + a * m_multipliers[kMultFlipAlienHorz]);
    m_effective[kFlipEnemyHorz] = m_base[kFlipEnemyHorz] * factor(1.0f + a * m_multipliers[kMultFlipEnemyHorz]);
}

void KyMovementStatsComponent::RecomputeVerticalSpeeds()
{
    for (eSpeed mode : {kJump, kDigBurst, kDiveVert, kFlipAlienVert, kFlipEnemyVert})
        m_effective[mode] = m_base[mode];
    const float k = std::max(0.0f, 1.0f + m_deltaJumpHeight / 100.0f);
    // Launch speed grows with the square root of the height reached, hence the root. A delta of 44
    // gives k = 1.44 and j = sqrt(1.4625), about 1.209. The test for exactly 1 skips the extra
    // 1.015625, so an unmodified double jump keeps its base speed.
    const float j = k == 1.0f ? 1.0f : std::sqrt(k * 1.015625f);
    m_effective[kDoubleJump] = m_base[kDoubleJump] * j;
}

void KyMovementStatsComponent::ApplySlowMove(float s)
{
    if (s <= 0.0f)
    {
        m_slowFactor = -1.0f;
        return;
    }
    const float r = std::clamp(m_deltaSlowResist / 100.0f, 0.0f, 1.0f);
    // Resist gives back a share of the speed lost: s = 0.5 with a resist of 40 gives 0.5 + 0.4 *
    // 0.5 = 0.7. Resist is read only here, so a later change to it does not alter a slow already
    // applied.
    m_slowFactor = std::clamp(s + r * std::clamp(1.0f - s, 0.0f, 1.0f), 0.0f, 1.0f);
}

void KyMovementStatsComponent::SendPostKillUpdate(float fraction, bool active) const
{
    KyEntity* owner = GetEntity();
    const KyPlayerControlComponent* control = owner != nullptr ? owner->GetComponent<KyPlayerControlComponent>() : nullptr;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (control == nullptr || control->GetPlayerIndex() == -1 || entities == nullptr)
        return;
    // The data lives on this stack frame, so the pointer in the message is valid only until this
    // method returns.
    KyConditionalStateModifierUpdateData data{fraction, control->GetPlayerIndex(), active};
    KyEntityMessage message(kMsgPostKillUpdated);
    message.SetArgument<KyConditionalStateModifierUpdateData*>(&data);
    entities->SendMsgToSubscribers(message);
}

int32_t KyMovementStatsComponent::HandleApplyStatModifier(KyEntityMessage& message)
{
    const auto* modifier = message.GetPointerArgument<KyStatModifier>();
    if (modifier == nullptr)
        return kMsgResultNoMatch;
    // The message's bool result is an input here: true applies the modifier, false takes it back
    // by subtracting the same amount.
    const float value = message.GetResult<bool>() ? modifier->GetFloat() : -modifier->GetFloat();
    switch (modifier->stat)
    {
    case kStatJumpHeight:
        m_deltaJumpHeight += value;
        RecomputeVerticalSpeeds();
        break;
    case kStatSpeed:
        m_deltaSpeed += value;
        RecomputeHorizontalSpeeds();
        break;
    case kStatAirSpeed:
        m_deltaAirSpeed += value;
        RecomputeHorizontalSpeeds();
        break;
    case kStatDigSpeed:
        m_deltaDigSpeed += value;
        RecomputeHorizontalSpeeds();
        break;
    case kStatRollSpeed:
        m_deltaRollSpeed += value;
        RecomputeHorizontalSpeeds();
        break;
    case kStatPostKill:
        m_postKillDeltaSpeed += value;
        RecomputeHorizontalSpeeds();
        // Adding and removing float modifiers can leave a tiny remainder, so a sum within 0.000001
        // of zero is reported as inactive.
        SendPostKillUpdate(0.0f, std::fabs(m_postKillDeltaSpeed) > 0.000001f);
        break;
    case kStatSlowResist:
        m_deltaSlowResist += value;
        break;
    default:
        return kMsgResultNoMatch;
    }
    return kMsgResultHandled;
}

int32_t KyMovementStatsComponent::HandleKilledEnemy()
{
    if (m_postKillDeltaSpeed == 0.0f)
        return kMsgResultNoMatch;
    float time = 0.0f;
    if (!PostKillTime(time))
        return kMsgResultNotHandled;
    if (time <= 0.0f)
        return kMsgResultNoMatch;
    // Another kill restarts the full time instead of adding to it. The timer has to be set before
    // the recompute, which counts the bonus only while the timer is above zero.
    m_postKillTimer = time;
    SendPostKillUpdate(1.0f, true);
    RecomputeHorizontalSpeeds();
    return kMsgResultHandled;
}

void KyMovementStatsComponent::HandlePostTick(float dt)
{
    if (m_postKillTimer <= 0.0f)
        return;
    m_postKillTimer -= dt;
    // The bonus does not fade: speeds keep the whole bonus until the timer runs out and need a
    // recompute only then.
    if (m_postKillTimer <= 0.0f)
        RecomputeHorizontalSpeeds();
    float time = 0.0f;
    // With a time of 4 s and 1 s left the fraction is 0.25. The last tick can take the timer below
    // zero, so the fraction is clamped to 0.
    if (PostKillTime(time) && time > 0.0f)
        SendPostKillUpdate(std::max(0.0f, m_postKillTimer / time), true);
}

int32_t KyMovementStatsComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMsgPostTick:
        // A tick whose bool result is set is skipped, and the bonus time stands still for it.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        HandlePostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case kMsgApplyStatModifier:
        return HandleApplyStatModifier(message);
    case kMsgKilledEnemy:
        return HandleKilledEnemy();
    case kMsgApplySlowMove:
        ApplySlowMove(message.GetArgument<float>());
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}

KY_DEFINE_HANDLED_MESSAGES(KyMovementStatsComponent, kMsgPostTick, kMsgApplyStatModifier, kMsgKilledEnemy, kMsgApplySlowMove)

void KyMovementStatsComponent::PostInitialize()
{
    // The deltas may already be nonzero after a clone, so both sets are rebuilt before the first
    // tick. The tick subscription drives the post-kill countdown and is undone in RemoveEntity.
    RecomputeHorizontalSpeeds();
    RecomputeVerticalSpeeds();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kMsgPostTick);
}

void KyMovementStatsComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kMsgPostTick);
    KyComponentBase::RemoveEntity();
}
