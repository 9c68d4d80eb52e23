// The ground van's states: it rises out of the road, drives along it, leaves
// it on an arc for its parking place, waits there and dies; and the tick
// after physics that runs the state on top.
#include "game/actors/fbi/KyFbiVanComponents_local.h"

using Van = KyFbiVanStateMachineComponent;
using namespace KyFbiVanLocal;

namespace
{
constexpr int32_t kVanPhysicalVolume = 0;
constexpr int32_t kVanHitVolume = 1;
}  // namespace

// Base of the states on the van's stack. HandlePostTick casts the top state to this type without a
// check, so a new state added in BuildStates has to derive from it as well.
class Van::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Van& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    Van& m_owner;
    // Resolves the handle anew on each call instead of keeping a pointer, so the states test the
    // result for null before they use it.
    KyEntity* Entity() const { return VanResolve(m_owner.GetEntityHandle()); }
    // The van's graphic; null without an entity or a graphic.
    KyGraphicComponent* Graphic() const
    {
        const KyEntity* entity = Entity();
        return entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    }
    // suppressGravity overrules gravity: the drive passes true for both and ends with
    // m_gravityEnabled false, while idle passes true and false and gets gravity. The flag is
    // written before UpdateGravityScale is called. Without a collision component nothing happens.
    void SetBody(bool active, bool gravity, bool stepSync, bool suppressGravity) const
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr)
            return;
        collision->GetInterface().SetBodyActive(active);
        collision->m_gravityEnabled = gravity && !suppressGravity;
        collision->SetStepSyncEnabled(stepSync);
        collision->UpdateGravityScale();
    }
    // Copies the entity's position to the physics body. The states move the entity themselves, so
    // each one calls this wherever the body has to follow.
    void MoveBody() const
    {
        const KyEntity* entity = Entity();
        if (KyComponentCollision* collision = m_owner.GetCollision(); collision != nullptr && entity != nullptr)
            collision->SetBodyPosition(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
    }
    void Mask(int32_t kind, uint16_t bits, bool set) const
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->GetInterface().SetVolumeMaskBits(kind, bits, set);
    }
};

// "spawnIn": the van rises one unit out of the road in a second.
class Van::StateSpawnIn final : public StateBase
{
public:
    using StateBase::StateBase;
    // The rise happens with the body off and hit bit 0x40 cleared; the bit comes back when the van
    // lands on its arc or enters idle. The start height is stored so that Tick can work from it.
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyGraphicComponent* graphic = Graphic())
            graphic->StopAnim();
        SetBody(false, false, false, false);
        Mask(kVanHitVolume, 0x40, false);
        m_startY = Entity() != nullptr ? Entity()->GetPosition().y : 0.0f;
        m_elapsed = 0.0f;
    }
    // Up is negative y. The height is computed from m_startY, not added up frame by frame: from y
    // 10 the van stands at 9.75 after a quarter of a second and at 9 after one second.
    void Tick(float dt) override
    {
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        m_elapsed += dt;
        if (m_elapsed >= 1.0f)
        {
            // Uses the exact end height, so a long last frame cannot lift the van by more than one
            // unit. The body is moved before the change of state because the drive switches it on.
            entity->SetPosition(entity->GetPosition().x, m_startY - 1.0f);
            MoveBody();
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "spawnDriveOnRoad");
            return;
        }
        entity->SetPosition(entity->GetPosition().x, m_startY - m_elapsed);
    }
    float m_startY = 0.0f;
    float m_elapsed = 0.0f;
};

// "spawnDriveOnRoad": drives left along the road to the drive-off point.
class Van::StateDriveOnRoad final : public StateBase
{
public:
    using StateBase::StateBase;
    // Gravity stays off here, as the last argument of SetBody suppresses it. On the physical
    // volume bit 0x800 takes the place of bit 0x1 until idle swaps them back.
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.DrivePose();
        SetBody(true, true, true, true);
        Mask(kVanPhysicalVolume, 0x800, true);
        Mask(kVanPhysicalVolume, 0x1, false);
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetMoveVelocity(Math::KyVector2(-m_owner.GetDriveSpeed(), 0.0f));
        KySoundPlayHandle engine;
        KySoundMessage::RequestPlaySound(engine, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), "sb_van_engine",
                                         true, false, false);
    }
    void Tick(float dt) override
    {
        (void)dt;
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        const Point3& off = *m_owner.GetDriveOffPoint();
        // The van is no walking character: it is carried along the road at
        // its drive speed, body and all.
        entity->SetPosition(entity->GetPosition().x - m_owner.GetDriveSpeed() * dt, entity->GetPosition().y);
        MoveBody();
        // True once the van is level with the point or left of it. At speed 6 and a tick of 0.1 s
        // it goes from x 10 to 9.4; with the point at 9.5 the difference is 0.1, so it has
        // arrived.
        if (off.x - entity->GetPosition().x >= 0.0f)
        {
            if (KyComponentCollision* collision = m_owner.GetCollision())
                collision->SetMoveVelocity(Math::KyVector2());
            // Takes back the overshoot of the last step, so the arc starts from the same place at
            // any frame rate. The height is one unit above the point, the same lift that spawnIn
            // gives.
            entity->SetPosition(off.x, off.y - 1.0f);
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "moveToPlaySpace");
        }
    }
};

// "moveToPlaySpace": leaves the road on an eased arc to its parking place.
class Van::StateMoveToPlaySpace final : public StateBase
{
public:
    using StateBase::StateBase;
    // The arc runs with the body off until the van is near its parking height. Only the start is
    // fixed here; the target is left to Tick because the parking point may not be known yet.
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.DrivePose();
        SetBody(false, false, false, false);
        const KyEntity* entity = Entity();
        m_start = entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                                    : Math::KyVector2();
        m_elapsed = 0.0f;
        m_landed = false;
        m_initialised = false;
    }
    void Tick(float dt) override
    {
        KyEntity* entity = Entity();
        if (entity == nullptr)
            return;
        // Target and duration are taken once, so a later change of the parking point does not bend
        // an arc under way. A way of 6 across and 8 down is 10 units long, which at drive speed 5
        // takes 2 seconds. The lower bound on the speed keeps the division from zero.
        if (!m_initialised)
        {
            // Waits where it stands until it knows where to park.
            const Point3* point = m_owner.GetPlaySpacePoint();
            if (point == nullptr)
                return;
            m_target = Math::KyVector2(point->x, point->y);
            const float dx = m_target.x - m_start.x;
            const float dy = m_target.y - m_start.y;
            m_duration = std::sqrt(dx * dx + dy * dy) / std::max(0.001f, m_owner.GetDriveSpeed());
            m_initialised = true;
        }
        m_elapsed += dt;
        // Also catches a duration of zero, when the van already stands on its target, before the
        // division by m_duration below.
        if (m_elapsed >= m_duration)
        {
            entity->SetPosition(m_target.x, m_target.y);
            KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "idle");
            return;
        }
        // A quarter sine: quick at first, slowing towards the end. The height runs 1.25 times
        // ahead and is complete when f reaches 0.8, after about 59 percent of the time; the rest
        // of the arc is sideways only.
        const float f = std::sin(m_elapsed / m_duration * 3.14159265f / 2.0f);
        const float x = m_start.x + (m_target.x - m_start.x) * f;
        const float y = m_start.y + (m_target.y - m_start.y) * std::min(1.0f, 1.25f * f);
        entity->SetPosition(x, y);
        // Within 1.15 units of the parking height the body follows the entity again. On the first
        // such tick it is moved into place before it is switched on, and it can be hit from then
        // on.
        if (std::fabs(m_target.y - y) <= 1.15f)
        {
            MoveBody();
            if (!m_landed)
            {
                SetBody(true, false, false, false);
                Mask(kVanHitVolume, 0x40, true);
                m_landed = true;
            }
        }
    }
    Math::KyVector2 m_target;
    Math::KyVector2 m_start;
    bool m_initialised = false;
    bool m_landed = false;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
};

// "idle": parked; shows its damage and asks for agents while fewer than
// three of its own are about.
class Van::StateIdle final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyGraphicComponent* graphic = Graphic())
        {
            graphic->PlayAnim("idle", false);
            if (KyMovieClipObject* clip = graphic->GetClip())
                clip->GetChildByName("car").Play();
        }
        // Undoes the drive's swap of mask bits. Bit 0x40 is set again because an arc may finish in
        // a single tick without passing through its landing step.
        Mask(kVanPhysicalVolume, 0x800, false);
        Mask(kVanPhysicalVolume, 0x1, true);
        Mask(kVanHitVolume, 0x40, true);
        MoveBody();
        SetBody(true, true, true, false);
        if (const Point3* point = m_owner.GetPlaySpacePoint())
        {
            const KyComponentCollision* collision = m_owner.GetCollision();
            m_owner.RequestDepth(int32_t(point->z) + (collision != nullptr ? collision->GetZOffset() : 0));
        }
        // The first request for agents comes a full cooldown after parking, not at once.
        m_spawnTimer = m_owner.GetSpawnCooldown();
        KySoundPlayHandle door;
        KySoundMessage::RequestPlaySound(door, m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), "sb_van_door", true,
                                         false, false);
    }
    // The health starts at 0 of 1, which is what the chassis frame is chosen from if the query
    // writes nothing.
    void Tick(float dt) override
    {
        float health = 0.0f;
        float maximum = 1.0f;
        KyDamageMessage::QueryHealth(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), health, maximum);
        if (const KyGraphicComponent* graphic = Graphic())
            if (KyMovieClipObject* clip = graphic->GetClip())
            {
                KyMovieClipRef chassis = clip->GetChildByName("car").GetChild("chassis");
                if (chassis.IsValid())
                    chassis.GotoFrame(uint16_t(ChassisFrame(health, maximum, chassis.GetTotalFrames())), false);
            }
        // Leaves before the timer is counted down, so the cooldown stands still while the limit is
        // reached. With 1 s left at that moment, the next request comes 1 s after an agent is
        // gone.
        if (int32_t(m_owner.GetRiderCount()) >= kRiderLimit)
            return;
        m_spawnTimer -= dt;
        if (m_spawnTimer <= 0.0f)
        {
            m_owner.RequestSpawn();
            m_spawnTimer = m_owner.GetSpawnCooldown();
        }
    }
    float m_spawnTimer = 0.0f;
};

// "death": out of the registry, parts thrown once, then despawned.
class Van::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    // Unregisters the van at once on entry, before the parts are thrown and the despawn is asked
    // for.
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_partsThrown = false;
        m_owner.UnregisterActiveVan();
        SetBody(false, false, false, false);
    }
    // Throws the parts on the first PostTick after entry. Tick waits for m_partsThrown, so the
    // effect is requested while the entity is still there and the despawn message follows on a
    // later tick.
    void PostTick(float dt) override
    {
        (void)dt;
        if (m_partsThrown)
            return;
        KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), KyStringFixed<64>("steel_parts_van"),
                                           "KyFbiVanStateMachineComponent::StateDeath::PostTick");
        m_partsThrown = true;
    }
    void Tick(float dt) override
    {
        (void)dt;
        if (m_owner.GetEntityHandle().IsValid() && m_partsThrown)
        {
            KyEntityMessage despawn(VanMsg::DespawnDueToDeath);
            m_owner.SendMsgToEntity(despawn);
        }
    }
    bool m_partsThrown = false;
};

// A stack that already knows "idle" counts as built, so a second call adds nothing. The names are
// the ones the states pass to GotoState and must match them.
void Van::BuildStates()
{
    if (m_states->FindState("idle") != nullptr)
        return;
    m_states->AddState("spawnIn", new StateSpawnIn(*this));
    m_states->AddState("spawnDriveOnRoad", new StateDriveOnRoad(*this));
    m_states->AddState("moveToPlaySpace", new StateMoveToPlaySpace(*this));
    m_states->AddState("idle", new StateIdle(*this));
    m_states->AddState("death", new StateDeath(*this));
}

// A paused tick returns before anything is cleared, so a waiting spawn request or depth change is
// kept for the next unpaused one. The depth goes last, after the state's own PostTick.
int32_t Van::HandlePostTick(float dt, bool paused)
{
    if (paused)
        return kMsgResultNotHandled;
    if (m_spawnRequested)
    {
        SendSpawnRequest();
        m_spawnRequested = false;
    }
    if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
        top->PostTick(dt);
    if (m_depthPending)
    {
        if (KyEntity* entity = VanResolve(m_owner))
            entity->SetDepth(m_pendingDepth);
        // Cleared even when the entity is gone, so a depth that could not be applied is dropped.
        m_depthPending = false;
    }
    return kMsgResultHandled;
}
