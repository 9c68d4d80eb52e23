/*
 * Drives a wasp boss on top of a state stack. Requests only fill one pending slot, which
 * ApplyPendingRequest later turns into a state change. Tick measures the ground, steers the hover
 * and leans the body. The PostTick message then finishes turns, runs the top state's late step,
 * sweeps the propellers and moves the blade. The blade code reads its progress from the movie
 * clip's own labels and frames, so a change of body animation has to be followed by
 * RestoreBladeAnimation. World y grows downwards here, so a smaller y is higher.
 */
#include "game/actors/bosses/KyWaspStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyFbiShieldComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyWaspStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"

KY_DEFINE_TYPE_RECORD(KyWaspStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace WaspMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t EnableAsCameraTarget = KyHash::Compute("EnableAsCameraTarget");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t IsInDesperation = KyHash::Compute("BossCommon.IsInDesperationMode");
constexpr uint32_t PlayDesperationSound = KyHash::Compute("BossCommon.PlayDesperationModeSound");
constexpr uint32_t ActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
}  // namespace WaspMsg

constexpr float kWaspPi = 3.14159265f;
constexpr float kWaspGlowFrameTime = 0.033333335f;

// The blade's labels by blade state.
constexpr const char* kBladeLabels[] = {"idle", "glow", "retract", "extend"};

}  // namespace

// --- life ----------------------------------------------------------------------------------

KyWaspStateMachineComponent::KyWaspStateMachineComponent() = default;

KyWaspStateMachineComponent::~KyWaspStateMachineComponent() = default;

KyComponentBase* KyWaspStateMachineComponent::Create() { return CreateBody<KyWaspStateMachineComponent>(); }

KyComponentBase* KyWaspStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyWaspStateMachineComponent>(source);
}

bool KyWaspStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the settings as they were. With an element
    // present, a failure in the base class makes the whole read fail.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    const std::pair<const char*, float*> floats[] = {
        {"idlespeed", &s.idleSpeed},
        {"chasespeed", &s.chaseSpeed},
        {"idlehovergrounddist", &s.idleHoverGroundDist},
        {"idleareax", &s.idleAreaX},
        {"idleareay", &s.idleAreaY},
        {"bouncemaxheight", &s.bounceMaxHeight},
        {"bouncehorizontalspeed", &s.bounceHorizontalSpeed},
        {"bouncehorizontalchasespeed", &s.bounceHorizontalChaseSpeed},
        {"initialbouncepositiontime", &s.initialBouncePositionTime},
        {"timetoreachbounceapexfrombottom", &s.timeToReachBounceApexFromBottom},
        {"timetohitgroundonbounce", &s.timeToHitGroundOnBounce},
        {"bouncebladedamageamount", &s.bounceBladeDamageAmount},
        {"lowguntime", &s.lowGunTime},
        {"machineguntime", &s.machineGunTime},
        {"missileguntime", &s.missileGunTime},
        {"initialdashoffscreenspeed", &s.initialDashOffscreenSpeed},
        {"dashAccelerationMultiplier", &s.dashAccelerationMultiplier},
        {"maindashheight", &s.mainDashHeight},
        {"returndashheight", &s.returnDashHeight},
        {"maindashspeed", &s.mainDashSpeed},
        {"returndashspeed", &s.returnDashSpeed},
        {"bouncehangtime", &s.bounceHangTime},
        {"bouncetumbleforce", &s.bounceTumbleForce},
    };
    for (const auto& [name, out] : floats)
        KyStateMachineUtils::ReadXmlFloat(element, name, *out);
    KyStateMachineUtils::ReadXmlName(element, "bouncegroundeffect", s.bounceGroundEffect);
    // The whole-number settings pass through a float range that starts from their current values,
    // because the range reader works on floats.
    KyRandomRange bounces{float(s.bouncesPerAttackBase), float(s.bouncesPerAttackSpread)};
    KyStateMachineUtils::ReadXmlRange(element, "bouncesperattack", bounces);
    // One non-finite number discards both values. The clamps come before the casts because
    // converting a float outside the integer's range is undefined. The casts drop the fraction, so
    // a base of 3.7 becomes 3, and the spread cannot go below zero.
    if (std::isfinite(bounces.m_base) && std::isfinite(bounces.m_spread))
    {
        s.bouncesPerAttackBase = int32_t(std::clamp(bounces.m_base, -1000.0f, 1000.0f));
        s.bouncesPerAttackSpread = int32_t(std::clamp(bounces.m_spread, 0.0f, 1000.0f));
    }
    KyStateMachineUtils::ReadXmlRange(element, "bouncexrandvariance", s.bounceXRandVariance);
    if (const tinyxml2::XMLElement* weights = element->FirstChildElement("miniwaspattackweights"))
    {
        s.miniWaspStandard.FromXML(weights->FirstChildElement("standardattacks"));
        // Without its own desperation table the boss uses the standard weights in both modes. If
        // the enclosing element is absent, neither table is touched.
        if (const tinyxml2::XMLElement* desperation = weights->FirstChildElement("desperationattacks"))
            s.miniWaspDesperation.FromXML(desperation);
        else
            s.miniWaspDesperation = s.miniWaspStandard;
    }
    return true;
}

void KyWaspStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    // The seed depends only on the network id, so the same id begins the same random sequence
    // while wasps with different ids get different seeds.
    if (const KyEntity* entity = GetEntity())
        m_random = KyRandomStream(KyHash::Compute("wasp") ^ uint32_t(entity->GetNetworkId()), 0);
    // The states are added only if "spawn" is not there yet, so a second call does not register
    // them twice. This has to precede the change to "spawn" below.
    if (m_states->FindState("spawn") == nullptr)
        KyWaspStates::AddStates(*this, *m_states);
    m_states->ChangeState("spawn", 0.0f, true);
    SetCameraTarget(true, 0.5f);
    m_bladeGlowWanted = false;
    ResetTilt();
    // Starting from the real position keeps the first tick from reading the distance from a stale
    // point as movement and throwing the boss into a lean.
    m_lastPosition = GetPosition();
    m_movedThisTick = false;
    static constexpr const char* kPropellers[2] = {"propeller1", "propeller2"};
    // Records where the propellers are now, as the starting points of the first sweeps. One whose
    // clip is not found stays unseen, and UpdatePropellers picks it up when it appears.
    for (int32_t i = 0; i < 2; ++i)
        m_propellerSeen[i] = ChildWorldPosition(kPropellers[i], m_propeller[i]);
}

// Undoes the camera target and the PostTick subscription that PostInitialize set up.
void KyWaspStateMachineComponent::RemoveEntity()
{
    SetCameraTarget(false, 0.5f);
    SubscribePostTick(false);
}

void KyWaspStateMachineComponent::SetCameraTarget(bool enable, float weight)
{
    // Four units above the boss, dropping off from 20 to 30 units.
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, -4.0f, weight, 20.0f, 30.0f, 1, 1, 1.0f}, enable);
}

// --- the frame -----------------------------------------------------------------------------

void KyWaspStateMachineComponent::Tick(float dt)
{
    m_frameTime = dt;
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector2 p = GetPosition();
    KyRayCastRequest ray;
    // Looks 64 units straight down. With the boss at y 10 and a hit at fraction 0.25, the ground
    // is at 10 + 16 = 26. Without a hit the last known height stays in use.
    if (ray.Cast(1, 0, p, Math::KyVector2(p.x, p.y + 64.0f)))
        m_groundHeight = p.y + ray.m_bestFraction * 64.0f;
    if (m_hoverMovement)
        UpdateHoverMovement(dt);
    const Math::KyVector2 q = GetPosition();
    // The flag is set by UpdateHoverMovement and used up here, so a tick without hover steering
    // takes the spring branch instead.
    if (m_movedThisTick)
    {
        m_movedThisTick = false;
        m_tilt.x += q.x - m_lastPosition.x;
        // The displacement since the last tick tips the vector and the extra -1 pulls it back
        // upright. From (0, -1), a move of 0.5 to the right gives (0.5, -2), a lean of about 14
        // degrees.
        m_tilt.y += q.y - m_lastPosition.y - 1.0f;
    }
    else
    {
        // A spring draws the tilt back to upright, (0, -1). The velocity is updated before the
        // tilt, so the same step already uses the new speed.
        m_tiltVelocity.x += (0.0f - m_tilt.x) * 15.0f * dt;
        m_tiltVelocity.y += (-1.0f - m_tilt.y) * 15.0f * dt;
        m_tilt.x += m_tiltVelocity.x * dt;
        m_tilt.y += m_tiltVelocity.y * dt;
    }
    // Stored before the base class ticks, so a move made by a state during that tick still counts
    // as displacement in the next one.
    m_lastPosition = q;
    KyEnemyStateMachineComponent::Tick(dt);
    // Keeps the tilt at unit length so that the lean does not build up from tick to tick. A zero
    // vector has no direction and is left alone.
    if (m_tilt.LengthSquared() > 0.0f)
        m_tilt.Normalize();
    ApplyTiltRotation();
}

int32_t KyWaspStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == WaspMsg::PostTick)
    {
        // A PostTick whose result is already true is skipped entirely, as is one that arrives
        // without an entity.
        if (GetEntity() == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        const float dt = message.GetArgument<float>();
        // After every component's tick, so the AI has replayed the host's commands first.
        m_remoteDeath.Tick(*this, *m_states);
        // Runs before the top state's late step, so that step already sees the new facing when a
        // turn ends in this frame.
        FinishTurn();
        if (auto* top = TopStateAs<StateBase>())
            top->PostTick(dt);
        UpdatePropellers();
        UpdateBlade(dt);
        // Asks each frame until the first yes and then stops asking, so the sound is requested
        // once and the blade is ordered out at that moment. The result is preset to false, so a
        // query nobody answers reads as no.
        if (!m_lastDesperation)
        {
            KyEntityMessage query(WaspMsg::IsInDesperation);
            query.SetResult(false);
            SendMsgToEntity(query);
            const bool desperate = query.GetResult<bool>();
            if (desperate)
            {
                KyEntityMessage sound(WaspMsg::PlayDesperationSound);
                SendMsgToEntity(sound);
                m_bladeOut = true;
            }
            m_lastDesperation = desperate;
        }
        return kMsgResultNotHandled;
    }
    if (id == WaspMsg::Trigger)
    {
        // Only the moment of entering a trigger reaches the top state. Other trigger flags are
        // left unhandled.
        if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered)
            return kMsgResultNotHandled;
        auto* top = TopStateAs<StateBase>();
        return top != nullptr && top->OnTrigger(KyTriggerMessage::GetOtherHandle(message)) ? kMsgResultHandled
                                                                                              : kMsgResultNotHandled;
    }
    if (id == WaspMsg::InformDeath)
    {
        // The arrival is only passed on here together with this machine's authority. The same
        // object is ticked at the start of each processed PostTick.
        m_remoteDeath.Arrive(*this, *m_states, IsAuthority());
        return kMsgResultHandled;
    }
    if (id == WaspMsg::QueryCarryingEntity)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == WaspMsg::SetSpawnInfo)
    {
        KyEntity* entity = GetEntity();
        if (entity == nullptr)
            return kMsgResultNotHandled;
        KyBounds2D view;
        // Picks the facing from the side of the view the boss appears on. In a view from 0 to 40
        // the middle is 20, so a boss at x 10 gets direction 2 and one at x 30 gets 1. Without a
        // valid view the facing stays as it is.
        if (KyGameEntityUtils::GetActiveCameraView(view) && view.m_valid)
            KyGameEntityUtils::SetEntityFacingDirection(
                entity, entity->GetPosition().x < 0.5f * (view.m_left + view.m_right) ? 2 : 1);
        return kMsgResultHandled;
    }
    if (id == WaspMsg::EnableAsCameraTarget)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The result slot carries the weight into this message, while the argument carries on or
        // off. A non-finite weight is replaced by 0.5, the value used at spawn.
        const float weight = message.GetResult<float>();
        SetCameraTarget(message.GetArgument<bool>(), std::isfinite(weight) ? weight : 0.5f);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyWaspStateMachineComponent, WaspMsg::PostTick, WaspMsg::Trigger, WaspMsg::InformDeath,
                           WaspMsg::QueryCarryingEntity, WaspMsg::SetSpawnInfo, WaspMsg::EnableAsCameraTarget)

// --- requests ------------------------------------------------------------------------------

void KyWaspStateMachineComponent::Request_(uint32_t request, const char* state)
{
    // A request for the state already on top is dropped and whatever was pending stays. Otherwise
    // the newest request replaces the older one, as there is no queue.
    if (!m_states->IsTopState(state))
        m_pendingRequest = request;
}

void KyWaspStateMachineComponent::RequestBounceAttack(const KyWaspBounceAttackData& data)
{
    // Returning early also protects m_bounce, so the plan of a running bounce attack is not
    // swapped under it.
    if (m_states->IsTopState("bounceattack"))
        return;
    m_pendingRequest = kRequestBounce;
    m_bounce = data;
}

void KyWaspStateMachineComponent::RequestDashAttack(bool towardPositiveX)
{
    if (m_states->IsTopState("dashattack"))
        return;
    m_pendingRequest = kRequestDash;
    // The side is kept apart from the request until ApplyPendingRequest hands it to PrepareEntry
    // and clears it.
    m_dashSide = towardPositiveX ? 1 : 0;
}

// The index follows the order of KyWaspAiComponent::kGenericAttacks, so the two tables must change
// together. Indices 1 and 2 share one state and differ only in the request, which is how
// PrepareEntry can tell them apart.
void KyWaspStateMachineComponent::DetermineAttackRequestFromName(uint32_t index)
{
    static constexpr struct
    {
        const char* state;
        uint32_t request;
    } kAttacks[6] = {{"lowgunattack", kRequestLowGun},      {"machinegunattack", kRequestMachineGun},
                     {"machinegunattack", kRequestMachineGun2}, {"missilegunattack", kRequestMissileGun},
                     {"spinattack", kRequestSpin},          {"spawnminiwasps", kRequestSpawnMiniWasps}};
    if (index >= 6)
    {
        KyLog(kLogError, g_logChannelDefault, "KyWaspStateMachineComponent::DetermineAttackRequestFromName",
              "Unhandled Wasp Attack Request %d", int32_t(index));
        m_pendingRequest = kRequestNone;
        return;
    }
    // Unlike Request_, naming the attack that is already on top clears the pending slot instead of
    // leaving it alone.
    m_pendingRequest = m_states->IsTopState(kAttacks[index].state) ? uint32_t(kRequestNone) : kAttacks[index].request;
}

void KyWaspStateMachineComponent::RequestBossRetreat() { Request_(kRequestBossRetreat, "bossretreat"); }

// Only stores the values. The hover steering and the bounce plan read them later, so they work
// with the last target handed over.
void KyWaspStateMachineComponent::SetTargetInfo(const Math::KyVector2& position, const Math::KyVector2& velocity,
                                                bool targetIsLeft)
{
    m_targetPosition = position;
    m_targetVelocity = velocity;
    m_targetIsLeft = targetIsLeft;
}

int16_t KyWaspStateMachineComponent::PackSyncHeight(float height)
{
    // Infinity and NaN cannot be clamped into a meaningful height, so they are sent as the fixed
    // limit value.
    if (!std::isfinite(height))
        return int16_t(kNoSyncLimit * kSyncScale);
    const float scaled = std::trunc(height * kSyncScale);
    // The clamp keeps the cast within 16 bits, so a height too large for the format saturates
    // instead of wrapping round.
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

void KyWaspStateMachineComponent::SetSyncState(uint8_t value, bool flag, float height)
{
    m_sync.value = value;
    m_sync.flag = flag;
    // Packing and unpacking at once stores the height with the precision of the 16-bit form, so
    // both ends can hold the same number. No listener is told from here.
    m_sync.height = UnpackSyncHeight(PackSyncHeight(height));
}

void KyWaspStateMachineComponent::AddSyncListener(KyWaspAiComponent* listener, SyncListener callback)
{
    // A listener has at most one entry, so adding it again only replaces its callback and it is
    // not called twice for one change.
    for (auto& [known, knownCallback] : m_listeners)
        if (known == listener)
        {
            knownCallback = callback;
            return;
        }
    m_listeners.emplace_back(listener, callback);
}

// The list holds plain pointers and SetDashSyncState calls through them, so a listener must be
// removed before it is destroyed. An unknown listener is ignored.
void KyWaspStateMachineComponent::RemoveSyncListener(KyWaspAiComponent* listener)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
        if (it->first == listener)
        {
            // Erasing invalidates the iterator, so the function returns at once instead of
            // continuing the loop.
            m_listeners.erase(it);
            return;
        }
}

void KyWaspStateMachineComponent::SetDashSyncState(bool towardPositiveX, float height)
{
    // Without authority over the boss the call changes nothing and tells nobody, which leaves the
    // sync state to SetSyncState there.
    if (!IsAuthority())
        return;
    m_sync.value = uint8_t(towardPositiveX ? 2 : 1);
    m_sync.height = UnpackSyncHeight(PackSyncHeight(height));
    // Listeners get the height as passed in, not the rounded one stored above. A callback must not
    // add or remove listeners, because the loop is walking that same list.
    for (const auto& [listener, callback] : m_listeners)
        if (callback != nullptr)
            callback(listener, m_sync.value, height);
}

KyWaspBounceAttackData KyWaspStateMachineComponent::BuildBounceAttackData()
{
    KyWaspBounceAttackData data;
    const Math::KyVector2 p = GetPosition();
    data.startX = p.x;
    // The attack starts at the top of the bounce. With the ground at 20 and a maximum height of
    // 12, that is y 8.
    data.startY = m_groundHeight - m_settings.bounceMaxHeight;
    const float dx = m_targetPosition.x - p.x;
    // The target's side decides the direction only when it is more than 2 units away, so a target
    // almost straight below does not make the choice flicker.
    if (std::fabs(dx) > 2.0f)
        data.goesLeft = dx < 0.0f;
    else
        data.goesLeft = m_turning == 1 && GetScaleX() < 0.0f;
    const int32_t spread = m_settings.bouncesPerAttackSpread;
    // Gives 0 up to and including the spread. A spread of zero or less yields 0 without drawing a
    // random number, which also keeps the modulo away from zero.
    const int32_t r = spread + 1 < 2 ? 0 : int32_t(m_random.Next() % uint32_t(spread + 1));
    // Clamped so that the attack's event carries every hop (one byte of count,
    // two bytes a hop in a 255-byte payload).
    const int32_t n = std::min(m_settings.bouncesPerAttackBase + r - 1, kMaxBounceOffsets);
    const KyRandomRange& variance = m_settings.bounceXRandVariance;
    // There is one offset fewer than the bounces rolled: base 3 and spread 2 give 2 to 4 offsets.
    // A count of zero or less leaves the list empty.
    for (int32_t i = 0; i < n; ++i)
    {
        float offset = variance.m_base;
        if (variance.m_spread > 0.0f)
            offset += m_random.NextUnit() * variance.m_spread;
        // Rounds the offset to the 1/256 steps of a 16-bit value, so the plan used here equals the
        // one that is sent. An offset of 1.3 becomes 332 / 256 = 1.296875.
        const float scaled = std::clamp(std::trunc(offset * 256.0f), -32768.0f, 32767.0f);
        data.xOffsets.push_back(scaled / 256.0f);
    }
    return data;
}

// --- for the states ------------------------------------------------------------------------

void KyWaspStateMachineComponent::SetHoverMovement(bool on)
{
    // The path restarts from its centre only when hovering goes from off to on. Repeating the call
    // while it is on does not make the aim point jump.
    if (on && !m_hoverMovement)
        m_hoverPhase = 0.0f;
    m_hoverMovement = on;
}

// Sets only the wish, and UpdateBlade plays the movement. Without force the present desperation
// answer overwrites the wish, so this can also order the blade back in.
void KyWaspStateMachineComponent::UpdateBladeOut(bool force)
{
    if (force)
    {
        m_bladeOut = true;
        return;
    }
    KyEntityMessage query(WaspMsg::IsInDesperation);
    query.SetResult(false);
    SendMsgToEntity(query);
    m_bladeOut = query.GetResult<bool>();
}

void KyWaspStateMachineComponent::ResetTilt()
{
    m_tilt = Math::KyVector2(0.0f, -1.0f);
    m_tiltVelocity = Math::KyVector2(0.0f, 0.0f);
}

void KyWaspStateMachineComponent::ApplyTiltRotation()
{
    float x = m_tilt.x;
    // A negative scale mirrors the clip, so the lean is mirrored too in order to look right on
    // screen.
    if (GetScaleX() < 0.0f)
        x = -x;
    // Upright is (0, -1), which atan2 reports as -90 degrees, hence the added 90. A tilt of (1,
    // -1) gives 45 degrees and is cut to 40.
    const float angle = std::clamp(std::atan2(m_tilt.y, x) * 180.0f / kWaspPi + 90.0f, -40.0f, 40.0f);
    KyMovieClipRef clip;
    if (KyGameEntityUtils::GetEntityMovieClip(clip, m_owner))
        clip.SetRotation(angle);
}

// Side 1 means a negative x scale and side 2 a positive one. A request during a turn, or for the
// side already faced, does nothing.
void KyWaspStateMachineComponent::RequestTurn(uint8_t side)
{
    if (m_turning != 0)
        return;
    const uint8_t facing = GetScaleX() > 0.0f ? 2 : 1;
    if (facing == side)
        return;
    m_turning = side;
    PlayAnim("turn");
    // The new body animation can reset the blade's clip, so the blade is put back to where it was.
    RestoreBladeAnimation();
}

void KyWaspStateMachineComponent::FinishTurn()
{
    if (m_turning == 0)
        return;
    if (IsAnimAtEnd())
    {
        // The scale flips only after the turn animation has ended. Using the absolute value keeps
        // the size, so a scale of 1.5 becomes -1.5 for side 1.
        const float sx = std::fabs(GetScaleX());
        SetScaleX(m_turning == 1 ? -sx : sx);
        m_turning = 0;
        // A turn can end in the middle of a dash, which then needs its own animation back rather
        // than the idle one.
        PlayAnim(m_states->IsTopState("dashattack") ? "dash" : "idle");
        // Has to follow SetScaleX, because the rotation depends on the sign of the scale.
        ApplyTiltRotation();
    }
    RestoreBladeAnimation();
}

void KyWaspStateMachineComponent::RequestDespawnDueToDeath()
{
    KyEntityMessage message(WaspMsg::DespawnDueToDeath);
    SendMsgToEntity(message);
}

float KyWaspStateMachineComponent::GetAngrySpeedMultiplier() const
{
    if (GetEntity() == nullptr)
        return 1.0f;
    KyEntityMessage message(WaspMsg::AngrySpeed);
    // The argument goes out as 1 and is read back after sending, so without an answer the speed is
    // unchanged. A non-finite answer also counts as 1.
    message.SetArgument(1.0f);
    const_cast<KyWaspStateMachineComponent*>(this)->SendMsgToEntity(message);
    const float value = message.GetArgument<float>();
    return std::isfinite(value) ? value : 1.0f;
}

void KyWaspStateMachineComponent::ApplyPendingRequest()
{
    // Indexed by the request value, so the order must match the request constants.
    static constexpr const char* kRequestStates[] = {"idle",           "bounceattack", "lowgunattack",
                                                     "machinegunattack", "machinegunattack", "missilegunattack",
                                                     "dashattack",     "spinattack",   "spawnminiwasps",
                                                     "bossretreat"};
    const uint32_t request = m_pendingRequest <= kRequestBossRetreat ? m_pendingRequest : kRequestNone;
    // Cleared before the state change, so a request made while the new state is being entered is
    // kept for the next call.
    m_pendingRequest = kRequestNone;
    const char* name = kRequestStates[request];
    // Prepares the target state before it is entered. It also runs when that state is already on
    // top and no change follows.
    KyWaspStates::PrepareEntry(*this, *m_states, request, m_dashSide != 0);
    m_dashSide = 0;
    if (!m_states->IsTopState(name))
        m_states->ChangeState(name, 0.0f, true);
}

void KyWaspStateMachineComponent::PlayAnim(const char* label)
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, false);
}

bool KyWaspStateMachineComponent::IsAnimAtEnd() const
{
    // A boss without a clip counts as finished, otherwise FinishTurn would wait forever for an
    // animation that cannot end.
    return KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr ||
           KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
}

Math::KyVector2 KyWaspStateMachineComponent::GetPosition() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                             : Math::KyVector2(0.0f, 0.0f);
}

float KyWaspStateMachineComponent::GetScaleX() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetScale().x : 1.0f;
}

void KyWaspStateMachineComponent::SetScaleX(float x)
{
    if (KyEntity* entity = GetEntity())
        entity->SetScaleX(x);
}

void KyWaspStateMachineComponent::Teleport(const Math::KyVector2& at)
{
    // A non-finite position is ignored, since it would spread into the ground, tilt and steering
    // calculations.
    if (KyEntity* entity = GetEntity(); entity != nullptr && std::isfinite(at.x) && std::isfinite(at.y))
        entity->Teleport(at, false);
}

void KyWaspStateMachineComponent::SetMoveVelocity(const Math::KyVector2& velocity)
{
    if (KyComponentCollision* collision = GetCollision())
        collision->SetMoveVelocity(velocity);
}

Math::KyVector2 KyWaspStateMachineComponent::GetMoveVelocity() const
{
    const KyComponentCollision* collision = GetCollision();
    return collision != nullptr ? Math::KyVector2(collision->GetMoveSpeed(), collision->GetVerticalSpeed())
                                : Math::KyVector2(0.0f, 0.0f);
}

bool KyWaspStateMachineComponent::IsAuthority() const
{
    const KyEntity* entity = GetEntity();
    // Any state other than remote counts as authority, while a component without an entity has
    // none.
    return entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote;
}

// On false the output is left untouched, so callers have to check the result before using it.
bool KyWaspStateMachineComponent::ChildWorldPosition(const char* name, Math::KyVector2& out) const
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    if (clip == nullptr)
        return false;
    KyMovieClipRef child = clip->FindDescendantByName(name);
    if (!child.IsValid())
        return false;
    Math::KyVector3 world;
    child.GetWorldPosition(world);
    out = Math::KyVector2(world.x, world.y);
    return true;
}

// --- hover ---------------------------------------------------------------------------------

void KyWaspStateMachineComponent::UpdateHoverMovement(float dt)
{
    // Leaves before setting the moved flag, so Tick lets the tilt spring back when there is no
    // collision to steer.
    if (GetCollision() == nullptr)
        return;
    m_movedThisTick = true;
    const Math::KyVector2 p = GetPosition();
    // Hovers 5 units to the target's positive-x side when the target is on the left, so the boss
    // keeps to its own side instead of sitting on top of it.
    const float side = m_targetIsLeft ? 5.0f : -5.0f;
    const float s = GetMoveVelocity().x < 0.0f ? -2.25f : 2.25f;
    float ground = m_groundHeight;
    KyRayCastRequest ray;
    // Probes 2.25 units ahead in the direction of travel. Starting 4 units higher lets it find a
    // rising step, and the length of 68 reaches the same depth as the ray in Tick.
    if (ray.Cast(1, 0, Math::KyVector2(p.x + s, p.y - 4.0f), Math::KyVector2(p.x + s, p.y - 4.0f + 68.0f)))
    {
        const float h = (p.y - 4.0f) + ray.m_bestFraction * 68.0f;
        // Only ground at least as high as that below the boss counts, so it climbs early for a
        // step but does not sink before an edge.
        if (h <= m_groundHeight)
            ground = h;
    }
    // Takes the higher of the target's height and the hover height. With ground at 20, a hover
    // distance of 6 and a target at y 18, the result is 14.
    const float y0 = std::min(m_targetPosition.y, ground - m_settings.idleHoverGroundDist);
    const float angry = GetAngrySpeedMultiplier();
    m_hoverPhase += angry * dt * m_settings.idleSpeed;
    // Traces a lying figure eight, since 2 sin cos equals the sine of twice the phase: one swing
    // sideways for two up and down. The reach is idleAreaX and idleAreaY to either side.
    const Math::KyVector2 point(m_targetPosition.x + side + m_settings.idleAreaX * std::sin(m_hoverPhase),
                                y0 + 2.0f * m_settings.idleAreaY * std::sin(m_hoverPhase) * std::cos(m_hoverPhase));
    Math::KyVector2 d(point.x - p.x, point.y - p.y);
    // The squared distance 49 means 7 units. Farther away the boss uses its chase speed, nearer
    // its idle speed.
    const float speed = angry * (d.LengthSquared() > 49.0f ? m_settings.chaseSpeed : m_settings.idleSpeed);
    // The offset itself serves as the velocity, so the boss slows down as it closes in. At speed 2
    // the cap is 6: an offset of 10 moves at 6 and one of 4 at 4.
    d.ClampLength(3.0f * speed);
    // Measured before the decay, so a knock that has become too small is still added once more and
    // then set to zero.
    const float k = m_knockVelocity.LengthSquared();
    if (k > 0.0f)
    {
        m_knockVelocity.x *= 0.97f;
        m_knockVelocity.y *= 0.97f;
        d.x += m_knockVelocity.x;
        d.y += m_knockVelocity.y;
        if (k < 0.1f)
            m_knockVelocity = Math::KyVector2(0.0f, 0.0f);
    }
    SetMoveVelocity(d);
}

// --- propellers and blade ------------------------------------------------------------------

void KyWaspStateMachineComponent::UpdatePropellers()
{
    static constexpr const char* kPropellers[2] = {"propeller1", "propeller2"};
    for (int32_t i = 0; i < 2; ++i)
    {
        Math::KyVector2 c;
        if (!ChildWorldPosition(kPropellers[i], c))
            continue;
        // On first sight the sweep starts and ends at the same point, so it does not cut across
        // the arena from an unset position.
        if (!m_propellerSeen[i])
            m_propeller[i] = c;
        m_propellerSeen[i] = true;
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, "wasp_propeller_melee", c, m_propeller[i], 0.0f, false,
                                                 0.75f);
        m_propeller[i] = c;
    }
}

namespace
{
KyMovieClipRef WaspChild(const KyEntityHandle& owner, const char* name)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    return clip != nullptr ? clip->FindDescendantByName(name) : KyMovieClipRef();
}

bool WaspClipAtEnd(const KyMovieClipRef& clip) { return clip.GetCurrentFrame() >= clip.GetTotalFrames(); }
}  // namespace

bool KyWaspStateMachineComponent::SetBladeState(const char* label)
{
    KyMovieClipRef blade = WaspChild(m_owner, "blade");
    if (!blade.IsValid() || !blade.GotoLabel(label, false))
        return false;
    // A label outside the table leaves 255, which RestoreBladeAnimation treats as nothing to
    // resume. If the jump fails, the old state is kept.
    m_bladeState = 255;
    for (uint8_t i = 0; i < 4; ++i)
        if (std::strcmp(kBladeLabels[i], label) == 0)
            m_bladeState = i;
    return true;
}

void KyWaspStateMachineComponent::EnsureBladeLabel(const char* label)
{
    KyMovieClipRef blade = WaspChild(m_owner, "blade");
    KyStringFixed<64> current;
    // Jumps only when the label differs. UpdateBlade calls this every frame, and an unconditional
    // jump would restart the animation each time.
    if (blade.IsValid() && (!blade.GetCurrentFrameLabel(current) || current != KyStringFixed<64>(label)))
        SetBladeState(label);
}

void KyWaspStateMachineComponent::RememberBladeFrame()
{
    KyMovieClipRef object = WaspChild(m_owner, "bladeobj");
    if (object.IsValid())
        m_bladeFrame = int16_t(object.GetCurrentFrame());
}

void KyWaspStateMachineComponent::SetShield(bool on)
{
    const KyEntity* entity = GetEntity();
    if (KyFbiShieldComponent* shield = entity != nullptr ? entity->GetComponent<KyFbiShieldComponent>() : nullptr)
        shield->SetShieldRaised(on);
}

void KyWaspStateMachineComponent::ActivateBladeVolume(bool on)
{
    if (GetCollision() == nullptr)
        return;
    KyEntityMessage message(WaspMsg::ActivateFixture);
    // The argument names the volume and the result slot carries on or off.
    message.SetArgument(KyStringFixed<64>("blade_collision"));
    message.SetResult(on);
    SendMsgToEntity(message);
}

// Compares the wish in m_bladeOut with the label the clip shows. A running extend or retract plays
// to its end before it reverses, and the fully-out and fully-in flags are set only at the ends.
void KyWaspStateMachineComponent::UpdateBlade(float dt)
{
    KyMovieClipRef blade = WaspChild(m_owner, "blade");
    if (!blade.IsValid())
        return;
    KyStringFixed<64> label;
    blade.GetCurrentFrameLabel(label);
    KyMovieClipRef object = WaspChild(m_owner, "bladeobj");
    const bool objectAtEnd = object.IsValid() && WaspClipAtEnd(object);
    auto is = [&](const char* name) { return label == KyStringFixed<64>(name); };
    if (!m_bladeOut)
    {
        if (is("idle"))
        {
            m_bladeFullyOut = m_bladeFullyIn = false;
            EnsureBladeLabel("retract");
        }
        else if (is("extend"))
        {
            m_bladeFullyOut = m_bladeFullyIn = false;
            if (objectAtEnd)
                EnsureBladeLabel("retract");
            RememberBladeFrame();
        }
        else if (is("retract"))
        {
            m_bladeFullyOut = m_bladeFullyIn = false;
            if (objectAtEnd)
            {
                object.Stop();
                // Only now is the blade fully in, so the shield stays up during the movement and
                // drops at its end.
                m_bladeFullyIn = true;
                SetShield(false);
            }
            RememberBladeFrame();
        }
        return;
    }
    if (is("retract"))
    {
        m_bladeFullyOut = m_bladeFullyIn = false;
        if (objectAtEnd)
            EnsureBladeLabel("extend");
        RememberBladeFrame();
    }
    else if (is("extend"))
    {
        m_bladeFullyOut = m_bladeFullyIn = false;
        if (objectAtEnd)
        {
            // The finished extension becomes the resting pose and the shield goes up. The glow
            // code below already runs in this same call.
            EnsureBladeLabel("idle");
            m_bladeFullyOut = true;
            SetShield(true);
        }
        RememberBladeFrame();
    }
    else if (is("idle") || is("glow"))
    {
        m_bladeFullyOut = true;
        m_bladeFullyIn = false;
    }
    if (!m_bladeFullyOut)
        return;
    KyMovieClipRef glow = WaspChild(m_owner, "bladeglowobject");
    if (!m_bladeGlowWanted)
    {
        // The volume is switched off as soon as the glow is no longer wanted, before the fade has
        // played out.
        ActivateBladeVolume(false);
        if (!glow.IsValid())
        {
            EnsureBladeLabel("idle");
            return;
        }
        // The glow fades backwards, a frame every 1/30 s.
        m_glowTimer += dt;
        if (m_glowTimer >= kWaspGlowFrameTime)
        {
            // Each step goes one frame back, so frame 5 is followed by 4. From frame 1 there is
            // nothing left to fade and the blade returns to idle.
            const uint16_t f = glow.GetCurrentFrame();
            if (f < 2)
                EnsureBladeLabel("idle");
            else
            {
                EnsureBladeLabel("glow");
                // The label change can replace the glow clip, so it is looked up again rather than
                // reusing the earlier reference.
                if (KyMovieClipRef again = WaspChild(m_owner, "bladeglowobject"); again.IsValid())
                    again.GotoFrame(uint16_t(f - 1), false);
            }
            m_glowTimer = 0.0f;
        }
        return;
    }
    EnsureBladeLabel("glow");
    glow = WaspChild(m_owner, "bladeglowobject");
    if (glow.IsValid() && !glow.IsPlaying())
        glow.Play();
    // The blade waits here while the glow is still running. Without a glow clip there is nothing
    // to wait for and the volume is activated directly.
    if (glow.IsValid() && glow.IsPlaying() && !WaspClipAtEnd(glow))
        return;
    if (glow.IsValid())
        glow.Stop();
    // Harmful only once the glow has fully played.
    ActivateBladeVolume(true);
}

void KyWaspStateMachineComponent::RestoreBladeAnimation()
{
    if (!m_owner.IsValid() || !WaspChild(m_owner, "blade").IsValid())
        return;
    auto toRemembered = [&]() {
        KyMovieClipRef object = WaspChild(m_owner, "bladeobj");
        // Frame 0 or less means nothing was remembered. A clip already on the right frame is left
        // to play on undisturbed.
        if (object.IsValid() && object.GetCurrentFrame() != uint16_t(m_bladeFrame) && m_bladeFrame > 0)
            object.GotoAndPlay(uint16_t(m_bladeFrame));
    };
    if (!m_bladeOut)
    {
        if (m_bladeFullyIn)
        {
            EnsureBladeLabel("retract");
            // Goes straight to the last frame, so a blade that is already in does not visibly
            // retract again.
            if (KyMovieClipRef object = WaspChild(m_owner, "bladeobj"); object.IsValid())
                object.GotoFrame(object.GetTotalFrames(), false);
            SetShield(false);
            return;
        }
    }
    else if (m_bladeFullyOut)
    {
        EnsureBladeLabel("idle");
        SetShield(true);
        return;
    }
    // The blade was moving. If the extension had reached frame 7 when the body animation changed,
    // the label is restored and play goes on from 7. States 2 and 3 are the places of retract and
    // extend in kBladeLabels.
    if (m_bladeState == 2)
        EnsureBladeLabel("retract");
    else if (m_bladeState == 3)
        EnsureBladeLabel("extend");
    else
        return;
    toRemembered();
}
