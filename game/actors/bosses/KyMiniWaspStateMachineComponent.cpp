/*
 * Drives a small flying enemy through a stack of named states, largely on orders that arrive as
 * messages. The slot message fixes a hover point above the ground, and the state message picks a
 * state and, for an attack, works out how far the dive or return has come. The flying states then
 * place the entity from those shared values, so the slot and the fractions must be set before a
 * state that reads them is entered. Death hands the body to gravity and ends in a thrown grenade,
 * either on landing or when a bomb fuse runs out. The post-tick message runs the top state's late
 * work first and a pending destroy after it.
 */
#include "game/actors/bosses/KyMiniWaspStateMachineComponent.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include <box2d/b2_body.h>
#include <tinyxml2.h>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyMinionMessage.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyMiniWaspStateMachineComponent, KyComponentBase::GetStaticType())

// The mini wasp's states; each reaches its machine through m_owner.
class KyMiniWaspStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyMiniWaspStateMachineComponent& owner) : m_owner(owner) {}
    // Called from HandleMessage on the top state alone. The empty default lets states that only
    // place the wasp leave it out.
    virtual void PostTick(float dt) { (void)dt; }

protected:
    // A plain reference, so a state must not be used after its component is gone.
    KyMiniWaspStateMachineComponent& m_owner;
};

namespace KyMiniWaspLocal
{
using Wasp = KyMiniWaspStateMachineComponent;
using WaspState = KyMiniWaspStateMachineComponent::StateBase;

// Message ids are hashes of names, so a changed string no longer matches the other side.
// HandleMessage receives the first five; the last two are queries that this component sends to its
// own entity.
constexpr uint32_t kWaspPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kWaspInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kWaspCarrying = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t kWaspSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t kWaspInformSpawner = KyHash::Compute("InformSpawner");
constexpr uint32_t kWaspBombDelay = KyHash::Compute("GetDeathBombDelay");
constexpr uint32_t kWaspUseBomb = KyHash::Compute("QueryUseBombExplosionOnDeath");

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The point at the slot's x, the fraction of its height above the ground.
Math::KyVector2 AboveGround(const Wasp& wasp, float fraction)
{
    // Heights are subtracted because y grows downward. With the ground at 500 and a slot height of
    // 200, fraction 0 gives y 500, 0.5 gives 400 and 1 gives 300, which is the slot itself.
    return Math::KyVector2(wasp.GetSlotPosition().x, wasp.GetGroundHeight() - fraction * wasp.GetSlotHeight());
}

// A pass-through state: entering it asks at once for the move to the slot.
class StateSpawn final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override { KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "gointoposition"); }
};

// Flies in a straight line from where the wasp was on entry to its slot, at the progress the
// controller reports rather than by a speed of its own.
class StateGoIntoPosition final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        m_start = KyStateMachineUtils::GetOwnerPosition(m_owner.GetEntityHandle());
        // Clears progress left from an earlier flight. SetState therefore writes the new progress
        // after the change of state, or this line would wipe it.
        m_owner.m_moveProgress = 0.0f;
        m_owner.Play("idle");
    }
    void Tick(float) override
    {
        // The slot is read afresh on each tick, so a slot that moves bends the path. From x 100 to
        // a slot at 200, progress 0.25 gives 125; progress beyond 1 stays at the slot.
        const float p = Clamp01(m_owner.m_moveProgress);
        const Math::KyVector2& slot = m_owner.GetSlotPosition();
        m_owner.PlaceAt(Math::KyVector2(m_start.x + (slot.x - m_start.x) * p, m_start.y + (slot.y - m_start.y) * p));
    }

private:
    Math::KyVector2 m_start;
};

// The states that hold the wasp at its slot, with their animation.
class StateAtSlot final : public WaspState
{
public:
    StateAtSlot(Wasp& owner, const char* label, bool still) : WaspState(owner), m_label(label), m_still(still) {}
    void OnEnter(const char*) override
    {
        m_owner.Play(m_label);
        // Only a state built with m_still set touches the body. Without gravity and speed cleared,
        // physics would pull against the hover that the placement keeps up.
        if (KyComponentCollision* collision = m_still ? m_owner.GetCollision() : nullptr)
        {
            collision->m_gravityEnabled = false;
            collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        }
        m_owner.PlaceAt(m_owner.GetSlotPosition());
    }
    // Placed again on each tick, so a new slot takes effect without entering the state again.
    void Tick(float) override { m_owner.PlaceAt(m_owner.GetSlotPosition()); }

private:
    const char* m_label;
    bool m_still;
};

// Follows m_diveFraction down from the slot to the ground with the blade out. The fraction comes
// from SetState, so between two state messages the wasp holds its height.
class StateDiveAttack final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        // The idle weapon shape is off for the length of the dive, while the sweep attack does the
        // hitting; OnExit has to undo both.
        m_owner.SetWeaponShapeActive(false);
        m_owner.PlaceAt(AboveGround(m_owner, m_owner.m_diveFraction));
    }
    void Tick(float) override { m_owner.PlaceAt(AboveGround(m_owner, m_owner.m_diveFraction)); }
    void PostTick(float) override
    {
        const Math::KyVector2 at = KyStateMachineUtils::GetOwnerPosition(m_owner.GetEntityHandle());
        // Both end points are the wasp's current position, so each request covers one spot, and
        // the dive is covered by asking again on every PostTick.
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner.GetEntityHandle(), "miniwasp_blade_melee", at, at, 0.0f,
                                                 false, 0.5f);
    }
    void OnExit(const char*) override
    {
        KyArmoryMessage::EndMeleeSweepAttack(m_owner.GetEntityHandle(), m_owner.GetEntityHandle());
        m_owner.SetWeaponShapeActive(true);
    }
};

class StateImpact final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        // Armed on entry and cleared by the first PostTick, so the effect appears once per entry.
        // Repeated impact messages do not re-arm it, because ChangeNow skips a state that is
        // already on top.
        m_effectPending = true;
        m_owner.Play("impact");
        m_owner.PlaceAt(AboveGround(m_owner, 0.0f));
    }
    void Tick(float) override { m_owner.PlaceAt(AboveGround(m_owner, 0.0f)); }
    void PostTick(float) override
    {
        if (!m_effectPending)
            return;
        m_effectPending = false;
        if (!m_owner.GetSettings().impactEffect.IsEmpty())
            KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), m_owner.GetSettings().impactEffect,
                                               "KyMiniWaspStateMachineComponent::StateImpact::PostTick");
    }

private:
    bool m_effectPending = false;
};

// The dive in reverse: m_returnFraction runs from 0 at the ground to 1 at the slot.
class StateReturn final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        m_owner.Play("idle");
        m_owner.PlaceAt(AboveGround(m_owner, m_owner.m_returnFraction));
    }
    void Tick(float) override { m_owner.PlaceAt(AboveGround(m_owner, m_owner.m_returnFraction)); }
};

class StateRetreat final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override { m_owner.Play("idle"); }
    void Tick(float dt) override
    {
        // Climbs from the current height, or from the ground if the wasp is below it. From y 300
        // at a speed of 600, a tick of 1/60 s leads to 290. This is the one flying state that
        // builds on its last position.
        const float y = std::fmin(KyStateMachineUtils::GetOwnerPosition(m_owner.GetEntityHandle()).y,
                                  m_owner.GetGroundHeight()) -
                        dt * m_owner.GetSettings().flyOutOfViewSpeed;
        m_owner.PlaceAt(Math::KyVector2(m_owner.GetSlotPosition().x, y));
        KyBounds2D view;
        // Destroyed only once it is above the top edge of a valid camera view; without such a view
        // it goes on climbing.
        if (KyGameEntityUtils::GetActiveCameraView(view) && view.m_valid && y < view.m_top)
            m_owner.RequestDestroy();
    }
};

// Falls under gravity, explodes on touching the ground, then waits for the animation to end before
// asking to be destroyed. PostTick sets m_exploded and Tick acts on it.
class StateDeath final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        m_owner.Play("die");
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->m_gravityEnabled = true;
            const b2Body* body = collision->GetInterface().GetBody();
            // The push grows with the body's mass, so a heavier body of the same shape turns about
            // as fast; a mass of 1 is used when there is no body.
            collision->ApplyAngularImpulse(-0.1f * (body != nullptr ? body->GetMass() : 1.0f));
        }
        m_exploded = false;
    }
    void Tick(float) override
    {
        if (m_exploded)
        {
            KyMovieClipRef guy;
            // No clip, a stopped clip or one on its last frame all count as finished, so a wasp
            // without an animation is not kept waiting.
            if (!KyGameEntityUtils::GetEntityMovieClip(guy, m_owner.GetEntityHandle()) || !guy.IsPlaying() ||
                guy.GetCurrentFrame() >= guy.GetTotalFrames())
            {
                if (guy.IsValid())
                    guy.Stop();
                m_owner.RequestDestroy();
            }
        }
        // Slows the slide by 1/32 of the speed per tick, but by at least 0.0625, so that it comes
        // to rest instead of fading for ever. At speed 8 the step is 0.25; at speed 1 the minimum
        // applies.
        if (KyComponentCollision* collision = m_owner.GetCollision(); collision != nullptr && collision->IsOnGround())
            collision->ApproachMoveSpeed(0.0f, std::fmax(0.0625f, std::fabs(collision->GetMoveSpeed()) * 0.03125f));
    }
    void PostTick(float) override
    {
        const KyComponentCollision* collision = m_owner.GetCollision();
        if (m_exploded || collision == nullptr || !collision->IsOnGround())
            return;
        // Asked again on landing, since OnDeath got its answer earlier. If a bomb is now in use,
        // its fuse replaces the immediate explosion.
        if (m_owner.UsesDeathBomb())
        {
            m_owner.StartBombExplode(m_owner.RollDeathBombDelay());
            return;
        }
        m_owner.ThrowExplosion(m_owner.GetSettings().deathGrenade, m_owner.GetKiller());
        m_exploded = true;
    }

private:
    bool m_exploded = false;
};

// Burns a fuse, throws the bomb grenade once, and asks for the destroy on the PostTick after that.
class StateBombExplode final : public WaspState
{
public:
    using WaspState::WaspState;
    void OnEnter(const char*) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->m_gravityEnabled = true;
        // StartBombExplode must store the delay before this state is entered. The floor matters
        // because a fuse that starts at zero or less would take the destroy branch with no
        // explosion.
        m_fuse = std::fmax(m_owner.m_bombDelay, Wasp::kMinBombFuse);
    }
    void PostTick(float dt) override
    {
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->ApproachMoveSpeed(0.0f, 0.1f);
        // A spent fuse means the grenade has been thrown. A fuse of 0.05 with ticks of 0.02 goes
        // to 0.03, then 0.01, explodes on the third PostTick and reaches this branch on the
        // fourth.
        if (m_fuse <= 0.0f)
        {
            m_owner.RequestDestroy();
            return;
        }
        m_fuse -= dt;
        if (m_fuse <= 0.0f)
        {
            m_fuse = -1.0f;
            m_owner.ThrowExplosion(m_owner.GetSettings().bombGrenade, m_owner.GetKiller());
            m_owner.Play("die");
        }
    }

private:
    float m_fuse = -1.0f;
};
}  // namespace KyMiniWaspLocal

// --- life ----------------------------------------------------------------------------------

KyMiniWaspStateMachineComponent::KyMiniWaspStateMachineComponent() = default;

KyMiniWaspStateMachineComponent::~KyMiniWaspStateMachineComponent() = default;

KyComponentBase* KyMiniWaspStateMachineComponent::Create() { return CreateBody<KyMiniWaspStateMachineComponent>(); }

KyComponentBase* KyMiniWaspStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyMiniWaspStateMachineComponent>(source);
}

// A null element is accepted and leaves the settings as they are; a failed base read with a real
// element returns false before any setting is touched.
bool KyMiniWaspStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    KyStateMachineUtils::ReadXmlName(element, "explodedeathgrenade", s.deathGrenade);
    KyStateMachineUtils::ReadXmlName(element, "explodebombgrenade", s.bombGrenade);
    KyStateMachineUtils::ReadXmlName(element, "impacteffect", s.impactEffect);
    // The frame entries are turned into seconds on every read: a missing one
    // counts the current time in frames.
    float prepareFrames = s.prepareAttackTime * 30.0f;
    // With 0.5 s stored, the value offered as the fallback is 15 frames.
    KyStateMachineUtils::ReadXmlFloat(element, "prepattackframes", prepareFrames);
    s.prepareAttackTime = FramesToSeconds(prepareFrames);
    float impactFrames = s.impactAttackTime * 30.0f;
    KyStateMachineUtils::ReadXmlFloat(element, "impactattackframes", impactFrames);
    s.impactAttackTime = FramesToSeconds(impactFrames);
    KyStateMachineUtils::ReadXmlFloat(element, "diveattackspeed", s.diveAttackSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "flyoutofviewspeed", s.flyOutOfViewSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "returnfromattackspeed", s.returnFromAttackSpeed);
    KyStateMachineUtils::ReadXmlBool(element, "creditexplodespawner", s.creditExplodeSpawner);
    return true;
}

void KyMiniWaspStateMachineComponent::PostInitialize()
{
    using namespace KyMiniWaspLocal;
    KyComponentBase::PostInitialize();
    KyMovieClipRef clip;
    // The warning clip, where there is one, is set to frame 1 and hidden from the start.
    if (KyGameEntityUtils::GetEntityMovieClip(clip, m_owner))
        if (KyMovieClipRef warning = clip.GetChild("warning"); warning.IsValid())
        {
            warning.GotoFrame(1, false);
            warning.SetVisible(false);
        }
    SubscribePostTick(true);
    // Keeps a second call from registering the states twice, while the restart in "spawn" below
    // happens on every call. These names are the ones that SetState, GetAttackPhase and
    // StartBombExplode pass as strings, so a rename has to reach all of them.
    if (m_states->FindState("spawn") == nullptr)
    {
        m_states->AddState("spawn", new KyMiniWaspLocal::StateSpawn(*this));
        m_states->AddState("gointoposition", new KyMiniWaspLocal::StateGoIntoPosition(*this));
        // Hovering and preparing share one class; only the hover switches gravity off.
        m_states->AddState("flyidle", new KyMiniWaspLocal::StateAtSlot(*this, "idle", true));
        m_states->AddState("prepareattack", new KyMiniWaspLocal::StateAtSlot(*this, "prepare", false));
        m_states->AddState("diveattack", new KyMiniWaspLocal::StateDiveAttack(*this));
        m_states->AddState("impact", new KyMiniWaspLocal::StateImpact(*this));
        m_states->AddState("returnbacktoposition", new KyMiniWaspLocal::StateReturn(*this));
        m_states->AddState("retreat", new KyMiniWaspLocal::StateRetreat(*this));
        m_states->AddState("death", new KyMiniWaspLocal::StateDeath(*this));
        m_states->AddState("bombexplode", new KyMiniWaspLocal::StateBombExplode(*this));
    }
    m_states->ChangeState("spawn", 0.0f, true);
    KyStatModifier deflect;
    deflect.stat = KyHash::Compute("deltadeflectchance");
    deflect.SetFloat(-400.0f);
    KyStatModifierMessage::AddNotTracked(m_owner, &deflect);
}

void KyMiniWaspStateMachineComponent::RemoveEntity()
{
    // Unsubscribed before the base class removes the entity, so the subscription made in
    // PostInitialize does not outlast it.
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

int32_t KyMiniWaspStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace KyMiniWaspLocal;
    const uint32_t id = message.GetId();
    if (id == kWaspPostTick)
    {
        KyEntity* entity = GetEntity();
        // A message whose result is already true is declined, and neither the state nor a pending
        // destroy runs for it.
        if (message.GetResult<bool>() || entity == nullptr)
            return kMsgResultNotHandled;
        if (auto* top = TopStateAs<StateBase>())
            top->PostTick(message.GetArgument<float>());
        // Comes after the state's PostTick, so the entity is not destroyed while that state is
        // still running. A request raised during Tick also waits until here.
        if (m_destroyRequest)
            entity->Destroy();
        return kMsgResultHandled;
    }
    if (id == KyMinionMessage::kMsgSetState)
    {
        // A message with no payload changes nothing but still counts as handled; the slot and
        // spawn messages follow the same rule.
        if (const auto* info = message.GetPointerArgument<KyMinionMessage::tMinionStateInfo>())
            SetState(info->state, info->progress, info->attackTime);
        return kMsgResultHandled;
    }
    if (id == KyMinionMessage::kMsgSetSlot)
    {
        if (const auto* slot = message.GetPointerArgument<KyMinionMessage::tMinionSlotInfo>())
            SetSlot(slot->x, slot->y);
        return kMsgResultHandled;
    }
    if (id == kWaspInformDeath)
    {
        OnDeath(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    if (id == kWaspCarrying)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == kWaspSpawnInfo)
    {
        // Kept for RollDeathBombDelay, which draws the bomb delay from it.
        if (const auto* info = message.GetPointerArgument<KyEnemySpawnData>())
            m_spawnSeed = info->spawnSeed;
        return kMsgResultHandled;
    }
    if (id == kWaspInformSpawner)
    {
        // Kept for ThrowExplosion, which may credit the blast to the spawner.
        m_spawner = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the same seven ids that HandleMessage tests; a new branch there belongs here as well.
KY_DEFINE_HANDLED_MESSAGES(KyMiniWaspStateMachineComponent, KyMiniWaspLocal::kWaspPostTick, KyMinionMessage::kMsgSetState,
                           KyMinionMessage::kMsgSetSlot, KyMiniWaspLocal::kWaspInformDeath, KyMiniWaspLocal::kWaspCarrying,
                           KyMiniWaspLocal::kWaspSpawnInfo, KyMiniWaspLocal::kWaspInformSpawner)

// --- the controller's messages -------------------------------------------------------------

void KyMiniWaspStateMachineComponent::SetSlot(float x, float height)
{
    // A slot that is not finite is dropped whole and the previous one stays in force, so no bad
    // number reaches a placement.
    if (!std::isfinite(x) || !std::isfinite(height))
        return;
    // Wrapped before the ray is cast, so that the ground is measured at the x where the wasp will
    // really hover.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
        x = KyMathUtils::WrapRange(x, range);
    float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (ground == KyGameCollisionUtil::kNoHeight)
        ground = 0.0f;
    // With the ground at 500 and a height of 200 the slot lies at y 300. Ground and height are
    // stored as well, because the dive, impact and return are measured from them.
    m_slotPosition = Math::KyVector2(x, ground - height);
    m_slotHeight = height;
    m_groundHeight = ground;
    m_slotChanged = true;
}

// Seconds needed to cover the height, rounded up to whole 1/60 s steps. A height of 100 at speed
// 700 takes 8.57 steps, so 9, or 0.15 s. A zero, negative or NaN speed or height gives 0, which
// also avoids the division.
float KyMiniWaspStateMachineComponent::TravelTime(float height, float speed)
{
    if (!(speed > 0.0f) || !(height > 0.0f))
        return 0.0f;
    return std::ceil(60.0f * height / speed) / 60.0f;
}

// Turns the time since the attack began into a state and a height by taking off the prepare, dive,
// impact and return times in turn. With 0.5, 0.5, 0.25 and 1 s, an elapsed 0.75 s is a dive at
// fraction 0.5, 1.5 s is a return at 0.25, and from 2.25 s on it is the hover. It keeps nothing
// between calls, so a late message still lands in the right phase.
KyMiniWaspStateMachineComponent::AttackPhase KyMiniWaspStateMachineComponent::GetAttackPhase(float elapsed,
                                                                                              float slotHeight) const
{
    const float prepare = std::fmax(m_settings.prepareAttackTime, 0.0f);
    const float dive = TravelTime(slotHeight, m_settings.diveAttackSpeed);
    const float impact = std::fmax(m_settings.impactAttackTime, 0.0f);
    const float back = TravelTime(slotHeight, m_settings.returnFromAttackSpeed);
    AttackPhase phase;
    // While preparation lasts, the phase is returned as it was built, with its default members.
    if (prepare > elapsed)
        return phase;
    float l = elapsed - prepare;
    // A phase of zero length fails this strict test and is skipped, so the division below never
    // has a zero divisor. The return phase relies on the same rule.
    if (dive > l)
    {
        phase.state = "diveattack";
        phase.heightFraction = 1.0f - KyMiniWaspLocal::Clamp01(l / dive);
        return phase;
    }
    if (impact > l - dive)
    {
        phase.state = "impact";
        phase.heightFraction = 0.0f;
        return phase;
    }
    const float m = l - dive - impact;
    if (back > m)
    {
        phase.state = "returnbacktoposition";
        phase.heightFraction = KyMiniWaspLocal::Clamp01(m / back);
        return phase;
    }
    phase.state = "flyidle";
    return phase;
}

// Maps the controller's state number to a named state; unknown numbers are ignored. Repeating a
// number does not restart its state, but progress is still taken over.
void KyMiniWaspStateMachineComponent::SetState(int32_t state, float progress, float attackTime)
{
    switch (state)
    {
    case 0:
        ChangeNow("gointoposition");
        // Has to follow the change, because entering the state sets the progress to zero.
        m_moveProgress = progress;
        break;
    case 1:
    case 3:
        ChangeNow("flyidle");
        break;
    case 2:
    {
        // Progress is a share of the whole attack: 0.5 of an attack time of 3 s means 1.5 s
        // elapsed.
        const AttackPhase phase = GetAttackPhase(progress * attackTime, m_slotHeight);
        // The fraction is stored before the change of state, because OnEnter already places the
        // wasp with it; an old value would show it at the wrong height.
        if (std::strcmp(phase.state, "diveattack") == 0)
            m_diveFraction = phase.heightFraction;
        else if (std::strcmp(phase.state, "returnbacktoposition") == 0)
            m_returnFraction = phase.heightFraction;
        ChangeNow(phase.state);
        break;
    }
    case 4:
        ChangeNow("retreat");
        break;
    default:
        break;
    }
}

void KyMiniWaspStateMachineComponent::OnDeath(const KyEntityHandle& killer)
{
    // The first killer stays on record if several death messages arrive.
    if (m_killer.IsNull())
        m_killer = killer;
    if (UsesDeathBomb())
        StartBombExplode(RollDeathBombDelay());
    else
        ChangeNow("death");
}

// --- for the states ------------------------------------------------------------------------

void KyMiniWaspStateMachineComponent::ChangeNow(const char* name)
{
    // Leaves a state that is already on top alone. Entering it again would reset things such as
    // the starting point of the flight in or the pending impact effect.
    if (!m_states->IsTopState(name))
        m_states->ChangeState(name, 0.0f, true);
}

void KyMiniWaspStateMachineComponent::PlaceAt(const Math::KyVector2& point)
{
    // The flag tells Teleport that the slot has changed since the last placement. It is cleared
    // below, so one placement per new slot carries it.
    if (KyEntity* entity = GetEntity())
        entity->Teleport(point, m_slotChanged);
    m_slotChanged = false;
}

void KyMiniWaspStateMachineComponent::Play(const char* label) const
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, true);
}

void KyMiniWaspStateMachineComponent::SetWeaponShapeActive(bool active)
{
    KyEntityMessage message(KyHash::Compute("Collision.ActivateFixtureForVolume"));
    message.SetArgument(KyStringFixed<64>("idleWeapShape"));
    // The shape's name travels as the argument, while the on or off value travels in the result
    // field.
    message.SetResult(active);
    SendMsgToEntity(message);
}

void KyMiniWaspStateMachineComponent::StartBombExplode(float delay)
{
    // A fuse that is already burning is neither restarted nor given a new delay.
    if (m_states->IsTopState("bombexplode"))
        return;
    m_bombDelay = delay;
    ChangeNow("bombexplode");
}

bool KyMiniWaspStateMachineComponent::UsesDeathBomb()
{
    KyEntityMessage query(KyMiniWaspLocal::kWaspUseBomb);
    // The answer is whether anything on the entity handles the query; the message's own result is
    // not read.
    return SendMsgToEntity(query) == kMsgResultHandled;
}

float KyMiniWaspStateMachineComponent::RollDeathBombDelay()
{
    // Whoever answers the query writes the two ends of the range into this array while the message
    // is being sent. With no answer both stay 0, and the bomb state then raises the delay to its
    // minimum.
    float range[2] = {0.0f, 0.0f};
    KyEntityMessage query(KyMiniWaspLocal::kWaspBombDelay);
    query.SetArgument<float*>(range);
    SendMsgToEntity(query);
    if (range[0] == range[1])
        return range[0];
    // The same on every machine: drawn from the spawn's seed.
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(m_spawnSeed);
    // Masking the top bit leaves 31 bits, which the division maps to 0 through 1, both ends
    // included. For a range of 1 to 3, u 0.25 gives 1.5. A fresh generator is seeded on each call,
    // so asking twice gives the same delay.
    const float u = float(double(generator.NextUInt32() & 2147483647u) / 2147483647.0);
    return range[0] + (range[1] - range[0]) * u;
}

void KyMiniWaspStateMachineComponent::ThrowExplosion(const KyStringFixed<64>& grenade, const KyEntityHandle& target)
{
    KyEntity* entity = GetEntity();
    // Thrown where the wasp is decided; the grenade reaches the other machines itself.
    if (grenade.IsEmpty() || entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    // The spawner is credited only if the setting asks for it and its handle still leads to an
    // entity; otherwise the wasp itself counts as the attacker.
    const KyEntityHandle attacker =
        m_settings.creditExplodeSpawner && m_spawner.IsValid() && m_spawner.Get() != nullptr ? m_spawner : m_owner;
    (void)target;
    KyProjectileUtil::ThrowGrenade(KyHash::Compute(grenade.CStr()), 0, m_owner, attacker, nullptr,
                                   Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), 0.0f, false,
                                   true);
}
