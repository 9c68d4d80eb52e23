/*
 * Moves, launches and replicates a leaping robot, turning control messages into speeds, state
 * names and network events. On a peer in authority state 0 or 1, the jump handlers raise flags
 * that UpdateNetwork sends as events together with changes of the move. In authority state 2,
 * UpdateNetwork replays those events instead, storing the move and noting the jumps for
 * FinishReplay. Walk and CalcJumpData drive the collision component on either kind of peer,
 * sharing m_acceleration and the stored aimed leap. Sounds and footsteps are raised as request
 * flags and carried out later by ProcessRequests.
 */
#include "game/actors/robots/KyLeaperBody.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/media/KyAudioControl.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/robots/KyRobots_local.h"

namespace
{
constexpr uint32_t kLeaperControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kLeaperControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t kLeaperAimedJump = KyHash::Compute("SendAimedJump");
constexpr uint32_t kLeaperIsJumping = KyHash::Compute("IsJumping");
constexpr uint32_t kLeaperInitJump = KyHash::Compute("SendInitJumpData");
constexpr uint32_t kLeaperAiMoving = KyHash::Compute("NotifyOfAiMoving");
constexpr uint32_t kLeaperPrediction = KyHash::Compute("SetNonAuthoritativePrediction");

// One event byte, five four-byte floats and one flag byte: 1 + 20 + 1 = 22. UpdateNetwork writes
// this layout and ApplyEvent reads it, so all three must change together.
constexpr size_t kAimedJumpSize = 22;
}  // namespace

KyLeaperBody::KyLeaperBody(int32_t priority) : KyEnemyStateMachineComponent(priority) {}

KyLeaperBody::~KyLeaperBody() = default;

void KyLeaperBody::ReadSharedXml(const tinyxml2::XMLElement* element)
{
    ReadAccelTable(element, m_accel);
    KyStateMachineUtils::ReadXmlName(element, "runsound", m_runSound);
    KyStateMachineUtils::ReadXmlName(element, "jumpsound", m_jumpSound);
    KyStateMachineUtils::ReadXmlName(element, "jumpcue", m_jumpCue);
    KyStateMachineUtils::ReadXmlName(element, "landcue", m_landCue);
}

// Copies just what ReadSharedXml reads, not sound handles, timers or network state; a setting
// added there must be added here too.
void KyLeaperBody::CopySharedSettings(const KyLeaperBody& from)
{
    std::copy(std::begin(from.m_accel), std::end(from.m_accel), std::begin(m_accel));
    m_runSound = from.m_runSound;
    m_jumpSound = from.m_jumpSound;
    m_jumpCue = from.m_jumpCue;
    m_landCue = from.m_landCue;
}

// --- owner parts -------------------------------------------------------------------

KyMovementStatsComponent* KyLeaperBody::GetMovementStats() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
}

// Without movement stats the run speed is 0, so Walk then asks for no movement and an unaimed jump
// has no sideways speed.
float KyLeaperBody::RunSpeed() const
{
    const KyMovementStatsComponent* stats = GetMovementStats();
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
}

bool KyLeaperBody::IsGrounded() const { return KyGameEntityUtils::IsCollisionFlagSet(m_owner); }

IBaseState* KyLeaperBody::FindState(const char* name) const { return m_states->FindState(name); }

// Asking for the state that is already on top does nothing, so callers may repeat a request on
// every update without restarting the state.
void KyLeaperBody::ChangeState(const char* name, bool immediate)
{
    const char* top = m_states->GetTopStateName();
    if (top != nullptr && std::strcmp(top, name) == 0)
        return;
    m_states->ChangeState(name, 0.0f, immediate);
}

void KyLeaperBody::SendOwn(uint32_t id)
{
    KyEntityMessage message(id);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

// --- life --------------------------------------------------------------------------

void KyLeaperBody::SetGravity(KyComponentCollision& collision, bool on)
{
    collision.m_gravityEnabled = on;
    collision.UpdateGravityScale();
}

void KyLeaperBody::PrepareBody()
{
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        collision->m_characterMotion = true;
        // The speed limits come from the stats when there are any; otherwise the collision
        // component keeps the limits it already has.
        if (const KyMovementStatsComponent* stats = GetMovementStats())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    KyEntityMessage prediction(kLeaperPrediction);
    prediction.SetArgument(true);
    prediction.SetResult(true);
    SendMsgToEntity(prediction);
}

// Both handles end up empty whether or not they held a sound, so a second call requests no further
// stops.
void KyLeaperBody::StopSounds()
{
    for (KySoundPlayHandle* handle : {&m_runSoundHandle, &m_jumpSoundHandle})
    {
        if (!handle->IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, *handle);
        *handle = KySoundPlayHandle();
    }
}

// Carries out the requests raised since the last call, clearing each flag as it goes. When a start
// and a stop are both pending, the start wins and the stop is dropped.
void KyLeaperBody::ProcessRequests(const char* footStepCaller)
{
    if (m_runSoundStart)
    {
        // The old run sound is stopped first because the play request reuses its handle, and after
        // that nothing here could stop the old sound.
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        KySoundMessage::RequestPlaySound(m_runSoundHandle, m_owner, m_owner, m_runSound.CStr(), true, true, true);
        m_runSoundStart = false;
        m_runSoundStop = false;
    }
    else if (m_runSoundStop)
    {
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        m_runSoundHandle = KySoundPlayHandle();
        m_runSoundStop = false;
    }
    if (!m_footStepRequest)
        return;
    // Cleared before the lookups, so a step taken without a ground material or particle is dropped
    // and does not show up later on other ground.
    m_footStepRequest = false;
    const KyComponentCollision* collision = GetCollision();
    const KyCollisionMaterial* material = collision != nullptr ? collision->GetContacts().m_groundMaterial : nullptr;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (material == nullptr || material->m_walkParticle.IsEmpty() || entity == nullptr)
        return;
    KyParticleUtil::SpawnEffect(material->m_walkParticle.CStr(), entity->GetPosition().x, entity->GetPosition().y, 0,
                                footStepCaller);
}

void KyLeaperBody::StartJumpSound(const char* cue, float value)
{
    KySoundMessage::RequestPlaySound(m_jumpSoundHandle, m_owner, m_owner, m_jumpSound.CStr(), false, false, true);
    // The cue value can only be set on a sound that was given a handle, so this has to follow the
    // play request.
    if (!m_jumpSoundHandle.IsEmpty() && cue != nullptr && cue[0] != '\0')
        KyAudioControl::SetSoundParameter(m_jumpSoundHandle, cue, value);
}

void KyLeaperBody::EndJumpSound(bool keyOff)
{
    if (m_jumpSoundHandle.IsEmpty())
        return;
    if (keyOff)
    {
        // The land cue is the sound's release: keying off plays it out.
        KyAudioControl::KeyOffSound(m_jumpSoundHandle);
        // The handle is kept after keying off, so StopSounds can still cut the release short if
        // the body goes away.
        return;
    }
    KySoundMessage::RequestStopSound(m_owner, m_owner, m_jumpSoundHandle);
    m_jumpSoundHandle = KySoundPlayHandle();
}

// --- movement ------------------------------------------------------------------------

void KyLeaperBody::ApproachMoveSpeed(float target, bool useSlow)
{
    // Moves the collision's speed toward the target by at most m_acceleration times the last time
    // step. CalcJumpData overwrites m_acceleration, so the rate in use depends on what the body
    // did last.
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    float step = m_acceleration * m_lastDt;
    // A clear reversal turns faster. Moving at 4 with a target of -4 gives -16, below -8, so the
    // step grows by half; moving at 2 with a target of -3 gives -6 and the step stays. A target of
    // 0 is plain braking and gets no boost.
    if (std::fabs(target) > 0.000001f && collision->GetMoveSpeed() * target < -8.0f)
        step *= 1.5f;
    if (const KyMovementStatsComponent* stats = GetMovementStats();
        useSlow && stats != nullptr && stats->GetSlowFactor() > 0.0f)
    {
        // A factor of 0.25 cuts the target to a quarter but the step only to a half, so a slowed
        // body still responds fairly quickly. A factor of 0 or less counts as no slowdown.
        target *= stats->GetSlowFactor();
        step *= std::sqrt(stats->GetSlowFactor());
    }
    collision->ApproachMoveSpeed(target, step);
}

// Applies one control step and returns the name of the state the body should be in; the caller
// does the state change.
const char* KyLeaperBody::Walk(const KyControlCharacterMessage::tControlData& control, bool turnLabel)
{
    // Move code 1 is left and 2 is right; every other value is treated as standing still.
    const int32_t code = control.move == 1 || control.move == 2 ? control.move : 0;
    // The turn is reported before speed or facing is touched. The same control therefore asks for
    // "turn" again until the facing matches the code or the caller passes turnLabel as false.
    if (turnLabel && code != 0 && code != KyGameEntityUtils::GetEntityFacing(m_owner) &&
        KyGameEntityUtils::EntityHasFrameLabel(m_owner, "turn"))
        return "turn";
    const float speed = RunSpeed();
    float wanted = code == 1 ? -speed : code == 2 ? speed : 0.0f;
    // Whoever listens (a buddy, a level hazard) may change the speed.
    KyEntityMessage moving(kLeaperAiMoving);
    moving.SetArgument(wanted);
    moving.SetResult<const KyEntityHandle*>(&m_owner);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The speed travels as the message's argument and is read back afterwards, so a subscriber
        // changes it by overwriting the argument. With no entity manager the speed stays as
        // computed.
        entities->SendMsgToSubscribers(moving);
        wanted = moving.GetArgument<float>();
    }
    // Called for a stop as well, with a target of 0, so the body slows down over several updates
    // instead of halting at once.
    ApproachMoveSpeed(wanted, true);
    if (code != 0)
        KyGameEntityUtils::SetEntityFacing(m_owner, uint8_t(code), true);
    // A body pushing against a wall still approaches its run speed and faces the wall, but it asks
    // for "idle" so that it does not run on the spot.
    const bool walks = code != 0 && !KyGameEntityUtils::IsBlockedInDirection(m_owner, code == 2 ? 1.0f : -1.0f);
    return SettleWalk(walks ? "run" : "idle");
}

// Delays switches between "idle" and "run" so that a block test or control that flickers does not
// flip the animation. From "idle" with "run" wanted, calls return "idle" while the elapsed time
// adds up, and return "run" once it reaches kWalkSettleTime. One call that wants the current state
// starts the count again.
const char* KyLeaperBody::SettleWalk(const char* wanted)
{
    const char* top = m_states->GetTopStateName();
    const bool walking = top != nullptr && (std::strcmp(top, "idle") == 0 || std::strcmp(top, "run") == 0);
    // Coming from any other state, or with no state at all, the wanted one is taken without delay.
    if (!walking || std::strcmp(top, wanted) == 0)
    {
        m_walkUnsettled = 0.0f;
        return wanted;
    }
    m_walkUnsettled += m_lastDt;
    if (m_walkUnsettled < kWalkSettleTime)
        return top;
    m_walkUnsettled = 0.0f;
    return wanted;
}

// Works out the launch and applies it to the collision component, then tells the entity's
// components. The aimed leap is used when one is valid, else a plain jump in the facing direction.
// The returned horizontal speed does not include the slow factor.
float KyLeaperBody::CalcJumpData(const char* caller, bool useSlow)
{
    m_jumpResults = KyLaunchDataTypes::LaunchDataCalculationResults();
    bool aimed = false;
    if (m_aimedJumpValid)
    {
        if (m_aimedJump.apexHeight >= 0.0f)
        {
            // The world's gravity; without a physics world, its standard value.
            const float gravity = KyPhysicsUtils::QueryGravity().y;
            m_jumpResults = KyLaunchDataTypes::CalcLaunch(m_aimedJump, gravity > 0.0f ? gravity : 28.0f);
            // Every peer leaps from the leap's start: the authority's body
            // has run on a step or two since its brain chose the leap, and a
            // copy may stand a little apart when the leap arrives; from the
            // same start with the same launch, all land at the same point.
            if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
                entity->Teleport(Math::KyVector2(m_aimedJump.startX, m_aimedJump.startY), true);
            // Facing follows the launch rather than the earlier walk; a leap straight up, with a
            // horizontal speed of 0, faces right.
            KyGameEntityUtils::SetEntityFacing(
                m_owner, m_jumpResults.velocityX < 0.0f ? KyGameEntityUtils::kFacingLeft : KyGameEntityUtils::kFacingRight,
                true);
            aimed = true;
        }
        else
        {
            KyLog(kLogWarning, g_logChannelDefault, caller,
                  "Something caused our apex to be lower than our start position");
            // Dropping the leap makes this launch fall through to the plain jump below, and later
            // ones too until a new aimed leap is stored.
            m_aimedJumpValid = false;
        }
    }
    const KyMovementStatsComponent* stats = GetMovementStats();
    if (!aimed)
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        // The sign of the entity's horizontal scale is its facing: negative is left. Upward speeds
        // are negative, hence the minus on the jump speed.
        const float side = entity != nullptr && entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
        m_jumpResults.velocityX = RunSpeed() * side;
        m_jumpResults.velocityY = stats != nullptr ? -stats->GetSpeed(KyMovementStatsComponent::kJump) : 0.0f;
    }
    // The acceleration comes from the body's own table for both kinds of jump, replacing whatever
    // the launch calculation put there.
    m_jumpResults.acceleration = m_accel[kAccelJump];
    m_acceleration = m_jumpResults.acceleration;
    if (m_jumpResults.velocityY < 0.0f)
    {
        float vertical = m_jumpResults.velocityY;
        // Jump height grows with the square of the launch speed, so the root scales the height by
        // the factor itself: with 0.25 the speed halves and, under the same gravity, the apex is a
        // quarter as high.
        if (useSlow && stats != nullptr && stats->GetSlowFactor() > 0.0f)
            vertical *= std::sqrt(stats->GetSlowFactor());
        if (KyComponentCollision* collision = GetCollision())
            collision->SetVerticalSpeed(vertical);
    }
    else
        m_jumpResults.velocityY = 0.0f;
    if (aimed)
    {
        // An aimed leap takes its launch speed at once: from the same start,
        // every peer's arc then lands at the same point (an approach would
        // start from each peer's own running speed).
        float speed = m_jumpResults.velocityX;
        if (useSlow && stats != nullptr && stats->GetSlowFactor() > 0.0f)
            speed *= stats->GetSlowFactor();
        // The step is the whole gap, so the target is reached in one call: going from -2 to 6 uses
        // a step of 8.
        if (KyComponentCollision* collision = GetCollision())
            collision->ApproachMoveSpeed(speed, std::fabs(speed - collision->GetMoveSpeed()));
    }
    else
        ApproachMoveSpeed(m_jumpResults.velocityX, useSlow);
    // Receivers get a pointer to m_jumpResults, whose velocities are those before the slow factor
    // was applied; the slowed values exist only in the collision component.
    KyEntityMessage init(kLeaperInitJump);
    init.SetArgument<const KyLaunchDataTypes::LaunchDataCalculationResults*>(&m_jumpResults);
    init.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(init);
    return m_jumpResults.velocityX;
}

// Limits a rolled apex by how far the target lies above the start; heights grow toward negative y.
// With start 0, target -10 and a limit of 20, a roll of 12 gives -22, which is past -20, so 10 is
// returned; a roll of 8 gives -18 and is kept. A target more than maxAbove over the start can
// yield a negative apex, which CalcJumpData answers with a plain jump.
float KyLeaperBody::CapApexHeight(float rolled, float startY, float targetY, float maxAbove)
{
    if ((targetY - startY) - rolled < -maxAbove)
        return (targetY - startY) + maxAbove;
    return rolled;
}

// Checks a leap's numbers before they reach the launch calculation. A negative apex of reasonable
// size passes here, because CalcJumpData deals with it.
bool KyLeaperBody::IsPlausibleLeap(const KyLaunchDataTypes::LaunchDataForLaunchCalculation& leap)
{
    return std::isfinite(leap.apexHeight) && std::fabs(leap.apexHeight) <= 1e6f &&
           KyStateMachineUtils::IsPlausibleLevelPoint(leap.startX, leap.startY) &&
           KyStateMachineUtils::IsPlausibleLevelPoint(leap.targetX, leap.targetY);
}

// --- control messages ------------------------------------------------------------------

void KyLeaperBody::OnControlJump()
{
    // A plain jump cancels any stored aimed leap; otherwise CalcJumpData would launch toward the
    // old target.
    m_aimedJumpValid = false;
    if (WantsJump())
        RaiseNetFlag(kNetJump);
}

void KyLeaperBody::OnAimedJump(const KyLaunchDataTypes::LaunchDataForLaunchCalculation& leap)
{
    m_aimedJump = leap;
    m_aimedJumpValid = leap.IsValid();
    // A leap that is not valid is announced as a plain jump, which is also what CalcJumpData will
    // perform for it, so peers see the same kind of jump.
    if (WantsJump())
        RaiseNetFlag(m_aimedJumpValid ? kNetAimedJump : kNetJump);
}

// On becoming the authority, the record of the former role is wiped, so no old move or pending
// jump is sent under the new one. Storing 1 here also keeps UpdateNetwork from wiping it again
// when the entity reports that state.
void KyLeaperBody::OnAuthPeer(int32_t state)
{
    if (state == 1 && m_net.authority != 1)
    {
        m_net = NetRecord();
        m_netFlags = 0;
        m_net.authority = 1;
    }
}

// --- network ---------------------------------------------------------------------------

void KyLeaperBody::WriteF32(KyOutputStream& out, float value) { out.WriteU32(std::bit_cast<uint32_t>(value)); }

float KyLeaperBody::ReadF32(KyInputStream& in) { return std::bit_cast<float>(in.ReadU32()); }

bool KyLeaperBody::ReadLevelPoint(KyInputStream& in, size_t size, Math::KyVector2& out)
{
    const float x = ReadF32(in);
    const float y = ReadF32(in);
    // The size must be at least 9, one byte more than the two floats take. On failure the output
    // point keeps its old value.
    if (size < 9 || !KyStateMachineUtils::IsPlausibleLevelPoint(x, y))
        return false;
    out = Math::KyVector2(x, y);
    return true;
}

void KyLeaperBody::SendEvent(const KyMemoryOutputStream& body) { SendEvent(body.GetData(), body.GetSize()); }

// Without a channel or a live entity the event is dropped silently. The component's serial, cut to
// one byte, labels the event, and UpdateNetwork replays with the same label.
void KyLeaperBody::SendEvent(const uint8_t* body, size_t size)
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (channel != nullptr && entity != nullptr)
        channel->Send(*entity, uint8_t(GetSerial()), body, size);
}

// Runs the sending or the replaying side, depending on the entity's authority state; other states
// than 0, 1 and 2 do neither.
void KyLeaperBody::UpdateNetwork()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || KyComponentNetChannel::Get() == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    // A change of role discards the replay position, the moves and the raised flags, since they
    // belong to the old role.
    if (authority != m_net.authority)
    {
        m_net = NetRecord();
        m_netFlags = 0;
        m_net.authority = authority;
    }
    if (authority == 0 || authority == 1)
    {
        const KyControlCharacterMessage::tControlData& c = m_net.current;
        // Only changes are sent: holding left for ten updates costs one event, and letting go
        // costs another. This works because the replaying side keeps its last move until the next
        // event.
        if (c.move != m_net.lastSent.move)
        {
            const uint8_t body[2] = {kEventMove, KyControlCharacterMessage::ToPeerByte(c)};
            SendEvent(body, sizeof(body));
        }
        if ((m_netFlags & kNetJump) != 0)
        {
            const uint8_t body[1] = {kEventJump};
            SendEvent(body, sizeof(body));
        }
        if ((m_netFlags & kNetAimedJump) != 0)
        {
            KyMemoryOutputStream body;
            body.Reserve(kAimedJumpSize);
            body.WriteU8(kEventAimedJump);
            for (float value : {m_aimedJump.startX, m_aimedJump.startY, m_aimedJump.targetX, m_aimedJump.targetY,
                                m_aimedJump.apexHeight})
                WriteF32(body, value);
            // The flag byte is sent as 0, and the reader takes everything other than 1 as 0.
            body.WriteU8(0);
            SendEvent(body);
        }
        // The derived body's events go out after the shared ones, and before the flags are
        // cleared, because they are chosen from the same flags.
        SendOwnEvents(m_netFlags);
        m_net.lastSent = m_net.current;
        // The move falls back to its default after each update, so the control has to be given
        // again every update to keep counting as held.
        m_net.current = {};
        m_netFlags = 0;
    }
    else if (authority == 2)
    {
        // Jumps met during the replay are only noted; FinishReplay gets them after the whole
        // batch, when the latest move and leap are already stored.
        m_replayNoted = 0;
        m_net.lastPlayedFrame = KyComponentNetEvents::Replay(*KyComponentNetChannel::Get(), m_owner,
                                                             uint8_t(GetSerial()), m_net.lastPlayedFrame, &ApplyEvent,
                                                             this);
        FinishReplay(m_replayNoted);
        m_replayNoted = 0;
    }
}

// Callback for the replay. The component pointer must have been passed as a KyLeaperBody pointer,
// because the cast back from void adjusts nothing. Events that are too short are ignored, and
// unknown kinds go to the derived body.
void KyLeaperBody::ApplyEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyLeaperBody*>(component);
    if (size < 1)
        return;
    if (data[0] == kEventMove)
    {
        if (size < 2)
            return;
        self->m_net.current = KyControlCharacterMessage::FromPeerByte(data[1]);
    }
    else if (data[0] == kEventJump)
        self->NoteReplay(kNetJump);
    else if (data[0] == kEventAimedJump)
    {
        if (size < kAimedJumpSize)
            return;
        // Reading starts after the event byte and must follow the order in which UpdateNetwork
        // writes the fields.
        KyMemoryInputStream in(data + 1, uint32_t(size - 1));
        KyLaunchDataTypes::LaunchDataForLaunchCalculation leap;
        leap.startX = ReadF32(in);
        leap.startY = ReadF32(in);
        leap.targetX = ReadF32(in);
        leap.targetY = ReadF32(in);
        leap.apexHeight = ReadF32(in);
        leap.flag = in.ReadU8() == 1 ? 1 : 0;
        // A leap from a peer must be finite and inside the level, else it is dropped.
        if (!IsPlausibleLeap(leap))
            return;
        // Only the last leap of a batch survives, as each one overwrites the one before.
        self->m_aimedJump = leap;
        self->NoteReplay(kNetAimedJump);
    }
    else
        self->ApplyOwnEvent(data, size);
}

void KyLeaperBody::ReplayMove()
{
    KyEntityMessage move(kLeaperControlMove);
    // The message carries a pointer, so a local copy is sent: a handler that changes m_net.current
    // does not alter the data it is reading.
    const KyControlCharacterMessage::tControlData control = m_net.current;
    move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    move.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(move);
}

void KyLeaperBody::SendJumpRequest(KyComponentBase& ai)
{
    KyEntityMessage jump(kLeaperControlJump);
    jump.SetArgument(false);
    jump.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    ai.SendMsgToEntity(jump);
}

// --- what the AIs share ------------------------------------------------------------------

float KyLeaperBody::TunableScalar(const KyEntityHandle& owner, const char* name, float fallback)
{
    // Set to the fallback beforehand, so the result is defined even if the lookup writes nothing.
    float value = fallback;
    KyTunableUtils::GetScalar(owner, KyHash::Compute(name), fallback, value);
    return value;
}

bool KyLeaperBody::TunableFlag(const KyEntityHandle& owner, const char* name, bool fallback)
{
    bool value = fallback;
    KyTunableUtils::GetBool(owner, KyHash::Compute(name), fallback, value);
    return value;
}

KyRandomRange KyLeaperBody::TunableRange(const KyEntityHandle& owner, const char* name, const KyRandomRange& fallback)
{
    // The pair holds base and spread in that order, and serves as both the fallback and the
    // output.
    std::pair<float, float> value(fallback.m_base, fallback.m_spread);
    KyTunableUtils::GetVector(owner, KyHash::Compute(name), value, value);
    return KyRandomRange{value.first, value.second};
}

void KyLeaperBody::SendMoveCode(KyComponentBase& ai, int32_t code)
{
    KyControlCharacterMessage::tControlData control;
    // Uses the codes Walk understands: 1 for left, 2 for right, anything else to stop.
    control.move = code;
    KyEntityMessage move(kLeaperControlMove);
    move.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
    move.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    ai.SendMsgToEntity(move);
}

void KyLeaperBody::SendLeap(KyComponentBase& ai, const Math::KyVector2& start, const Math::KyVector2& target, float apex)
{
    // The message points at this local, so a receiver must copy the leap while handling it, as
    // OnAimedJump does.
    const KyLaunchDataTypes::LaunchDataForLaunchCalculation leap{start.x, start.y, target.x, target.y, apex, 0};
    KyEntityMessage message(kLeaperAimedJump);
    message.SetArgument<const KyLaunchDataTypes::LaunchDataForLaunchCalculation*>(&leap);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    ai.SendMsgToEntity(message);
}

bool KyLeaperBody::QueryJumping(KyComponentBase& ai)
{
    KyEntityMessage jumping(kLeaperIsJumping);
    // The answer starts as false, so an entity where nothing handles the question counts as not
    // jumping.
    jumping.SetResult(false);
    ai.SendMsgToEntity(jumping);
    return jumping.GetResult<bool>();
}
