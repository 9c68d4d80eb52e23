/*
 * Drives the boss's body through a stack of named states. Tunables come from XML, initialization
 * builds the states and enters "spawn", and from then on the PostTick message does the frame work:
 * death handling, follower correction, camera bounds, the top state's own PostTick and the
 * reflector. Commands arrive through the Request methods, which share one pending slot;
 * CarryOutPendingRequest empties that slot and turns it into a state change. News flows back to
 * the owner of the callbacks for digger directions, laser ends and sweeps. On a machine without
 * authority, received sweep values and network targets stand in for local decisions.
 */
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyJuicemanStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyLevelRange.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyJuicemanStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace JuicemanMsg
{
// The hashed text is the message's identity, so changing a string here breaks the match with its
// senders, while renaming the constant does not.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t QueryInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t ChangeGravityPercent = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t Destroy = KyHash::Compute("Destroy");
}  // namespace JuicemanMsg

// The gravity slot the laser's flight switches off.
constexpr int32_t kLaserGravitySlot = 1;
// A reversal this fast accelerates half as hard again.
constexpr float kFastReverse = -8.0f;

void ReadFloats(const tinyxml2::XMLElement* element, std::initializer_list<std::pair<const char*, float*>> fields)
{
    // Lets callers pass FirstChildElement straight in: an absent section leaves its fields as they
    // were.
    if (element == nullptr)
        return;
    for (const auto& [name, out] : fields)
        KyStateMachineUtils::ReadXmlFloat(element, name, *out);
}
}  // namespace

KyJuicemanStateMachineComponent::KyJuicemanStateMachineComponent() = default;

KyJuicemanStateMachineComponent::~KyJuicemanStateMachineComponent() = default;

KyComponentBase* KyJuicemanStateMachineComponent::Create() { return CreateBody<KyJuicemanStateMachineComponent>(); }

KyComponentBase* KyJuicemanStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyJuicemanStateMachineComponent>(source);
}

bool KyJuicemanStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success whatever the base returned; with a real element, a base
    // failure is passed on as false.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    MoveSettings& m = s.move;
    ReadFloats(element->FirstChildElement("move"),
               {{"idleaccel", &m.idleAccel}, {"runspeed", &m.runSpeed}, {"runaccel", &m.runAccel},
                {"retreatspeed", &m.retreatSpeed}, {"digburstspeedhorz", &m.digBurstSpeedHorz},
                {"dighangspeed", &m.digHangSpeed}, {"digdivespeedhorz", &m.digDiveSpeedHorz},
                {"digdivespeedvert", &m.digDiveSpeedVert}, {"digaccel", &m.digAccel},
                {"digangryanimspeedmult", &m.digAngryAnimSpeedMult}, {"lasermodespeed", &m.laserModeSpeed},
                {"lasersweepspeed", &m.laserSweepSpeed}, {"laserrisespeed", &m.laserRiseSpeed},
                {"laserdivespeed", &m.laserDiveSpeed}, {"laseraccel", &m.laserAccel},
                {"defaultjumpheight", &m.defaultJumpHeight}, {"digburstheight", &m.digBurstHeight},
                {"digburstbounceheight", &m.digBurstBounceHeight}});
    if (const tinyxml2::XMLElement* digger = element->FirstChildElement("diggerattack"))
    {
        KyStateMachineUtils::ReadXmlName(digger, "weaponid", s.diggerWeapon);
        KyStateMachineUtils::ReadXmlName(digger, "impactweaponid", s.diggerImpactWeapon);
        ReadFloats(digger, {{"attackexpire", &s.diggerAttackExpire}, {"impactweaponangle", &s.diggerImpactAngle}});
    }
    if (const tinyxml2::XMLElement* deflect = element->FirstChildElement("deflectattack"))
    {
        ReadFloats(deflect, {{"time", &s.deflectTime}});
        if (const tinyxml2::XMLElement* reflect = deflect->FirstChildElement("reflect"))
        {
            KyProjectileReflectParams params;
            params.FromXML(reflect);
            // Filled by position, so this list has to follow the member order of the reflect
            // settings. CreateReflector copies the same six values back into projectile
            // parameters.
            s.reflect = {params.weaponid, params.sound, params.offset, params.radius, params.inaccuracy,
                         params.speedmult};
        }
    }
    if (const tinyxml2::XMLElement* laser = element->FirstChildElement("laserattack"))
    {
        KyStateMachineUtils::ReadXmlName(laser, "weaponid", s.laserWeapon);
        KyStateMachineUtils::ReadXmlName(laser, "riseweaponid", s.laserRiseWeapon);
        ReadFloats(laser, {{"sweepheight", &s.sweepHeight}, {"sweepflipcamedge", &s.sweepFlipCamEdge},
                           {"sweepplayerflyover", &s.sweepPlayerFlyover}, {"risecamtop", &s.riseCamTop},
                           {"riseattackexpire", &s.riseAttackExpire}, {"groundsmoothfactor", &s.groundSmoothFactor},
                           {"deltavedgeoffscreen", &s.deltaVEdgeOffscreen}, {"deltavedgestep", &s.deltaVEdgeStep},
                           {"weaponangle", &s.laserWeaponAngle}});
        ReadFloats(laser->FirstChildElement("avoid"),
                   {{"searchdist", &s.avoid[0]}, {"risedist", &s.avoid[1]}, {"interpgrow", &s.avoid[2]},
                    {"interpdecay", &s.avoid[3]}, {"flatrate", &s.avoid[4]}, {"flatlimit", &s.avoid[5]}});
    }
    if (const tinyxml2::XMLElement* fist = element->FirstChildElement("knockoutfistattack"))
    {
        // Reset so that a second read replaces the punches instead of appending to them. Without a
        // knockoutfistattack element the earlier list stays, and punches beyond kMaxPunches are
        // ignored.
        s.punchCount = 0;
        for (const tinyxml2::XMLElement* punch = fist->FirstChildElement("punch");
             punch != nullptr && s.punchCount < kMaxPunches; punch = punch->NextSiblingElement("punch"))
        {
            Punch& p = s.punches[s.punchCount++];
            KyStateMachineUtils::ReadXmlName(punch, "gun", p.gun);
            KyStateMachineUtils::ReadXmlFloat(punch, "angle", p.angle);
        }
    }
    KyStateMachineUtils::ReadXmlFloat(element, "netcorrectspeed", s.netCorrectSpeed);
    return true;
}

void KyJuicemanStateMachineComponent::BuildStates()
{
    // Either sign of earlier setup ends the call, so the states are not added twice to the same
    // machine.
    if (m_states->GetStackSize() > 0 || m_states->FindState("spawn") != nullptr)
        return;
    KyJuicemanStates::AddStates(*this, *m_states);
}

void KyJuicemanStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    BuildStates();
    // Needs BuildStates to have run, since "spawn" is looked up by name among the states it adds.
    m_states->ChangeState("spawn", 0.0f, true);
    TakeOverBodyMotion(true);
    SubscribePostTick(true);
    SendCameraTarget(true);
}

void KyJuicemanStateMachineComponent::RemoveEntity()
{
    // The reflector is an entity of its own, so it has to be destroyed explicitly; removing the
    // boss's component would otherwise leave its handle behind with nobody to send the Destroy
    // message.
    DestroyReflector();
    SendCameraTarget(false);
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

// Adding and removing send the same record and differ only in the flag, so a change to the numbers
// applies to both.
void KyJuicemanStateMachineComponent::SendCameraTarget(bool add)
{
    // Half a unit above the boss, half weight, dropping off from 20 to 30 units.
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, -0.5f, 0.5f, 20.0f, 30.0f, 1, 1, 1.0f}, add);
}

int32_t KyJuicemanStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == JuicemanMsg::PostTick)
    {
        // A PostTick whose bool result is already true is consumed without doing any of the
        // frame's work.
        if (message.GetResult<bool>())
            return kMsgResultHandled;
        const float dt = message.GetArgument<float>();
        m_remoteDeath.Tick(*this, *m_states);
        // Runs before the top state's PostTick, so that the state works from the corrected
        // position and not from the one before it.
        UpdateNetworkCorrection(dt);
        // Cleared before the query so that last frame's rectangle does not carry over.
        m_cameraBounds = KyBounds2D();
        KyGameEntityUtils::GetActiveCameraView(m_cameraBounds);
        // The unchecked cast relies on every state put on this stack deriving from StateBase.
        if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
            top->PostTick(dt);
        // The wish and the handle are separate: while the wish stands and the handle is null,
        // creation is tried again on each PostTick.
        if (m_reflectorWanted && m_reflector.IsNull())
            CreateReflector();
        return kMsgResultHandled;
    }
    if (id == JuicemanMsg::InformDeath)
    {
        m_remoteDeath.Arrive(*this, *m_states, HasLocalAuthority());
        return kMsgResultHandled;
    }
    if (id == JuicemanMsg::QueryInvulnerability)
    {
        // The flag marks the query as answered in both cases, and the return value is the answer:
        // handled means invulnerable, no match means it can be hit.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_invulnerable ? kMsgResultHandled : kMsgResultNoMatch;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyJuicemanStateMachineComponent, JuicemanMsg::PostTick, JuicemanMsg::InformDeath,
                           JuicemanMsg::QueryInvulnerability)

// --- requests ----------------------------------------------------------------------------

int32_t KyJuicemanStateMachineComponent::StateIndex(const char* name)
{
    // A null name fails the loop condition at once and gives -1, the same as an unknown name. The
    // table's order matters beyond this search, because CarryOutPendingRequest indexes it by
    // request type.
    for (int32_t i = 0; name != nullptr && i < kStateCount; ++i)
        if (std::strcmp(kStateNames[i], name) == 0)
            return i;
    return -1;
}

int32_t KyJuicemanStateMachineComponent::GetTopStateIndex() const { return StateIndex(GetTopStateName()); }

// Keeps a single request, so a newer one overwrites one not yet carried out. When the boss is
// already in the matching run, digger or idle state, the request is applied on the spot and the
// slot emptied, which avoids entering the state again. In "death" requests are dropped.
void KyJuicemanStateMachineComponent::Request_(int32_t type, uint8_t direction, int32_t count, uint8_t flag)
{
    if (m_states->IsTopState("death"))
        return;
    m_pending = {type, direction, count, flag};
    if (type == kRequestRun && m_states->IsTopState("run"))
    {
        // A running boss takes the new direction and retreat flag directly; the angry speed
        // multiplier is not asked for again until a run is started through CarryOutPendingRequest.
        m_facing = direction;
        m_retreating = flag != 0;
        m_pending = {};
    }
    else if (type == kRequestDigger && m_states->IsTopState("digger"))
    {
        // Only the direction is used here. The count and the laser flag of a digger request are
        // discarded while a digger is under way.
        KyJuicemanStates::UpdateDiggerFacing(*m_states, direction);
        m_pending = {};
    }
    else if (type == kRequestIdle && m_states->IsTopState("idle"))
    {
        m_pending = {};
        TurnTo(direction);
    }
}

void KyJuicemanStateMachineComponent::RequestIdle(uint8_t direction) { Request_(kRequestIdle, direction, 0, 0); }
void KyJuicemanStateMachineComponent::RequestRun(uint8_t direction, bool retreating)
{
    Request_(kRequestRun, direction, 0, retreating ? 1 : 0);
}
void KyJuicemanStateMachineComponent::RequestDigger(uint8_t direction, int32_t count, bool followsLaser)
{
    // The count and flag fields are shared by the request types: the count is diggers here and
    // passes for the laser, and the flag means "follows laser" here and "retreating" for a run.
    Request_(kRequestDigger, direction, count, followsLaser ? 1 : 0);
}
void KyJuicemanStateMachineComponent::RequestDeflect(uint8_t direction) { Request_(kRequestDeflect, direction, 0, 0); }
void KyJuicemanStateMachineComponent::RequestLaser(uint8_t direction, int32_t passes)
{
    Request_(kRequestLaser, direction, passes, 0);
}
void KyJuicemanStateMachineComponent::RequestKnockoutFist(uint8_t direction)
{
    Request_(kRequestKnockoutFist, direction, 0, 0);
}

// Holds one direction until it is consumed; a second call before that replaces the first.
void KyJuicemanStateMachineComponent::SetDiggerDirection(uint8_t direction)
{
    m_diggerDirection = direction;
    m_diggerDirectionSet = true;
}

bool KyJuicemanStateMachineComponent::ConsumeDiggerDirection(uint8_t& direction)
{
    // Without a stored direction the output is left untouched, so the caller's own value survives.
    // A stored one is handed out once.
    if (!m_diggerDirectionSet)
        return false;
    direction = m_diggerDirection;
    m_diggerDirectionSet = false;
    return true;
}

void KyJuicemanStateMachineComponent::SetCallbacks(void* context, DirectionCallback digger,
                                                   LaserEndCallback laserEnd, SweepCallback sweep)
{
    // The context is passed back as is and not owned, so it has to stay valid for as long as the
    // callbacks are set. A null callback is skipped.
    m_callbackContext = context;
    m_diggerCallback = digger;
    m_laserEndCallback = laserEnd;
    m_sweepCallback = sweep;
}

void KyJuicemanStateMachineComponent::CarryOutPendingRequest()
{
    // Returning here leaves the pending request in its slot, so it is carried out by a later call
    // once the idle step is done.
    if (KyBossGoIdleFirst(m_idleFirst, HasPendingRequest(), *m_states))
    {
        m_facing = 0;
        return;
    }
    // Copied and cleared before any state change, so a request stored while the new state is being
    // entered is not wiped afterwards.
    const Request request = m_pending;
    m_pending = {};
    const char* target = "idle";
    switch (request.type)
    {
    case kRequestNone:
        // With nothing pending the target stays "idle", so a finished action falls back to idle.
        m_facing = 0;
        break;
    case kRequestIdle:
        // The entity turns on screen, but m_facing ends at 0, unlike the attacks below, which keep
        // the direction in it.
        TurnTo(request.direction);
        m_facing = 0;
        break;
    case kRequestRun:
        m_facing = request.direction;
        m_retreating = request.flag != 0;
        TakeSpeedMultiplier();
        target = "run";
        break;
    default:
        TurnTo(request.direction);
        m_facing = request.direction;
        TakeSpeedMultiplier();
        // The attacks share this path because their request types double as indices into
        // kStateNames. Adding or reordering a type means changing that table to match.
        target = kStateNames[request.type];
        // The count has to be handed over before ChangeState, so that the digger or laser state
        // has it when it is entered.
        if (request.type == kRequestDigger)
            KyJuicemanStates::PrepareDigger(*m_states, request.count, request.flag != 0);
        else if (request.type == kRequestLaser)
            KyJuicemanStates::PrepareLaser(*m_states, request.count);
        break;
    }
    // A state already on top is not entered again, so a laser request during the laser only passes
    // its count to PrepareLaser.
    if (!m_states->IsTopState(target))
        m_states->ChangeState(target, 0.0f, true);
}

void KyJuicemanStateMachineComponent::TakeSpeedMultiplier()
{
    KyEntityMessage speed(JuicemanMsg::AngrySpeed);
    // The argument carries the answer back. It starts at 0, so if nobody writes to it the
    // multiplier becomes 1; an answer of 1.3 is kept, while zero or a negative one also gives 1.
    speed.SetArgument(0.0f);
    SendMsgToEntity(speed);
    const float value = speed.GetArgument<float>();
    m_speedMultiplier = value > 0.0f ? value : 1.0f;
}

// --- motion ------------------------------------------------------------------------------

void KyJuicemanStateMachineComponent::ApproachSpeed(float target, float dt)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    float step = m_acceleration * dt;
    // The threshold is compared with the product of current and wanted speed. Moving at 4 with a
    // target of -3 gives -12 and the larger step; moving at 2 gives -6 and the normal one.
    if (target != 0.0f && collision->GetMoveSpeed() * target < kFastReverse)
        step *= 1.5f;
    collision->ApproachMoveSpeed(target, step);
}

float KyJuicemanStateMachineComponent::JumpVelocity(float height) const
{
    // Up is negative, so a height of zero or more is no upward jump and gets a fixed launch speed.
    if (height >= 0.0f)
        return -8.0f;
    const KyComponentCollision* collision = GetCollision();
    float gravity = collision != nullptr ? std::fabs(collision->GetGravity()) : 0.0f;
    // Covers a missing collision component as well as zero gravity, which would make the launch
    // speed zero.
    if (!(gravity > 0.0f))
        gravity = 9.8f * (collision != nullptr ? collision->GetEffectiveGravityScale() : 1.0f);
    // The launch speed that just reaches the height, v = sqrt(2gh): a height of -2 under gravity
    // 9.8 gives sqrt(39.2), so about -6.26.
    return -std::sqrt(2.0f * -height * gravity);
}

void KyJuicemanStateMachineComponent::SetVerticalSpeed(float speed) const
{
    if (KyComponentCollision* collision = GetCollision())
        collision->SetVerticalSpeed(speed);
}

bool KyJuicemanStateMachineComponent::OnGround() const
{
    const KyComponentCollision* collision = GetCollision();
    // Without a collision component the boss counts as standing, so a state waiting to land is not
    // held up.
    return collision == nullptr || collision->IsOnGround();
}

bool KyJuicemanStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

void KyJuicemanStateMachineComponent::SetInvulnerable(bool on)
{
    // The hit box is refreshed only on a real change, and after the flag is stored, so an
    // invulnerability query made during the refresh sees the new value.
    if (m_invulnerable == on)
        return;
    m_invulnerable = on;
    KyCharacterUtils::RefreshHitBox(m_owner);
}

void KyJuicemanStateMachineComponent::SetLaserMode(bool on)
{
    m_laserMode = on;
    KyEntityMessage gravity(JuicemanMsg::ChangeGravityPercent);
    // The slot travels in the argument and the percentage in the result: 0 on entering laser mode,
    // -1 on leaving it.
    gravity.SetArgument(kLaserGravitySlot);
    gravity.SetResult(on ? 0.0f : -1.0f);
    SendMsgToEntity(gravity);
}

void KyJuicemanStateMachineComponent::CreateReflector()
{
    const KyEntity* entity = GetEntity();
    const ReflectSettings& reflect = m_settings.reflect;
    // With no weapon id configured the handle stays null and the boss has no reflector, even while
    // one is wanted.
    if (entity == nullptr || reflect.weaponId.IsEmpty())
        return;
    KyProjectileReflectParams params;
    params.weaponid = reflect.weaponId;
    params.sound = reflect.sound;
    params.offset = reflect.offset;
    params.radius = reflect.radius;
    params.inaccuracy = reflect.inaccuracy;
    params.speedmult = reflect.speedMult;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    m_reflector = KyProjectileUtil::CreateReflectorVolume(m_owner, at, 0, params);
}

void KyJuicemanStateMachineComponent::DestroyReflector()
{
    // Cleared even when no reflector exists yet; otherwise the next PostTick would create one.
    m_reflectorWanted = false;
    if (m_reflector.IsNull())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->PostMsg(m_reflector, KyEntityMessage(JuicemanMsg::Destroy));
    // The handle is dropped at once, without waiting for the posted message, so a new reflector
    // can be created in the meantime.
    m_reflector = KyEntityHandle();
}

void KyJuicemanStateMachineComponent::PlaySound(const char* name) const
{
    // The handle goes away on return, so a sound started here cannot be stopped through it later.
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name, true, false, false);
}

void KyJuicemanStateMachineComponent::Play(const char* label, bool restart) const
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, restart);
}

bool KyJuicemanStateMachineComponent::ClipAtEnd() const
{
    // A missing clip counts as finished, since a state waiting for its end would otherwise wait
    // forever.
    if (KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr)
        return true;
    return KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
}

void KyJuicemanStateMachineComponent::TurnTo(uint8_t direction)
{
    // 1 is left and 2 is right; other values, such as 0 for "stay", keep the present facing.
    if (direction == 1 || direction == 2)
        KyGameEntityUtils::SetEntityFacingDirection(GetEntity(), direction);
}

void KyJuicemanStateMachineComponent::AskDiggerDirection()
{
    if (m_diggerCallback != nullptr)
        m_diggerCallback(m_callbackContext);
}

void KyJuicemanStateMachineComponent::ReportLaserEnd()
{
    if (m_laserEndCallback != nullptr)
        m_laserEndCallback(m_callbackContext);
}

void KyJuicemanStateMachineComponent::ReportSweep(uint8_t side, float height)
{
    // The values are stored on every machine, but only the one with authority reports them, so
    // followers do not send a sweep back out.
    m_sweepSide = side;
    m_sweepHeight = height;
    if (m_sweepCallback != nullptr && HasLocalAuthority())
        m_sweepCallback(m_callbackContext, side, height);
}

// Takes over values decided elsewhere and, unlike ReportSweep, calls nobody.
void KyJuicemanStateMachineComponent::SetLaserSweepValues(uint8_t side, uint8_t flag, float height)
{
    m_sweepSide = side;
    m_sweepFlag = flag;
    m_sweepHeight = height;
}

float KyJuicemanStateMachineComponent::ComputeSweepHeight() const
{
    if (!HasLocalAuthority())
        return m_sweepHeight;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Smaller y is higher, so this finds the topmost player but starts no lower than 16, which is
    // also the result with no players.
    float highest = 16.0f;
    for (int32_t i = 0; i < players.count; ++i)
        if (const KyEntity* player = players.handles[i].Get())
            highest = std::min(highest, player->GetPosition().y);
    // Players at y 12 and 5 with a flyover of -3 give 5 - 3 = 2. A level bottom of 20 would cap
    // the height at 28, so the 2 stands.
    float height = highest + m_settings.sweepPlayerFlyover;
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_bottom > range->m_top)
        height = std::min(height, range->m_bottom + 8.0f);
    // Snaps to a whole multiple of kHeightQuantum, as the last step so that the cap is rounded
    // too.
    return std::round(height / kHeightQuantum) * kHeightQuantum;
}

// --- followers -----------------------------------------------------------------------------

void KyJuicemanStateMachineComponent::SetNetworkTarget(const Math::KyVector2& position, bool grounded)
{
    m_netTarget = position;
    m_netGrounded = grounded;
    // The correction does not clear this, so the boss keeps being pulled toward the latest target
    // until another call replaces it.
    m_netActive = true;
}

void KyJuicemanStateMachineComponent::UpdateNetworkCorrection(float dt)
{
    KyEntity* entity = GetEntity();
    // Only a remotely controlled boss is corrected; a correction speed of zero or less turns the
    // correction off.
    if (!m_netActive || entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote ||
        !(m_settings.netCorrectSpeed > 0.0f))
        return;
    KyComponentCollision* collision = GetCollision();
    // The body carries the entity at the next step, so both move.
    auto place = [entity, collision](float x, float y) {
        entity->SetPosition(x, y);
        if (collision != nullptr)
            collision->SetBodyPosition(Math::KyVector2(x, y));
    };
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    Math::KyVector2 delta(m_netTarget.x - at.x, m_netTarget.y - at.y);
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    const float step = m_settings.netCorrectSpeed * dt;
    // Inside half a step the boss is left alone to avoid jitter. At speed 4 and a dt of 0.05 the
    // step is 0.2, so this applies within 0.1 units.
    if (distance <= 0.5f * step)
    {
        m_netStuckTimer += dt;
        // After more than 0.1875 seconds near the target the remaining gap is closed in one move.
        // The timer is reset only by a tick outside the half step, so until then each further tick
        // places the boss exactly on the target.
        if (m_netStuckTimer > 0.1875f)
            place(m_netTarget.x, m_netTarget.y);
        return;
    }
    m_netStuckTimer = 0.0f;
    // Limited to the distance so the boss does not overshoot: with a step of 0.2, a gap of 1
    // closes by 0.2 and a gap of 0.15 closes fully.
    const float move = std::min(step, distance);
    place(at.x + delta.x / distance * move, at.y + delta.y / distance * move);
}

bool KyJuicemanStateMachineComponent::WaitsForRequest() const
{
    // Spawn, death and the attack states answer false, so a caller can tell when the boss is free
    // for a new action; without a state machine the answer is false too.
    return m_states != nullptr && (m_states->IsTopState("idle") || m_states->IsTopState("run"));
}
