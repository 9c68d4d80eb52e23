// The M-beam arm and its eight states: it rests hidden until the mothership
// starts an M-beam, comes in, waits, charges, sweeps its beam (markers and
// boulders along the floor), lingers and withdraws.
#include "game/actors/bosses/KyBossMothershipMBeamArmStateMachineComponent.h"

#include <cmath>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyPositionalMarkerMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KySoundMessage.h"
#include "engine/render/KyCameraOrthographic.h"

// Turns a beam that passes over the floor into boulders that rise at marked spots. Messages drive
// it: InitializeForAttack starts the spawn-in state, Tick advances glides and timers, and the
// PostTick message lets the top state read its clips before the beam is traced. The attack state
// calls StartBeamSweep, which fetches markers into a new group. UpdateSweep then flags the markers
// the beam has passed, and UpdateMarkers turns each one into a boulder when its delay ends. The
// groups belong to the component, not to a state, so markers already reached still run out after
// the attack state is left.
KY_DEFINE_TYPE_RECORD(KyBossMothershipMBeamArmStateMachineComponent,
                      KyBaseBossMothershipAppendageStateMachineComponent::GetStaticType())

class KyBossMothershipMBeamArmStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipMBeamArmStateMachineComponent& owner) : m_owner(owner) {}
    // Called from the component's handler of the PostTick message, not by the state machine's own
    // update. States that read or change clips override it; for the others it does nothing.
    virtual void PostTick(float dt) { (void)dt; }

protected:
    KyBossMothershipMBeamArmStateMachineComponent& m_owner;
};

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace MBeamArmLocal
{
using Arm = KyBossMothershipMBeamArmStateMachineComponent;
using StateBase = Arm::StateBase;

// These ids are hashes of message names, so each string has to match the one used by the other
// side of the message exactly, capitals and dots included.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
constexpr uint32_t IsFiringVisualOnly = KyHash::Compute("Armory.IsFiringVisualOnly");
constexpr uint32_t RequestMarkers = KyHash::Compute("RequestMarkers");
constexpr uint32_t GetRequestedMarkers = KyHash::Compute("GetRequestedPositionalMarkers");
constexpr uint32_t RequestSpawnMarker = KyHash::Compute("RequestSpawnMarker");
constexpr uint32_t ClearMarker = KyHash::Compute("ClearMarker");
constexpr uint32_t SetBoulderInitData = KyHash::Compute("SetBoulderInitData");
// How far along its direction the beam reaches, in world units.
constexpr float kBeamLength = 50.0f;
// The layer boulders are created on.
constexpr int32_t kBoulderLayer = 1;

// Callback for the event replay in HandleMessage: it drops the payload, because the replay is run
// there only to move the event cursor on.
void DrainNothing(void* context, const uint8_t* data, size_t size) { (void)context, (void)data, (void)size; }

void IdleAnims(Arm& arm)
{
    arm.ChangeAnimByLabel("wrist", "idle");
    arm.ChangeAnimByLabel("hand", "idle");
}

class StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    // A state that is only passed through: it sets up visibility, gravity and body once, then asks
    // for the hidden rest state from within its own entry. Without an entity it stays in "spawn".
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        m_owner.SetRootVisibility(false);
        m_owner.DisableGravityAndGroundMask();
        m_owner.SetBodyActive(false);
        m_owner.ChangeStateIfDifferent("idleinactivehidden");
    }
};

class StateSimulateSpawnIn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        // Cleared on entry so that a later attack, which enters this same state object again, sets
        // its idle clips anew.
        m_animsSet = false;
        m_owner.BeginSpawnIn(m_glide);
    }
    void Tick(float dt) override
    {
        // StepSpawnIn reports true once the glide is complete; until then the arm stays in this
        // state.
        if (m_owner.StepSpawnIn(m_glide, dt))
            m_owner.ChangeStateIfDifferent("idlebeforeattack");
    }
    void PostTick(float dt) override
    {
        (void)dt;
        // The idle clips are set on the first post tick after entry and not again, since setting
        // them on every tick would keep asking for the same clip.
        if (!m_animsSet)
            IdleAnims(m_owner);
        m_animsSet = true;
    }

private:
    Arm::SpawnGlide m_glide;
    bool m_animsSet = false;
};

class StateIdleInActiveHidden : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() == nullptr)
            return;
        m_animsSet = false;
        m_owner.SetRootVisibility(false);
        m_owner.SetBodyActive(false);
        // While the arm is hidden its main hit is off as well as its body; OnExit turns the main
        // hit back on, whichever state comes next.
        m_owner.EnableMainHit(false);
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (m_owner.GetEntity() == nullptr || m_animsSet)
            return;
        IdleAnims(m_owner);
        m_animsSet = true;
    }
    void OnExit(const char* next) override
    {
        (void)next;
        // Undoes only the main-hit part of OnEnter. The root's visibility and the body are left as
        // they are, so whoever moves the arm out of hiding must not expect them to be restored
        // here.
        m_owner.EnableMainHit(true);
    }

private:
    bool m_animsSet = false;
};

class StateIdleBeforeAttack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        // Following stays on for the whole wait; the attack state turns it off when it begins,
        // which fixes the arm in place for the charge and the sweep.
        m_owner.m_followInPosition = true;
        // Rolled anew on each entry, so successive attacks can wait for different times. A roll of
        // zero or less ends the wait on the first Tick.
        m_timer = m_owner.GetBeamSettings().waitTimeBeforeAttack.Roll("KyBossMothershipMBeamArmStateMachineComponent");
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.ChangeStateIfDifferent("attack");
    }

private:
    float m_timer = 0.0f;
};

// Runs in two phases told apart by m_charging: the hand's charge clip, then the sweep clip, whose
// frames decide when the beam starts and stops. All of it happens in PostTick; this state has no
// Tick of its own.
class StateAttack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        // The members outlive a single attack, so frame memory and fired flag are reset here; a
        // leftover m_fired would keep the next sweep from starting its beam.
        m_lastFrame = 1;
        m_fired = false;
        StopFollowing();
        m_owner.ChangeAnimByLabel("hand", "charge");
        m_owner.PlayTunableSound("mbeamchargeup");
        m_charging = true;
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (m_owner.GetEntity() == nullptr)
            return;
        if (m_charging)
        {
            if (m_owner.IsHandAnimFinished())
            {
                m_owner.ChangeAnimByLabel("wrist", "extend");
                m_owner.ChangeAnimByLabel("hand", "sweep");
                m_charging = false;
            }
            // Returns even on the tick that switches to the sweep clip, so the frame checks below
            // first run one post tick later and are never applied to the charge clip.
            return;
        }
        const uint16_t frame = m_owner.GetCurrentFrameByLabel("hand");
        // m_fired makes this a one-time step: a clip can show the same frame over several ticks,
        // and without the flag each of them would request another group of markers and play the
        // sound again.
        if (!m_fired && frame == Arm::kSweepStartFrame)
        {
            m_owner.StartBeamSweep();
            m_owner.PlayTunableSound("mbeamfire");
            m_fired = true;
        }
        // Detects the step from the end frame to a later one by comparing with the frame of the
        // previous post tick, so StopFiring is called on that crossing and not on every later
        // tick.
        if (m_fired && frame > Arm::kSweepEndFrame && m_lastFrame == Arm::kSweepEndFrame)
            m_owner.StopFiring();
        // Has to come after the check above, which needs the frame of the tick before.
        m_lastFrame = frame;
        if (m_owner.IsHandAnimFinished())
        {
            IdleAnims(m_owner);
            // The sweep's rotation is taken back along with its clips, so the next state starts
            // from idle clips at angle zero.
            m_owner.RotateGlobalByLabel("wrist", 0.0f);
            m_owner.RotateGlobalByLabel("hand", 0.0f);
            m_owner.ChangeStateIfDifferent(m_owner.AfterAttackState());
        }
    }
    void OnExit(const char* next) override
    {
        (void)next;
        // Repeated on exit because the state can also be left early, for instance by InformDeath,
        // and no velocity may carry over into the next state.
        StopFollowing();
    }

private:
    // Clears the velocity together with the flag; clearing the flag alone would leave the last
    // following speed in place.
    void StopFollowing()
    {
        m_owner.m_followInPosition = false;
        m_owner.m_velocityX = 0.0f;
        m_owner.m_velocityY = 0.0f;
    }
    uint16_t m_lastFrame = 1;
    bool m_charging = false;
    bool m_fired = false;
};

class StateSimulateSpawnOut : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (m_owner.GetEntity() != nullptr)
            m_owner.BeginSpawnOut(m_glide);
    }
    void Tick(float dt) override
    {
        if (!m_owner.StepSpawnOut(m_glide, dt))
            return;
        // The arm goes back to hiding before the controller is told. If the notice went first and
        // its answer started a new attack at once, this change to the hidden state would then
        // override it.
        m_owner.ChangeStateIfDifferent("idleinactivehidden");
        KyLog(kLogWarning, g_logChannelDefault,
              "KyBossMothershipMBeamArmStateMachineComponent::StateSimulateSpawnOut::Tick",
              "m-beam arm has spawned out, going to notify controller that finished attacking!");
        m_owner.NotifyControllingEntityThatActionFinished();
    }

private:
    Arm::SpawnGlide m_glide;
};

// Handed to the shared death state as a plain function, which is why it takes the appendage base
// class and not this arm's type.
void PlayDeathClip(KyBaseBossMothershipAppendageStateMachineComponent& arm) { arm.ChangeAnimByLabel("hand", "die"); }
}  // namespace MBeamArmLocal

KyBossMothershipMBeamArmStateMachineComponent::KyBossMothershipMBeamArmStateMachineComponent() = default;

KyBossMothershipMBeamArmStateMachineComponent::~KyBossMothershipMBeamArmStateMachineComponent() = default;

KyComponentBase* KyBossMothershipMBeamArmStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipMBeamArmStateMachineComponent>();
}

KyComponentBase* KyBossMothershipMBeamArmStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipMBeamArmStateMachineComponent>(source);
}

bool KyBossMothershipMBeamArmStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the beam settings untouched; a real element that
    // the base class rejects returns false before any beam setting is read.
    if (!KyBaseBossMothershipAppendageStateMachineComponent::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlFloat(element, "projectileinitialdelay", m_beam.projectileInitialDelay);
    KyStateMachineUtils::ReadXmlFloat(element, "projectileydestinationfromground", m_beam.projectileYDestinationFromGround);
    KyStateMachineUtils::ReadXmlFloat(element, "projectiletimeoffset", m_beam.projectileTimeOffset);
    // The count is stored as two integers but read as a float range. The range is first filled
    // with the present values, so a part that the read leaves alone is written back unchanged.
    // Fractions are cut off: a base of 3.7 becomes 3.
    KyRandomRange count;
    count.m_base = float(m_beam.numberOfProjectilesBase);
    count.m_spread = float(m_beam.numberOfProjectilesSpread);
    KyStateMachineUtils::ReadXmlRange(element, "numberofprojectiles", count);
    m_beam.numberOfProjectilesBase = int32_t(count.m_base);
    m_beam.numberOfProjectilesSpread = int32_t(count.m_spread);
    KyStateMachineUtils::ReadXmlRange(element, "waittimebeforeattack", m_beam.waitTimeBeforeAttack);
    KyStateMachineUtils::ReadXmlRange(element, "initialrelativexoffset", m_beam.initialRelativeXOffset);
    KyStateMachineUtils::ReadXmlRange(element, "projectileoffsetrange", m_beam.projectileOffsetRange);
    return true;
}

void KyBossMothershipMBeamArmStateMachineComponent::BuildStates()
{
    // "spawn" stands for the whole set: if it exists, all states have been added, and a second
    // call adds nothing.
    if (m_states->FindState("spawn") != nullptr)
        return;
    m_states->AddState("spawn", new MBeamArmLocal::StateSpawn(*this));
    m_states->AddState("simulatespawnin", new MBeamArmLocal::StateSimulateSpawnIn(*this));
    m_states->AddState("idleinactivehidden", new MBeamArmLocal::StateIdleInActiveHidden(*this));
    m_states->AddState("idlebeforeattack", new MBeamArmLocal::StateIdleBeforeAttack(*this));
    m_states->AddState("attack", new MBeamArmLocal::StateAttack(*this));
    // The linger and death states are shared appendage templates, built here over this arm's
    // StateBase so that they fit the same PostTick dispatch as the arm's own states.
    m_states->AddState("postattacklinger", new KyAppendagePostAttackLingerState<MBeamArmLocal::StateBase>(*this));
    m_states->AddState("simulatespawnout", new MBeamArmLocal::StateSimulateSpawnOut(*this));
    m_states->AddState("death", new KyAppendageDeathState<MBeamArmLocal::StateBase>(*this, MBeamArmLocal::PlayDeathClip,
                                                                                      true, true));
}

void KyBossMothershipMBeamArmStateMachineComponent::PostInitialize()
{
    KyBaseBossMothershipAppendageStateMachineComponent::PostInitialize();
    // The states must exist before "spawn" is requested, so this comes before the ChangeState
    // call.
    BuildStates();
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyBossMothershipMBeamArmStateMachineComponent::RemoveEntity()
{
    // Sent while m_owner is still in use, before the base class removes the entity. The marker
    // groups go too, so no boulder can follow from them.
    KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
    m_groups.clear();
    KyBaseBossMothershipAppendageStateMachineComponent::RemoveEntity();
}

void KyBossMothershipMBeamArmStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

int32_t KyBossMothershipMBeamArmStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace MBeamArmLocal;
    switch (message.GetId())
    {
    case PostTick:
    {
        const float dt = message.GetArgument<float>();
        // The message's result slot carries an input here: true means this tick is to be skipped.
        // The base part still runs and is told so, but state, beam and marker timers all stand
        // still.
        const bool skip = message.GetResult<bool>();
        HandleBasePostTick(dt, skip);
        KyEntity* entity = GetEntity();
        if (entity == nullptr || skip)
            return kMsgResultNotHandled;
        // The state goes first because it may start the sweep in this very tick; m_firing is then
        // already set when the beam is traced below.
        if (StateBase* top = TopStateAs<StateBase>())
            top->PostTick(dt);
        Math::KyVector2 hit;
        const bool haveHit = m_firing && FindBeamGroundHit(hit);
        // Called on ticks without a hit or a beam too, since the delays of markers already reached
        // have to keep counting down.
        UpdateSweep(dt, haveHit, hit);
        // On a peer where the entity is remote, pending events for this component are read and
        // dropped, and the cursor is kept so that the next replay carries on from there.
        if (entity->GetAuthorityState() == kEntityAuthorityRemote)
            if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
                m_eventCursor = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_eventCursor,
                                                             DrainNothing, nullptr);
        return kMsgResultNotHandled;
    }
    case InformDeath:
        DamageControllingEntity(message.GetArgument<KyEntityHandle>());
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    case InitializeForAttack:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The attack data is taken over before the state changes, because the spawn-in state
        // begins its glide on entry.
        HandleAppendageInitializeForAttack(message.GetArgument<KyAppendageReInitializeData>());
        m_states->ChangeState("simulatespawnin", 0.0f, true);
        return kMsgResultHandled;
    case IsFiringVisualOnly: message.SetFlag(KyEntityMessage::kFlagHandled); return kMsgResultHandled;
    default: return KyBaseBossMothershipAppendageStateMachineComponent::HandleMessage(message);
    }
}

// The appendage's list and the arm's own.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyBossMothershipMBeamArmStateMachineComponent,
                                (KyBaseBossMothershipAppendageStateMachineComponent::HandledMessages()),
                                MBeamArmLocal::PostTick, MBeamArmLocal::InformDeath, MBeamArmLocal::InitializeForAttack,
                                MBeamArmLocal::IsFiringVisualOnly)

// --- the sweep ----------------------------------------------------------------------------------

int32_t KyBossMothershipMBeamArmStateMachineComponent::RollMarkerCount() const
{
    // A "max" below "min" reads as a negative spread: it counts as none, so a
    // draw is never taken modulo a wrapped-around huge count.
    const int32_t spread = std::max(m_beam.numberOfProjectilesSpread, 0);
    // With a base of 3 and a spread of 2, RandIndex(3) is drawn and added to 3. With a spread of 0
    // no random number is used up and the count is exactly the base; a negative base counts as 0.
    int32_t extra = 0;
    if (spread + 1 > 1)
        extra = KyRandNumManager::GetInstance()->RandIndex(spread + 1);
    return std::max(m_beam.numberOfProjectilesBase, 0) + extra;
}

void KyBossMothershipMBeamArmStateMachineComponent::StartBeamSweep()
{
    KyRequestPositionalMarkersData request;
    request.count = uint32_t(RollMarkerCount());
    request.firstOffset = m_beam.initialRelativeXOffset;
    request.spacing = m_beam.projectileOffsetRange;
    request.leftward = GetFaceDirection() == kFaceLeft;
    KyEntityMessage ask(MBeamArmLocal::RequestMarkers);
    // The message holds only the address of a local, so it must be used while SendMsgToEntity
    // runs. This request also has to precede the one below, which collects its outcome into the
    // vector.
    ask.SetArgument<const KyRequestPositionalMarkersData*>(&request);
    SendMsgToEntity(ask);
    std::vector<KyPositionalMarkerInstanceData> requested;
    KyEntityMessage get(MBeamArmLocal::GetRequestedMarkers);
    get.SetArgument(&requested);
    SendMsgToEntity(get);
    // Each sweep with markers gets a group of its own, so a group left from an earlier sweep keeps
    // its own timer. Without markers the beam still fires, but no group is added.
    if (!requested.empty())
    {
        MarkerGroup group;
        for (const KyPositionalMarkerInstanceData& data : requested)
        {
            Marker marker;
            marker.id = data.id;
            marker.x = data.x;
            marker.y = data.y;
            group.markers.push_back(marker);
        }
        m_groups.push_back(std::move(group));
    }
    m_firing = true;
    // Makes the first floor hit of this sweep the new starting point; the old one would let
    // markers count as swept that this beam never passed.
    m_firstHitRecorded = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMBeamArmStateMachineComponent::StartBeamSweep",
          "[ GMA ] m-beam arm sweeps its beam over %u markers", request.count);
}

bool KyBossMothershipMBeamArmStateMachineComponent::FindBeamGroundHit(Math::KyVector2& out)
{
    const KyEntity* entity = GetEntity();
    Math::KyVector2 muzzle;
    if (entity == nullptr || !GetInternalClipOnClip("hand", "muzzle", muzzle))
        return false;
    // The beam's direction runs from the entity's position through the muzzle. With the entity at
    // (0, 0) and the muzzle at (3, 4) the length is 5, the direction (0.6, 0.8) and the end point
    // (33, 44).
    Math::KyVector2 direction(muzzle.x - entity->GetPosition().x, muzzle.y - entity->GetPosition().y);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Guards the division: with the muzzle exactly on the entity's position the direction stays
    // zero and the probe's end equals its start.
    if (length > 0.0f)
        direction = Math::KyVector2(direction.x / length, direction.y / length);
    const Math::KyVector2 end(muzzle.x + direction.x * MBeamArmLocal::kBeamLength,
                              muzzle.y + direction.y * MBeamArmLocal::kBeamLength);
    // The nearest surface along the beam that does not face away from it.
    return KyStateMachineUtils::ProbeNearestFacingSurface(muzzle, end, out);
}

void KyBossMothershipMBeamArmStateMachineComponent::UpdateSweep(float dt, bool haveHit, const Math::KyVector2& hit)
{
    if (m_firing && haveHit)
    {
        // The first hit bounds the swept stretch on the near side, so markers behind the point
        // where the beam first touched the floor are not triggered.
        if (!m_firstHitRecorded)
        {
            m_firstHitX = hit.x;
            m_firstHitRecorded = true;
        }
        const uint8_t face = GetFaceDirection();
        for (MarkerGroup& group : m_groups)
            for (Marker& marker : group.markers)
            {
                if (marker.reached)
                    continue;
                // A marker counts from the first hit up to one unit ahead of the present hit.
                // Facing right with a first hit at 10 and the beam now at 14, a marker at 14.8 is
                // reached, one at 15.5 must wait and one at 9 is left out. Facing left mirrors
                // this; any other facing reaches nothing.
                const bool swept = face == kFaceRight   ? marker.x - m_firstHitX >= 0.0f && marker.x - hit.x <= 1.0f
                                   : face == kFaceLeft ? marker.x - m_firstHitX <= 0.0f && marker.x - hit.x >= -1.0f
                                                       : false;
                if (!swept)
                    continue;
                marker.reached = true;
                // The group's first reached marker is requested at once and starts the timer;
                // later ones are only flagged here and wait for the timer loop below.
                if (!group.started)
                {
                    RequestSpawnMarker(marker);
                    group.spawnTimer = m_beam.projectileTimeOffset;
                    group.started = true;
                }
                // Leaves the inner loop only: at most one new marker per group is reached in a
                // tick, while the other groups still get their turn.
                break;
            }
    }
    for (MarkerGroup& group : m_groups)
    {
        if (!group.started)
            continue;
        // With nothing waiting, the timer runs on below zero, so the next marker to be reached is
        // requested in the same tick. Otherwise requests in a group are spaced by
        // projectileTimeOffset.
        group.spawnTimer -= dt;
        if (group.spawnTimer > 0.0f)
            continue;
        // An invalid handle marks a reached marker as not yet spawned. If a request leaves the
        // handle invalid, the same marker is picked again when the timer next runs out.
        for (Marker& marker : group.markers)
            if (marker.reached && !marker.marker.IsValid())
            {
                RequestSpawnMarker(marker);
                group.spawnTimer = m_beam.projectileTimeOffset;
                break;
            }
    }
    UpdateMarkers(dt);
}

void KyBossMothershipMBeamArmStateMachineComponent::RequestSpawnMarker(Marker& marker)
{
    KyEntityMessage spawn(MBeamArmLocal::RequestSpawnMarker);
    spawn.SetArgument(marker.id);
    // The reply is written straight into the marker's handle, so the marker must not move in
    // memory during the call.
    spawn.SetResult(&marker.marker);
    SendMsgToEntity(spawn);
    // The boulder's delay starts at the request, not when the beam reached the marker. A marker
    // that waited for the group timer therefore raises its boulder correspondingly later.
    marker.delay = m_beam.projectileInitialDelay;
}

void KyBossMothershipMBeamArmStateMachineComponent::UpdateMarkers(float dt)
{
    // Groups and markers are both walked from the back, so erasing one does not shift those still
    // to be visited.
    for (size_t g = m_groups.size(); g > 0; --g)
    {
        MarkerGroup& group = m_groups[g - 1];
        for (size_t m = group.markers.size(); m > 0; --m)
        {
            Marker& marker = group.markers[m - 1];
            if (!marker.marker.IsValid() || marker.delay < 0.0f)
                continue;
            marker.delay -= dt;
            if (marker.delay > 0.0f)
                continue;
            // Position and handle are read from the marker before it is erased, as the erase ends
            // the use of this reference. The marker is cleared on each peer, though only the host
            // creates a boulder.
            SpawnMoltenBoulder(Math::KyVector2(marker.x, marker.y));
            KyEntityMessage clear(MBeamArmLocal::ClearMarker);
            clear.SetArgument(marker.marker);
            SendMsgToEntity(clear);
            group.markers.erase(group.markers.begin() + std::ptrdiff_t(m - 1));
        }
        bool anyReached = false;
        for (const Marker& marker : group.markers)
            anyReached = anyReached || marker.reached;
        // An unfinished group stays while the beam fires, since its remaining markers may yet be
        // reached. Once the beam is off, markers that were never reached do not hold the group; it
        // goes when the last reached one is done.
        if (group.markers.empty() || (!m_firing && !anyReached))
            m_groups.erase(m_groups.begin() + std::ptrdiff_t(g - 1));
    }
}

void KyBossMothershipMBeamArmStateMachineComponent::SpawnMoltenBoulder(const Math::KyVector2& position)
{
    if (!KyGameEntityUtils::IsHost())
        return;
    const float at[2] = {position.x, position.y};
    // Created without replication first, so that the start values can be set before
    // ReplicateLocalEntity passes the boulder on to the other peers.
    KyEntity* boulder =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, 0, kBoulderTemplate, MBeamArmLocal::kBoulderLayer,
                                                                     true, KyAnyValue());
    if (boulder == nullptr)
        return;
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(position.x);
    KyEntityMessage init(MBeamArmLocal::SetBoulderInitData);
    init.SetArgument(ground - m_beam.projectileYDestinationFromGround);
    // The result slot carries a second input instead of an answer. With the ground at 12 and a
    // setting of 3, the argument is 9 and this value is -3.
    init.SetResult(-m_beam.projectileYDestinationFromGround);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsg(boulder->GetHandle(), init);
    KyGameEntityUtils::ReplicateLocalEntity(boulder, at, 0, kBoulderTemplate, MBeamArmLocal::kBoulderLayer);
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipMBeamArmStateMachineComponent::SpawnMoltenBoulder",
          "[ GMA ] m-beam arm raises a molten boulder at %.2f, %.2f", position.x, position.y);
}

void KyBossMothershipMBeamArmStateMachineComponent::PlayTunableSound(const char* tunable)
{
    KyStringFixed<64> name;
    // The parameter is the tunable's name, not the sound's: its hash looks up the sound name on
    // the owner. If the lookup gives an empty name, no sound is requested.
    KyTunableUtils::GetString(m_owner, KyHash::Compute(tunable), KyStringFixed<64>(), name);
    if (name.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name.CStr(), true, false, true);
}
