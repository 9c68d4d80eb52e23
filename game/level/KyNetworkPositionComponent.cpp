/*
 * Keeps a networked entity's position in step between the peer that has authority over it and the
 * remote copies. ToSnapshot packs position, state flags and optional extras; FromSnapshot checks
 * them and turns them into a target plus an offset that hides the jump from the previous target.
 * On remote copies Tick then moves the entity towards target plus offset, carries the target on
 * with the body's velocity and lets the offset shrink to zero. A facing change found on the way
 * waits for the post-tick message. A second, separate component at the end destroys its entity
 * once its graphic leaves the camera view.
 */
#include "game/level/KyNetworkPositionComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KySerialize.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyOneTimeComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/camera/KyCameraUtils.h"

namespace
{
// Ids are hashes of the exact text, so changing a single letter here yields another id, and
// senders or receivers using the old text no longer match.
constexpr uint32_t kNpMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kNpMsgReset = KyHash::Compute("ResetNetworkingData");
constexpr uint32_t kNpMsgQuerySynch = KyHash::Compute("NetworkPos.QuerySynchIndex");
constexpr uint32_t kNpMsgSynchResponse = KyHash::Compute("NetworkPos.RemotSynchIndexResponse");
constexpr uint32_t kNpMsgAllowFacing = KyHash::Compute("DuvevAllowRemoteInterpolationFacingInState");
constexpr uint32_t kNpMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kNpMsgQueryFallToTerrain = KyHash::Compute("CharacterQueryFallOnlyToTerrain");
constexpr uint32_t kNpMsgActivateFallToTerrain = KyHash::Compute("CharacterActivateFallOnlyToTerrain");
// Compared with squared lengths: an offset no longer than 0.001 counts as zero when the decay step
// is chosen.
constexpr float kNpTiny = 0.000001f;
constexpr float kNpFacingDistance = 1.5f;

// A peer that has only requested authority already counts as the owner here, whereas Tick smooths
// only in the remote state.
bool NpIsLocal(const KyEntity& entity)
{
    return entity.GetAuthorityState() == kEntityAuthorityLocal ||
           entity.GetAuthorityState() == kEntityAuthorityRequested;
}

Math::KyVector2 NpPosition(const KyEntity& entity)
{
    return Math::KyVector2(entity.GetPosition().x, entity.GetPosition().y);
}

float NpLength(const Math::KyVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float NpLengthSq(const Math::KyVector2& v) { return v.x * v.x + v.y * v.y; }

// Stores y as a signed 16-bit number in steps of 1/256, so the range is -128 to just under 128.
// For example 12.3 becomes 3149 and is read back as about 12.3008. Values beyond the range stick
// to its ends.
int16_t NpQuantiseY(float y)
{
    const float scaled = std::round(y * 256.0f);  // half away from zero
    // The negated test also catches NaN, which would otherwise reach the integer cast, where the
    // result is undefined.
    if (!(scaled > -32768.0f))
        return -32768;
    return scaled >= 32767.0f ? int16_t(32767) : int16_t(scaled);
}

}  // namespace

KY_DEFINE_TYPE_RECORD(KyNetworkPositionComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyOnScreenComponent, KyComponentBase::GetStaticType())

KyNetworkPositionComponent::KyNetworkPositionComponent(int32_t priority) : KyComponentBase(priority) {}

KyNetworkPositionComponent::~KyNetworkPositionComponent() = default;

KyComponentBase* KyNetworkPositionComponent::Create() { return new (std::nothrow) KyNetworkPositionComponent(); }

// Copies the settings that ReadXml fills and no running state, so a clone does not take over the
// source's target, offset or synch index. A setting added to ReadXml has to be added here too.
KyComponentBase* KyNetworkPositionComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyNetworkPositionComponent*>(created);
    const auto* from = static_cast<const KyNetworkPositionComponent*>(source);
    copy->m_maxLimit = from->m_maxLimit;
    copy->m_threshold = from->m_threshold;
    copy->m_minStep = from->m_minStep;
    copy->m_maxStep = from->m_maxStep;
    copy->m_minDist = from->m_minDist;
    copy->m_maxDist = from->m_maxDist;
    copy->m_correctionSpeed = from->m_correctionSpeed;
    copy->m_faceCorrection = from->m_faceCorrection;
    copy->m_checkMount = from->m_checkMount;
    copy->m_checkPullToGround = from->m_checkPullToGround;
    copy->m_adjustTargetToGround = from->m_adjustTargetToGround;
    copy->m_applyRemoteFacing = from->m_applyRemoteFacing;
    copy->m_checkFallToTerrain = from->m_checkFallToTerrain;
    copy->m_useSynchIndex = from->m_useSynchIndex;
    return copy;
}

bool KyNetworkPositionComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* smooth = KySerialize::FindChild(element, "smooth"))
    {
        KySerialize::ReadChild(smooth, "maxlimit", m_maxLimit);
        KySerialize::ReadChild(smooth, "threshold", m_threshold);
        KySerialize::ReadChild(smooth, "minstep", m_minStep);
        KySerialize::ReadChild(smooth, "maxstep", m_maxStep);
        KySerialize::ReadChild(smooth, "mindist", m_minDist);
        KySerialize::ReadChild(smooth, "maxdist", m_maxDist);
        // An offset arises only when maxlimit is above zero, so the limits matter only then. The
        // least step of 1/256 makes every offset reach zero in the end, and ordering the pairs
        // keeps the interpolation in UpdateTarget from running backwards.
        if (m_maxLimit > 0.0f)
        {
            m_minStep = std::max(m_minStep, 1.0f / 256.0f);
            m_maxStep = std::max(m_maxStep, m_minStep);
            m_minDist = std::max(m_minDist, 0.0f);
            m_maxDist = std::max(m_maxDist, m_minDist);
        }
    }
    KySerialize::ReadChild(element, "correctionspeed", m_correctionSpeed);
    KySerialize::ReadChild(element, "facecorrection", m_faceCorrection);
    KySerialize::ReadChild(element, "checkmount", m_checkMount);
    KySerialize::ReadChild(element, "checkpulltoground", m_checkPullToGround);
    KySerialize::ReadChild(element, "adjusttargettoground", m_adjustTargetToGround);
    KySerialize::ReadChild(element, "applyremotefacing", m_applyRemoteFacing);
    KySerialize::ReadChild(element, "checkfalltoterrain", m_checkFallToTerrain);
    KySerialize::ReadChild(element, "usesynchindex", m_useSynchIndex);
    return true;
}

// Forgets the target and all that was derived from it; the copy then stays unsmoothed until
// FromSnapshot supplies a new target. The boost, the started flag and the synch index with its
// timer are kept on purpose by not being touched here.
void KyNetworkPositionComponent::ResetSmoothing()
{
    m_target = Math::KyVector2();
    m_offset = Math::KyVector2();
    m_hasTarget = false;
    m_remoteGrounded = false;
    m_pendingFacing = 0;
    m_lastPosition = Math::KyVector2();
    m_stuckTime = 0.0f;
}

// Starts a new position epoch. Snapshots with a lower index are then refused as positions, and
// until the hold time has run out their index cannot replace this one either.
void KyNetworkPositionComponent::IncrementSynchIndex()
{
    if (!m_useSynchIndex)
        return;
    ++m_synchIndex;
    m_synchTimer = kSynchHoldSeconds;
    KyGameEntityUtils::SendRemoteLevelEntityValue(GetEntityHandle(), m_synchIndex);  // 105
}

// Moves the target only. The offset is relative to it, so the destination shifts by the same
// amount and the smoothing goes on undisturbed.
void KyNetworkPositionComponent::ShiftTarget(float dx, float dy)
{
    if (m_hasTarget)
        m_target += Math::KyVector2(dx, dy);
}

void KyNetworkPositionComponent::BoostCorrection()
{
    // At 1 the boost has full weight in the correction speed, the offset limit and the vertical
    // speed blend; Tick then fades it out.
    m_boost = 1.0f;
    // Marks the copy as started, so the next update steps towards its destination instead of
    // jumping there.
    m_started = true;
}

// Puts a yes-or-no question to the entity's own components. Only the handled result means yes; any
// other result, including nobody answering, reads as no.
bool KyNetworkPositionComponent::AskOwnEntity(uint32_t id)
{
    KyEntityMessage message(id);
    return SendMsgToEntity(message) == kMsgResultHandled;
}

void KyNetworkPositionComponent::PostInitialize()
{
    KyPostTick::Subscribe(*this, true);
    // With a correction speed this component moves and sends the position itself, so the entity's
    // own position sync is switched off.
    if (m_correctionSpeed > 0.0f)
        if (KyEntity* entity = GetEntity())
            entity->SetAutoSyncPosition(false);
    // Lets the first target be taken over at once, without a glide from wherever the entity was
    // created.
    m_started = false;
}

void KyNetworkPositionComponent::RemoveEntity()
{
    KyPostTick::Subscribe(*this, false);
    KyComponentBase::RemoveEntity();
}

void KyNetworkPositionComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // A target gathered under the former authority state must not pull the entity after a change,
    // so the smoothing starts afresh.
    if (int32_t(entity->GetAuthorityState()) != m_lastAuthority)
    {
        ResetSmoothing();
        m_lastAuthority = int32_t(entity->GetAuthorityState());
    }
    if (entity->GetAuthorityState() == kEntityAuthorityRemote)
        RemoteUpdate(dt, *entity);
    // The boost fades only while there is a target, so it is not used up waiting for the first
    // snapshot. The last subtraction may take it slightly below zero, which is why users test for
    // more than zero.
    if (m_hasTarget && m_boost > 0.0f)
        m_boost -= kBoostDecayPerSecond * dt;
}

// Takes one tick's step towards target plus offset. The entity moves first and UpdateTarget runs
// last, so the advanced target is what the next tick aims at. While suspended, the target is still
// tracked but the entity is not moved.
void KyNetworkPositionComponent::RemoteUpdate(float dt, KyEntity& entity)
{
    // Counts down ahead of the early returns, so a held or targetless copy still gets past the
    // hold time.
    if (m_synchTimer > 0.0f)
        m_synchTimer -= dt;
    if (!m_hasTarget || !(m_correctionSpeed > 0.0f) || m_positionHold)
        return;
    // A mounted character is not corrected on its own; dropping the target keeps a stale one from
    // pulling it back after it dismounts.
    if (m_checkMount && KyCharacterUtils::GetMount(entity.GetHandle()).IsValid())
    {
        ResetSmoothing();
        return;
    }
    if (m_snap)
    {
        // No smoothing: the copy stands where the authority said.
        m_offset = Math::KyVector2();
        m_lastPosition = m_target;
        m_stuckTime = 0.0f;
        m_started = true;
        if (!m_suspended)
            entity.Teleport(m_target, true);
        UpdateTarget(dt, entity);
        return;
    }
    // Blends from the set speed towards 1 unit per second as the boost rises. With a correction
    // speed of 5, a boost of 0.5 gives 3 and a boost of 1 gives 1, so the boost slows any speed
    // above 1.
    const float speed = m_boost > 0.0f ? m_correctionSpeed + (1.0f - m_correctionSpeed) * m_boost : m_correctionSpeed;
    const float step = speed * dt;
    Math::KyVector2 current = NpPosition(entity);
    const Math::KyVector2 destination = m_target + m_offset;
    bool arrived = true;
    if (m_started)
        arrived = current.MoveTowards(destination, step);
    else
    {
        current = destination;
        m_started = true;
    }
    // Records the wanted facing, 1 for left and 2 for right, and leaves the turn to the post-tick
    // handler. The 1.5 unit distance keeps small corrections from flipping the entity, and one
    // riding on a carrier is left alone.
    if (m_faceCorrection && !arrived && !m_suspended)
    {
        m_pendingFacing = 0;
        if (std::fabs(destination.x - entity.GetPosition().x) > kNpFacingDistance &&
            KyInheritMotionMessage::QueryCarrier(entity.GetHandle()).GetIndex() == 0)
            m_pendingFacing = destination.x < entity.GetPosition().x ? 1 : 2;
    }
    bool snapped = false;
    if (!arrived)
    {
        // Detects a copy that is blocked. Moving less than half a step from the last noted
        // position adds to the stuck time; at speed 4 and a tick of 0.05 the step is 0.2 and the
        // limit 0.1. The noted position stays put meanwhile, so slow progress adds up and
        // eventually clears the timer. After kStuckSeconds the copy jumps to its destination.
        const float half = step * 0.5f;
        if (NpLengthSq(NpPosition(entity) - m_lastPosition) < half * half)
        {
            m_stuckTime += dt;
            if (m_stuckTime > kStuckSeconds)
            {
                current = destination;
                m_lastPosition = destination;
                m_stuckTime = 0.0f;
                snapped = true;
            }
        }
        else
        {
            m_lastPosition = NpPosition(entity);
            m_stuckTime = 0.0f;
        }
    }
    else
    {
        m_lastPosition = current;
        m_stuckTime = 0.0f;
    }
    if (!m_suspended)
        entity.Teleport(current, snapped);
    KyComponentCollision* collision = KyLevelBodyUtils::GetCollision(&entity);
    // If the authority stands on the ground and this copy is already past the target in y, its
    // positive vertical speed is cancelled so that it does not sink further away between
    // corrections.
    if (m_checkPullToGround && !m_suspended && m_remoteGrounded && current.y > m_target.y && collision != nullptr &&
        KyLevelBodyUtils::GetVerticalSpeed(collision) > 0.0f)
        KyLevelBodyUtils::SetVerticalSpeed(collision, 0.0f);
    UpdateTarget(dt, entity);
}

// Predicts the target between snapshots and shrinks the offset. Without a collision component
// there is no velocity to predict with, and both stay as they are.
void KyNetworkPositionComponent::UpdateTarget(float dt, KyEntity& entity)
{
    KyComponentCollision* collision = KyLevelBodyUtils::GetCollision(&entity);
    if (collision == nullptr)
        return;
    Math::KyVector2 velocityStep = KyLevelBodyUtils::GetLinearVelocity(collision) * dt;
    if (m_adjustTargetToGround)
        // The sweep shortens the step to its free part; a hit means the target stands on something.
        if (KyLevelBodyUtils::SweepMainCircle(collision, m_target - NpPosition(entity), velocityStep))
            m_remoteGrounded = true;
    m_target += velocityStep;
    float decay = m_minStep;
    if (NpLengthSq(m_offset) > kNpTiny && m_minStep < m_maxStep)
    {
        // The larger the offset, the faster it shrinks. With steps 0.01 to 0.05 and distances 1 to
        // 3, an offset of length 2 gives t = 0.5 and a step of 0.03. The step applies per call and
        // is not scaled by dt.
        float t = NpLength(m_offset) - m_minDist;
        // Equal distances would divide by zero; t is then the plain length beyond the distance, so
        // the step rises over one unit.
        if (m_maxDist > m_minDist)
            t /= m_maxDist - m_minDist;
        t = std::clamp(t, 0.0f, 1.0f);
        decay = m_minStep + (m_maxStep - m_minStep) * t;
    }
    m_offset.MoveTowards(Math::KyVector2(), decay);
    // Cuts the offset to its free part, so target plus offset does not end up behind an obstacle.
    // The hit itself is ignored and leaves the grounded state alone.
    if (NpLengthSq(m_offset) > kNpTiny * kNpTiny && m_adjustTargetToGround)
        KyLevelBodyUtils::SweepMainCircle(collision, m_target - NpPosition(entity), m_offset);
}

// Writes the serial, the flags, x as a full float, y in 16 bits, then the synch index and the
// vertical speed if their flags are set. Returns false before writing anything when there is no
// serial, correction speed or entity. FromSnapshot depends on this order.
bool KyNetworkPositionComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    KyEntity* entity = GetEntity();
    if (GetSerial() == 0 || !(m_correctionSpeed > 0.0f) || entity == nullptr)
        return false;
    KyComponentCollision* collision = KyLevelBodyUtils::GetCollision(entity);
    uint8_t flags = 0;
    if (AskOwnEntity(kNpMsgIsOnGround))
        flags |= kFlagGrounded;
    if (entity->GetScale().x < 0.0f)
        flags |= kFlagFacingLeft;
    if (m_checkFallToTerrain && AskOwnEntity(kNpMsgQueryFallToTerrain))
        flags |= kFlagFallToTerrain;
    if (m_suspended)
        flags |= kFlagSuspended;
    if (m_useSynchIndex)
        flags |= kFlagSynchIndex;
    const bool vertical = m_syncVerticalVelocity && collision != nullptr && KyLevelBodyUtils::GetVerticalSpeed(collision) >= 0.0f;
    if (vertical)
        flags |= kFlagVerticalVelocity;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(flags);
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetPosition().x));
    stream.WriteU16(uint16_t(NpQuantiseY(entity->GetPosition().y)));
    if (m_useSynchIndex)
        stream.WriteU16(m_synchIndex);
    if (vertical)
        stream.WriteU32(std::bit_cast<uint32_t>(KyLevelBodyUtils::GetVerticalSpeed(collision)));
    return true;
}

bool KyNetworkPositionComponent::FromSnapshot(KyInputStream& stream)
{
    // Read whole before anything changes: a peer's snapshot that is cut short,
    // carries unknown flags or a position that is no number is dropped.
    uint8_t bytes[13];
    uint32_t need = 7;
    uint32_t got = 0;
    const char* function = "KyNetworkPositionComponent::FromSnapshot";
    while (got < need)
    {
        if (stream.IsEndOfStream())
        {
            KyLog(kLogError, g_logChannelNetwork, function, "Network position snapshot cut short");
            return false;
        }
        bytes[got++] = stream.ReadU8();
        // The flags come first and decide how many more bytes belong to the snapshot, so they are
        // checked before the rest is read.
        if (got == 1)
        {
            if ((bytes[0] & ~kFlagsKnown) != 0)
            {
                KyLog(kLogError, g_logChannelNetwork, function, "Refused network position flags 0x%02X",
                      unsigned(bytes[0]));
                return false;
            }
            need += (bytes[0] & kFlagSynchIndex) ? 2 : 0;
            need += (bytes[0] & kFlagVerticalVelocity) ? 4 : 0;
        }
    }
    const uint8_t flags = bytes[0];
    auto u16 = [&bytes](uint32_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&bytes, &u16](uint32_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    float x = std::bit_cast<float>(u32(1));
    // The signed cast brings back negative values: -1.5 was sent as -384, travels as 65152 and
    // becomes -384 again.
    const float y = float(int16_t(u16(5))) / 256.0f;
    uint32_t at = 7;
    uint16_t index = 0;
    if (flags & kFlagSynchIndex)
    {
        index = u16(at);
        at += 2;
    }
    const float vertical = (flags & kFlagVerticalVelocity) ? std::bit_cast<float>(u32(at)) : 0.0f;
    // A point outside the level (with its margins), or a fall faster than a
    // body of the world moves, is no entity's.
    if (!KyLevelUtils::IsWithinLevelBounds(x, y) || !(std::fabs(vertical) <= KyPhysicsStepAccumulator::kMaxBodySpeed))
    {
        KyLog(kLogError, g_logChannelNetwork, function, "Refused a network position beyond the world's limits");
        return false;
    }
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
        x = KyMathUtils::WrapRange(x, range);
    const Math::KyVector2 received(x, y);
    KyEntity* entity = GetEntity();
    // A lower index means the position predates the last synch change, and a suspended sender's
    // position is not to be followed. Both drop the present target instead of setting a new one.
    if ((flags & kFlagSynchIndex) && (index < m_synchIndex || (flags & kFlagSuspended)))
        ResetSmoothing();
    else
    {
        if (m_hasTarget)
        {
            // Measures how far the old destination lies from the received position. Keeping most
            // of that gap as the offset means the destination hardly jumps. With threshold 0.5,
            // limit 1 and a gap of 2, the offset is min(1.5, 1) = 1 long; a gap within the
            // threshold leaves none.
            Math::KyVector2 e = m_target + m_offset - received;
            if (m_maxLimit > 0.0f && NpLengthSq(e) > m_threshold * m_threshold)
            {
                const float n = NpLength(e);
                e = e * (1.0f / n);
                // The boost widens the limit towards 8: a limit of 2 at a boost of 0.5 allows 5.
                const float limit = m_boost > 0.0f ? m_maxLimit + (8.0f - m_maxLimit) * m_boost : m_maxLimit;
                m_offset = e * std::min(n - m_threshold, limit);
            }
            else
                m_offset = Math::KyVector2();
        }
        m_target = received;
        m_hasTarget = true;
        m_remoteGrounded = (flags & kFlagGrounded) != 0;
        // Negating the scale turns the entity round and keeps its size.
        if (m_applyRemoteFacing && entity != nullptr &&
            (entity->GetScale().x < 0.0f) != ((flags & kFlagFacingLeft) != 0))
            entity->SetScaleX(-entity->GetScale().x);
        KyComponentCollision* collision = entity != nullptr ? KyLevelBodyUtils::GetCollision(entity) : nullptr;
        // Eases from the copy's own vertical speed to the received one as the boost fades: own 8,
        // received 4 and boost 0.25 give 5.
        if (m_syncVerticalVelocity && (flags & kFlagVerticalVelocity) && m_boost > 0.0f && collision != nullptr)
            KyLevelBodyUtils::SetVerticalSpeed(collision, (KyLevelBodyUtils::GetVerticalSpeed(collision) - vertical) * m_boost + vertical);
    }
    // Runs after the position was judged against the old index. A higher index is adopted at once,
    // a lower one only when the hold time is over, so the next snapshot with that index can set a
    // target again.
    if ((flags & kFlagSynchIndex) && (index > m_synchIndex || (index < m_synchIndex && m_synchTimer <= 0.0f)))
    {
        m_synchIndex = index;
        m_synchTimer = 0.0f;
    }
    if (m_checkFallToTerrain)
    {
        KyEntityMessage activate(kNpMsgActivateFallToTerrain);
        activate.SetArgument((flags & kFlagFallToTerrain) != 0);
        SendMsgToEntity(activate);
    }
    return true;
}

int32_t KyNetworkPositionComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    KyEntity* entity = GetEntity();
    if (id == kNpMsgPostTick)
    {
        // The turn is made only if the entity's present state allows it and it does not already
        // face that way. The request is cleared either way, and RemoteUpdate raises it again while
        // it is still needed.
        if (!KyPostTick::IsCovered(message) && m_pendingFacing != 0)
        {
            if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote &&
                AskOwnEntity(kNpMsgAllowFacing) &&
                (entity->GetScale().x < 0.0f) != (m_pendingFacing == 1))
                entity->SetScaleX(-entity->GetScale().x);
            m_pendingFacing = 0;
        }
        return kMsgResultHandled;
    }
    if (id == kNpMsgReset)
    {
        ResetSmoothing();
        return kMsgResultHandled;
    }
    if (id == kNpMsgQuerySynch)
    {
        // Only the owning side answers, so a remote copy's possibly outdated index is never given
        // out.
        if (entity == nullptr || !NpIsLocal(*entity))
            return kMsgResultNoMatch;
        message.SetResult<int32_t>(m_synchIndex);
        return kMsgResultHandled;
    }
    if (id == kNpMsgSynchResponse)
    {
        if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote)
            return kMsgResultNoMatch;
        // Handled means this copy has already reached the index in question; a higher one is
        // reported as no match.
        return message.GetArgument<int32_t>() > int32_t(m_synchIndex) ? kMsgResultNoMatch : kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the four ids HandleMessage tests for itself, so a new branch there belongs in this
// list too.
KY_DEFINE_HANDLED_MESSAGES(KyNetworkPositionComponent, kNpMsgPostTick, kNpMsgReset, kNpMsgQuerySynch, kNpMsgSynchResponse)

// --- one-time and on-screen ---------------------------------------------------

KyComponentBase* KyOnScreenComponent::Create() { return new (std::nothrow) KyOnScreenComponent(); }
KyComponentBase* KyOnScreenComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}
void KyOnScreenComponent::PostInitialize() { KyPostTick::Subscribe(*this, true); }
void KyOnScreenComponent::RemoveEntity()
{
    KyPostTick::Subscribe(*this, false);
    KyComponentBase::RemoveEntity();
}

// Checks once per uncovered post-tick whether the graphic's box touches the view, and destroys the
// entity if not.
int32_t KyOnScreenComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kNpMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    if (KyPostTick::IsCovered(message))
        return kMsgResultNotHandled;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return kMsgResultHandled;
    KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    // Stays false when the clip, valid bounds or an active camera is lacking, so such an entity is
    // destroyed too.
    bool keep = false;
    if (clip != nullptr && clip->GetClip() != nullptr)
    {
        clip->SyncClipTransform(1.0f);
        KyBounds2D box;
        KyEntityUtils::GetGraphicBounds(entity, box);
        const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
        if (box.m_valid && camera != nullptr)
        {
            float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
            camera->GetBounds(left, right, top, bottom);
            // Half the margin goes on each side. The smaller and larger edges are picked
            // explicitly, so the test works whichever way the camera or the box orders top and
            // bottom.
            const float half = kViewMargin * 0.5f;
            const float viewLeft = std::min(left, right) - half;
            const float viewRight = std::max(left, right) + half;
            const float viewTop = std::min(top, bottom) - half;
            const float viewBottom = std::max(top, bottom) + half;
            keep = box.m_left <= viewRight && box.m_right >= viewLeft && std::min(box.m_top, box.m_bottom) <= viewBottom &&
                   std::max(box.m_top, box.m_bottom) >= viewTop;
        }
    }
    if (!keep)
        entity->Destroy();
    return kMsgResultHandled;
}
