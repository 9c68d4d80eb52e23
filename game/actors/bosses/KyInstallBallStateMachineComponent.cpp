/*
 * Drives the install ball boss by turning requests into state changes. A request made while
 * another state is on top waits in m_pending until a state calls FinishState, which stores the
 * target or direction and enters the matching state; one that fits the current state adjusts it in
 * place. Tick stores the frame time that the movement helpers need, and the PostTick message then
 * runs the top state's late step, the mohawk, the eye and the ambient effect. The remaining
 * methods are tools the states share for movement, sound, shots and melee sweeps.
 */
#include "game/actors/bosses/KyInstallBallStateMachineComponent.h"

#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyInstallBallStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace InstallBallMsg
{
// Hashed at compile time, so HandleMessage compares plain integers.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t SetLookAt = KyHash::Compute("SetLookAt");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t SetArchOverTargetHeight = KyHash::Compute("SetArchOverTargetHeight");
constexpr uint32_t ActivateFixture = KyHash::Compute("Collision.ActivateFixtureForVolume");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t AngrySpeedRaw = KyHash::Compute("BossCommon.GetAngrySpeedMultiplierRaw");
constexpr uint32_t MohawkBuff = KyHash::Compute("mohawkbuff");
}  // namespace InstallBallMsg

// A reversal faster than this accelerates half as hard again.
constexpr float kInstallBallFastReverse = -8.0f;

// Asks the boss's other components for a number. The fallback travels as the argument, so it comes
// back unchanged when nobody answers, and an answer that isn't finite is dropped in its favour.
float InstallBallAskFloat(const KyComponentBase& component, uint32_t id, float fallback)
{
    if (component.GetEntity() == nullptr)
        return fallback;
    KyEntityMessage message(id);
    message.SetArgument(fallback);
    const_cast<KyComponentBase&>(component).SendMsgToEntity(message);
    const float value = message.GetArgument<float>();
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

// --- the arc -------------------------------------------------------------------------------

KyJumpArc KyJumpArc::Compute(const KyJumpRequest& request, float gravity)
{
    const KyLaunchDataTypes::LaunchDataCalculationResults launch =
        KyLaunchDataTypes::CalcLaunch(request, gravity > 0.0f ? gravity : 28.0f);
    KyJumpArc arc;
    arc.totalTime = launch.totalTime;
    arc.riseTime = launch.riseTime;
    arc.fallTime = launch.fallTime;
    // When the flag is set, sideways motion waits for the extra length of the rise. Rise 0.8 and
    // fall 0.5 give a delay of 0.3; with a total of 1.3, 1.0 s of movement is left, so 6 units
    // need a speed of 6. A fall longer than the rise gives no delay.
    arc.horizontalDelay = request.flag != 0 ? std::fmax(0.0f, launch.riseTime - launch.fallTime) : 0.0f;
    const float moving = arc.totalTime - arc.horizontalDelay;
    // No time left to move gives speed 0 rather than a division by zero.
    arc.horizontalSpeed = moving > 0.0f ? (request.targetX - request.startX) / moving : 0.0f;
    arc.launchSpeed = launch.velocityY;
    return arc;
}

// Moves the mohawk animation on by at most one frame per call, however long dt is.
void KyInstallBallStateMachineComponent::MohawkClock::Step(float dt, bool wraps)
{
    clock += dt;
    if (clock < kMohawkFrameTime)
        return;
    if (animated)
    {
        if (frame >= frameCount)
        {
            // With `wraps` the animation starts over, otherwise it rests on its last frame.
            // `ended` is set either way and stays set until ShowMohawkLabel starts another label.
            if (wraps)
                frame = 1;
            ended = true;
        }
        else
        {
            ++frame;
        }
    }
    // Subtracting instead of resetting carries the surplus into the next call, so the average pace
    // stays right at uneven frame times.
    clock -= kMohawkFrameTime;
}

// --- life ----------------------------------------------------------------------------------

KyInstallBallStateMachineComponent::KyInstallBallStateMachineComponent() = default;

KyInstallBallStateMachineComponent::~KyInstallBallStateMachineComponent() = default;

KyComponentBase* KyInstallBallStateMachineComponent::Create()
{
    return CreateBody<KyInstallBallStateMachineComponent>();
}

KyComponentBase* KyInstallBallStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyInstallBallStateMachineComponent>(source);
}

bool KyInstallBallStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A missing element is fine and leaves the settings as they are; an element that the base
    // class rejects is a failure.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
    {
        // The order has to match the acceleration indices such as kAccelRun and kAccelJump,
        // because each name is stored at its own position.
        static constexpr const char* kAccelNames[kAccelCount] = {
            "idle", "run", "roll", "jump", "fall", "downshoot", "explodepush", "slide", "tumblemin", "tumblemax",
            "tumbleground"};
        for (int32_t i = 0; i < kAccelCount; ++i)
            KyStateMachineUtils::ReadXmlFloat(accel, kAccelNames[i], s.accel[i]);
    }
    const std::pair<const char*, float*> floats[] = {
        {"archheightovertarget", &s.archHeightOverTarget},
        {"sumoslamarchheight", &s.sumoSlamArchHeight},
        {"sumohangtime", &s.sumoHangTime},
        {"runspeedinitial", &s.runSpeedInitial},
        {"runspeedend", &s.runSpeedEnd},
        {"timetillreachendspeed", &s.timeTillReachEndSpeed},
        {"uppercuttelltime", &s.upperCutTellTime},
        {"boostattackspeed", &s.boostAttackSpeed},
        {"megaflightheight", &s.megaFlightHeight},
        {"megaflightupspeed", &s.megaFlightUpSpeed},
        {"megaflightdownspeed", &s.megaFlightDownSpeed},
        {"megaflightapexdelay", &s.megaFlightApexDelay},
        {"megaflightxspeed", &s.megaFlightXSpeed},
        {"megaflightfollowstartpercentage", &s.megaFlightFollowStart},
        {"megaflightfollowendpercentage", &s.megaFlightFollowEnd},
    };
    for (const auto& [name, out] : floats)
        KyStateMachineUtils::ReadXmlFloat(element, name, *out);
    // The settings hold a minimum and a maximum, while the reader works with a base and a spread.
    // A range of 2 to 5 goes in as base 2 and spread 3 and is turned back afterwards.
    KyRandomRange amount{s.shootAmountMin, s.shootAmountMax - s.shootAmountMin};
    KyStateMachineUtils::ReadXmlRange(element, "shootprojectileamount", amount);
    s.shootAmountMin = amount.m_base;
    s.shootAmountMax = amount.m_base + amount.m_spread;
    const std::pair<const char*, KyStringFixed<64>*> names[] = {
        {"groundslameffect", &s.groundSlamEffect},
        {"sumoslamgroundeffect", &s.sumoSlamGroundEffect},
        {"megaflightupparticle", &s.megaFlightUpParticle},
        {"megaflightdownparticle", &s.megaFlightDownParticle},
        {"ambienteffect", &s.ambientEffect},
        {"jetpackeffect", &s.jetpackEffect},
        {"boastsound", &s.boastSound},
        {"chargeupsound", &s.chargeUpSound},
        {"boostforwardsound", &s.boostForwardSound},
        {"uppercutsound", &s.upperCutSound},
        {"mohawkgoupsound", &s.mohawkGoUpSound},
        {"mohawkgodownsound", &s.mohawkGoDownSound},
        {"mohawkelectrosound", &s.mohawkElectroSound},
        {"tantrumimpactsound", &s.tantrumImpactSound},
        {"tantrumarmsraisesound", &s.tantrumArmsRaiseSound},
    };
    for (const auto& [name, out] : names)
        KyStateMachineUtils::ReadXmlName(element, name, *out);
    return true;
}

void KyInstallBallStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    if (const KyEntity* entity = GetEntity())
        m_random = KyRandomStream(KyHash::Compute("installball") ^ uint32_t(entity->GetNetworkId()), 0);
    // Adds the states only if "spawn" isn't there yet, so a second call doesn't register them
    // twice. They must exist before the change to "spawn" below.
    if (m_states->FindState("spawn") == nullptr)
        KyInstallBallStates::AddStates(*this, *m_states);
    m_states->ChangeState("spawn", 0.0f, true);
    SetCameraTarget(true);
    KyEntityMessage arch(InstallBallMsg::SetArchOverTargetHeight);
    arch.SetArgument(m_settings.archHeightOverTarget);
    SendMsgToEntity(arch);
    // Starts with the drag shape off; the mega flight switches it on at the top of its arc.
    KyEntityMessage dragFall(InstallBallMsg::ActivateFixture);
    dragFall.SetArgument(KyStringFixed<64>("dragfallshape"));
    dragFall.SetResult(false);
    SendMsgToEntity(dragFall);
    ShowMohawkLabel("none");
    // Phase 3 means that no mohawk is up yet, and UpdateMohawk starts the buff only from this
    // phase.
    m_mohawkPhase = 3;
    KyTunableUtils::GetString(m_owner, InstallBallMsg::MohawkBuff, KyStringFixed<64>(), m_buffName);
}

// Undoes what PostInitialize set up and stops the looping sound before the base class removes the
// entity.
void KyInstallBallStateMachineComponent::RemoveEntity()
{
    SetCameraTarget(false);
    SubscribePostTick(false);
    // A slot of -1 means that no sound is held.
    if (m_electroSound[0] != -1)
    {
        KySoundMessage::RequestStopSound(m_owner, m_owner, KySoundPlayHandle{m_electroSound[0], m_electroSound[1]});
        m_electroSound[0] = m_electroSound[1] = -1;
    }
    KyComponentBase::RemoveEntity();
}

// Calls come in pairs: PostInitialize adds and RemoveEntity removes, and the mega flight removes
// on entry and adds again on exit.
void KyInstallBallStateMachineComponent::SetCameraTarget(bool add)
{
    // At the ball itself, half weight, dropping off from 20 to 30 units.
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, 0.0f, 0.5f, 20.0f, 30.0f, 1, 1, 1.0f}, add);
}

void KyInstallBallStateMachineComponent::Tick(float dt)
{
    // Stored before the states run, because MoveHorizontally turns it into its acceleration step.
    m_frameTime = dt;
    KyEnemyStateMachineComponent::Tick(dt);
}

int32_t KyInstallBallStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == InstallBallMsg::PostTick)
    {
        // Skipped without an entity or when the message's result is already true. Either way the
        // answer is "not handled", as this message is meant for other components too.
        if (GetEntity() == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        const float dt = message.GetArgument<float>();
        // After every component's tick, so the AI has replayed the host's commands first.
        m_remoteDeath.Tick(*this, *m_states);
        // The state goes first, since it may change the animation, and the mohawk and the eye are
        // then placed on the clip that is really showing.
        if (auto* top = TopStateAs<StateBase>())
            top->PostTick(dt);
        UpdateMohawk(dt);
        UpdateEye();
        UpdateAmbientEffect();
        return kMsgResultNotHandled;
    }
    if (id == InstallBallMsg::InformDeath)
    {
        m_remoteDeath.Arrive(*this, *m_states, KyStateMachineUtils::OwnerHasLocalAuthority(*this));
        return kMsgResultHandled;
    }
    if (id == InstallBallMsg::SetLookAt)
    {
        const Math::KyVector2 point = message.GetArgument<Math::KyVector2>();
        // A point that isn't finite is ignored and the eye keeps its last target, but the message
        // still counts as handled.
        if (std::isfinite(point.x) && std::isfinite(point.y))
            m_lookAt = point;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == InstallBallMsg::QueryCarryingEntity)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == InstallBallMsg::SetSpawnInfo)
    {
        KyEntity* entity = GetEntity();
        if (entity == nullptr)
            return kMsgResultNotHandled;
        KyBounds2D view;
        if (KyGameEntityUtils::GetActiveCameraView(view) && view.m_valid)
            TurnTo(0.5f * (view.m_left + view.m_right) > entity->GetPosition().x ? 2 : 1);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(KyInstallBallStateMachineComponent, InstallBallMsg::PostTick, InstallBallMsg::InformDeath,
                           InstallBallMsg::SetLookAt, InstallBallMsg::QueryCarryingEntity, InstallBallMsg::SetSpawnInfo)

// --- requests ------------------------------------------------------------------------------

bool KyInstallBallStateMachineComponent::IsBusy() const
{
    // A top state that isn't a StateBase, or no state at all, counts as not busy.
    const auto* top = TopStateAs<const StateBase>();
    return top != nullptr && top->IsBusy();
}

// Common path of the Request methods. `states` lists the states that already carry out the
// request. If none of them is on top, the request replaces whatever was pending and waits for
// FinishState; the newest one wins and nothing is queued behind it.
void KyInstallBallStateMachineComponent::Request_(const Request& request, const char* const* states,
                                                  int32_t stateCount)
{
    const char* top = m_states->GetTopStateName();
    bool inState = false;
    for (int32_t i = 0; top != nullptr && i < stateCount; ++i)
        inState = inState || std::strcmp(top, states[i]) == 0;
    if (!inState)
    {
        m_pending = request;
        return;
    }
    switch (request.kind)
    {
    case kRequestTurn:
        // A turn under way can't be redirected. This case and the drop-down below return early, so
        // an already pending request stays in place.
        if (request.direction != m_direction)
            KyLog(kLogStatus, g_logChannelDefault, "KyInstallBallStateMachineComponent::RequestTurnAround",
                  "Request to Turn when we are already turning other direction (%d -> %d)", int32_t(m_direction),
                  int32_t(request.direction));
        return;
    case kRequestDropDown:
        KyLog(kLogStatus, g_logChannelDefault, "KyInstallBallStateMachineComponent::RequestDropDown",
              "Request to DropDown when already doing it");
        return;
    case kRequestIdle:
    case kRequestBoast:
    case kRequestTantrumMelee:
    case kRequestSummonMohawk:
    case kRequestShootBullet:
        // These change only the facing, while the run group below changes only m_direction, which
        // its states read to steer.
        TurnTo(request.direction);
        break;
    case kRequestRun:
    case kRequestMegaFlight:
    case kRequestBossRetreat:
        m_direction = request.direction;
        break;
    case kRequestChargingUpperCut:
    case kRequestBoostForward:
    case kRequestUpperCut:
        m_direction = request.direction;
        TurnTo(request.direction);
        break;
    case kRequestGroundSumoSlam:
        // Stores the new point, but the jump under way keeps the arc that was computed when it was
        // launched.
        m_target = Math::KyVector2(request.x, request.y);
        break;
    default:
        // Leap and slam end up here: repeating them in mid-move changes nothing about the move.
        break;
    }
    // The current state already satisfies the newest request, so an older pending one is dropped
    // and won't run afterwards.
    m_pending = Request();
}

namespace
{
KyInstallBallStateMachineComponent::Request InstallBallRequest(int32_t kind, uint8_t direction)
{
    KyInstallBallStateMachineComponent::Request request;
    request.kind = kind;
    request.direction = direction;
    return request;
}
}  // namespace

void KyInstallBallStateMachineComponent::RequestIdle(uint8_t direction)
{
    static constexpr const char* kStates[] = {"idle"};
    Request_(InstallBallRequest(kRequestIdle, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestRun(uint8_t direction)
{
    static constexpr const char* kStates[] = {"run"};
    Request_(InstallBallRequest(kRequestRun, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestTurnAround(uint8_t direction)
{
    static constexpr const char* kStates[] = {"turn"};
    Request_(InstallBallRequest(kRequestTurn, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestDropDown(uint8_t direction)
{
    static constexpr const char* kStates[] = {"dropdown"};
    Request_(InstallBallRequest(kRequestDropDown, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestBoast(uint8_t direction)
{
    static constexpr const char* kStates[] = {"boast"};
    Request_(InstallBallRequest(kRequestBoast, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestTantrumMelee(uint8_t direction)
{
    static constexpr const char* kStates[] = {"tantrumMelee"};
    Request_(InstallBallRequest(kRequestTantrumMelee, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestSummonMohawk(uint8_t direction)
{
    static constexpr const char* kStates[] = {"summonMohawk"};
    Request_(InstallBallRequest(kRequestSummonMohawk, direction), kStates, 1);
}
// The whole jump request travels along and is copied to m_leap only when the leap really starts,
// so a later request can still replace it.
void KyInstallBallStateMachineComponent::RequestLeap(const KyJumpRequest& leap)
{
    static constexpr const char* kStates[] = {"leap"};
    Request request = InstallBallRequest(kRequestLeap, 0);
    request.leap = leap;
    Request_(request, kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestSlam(const Math::KyVector2& point)
{
    // All three parts count as the same slam, so asking again during the fall doesn't line up a
    // second one.
    static constexpr const char* kStates[] = {"slamup", "slamdown", "slam"};
    Request request = InstallBallRequest(kRequestSlam, 0);
    request.x = point.x;
    request.y = point.y;
    Request_(request, kStates, 3);
}
void KyInstallBallStateMachineComponent::RequestShootBullet(uint8_t direction)
{
    static constexpr const char* kStates[] = {"shootbullet"};
    Request_(InstallBallRequest(kRequestShootBullet, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestChargingUpperCut(uint8_t direction)
{
    static constexpr const char* kStates[] = {"chargingUpperCut"};
    Request_(InstallBallRequest(kRequestChargingUpperCut, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestBoostForward(uint8_t direction)
{
    static constexpr const char* kStates[] = {"boostForward"};
    Request_(InstallBallRequest(kRequestBoostForward, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestUpperCut(uint8_t direction)
{
    static constexpr const char* kStates[] = {"uppercut"};
    Request_(InstallBallRequest(kRequestUpperCut, direction), kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestGroundSumoSlam(const Math::KyVector2& point)
{
    static constexpr const char* kStates[] = {"groundSumoSlamUp", "groundSumoSlamHangtime", "groundSumoSlamDown",
                                              "groundSumoSlam"};
    Request request = InstallBallRequest(kRequestGroundSumoSlam, 0);
    request.x = point.x;
    request.y = point.y;
    Request_(request, kStates, 4);
}
// The start height travels in y. FinishState puts it into m_target.y, from which the flight
// measures its curve.
void KyInstallBallStateMachineComponent::RequestMegaFlight(uint8_t direction, float startHeight)
{
    static constexpr const char* kStates[] = {"megaflight"};
    Request request = InstallBallRequest(kRequestMegaFlight, direction);
    request.y = startHeight;
    Request_(request, kStates, 1);
}
void KyInstallBallStateMachineComponent::RequestBossRetreat(uint8_t direction)
{
    static constexpr const char* kStates[] = {"bossretreat"};
    Request_(InstallBallRequest(kRequestBossRetreat, direction), kStates, 1);
}

// Only raises the flags; UpdateMohawk applies the buff later, once the top state is calm.
void KyInstallBallStateMachineComponent::SetBuffed()
{
    m_buffed = true;
    m_buffRequested = true;
}

// States call this when they are done. It starts the pending request, or idle if there is none,
// and first stores the data that the new state's OnEnter reads.
void KyInstallBallStateMachineComponent::FinishState()
{
    // Copied and cleared before any state change, so a request made while the new state is entered
    // isn't wiped out afterwards.
    const Request request = m_pending;
    m_pending = Request();
    switch (request.kind)
    {
    case kRequestNone:
    case kRequestIdle:
        // Only a real idle request turns the boss and clears the direction; with nothing pending
        // both stay as they were.
        if (request.kind == kRequestIdle)
        {
            TurnTo(request.direction);
            m_direction = 0;
        }
        // An idle state that finishes with nothing new to do simply carries on and isn't entered
        // again.
        if (!m_states->IsTopState("idle"))
            m_states->ChangeState("idle", 0.0f, true);
        return;
    case kRequestRun:
    case kRequestTurn:
    case kRequestChargingUpperCut:
    case kRequestBoostForward:
    case kRequestUpperCut:
    case kRequestBossRetreat:
        m_direction = request.direction;
        break;
    case kRequestDropDown:
    {
        TurnTo(request.direction);
        m_direction = 0;
        // Checked now and not when the request was made, since the boss may have moved in between.
        // Without ground contact or a drop-down edge it goes idle instead.
        const bool canDrop =
            KyGameEntityUtils::HasGroundContact(m_owner) && KyGameEntityUtils::IsOnDropDownEdge(m_owner);
        ChangeStateIfDifferent(canDrop ? "dropdown" : "idle", true);
        return;
    }
    case kRequestBoast:
    case kRequestTantrumMelee:
    case kRequestShootBullet:
        TurnTo(request.direction);
        break;
    case kRequestSummonMohawk:
        TurnTo(request.direction);
        // Marks the boss as buffed as soon as the summoning starts; m_buffRequested is left alone
        // here.
        m_buffed = true;
        break;
    case kRequestLeap:
        m_leap = request.leap;
        m_leapRequested = true;
        break;
    case kRequestSlam:
    case kRequestGroundSumoSlam:
        m_target = Math::KyVector2(request.x, request.y);
        break;
    case kRequestMegaFlight:
        m_direction = request.direction;
        // Only the height matters to the flight, so x is set to 0.
        m_target = Math::KyVector2(0.0f, request.y);
        break;
    default:
        return;
    }
    // Indexed by request kind, so the order has to follow the kRequest values and a new kind needs
    // its entry at the same position. The first two entries serve "none" and "idle".
    static constexpr const char* kKindStates[] = {
        "idle", "idle",         "run",     "turn",         "dropdown",         "boast",
        "tantrumMelee", "summonMohawk", "leap", "slamup", "shootbullet", "chargingUpperCut",
        "boostForward", "uppercut", "groundSumoSlamUp", "megaflight", "bossretreat"};
    ChangeStateIfDifferent(kKindStates[request.kind], true);
}

// Without a movie clip the animation counts as finished, so states that wait for it don't wait
// forever.
bool KyInstallBallStateMachineComponent::IsAnimAtEnd() const
{
    return KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr ||
           KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
}

bool KyInstallBallStateMachineComponent::IsAnimStopped() const
{
    // The poses loop; one that has reached its last frame is held there and
    // counts as stopped, so a turn or a death waits for its pose once through.
    return KyGameEntityUtils::GetEntityMovieClipObject(m_owner) == nullptr ||
           KyGameEntityUtils::IsEntityAnimationStopped(m_owner) || KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
}

uint16_t KyInstallBallStateMachineComponent::CurrentFrame() const
{
    return KyGameEntityUtils::GetEntityCurrentFrame(m_owner);
}

// Brakes to a halt and finishes the state once the animation is over. After a return of true
// another state may already be on top, so the caller shouldn't go on working on its own.
bool KyInstallBallStateMachineComponent::HoldUntilAnimEnd()
{
    MoveHorizontally(0.0f);
    if (!IsAnimAtEnd())
        return false;
    FinishState();
    return true;
}

void KyInstallBallStateMachineComponent::SendToSelf(const char* name)
{
    KyEntityMessage message(KyHash::Compute(name));
    SendMsgToEntity(message);
}

// Does nothing when the state is already on top, so its OnEnter doesn't run a second time.
void KyInstallBallStateMachineComponent::ChangeStateIfDifferent(const char* name, bool immediate)
{
    if (!m_states->IsTopState(name))
        m_states->ChangeState(name, 0.0f, immediate);
}

// --- for the states ------------------------------------------------------------------------

void KyInstallBallStateMachineComponent::PlayAnim(const char* label, bool restart)
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, restart);
    // The new animation brings its own mohawk clip.
    ShowMohawkFrame(m_mohawk.frame);
}

// Gives 0 when the stats are missing. Callers test for a value above 0 before they scale, so 0
// means "don't slow" and not "stand still".
float KyInstallBallStateMachineComponent::GetSlowFactor() const
{
    const KyEntity* entity = GetEntity();
    const KyMovementStatsComponent* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    return stats != nullptr ? stats->GetSlowFactor() : 0.0f;
}

// Moves the speed one step toward the wanted value, so it has to be called on every tick to get
// there. The step is acceleration times frame time: 30 at 1/60 s changes the speed by up to 0.5.
void KyInstallBallStateMachineComponent::MoveHorizontally(float speed)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    float step = m_acceleration * m_frameTime;
    // The product of current and wanted speed is negative when they point in opposite directions.
    // Going from 4 to -3 gives -12, below -8, and gets the larger step; going from 2 to -3 gives
    // -6 and doesn't.
    if (std::fabs(speed) > 1e-6f && collision->GetMoveSpeed() * speed < kInstallBallFastReverse)
        step *= 1.5f;
    if (const float slow = GetSlowFactor(); slow > 0.0f)
    {
        // The target speed takes the full factor and the step only its root: a factor of 0.25
        // leaves a quarter of the speed but half of the acceleration.
        speed *= slow;
        step *= std::sqrt(slow);
    }
    collision->ApproachMoveSpeed(speed, step);
}

void KyInstallBallStateMachineComponent::SetVerticalSpeed(float speed)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    // A factor of 0.25 turns a launch of -20 into -10. Callers that have applied the root
    // themselves write to the collision component directly.
    if (const float slow = GetSlowFactor(); slow > 0.0f)
        speed *= std::sqrt(slow);
    collision->SetVerticalSpeed(speed);
}

float KyInstallBallStateMachineComponent::GetAngrySpeedMultiplier() const
{
    return InstallBallAskFloat(*this, InstallBallMsg::AngrySpeed, 1.0f);
}

float KyInstallBallStateMachineComponent::GetAngrySpeedMultiplierRaw() const
{
    return InstallBallAskFloat(*this, InstallBallMsg::AngrySpeedRaw, 1.0f);
}

// Sets only the facing, where 1 is left and 2 is right. m_direction, which steers movement, is
// kept separately.
void KyInstallBallStateMachineComponent::TurnTo(uint8_t direction)
{
    KyGameEntityUtils::SetEntityFacingDirection(GetEntity(), direction);
}

void KyInstallBallStateMachineComponent::PlaySound(const char* name) const
{
    if (name == nullptr || name[0] == '\0' || GetEntity() == nullptr)
        return;
    // The handle is dropped on return, so a sound started here can't be stopped later. The
    // mohawk's loop keeps its handle for that reason.
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name, true, false, true);
}

void KyInstallBallStateMachineComponent::PlaySound(const KyStringFixed<64>& name) const { PlaySound(name.CStr()); }

void KyInstallBallStateMachineComponent::Shoot(const char* projectile) const
{
    if (GetEntity() != nullptr)
        KyControlEnemyMessage::Shoot(m_owner, m_owner, 0.0f, projectile, false);
}

void KyInstallBallStateMachineComponent::Sweep(const char* attack, const Math::KyVector2& from,
                                               const Math::KyVector2& to) const
{
    if (GetEntity() != nullptr)
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, attack, from, to, 0.0f, false, 0.0f);
}

void KyInstallBallStateMachineComponent::EndSweep() const
{
    if (GetEntity() != nullptr)
        KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
}

// Leaves `out` untouched on failure. Callers rely on that by filling in a default position first
// and ignoring the result.
bool KyInstallBallStateMachineComponent::ChildWorldPosition(const char* name, Math::KyVector2& out) const
{
    const KyEntity* entity = GetEntity();
    Math::KyVector2 offset;
    if (entity == nullptr || !KyGameEntityUtils::GetChildClipOffset(m_owner, offset, name))
        return false;
    out = Math::KyVector2(entity->GetPosition().x + offset.x, entity->GetPosition().y + offset.y);
    return true;
}

void KyInstallBallStateMachineComponent::SetMaskBits(uint16_t bits, bool set) const
{
    if (KyComponentCollision* collision = GetCollision())
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, bits, set);
}

// A straight ramp from the initial to the end speed. From 4 to 10 over 3 s, a clock of 1.5 gives
// 7, and a clock of 5 would give 14 and is capped at 10. A time of 0 or less gives the end speed
// at once.
float KyInstallBallStateMachineComponent::RunSpeed(float initial, float end, float time, float clock)
{
    if (time <= 0.0f)
        return end;
    const float v = clock / time * (end - initial) + initial;
    return initial > v ? initial : std::fmin(end, v);
}

// --- presentation --------------------------------------------------------------------------

uint16_t KyInstallBallStateMachineComponent::EyeFrame(const Math::KyVector2& eye, const Math::KyVector2& lookAt,
                                                      bool facingLeft)
{
    // The eye clip has one frame per degree. The x difference is mirrored when the boss faces
    // left, so the same frames serve both directions.
    float vx = lookAt.x - eye.x;
    const float vy = lookAt.y - eye.y;
    if (facingLeft)
        vx = -vx;
    float angle = std::atan2(vy, vx) * 180.0f / 3.1415927f;
    // The arctangent gives -180 to 180 degrees, so negative angles are lifted into 0 to 360.
    if (angle < 0.0f)
        angle += 360.0f;
    // Looking straight ahead is 0 degrees and frame 90, straight down is 90 degrees and frame 180.
    // Straight up is 270, which wraps to 0 and becomes 1, as frames are counted from 1.
    const int32_t frame = int32_t(angle + 90.0f) % 360;
    return uint16_t(frame == 0 ? 1 : frame);
}

void KyInstallBallStateMachineComponent::UpdateEye()
{
    const KyEntity* entity = GetEntity();
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    if (entity == nullptr || clip == nullptr)
        return;
    KyMovieClipRef eyeball = clip->FindDescendantByName("eyeball");
    if (!eyeball.IsValid())
        return;
    // The boss's own position stands in if the offset of the "eyeball" child can't be found.
    Math::KyVector2 eye(entity->GetPosition().x, entity->GetPosition().y);
    ChildWorldPosition("eyeball", eye);
    eyeball.GotoFrame(EyeFrame(eye, m_lookAt, !(KyGameEntityUtils::GetEntityFacing(m_owner) == 2)), false);
}

void KyInstallBallStateMachineComponent::UpdateAmbientEffect()
{
    // The name works as a one-time order: when it is set, the effect is exchanged once and the
    // name is emptied again, so the effect isn't restarted on every frame.
    if (m_ambientEffectName.IsEmpty())
        return;
    if (m_ambientEffect != nullptr)
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_ambientEffect);
    m_ambientEffect = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_ambientEffectName,
                                                       "KyInstallBallStateMachineComponent::HandlePostTickMessage");
    m_ambientEffectName = KyStringFixed<64>();
}

namespace
{
// Looked up anew on each use instead of being stored, because a change of animation replaces the
// clip. Without a clip the reference is invalid and callers stop there.
KyMovieClipRef InstallBallMohawkClip(const KyEntityHandle& owner)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    return clip != nullptr ? clip->FindDescendantByName("mohawk") : KyMovieClipRef();
}
}  // namespace

// Starts another mohawk animation from its first frame. With no mohawk clip showing it returns
// early, and the stored label and clock keep their old values.
void KyInstallBallStateMachineComponent::ShowMohawkLabel(const char* label)
{
    KyMovieClipRef mohawk = InstallBallMohawkClip(m_owner);
    if (!mohawk.IsValid())
        return;
    m_mohawkLabel = KyStringFixed<64>(label);
    mohawk.GotoLabel(label, false);
    m_mohawk.ended = false;
    KyMovieClipRef object = mohawk.GetChild("mohawkObject");
    // A label without a "mohawkObject" child is a still picture. Nothing in it will ever end, and
    // UpdateMohawk therefore doesn't wait for it.
    m_mohawk.animated = object.IsValid();
    if (m_mohawk.animated)
    {
        m_mohawk.frame = 1;
        m_mohawk.frameCount = object.GetTotalFrames();
        ShowMohawkFrame(1);
    }
}

void KyInstallBallStateMachineComponent::ShowMohawkFrame(uint16_t frame)
{
    KyMovieClipRef mohawk = InstallBallMohawkClip(m_owner);
    if (!mohawk.IsValid())
        return;
    KyStringFixed<64> current;
    // After a change of animation the new clip may stand on another label, so the stored one is
    // selected again before the frame is set. The label is left alone when it already fits.
    if (!m_mohawkLabel.IsEmpty() && (!mohawk.GetCurrentFrameLabel(current) || current != m_mohawkLabel))
        mohawk.GotoLabel(m_mohawkLabel.CStr(), false);
    if (KyMovieClipRef object = mohawk.GetChild("mohawkObject"); object.IsValid())
        object.GotoFrame(frame, false);
}

bool KyInstallBallStateMachineComponent::IsTopCalm() const
{
    for (const char* name : kCalmStates)
        if (m_states->IsTopState(name))
            return true;
    return false;
}

void KyInstallBallStateMachineComponent::UpdateMohawk(float dt)
{
    m_clipPresent = InstallBallMohawkClip(m_owner).IsValid();
    if (m_clipPresent)
    {
        // Only phase 0, the mohawk's idle, loops. In other phases the animation stops on its last
        // frame, and `ended` reports it.
        m_mohawk.Step(dt, m_mohawkPhase == 0);
        ShowMohawkFrame(m_mohawk.frame);
    }
    // The buff waits for a calm state; the drawing, when there is one, for the
    // end of the mohawk's current animation.
    const bool animationDone = !m_clipPresent || m_mohawk.ended || !m_mohawk.animated;
    // The request flag isn't cleared here; leaving phase 3 below is what keeps the buff from being
    // started again on the next frame.
    if (m_buffRequested && m_mohawkPhase == 3 && animationDone && IsTopCalm())
    {
        ShowMohawkLabel("idle");
        m_mohawkPhase = 0;
        ApplyMohawkBuff();
    }
}

void KyInstallBallStateMachineComponent::ApplyMohawkBuff()
{
    // The old loop is stopped before its handle is overwritten, as it couldn't be reached after
    // that.
    if (m_electroSound[0] != -1)
        KySoundMessage::RequestStopSound(m_owner, m_owner, KySoundPlayHandle{m_electroSound[0], m_electroSound[1]});
    m_electroSound[0] = m_electroSound[1] = -1;
    if (!m_settings.mohawkElectroSound.IsEmpty())
    {
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, m_settings.mohawkElectroSound.CStr(), true, true,
                                         true);
        // Kept so that RemoveEntity, or another call of this method, can stop the loop.
        m_electroSound[0] = handle.m_slot;
        m_electroSound[1] = handle.m_serial;
    }
    // The sound above starts on every call, but the buff is applied only once.
    if (m_buffName.IsEmpty() || m_buffApplied)
        return;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyBuffLibrary* library = design != nullptr ? design->GetBuffLibrary() : nullptr;
    // If the design data, the library or the named buff is missing, m_buffApplied stays false and
    // the boss goes on without the buff.
    if (const KyBuffTemplate* buff = library != nullptr ? library->FindBuff(m_buffName.CStr()) : nullptr)
    {
        buff->ApplyBuffWithoutNewComponents(m_owner);
        m_buffApplied = true;
    }
}
