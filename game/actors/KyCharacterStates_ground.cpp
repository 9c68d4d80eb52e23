// The ground states: "idle", "run", "land", "roll" and "dropdown".
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyTriggerCollisionVolume.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterStates_flow.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"

using Machine = KyCharacterStateMachineComponent;
using Tuning = KyCharacterTuning;

namespace KyGroundStatesLocal
{
// Changes to "exitmothershipport" with the offset to the port's landing point.
void ExitMothershipPort(Machine::StateBase& state, float x) { KyCharacterFlowStates::ExitMothershipPort(state, x); }

// Advances a clip one frame, back to frame 1 after its last.
void StepFrame(KyMovieClipRef clip)
{
    // Does nothing for an empty reference, so the run can pass the "arm" child without first
    // checking that the clip has one.
    if (clip.IsEmpty())
        return;
    // Frames count from 1. In a clip of 10 frames, frame 9 steps to 10 and frame 10 goes back to
    // 1.
    const uint16_t next = clip.GetCurrentFrame() >= clip.GetTotalFrames() ? 1 : uint16_t(clip.GetCurrentFrame() + 1);
    clip.GotoFrame(next, false);
}
constexpr uint32_t kMsgSkipDodgeRegen = KyHash::Compute("Projectile.SkipDodgeRegen");
constexpr uint32_t kMsgBulletDodgeRegen = KyHash::Compute("RequestBulletDodgeRegen");
}  // namespace KyGroundStatesLocal

using namespace KyGroundStatesLocal;

// --- idle ---------------------------------------------------------------------------

void Machine::StateIdle::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("idle", false, false);
    GroundReset();
    m_component->m_shootDirectionOverride = false;
    m_component->SetMoveAccel(m_component->GetTuning().accel[Tuning::kAccelIdle]);
    m_component->HoldSprint();
}

void Machine::StateIdle::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    m_component->StopSprint();
    GroundCheck();
    // GroundCheck may already have changed the state or queued a change. The death check below
    // must not run on top of that.
    if (!IsCurrentState("idle") || m_component->HasPendingStateChanges())
        return;
    const KyEntity* owner = Owner();
    // Only an owner that is not local is sent to "death" from here, when it stands idle although
    // it is no longer alive.
    if (owner != nullptr && !m_component->IsOwnerLocal() && !m_component->QueryOwnerIsAlive())
    {
        if (auto* death = static_cast<StateDeath*>(m_component->FindState("death")))
        {
            // Both fields are written before the change so that they are in place when "death" is
            // entered.
            death->m_corpseWanted = true;
            death->m_infoReady = false;
        }
        ChangeStateIfNotCurrent("death");
    }
}

void Machine::StateIdle::OnRequestExitMothershipPort(float x) { ExitMothershipPort(*this, x); }

// --- run ----------------------------------------------------------------------------

void Machine::StateRun::OnEnter(const char* previous)
{
    PlayAnim("run", false, false);
    GroundReset();
    m_component->SetMoveAccel(m_component->GetTuning().accel[Tuning::kAccelRun]);
    m_component->StartSprint();
    // Counts down in animation time, not real time, because Tick subtracts the scaled step. At a
    // run animation speed of 1 the first footstep comes after 0.5 seconds, at a speed of 2 after
    // 0.25 seconds.
    m_footstepTimer = 0.5f;
    m_frameTimer = kFrameTime;
    // The clip is stopped because Tick moves it by hand, frame by frame, at the run's own speed.
    // Left playing, it would advance twice.
    Guy().Stop();
    // Starting to run counts as a move action only from "idle". Coming here from a landing, for
    // example, sends nothing.
    if (previous != nullptr && std::strcmp(previous, "idle") == 0)
        SendMoveActionMetric();
}

void Machine::StateRun::Tick(float dt)
{
    const float step = m_component->GetRunAnimSpeed() * dt;
    m_frameTimer -= step;
    m_framesAdvanced = 0;
    if (m_frameTimer <= 0.0f)
    {
        KyMovieClipRef guy = Guy();
        // Catches up when one step covers several frames. With 0.2 of a frame left and a step of
        // 2.5 frames, the timer falls to -2.3, the loop advances three frames, and 0.7 of a frame
        // remains.
        while (m_frameTimer <= 0.0f)
        {
            StepFrame(guy);
            StepFrame(guy.IsValid() ? guy.GetChild("arm") : KyMovieClipRef());
            m_frameTimer += kFrameTime;
            if (++m_framesAdvanced >= kMaxFramesPerTick)
            {
                // At the cap the rest of the backlog is dropped and a full frame is waited for, so
                // a long hitch is not replayed over the following ticks.
                m_frameTimer = kFrameTime;
                break;
            }
        }
    }
    UpdateGunArm();
    m_footstepTimer -= step;
    if (m_footstepTimer <= 0.0f)
    {
        m_component->m_footstepRequest = true;
        // The overshoot is dropped, so a tick requests at most one footstep however long it was.
        m_footstepTimer = 0.5f;
    }
    GroundCheck();
}

void Machine::StateRun::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    const float speed = m_component->GetRunSpeed();
    m_component->SetMoveVelocity(move.move == 1 ? -speed : (move.move == 2 ? speed : 0.0f));
    // Read before FaceSide changes it. The comparison below needs the old side to tell a turn from
    // running on in the same direction.
    const int32_t faced = FacingSide();
    m_component->FaceSide(move.move, Owner());
    if ((move.move == 1 || move.move == 2) && move.move != faced)
        SendMoveActionMetric();
    int32_t side = 0;
    // A null answer keeps the run going. Otherwise the side written by SelectMoveState is applied
    // before the change, so the next state starts out facing the right way.
    if (const char* next = SelectMoveState(move, side))
    {
        m_component->FaceSide(side, Owner());
        ChangeStateIfNotCurrent(next);
    }
}

void Machine::StateRun::OnRequestExitMothershipPort(float x) { ExitMothershipPort(*this, x); }

// --- land ---------------------------------------------------------------------------

void Machine::StateLand::OnEnter(const char* previous)
{
    (void)previous;
    // A choice left from an earlier landing would otherwise decide how this one ends.
    m_pendingState = nullptr;
    PlayAnim("land", false, false);
    GroundReset();
    m_component->m_shootDirectionOverride = false;
    m_component->SetMoveAccel(m_component->GetTuning().accel[Tuning::kAccelRun]);
    m_component->UpdateSprintFromMove();
}

void Machine::StateLand::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    GroundCheck();
    // GroundCheck may have left the landing. The end-of-clip change below would then override the
    // state it chose.
    if (!IsCurrentState("land"))
        return;
    m_component->UpdateSprintFromMove();
    // Without any move input during the landing, the state ends in "idle".
    if (IsAnimOnLastFrame())
        ChangeStateIfNotCurrent(m_pendingState != nullptr ? m_pendingState : "idle");
}

void Machine::StateLand::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    int32_t side = 0;
    const char* next = RunWithMove(move, side);
    if (next == nullptr)
        return;
    // A roll cuts the landing short at once instead of waiting for the clip to end.
    if (std::strcmp(next, "roll") == 0)
    {
        m_component->FaceSide(side, Owner());
        ChangeStateIfNotCurrent(next);
        return;
    }
    // "run" and "idle" wait for the end of the landing.
    const char* const* names = Machine::GetStateNames();
    // The pointer must stay valid until the last frame, so it is taken from the state name table:
    // slot 2 for "run", slot 0 for "idle". Later input overwrites it, and input that gives a null
    // answer leaves it alone.
    m_pendingState = std::strcmp(next, "run") == 0 ? names[2] : names[0];
}

// --- roll ---------------------------------------------------------------------------

void Machine::StateRoll::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("roll", true, false);
    const Tuning& tuning = m_component->GetTuning();
    m_groundFlag = m_digRequested = m_diveRequested = false;
    m_landingPhase = 0;
    const KyMovementStatsComponent* stats = m_component->GetMovementStats();
    m_rollSpeed = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRoll) : 0.0f;
    m_digHoldTimer = 0.0f;
    // The tuning counts frames at 30 per second, so 9 frames give 0.3 seconds of immunity.
    m_immunityTimer = float(tuning.rollImmuneFrames) / 30.0f;
    m_component->SetMoveAccel(tuning.accel[Tuning::kAccelRoll]);
    m_component->HoldSprint();
    m_component->AddDiveInvulnerability(m_immunityTimer == 0.0f);
    // With no immunity frames, neither switch is turned on. Tick and OnExit test the same timer,
    // so they turn off only what was turned on here.
    if (m_immunityTimer > 0.0f)
    {
        m_component->SetStateInvulnerable(true);
        m_component->SetBulletDodgerActive(true);
    }
    m_component->m_landingFlag = false;
    m_component->m_downShotAllowed = true;
    m_component->m_headClipsFrozen = true;
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->m_flipSpeedFactor = 1.0f;
    if (const KyEntity* owner = Owner())
        m_sweepStart = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y);
    // The message goes out if either tuning value asks for something. The reduction travels as the
    // argument and the number of sticky effects to clear in the result slot.
    if (tuning.rollReduceHarmStatusEffect > 0.0f || tuning.rollNumStickyStatusToClear != 0)
    {
        KyEntityMessage reduce(KyHash::Compute("ReduceHarmfulStatusEffects"));
        reduce.SetArgument(tuning.rollReduceHarmStatusEffect);
        reduce.SetResult(tuning.rollNumStickyStatusToClear);
        m_component->SendMsgToEntity(reduce);
    }
    KySoundMessage::PlayRollSound(m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                  m_component->m_rollingAttackDamage > 0.0f);
    KyMetricsPlayerStatsMessage::Roll(m_component->GetEntityHandle());
}

// Follows the roll through its two clips. Returns 0 while the roll goes on, 1 when "roll_land" has
// finished on the ground, and 2 when a state change was made here, after which Tick must not touch
// the movement.
int32_t Machine::StateRoll::UpdateLanding()
{
    const bool onGround = m_component->IsOwnerOnGround();
    // Read once, before "roll_land" may start below. Asked again later, it would describe the new
    // clip and not the roll that just ended.
    const bool last = IsAnimOnLastFrame();
    if (m_landingPhase == 0)
    {
        if (last)
            PlayAnim("roll_land", false, false);
        // In this phase the flag holds the previous tick's ground contact, so this is the tick on
        // which the alien rolls off an edge with the dive held.
        if (m_groundFlag && m_diveRequested && !onGround)
        {
            m_component->m_jumpsUsed = 0;
            ChangeStateIfNotCurrent("dive");
            return 2;
        }
        m_groundFlag = onGround;
        if (last)
            m_landingPhase = 1;
        return 0;
    }
    if (m_groundFlag && !onGround)
    {
        m_component->m_jumpsUsed = 0;
        ChangeStateIfNotCurrent(m_diveRequested ? "dive" : "fall");
        // If the change did not take effect, the roll carries on below as if nothing had been
        // asked.
        if (!IsCurrentState("roll"))
            return 2;
    }
    // In this phase the flag is stored the other way round: it is set after an airborne tick. From
    // then on, leaving for "dive" or "fall" takes a second airborne tick in a row.
    m_groundFlag = !onGround;
    return (onGround && IsAnimOnLastFrame()) ? 1 : 0;
}

void Machine::StateRoll::Tick(float dt)
{
    UpdateGunArm();
    if (m_immunityTimer > 0.0f)
    {
        // The switches go off on the tick the timer reaches zero or less. From then on neither
        // this block nor OnExit runs them again.
        m_immunityTimer -= dt;
        if (m_immunityTimer <= 0.0f)
        {
            m_component->SetStateInvulnerable(false);
            m_component->SetBulletDodgerActive(false);
        }
    }
    // Comes before the velocity is set, so the roll speed is not forced on a state that has just
    // taken over.
    const int32_t landing = UpdateLanding();
    if (landing == 1)
    {
        ChangeStateIfNotCurrent("idle");
        return;
    }
    if (landing == 2)
        return;
    m_component->SetMoveVelocity(FacingSide() == 1 ? -m_rollSpeed : m_rollSpeed);
    if (m_digRequested)
    {
        // The hold must be unbroken, since a single tick without the request puts the timer back
        // to zero.
        m_digHoldTimer += dt;
        if (m_digHoldTimer >= m_component->GetTuning().digActivate)
            ChangeStateIfNotCurrent("digroll");
    }
    else
        m_digHoldTimer = 0.0f;
}

void Machine::StateRoll::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    const KyComponentCollision* collision = m_component->GetCollision();
    const bool onGround = m_component->IsOwnerOnGround();
    // Both requests are worked out anew from each move input. Digging needs diggable ground and no
    // extraction beam, diving needs the alien to be off the ground. Tick and UpdateLanding act on
    // them later.
    m_digRequested = move.hold && !m_component->m_extractionBeam && collision != nullptr &&
                     collision->GetContacts().m_onDiggableGround;
    m_diveRequested = move.hold && !onGround;
    // An exit frame of 0 turns the early exit off. Holding also blocks it, because that input
    // belongs to digging and diving.
    if (move.move == 0 || move.hold || m_component->GetTuning().rollExitFrame == 0)
        return;
    KyMovieClipObject* clip = m_component->GetClip();
    KyMovieClipRef guy = Guy();
    KyGraphicComponent* graphic = m_component->GetGraphic();
    // The roll itself cannot be cut short this way, only its "roll_land" clip from the exit frame
    // on.
    if (clip == nullptr || graphic == nullptr || !graphic->IsOnLabel("roll_land") ||
        guy.GetCurrentFrame() < m_component->GetTuning().rollExitFrame)
        return;
    // Only input against the rolling direction ends the roll early. Pressing on in the same
    // direction lets the clip finish.
    if (move.move != FacingSide())
    {
        m_component->FaceSide(move.move, Owner());
        ChangeStateIfNotCurrent("idle");
        SendMoveActionMetric();
    }
}

void Machine::StateRoll::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // The jump out of a roll counts as the first one, even when the alien has already rolled off
    // an edge.
    m_component->m_jumpsUsed = 0;
    ChangeStateIfNotCurrent("jump");
}

void Machine::StateRoll::OnRequestExitMothershipPort(float x) { ExitMothershipPort(*this, x); }

void Machine::StateRoll::OnExit(const char* next)
{
    (void)next;
    // The cooldown starts when the roll ends, whichever state follows.
    m_component->m_rollCooldown = m_component->GetTuning().rollCooldown;
    m_component->m_headClipsFrozen = false;
    // A timer still above zero means the roll ended before Tick could switch the immunity off.
    if (m_immunityTimer > 0.0f)
    {
        m_component->SetStateInvulnerable(false);
        m_component->SetBulletDodgerActive(false);
    }
}

// --- dropdown -----------------------------------------------------------------------

void Machine::StateDropDown::OnEnter(const char* previous)
{
    (void)previous;
    KyEntity* owner = Owner();
    KyComponentCollision* collision = m_component->GetCollision();
    if (owner != nullptr && collision != nullptr)
    {
        // Straight up, as y grows downward. It stands if GetGroundNormal writes nothing.
        Math::KyVector2 normal(0.0f, -1.0f);
        m_component->GetGroundNormal(normal);
        // Moves the owner against the normal, into the ground. On flat ground with normal (0, -1),
        // y 10 becomes 10.15625.
        const Math::KyVector2 position(owner->GetPosition().x - normal.x * 0.15625f,
                                       owner->GetPosition().y - normal.y * 0.15625f);
        owner->Teleport(position, true);
        collision->SetVerticalSpeed(1.0f);
        // Stays set for the whole state and is cleared in OnExit, so whatever ends the drop also
        // ends the ignoring of edges.
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    }
    // This is 1/64 second. At 60 ticks per second the first tick already uses it up, at 120 it
    // takes two.
    m_dropTimer = 0.015625f;
    m_component->UpdateSprintFromMove();
}

void Machine::StateDropDown::Tick(float dt)
{
    UpdateGunArm();
    if (m_dropTimer > 0.0f)
        m_dropTimer -= dt;
    if (m_dropTimer <= 0.0f)
    {
        m_component->m_jumpsUsed = 0;
        ChangeStateIfNotCurrent("fall");
    }
}

void Machine::StateDropDown::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, false);
}

// The roll's bullet dodger (hooked by SetBulletDodgerActive).
void KyCharacterStateMachineComponent::DodgeContactCallback(KyTriggerCollisionVolume* own, KyCollisionVolume* other)
{
    if (own == nullptr || other == nullptr || !own->IsEnabled())
        return;
    // Contacts without an owner and contacts with the alien itself do not count as dodges.
    const KyEntityHandle shot = other->GetId().m_owner;
    if (shot.IsNull() || shot.GetIndex() == GetEntityHandle().GetIndex())
        return;
    // A shot can touch the volume more than once, but it is counted and rewarded only while it is
    // not yet in this list.
    for (const KyEntityHandle& hit : m_bulletDodgerHits)
        if (hit.GetIndex() == shot.GetIndex())
            return;
    m_bulletDodgerHits.push_back(shot);
    KyMetricsPlayerStatsMessage::BulletDodged(GetEntityHandle(), shot.GetIndex());
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage skip(kMsgSkipDodgeRegen);
    skip.SetResult<int32_t>(0);
    // The shot can refuse the regeneration, but only by handling the message and answering 1. The
    // result is preset to 0, so an unhandled or unanswered message still grants it.
    const bool skipped = entities->SendMsg(shot, skip) == kMsgResultHandled && skip.GetResult<int32_t>() == 1;
    if (!skipped)
    {
        KyEntityMessage regen(kMsgBulletDodgeRegen);
        SendMsgToEntity(regen);
    }
}
