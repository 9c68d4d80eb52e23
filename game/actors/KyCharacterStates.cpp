// The base of the character states: default hooks and shared operations.
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/components/KyGraphicComponent.h"

using State = KyCharacterStateMachineComponent::StateBase;

KyEntity* State::Owner() const { return m_component->GetEntity(); }

void State::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
}

void State::ChangeStateIfNotCurrent(const char* name)
{
    // Asking for the state that is already on top does nothing, so input repeated while a state
    // runs does not enter it again from the start.
    if (!IsCurrentState(name))
        m_component->ChangeState(name);
}

bool State::IsCurrentState(const char* name) const
{
    const char* top = m_component->GetTopStateName();
    // Names are compared by text, and with no state on top no name matches.
    return top != nullptr && std::strcmp(top, name) == 0;
}

KyMovieClipRef State::Guy() const
{
    KyMovieClipObject* clip = m_component->GetClip();
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

bool State::IsAnimOnLastFrame() const
{
    const KyMovieClipRef guy = Guy();
    // The comparison is >= so that a clip with a single frame counts as finished. Without a "guy"
    // clip the answer comes from the pose that PlayAnim started.
    if (guy.IsValid())
        return guy.GetCurrentFrame() >= guy.GetTotalFrames();
    return m_component->SettlePose();
}

bool State::IsAnimStopped() const
{
    const KyMovieClipRef guy = Guy();
    if (guy.IsValid())
        return !guy.IsPlaying();
    return m_component->SettlePose();
}

void State::HoldAnimOnLastFrame()
{
    KyMovieClipRef guy = Guy();
    if (guy.IsValid())
    {
        // Stopping the clip here is what later makes IsAnimStopped true for a "guy" that would
        // otherwise play on, so the air states call this before they ask.
        if (guy.GetCurrentFrame() >= guy.GetTotalFrames())
            guy.Stop();
        return;
    }
    m_component->SettlePose();
}

int32_t State::FacingSide() const
{
    const KyEntity* owner = Owner();
    // A missing owner or a scale of zero counts as facing right. The values match the move
    // directions, 1 left and 2 right, so the two can be compared directly.
    return (owner == nullptr || owner->GetScale().x >= 0.0f) ? 2 : 1;
}

void State::PlayAnim(const char* label, bool restart, bool randomStart)
{
    (void)randomStart;
    KyGraphicComponent* graphic = m_component->GetGraphic();
    if (Owner() == nullptr || graphic == nullptr)
        return;
    // Without restart, a label that is already showing is left running, whether the clip or the
    // pose carries it. Otherwise repeated calls would hold it on its first frame.
    if (!restart && (graphic->IsOnLabel(label) || m_component->IsInPose(label)))
        return;
    graphic->PlayAnim(label, restart);
    // The pose must be given the same label as the graphic, because the end-of-animation checks
    // fall back on it when there is no "guy" clip.
    m_component->StartPose(label);
    UpdateGunArm();
}

// Shows either "arm" or "gunarm", never both. An active gun arm wins; after that a "gunarm" still
// playing is allowed to finish, and then the plain arm returns and the aim angle is cleared. It is
// run from the ticks and from PlayAnim, so it must be cheap to repeat.
void State::UpdateGunArm()
{
    KyMovieClipRef guy = Guy();
    if (guy.IsEmpty())
        return;
    KyMovieClipRef arm = guy.FindDescendant("arm");
    KyMovieClipRef gunArm = guy.FindDescendant("gunarm");
    arm.Stop();
    if (m_component->m_gunArmActive)
    {
        arm.SetVisible(false);
        gunArm.SetVisible(true);
    }
    else if (gunArm.IsPlaying())
    {
        // The swap waits for the last frame: at frame 5 of 12 "gunarm" stays visible, and at frame
        // 12 it is stopped and "arm" takes its place.
        const bool last = gunArm.GetCurrentFrame() >= gunArm.GetTotalFrames();
        if (last)
        {
            gunArm.Stop();
            m_component->m_gunAimAngle = 0.0f;
        }
        arm.SetVisible(last);
        gunArm.SetVisible(!last);
    }
    else
    {
        arm.SetVisible(true);
        gunArm.SetVisible(false);
        m_component->m_gunAimAngle = 0.0f;
    }
}

void State::RequestJump()
{
    // With a maxJumpCount of 2 and one extra jump the limit is 3, so a request with three jumps
    // used is dropped. The count itself is raised when the jump state is entered, not here.
    const int32_t limit = m_component->GetTuning().maxJumpCount + m_component->m_extraJumps;
    if (m_component->m_jumpsUsed >= limit)
        return;
    ChangeStateIfNotCurrent(m_component->m_jumpsUsed == 0 ? "jump" : "doublejump");
}

const char* State::SelectMoveState(const KyControlCharacterMessage::tControlData& move, int32_t& side)
{
    // A roll takes precedence over the move direction, but while its cooldown runs the request
    // falls through to "run" or "idle".
    if (move.roll != 0 && m_component->m_rollCooldown <= 0.0f)
    {
        side = move.roll;
        return "roll";
    }
    side = 0;
    // Moving into a wall gives "idle", so the character does not run on the spot. Direction 1 is
    // tested as -1 and 2 as +1.
    if (move.move == 0 || KyGameEntityUtils::IsEntityMovingIntoWall(Owner(), move.move == 1 ? -1.0f : 1.0f))
        return "idle";
    return "run";
}

void State::TryDive(int32_t side)
{
    // A dive needs a side, an unused dive, an expired cooldown and a body off the ground. Facing
    // is set first, so the state starts already turned to the dive side.
    if (side == 0 || !m_component->m_diveAvailable || m_component->m_diveCooldown > 0.0f ||
        m_component->IsOwnerOnGround())
        return;
    m_component->FaceSide(side, Owner());
    ChangeStateIfNotCurrent("dive");
}

bool State::TryHeavyTractorBeamInfluence()
{
    if (KyEntityMgr::PeekInstance() == nullptr ||
        !KyTractorBeamMessage::InfluencedByTractorBeam(m_component->GetEntityHandle()).IsValid())
        return false;
    // The result is true even when the state was already on top, so callers can rely on it to mean
    // that the beam holds the character and skip their own change to "fall".
    ChangeStateIfNotCurrent("heavytractorbeaminfluence");
    return true;
}

float State::GetAirMoveSpeed(const KyControlCharacterMessage::tControlData& move) const
{
    if (move.move != 1 && move.move != 2)
        return 0.0f;
    const KyMovementStatsComponent* stats = m_component->GetMovementStats();
    if (stats == nullptr)
        return 0.0f;
    const KyCharacterTuning& tuning = m_component->GetTuning();
    float speed = stats->GetSpeed(KyMovementStatsComponent::kAir);
    // The two multipliers exclude each other: during a trade show drop the mount multiplier is not
    // applied, even with a rider.
    if (m_component->m_tradeShowDrop)
        speed *= tuning.tradeShowDropSpeedMultiplier;
    else if (KyCharacterUtils::GetRider(m_component->GetEntityHandle()).IsValid())
        speed *= tuning.mountSpeedMultiplier;
    if (m_component->GetSprintProgress() > 0.0f)
    {
        // The two modes differ once the speed has been altered. With a base of 8, a current speed
        // of 4 and a bonus of 0.5, the first gives 4 * 1.5 = 6 and the second 4 + 0.5 * 8 = 8.
        if (tuning.sprintApplyFinalSpeed)
            speed *= 1.0f + m_component->GetSprintBonus();
        else
            speed += m_component->GetSprintBonus() * stats->GetBaseSpeed(KyMovementStatsComponent::kAir);
    }
    return move.move == 1 ? -speed : speed;
}

void State::SendToOwner(const char* message)
{
    KyEntityMessage m(KyHash::Compute(message));
    m_component->SendMsgToEntity(m);
}

void State::SendMoveActionMetric() { KyMetricsPlayerStatsMessage::MoveAction(m_component->GetEntityHandle()); }

const char* State::RunWithMove(const KyControlCharacterMessage::tControlData& move, int32_t& side)
{
    const float speed = m_component->GetRunSpeed();
    // The velocity is set before the next state is chosen, and any move other than 1 or 2 stops
    // the character.
    m_component->SetMoveVelocity(move.move == 1 ? -speed : (move.move == 2 ? speed : 0.0f));
    m_component->FaceSide(move.move, Owner());
    return SelectMoveState(move, side);
}

// Default move (the one "idle" keeps): run toward the direction and pick the
// next state from the move.
void State::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    if (m_traits.moveInert)
        return;
    int32_t side = 0;
    const char* next = RunWithMove(move, side);
    if (next == nullptr)
        return;
    // For a roll, side holds the dodge side and replaces the facing that RunWithMove took from the
    // move; for other results it is 0.
    m_component->FaceSide(side, Owner());
    ChangeStateIfNotCurrent(next);
}

void State::OnControlJump(bool dropDown)
{
    if (m_traits.jumpInert)
        return;
    if (m_traits.jumpRequestsJump)
    {
        RequestJump();
        return;
    }
    const KyComponentCollision* collision = m_component->GetCollision();
    const char* target = "jump";
    // Dropping down needs both the input and contact with a drop-down edge; otherwise the same
    // press becomes an ordinary jump.
    if (dropDown && collision != nullptr && collision->GetContacts().m_onDropDownEdge)
    {
        SendMoveActionMetric();
        target = "dropdown";
    }
    ChangeStateIfNotCurrent(target);
}

bool State::OnRequestSkyRangerFly()
{
    // The result tells the caller whether this state accepts the request. The leap kill and
    // show-off requests follow the same pattern with their own traits.
    if (!m_traits.skyRanger)
        return false;
    ChangeStateIfNotCurrent("skyrangerfly");
    return true;
}

bool State::OnRequestLeapKill()
{
    if (!m_traits.leapKill)
        return false;
    ChangeStateIfNotCurrent("leapkill");
    return true;
}

bool State::OnRequestShowOffPose()
{
    if (!m_traits.showOff)
        return false;
    ChangeStateIfNotCurrent("showoffpose");
    return true;
}

void State::OnExtract()
{
    if (m_traits.extracts)
        ChangeStateIfNotCurrent("extract");
}

int32_t State::OnRequestSpawnAnim(KyEntityMessage& message)
{
    (void)message;
    return kMsgResultNotHandled;
}

void State::GroundCheck()
{
    const KyComponentCollision* collision = m_component->GetCollision();
    if (collision == nullptr || collision->IsOnGround())
        return;
    // Leaving the ground without jumping keeps the full jump count, so the first press in the air
    // is still a "jump" and not a "doublejump".
    m_component->m_jumpsUsed = 0;
    if (!TryHeavyTractorBeamInfluence())
        ChangeStateIfNotCurrent("fall");
}

void State::GroundReset()
{
    m_component->m_landingFlag = false;
    m_component->m_jumpsUsed = 0;
    m_component->m_diveAvailable = true;
    m_component->m_downShotAllowed = true;
    // The down shot weakens this value with each shot, so ground contact has to restore it to full
    // strength.
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->m_flipSpeedFactor = 1.0f;
}

// The flag decides between the two landings; a jump clears it on entry, so without a later change
// the character lands straight into "idle".
void State::Land() { ChangeStateIfNotCurrent(m_component->m_landingFlag ? "land" : "idle"); }
