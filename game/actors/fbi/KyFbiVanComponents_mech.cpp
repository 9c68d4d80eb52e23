// The mini mech's walking body: it stands, runs the way its rider asks and
// dies, and hands its state to the other peers in snapshots.
#include "game/actors/fbi/KyFbiVanComponents_local.h"

// Turns ride messages and received snapshots into one of three states, and the state on top into a
// speed for the collision body. A move request goes to the state on top: idle answers by starting
// the run, run stores the direction, death drops it. Each state's tick calls Move, which has
// MoveStep settle the speed and step first. Where the mech is under local authority these states
// decide; elsewhere ApplySnapshotState sets state and facing. The ambient effect and a flagged
// removal wait for the post tick, which PostInitialize subscribes to.
KY_DEFINE_TYPE_RECORD(KyFbiMiniMechStateMachineComponent, KyComponentBase::GetStaticType())

using Mech = KyFbiMiniMechStateMachineComponent;

namespace
{
constexpr uint32_t kMechPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMechRideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t kMechRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kMechRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kMechInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMechLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kMechInvulnerability = KyHash::Compute("QueryStateMachineInvulnerability");
// Lies above the low four bits, which hold the state code, so both fit in one byte and the reader
// masks them apart.
constexpr uint8_t kMechSnapshotFacingLeft = 0x10;

// Does nothing when the owner is gone or has no graphic component, so the states may call it
// without checking.
void MechPlay(const KyEntityHandle& owner, const char* label)
{
    KyEntity* entity = owner.IsValid() ? owner.Get() : nullptr;
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, false);
}
}  // namespace

class Mech::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Mech& owner) : m_owner(owner) {}
    // Ignoring the request is the default; the death state keeps it, so a dying mech can't be set
    // running again.
    virtual void SetMoveDirection(int32_t direction) { (void)direction; }

protected:
    Mech& m_owner;
};

// "run": walks the way its rider asks; the direction is written by message
// handlers and snapshots and read by the tick, under the state's lock. Where
// it has authority it stands again once nobody rides it; a copy walks until
// the authority's snapshot stops it, whether or not its rider has reached
// this machine yet.
class Mech::StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        MechPlay(m_owner.GetEntityHandle(), "run");
        KyEntityMessage driving = KyVehicleMessage::MakeSetDrivingState(true);
        m_owner.SendMsgToEntity(driving);
    }
    void OnExit(const char* next) override
    {
        (void)next;
        KyEntityMessage driving = KyVehicleMessage::MakeSetDrivingState(false);
        m_owner.SendMsgToEntity(driving);
    }
    void Tick(float dt) override
    {
        // Read once under the lock, so the whole tick works with one direction even if a handler
        // writes a new one meanwhile.
        const int32_t direction = GetDirection();
        const KyEntityHandle owner = m_owner.GetEntityHandle();
        const bool riderGone = KyCharacterUtils::GetRider(owner).IsNull() &&
                               KyStateMachineUtils::OwnerHasLocalAuthority(m_owner);
        if (direction == kDirectionNone || riderGone)
        {
            // Stopping happens here: storing kDirectionNone changes no state by itself, the next
            // run tick sees it and goes back to idle.
            if (!m_owner.GetStateStack().IsTopState("idle"))
                m_owner.GetStateStack().ChangeState("idle", 0.0f, true);
            return;
        }
        const float speed = direction == kDirectionRight ? m_owner.RunSpeed() : -m_owner.RunSpeed();
        m_owner.Move(speed, m_owner.GetRunAccel(), dt);
        KyEntity* entity = owner.Get();
        // The sign of the x scale is the facing. With scale 1 and speed -6 the product is -6 and
        // the scale becomes -1; on the next tick the product is 6 and nothing flips. A speed of 0
        // keeps the old facing.
        if (entity != nullptr && entity->GetScale().x * speed < 0.0f)
            entity->SetScaleX(-entity->GetScale().x);
    }
    void SetMoveDirection(int32_t direction) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_direction = direction;
    }
    int32_t GetDirection() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_direction;
    }

private:
    // Mutable because GetDirection is const and still has to take the lock.
    mutable std::mutex m_lock;
    int32_t m_direction = kDirectionNone;
};

class Mech::StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        MechPlay(m_owner.GetEntityHandle(), "idle");
    }
    // Asks for speed 0 at the idle acceleration, so a mech coming out of a run slows down over
    // several ticks if that step is small.
    void Tick(float dt) override { m_owner.Move(0.0f, m_owner.GetIdleAccel(), dt); }
    // A request that no rider sends (one posted by a rider who has got off
    // since) leaves it standing: it would walk for a tick and stand again.
    void SetMoveDirection(int32_t direction) override
    {
        if (direction == kDirectionNone || KyCharacterUtils::GetRider(m_owner.GetEntityHandle()).IsNull())
            return;
        // The run state keeps its last direction after it is left, so a fresh one is written on
        // every request. Without it the run would start the old way, or with kDirectionNone fall
        // straight back to idle.
        KyStateStack& stack = m_owner.GetStateStack();
        if (!stack.IsTopState("run"))
            stack.ChangeState("run", 0.0f, true);
        if (auto* run = static_cast<StateBase*>(stack.FindState("run")))
            run->SetMoveDirection(direction);
    }
};

class Mech::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        // The state object is built once and kept, so time counted in an earlier entry has to be
        // cleared.
        m_elapsed = 0.0f;
        const KyEntityHandle owner = m_owner.GetEntityHandle();
        MechPlay(owner, "die");
        KyStateMachineUtils::ForceOffRider(owner);
        KyDuvevRideMessage::SetStateMachineAllowRide(owner, owner, false);
        KyParticleMessageDefs::RemoveEffect(owner, owner, m_owner.GetEffect());
        // Forgets the effect just removed, so nothing later works with the old pointer.
        m_owner.SetEffect(nullptr);
        KyCharacterUtils::RefreshHitBox(owner);
    }
    // The dying body still brakes to a stop; removal is only requested once the linger check with
    // kDeathLinger says so.
    void Tick(float dt) override
    {
        m_owner.Move(0.0f, m_owner.GetIdleAccel(), dt);
        if (KyStateMachineUtils::RiderClipLingerDone(m_owner.GetEntityHandle(), m_elapsed, dt, kDeathLinger))
            m_owner.RequestRemove();
    }

private:
    float m_elapsed = 0.0f;
};

Mech::KyFbiMiniMechStateMachineComponent(int32_t priority) : KyEnemyStateMachineComponent(priority) {}

Mech::~KyFbiMiniMechStateMachineComponent() = default;

KyComponentBase* Mech::Create() { return CreateBody<Mech>(); }

KyComponentBase* Mech::Clone(const KyComponentBase* source) { return CloneBody<Mech>(source); }

// Carries over the three values ReadXml fills and no running state. A setting added there needs a
// line here as well.
void Mech::CopySettings(const Mech& from)
{
    m_ambientEffect = from.m_ambientEffect;
    m_idleAccel = from.m_idleAccel;
    m_runAccel = from.m_runAccel;
}

bool Mech::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::ReadChild(element, "ambienteffect", m_ambientEffect);
    // Without an "accel" child both accelerations stay as they were; a missing element altogether
    // also counts as success.
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
    {
        KySerialize::ReadChild(accel, "idle", m_idleAccel);
        KySerialize::ReadChild(accel, "run", m_runAccel);
    }
    return true;
}

void Mech::BuildStates()
{
    // Makes a second call harmless: "idle" is added first, so finding it means the states have
    // been built.
    if (m_states->FindState("idle") != nullptr)
        return;
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void Mech::PostInitialize()
{
    SubscribePostTick(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, kMechLevelEnd);
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        // It walks as the characters do: its move speed drives the body.
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = true;
        collision->UpdateGravityScale();
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        // The limits are copied once, here; without a movement stats component the collision keeps
        // its own.
        if (const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr)
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    // Only notes that an effect is wanted; HandlePostTick creates it on the first post tick that
    // isn't paused.
    m_effectPending = !m_ambientEffect.IsEmpty();
    KyDuvevRideMessage::SetStateMachineAllowRide(m_owner, m_owner, true);
}

// Undoes the two subscriptions made in PostInitialize before the base class removes the entity.
void Mech::RemoveEntity()
{
    SubscribePostTick(false);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kMechLevelEnd);
    KyComponentBase::RemoveEntity();
}

void Mech::Tick(float dt) { KyEnemyStateMachineComponent::Tick(dt); }

bool Mech::IsBodyMoving(const KyEntity* entity)
{
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // Any velocity counts, so a mech that is only falling is moving too.
    return collision != nullptr && collision->GetLinearVelocity().LengthSquared() > 0.0f;
}

float Mech::RunSpeed() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    // Without stats the run speed is 0, so a running mech stays in its state but asks for no
    // motion.
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
}

// Works out the target speed and the largest change for one tick. With accel 20 and dt 0.05 the
// step is 1; a slow factor of 0.25 turns speed 8 into 2 and the step into 0.5, by its square root.
// A factor of 0 means no slowing.
void Mech::MoveStep(float& speed, float& step, float measuredVx, float slowFactor, float accel, float dt)
{
    step = accel * dt;
    if (slowFactor > 0.0f)
    {
        speed *= slowFactor;
        step *= std::sqrt(slowFactor);
    }
    // Moving against the wanted direction brakes first: measured 3 with wanted -5 gives speed 0
    // and kBrakeStep, replacing the slowed step. Once the body no longer moves the wrong way, the
    // wanted speed applies again.
    if (measuredVx != 0.0f && measuredVx * speed < 0.0f)
    {
        speed = 0.0f;
        step = kBrakeStep;
    }
}

void Mech::Move(float speed, float accel, float dt)
{
    KyComponentCollision* collision = GetCollision();
    // Written as a negation so that a dt that is not a number is turned away along with zero and
    // negative ones.
    if (!(dt > 0.0f) || collision == nullptr)
        return;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    // A body at rest has nothing to brake, whatever its sideways remainder.
    const float measured = velocity.LengthSquared() > 0.0f ? velocity.x : 0.0f;
    float step = 0.0f;
    MoveStep(speed, step, measured, stats != nullptr ? stats->GetSlowFactor() : 0.0f, accel, dt);
    collision->ApproachMoveSpeed(speed, step);
}

int32_t Mech::GetMoveDirection() const
{
    const auto* run = static_cast<const StateRun*>(m_states->FindState("run"));
    return run != nullptr ? run->GetDirection() : kDirectionNone;
}

void Mech::SetMoveDirection(int32_t direction)
{
    if (auto* top = TopStateAs<StateBase>())
        top->SetMoveDirection(direction);
}

// Packs state and facing into a byte: 1 idle, 2 run left, 3 run right, 0 for another state such as
// death. Running left while facing left gives 0x12.
uint8_t Mech::SnapshotState() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    uint8_t code = 0;
    if (m_states->IsTopState("idle"))
        code = 1;
    else if (m_states->IsTopState("run"))
    {
        const int32_t direction = GetMoveDirection();
        // A run without a direction is reported as idle, which is what its next tick makes of it.
        code = direction == kDirectionLeft ? 2 : direction == kDirectionRight ? 3 : 1;
    }
    if (entity != nullptr && entity->GetScale().x < 0.0f)
        code |= kMechSnapshotFacingLeft;
    return code;
}

void Mech::ApplySnapshotState(uint8_t state)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    const bool left = (state & kMechSnapshotFacingLeft) != 0;
    // Facing is applied before the code is looked at, so it is taken over even when the code is 0.
    if (left != (entity->GetScale().x < 0.0f))
        entity->SetScaleX(-entity->GetScale().x);
    const uint8_t code = state & 0x0F;
    // Code 0 names no state to enter, so the copy stays in the one it has.
    if (code == 0)
        return;
    const char* next = code == 2 || code == 3 ? "run" : "idle";
    // The direction goes in before the state change; a run ticking with kDirectionNone would drop
    // back to idle.
    if (code == 2 || code == 3)
        if (auto* run = static_cast<StateBase*>(m_states->FindState("run")))
            run->SetMoveDirection(code == 2 ? kDirectionLeft : kDirectionRight);
    if (!m_states->IsTopState(next))
        m_states->ChangeState(next, 0.0f, false);
}

// Writes two bytes, the low byte of the serial and then the state, or nothing at all when it
// returns false.
bool Mech::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    if (GetSerial() == 0 || !m_owner.IsValid() || m_owner.Get() == nullptr)
        return false;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(SnapshotState());
    return true;
}

bool Mech::FromSnapshot(KyInputStream& stream)
{
    // Reads only the state byte, so the serial must already be taken from the stream. The read
    // comes before the authority check, so the byte is consumed even when it is then ignored.
    const uint8_t state = stream.ReadU8();
    if (KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return false;
    ApplySnapshotState(state);
    return true;
}

int32_t Mech::HandlePostTick(bool paused)
{
    if (paused || !m_owner.IsValid() || m_owner.Get() == nullptr)
        return kMsgResultNotHandled;
    if (m_effectPending)
    {
        // Cleared first so the effect is made once; any earlier one is removed before its pointer
        // is overwritten.
        m_effectPending = false;
        KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_effect);
        m_effect = nullptr;
        if (!m_ambientEffect.IsEmpty())
            m_effect = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_ambientEffect,
                                                        "KyFbiMiniMechStateMachineComponent::SpawnAmbientEffect");
    }
    if (m_removeNow)
        m_owner.Get()->Destroy();
    return kMsgResultHandled;
}

int32_t Mech::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMechPostTick)
        return HandlePostTick(message.GetResult<bool>());
    if (id == kMechRideRequestMove)
    {
        const int32_t request = int32_t(message.GetArgument<KyDuvevRideMessage::eRideMove>());
        // Requests number the sides differently from snapshots: here 1 is right and 2 is left,
        // there 2 is left and 3 is right.
        SetMoveDirection(request == 1 ? kDirectionRight : request == 2 ? kDirectionLeft : kDirectionNone);
        return kMsgResultHandled;
    }
    if (id == kMechRideStart)
    {
        const KyEntityHandle rider = message.GetArgument<KyEntityHandle>();
        const KyEntity* mech = m_owner.IsValid() ? m_owner.Get() : nullptr;
        const KyEntity* riding = rider.IsValid() ? rider.Get() : nullptr;
        // When the rider is decided on this machine but the mech is not, authority over the mech
        // is requested, so that one peer can decide for both.
        if (mech != nullptr && mech->GetAuthorityState() == kEntityAuthorityRemote && riding != nullptr &&
            riding->GetAuthorityState() != kEntityAuthorityRemote)
            KyGameEntityUtils::RequestAuthorityChange(m_owner);
        return kMsgResultHandled;
    }
    if (id == kMechRideEnd)
    {
        // Addresses the run state directly, whichever state is on top, so no old direction
        // survives the ride. A copy whose owner is present skips this and waits for the snapshot.
        if (!m_owner.IsValid() || m_owner.Get() == nullptr || KyStateMachineUtils::OwnerHasLocalAuthority(*this))
            if (auto* run = static_cast<StateBase*>(m_states->FindState("run")))
                run->SetMoveDirection(kDirectionNone);
        return kMsgResultHandled;
    }
    if (id == kMechInformDeath)
    {
        // A repeated death message must not enter the state again, which would restart its clip
        // and its linger time.
        if (!m_states->IsTopState("death"))
            m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == kMechLevelEnd)
    {
        if (KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr)
            entity->Destroy();
        return kMsgResultHandled;
    }
    if (id == kMechInvulnerability)
        return m_states->IsTopState("death") ? kMsgResultHandled : 0;
    return KyComponentBase::HandleMessage(message);
}

// Names the same seven ids that HandleMessage tests for; keep the two in step when adding one.
KY_DEFINE_HANDLED_MESSAGES(Mech, kMechPostTick, kMechRideRequestMove, kMechRideStart, kMechRideEnd, kMechInformDeath,
                           kMechLevelEnd, kMechInvulnerability)
