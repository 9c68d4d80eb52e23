// The FBI surf missile's body: its flight, its nose check and its blast.
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"

#include <algorithm>
#include <cmath>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/data/KySerialize.h"
#include "game/online/KyHealthUtils.h"

// Flies a missile that agents stand on, steers it by where they stand and blows it up on contact.
// In "run", Tick turns the angle and air speed into velocity; the post-tick message then reaches
// the same state through HandlePostTick, which looks for a hit and, finding none, sets the steer
// target that the next tick follows. Explode or a death message leads to "death", which throws the
// blast and later asks for removal. That request is a flag on the component: states raise it, and
// HandlePostTick destroys the entity after the state's own work.
KY_DEFINE_TYPE_RECORD(KyFbiSurfMissileStateMachineComponent, KyComponentBase::GetStaticType())

using Surf = KyFbiSurfMissileStateMachineComponent;

namespace
{
constexpr uint32_t kSurfPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSurfInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kSurfLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kSurfSetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t kSurfGetSpawnMethod = KyHash::Compute("GetSpawnMethod");
constexpr uint32_t kSurfGetSlotsTaken = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t kSurfObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t kSurfGetEnemyName = KyHash::Compute("GetEnemyName");
constexpr uint32_t kSurfEnemyRemoved = KyHash::Compute("EnemyRemoved");
constexpr float kSurfPi = 3.14159265358979f;

KyEntity* SurfEntity(const KyEntityHandle& handle) { return FbiLiveEntity(handle); }
}  // namespace

// Splits a state's work in two: Tick sets the motion and PostTick judges what came of it. The
// default does nothing, so a state without work there can leave it out.
class Surf::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Surf& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    Surf& m_owner;
};

// "run": flies along the nose and steers by the riders until something is hit.
class Surf::StateRun final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        // Flight starts level. Steer leaves the target alone when nobody is aboard, so a value
        // left from before would otherwise go on bending the course.
        m_owner.SetSteerTarget(0.0f);
        KyStateMachineUtils::PlayAnimation(m_owner.GetEntityHandle(), "run", false);
        // The first sweep has to start where the nose is now; a stale point would drag it across
        // everything in between.
        m_previousNose = m_owner.GetNosePoint();
    }
    void Tick(float dt) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision(); collision != nullptr && dt > 0.0f)
        {
            const float angle = collision->GetAngle();
            // The sign turns the whole vector round on a missile facing left: speed 4 at angle 0
            // gives (4, 0) facing right and (-4, 0) facing left. SteerRate negates the target on
            // the left to match, so "down" stays down on both sides.
            const float sign = m_owner.IsFacingLeft() ? -1.0f : 1.0f;
            const float speed = m_owner.GetAirSpeed();
            collision->SetMoveVelocity(
                Math::KyVector2(sign * speed * std::cos(angle), sign * speed * std::sin(angle)));
            collision->SetAngularVelocity(
                SteerRate(angle, m_owner.GetSteerTarget(), m_owner.IsFacingLeft(), m_owner.GetSteerSpeed(), dt));
        }
        // Too far from the group, the missile asks for removal directly instead of entering
        // "death".
        if (KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner.GetEntityHandle(), m_owner.GetDespawnDistance()))
            m_owner.RequestRemove();
    }
    void PostTick(float dt) override
    {
        (void)dt;
        const KyComponentCollision* collision = m_owner.GetCollision();
        // Without a collision body contact can't be ruled out, so that counts as a hit too.
        // Neither the sweep nor the steering runs after this blast.
        if (collision == nullptr || collision->GetContacts().m_hadContact)
        {
            m_owner.Explode();
            return;
        }
        std::vector<KyEntityHandle> riders;
        KyEntityMessage query(0);
        KyInheritMotionMessage::MakeQueryTravelerList(query, &riders);
        m_owner.SendMsgToEntity(query);
        if (NoseHits(riders))
            m_owner.Explode();
        else
            m_owner.Steer(riders);
    }

private:
    bool NoseHits(const std::vector<KyEntityHandle>& riders)
    {
        // With no answer to the attack query there is nothing to sweep for. The previous nose then
        // stays put, so the next answered sweep starts from that older point.
        KyEntityMessage flag(0);
        KyArmoryMessage::MakeQueryAttackFlag(flag);
        if (m_owner.SendMsgToEntity(flag) != kMsgResultHandled)
            return false;
        const Math::KyVector2 nose = m_owner.GetNosePoint();
        KyHitSweepQuery sweep;
        // The agents on board stand within reach of the nose and would otherwise set off their own
        // missile.
        sweep.m_excluded = riders;
        // Sweeping from the last nose point to this one keeps a fast missile from skipping a thin
        // target between ticks: at speed 3.75 and 60 ticks a second a step is about 0.06. The
        // floor of 0.001 keeps the sweep's size above zero when the attack range is zero or
        // negative.
        const bool hit = sweep.Run(m_previousNose, nose, std::max(m_owner.GetAttackRange(), 0.001f),
                                   KyArmoryMessage::GetAttackCollisionCategory(flag),
                                   KyArmoryMessage::GetAttackFlag(flag), m_owner.GetEntityHandle());
        m_previousNose = nose;
        return hit;
    }

    Math::KyVector2 m_previousNose;
};

// "death": the blast, then the wreck waits for its rider's clip and goes.
class Surf::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        // The state object is built once and kept, so both fields are set on entry instead of
        // relying on their initial values.
        m_elapsed = 0.0f;
        m_standPending = true;
        const KyEntityHandle owner = m_owner.GetEntityHandle();
        KyStateMachineUtils::PlayAnimation(owner, "die", false);
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->m_gravityEnabled = true;
            collision->UpdateGravityScale();
            collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
            collision->SetAngularVelocity(0.0f);
        }
        // The blast is thrown where the missile is owned; the session brings
        // it to the other peers, so a copy throwing its own would burst twice.
        if (KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
            KyControlCharacterMessage::Grenade(owner, owner, 0);
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (!m_standPending)
            return;
        m_standPending = false;
        // Nobody can stand on the wreck.
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetVolumeEnabledByName("stand", false);
    }
    void Tick(float dt) override
    {
        // The wreck stays until the helper reports the rider's clip and the linger time done. The
        // request only raises the flag; the entity goes in HandlePostTick, not in the middle of
        // this tick.
        if (KyStateMachineUtils::RiderClipLingerDone(m_owner.GetEntityHandle(), m_elapsed, dt, kDeathLinger))
            m_owner.RequestRemove();
    }

private:
    float m_elapsed = 0.0f;
    bool m_standPending = false;
};

Surf::KyFbiSurfMissileStateMachineComponent(int32_t priority) : KyEnemyStateMachineComponent(priority)
{
    // Gives the range the same base as the default of m_airSpeed. The roll at spawn reads the
    // range and overwrites that field, so the two have to agree.
    m_airSpeedRange.m_base = 3.75f;
}

Surf::~KyFbiSurfMissileStateMachineComponent() = default;

KyComponentBase* Surf::Create() { return CreateBody<Surf>(); }

KyComponentBase* Surf::Clone(const KyComponentBase* source) { return CloneBody<Surf>(source); }

// Carries over the tuned values and the air speed. The steer target, the removal flag and the rest
// of the spawn data belong to one missile and are left out. A new setting in ReadXml needs a line
// here too.
void Surf::CopySettings(const Surf& from)
{
    m_attackOffset = from.m_attackOffset;
    m_attackRange = from.m_attackRange;
    m_steerUpAngle = from.m_steerUpAngle;
    m_steerDownAngle = from.m_steerDownAngle;
    m_steerSpeed = from.m_steerSpeed;
    m_standDistance = from.m_standDistance;
    m_airSpeedRange = from.m_airSpeedRange;
    m_airSpeed = from.m_airSpeed;
}

bool Surf::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* offset = element->FirstChildElement("attackoffset"))
    {
        Math::KyVector2 read;
        const bool x = KySerialize::ReadChild(offset, "x", read.x);
        const bool y = KySerialize::ReadChild(offset, "y", read.y);
        // One coordinate is enough to replace the whole offset; the other then comes from the
        // fresh vector, not from the earlier offset.
        if (x || y)
            m_attackOffset = read;
    }
    KyStateMachineUtils::ReadXmlFloat(element, "attackrange", m_attackRange);
    KyStateMachineUtils::ReadXmlFloat(element, "steerupangle", m_steerUpAngle);
    KyStateMachineUtils::ReadXmlFloat(element, "steerdownangle", m_steerDownAngle);
    KyStateMachineUtils::ReadXmlFloat(element, "steerspeed", m_steerSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "standdist", m_standDistance);
    KyStateMachineUtils::ReadXmlRange(element, "airspeed", m_airSpeedRange);
    m_airSpeed = m_airSpeedRange.m_base;
    return true;
}

void Surf::BuildStates()
{
    if (m_states->FindState("run") != nullptr)
        return;
    m_states->AddState("run", new StateRun(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void Surf::PostInitialize()
{
    // Both subscriptions are undone in RemoveEntity; one added here needs its counterpart there.
    SubscribePostTick(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, kSurfLevelEnd);
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        // It flies at the speed it is given; gravity only pulls the wreck.
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    FacePlayers();
}

void Surf::FacePlayers()
{
    KyEntity* entity = SurfEntity(m_owner);
    if (entity == nullptr)
        return;
    // Compares the missile with the mean x of the players present. With players at 2 and 6 the
    // mean is 4, so a missile at 9 is turned left by negating its x scale and one at 1 stays as it
    // is. Without players the facing is kept.
    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t slot = 0; slot < 4; ++slot)
        if (const KyEntity* player = KyGameEntityUtils::GetPlayerEntity(slot))
        {
            sum += player->GetPosition().x;
            ++count;
        }
    if (count > 0 && entity->GetPosition().x > sum / float(count) && entity->GetScale().x > 0.0f)
        entity->SetScaleX(-entity->GetScale().x);
}

void Surf::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Goes out before the base class's removal and carries the missile's handle, so listeners
        // that count or list enemies can strike it off.
        KyEntityMessage removed(kSurfEnemyRemoved);
        removed.SetArgument(m_owner);
        removed.SetResult(false);
        entities->SendMsgToSubscribers(removed);
        entities->UnSubscribeToMsg(m_owner, kSurfLevelEnd);
    }
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void Surf::Tick(float dt) { KyEnemyStateMachineComponent::Tick(dt); }

bool Surf::IsFacingLeft() const
{
    const KyEntity* entity = SurfEntity(m_owner);
    return entity != nullptr && entity->GetScale().x < 0.0f;
}

Math::KyVector2 Surf::NosePoint(const Math::KyVector2& position, float rotationDegrees, bool facingLeft,
                                const Math::KyVector2& offset)
{
    // The offset is turned first and then reversed when facing left, as the velocity is in "run",
    // so the nose stays ahead of the flight. At (10, 3) without rotation, an offset of (0.5, 0)
    // gives (10.5, 3) facing right and (9.5, 3) facing left.
    const float r = rotationDegrees * kSurfPi / 180.0f;
    Math::KyVector2 turned(offset.x * std::cos(r) - offset.y * std::sin(r), offset.x * std::sin(r) + offset.y * std::cos(r));
    if (facingLeft)
        turned = Math::KyVector2(-turned.x, -turned.y);
    return Math::KyVector2(position.x + turned.x, position.y + turned.y);
}

Math::KyVector2 Surf::GetNosePoint() const
{
    const KyEntity* entity = SurfEntity(m_owner);
    if (entity == nullptr)
        return Math::KyVector2();
    return NosePoint(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), entity->GetRotation(),
                     IsFacingLeft(), m_attackOffset);
}

int32_t Surf::Lean(const Math::KyVector2& middle, const Math::KyVector2& axis, const std::vector<Math::KyVector2>& riders,
                   float standDistance)
{
    // Counts riders, not distances. With a stand distance of 0.3, riders at 0.5, 0.1 and -0.4
    // along the axis add 1, 0 and -1, so the lean is 0 and the missile levels out.
    int32_t lean = 0;
    for (const Math::KyVector2& rider : riders)
    {
        const float p = (rider.x - middle.x) * axis.x + (rider.y - middle.y) * axis.y;
        if (std::fabs(p) >= std::fabs(standDistance))
            lean += p >= 0.0f ? 1 : -1;
    }
    return lean;
}

float Surf::SteerTarget(int32_t lean, float steerUpDegrees, float steerDownDegrees)
{
    // Only the sign of the lean matters: three riders ahead ask for the same angle as one. A down
    // angle of 30 gives about 0.524 radians.
    if (lean > 0)
        return steerDownDegrees * kSurfPi / 180.0f;
    if (lean < 0)
        return -steerUpDegrees * kSurfPi / 180.0f;
    return 0.0f;
}

float Surf::SteerRate(float angle, float target, bool facingLeft, float steerSpeedDegrees, float dt)
{
    // The absolute value is taken because the speed is a limit; the direction comes from the
    // target. The default 180 goes in as about 3.14 radians a second.
    return KyStateMachineUtils::TurnRate(angle, facingLeft ? -target : target, dt,
                                         std::fabs(steerSpeedDegrees) * kSurfPi / 180.0f, kSteerDeadZone);
}

float Surf::RollAirSpeed(const KyRandomRange& range, uint32_t seed)
{
    const float low = range.m_base;
    const float high = range.m_base + range.m_spread;
    if (high == low)
        return low;
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(seed);
    // The mask and the divisor bring the draw into 0 to 1, both ends included: base 3 and spread 2
    // with u at 0.5 give 4. The generator is local and seeded by the argument alone, so other
    // draws in the game can't change the result.
    const float u = float(random.Draw() & 0x7FFFFFFFu) / 2147483647.0f;
    return low + u * (high - low);
}

void Surf::Steer(const std::vector<KyEntityHandle>& riders)
{
    const KyEntity* entity = SurfEntity(m_owner);
    if (entity == nullptr)
        return;
    std::vector<Math::KyVector2> points;
    // Riders whose entity is gone are left out. If none remains, the last steer target stands.
    for (const KyEntityHandle& rider : riders)
        if (const KyEntity* standing = SurfEntity(rider))
            points.emplace_back(standing->GetPosition().x, standing->GetPosition().y);
    if (points.empty())
        return;
    const float r = entity->GetRotation() * kSurfPi / 180.0f;
    // The axis points the way the missile flies. Facing left at rotation 0 it is (-1, 0), so a
    // rider at x 4 on a missile at x 5 projects to +1, ahead of the middle.
    const float sign = IsFacingLeft() ? -1.0f : 1.0f;
    const int32_t lean = Lean(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y),
                              Math::KyVector2(sign * std::cos(r), sign * std::sin(r)), points, m_standDistance);
    m_steerTarget = SteerTarget(lean, m_steerUpAngle, m_steerDownAngle);
}

void Surf::Explode()
{
    if (KyHealthUtils::IsAlive(m_owner))
    {
        KyDamageMessage::tApplyDamageInfo info;
        info.victim = m_owner;
        info.attackName = KyHash(kDamageType);
        info.damage = kExplodeDamage;
        KyDamageMessage::ApplyDamage(info);
        // A peer without authority over the missile also tells the one that has it.
        if (!KyStateMachineUtils::OwnerHasLocalAuthority(*this))
            KyGameEntityUtils::SendRemoteDamage(info);
    }
    // The blow above may already have brought the death message and changed the state. Entering
    // "death" again would restart it and throw a second blast.
    if (!m_states->IsTopState("death"))
        m_states->ChangeState("death", 0.0f, true);
}

int32_t Surf::HandlePostTick(float dt, bool paused)
{
    KyEntity* entity = SurfEntity(m_owner);
    if (paused || entity == nullptr)
        return kMsgResultNotHandled;
    if (auto* top = TopStateAs<StateBase>())
        top->PostTick(dt);
    // Destroyed last, because the state that just ran works through a reference to this component.
    // A paused tick returns earlier, so a pending removal waits for the pause to end.
    if (m_removeNow)
        entity->Destroy();
    return kMsgResultHandled;
}

int32_t Surf::HandleEnemyQuestion(KyEntityMessage& message)
{
    // HandleMessage lets four ids in here, so after the three tests the name question is what
    // remains. A further id needs its own branch, or it would be answered with the name.
    const uint32_t id = message.GetId();
    message.SetFlag(KyEntityMessage::kFlagHandled);
    if (id == kSurfGetSpawnMethod)
    {
        message.SetArgument(m_spawnMethodId);
        message.SetResult(m_spawnMethod);
        return kMsgResultHandled;
    }
    if (id == kSurfGetSlotsTaken)
    {
        // The director counts slots as numbers with a fraction.
        message.SetArgument(float(m_slotsTaken));
        return kMsgResultHandled;
    }
    // The return code itself is the answer: handled means yes, 0 means no.
    if (id == kSurfObjectiveRelated)
        return m_objectiveRelated ? kMsgResultHandled : 0;
    message.SetArgument<const char*>(kEnemyName);
    return kMsgResultHandled;
}

int32_t Surf::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kSurfPostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == kSurfInformDeath)
    {
        if (!m_states->IsTopState("death"))
            m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    }
    if (id == kSurfLevelEnd)
    {
        if (KyEntity* entity = SurfEntity(m_owner))
            entity->Destroy();
        return kMsgResultHandled;
    }
    if (id == kSurfSetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
        {
            m_objectiveRelated = info->objectiveRelated;
            // A negative value keeps the slots as they were; any other loses its fraction, so 2.7
            // becomes 2.
            if (info->definitionValue1 >= 0.0f)
                m_slotsTaken = int32_t(info->definitionValue1);
            // A record without a distance would send the missile off at once.
            if (info->despawnDistance > 0.0f)
                m_despawnDistance = info->despawnDistance;
            m_spawnMethod = info->spawnMethod;
            m_spawnMethodId = KyHash::Compute(m_spawnMethod.CStr());
            m_spawnName = info->enemyDefinitionName;
            m_airSpeed = RollAirSpeed(m_airSpeedRange, info->spawnSeed);
        }
        return kMsgResultHandled;
    }
    if (id == kSurfGetSpawnMethod || id == kSurfGetSlotsTaken || id == kSurfObjectiveRelated || id == kSurfGetEnemyName)
        return HandleEnemyQuestion(message);
    return KyComponentBase::HandleMessage(message);
}

KY_DEFINE_HANDLED_MESSAGES(Surf, kSurfPostTick, kSurfInformDeath, kSurfLevelEnd, kSurfSetSpawnInfo, kSurfGetSpawnMethod,
                           kSurfGetSlotsTaken, kSurfObjectiveRelated, kSurfGetEnemyName)
