/*
 * Runs the digestor's body as a set of named states: spawn, idle, run, jump and ride. Move and
 * jump messages reach the state on top, which turns them into state changes, while the post-tick
 * finds something to ride during a leap and carries the digestor along with its mount. The link to
 * the mount is made before the ride state is entered, since that state reads it on entry. The peer
 * with authority chooses mounts and announces them. Copies follow the announcements, and a refusal
 * that matches the current ride takes it back.
 */
#include "game/actors/robots/KyDigestorStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/online/KyReplicationRecords.h"

KY_DEFINE_TYPE_RECORD(KyDigestorStateMachineComponent, KyComponentBase::GetStaticType())

using Digestor = KyDigestorStateMachineComponent;

namespace
{
namespace DigestorMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t MountPositionUpdate = KyHash::Compute("InformMountPositionUpdate");
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t ControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t SendAimedJump = KyHash::Compute("SendAimedJump");
constexpr uint32_t IsJumping = KyHash::Compute("IsJumping");
constexpr uint32_t EnemyControlSpawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t EnableRideCheck = KyHash::Compute("EnableRideCheck");
constexpr uint32_t ForceDismount = KyHash::Compute("DuvevRideForceDismount");
constexpr uint32_t JumpToNewGoodSpot = KyHash::Compute("KyDigestorAiComponent.JumpToNewGoodSpot");
constexpr uint32_t RemoteRiding = KyHash::Compute("InformRemoteEntityIsRiding");
constexpr uint32_t RemoteRideDeny = KyHash::Compute("DuvevRide.RemoteRideDenyStationary");
constexpr uint32_t IsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t RequestRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t IsVehicle = KyHash::Compute("Vehicle.RequestIsVehicle");
constexpr uint32_t EndJump = KyHash::Compute("SendEndJump");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
}  // namespace DigestorMsg

// The retreat a digestor whose stay has run out asks for.
constexpr int32_t kDigestorRetreatKind = 5;
// A leap restores its collision mask at this share of its flight.
constexpr float kDigestorMaskRestoreShare = 0.9f;
// While it rises the jump's "guy" holds the pose past this frame.
constexpr uint16_t kDigestorRisePoseFrame = 13;

Math::KyVector2 DigestorPosition(const KyEntityHandle& handle) { return KyStateMachineUtils::GetOwnerPosition(handle); }

// States 0 and 1 count as local. An empty handle or an entity that is gone does not.
bool DigestorHasLocalAuthority(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr && (int32_t(entity->GetAuthorityState()) == 0 || int32_t(entity->GetAuthorityState()) == 1);
}
}  // namespace

// --- states ---------------------------------------------------------------------------

class KyDigestorStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Digestor& digestor) : m_digestor(digestor) {}
    // The defaults ignore a message, so a state overrides only what it reacts to. Spawn, for one,
    // takes no walk or jump orders.
    virtual void OnControlMove(const KyControlCharacterMessage::tControlData& control) { (void)control; }
    virtual bool OnJump() { return false; }
    virtual bool IsJumping() const { return false; }
    virtual void PostTick(float dt, bool paused)
    {
        (void)dt;
        (void)paused;
    }
    virtual void OnMountPositionUpdate(float dt) { (void)dt; }

protected:
    const KyEntityHandle& Owner() const { return m_digestor.GetEntityHandle(); }
    void Play(const char* label) const { KyStateMachineUtils::PlayAnimation(Owner(), label, false); }
    // Walking and the grounded jump of "idle" and "run".
    void Walk(const KyControlCharacterMessage::tControlData& control)
    {
        m_digestor.ChangeState(m_digestor.Walk(control, false), false);
    }
    // Tells the caller whether the jump was taken. In the air it is refused and no state change is
    // asked for.
    bool GroundedJump()
    {
        if (!m_digestor.IsGrounded())
            return false;
        m_digestor.ChangeState("jump", true);
        return true;
    }
    void SetMainMask(bool on) const
    {
        if (KyComponentCollision* collision = m_digestor.GetCollision())
            collision->GetInterface().SetVolumeMaskBits(0, 2, on);
    }

    Digestor& m_digestor;
};

// Lasts until the first tick. The body has no gravity and is inactive meanwhile, and leaving the
// state by whichever way gives both back, so entry and exit have to stay mirror images.
class KyDigestorStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        if (KyComponentCollision* collision = m_digestor.GetCollision())
        {
            SetGravity(*collision, false);
            collision->GetInterface().SetBodyActive(false);
        }
        m_digestor.SetAcceleration(m_digestor.GetAccel(kAccelRun));
    }
    void Tick(float dt) override
    {
        (void)dt;
        m_digestor.ChangeState("idle", false);
    }
    void OnExit(const char* nextState) override
    {
        (void)nextState;
        if (KyComponentCollision* collision = m_digestor.GetCollision())
        {
            SetGravity(*collision, true);
            collision->GetInterface().SetBodyActive(true);
        }
    }
};

class KyDigestorStateMachineComponent::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        m_digestor.SetAcceleration(m_digestor.GetAccel(kAccelIdle));
        Play("idle");
    }
    void Tick(float dt) override
    {
        (void)dt;
        // Only brakes. Speeding up comes from Walk when a control message arrives.
        m_digestor.ApproachMoveSpeed(0.0f, false);
    }
    void OnControlMove(const KyControlCharacterMessage::tControlData& control) override { Walk(control); }
    bool OnJump() override { return GroundedJump(); }
};

// Takes the walk and jump handling from idle but replaces its tick, so running does not brake to a
// stop between two control messages.
class KyDigestorStateMachineComponent::StateRun : public StateIdle
{
public:
    using StateIdle::StateIdle;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        m_digestor.SetAcceleration(m_digestor.GetAccel(kAccelRun));
        Play("run");
        m_footStep = kFootStepInterval;
        m_digestor.RequestRunSound(true);
    }
    void Tick(float dt) override
    {
        m_footStep -= dt;
        if (m_footStep <= 0.0f)
        {
            m_digestor.RequestFootStep();
            m_footStep = kFootStepInterval;
        }
    }
    // Stops the looped sound on each way out of the state, be it a stop, a leap or a forced
    // change.
    void OnExit(const char* nextState) override
    {
        (void)nextState;
        m_digestor.RequestRunSound(false);
    }

private:
    float m_footStep = 0.0f;
};

// A leap ends on the ground in idle, or in a ride when the post-tick finds a mount. Collision with
// characters is off for most of the flight, and the exit has to restore it if the leap is cut
// short.
class KyDigestorStateMachineComponent::StateJump : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        if (m_digestor.GetEntity() == nullptr)
            return;
        m_elapsed = 0.0f;
        m_speed = 0.0f;
        m_dismount = true;
        KyDuvevRideMessage::SetStateMachineAllowRide(Owner(), Owner(), true);
        // Has to run before the flight time is read below, as it fills the jump results.
        m_speed = m_digestor.CalcJumpData("KyDigestorStateMachineComponent::StateJump::CalcJumpData", false);
        // A plain jump has no flight time: its mask comes back at the first tick.
        m_mountCheckTime = kDigestorMaskRestoreShare * m_digestor.GetJumpResults().totalTime;
        Play("jump");
        m_digestor.StartJumpSound(nullptr, 0.0f);
        // The digestor passes through the characters it leaps over until late in its flight.
        KyComponentCollision* collision = m_digestor.GetCollision();
        // Without a collision component there is no mask to give back, so it counts as restored
        // from the start.
        m_maskRestored = collision == nullptr;
        SetMainMask(false);
    }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        m_digestor.ApproachMoveSpeed(m_speed, false);
        // With a flight time of 1 second this comes at 0.9 seconds, shortly before landing. The
        // flag keeps it to once per leap.
        if (!m_maskRestored && m_elapsed >= m_mountCheckTime)
        {
            SetMainMask(true);
            m_maskRestored = true;
        }
        const KyComponentCollision* collision = m_digestor.GetCollision();
        if (collision == nullptr)
            return;
        KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
        KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
        // Negative speed is upwards, so this is the top of the leap or the fall: -5 is still
        // rising, 0 or 2 is not. The first 0.1 seconds are left out, so that the ground it starts
        // from does not end the leap at once.
        if (m_elapsed >= 0.1f && collision->GetVerticalSpeed() > -0.000001f)
        {
            if (guy.IsValid())
                guy.Play();
            if (m_digestor.IsGrounded())
                m_digestor.ChangeState("idle", true);
            return;
        }
        // Checked while rising, so the clip waits in its pose until the branch above lets it play
        // on.
        if (guy.IsValid() && guy.GetCurrentFrame() > kDigestorRisePoseFrame)
            guy.Stop();
    }
    void OnExit(const char* nextState) override
    {
        m_digestor.SendOwn(DigestorMsg::EndJump);
        // Tells the sound whether the leap ended in idle, the state a landing leads to, or went
        // over into something else.
        m_digestor.EndJumpSound(nextState != nullptr && std::strcmp(nextState, "idle") == 0);
        if (!m_maskRestored)
        {
            SetMainMask(true);
            m_maskRestored = true;
        }
        KyDuvevRideMessage::ForceDismount(Owner(), m_dismount, Math::KyVector2());
    }
    bool IsJumping() const override { return true; }
    void PostTick(float dt, bool paused) override
    {
        (void)dt;
        // Mounting is left alone for the first moments of the leap, which gives the digestor time
        // to get clear of whatever it leaps from.
        if (!paused && m_elapsed >= kMountCheckDelay)
            m_digestor.TryMount();
    }
    float GetElapsed() const { return m_elapsed; }

private:
    float m_elapsed = 0.0f;
    float m_speed = 0.0f;
    // The second of the leap at which the collision mask comes back. The check for a mount does
    // not use it; that waits for kMountCheckDelay.
    float m_mountCheckTime = 0.0f;
    bool m_dismount = true;
    // True outside a leap, so an entry that turned back early leaves nothing for the exit to
    // restore.
    bool m_maskRestored = true;
};

// Holds the digestor on its mount with its own main volume and mask switched off. Whoever enters
// this state must have linked the mount already. The exit undoes the link and the switches, so
// changing the state is enough to end a ride.
class KyDigestorStateMachineComponent::StateRide : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        m_bottom = KyEntityHandle();
        const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
        // The mount can be missing here if the link was lost before the state was entered. The
        // state then gives itself up before it has changed anything.
        if (!mount.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyDigestorStateMachineComponent::StateRide::OnEnter",
                  "Tried to mount invalid entity");
            m_digestor.ChangeState("idle", true);
            return;
        }
        Play("ride");
        if (KyComponentCollision* collision = m_digestor.GetCollision())
        {
            collision->SetMainVolumeEnabled(false);
            collision->SetPushVelocity(Math::KyVector2(), nullptr);
        }
        SetMainMask(false);
        KyEntityMessage carrier(0u);
        const KyEntityHandle none;
        // Clears the carrier by sending an empty handle, so that motion taken over from a former
        // carrier does not add to the ride.
        m_digestor.SendMsgToEntity(KyInheritMotionMessage::MakeSetCarrier(carrier, &none));
        KyDuvevRideMessage::Start(mount, Owner());
        m_bottom = KyCharacterUtils::GetBottomMount(mount);
        if (!m_bottom.IsValid())
            m_bottom = mount;
    }
    void Tick(float dt) override
    {
        (void)dt;
        const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
        // While the mount is there the bottom of the chain is kept up to date, as the chain can
        // change below the digestor. When the mount is gone the last known one stays, because the
        // exit still needs it for the push.
        if (mount.IsValid())
        {
            m_bottom = KyCharacterUtils::GetBottomMount(mount);
            if (!m_bottom.IsValid())
                m_bottom = mount;
        }
        const KyEntityHandle rider = KyCharacterUtils::GetRider(Owner());
        // The ride also ends when the digestor's own rider turns up in the chain it rides on,
        // which would close the chain into a loop.
        const bool goesOn = mount.IsValid() && KyDuvevRideMessage::CanContinueRide(mount, Owner()) &&
                            (!rider.IsValid() || !KyCharacterUtils::IsInMountChain(Owner(), rider));
        if (!goesOn)
            m_digestor.ChangeState("idle", true);
    }
    void OnExit(const char* nextState) override
    {
        (void)nextState;
        PushOffMount();
        // LeaveMount does the same two steps. Whichever runs first ends the link, and the other
        // then finds no mount and does nothing.
        if (const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner()); mount.IsValid())
        {
            KyDuvevRideMessage::PostDuvevRideEnd(mount, Owner(), true);
            KyCharacterUtils::Dismount(Owner(), mount);
        }
        // HandleRideUpdate copies the mount's rotation onto the digestor, so it has to be set
        // upright again.
        if (KyEntity* entity = m_digestor.GetEntity())
            entity->SetRotation(0.0f);
        if (KyComponentCollision* collision = m_digestor.GetCollision())
            collision->SetMainVolumeEnabled(true);
        SetMainMask(true);
    }
    bool OnJump() override
    {
        // No ground test here, unlike idle and run: a rider leaps from its mount.
        m_digestor.ChangeState("jump", true);
        return true;
    }
    void PostTick(float dt, bool paused) override
    {
        if (paused)
            return;
        const KyEntityHandle mount = KyCharacterUtils::GetMount(Owner());
        if (!mount.IsValid())
        {
            m_digestor.ChangeState("idle", true);
            return;
        }
        // A mount that itself rides is moved by its own mount, top-down.
        if (!KyCharacterUtils::GetMount(mount).IsValid() && !m_digestor.HandleRideUpdate(dt))
            m_digestor.ChangeState("idle", true);
    }
    void OnMountPositionUpdate(float dt) override
    {
        // Arrives from the mount when that one has been moved itself. A failed update ends the
        // ride in the same way as in the post-tick.
        if (!m_digestor.HandleRideUpdate(dt))
            m_digestor.ChangeState("idle", true);
    }

private:
    // Drops the digestor off its mount: half a unit out from the bottom of
    // the chain, or one unit short of what stands in the way.
    void PushOffMount()
    {
        const KyComponentCollision* collision = m_digestor.GetCollision();
        const KyEntity* bottom = m_bottom.IsValid() ? m_bottom.Get() : nullptr;
        Math::KyVector2 c;
        if (collision == nullptr || bottom == nullptr || !collision->GetInterface().GetVolumeCenter(true, 1, c))
            return;
        const Math::KyVector2 m(bottom->GetPosition().x, bottom->GetPosition().y);
        Math::KyVector2 u(c.x - m.x, c.y - m.y);
        const float length = u.Length();
        // With both points in the same place there is no direction to push in, and the division
        // below would fail.
        if (length < 0.000001f)
            return;
        u = u * (1.0f / length);
        const Math::KyVector2 target(c.x + kPushOffDistance * u.x, c.y + kPushOffDistance * u.y);
        KyQueryAttackRayCast ray;
        if (ray.FindTargets(m, target, u.y < 0.0f ? 3 : 7, Owner()) && !ray.GetTargets().empty())
        {
            // The ray starts at the bottom mount and passes through the digestor, so stepping back
            // along it stays on the near side of the obstacle. With a push distance of 0.5, a hit
            // at y = 4 while pushing straight up puts the digestor at y = 5.
            const Math::KyVector2& hit = ray.GetTargets().front().m_point;
            if (KyEntity* entity = m_digestor.GetEntity())
                entity->Teleport(Math::KyVector2(hit.x - 2.0f * kPushOffDistance * u.x,
                                                 hit.y - 2.0f * kPushOffDistance * u.y),
                                 true);
        }
    }

    // The lowest entity of the mount chain as last seen, or the mount itself when the chain gives
    // none.
    KyEntityHandle m_bottom;
};

// --- the component ------------------------------------------------------------------------

KyDigestorStateMachineComponent::KyDigestorStateMachineComponent() : KyLeaperBody(0) {}

KyDigestorStateMachineComponent::~KyDigestorStateMachineComponent() = default;

KyComponentBase* KyDigestorStateMachineComponent::Create() { return CreateBody<KyDigestorStateMachineComponent>(); }

KyComponentBase* KyDigestorStateMachineComponent::Clone(const KyComponentBase* source) { return CloneBody<KyDigestorStateMachineComponent>(source); }

// Copies settings only. The running timer is not taken over; it is filled from the setting in
// PostInitialize.
void KyDigestorStateMachineComponent::CopySettings(const KyDigestorStateMachineComponent& from)
{
    CopySharedSettings(from);
    m_expirationTime = from.m_expirationTime;
}

// A missing element counts as success and leaves the settings as they are.
bool KyDigestorStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    ReadSharedXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "expirationtime", m_expirationTime);
    return true;
}

// Can be null, so callers test it before passing anything on.
Digestor::StateBase* KyDigestorStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

// The names are the keys used by each ChangeState call and by spawn messages, so renaming one
// means changing all its uses.
void KyDigestorStateMachineComponent::BuildStates()
{
    m_states->AddState("spawn", new StateSpawn(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("jump", new StateJump(*this));
    m_states->AddState("ride", new StateRide(*this));
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyDigestorStateMachineComponent::PostInitialize()
{
    SubscribePostTick(true);
    BuildStates();
    PrepareBody();
    // The stay is counted from here, after the settings have been read.
    m_expirationTimer = m_expirationTime;
}

// Leaves the post-tick list and stops the sounds before the base class takes the entity away.
void KyDigestorStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    StopSounds();
    KyComponentBase::RemoveEntity();
}

// The states run first, so that the network update at the end sees what they did in this tick. The
// cooldown stops at 0 and TryMount tests it for being above that.
void KyDigestorStateMachineComponent::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    m_rideCooldown = std::max(m_rideCooldown - dt, 0.0f);
    UpdateNetwork();
}

// More than a question: the state on top starts the jump itself when it can, and the result says
// whether it did.
bool KyDigestorStateMachineComponent::WantsJump()
{
    StateBase* top = GetTopState();
    return top != nullptr && top->OnJump();
}

// --- messages --------------------------------------------------------------------------------

int32_t KyDigestorStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    StateBase* top = GetTopState();
    switch (message.GetId())
    {
    case DigestorMsg::PostTick:
        // The time step travels as the argument and the paused flag as the result of the same
        // message.
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case DigestorMsg::MountPositionUpdate:
        if (top != nullptr)
            top->OnMountPositionUpdate(message.GetArgument<float>());
        return kMsgResultHandled;
    case DigestorMsg::ControlMove:
        if (const auto* control = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
        {
            if (top != nullptr)
                top->OnControlMove(*control);
            // Stored even when no state is there to act on it, and only after the state has had
            // its turn.
            StoreControl(*control);
        }
        return kMsgResultHandled;
    case DigestorMsg::ControlJump:
        if (top != nullptr)
            OnControlJump();
        return kMsgResultHandled;
    case DigestorMsg::SendAimedJump:
        if (top != nullptr)
        {
            // The launch data can come by pointer or by value; both end in the same call.
            const auto* leap = message.GetPointerArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>();
            OnAimedJump(leap != nullptr ? *leap
                                        : message.GetArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>());
        }
        return kMsgResultHandled;
    case DigestorMsg::IsJumping:
    {
        // The answer is given twice, as the message's result and as the return value, for callers
        // that read either one.
        const bool jumping = top != nullptr && top->IsJumping();
        message.SetResult(jumping);
        return jumping ? kMsgResultHandled : 0;
    }
    case DigestorMsg::EnemyControlSpawn:
    {
        const KyControlEnemyMessage::tSpawnData spawn = KyControlEnemyMessage::GetSpawnData(message);
        // An unknown spawn name is skipped, so the digestor stays in its present state instead of
        // being sent to one that does not exist.
        if (!spawn.spawnName.IsEmpty() && FindState(spawn.spawnName.CStr()) != nullptr)
            m_states->ChangeState(spawn.spawnName.CStr(), 0.0f, false);
        return kMsgResultHandled;
    }
    case DigestorMsg::QueryCarryingEntity:
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    case DigestorMsg::InformAuthPeer:
        OnAuthPeer(message.GetInt32Argument());
        return kMsgResultHandled;
    case DigestorMsg::EnableRideCheck:
        m_rideCheck = message.GetArgument<bool>();
        return kMsgResultHandled;
    case DigestorMsg::ForceDismount:
        // The body does not let go by itself. It asks the brain for a new spot, and the leap
        // ordered there takes it out of the ride state.
        SendOwn(DigestorMsg::JumpToNewGoodSpot);
        return kMsgResultHandled;
    case DigestorMsg::RemoteRiding:
        // Two forms carry the same news: a request with a handle, or a bare network id with the
        // counter in the result. The id for no network means that the digestor rides nothing now.
        if (const auto* request = message.GetPointerArgument<KyRemoteRequest>())
            HandleRemoteMount(request->other.IsValid() ? request->other.GetNetworkId() : KyEntityHandle::kNoNetworkId,
                              int32_t(request->value));
        else
            HandleRemoteMount(message.GetInt32Argument(KyEntityHandle::kNoNetworkId), message.GetInt32Result());
        return kMsgResultHandled;
    case DigestorMsg::InformDeath:
        // A dead digestor lets go of the head it rides, mounts no other and
        // is taken away a moment later (the authority asks; the copies,
        // which play its last moves a few frames late, follow it).
        m_rideCheck = false;
        if (KyCharacterUtils::GetMount(m_owner).IsValid())
        {
            // The link is ended directly as well, so the head is free even if the state change has
            // not run its exit yet.
            ChangeState("idle", true);
            LeaveMount(true);
        }
        // A negative timer means none is running, so a second death message does not start the
        // delay again.
        if (DigestorHasLocalAuthority(m_owner) && m_goneTimer < 0.0f)
            m_goneTimer = kGoneAfterDeath;
        return kMsgResultHandled;
    case DigestorMsg::RemoteRideDeny:
    {
        const auto* info = message.GetPointerArgument<KyDuvevRideMessage::tRemoteRideDenyStationaryInfo>();
        if (info == nullptr)
            return kMsgResultNotHandled;
        return HandleRefusedMount(info->mount, info->rideNumber, info->kind);
    }
    default:
        break;
    }
    return KyComponentBase::HandleMessage(message);
}

// Lists the same messages as the cases in HandleMessage; a new case needs its entry here too.
KY_DEFINE_HANDLED_MESSAGES(KyDigestorStateMachineComponent, DigestorMsg::PostTick, DigestorMsg::MountPositionUpdate,
                           DigestorMsg::ControlMove, DigestorMsg::ControlJump, DigestorMsg::SendAimedJump,
                           DigestorMsg::IsJumping, DigestorMsg::EnemyControlSpawn, DigestorMsg::QueryCarryingEntity,
                           DigestorMsg::InformAuthPeer, DigestorMsg::EnableRideCheck, DigestorMsg::ForceDismount,
                           DigestorMsg::RemoteRiding, DigestorMsg::InformDeath, DigestorMsg::RemoteRideDeny)

int32_t KyDigestorStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    if (m_goneTimer >= 0.0f && !paused)
    {
        // Stops at exactly 0 and does not go back to negative, so the despawn is asked for again
        // at each unpaused post-tick until the entity is gone.
        m_goneTimer = std::max(m_goneTimer - dt, 0.0f);
        if (m_goneTimer <= 0.0f)
            SendOwn(DigestorMsg::DespawnDueToDeath);
    }
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    ProcessRequests("KyDigestorStateMachineComponent::ProcessRequestFootStepParticle");
    // Applied after the state on top has run, so a depth set while following the mount shows in
    // the same frame, and only once.
    if (m_setDepth)
    {
        m_owner.Get()->SetDepth(m_depthValue);
        m_setDepth = false;
    }
    // Its stay ends once the expiration time has run out while it walks free:
    // it asks for a retreat at every post-tick until it is retreating.
    KyEntityMessage inRetreat(DigestorMsg::IsInRetreat);
    // Neither a pause nor a retreat under way uses up the stay.
    if (paused || SendMsgToEntity(inRetreat) == kMsgResultHandled)
        return kMsgResultHandled;
    // The time also runs during rides and leaps; only the request waits for them. If it runs out
    // in the middle of a ride it goes below zero, and the first post-tick on foot asks for the
    // retreat.
    m_expirationTimer -= dt;
    if (m_expirationTimer > 0.0f || KyCharacterUtils::GetMount(m_owner).IsValid())
        return kMsgResultHandled;
    // Read again because the post-tick above may have changed the state, for example from jump to
    // ride.
    StateBase* top = GetTopState();
    if (top != nullptr && top->IsJumping())
        return kMsgResultHandled;
    KyEntityMessage retreat(DigestorMsg::RequestRetreat);
    retreat.SetArgument(KyRetreatRequestData{kDigestorRetreatKind, 0, true});
    retreat.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(retreat);
    return kMsgResultHandled;
}

// --- riding -----------------------------------------------------------------------------------

bool KyDigestorStateMachineComponent::TryMount()
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Only the peer with authority picks a mount. The brain must allow rides, and the cooldown
    // after a refused mount must be over.
    if (!m_rideCheck || m_rideCooldown > 0.0f || entity == nullptr || !DigestorHasLocalAuthority(m_owner))
        return false;
    const Math::KyVector2 at = DigestorPosition(m_owner);
    KyHitSweepQuery sweep;
    // Sweeps a circle from a quarter unit above the digestor's position down to that position.
    if (!sweep.Run(Math::KyVector2(at.x, at.y - 0.25f), at, 0.25f, 288, 0, m_owner))
        return false;
    // The hits come nearest first.
    for (const KyHitSweepQuery::tHit& hit : sweep.GetHits())
    {
        KyEntity* other = hit.entity.IsValid() ? hit.entity.Get() : nullptr;
        if (other == nullptr || hit.entity == m_owner || !KyDuvevRideMessage::CanRide(hit.entity))
            continue;
        KyEntityMessage vehicle(DigestorMsg::IsVehicle);
        // A vehicle answers this query as handled and is passed over.
        if (other->HandleMessage(vehicle) == kMsgResultHandled)
            continue;
        // Only what lies lower on the screen, in plain view.
        Math::KyVector2 centre;
        // y grows downwards, so for a digestor at y = 3 something at 5 qualifies and something at
        // 2 does not. The second test also fetches the centre that the ray needs.
        if (!(other->GetPosition().y > at.y) || !KyCollisionMessage::QueryVolumeShapeCenter(hit.entity, centre))
            continue;
        KyRayCastRequest ray;
        // A hit means that something stands between the two, and the next candidate is tried.
        if (ray.Cast(1, 16, at, centre))
            continue;
        // Links the two before the state change, because the ride state looks up its mount on
        // entry and falls back to idle without one.
        if (!KyCharacterUtils::Mount(m_owner, hit.entity))
            continue;
        KyLog(kLogStatus, g_logChannelDefault, "KyDigestorStateMachineComponent::StateJump::TryMount",
              "Digestor %d mounted %d", m_owner.GetNetworkId(), hit.entity.GetNetworkId());
        ChangeState("ride", true);
        // Announced only if the ride really took hold, so the other peers are not told of one that
        // ended on entry.
        if (m_states->IsTopState("ride") && KyStateMachineUtils::OwnerHasLocalAuthority(*this))
            AnnounceMount(hit.entity);
        return true;
    }
    return false;
}

// Gives each ride its own number and tells the other peers. A later refusal carries that number
// back, which shows the ride it is meant for. After 5 comes 6, and after -1 comes 1.
void KyDigestorStateMachineComponent::AnnounceMount(const KyEntityHandle& mount)
{
    // Counting from -1 skips 0: a counter of 0 means no ride.
    m_mountCounter = m_mountCounter == -1 ? 1 : m_mountCounter + 1;
    KyCharacterUtils::SetRideId(m_owner, uint32_t(m_mountCounter));
    const KyEntity* mountEntity = mount.IsValid() ? mount.Get() : nullptr;
    const Math::KyVector2 position = mountEntity != nullptr
                                         ? Math::KyVector2(mountEntity->GetPosition().x, mountEntity->GetPosition().y)
                                         : Math::KyVector2();
    KyGameEntityUtils::SendRemoteCharacterStateEvent(m_owner, mount, uint32_t(m_mountCounter), position);
}

// Puts the digestor on its mount's anchor, then moves its own rider, so a chain is updated from
// the bottom up to the last rider. False means that the ride cannot go on; the calling state then
// changes to idle.
bool KyDigestorStateMachineComponent::HandleRideUpdate(float dt)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    KyDuvevRideMessage::tMountRideInfo info;
    info.scaleX = 0.0f;
    if (entity == nullptr || !KyDuvevRideMessage::QueryMountRideInfo(mount, &info))
        return false;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    const Math::KyVector2 ride(info.anchorX, info.anchorY);
    const KyEntity* mountEntity = mount.IsValid() ? mount.Get() : nullptr;
    const bool local = DigestorHasLocalAuthority(m_owner);
    // Only matters when the digestor is local and its mount is another peer's copy, as only then
    // can the two drift apart.
    if (local && mountEntity != nullptr && int32_t(mountEntity->GetAuthorityState()) == 2)
    {
        const Math::KyVector2 gap(ride.x - at.x, ride.y - at.y);
        if (gap.Length() > kMaxRemoteRideDistance)
        {
            // The mount's copy lags behind on a slow network: the ride ends.
            KyLog(kLogWarning, g_logChannelDefault, "KyDigestorStateMachineComponent::StateRide::HandleRideUpdate",
                  "Network Abort Mount - too far away");
            return false;
        }
    }
    KyGameEntityUtils::SetEntityFacing(m_owner,
                                       info.scaleX >= 0.0f ? KyGameEntityUtils::kFacingRight
                                                           : KyGameEntityUtils::kFacingLeft,
                                       true);
    if (KyComponentCollision* collision = GetCollision())
    {
        // Keeps fall speed from building up while the digestor is carried, which would show as a
        // drop when the ride ends.
        collision->SetVerticalSpeed(0.0f);
        SetDepthValue(info.depth - 1);
        entity->SetRotation(info.rotation);
        Math::KyVector2 target = ride;
        if (!local)
        {
            // A copy follows its mount at a bounded speed.
            const Math::KyVector2 gap(ride.x - at.x, ride.y - at.y);
            const float length = gap.Length();
            // At a time step of 0.05 this is 2 units. A gap of (3, 4) has length 5, so the copy
            // moves by (1.2, 1.6) and catches up over the next updates. A shorter gap is closed at
            // once.
            const float step = 40.0f * dt;
            if (length > step && length > 0.0f)
                target = Math::KyVector2(at.x + gap.x * (step / length), at.y + gap.y * (step / length));
        }
        entity->Teleport(target, true);
    }
    if (const KyEntityHandle rider = KyCharacterUtils::GetRider(m_owner); rider.IsValid())
    {
        // Sent after the teleport, so the rider reads the place the digestor has just taken.
        KyEntityMessage follow(DigestorMsg::MountPositionUpdate);
        follow.SetArgument(dt);
        if (KyEntity* riderEntity = rider.Get())
            riderEntity->HandleMessage(follow);
    }
    return true;
}

// May be called with no mount, and then does nothing. The end is posted while the two are still
// linked.
void KyDigestorStateMachineComponent::LeaveMount(bool dismount)
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    if (!mount.IsValid())
        return;
    KyDuvevRideMessage::PostDuvevRideEnd(mount, m_owner, dismount);
    KyCharacterUtils::Dismount(m_owner, mount);
}

// Brings a copy in line with what the owning peer announced. The peer with authority ignores it,
// as it knows its own ride. An id that leads to no entity here is treated like no mount.
void KyDigestorStateMachineComponent::HandleRemoteMount(int32_t mountId, int32_t counter)
{
    if (DigestorHasLocalAuthority(m_owner))
        return;
    const KyEntityHandle current = KyCharacterUtils::GetMount(m_owner);
    const KyEntityHandle mount =
        mountId != KyEntityHandle::kNoNetworkId ? KyEntityHandle::FromNetworkId(mountId) : KyEntityHandle();
    const KyEntity* mountEntity = mount.IsValid() ? mount.Get() : nullptr;
    if (mountEntity != nullptr)
    {
        // A repeated announcement of the same mount must not start the ride anew.
        if (current.IsValid() && current.GetIndex() == mount.GetIndex())
            return;
        if (KyDuvevRideMessage::CanRide(mount) && KyCharacterUtils::Mount(m_owner, mount))
        {
            // Follows the successful link for the same reason as in TryMount.
            ChangeState("ride", true);
            return;
        }
        // Refused: the peer that owns the mount says so to all.
        if (DigestorHasLocalAuthority(mount) && counter != 0)
            KyGameEntityUtils::SendRemoteRideDenyStationary(m_owner, mount, uint32_t(counter), 0);
        return;
    }
    if (!current.IsValid())
        return;
    // Reached when the announcement names no mount that exists here but the copy still rides: it
    // gets off too.
    ChangeState("idle", true);
    LeaveMount(false);
}

// Takes back a ride that another peer turned down. Only the digestor's authority acts on it.
int32_t KyDigestorStateMachineComponent::HandleRefusedMount(const KyEntityHandle& mount, int32_t counter, int32_t kind)
{
    if (kind == 0)
        return 0;
    if (kind != 1 || !DigestorHasLocalAuthority(m_owner))
        return kMsgResultHandled;
    const KyEntityHandle current = KyCharacterUtils::GetMount(m_owner);
    // A ride that is queued but not yet on top counts too, or it would still begin after the
    // refusal.
    const bool riding = m_states->IsTopState("ride") || m_states->IsStatePending("ride");
    // The number has to match as well: if the digestor is on ride 7, a late refusal of ride 6 on
    // the same mount leaves it alone.
    if (current.IsValid() && current.GetIndex() == mount.GetIndex() && counter == m_mountCounter && riding)
    {
        ChangeState("idle", false);
        LeaveMount(false);
        // Keeps TryMount from catching the same mount again at once. A longer cooldown already
        // running is not shortened.
        m_rideCooldown = std::max(m_rideCooldown, kRefusedMountCooldown);
    }
    // Seen: the peers learn that the refusal arrived.
    KyGameEntityUtils::SendRemoteRideDenyStationary(m_owner, mount, uint32_t(counter), 1);
    return kMsgResultHandled;
}

// --- network -------------------------------------------------------------------------------------

void KyDigestorStateMachineComponent::FinishReplay(uint8_t noted)
{
    // The movement is replayed before the jump, so the leap starts from the replayed controls.
    ReplayMove();
    // A replayed leap passes the same validity and life tests as the frog's
    // (an invalid one jumps plainly, a dead digestor does not leap).
    if ((noted & kNetAimedJump) != 0 && KyStateMachineUtils::IsOwnerAlive(*this))
    {
        SetAimedJump(GetAimedJump(), GetAimedJump().IsValid());
        // The aimed jump is set before the state change, since the jump state works out its flight
        // on entry.
        if (GetTopState() != nullptr)
            ChangeState("jump", true);
    }
    else if ((noted & kNetJump) != 0)
        SendJumpRequest(*this);
}
