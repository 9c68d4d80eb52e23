// The sky van's pilot: it swoops in over the players, hovers, flies away or
// zooms by, keeps the van above the ground, and tells the other peers where
// the van is and what it does.
#include "game/actors/fbi/KyFbiVanComponents_local.h"

// Runs a small state machine with authority on one peer and mirrors it on the others.
// PostInitialize reads the tuning and enters kStateChoose; from there the ground under the players
// decides between swoop-in and zoom-by, and it decides again when the van has left the screen. The
// states send speed, tilt, facing and spawning messages to the entity and place it directly just
// through Teleport. ChangeAiState sets a state up and, with authority, sends it out; remote peers
// replay those events in HandlePostTick through ApplyNetworkEvent. World y grows downwards, so a
// height above ground is ground y minus van y.
KY_DEFINE_TYPE_RECORD(KyFbiSkyVanAiComponent, KyComponentBase::GetStaticType())

using SkyVanAi = KyFbiSkyVanAiComponent;
using namespace KyFbiVanLocal;

namespace
{
constexpr double kSkyPi = 3.14159265358979323846;
// The van's body volumes take this mask bit while it may meet the players.
constexpr uint16_t kSkyVanBodyMaskBit = 0x10;

// Tunables hold degrees, while the flight maths and the rotation message take radians: 90 gives
// about 1.571. With y growing downwards, a positive angle points below the horizon and a negative
// one above it.
float Radians(float degrees) { return float(double(degrees) * kSkyPi / 180.0); }

// The highest ground below the segment, the van's own body passed over.
bool ProbeGround(const KyEntityHandle& self, const Math::KyVector2& from, const Math::KyVector2& to,
                 Math::KyVector2& point, Math::KyVector2& normal)
{
    // An entity that is gone or has no collision component gives a null body, and the probe still
    // runs.
    const KyEntity* entity = VanResolve(self);
    const auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    return KyStateMachineUtils::ProbeHighestGround(from, to, collision != nullptr ? collision->GetInterface().GetBody()
                                                                                  : nullptr,
                                                   point, normal);
}

}  // namespace

// Gives null when memory runs out instead of throwing.
KyComponentBase* SkyVanAi::Create() { return new (std::nothrow) KyFbiSkyVanAiComponent(); }

// No tuning is copied by hand here: PostInitialize reads the tunables again through m_owner.
KyComponentBase* SkyVanAi::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- set-up ---------------------------------------------------------------------------------

void SkyVanAi::ReadTuning()
{
    // Each pair ties a tunable's name to the field it fills, so a new float tunable needs one more
    // row. The reads after the loop stand apart because their fields are not plain floats.
    const std::pair<const char*, float*> scalars[] = {
        {"spawninspeed", &m_tuning.spawnInSpeed},
        {"horizontalinrange", &m_tuning.horizontalInRange},
        {"inrangespeed", &m_tuning.inRangeSpeed},
        {"swoopinrotationdegrees", &m_tuning.swoopInRotationDegrees},
        {"flyawayrotationdegrees", &m_tuning.flyAwayRotationDegrees},
        {"flyawaymovementdegrees", &m_tuning.flyAwayMovementDegrees},
        {"minimumhoverheight", &m_tuning.minimumHoverHeight},
        {"flybyhovertime", &m_tuning.flyByHoverTime},
        {"flyawayspeed", &m_tuning.flyAwaySpeed},
        {"flyawaytimetillboost", &m_tuning.flyAwayTimeTillBoost},
        {"flyawayfinalboost", &m_tuning.flyAwayFinalBoost},
        {"offscreenturnarounddist", &m_tuning.offscreenTurnaroundDist},
        {"zoombyspeed", &m_tuning.zoomBySpeed},
        {"targetgrounddistforzoomby", &m_tuning.targetGroundDistForZoomBy},
        {"zoombyminrotationrange", &m_tuning.zoomByMinRotationRange},
        {"zoombymaxrotationrange", &m_tuning.zoomByMaxRotationRange},
    };
    for (const auto& [name, value] : scalars)
        KyStateMachineUtils::ReadTunable(m_owner, name, *value);
    KyStateMachineUtils::ReadTunable(m_owner, "targetzoombyyrange", m_tuning.zoomYRange);
    KyStateMachineUtils::ReadTunable(m_owner, "prezoombydelayrange", m_tuning.zoomDelayRange);
    KyStateMachineUtils::ReadTunable(m_owner, "zoombysound", m_tuning.zoomSound);
}

// The tuning must be in place before the AI flies, since the states take their speeds and timers
// from it. The PostTick subscription made here is undone in RemoveEntity.
void SkyVanAi::PostInitialize()
{
    // The AI moves the body itself; the entity does not pull it along.
    if (KyEntity* entity = VanResolve(m_owner))
        entity->SetAutoSyncPosition(false);
    ReadTuning();
    VanAiStartSpawn(*this);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, VanMsg::PostTick);
    // Stores the state and, with authority, announces it. The entry itself is picked by a later
    // UpdateState.
    ChangeAiState(kStateChoose, false);
}

// A van removed in the middle of a zoom-by still has its sweep attack running, so the attack is
// ended here whatever the state.
void SkyVanAi::RemoveEntity()
{
    KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, VanMsg::PostTick);
    KyComponentBase::RemoveEntity();
}

// --- questions --------------------------------------------------------------------------------

bool SkyVanAi::HasAuthority() const { return KyStateMachineUtils::OwnerHasLocalAuthority(*this); }

bool SkyVanAi::IsRemote() const
{
    // A missing entity counts as not remote, so a false answer does not mean that this peer has
    // authority.
    const KyEntity* entity = VanResolve(m_owner);
    return entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
}

Math::KyVector2 SkyVanAi::GetGroupPosition() const
{
    // The answer is written through the pointer while the send runs, because the local is read
    // right after it. With no manager or no answer the group stands at (0, 0).
    Math::KyVector2 group(0.0f, 0.0f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(VanMsg::GetPlayerGroupPosition);
        query.SetArgument(&group);
        entities->SendMsgToSubscribers(query);
    }
    return group;
}

// Zoom-by is for players high above the ground, swoop-in for players near it. With players at y
// 20, ground at y 50 and a threshold of 25, the height is 30 and the van zooms by; with ground at
// y 40 it is 20 and the van swoops in. No ground within the probe counts as height 0, a swoop-in
// for any positive threshold.
int32_t SkyVanAi::ChooseEntryState()
{
    const Math::KyVector2 group = GetGroupPosition();
    Math::KyVector2 point;
    Math::KyVector2 normal;
    const bool found = ProbeGround(m_owner, group, Math::KyVector2(group.x, group.y + kGroupProbeDown), point, normal);
    const float height = found ? point.y - group.y : 0.0f;
    return height >= m_tuning.targetGroundDistForZoomBy ? kStateZoomBy : kStateSwoopIn;
}

// Looks along a slanted segment to a point ahead of and below the van, so that it reacts to
// terrain before it is over it. m_groundDelta is van y minus ground y, negative while the ground
// lies below: van at 30 and ground at 42 give -12.
void SkyVanAi::ProbeForward()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    m_probeEnd = Math::KyVector2(at.x + (m_facingRight ? kProbeAhead : -kProbeAhead), at.y + kProbeDown);
    const float before = m_groundY;
    m_groundY = kNoGround;
    Math::KyVector2 point;
    Math::KyVector2 normal;
    if (!ProbeGround(m_owner, at, m_probeEnd, point, normal))
    {
        // A miss, as over a gap, keeps the last ground found, so UpdateHover holds its height
        // there instead of steering for kNoGround.
        m_groundY = before;
        return;
    }
    m_groundY = point.y;
    m_groundDelta = at.y - point.y;
    m_hitPoint = point;
    m_hitNormal = normal;
}

// Measures how far the van is past the edge it flies towards; being past the other edge does not
// count. Facing right, with the view ending at 100 and a turnaround distance of 15, it turns true
// at x 115. Without authority the answer is false, so remote peers leave the turn to the event
// they receive.
bool SkyVanAi::IsPastScreenEdge() const
{
    KyEntity* entity = VanResolve(m_owner);
    KyBounds2D view;
    if (!HasAuthority() || entity == nullptr || !KyCameraUtils::GetActiveCameraView(view))
        return false;
    const float x = entity->GetWorldPosition().x;
    return m_facingRight ? x - view.m_right >= m_tuning.offscreenTurnaroundDist
                         : view.m_left - x >= m_tuning.offscreenTurnaroundDist;
}

// --- orders to the body --------------------------------------------------------------------------

void SkyVanAi::SendSpeed(const Math::KyVector2& speed)
{
    // The body holds on to the last speed it got, so a state that returns without sending one
    // leaves the van moving as before.
    m_speed = speed;
    KyEntityMessage message(VanMsg::Set2DSpeed);
    message.SetArgument(speed);
    SendMsgToEntity(message);
}

void SkyVanAi::SendRotation(float radians)
{
    KyEntityMessage message(VanMsg::RotationAngle);
    message.SetArgument(radians);
    SendMsgToEntity(message);
}

void SkyVanAi::SendFacing()
{
    KyEntityMessage message(VanMsg::SetFacingDirection);
    message.SetArgument(m_facingRight);
    SendMsgToEntity(message);
}

void SkyVanAi::SendSpawning(bool on)
{
    KyEntityMessage message(VanMsg::EnableEnemySpawning);
    message.SetArgument(on);
    SendMsgToEntity(message);
}

void SkyVanAi::SetBodyMask(bool on)
{
    // The bit is set on entering a flying state and cleared by UpdateFlyAway when the boost
    // starts, so it returns with the next entry.
    const KyEntity* entity = VanResolve(m_owner);
    if (auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr)
        collision->GetInterface().SetVolumeMaskBits(0, kSkyVanBodyMaskBit, on);
}

// Places the entity and its collision body together. Auto-sync is off since PostInitialize, so the
// body is set explicitly.
void SkyVanAi::Teleport(const Math::KyVector2& at)
{
    if (KyEntity* entity = VanResolve(m_owner))
    {
        entity->Teleport(at, true);
        if (auto* collision = entity->GetComponent<KyComponentCollision>())
            collision->SetBodyPosition(at);
    }
}

// --- the AI states ---------------------------------------------------------------------------

void SkyVanAi::ChangeAiState(int32_t state, bool toggle)
{
    // Runs on both sides of the network: with authority it picks the facing, rolls the zoom values
    // and sends the result; without it, it works with what ApplyNetworkEvent has stored. toggle
    // turns the van round, except on the way out of kStateChoose.
    const bool authority = HasAuthority();
    const int32_t old = m_aiState;
    // Leaving a zoom-by closes its sweep, also when another zoom-by follows directly.
    if (old == kStateZoomBy)
        KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
    const KyEntity* entity = VanResolve(m_owner);
    auto chooseFacing = [&] {
        if (!authority)
            return;
        // The first entry faces the middle of the view: edges at 40 and 80 give 60, so a van at x
        // 30 faces right. Without a view the middle counts as 0.
        if (old == kStateChoose)
        {
            KyBounds2D view;
            const float cameraX = KyCameraUtils::GetActiveCameraView(view) ? (view.m_left + view.m_right) * 0.5f : 0.0f;
            m_facingRight = entity != nullptr && cameraX > entity->GetPosition().x;
        }
        else if (toggle)
            m_facingRight = !m_facingRight;
    };
    // Relies on the flying states being numbered in one run from kStateSwoopIn to kStateZoomBy; a
    // new one outside that run would not get the mask bit.
    if (state >= kStateSwoopIn && state <= kStateZoomBy)
        SetBodyMask(true);
    switch (state)
    {
    case kStateSwoopIn:
        SendSpawning(false);
        chooseFacing();
        SendFacing();
        break;
    case kStateHover:
        SendRotation(0.0f);
        SendFacing();
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        // A new hover must come within range again before it enables spawning and starts its
        // countdown.
        m_inRange = false;
        m_stateTimer = m_tuning.flyByHoverTime;
        break;
    case kStateFlyAway:
        SendSpawning(false);
        SendFacing();
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        // Time left until the boost. The same m_stateTimer serves as hover time and zoom delay, so
        // it has to be set anew on each of these entries.
        m_stateTimer = m_tuning.flyAwayTimeTillBoost;
        break;
    case kStateZoomBy:
    {
        chooseFacing();
        SendFacing();
        if (authority && entity != nullptr)
        {
            // The van keeps its x and changes its height: players at y 50 and a roll of 8 put the
            // start at y 42. Remote peers skip this because ApplyState has already teleported
            // them.
            const Math::KyVector2 group = GetGroupPosition();
            m_zoomStart = Math::KyVector2(entity->GetPosition().x,
                                          group.y - m_tuning.zoomYRange.Roll("KyFbiSkyVanAiComponent::ChangeAiState"));
            Teleport(m_zoomStart);
        }
        SendRotation(0.0f);
        m_sweepPending = true;
        // Needs m_zoomStart to be settled. The first sweep then begins here and does not reach
        // back to where an earlier zoom-by ended.
        m_sweepPoint = m_zoomStart;
        if (authority)
        {
            m_stateTimer = m_tuning.zoomDelayRange.Roll("KyFbiSkyVanAiComponent::ChangeAiState");
            // Negated so that the path climbs: a roll of 10 degrees gives about -0.175 radians.
            // The rolls are made on one peer and sent along, so the others fly the same path.
            m_zoomRotation = -Radians(KyRandNumManager::GetInstance()->RandRange(m_tuning.zoomByMinRotationRange,
                                                                                  m_tuning.zoomByMaxRotationRange));
        }
        if (!m_tuning.zoomSound.IsEmpty() && m_tuning.zoomSound != KyStringFixed<64>("none"))
        {
            KySoundPlayHandle sound;
            KySoundMessage::RequestPlaySound(sound, m_owner, m_owner, m_tuning.zoomSound.CStr(), true, false, true);
        }
        break;
    }
    default:
        break;
    }
    // Stored before the update goes out, since SendStateUpdate reads the state, the facing and the
    // zoom values from the members.
    m_aiState = state;
    if (authority)
        SendStateUpdate();
}

void SkyVanAi::UpdateSwoopIn()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    ProbeForward();
    // With a ground delta of -6 and a hover height of 8, 6 <= 8 ends the swoop. A remote peer
    // stops steering here and keeps its last speed until the hover event arrives.
    if (-m_groundDelta <= m_tuning.minimumHoverHeight)
    {
        if (HasAuthority())
            ChangeAiState(kStateHover, false);
        return;
    }
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 group = GetGroupPosition();
    const float a = Radians(m_tuning.swoopInRotationDegrees);
    const float side = m_facingRight ? 1.0f : -1.0f;
    Math::KyVector2 direction(float(std::cos(double(a))) * side, float(std::sin(double(a))));
    // Short of the players by the in-range distance, no lower than the ground.
    const Math::KyVector2 aim(group.x - side * m_tuning.horizontalInRange, std::max(group.y, m_groundY));
    // While the aim lies ahead the van heads for it; once past it, the tuned swoop angle is used.
    // Multiplying by side lets one test serve both directions: facing left, aim x 40 and van x 60
    // give -20 * -1 = 20, still ahead.
    if ((aim.x - at.x) * side > 0.0f)
        direction = Math::KyVector2(aim.x - at.x, aim.y - at.y);
    SendRotation(a * side);
    // Brings the direction to spawnInSpeed whatever the distance: (30, 40) has length 50, so at
    // speed 10 it becomes (6, 8). A zero length would mean dividing by zero, so no speed is sent
    // then.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length > 0.0f)
        SendSpeed(Math::KyVector2(direction.x / length * m_tuning.spawnInSpeed,
                                  direction.y / length * m_tuning.spawnInSpeed));
}

void SkyVanAi::UpdateHover(float dt)
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 group = GetGroupPosition();
    // This latches: drifting out of range later stops neither the spawning nor the countdown.
    if (!m_inRange && std::fabs(entity->GetPosition().x - group.x) <= m_tuning.horizontalInRange)
    {
        SendSpawning(true);
        m_inRange = true;
    }
    // The hover time runs only once the van is over the players.
    if (m_inRange)
        m_stateTimer -= dt;
    // Authority ends the hover; a remote peer whose timer runs out first keeps its last speed and
    // waits.
    if (m_stateTimer <= 0.0f)
    {
        if (HasAuthority())
            ChangeAiState(kStateFlyAway, false);
        return;
    }
    ProbeForward();
    float vx = m_inRange ? m_tuning.inRangeSpeed : m_tuning.spawnInSpeed;
    if (!m_facingRight)
        vx = -vx;
    // Closes on the hover height within about a second.
    const float vy = (m_groundY - m_tuning.minimumHoverHeight) - entity->GetPosition().y;
    // With ground at y 100, a hover height of 8 and the van at y 90, the target is 92 and vy is 2,
    // downwards, shrinking as the gap closes.
    SendSpeed(Math::KyVector2(vx, vy));
}

void SkyVanAi::UpdateFlyAway(float dt)
{
    if (IsPastScreenEdge())
    {
        // The toggle turns the van back towards the screen for its next entry.
        ChangeAiState(ChooseEntryState(), true);
        return;
    }
    if (m_stateTimer > 0.0f)
    {
        // The bit is cleared once, on the tick that brings the timer to zero or below, and that
        // same tick already flies at flyAwayFinalBoost.
        m_stateTimer -= dt;
        if (m_stateTimer <= 0.0f)
            SetBodyMask(false);
    }
    const float side = m_facingRight ? 1.0f : -1.0f;
    SendRotation(-Radians(m_tuning.flyAwayRotationDegrees) * side);
    // Movement has its own angle, apart from the tilt. At 30 degrees and speed 10, facing right,
    // the velocity is about (8.66, -5), a climb.
    const double m = double(Radians(-m_tuning.flyAwayMovementDegrees));
    const float v = m_stateTimer > 0.0f ? m_tuning.flyAwaySpeed : m_tuning.flyAwayFinalBoost;
    SendSpeed(Math::KyVector2(float(std::cos(m)) * v * side, float(std::sin(m)) * v));
}

void SkyVanAi::UpdateZoomBy(float dt)
{
    if (IsPastScreenEdge())
    {
        ChangeAiState(ChooseEntryState(), true);
        return;
    }
    // Holds the van still for the rolled delay. The tick that uses it up falls through and
    // launches at once.
    if (m_stateTimer > 0.0f)
    {
        SendSpeed(Math::KyVector2(0.0f, 0.0f));
        m_stateTimer -= dt;
        if (m_stateTimer > 0.0f)
            return;
    }
    const double r = double(m_zoomRotation);
    const float side = m_facingRight ? 1.0f : -1.0f;
    SendSpeed(Math::KyVector2(float(std::cos(r)) * m_tuning.zoomBySpeed * side,
                              float(std::sin(r)) * m_tuning.zoomBySpeed));
    // Asks HandlePostTick for one more sweep segment on each flying tick.
    m_sweepPending = true;
}

void SkyVanAi::UpdateState(float dt)
{
    switch (m_aiState)
    {
    case kStateChoose:
        // Without authority the van stays in this state until a state event arrives.
        if (HasAuthority())
            ChangeAiState(ChooseEntryState(), false);
        break;
    case kStateSwoopIn:
        UpdateSwoopIn();
        break;
    case kStateHover:
        UpdateHover(dt);
        break;
    case kStateFlyAway:
        UpdateFlyAway(dt);
        break;
    case kStateZoomBy:
        UpdateZoomBy(dt);
        break;
    default:
        break;
    }
}

void SkyVanAi::Tick(float dt)
{
    // A dead van gets no more flying orders, but the distance check below still runs.
    if (KyHealthUtils::IsAlive(m_owner))
        UpdateState(dt);
    if (!HasAuthority() || !m_despawnEnabled)
        return;
    // A negative distance marks it as not read yet, so the tunable is read on first need.
    if (m_tooFarDistance < 0.0f)
    {
        m_tooFarDistance = 30.0f;
        KyStateMachineUtils::ReadTunable(m_owner, "toofardistance", m_tooFarDistance);
    }
    // The result is just noted here; HandlePostTick does the move.
    if (KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_tooFarDistance))
        m_tooFar = true;
}

// --- messages and the other peers ----------------------------------------------------------------

int32_t SkyVanAi::HandleMessage(KyEntityMessage& message)
{
    int32_t result = kMsgResultNotHandled;
    if (VanAiCommonMessage(message, m_despawnEnabled, m_objectiveRelated, result))
        return result;
    const uint32_t id = message.GetId();
    if (id == VanMsg::PostTick)
        return HandlePostTick(message.GetResult<bool>());
    return KyComponentBase::HandleMessage(message);
}

int32_t SkyVanAi::HandlePostTick(bool paused)
{
    KyEntity* entity = VanResolve(m_owner);
    // A pause leaves m_tooFar and m_sweepPending standing, so their work is done on the next
    // PostTick that is not paused.
    if (paused || entity == nullptr)
        return kMsgResultNotHandled;
    if (m_tooFar && HasAuthority())
    {
        // Back beside the players, facing them.
        m_tooFar = false;
        entity->UpdateTransform();
        const Math::KyVector2 world(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
        const Math::KyVector2 group = GetGroupPosition();
        // The van stays on its side of the group. With the group at x 100 and a reach of 20, a van
        // at 170 goes to 120 and faces left, one at 30 goes to 80 and faces right. Its y is kept.
        const float reach = m_tooFarDistance * kRelocationShare;
        m_facingRight = !(world.x > group.x);
        const Math::KyVector2 to(world.x > group.x ? group.x + reach : group.x - reach, world.y);
        Teleport(to);
        uint8_t body[16];
        // EncodeRelocation fills body while the arguments are evaluated, before SendNetUpdate
        // starts. The relocation goes out ahead of the state event that ChangeAiState sends.
        KyStateMachineUtils::SendNetUpdate(*this, body, EncodeRelocation(to, body));
        ChangeAiState(ChooseEntryState(), false);
        return kMsgResultHandled;
    }
    if (m_sweepPending)
    {
        const float side = m_facingRight ? 1.0f : -1.0f;
        // Joins the last sweep to the van's present front. Facing right at x 10 the front is 12.5;
        // with the van at x 11 the next sweep runs from 12.5 - 2.5 = 10 to 13.5, so successive
        // segments overlap at any speed.
        const Math::KyVector2 front(entity->GetPosition().x + 2.5f * side, entity->GetPosition().y - 0.5f);
        const Math::KyVector2 back(m_sweepPoint.x - 2.5f * side, m_sweepPoint.y + 1.0f);
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, kZoomByMelee, front, back, 0.0f, false, 1.0f);
        m_sweepPoint = front;
        m_sweepPending = false;
    }
    // The value Replay returns is handed back as the starting point of the next call. The callback
    // is static, so the component travels along as an untyped pointer.
    if (IsRemote())
        if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
            m_nextPolledFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                            m_nextPolledFrame, &ApplyNetworkEvent, this);
    return kMsgResultNotHandled;
}

size_t SkyVanAi::EncodeRelocation(const Math::KyVector2& at, uint8_t (&body)[16])
{
    // Nine bytes: the event kind, then x at offset 1 and y at offset 5, where ApplyNetworkEvent
    // reads them.
    size_t size = 0;
    body[size++] = kEventRelocation;
    VanWriteF32(body, size, at.x);
    VanWriteF32(body, size, at.y);
    return size;
}

void SkyVanAi::SendStateUpdate()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    uint8_t body[32];
    size_t at = 0;
    body[at++] = kEventState;
    body[at++] = uint8_t(m_aiState);
    // A zoom-by also carries its start, delay and rotation, which makes 3 + 16 + 8 = 27 of the 32
    // bytes; other states take 11. The order and the flags must match the reads in
    // ApplyNetworkEvent.
    const bool zoom = m_aiState == kStateZoomBy;
    body[at++] = uint8_t((m_facingRight ? kFlagFacingRight : 0) |
                         (zoom ? kFlagZoomStart | kFlagStateTimer | kFlagZoomRotation : 0));
    if (zoom)
    {
        VanWriteF32(body, at, m_zoomStart.x);
        VanWriteF32(body, at, m_zoomStart.y);
        VanWriteF32(body, at, m_stateTimer);
        VanWriteF32(body, at, m_zoomRotation);
    }
    VanWriteF32(body, at, entity->GetPosition().x);
    VanWriteF32(body, at, entity->GetPosition().y);
    KyStateMachineUtils::SendNetUpdate(*this, body, at);
}

void SkyVanAi::ApplyState(int32_t state, uint8_t flags, const Math::KyVector2& at)
{
    // These two states begin at a set place, so the van jumps to the sender's position; the others
    // go on from where it is on this peer.
    if (state == kStateSwoopIn || state == kStateZoomBy)
        Teleport(at);
    const bool right = (flags & kFlagFacingRight) != 0;
    const bool changed = right != m_facingRight;
    // Set before the change, because ChangeAiState passes the facing to the body but does not
    // choose it without authority.
    m_facingRight = right;
    ChangeAiState(state, changed);
}

// Reads into locals and changes nothing until the whole message has passed its checks, so a short
// or bad event leaves the van as it was.
void SkyVanAi::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<SkyVanAi*>(component);
    if (self == nullptr || data == nullptr || size < 1)
        return;
    if (data[0] == kEventRelocation)
    {
        if (size < 9)
            return;
        const float x = VanReadF32(data, 1);
        const float y = VanReadF32(data, 5);
        // A point from a peer must be a point of this level.
        if (KyStateMachineUtils::IsPlausibleLevelPoint(x, y))
            self->Teleport(Math::KyVector2(x, y));
        return;
    }
    if (data[0] != kEventState || size < 3)
        return;
    // Comes from an unsigned byte and can't be negative, so just the upper bound is tested.
    const int32_t state = data[1];
    const uint8_t flags = data[2];
    if (state > kStateZoomBy)
        return;
    size_t at = 3;
    // Counts the floats the flags announce, plus two for the position: no flags need 3 + 8 = 11
    // bytes, all three need 3 + 24 = 27. The reads below rely on this length and on moving past
    // each optional part in turn.
    const size_t need = at + 4 * ((flags & kFlagZoomStart ? 2 : 0) + (flags & kFlagStateTimer ? 1 : 0) +
                                  (flags & kFlagZoomRotation ? 1 : 0) + 2);
    if (size < need)
        return;
    Math::KyVector2 zoomStart = self->m_zoomStart;
    float timer = self->m_stateTimer;
    float rotation = self->m_zoomRotation;
    if (flags & kFlagZoomStart)
    {
        zoomStart = Math::KyVector2(VanReadF32(data, at), VanReadF32(data, at + 4));
        at += 8;
        if (!KyStateMachineUtils::IsPlausibleLevelPoint(zoomStart.x, zoomStart.y))
            return;
    }
    if (flags & kFlagStateTimer)
    {
        timer = VanReadF32(data, at);
        at += 4;
        // A NaN would pass the range test, since comparisons with it are false, so the isfinite
        // test has to stay beside it.
        if (!std::isfinite(timer) || std::fabs(timer) > 60.0f)
            return;
    }
    if (flags & kFlagZoomRotation)
    {
        rotation = VanReadF32(data, at);
        at += 4;
        if (!std::isfinite(rotation) || std::fabs(rotation) > float(kSkyPi))
            return;
    }
    const Math::KyVector2 position(VanReadF32(data, at), VanReadF32(data, at + 4));
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(position.x, position.y))
        return;
    // Stored before ApplyState, because a zoom-by starts its sweep at m_zoomStart.
    self->m_zoomStart = zoomStart;
    self->m_zoomRotation = rotation;
    self->ApplyState(state, flags, position);
    // The received timer replaces what the change set.
    if (flags & kFlagStateTimer)
        self->m_stateTimer = timer;
}
