/*
 * Drives a walking character through a stack of named states that set its speed, facing and
 * animation. PostInitialize registers the states and enters spawn, which passes straight on to
 * run. Each Tick stores dt before updating the stack, because the states move the body through
 * Move and ApproachSpeed, which read that dt and the acceleration the last entered state set.
 * Messages reach the same helpers from outside: they steer the top state, force death or start the
 * hurt flash. Removal after death takes two steps, a flag raised by the death state and the
 * destruction on a later PostTick message.
 */
#include "game/actors/KyDefendCharacterStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"

KY_DEFINE_TYPE_RECORD(KyDefendCharacterStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace DefendMsg
{
// Ids are hashes of the message names taken at compile time, so a name must match the sender's
// spelling exactly or its branch in HandleMessage is never reached.
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t LevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t Spawn = KyHash::Compute("EnemyControlSpawn");
constexpr uint32_t RequestMove = KyHash::Compute("RequestDefendCharacterMove");
}  // namespace DefendMsg

using Defend = KyDefendCharacterStateMachineComponent;

// Does nothing without an entity or a graphic component, so states may call it unconditionally.
void DefendPlay(const Defend& component, const char* label)
{
    const KyEntity* entity = component.GetEntity();
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, false);
}
}  // namespace

// Common base of the states. HandleMessage casts the stack's top state to this type without a
// check, so whatever is added to the stack must derive from it.
class KyDefendCharacterStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(Defend& component) : m_component(component) {}
    // Ignores the order by default; spawn and death keep this version, so a control message cannot
    // make a dying character walk.
    virtual void OnControlMove(int32_t direction) { (void)direction; }

protected:
    Defend& m_component;
};

namespace
{
// A pass-through state: it asks for run from within its own OnEnter and plays no animation of its
// own.
class DefendStateSpawn final : public Defend::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_component.SetAcceleration(m_component.GetRunAccel());
        m_component.Change("run");
    }
};

// Slows the body to a stop and waits. A left or right order leads through Move to run; another
// value ends in Change("idle"), which does nothing here.
class DefendStateIdle final : public Defend::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_component.SetAcceleration(m_component.GetIdleAccel());
        DefendPlay(m_component, "idle");
    }
    void Tick(float) override { m_component.ApproachSpeed(0.0f); }
    void OnControlMove(int32_t direction) override { m_component.Move(direction); }
};

// Keeps walking without further orders, since Tick repeats Move in the direction the entity faces.
// An order other than 1 or 2 makes Move change to idle, which ends the walk.
class DefendStateRun final : public Defend::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_component.SetAcceleration(m_component.GetRunAccel());
        DefendPlay(m_component, "run");
    }
    void Tick(float) override
    {
        KyEntity* entity = m_component.GetEntity();
        if (entity == nullptr)
            return;
        // The sign of the x scale is the facing; a scale of zero counts as right.
        const bool facingRight = entity->GetScale().x >= 0.0f;
        if (const KyComponentCollision* collision = m_component.GetCollision())
        {
            const Math::KyVector2 velocity = collision->GetLinearVelocity();
            // When the body travels against its facing, the facing gives way to the velocity. With
            // scale 1 and velocity.x -20 the entity is turned left, and the walk then carries on
            // to the left instead of fighting the motion.
            if (velocity.LengthSquared() > 0.0f && ((facingRight && velocity.x < 0.0f) || (!facingRight && velocity.x > 0.0f)))
                KyGameEntityUtils::SetEntityFacing(m_component.GetEntityHandle(), 1, velocity.x < 0.0f);
        }
        // Reads the scale again instead of reusing facingRight, because the block above may just
        // have turned the entity.
        m_component.Move(entity->GetScale().x >= 0.0f ? 2 : 1);
    }
    void OnControlMove(int32_t direction) override { m_component.Move(direction); }
};

// Lets the body drop and come to rest, then flags it for removal once its animation has stopped.
class DefendStateDeath final : public Defend::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        if (KyComponentCollision* collision = m_component.GetCollision())
        {
            // Gravity has been off since PostInitialize. The flag is set first so that
            // UpdateGravityScale works from the new value.
            collision->m_gravityEnabled = true;
            collision->UpdateGravityScale();
        }
        DefendPlay(m_component, "idle");
        m_component.SetAcceleration(m_component.GetIdleAccel());
    }
    void Tick(float) override
    {
        m_component.ApproachSpeed(0.0f);
        // Only raises a flag, because this runs inside the stack's update; HandleMessage destroys
        // the entity on PostTick, when that update is over.
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_component.GetEntityHandle()))
            m_component.SetRemovePending();
    }
};
}  // namespace

KyDefendCharacterStateMachineComponent::KyDefendCharacterStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

KyDefendCharacterStateMachineComponent::~KyDefendCharacterStateMachineComponent() = default;

KyComponentBase* KyDefendCharacterStateMachineComponent::Create()
{
    // A failed allocation gives null instead of throwing.
    return new (std::nothrow) KyDefendCharacterStateMachineComponent();
}

// Copies only the two accelerations that ReadXml can set. Timers, flags and states are not taken
// over; a copy builds its own states in PostInitialize, bound to itself.
KyComponentBase* KyDefendCharacterStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const Defend*>(source);
        auto* to = static_cast<Defend*>(copy);
        to->m_idleAccel = from->m_idleAccel;
        to->m_runAccel = from->m_runAccel;
    }
    return copy;
}

// A null element counts as success, and a missing accel, idle or run child leaves that
// acceleration at its present value.
bool KyDefendCharacterStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* accel = element->FirstChildElement("accel"))
    {
        if (const tinyxml2::XMLElement* idle = accel->FirstChildElement("idle"))
            KySerialize::FromXML(idle, m_idleAccel);
        if (const tinyxml2::XMLElement* run = accel->FirstChildElement("run"))
            KySerialize::FromXML(run, m_runAccel);
    }
    return true;
}

KyComponentCollision* KyDefendCharacterStateMachineComponent::GetCollision() const
{
    const KyEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

const char* KyDefendCharacterStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

// Enters a state only when it is not already on top. Move calls this on every run tick, so without
// the comparison run would be entered again each time and its animation restarted.
void KyDefendCharacterStateMachineComponent::Change(const char* name)
{
    const char* top = m_states->GetTopStateName();
    if (top == nullptr || std::strcmp(top, name) != 0)
        m_states->ChangeState(name);
}

void KyDefendCharacterStateMachineComponent::ApproachSpeed(float target)
{
    if (KyComponentCollision* collision = GetCollision())
    {
        // The step is the largest speed change for this tick: an acceleration of 60 at a dt of
        // 1/60 gives 1.
        float step = m_acceleration * m_lastDt;
        // Turning round is quicker than speeding up. A speed of 4 with target -5 gives -20, below
        // -8, so a step of 1 becomes 1.5; a speed of 1 gives -5 and keeps the plain step.
        if (target != 0.0f && collision->GetMoveSpeed() * target < -8.0f)
            step *= 1.5f;
        collision->ApproachMoveSpeed(target, step);
    }
}

// Direction 1 is left, 2 is right and any other value means stop. Without movement stats the speed
// is 0, yet the facing and the state still change.
void KyDefendCharacterStateMachineComponent::Move(int32_t direction)
{
    const KyEntity* entity = GetEntity();
    const auto* stats = entity != nullptr ? entity->GetComponent<KyMovementStatsComponent>() : nullptr;
    const float speed = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kRun) : 0.0f;
    // Comes before Change, so the tick that switches states still uses the acceleration of the
    // state being left.
    ApproachSpeed(direction == 1 ? -speed : direction == 2 ? speed : 0.0f);
    if (direction == 1 || direction == 2)
        KyGameEntityUtils::SetEntityFacing(m_owner, 1, direction == 1);
    Change(direction == 1 || direction == 2 ? "run" : "idle");
}

void KyDefendCharacterStateMachineComponent::PostInitialize()
{
    // The flag keeps a second call from subscribing twice and tells RemoveEntity whether there is
    // anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, DefendMsg::LevelEnd);
        entities->SubscribeToMsg(m_owner, DefendMsg::PostTick);
        m_subscribed = true;
    }
    // The index ties each name to its class by hand. The same indices travel in snapshots, where
    // FromSnapshot expects run at 3, so reordering kStateNames means changing both places.
    m_states->AddState(kStateNames[0], new DefendStateSpawn(*this));
    m_states->AddState(kStateNames[1], new DefendStateIdle(*this));
    m_states->AddState(kStateNames[2], new DefendStateDeath(*this));
    m_states->AddState(kStateNames[3], new DefendStateRun(*this));
    // Must follow the AddState calls, as spawn asks for run while it is being entered.
    m_states->ChangeState(kStateNames[0], 0.0f, true);
    KyEntity* entity = GetEntity();
    if (KyComponentCollision* collision = GetCollision())
    {
        // The character walks without gravity until the death state turns it on.
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        // The entity needs no null check here, since GetCollision returns null when there is none.
        if (const auto* stats = entity->GetComponent<KyMovementStatsComponent>())
        {
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    if (entity != nullptr)
        entity->SetAutoSyncPosition(false);
}

void KyDefendCharacterStateMachineComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, DefendMsg::LevelEnd);
        entities->UnSubscribeToMsg(m_owner, DefendMsg::PostTick);
    }
    // Cleared so that a later PostInitialize can subscribe again.
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyDefendCharacterStateMachineComponent::Tick(float dt)
{
    // Stored before the update because ApproachSpeed takes its time step from here, not from the
    // dt passed to the states.
    m_lastDt = dt;
    m_states->Update(dt);
    const KyEntity* entity = GetEntity();
    const auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    if (KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr)
    {
        // Written even when the flash is 0, so the last trace of the tint is cleared. A fresh hit
        // of 0.7 adds 0.7, 0.56 and 0.14 to the three channels.
        KyColorTransform flash;
        flash.m_add[0] = m_hurtFlash;
        flash.m_add[1] = 0.8f * m_hurtFlash;
        flash.m_add[2] = 0.2f * m_hurtFlash;
        clip->SetColorTransform(flash);
    }
    // Fades by 3 per second after drawing, so the first tick shows the full flash; 0.7 is gone in
    // about 0.23 seconds, and the max stops it at zero.
    if (m_hurtFlash > 0.0f)
        m_hurtFlash = std::max(0.0f, m_hurtFlash - 3.0f * dt);
}

int32_t KyDefendCharacterStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == DefendMsg::ControlMove)
    {
        if (const auto* move = message.GetPointerArgument<KyControlCharacterMessage::tControlData>())
            if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
                top->OnControlMove(move->move);
    }
    else if (id == DefendMsg::InformHurt)
    {
        // Set, not added up: repeated hits restart the flash at the same strength, and it shows
        // even when the message carries no hit data.
        m_hurtFlash = 0.7f;
        const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        KyComponentCollision* collision = GetCollision();
        if (hit != nullptr && collision != nullptr && std::isfinite(hit->direction.x))
        {
            // The clamp bounds the push at both ends, and only the horizontal part is applied.
            // Damage 4 with direction.x 1 pushes by 6, while damage 50 counts as 10 and pushes by
            // 15.
            const float strength = std::clamp(hit->damage, 0.015625f, 10.0f);
            collision->AddPushVelocity(Math::KyVector2(strength * 1.5f * hit->direction.x, 0.0f), nullptr);
        }
    }
    else if (id == DefendMsg::InformDeath)
        m_states->ChangeState(kStateNames[2], 0.0f, true);
    else if (id == DefendMsg::LevelEnd)
    {
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
    }
    else if (id == DefendMsg::PostTick)
    {
        // Second step of the removal begun by the death state; on other ticks this message changes
        // nothing.
        if (KyEntity* entity = GetEntity(); entity != nullptr && m_removePending)
            entity->Destroy();
    }
    else if (id == DefendMsg::Spawn)
    {
        // The name comes from the message, so it is looked up first and an unknown one is ignored.
        const KyControlEnemyMessage::tSpawnData spawn = KyControlEnemyMessage::GetSpawnData(message);
        if (m_states->FindState(spawn.spawnName.CStr()) != nullptr)
            Change(spawn.spawnName.CStr());
    }
    else if (id == DefendMsg::RequestMove)
    {
        // Switches only between idle and run, leaving spawn and death alone. It carries no
        // direction; run goes on the way the entity faces.
        const char* top = m_states->GetTopStateName();
        const bool move = message.GetArgument<bool>();
        if (top != nullptr && move && std::strcmp(top, "idle") == 0)
            Change("run");
        else if (top != nullptr && !move && std::strcmp(top, "run") == 0)
            Change("idle");
    }
    else
        return KyComponentBase::HandleMessage(message);
    return kMsgResultHandled;
}

KY_DEFINE_HANDLED_MESSAGES(KyDefendCharacterStateMachineComponent, DefendMsg::ControlMove, DefendMsg::InformHurt,
                           DefendMsg::InformDeath, DefendMsg::LevelEnd, DefendMsg::PostTick, DefendMsg::Spawn,
                           DefendMsg::RequestMove)

bool KyDefendCharacterStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    const KyEntity* entity = GetEntity();
    if (GetSerial() == 0 || entity == nullptr)
        return false;
    // 255 stands for a top state that is missing or not in kStateNames.
    uint8_t state = 255;
    const char* top = m_states->GetTopStateName();
    for (uint8_t i = 0; i < 4 && top != nullptr; ++i)
        if (std::strcmp(top, kStateNames[i]) == 0)
            state = i;
    // Ten bytes in all: serial, state, x and y. Only the low 8 bits of the serial are sent, and
    // FromSnapshot starts at the state, so the serial byte must have been consumed before it is
    // called.
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(state);
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetPosition().x));
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetPosition().y));
    return true;
}

bool KyDefendCharacterStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t state = stream.ReadU8();
    // The sender's x may lie on the other side of the level's wrap.
    const float x = KyMathUtils::WrapRange(std::bit_cast<float>(stream.ReadU32()), KyLevelUtils::GetLevelRange());
    // The whole record is read before the first return, which keeps the stream in step for
    // whatever follows.
    const float y = std::bit_cast<float>(stream.ReadU32());
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return true;
    if (std::isfinite(x) && std::isfinite(y))
    {
        const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
        const Math::KyVector2 to(x, y);
        const float dx = to.x - at.x;
        const float dy = to.y - at.y;
        // A gap longer than 1 unit is jumped at once, a smaller one closed by a tenth per
        // snapshot: 3 units off snaps, 0.5 off moves by 0.05.
        if (dx * dx + dy * dy > 1.0f)
            entity->Teleport(to, false);
        else
            entity->Teleport(Math::KyVector2(at.x + 0.1f * dx, at.y + 0.1f * dy), false);
    }
    // Only index 3 shows as run; spawn, death and 255 all mirror as idle.
    Change(state == 3 ? "run" : "idle");
    return true;
}
