// The air states: "jump" and "doublejump", "fall", "shieldbounce", "downshoot",
// "dragfall" (with the drag-fall contacts) and "skyrangerfly".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyReplicationRecords.h"
#include "game/actors/KyCharacterStates.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KyRelicData.h"
#include "game/actors/KyProjectileUtil.h"

using Machine = KyCharacterStateMachineComponent;
using Tuning = KyCharacterTuning;

namespace KyAirStatesLocal
{
constexpr uint32_t kMsgPreAbilityVelocity = KyHash::Compute("GetPreAbilityMountVelocity");
constexpr float kDegToRad = 3.14159265f / 180.0f;

// "TractorBeam.AllowHorizontalMovement" of the subscribers; true when nobody answers.
bool HorizontalMovementAllowed(const KyEntityHandle& owner)
{
    return KyEntityMgr::PeekInstance() == nullptr || KyTractorBeamMessage::AllowHorizontalMovement(owner);
}

// The air-control rule shared by "jump" and "fall": face the move, try a dive,
// report a change of direction.
void AirControl(Machine::StateBase& state, const KyControlCharacterMessage::tControlData& move, float target,
                bool report)
{
    // The component is fetched once because TryDive may leave the calling state partway through
    // this function.
    Machine* c = state.GetComponent();
    const float before = c->GetMoveVelocityX();
    // The old facing has to be read before FaceSide changes it, or a turn could not be detected
    // afterwards.
    const int32_t faced = state.FacingSide();
    c->FaceSide(move.move, state.Owner());
    state.TryDive(move.roll);
    // Move values and facing sides share the numbering 1 left, 2 right. Facing 2 with move 1 is a
    // turn; move 0 is not.
    const bool turned = (move.move == 1 || move.move == 2) && move.move != faced;
    const bool started = std::fabs(before) < 0.001f && std::fabs(target) >= 0.001f;
    if (report && (turned || started))
        state.SendMoveActionMetric();
}
}  // namespace KyAirStatesLocal

using namespace KyAirStatesLocal;

// --- jump and doublejump ----------------------------------------------------------------

void Machine::StateJump::OnEnter(const char* previous)
{
    (void)previous;
    const Tuning& tuning = m_component->GetTuning();
    const int32_t limit = tuning.maxJumpCount + m_component->m_extraJumps;
    m_groundCheckDelay = kGroundCheckDelay;
    // Decided before the count is raised below. With a limit of 2, the first entry sees 0 used and
    // is a plain jump, and the second sees 1 and is a double jump.
    const bool isDouble = m_component->m_jumpsUsed >= 1 && m_component->m_jumpsUsed < limit;
    KyComponentCollision* collision = m_component->GetCollision();
    if (m_component->m_pendingJumpPushSet && collision != nullptr)
    {
        // The stored push is used once. The flag is cleared before the push is added, so the next
        // jump does not repeat it.
        m_component->m_pendingJumpPushSet = false;
        collision->AddPushVelocity(m_component->m_pendingJumpPush, &tuning.pushDecayExplodePush);
    }
    const KyMovementStatsComponent* stats = m_component->GetMovementStats();
    // A double jump takes its speed from the movement stats and gets 0 without them, while a first
    // jump takes it from GetJumpOverride.
    const float speed = isDouble ? (stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kDoubleJump) : 0.0f)
                                 : m_component->GetJumpOverride();
    // Up is negative on the vertical axis, so the jump speed is negated.
    m_component->SetVerticalVelocity(-speed);
    PlayAnim(isDouble ? "doublejump" : "jump", true, false);
    m_component->m_landingFlag = false;
    // The count stops at the limit, so entering this state by another route cannot push it past
    // what RequestJump compares against.
    if (m_component->m_jumpsUsed < limit)
        ++m_component->m_jumpsUsed;
    // Each jump gives the dive back, so a character that dived and then jumped again may dive once
    // more.
    m_component->m_diveAvailable = true;
    m_component->m_downShotAllowed = true;
    m_component->SetMoveAccel(tuning.accel[Tuning::kAccelJump]);
    m_component->UpdateSprintFromMove();
    SendToOwner("PlayJumpSound");
    KyMetricsPlayerStatsMessage::Jump(m_component->GetEntityHandle(), isDouble);
    if (KyEntityMgr::PeekInstance() != nullptr)
        KyTractorBeamMessage::NotifyJump(m_component->GetEntityHandle());
    // Only the double jump clears status effects. The number to clear travels in the message's
    // result slot, with 0 as its argument.
    if (isDouble && tuning.jumpNumStickyStatusToClear != 0)
    {
        KyEntityMessage reduce(KyHash::Compute("ReduceHarmfulStatusEffects"));
        reduce.SetArgument(0.0f);
        reduce.SetResult(tuning.jumpNumStickyStatusToClear);
        m_component->SendMsgToEntity(reduce);
    }
}

void Machine::StateJump::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    m_component->UpdateSprintFromMove();
    // Must come before the IsAnimStopped check below: it stops the clip on its last frame, and
    // that stop is what lets the jump turn into a fall.
    HoldAnimOnLastFrame();
    // The body may still touch the ground it jumped from, so the first four ticks skip the landing
    // check. Without the delay the jump could land again at once.
    if (m_groundCheckDelay > 0)
    {
        --m_groundCheckDelay;
        return;
    }
    if (m_component->IsOwnerOnGround())
    {
        Land();
        return;
    }
    // The jump lasts as long as its animation. When that has stopped, a tractor beam has the first
    // claim on the character, and otherwise it falls.
    if (m_component->GetCollision() != nullptr && IsAnimStopped() && !TryHeavyTractorBeamInfluence())
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateJump::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    const bool allowed = HorizontalMovementAllowed(m_component->GetEntityHandle());
    const float target = GetAirMoveSpeed(move);
    // When a beam forbids sideways movement the current velocity is left as it is, not zeroed.
    // Facing and diving still work, but no move action is reported.
    if (allowed)
        m_component->SetMoveVelocity(target);
    AirControl(*this, move, target, allowed);
}

void Machine::StateJump::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // A press during the first four ticks is ignored, so one hurried double press does not use up
    // the second jump at take-off.
    if (m_groundCheckDelay > 0)
        return;
    const int32_t limit = m_component->GetTuning().maxJumpCount + m_component->m_extraJumps;
    if (m_component->m_jumpsUsed > 0 && m_component->m_jumpsUsed < limit)
        ChangeStateIfNotCurrent("doublejump");
}

// --- fall -------------------------------------------------------------------------------

void Machine::StateFall::OnEnter(const char* previous)
{
    // Coming from "dropdown", the character must go on passing through edges, or it would land on
    // the one it is dropping from. From any other state the flag is switched off.
    m_dropThroughHeld = previous != nullptr && std::strcmp(previous, "dropdown") == 0;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, m_dropThroughHeld);
    // Played without restart, so a descend animation that is already running continues smoothly.
    PlayAnim("descend", false, false);
    m_component->m_downShotAllowed = true;
    m_component->SetMoveAccel(m_component->GetTuning().accel[Tuning::kAccelFall]);
    m_component->UpdateSprintFromMove();
}

void Machine::StateFall::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    HoldAnimOnLastFrame();
    m_component->UpdateSprintFromMove();
}

void Machine::StateFall::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    // The order sets the priority: landing comes first, then a ride or shield bounce, and the
    // tractor beam is asked only when neither happened.
    if (m_component->IsOwnerOnGround())
        Land();
    else if (!TryStartRide())
        TryHeavyTractorBeamInfluence();
}

void Machine::StateFall::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // The carried speed is added to the air speed for the whole fall. With 3 carried and an air
    // speed of 5, moving right gives 8, moving left gives -2, and no input drifts at 3.
    const float target = GetAirMoveSpeed(move) + m_carriedSpeed;
    m_component->SetMoveVelocity(target);
    AirControl(*this, move, target, true);
    // AirControl may have started a dive, and then OnExit has already cleared the edge flag. Going
    // on could set it again and leave the body passing through edges outside the fall.
    if (!IsCurrentState("fall"))
        return;
    KyComponentCollision* collision = m_component->GetCollision();
    // The flag is touched only when the input differs from the stored state: letting go makes
    // edges solid again, and pressing down lets the body through them.
    if (!move.dropDown && m_dropThroughHeld)
    {
        m_dropThroughHeld = false;
        if (collision != nullptr)
            collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
    }
    else if (move.dropDown && !m_dropThroughHeld)
    {
        m_dropThroughHeld = true;
        if (collision != nullptr)
            collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    }
}

void Machine::StateFall::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // While down is held the character is dropping through edges, and the jump press is ignored
    // until it is let go.
    if (!m_dropThroughHeld)
        RequestJump();
}

void Machine::StateFall::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
    // The carried speed is cleared on leaving and not on entering, because the sky ranger flight
    // writes it just before it changes to this state.
    m_carriedSpeed = 0.0f;
    m_component->SetDropInVerticalSmoothing(false);
}

// --- shieldbounce -------------------------------------------------------------------------

void Machine::StateShieldBounce::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("jump", true, false);
    // A bounce gives jumps back: with a limit of 2, a character that had used both can double jump
    // again. A count of 0 or 1 stays as it is.
    if (m_component->m_jumpsUsed > 1)
        m_component->m_jumpsUsed = 1;
    m_component->m_downShotAllowed = true;
    const KyComponentCollision* collision = m_component->GetCollision();
    // The machine that owns the character reports the bounce. The push velocity goes as the
    // argument and the vertical speed as the result, so both must already be set when this state
    // is entered.
    if (m_component->IsOwnerLocal() && collision != nullptr)
    {
        KyEntityMessage replicate(KyHash::Compute("PlayerControl.RequestRemoteShieldBounceState"));
        replicate.SetArgument(collision->GetPushVelocity());
        replicate.SetResult(collision->GetVerticalSpeed());
        m_component->SendMsgToEntity(replicate);
    }
}

void Machine::StateShieldBounce::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    HoldAnimOnLastFrame();
    if (m_component->IsOwnerOnGround())
    {
        Land();
        return;
    }
    if (m_component->GetCollision() != nullptr && IsAnimStopped() && !TryHeavyTractorBeamInfluence())
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateShieldBounce::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // Input here turns the character and may start a dive, but sets no move velocity, so the
    // bounce keeps its own course.
    const int32_t faced = FacingSide();
    m_component->FaceSide(move.move, Owner());
    TryDive(move.roll);
    if ((move.move == 1 || move.move == 2) && move.move != faced)
        SendMoveActionMetric();
}

// --- downshoot ------------------------------------------------------------------------------

void Machine::StateDownShoot::OnEnter(const char* previous)
{
    (void)previous;
    KyGunKickbackData kick;
    m_component->GetDownShootKickback(kick);
    m_hangTimer = kick.hangtime;
    // Two ticks pass without a landing check, so a shot fired from the ground has time to lift the
    // body; the third tick is the first that can land.
    m_landingDelay = 2;
    m_holdForGunArm = kick.holdanimforgunarm;
    m_component->SetMoveAccel(m_component->GetTuning().accel[Tuning::kAccelDownShoot]);
    m_component->UpdateSprintFromMove();
    PlayAnim("shootdown", true, false);
    KyComponentCollision* collision = m_component->GetCollision();
    if (collision != nullptr)
    {
        // On the ground the kickback starts again from full strength, undoing the weakening left
        // by earlier shots in the air.
        if (collision->IsOnGround())
            m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
        // The kick is opposite to the shot, hence the minus sign, and it is mirrored when the
        // character faces left. A charged shot scales it.
        float h = -kick.velocity.x * (m_charged ? kick.chargespeedmult : 1.0f);
        if (FacingSide() == 1)
            h = -h;
        if (std::fabs(h) > 1e-6f)
        {
            const float v = collision->GetPushVelocity();
            float result = h;
            // Limits how far repeated kicks add up. With h at 4, a push velocity of 3 gets the
            // full 4, 5 gets 8 - 5 = 3, and 8 or more gets nothing. The other branch does the same
            // for kicks to the left.
            if (h > 0.0f)
                result = v >= 2.0f * h ? 0.0f : (v > h ? 2.0f * h - v : h);
            else
                result = v <= 2.0f * h ? 0.0f : (v < h ? 2.0f * h - v : h);
            // Clears the walking speed so that the sideways motion comes from the kick alone.
            m_component->SetMoveVelocity(0.0f);
            collision->AddPushVelocity(Math::KyVector2(result, 0.0f), &m_component->GetTuning().pushDecayDownShoot);
        }
        const float e = m_component->m_kickbackVerticalSpeed;
        if (std::fabs(e) > 1e-6f)
        {
            float m = e * (m_charged ? kick.chargespeedmult : 1.0f);
            // The ground bonus is taken from the uncharged value. With e at 10, a charge factor of
            // 2 and a ground factor of 1.5, m becomes 20 + 5 = 25.
            if (collision->IsOnGround() && kick.groundspeedmult > 0.0f)
                m += (kick.groundspeedmult - 1.0f) * e;
            const KyMovementStatsComponent* stats = m_component->GetMovementStats();
            // The square root softens the slowdown: a slow factor of 0.25 halves the kick and does
            // not quarter it.
            if (stats != nullptr && stats->GetSlowFactor() > 0.0f)
                m *= std::sqrt(stats->GetSlowFactor());
            float pressure = 0.0f;
            // Pressure weakens shots in the air only. A pressure of 0.25 leaves three quarters of
            // the kick, and 1 or more leaves none.
            if (!collision->IsOnGround() && m_component->GetDownShootPressurePercent(pressure))
                m *= std::clamp(1.0f - pressure, 0.0f, 1.0f);
            const float vy = collision->GetVerticalSpeed();
            // A rising body is lifted to the kick speed at least, without adding the two: with m
            // at 10, -5 becomes -10 and -12 stays. A body that is falling has the kick subtracted,
            // so 3 becomes -7.
            if (vy < 0.0f)
                collision->SetVerticalSpeed(std::min(vy, -m));
            else
                collision->SetVerticalSpeed(vy - m);
        }
    }
    // Weakened after use, so the decay applies to the next shot and not to this one. The value
    // lives on the component and therefore lasts from one down shot to the next until the ground
    // resets it.
    m_component->m_kickbackVerticalSpeed *= m_component->GetKickbackDecay();
    m_component->m_shootDirectionOverride = false;
    m_component->m_headLookDisabled = true;
    // The charge belongs to a single shot. It is read above, so it can be cleared only here at the
    // end.
    m_charged = false;
}

void Machine::StateDownShoot::Tick(float dt)
{
    UpdateGunArm();
    m_component->UpdateSprintFromMove();
    if (m_hangTimer > 0.0f)
        m_hangTimer -= dt;
    if (m_landingDelay > 0)
        --m_landingDelay;
    else if (m_component->IsOwnerOnGround())
    {
        if (m_holdForGunArm)
            m_component->m_downShotCooldown = 0.0625f;
        Land();
        return;
    }
    // Both the animation and the hang time must be over, so the longer of the two decides when the
    // fall begins.
    if (IsAnimOnLastFrame() && m_hangTimer <= 0.0f)
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateDownShoot::OnExit(const char* next)
{
    (void)next;
    // Undone here because any way out of the state, including an interruption, passes through the
    // exit.
    m_component->m_shootDirectionOverride = false;
    m_component->m_headLookDisabled = false;
}

// --- drag falls -------------------------------------------------------------------------
// A dragger (an entity whose drag collision is the edge volume "dragfallshape")
// carries a character that got onto the far side of its edge; the "dragfall"
// state holds the character on the edge until the dragger lets go or the
// ground comes up to meet it.

namespace KyDragStatesLocal
{
constexpr uint32_t kMsgGetShieldEntity = KyHash::Compute("GetShieldEntityHandle");
constexpr uint32_t kDragShape = KyHash::Compute("dragfallshape");
// The collision categories a dragged body stops meeting: terrain and platforms.
constexpr uint16_t kDragMaskBits = 1 | 2;
constexpr const char* kPointFunction = "KyCharacterStateMachineComponent::StateDragFall::GetPointOnDragFallCollision";

// The entity that carries the dragger's drag collision: the one that answers
// "GetShieldEntityHandle", else the dragger itself.
KyEntity* DragCarrier(const KyEntityHandle& dragger)
{
    KyEntity* entity = dragger.IsValid() ? dragger.Get() : nullptr;
    if (entity == nullptr)
        return nullptr;
    // Starts as the dragger itself, so the dragger is the answer when nobody handles the message.
    // A handler replaces it through the pointer.
    KyEntityHandle carrier = dragger;
    KyEntityMessage shield(kMsgGetShieldEntity);
    shield.SetArgument<KyEntityHandle*>(&carrier);
    // The message holds a pointer to the local handle, which is valid only during this call, so
    // the answer is read immediately afterwards.
    entity->HandleMessage(shield);
    return carrier.IsValid() ? carrier.Get() : nullptr;
}

// The dragger's drag shape volume with a fixture; null without one.
const KyCollisionVolume* DragShape(const KyEntityHandle& dragger)
{
    KyEntity* carrier = DragCarrier(dragger);
    const auto* collision = carrier != nullptr ? carrier->GetComponent<KyComponentCollision>() : nullptr;
    const KyCollisionVolume* volume = collision != nullptr ? collision->GetVolumeById(kDragShape) : nullptr;
    // Callers hand the fixture to the geometry helpers, so a volume without one counts as no
    // shape.
    return volume != nullptr && volume->GetFixture() != nullptr ? volume : nullptr;
}

// The measures of the owner against the drag edge: whether it lies within the
// edge's span, the closest point on the edge, the signed distance along the
// edge's normal, and the height of the ground under the owner.
struct DragMeasure
{
    bool withinSpan = false;
    bool found = false;
    Math::KyVector2 closest;
    float distance = 0.0f;
    float ground = KyGameCollisionUtil::kNoHeight;
};

// Returns true once a shape could be measured, not when the owner is in a useful place. Callers
// must still check withinSpan and found.
bool MeasureDrag(const Machine& machine, const KyEntityHandle& dragger, DragMeasure& out)
{
    const KyEntity* owner = machine.GetEntity();
    const KyCollisionVolume* shape = DragShape(dragger);
    if (owner == nullptr || shape == nullptr || shape->GetShapeType() != kPhysicsShapeEdge)
        return false;
    const Math::KyVector2 p(owner->GetPosition().x, owner->GetPosition().y);
    out.withinSpan = KyGameCollisionUtil::IsPointWithinEdge(shape->GetFixture(), p);
    KyClosestPointResult closest;
    out.found = KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, shape->GetFixture(), shape->GetShapeType(), p, closest);
    out.closest = closest.m_point;
    // The offset from the edge projected on its normal: positive in front of the edge, negative
    // behind it. With the normal pointing up at (0, -1), an owner 2 above the edge has -2 * -1 =
    // 2, and one 2 below has -2.
    out.distance = (p.x - closest.m_point.x) * closest.m_normal.x + (p.y - closest.m_point.y) * closest.m_normal.y;
    out.ground = KyGameCollisionUtil::CastVerticalRayFromTop(p.x);
    return true;
}
}  // namespace KyDragStatesLocal

namespace KDL = KyDragStatesLocal;

// --- drag-fall contacts --------------------------------------------------------------

bool Machine::IsInsideDragFallShape(const KyEntityHandle& dragger) const
{
    KDL::DragMeasure m;
    // The owner must be on or behind the edge, and the ground must lie below the closest point.
    // Since y grows downwards, below means a greater y.
    return KDL::MeasureDrag(*this, dragger, m) && m.withinSpan && m.found && m.distance <= 0.0f &&
           m.ground > m.closest.y;
}

bool Machine::IsDragFallContact(const KyEntityHandle& dragger) const
{
    for (const KyEntityHandle& contact : m_dragFallContacts)
        if (contact.GetIndex() == dragger.GetIndex())
            return true;
    return false;
}

void Machine::AddIgnoredDragger(const KyEntityHandle& dragger)
{
    // With no contacts there is nothing to drop, and a dragger that is already listed is not added
    // twice.
    if (m_dragFallContacts.empty())
        return;
    for (const KyEntityHandle& ignored : m_ignoredDraggers)
        if (ignored.GetIndex() == dragger.GetIndex())
            return;
    m_ignoredDraggers.push_back(dragger);
}

// A dragger becomes a contact only while the owner is still in front of its edge. A drag fall
// therefore needs two checks: at a distance of 0.5 the contact is recorded, and at -0.1 on a later
// check the fall can start. An owner first seen behind the edge is not caught.
void Machine::UpdateDragFallContact(const KyEntityHandle& dragger)
{
    KDL::DragMeasure m;
    const bool measured = KDL::MeasureDrag(*this, dragger, m);
    if (!IsDragFallContact(dragger))
    {
        if (measured && m.withinSpan && m.found && m.distance > 0.0f && m.ground > m.closest.y)
            m_dragFallContacts.push_back(dragger);
        return;
    }
    // Out of the edge's span: dropped after physics (the ignored list).
    if (!measured || !m.withinSpan)
        AddIgnoredDragger(dragger);
}

// The default check of a dragger's drag: a contender that got inside the shape
// starts a drag fall, which the authority tells the other machines about.
bool Machine::StateBase::CheckDragFall(const KyEntityHandle& dragger)
{
    KyEntity* owner = Owner();
    // A character under remote authority does not decide this for itself; that machine sends the
    // connection instead.
    if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
        return false;
    m_component->UpdateDragFallContact(dragger);
    if (!m_component->IsDragFallContact(dragger))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyCharacterStateMachineComponent::StateBase::CheckDragFall",
              "[ DRAG FALL ] Checking dragger, and failing to become contender");
        return false;
    }
    if (!dragger.IsValid() || !m_component->IsInsideDragFallShape(dragger))
        return false;
    auto* drag = static_cast<StateDragFall*>(m_component->FindState("dragfall"));
    // The cast relies on the state named "dragfall" being a StateDragFall. Being in that state
    // already is refused, so a running drag is not restarted.
    if (drag == nullptr || IsCurrentState("dragfall"))
        return false;
    // Must be set before GetAttachPoint, which measures against this dragger, and before the state
    // change, whose first PostTick would otherwise go straight to "idle".
    drag->m_dragger = dragger;
    Math::KyVector2 point;
    if (drag->GetAttachPoint(point))
        drag->m_attachPoint = drag->m_lastPoint = point;
    Machine* component = m_component;  // this state is left by the change
    component->ChangeState("dragfall");
    // The change may not have put "dragfall" on top. The remote side is told only when it did, so
    // it does not attach a character that is not being dragged.
    const char* top = component->GetTopStateName();
    if (top == nullptr || std::strcmp(top, "dragfall") != 0)
        return true;
    KyDragConnectInfo info;
    info.dragged = owner->GetHandle();
    info.contactPoint = drag->m_attachPoint;
    KyGameEntityUtils::SendRemoteDragConnect(dragger, info);
    return true;
}

// --- dragfall ---------------------------------------------------------------------------

bool Machine::StateDragFall::GetPointOnDragFallCollision(const Math::KyVector2& from, Math::KyVector2& out) const
{
    // An invalid handle fails quietly, because a released dragger is a normal end of the drag. The
    // failures below are logged.
    if (!m_dragger.IsValid())
        return false;
    KyEntity* carrier = KDL::DragCarrier(m_dragger);
    if (carrier == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, KDL::kPointFunction,
              "[DRAGFALL] drag entity is invalid, couldn't not get point on drag collision!");
        return false;
    }
    const auto* collision = carrier->GetComponent<KyComponentCollision>();
    const KyCollisionVolume* volume = collision != nullptr ? collision->GetVolumeById(KDL::kDragShape) : nullptr;
    if (volume == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, KDL::kPointFunction,
              "[DRAGFALL] special drag fall shape doesn't exist, can't grab contact point!");
        return false;
    }
    KyClosestPointResult closest;
    // Non-finite coordinates are refused because callers teleport the owner to the result. The
    // output is written only on success.
    if (volume->GetShapeType() != kPhysicsShapeEdge || volume->GetFixture() == nullptr ||
        !KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, volume->GetFixture(), volume->GetShapeType(), from,
                                                       closest) ||
        !std::isfinite(closest.m_point.x) || !std::isfinite(closest.m_point.y))
    {
        KyLog(kLogWarning, g_logChannelDefault, KDL::kPointFunction,
              "Tried getting best position for drag fall positioning, but shape is invalid or unsupported type!");
        return false;
    }
    out = closest.m_point;
    return true;
}

bool Machine::StateDragFall::GetAttachPoint(Math::KyVector2& out) const
{
    const KyEntity* owner = Owner();
    return owner != nullptr &&
           GetPointOnDragFallCollision(Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y), out);
}

void Machine::StateDragFall::OnEnter(const char* previous)
{
    (void)previous;
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        // Terrain and platforms must stop blocking the body, or they would hold it back while the
        // edge pulls it along.
        collision->GetInterface().SetVolumeMaskBits(0, KDL::kDragMaskBits, false);
        collision->m_gravityEnabled = false;
        // Setting the gravity flag is followed by this call here and in OnExit, so that the body
        // takes up the change.
        collision->UpdateGravityScale();
        collision->SetStepSyncEnabled(false);
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    }
    PlayAnim("finale", true, false);
    m_component->m_allowRemoteInterpolationFacing = false;
    m_component->m_headClipsFrozen = true;
    m_component->ResetSprint();
    // Player control stays off until OnExit, which has to reverse what is switched here; a new
    // switch added on one side needs its counterpart on the other.
    m_component->m_controlDisabled = true;
    m_component->EndLowerGravity();
}

// Held on the drag shape while the dragger keeps it; let go over ground that
// has come up to the point (after the release delay), or at once when the
// dragger or its shape is gone.
void Machine::StateDragFall::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    KyEntity* owner = Owner();
    Math::KyVector2 point;
    // Searches from the last point and not from the owner's position, so the character keeps its
    // place along the edge as the edge moves.
    if (owner == nullptr || !m_dragger.IsValid() || !GetPointOnDragFallCollision(m_lastPoint, point))
    {
        ChangeStateIfNotCurrent("idle");
        return;
    }
    m_lastPoint = point;
    // Counted down before the test, so a delay of 0.1 with a dt of 0.1 already allows the release
    // in this same call.
    if (m_releaseDelay > 0.0f)
        m_releaseDelay -= dt;
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(owner->GetPosition().x);
    // With y growing downwards, ground at 9.5 has risen past a point at 10, so the owner is set on
    // it and let go. Ground at 12 is still below, and the drag goes on.
    if (m_releaseDelay <= 0.0f && ground <= point.y)
    {
        owner->Teleport(Math::KyVector2(owner->GetPosition().x, ground), false);
        ChangeStateIfNotCurrent("idle");
        return;
    }
    owner->Teleport(point, false);
}

void Machine::StateDragFall::OnDraggerReleased(const KyEntityHandle& dragger)
{
    // Clears the handle and leaves the state change to the next PostTick, which finds no dragger
    // and goes to "idle". A release by some other dragger is ignored.
    if (dragger.GetIndex() == m_dragger.GetIndex())
        m_dragger = KyEntityHandle();
}

void Machine::StateDragFall::OnDraggerMoved(const KyEntityHandle& dragger)
{
    KyEntity* owner = Owner();
    if (owner == nullptr)
        return;
    // The sender is adopted as the dragger even when no point is found; the owner and the last
    // point then stay where they are.
    m_dragger = dragger;
    Math::KyVector2 point;
    if (GetPointOnDragFallCollision(m_lastPoint, point))
    {
        owner->Teleport(point, false);
        m_lastPoint = point;
    }
}

void Machine::StateDragFall::OnSetDragFallParent(const KyEntityHandle& parent, float delay)
{
    KyEntity* owner = Owner();
    if (owner == nullptr)
        return;
    m_releaseDelay = delay;
    m_dragger = parent;
    Math::KyVector2 point;
    // A new parent has its own edge, so the search starts from the owner's position and not from
    // the last point on the old edge.
    if (GetAttachPoint(point))
    {
        owner->Teleport(point, false);
        m_lastPoint = point;
    }
}

void Machine::StateDragFall::OnExit(const char* next)
{
    (void)next;
    // Reverses the collision changes of OnEnter. Leaving one out would let the character sink
    // through terrain, float or pass through drop-down edges after the drag.
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->GetInterface().SetVolumeMaskBits(0, KDL::kDragMaskBits, true);
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        collision->SetStepSyncEnabled(true);
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
    }
    // Cleared so that a delay given for this drag does not hold up the release of the next one.
    m_releaseDelay = 0.0f;
    m_component->m_allowRemoteInterpolationFacing = true;
    m_component->m_headClipsFrozen = false;
    m_component->m_controlDisabled = false;
}

// --- skyrangerfly --------------------------------------------------------------------------------

Machine::StateSkyRangerFly::Settings Machine::StateSkyRangerFly::ReadSettings()
{
    Settings settings;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* relics = design != nullptr ? design->GetRelicLibrary() : nullptr;
    const KyRelicData* relic = relics != nullptr ? relics->FindRelic(KyHash::Compute("skyranger")) : nullptr;
    if (relic == nullptr)
        return settings;
    const KyRelicAbilitySettings& a = relic->m_activeAbilitySettings;
    settings.timeTillMaxSpeed = a.timeTillMaxSpeed;
    settings.minActivationTime = a.minActivationTime;
    settings.minActivationTimeSpeed = a.minActivationTimeSpeed;
    settings.initialMomentumInfluenceTime = a.initialMomentumInfluenceTime;
    settings.speed = a.speed;
    settings.initialSpeed = a.initialSpeed;
    settings.turnSpeed = a.turnSpeed;
    settings.groundImpactGrenade = a.groundImpactGrenade;
    return settings;
}

void Machine::StateSkyRangerFly::OnEnter(const char* previous)
{
    (void)previous;
    // Read again on each entry and kept as a copy, so one flight uses the same values from start
    // to end.
    m_settings = ReadSettings();
    m_entryVelocity = Math::KyVector2(0.0f, 0.0f);
    m_flightVelocity = Math::KyVector2(0.0f, 0.0f);
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
        Math::KyVector2 velocity;
        KyEntityMessage query(kMsgPreAbilityVelocity);
        query.SetArgument<Math::KyVector2*>(&velocity);
        // A handler of the query supplies the velocity, through the pointer, in place of the
        // body's own speed. Without an answer the body's current speeds are the starting momentum.
        m_entryVelocity = m_component->SendMsgToEntity(query) == kMsgResultHandled
                              ? velocity
                              : Math::KyVector2(collision->GetMoveSpeed(), collision->GetVerticalSpeed());
    }
    m_turnRate = m_turnInput = 0.0f;
    // For the first quarter second contacts cannot end the flight, which gives the character time
    // to leave the ground it started from.
    m_endCheckTimer = 0.25f;
    m_elapsed = 0.0f;
    // A push left over from an earlier flight would otherwise end this one as soon as the quarter
    // second is over.
    m_pushedByScreenEdge = false;
    PlayAnim("skyranger", false, false);
    if (m_component->GetTuning().flyNumStickyStatusToClear != 0)
    {
        KyEntityMessage reduce(KyHash::Compute("ReduceHarmfulStatusEffects"));
        reduce.SetArgument(0.0f);
        reduce.SetResult(m_component->GetTuning().flyNumStickyStatusToClear);
        m_component->SendMsgToEntity(reduce);
    }
    m_component->ResetSprint();
}

void Machine::StateSkyRangerFly::Tick(float dt)
{
    UpdateGunArm();
    m_elapsed += dt;
    // Closes a tenth of the gap to the wanted turn rate each tick, which eases turns in and out.
    // At 210 degrees a second, about 3.67 radians, full input gives 0.37 after one tick and 0.70
    // after two.
    m_turnRate += (m_settings.turnSpeed * kDegToRad * m_turnInput - m_turnRate) * 0.1f;
    KyComponentCollision* collision = m_component->GetCollision();
    if (collision == nullptr)
        return;
    // An upright body has angle 0 but should fly upwards, so the heading is turned back by 90
    // degrees: angle 0 gives (0, -1), and a quarter turn gives (1, 0), to the right.
    const float angle = collision->GetAngle() - 90.0f * kDegToRad;
    const Math::KyVector2 heading(std::cos(angle), std::sin(angle));
    float speed = m_settings.minActivationTimeSpeed;
    if (m_elapsed > m_settings.minActivationTime)
    {
        // A negative initial speed means starting at the full flight speed, with no ramp.
        const float start = m_settings.initialSpeed >= 0.0f ? m_settings.initialSpeed : m_settings.speed;
        const float t = m_settings.timeTillMaxSpeed > 0.0f
                            ? std::clamp((m_elapsed - m_settings.minActivationTime) / m_settings.timeTillMaxSpeed, 0.0f, 1.0f)
                            : 0.0f;
        // With a start of 4, a full speed of 12 and a ramp of 2 seconds, one second past the
        // activation time gives t = 0.5 and a speed of 8.
        speed = start + (m_settings.speed - start) * t;
    }
    // Fades out the entry momentum: a quarter second into a half-second influence, half of it is
    // left. A time of zero drops it from the start.
    const float b = m_settings.initialMomentumInfluenceTime > 0.0f
                        ? std::clamp(m_elapsed / m_settings.initialMomentumInfluenceTime, 0.0f, 1.0f)
                        : 1.0f;
    // The body's gravity is switched off during the flight, so the pull on the old momentum is
    // worked out here and fades with it.
    const Math::KyVector2 momentum((m_entryVelocity.x) * (1.0f - b),
                                   (collision->GetGravity() * m_elapsed + m_entryVelocity.y) * (1.0f - b));
    Math::KyVector2 velocity(momentum.x + heading.x * speed, momentum.y + heading.y * speed);
    const float length = velocity.Length();
    // Momentum and thrust together may exceed the flight speed, so the vector is shortened without
    // changing direction: length 15 at a speed of 12 is scaled by 0.8. The second test keeps a
    // zero length out of the division.
    if (length > m_settings.speed && length > 0.0f)
        velocity = Math::KyVector2(velocity.x * m_settings.speed / length, velocity.y * m_settings.speed / length);
    // Kept for EndFlight, which judges the force of an impact by it.
    m_flightVelocity = velocity;
    collision->SetMoveVelocity(velocity);
    collision->SetAngularVelocity(m_turnRate);
}

void Machine::StateSkyRangerFly::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // Steering is ignored while the entry momentum still has influence, and the turn input stays
    // at 0 for that time.
    if (m_elapsed <= m_settings.initialMomentumInfluenceTime)
        return;
    if (move.move == 1)
    {
        // Reported only when the turn direction changes, so holding left counts once. Letting go
        // sets the input to 0, and the next press counts again.
        if (m_turnInput >= 0.0f)
            SendMoveActionMetric();
        m_turnInput = -1.0f;
    }
    else if (move.move == 2)
    {
        if (m_turnInput <= 0.0f)
            SendMoveActionMetric();
        m_turnInput = 1.0f;
    }
    else
        m_turnInput = 0.0f;
}

bool Machine::StateSkyRangerFly::EndFlight()
{
    const KyComponentCollision* collision = m_component->GetCollision();
    if (collision == nullptr)
        return false;
    const KyCollisionContactAccumulator& contacts = collision->GetContacts();
    // The velocity the flight gave the body this frame: the step that made the
    // contact has already spent the body's own on it.
    const Math::KyVector2 v = m_flightVelocity;
    // The remainder folds whole turns away: 350 degrees becomes -10, which is upright, while 180
    // is upside down.
    const bool upright = std::fabs(std::remainder(collision->GetAngle(), 2.0f * 3.14159265f)) <= 90.0f * kDegToRad;
    // Looks at the side the head points to: ceilings for an upright body, ground for an inverted
    // one. Walls count either way, so skimming the ground while upright is not a hit.
    const bool hit = (upright ? contacts.m_ceilingNormal.LengthSquared() > 0.0f
                              : contacts.m_groundNormal.LengthSquared() > 0.0f) ||
                     contacts.m_wallNormal.LengthSquared() > 0.0f;
    // Compared as squares to save a root: the flight speed must reach 7, which is 49 squared. A
    // slower touch lets the flight go on.
    const bool crashed = v.x * v.x + v.y * v.y >= kImpactSpeed * kImpactSpeed && hit;
    if (crashed || m_pushedByScreenEdge)
    {
        // The grenade belongs to a crash; a flight ended by a screen edge alone drops none.
        if (crashed && !m_settings.groundImpactGrenade.IsEmpty())
        {
            const KyEntityHandle self = m_component->GetEntityHandle();
            KyProjectileUtil::DropGrenadeAtLaunchPoint(KyHash::Compute(m_settings.groundImpactGrenade.CStr()), self,
                                                       self, self, false);
        }
        // Comes last because it leaves this state, and the settings and the velocity are needed
        // before that.
        Land();
        return true;
    }
    return false;
}

void Machine::StateSkyRangerFly::PostTick(float dt, bool paused)
{
    if (paused || Owner() == nullptr)
        return;
    m_endCheckTimer -= dt;
    const KyComponentCollision* collision = m_component->GetCollision();
    // A screen-edge push during the quarter second is not lost: its flag stays set, and the flight
    // ends at the first check after the timer runs out.
    if (m_endCheckTimer <= 0.0f &&
        (m_pushedByScreenEdge || (collision != nullptr && collision->GetContacts().m_hadContact)))
        EndFlight();
}

void Machine::StateSkyRangerFly::OnDeactivateAbility()
{
    // Hands the sideways speed to the fall before the change, so the character drifts on instead
    // of stopping dead in the air. Leaving the fall clears it.
    if (auto* fall = static_cast<StateFall*>(m_component->FindState("fall")))
        fall->m_carriedSpeed = m_component->GetMoveVelocityX();
    ChangeStateIfNotCurrent("fall");
}

void Machine::StateSkyRangerFly::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
        // The turning comes from a velocity set on the body, which would keep rotating it after
        // the flight unless it is zeroed.
        collision->SetAngularVelocity(0.0f);
    }
    // Sent from the exit so that the owner hears of the end whichever way the flight finished:
    // crash, screen edge, deactivation or a change from elsewhere.
    SendToOwner("AbilityDeactivatedNotification");
}
