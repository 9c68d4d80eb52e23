/*
 * Carries out what the turret does in each state, on top of helpers in StateBase for its clip,
 * facing, gravity and messages. The shoot state fetches a target, turns to it and sends shots to
 * its own entity until its count is used up, then goes back to idle. The melee, recover, turn and
 * death states wait for the body clip to stop before they move on. States keep their own timers
 * and counters and read settings through m_owner.
 */
#include <new>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyEnemyUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyTurretStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyHealthUtils.h"

using Turret = KyTurretStateMachineComponent;

namespace
{
// Accepts null, so callers can pass OwnerEntity() straight in and test only the result.
const KyGraphicComponent* GraphicOf(const KyEntity* entity)
{
    return entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
}
}  // namespace

void Turret::BuildStates()
{
    m_states->AddState("spawn", new (std::nothrow) StateSpawn(*this));
    m_states->AddState("idle", new (std::nothrow) StateIdle(*this));
    m_states->AddState("death", new (std::nothrow) StateDeath(*this));
    m_states->AddState("shoot", new (std::nothrow) StateShoot(*this));
    m_states->AddState("meleeattack", new (std::nothrow) StateMeleeAttack(*this));
    m_states->AddState("frozen", new (std::nothrow) StateFrozen(*this));
    m_states->AddState("recover", new (std::nothrow) StateRecover(*this));
    m_states->AddState("turn", new (std::nothrow) StateTurn(*this));
    // Comes last because the stack finds states by name. These names are also used in the
    // component's message handling, and the AI compares the top one with "idle", so rename them
    // everywhere together.
    m_states->ChangeState("spawn", 0.0f, true);
}

// --- the state base ---------------------------------------------------------------------

KyEntity* Turret::StateBase::OwnerEntity() const
{
    const KyEntityHandle& owner = Owner();
    return owner.IsValid() ? owner.Get() : nullptr;
}

KyMovieClipRef Turret::StateBase::BodyClip() const
{
    const KyGraphicComponent* graphic = GraphicOf(OwnerEntity());
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    // A missing entity, graphic or clip gives an empty reference, which callers have to test
    // before use.
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

void Turret::StateBase::PlayAnimation(const char* label) const
{
    if (GraphicOf(OwnerEntity()) == nullptr)
        return;
    KyStateMachineUtils::PlayAnimation(Owner(), label, false);
    const KyMovieClipRef guy = BodyClip();
    if (guy.IsEmpty())
        return;
    // The eyes are looked for in one of two places: guy/guy/eyes if there is an inner "guy",
    // otherwise guy/head/eyes.
    const KyMovieClipRef inner = guy.GetChild("guy");
    KyMovieClipRef eyes = inner.IsValid() ? inner.GetChild("eyes") : guy.GetChild("head").GetChild("eyes");
    if (eyes.IsValid())
        eyes.GotoAndPlay(2);
}

bool Turret::StateBase::IsAnimationStopped() const
{
    const KyMovieClipRef guy = BodyClip();
    // No body clip counts as stopped, so a state that waits for its animation cannot hang on an
    // entity without one.
    return guy.IsEmpty() || !guy.IsPlaying();
}

void Turret::StateBase::StopAtLastFrame() const
{
    KyMovieClipRef guy = BodyClip();
    // A movie clip loops unless it is stopped. States that wait for the end call this before
    // IsAnimationStopped on each tick; without it a looping clip would keep them waiting.
    if (guy.IsValid() && guy.IsPlaying() && guy.GetCurrentFrame() == guy.GetTotalFrames())
        guy.Stop();
}

void Turret::StateBase::Face(uint8_t side) const
{
    KyEntity* entity = OwnerEntity();
    if (entity == nullptr)
        return;
    const float x = entity->GetScale().x;
    const float faced = FacedScaleX(x, side, m_owner.IsArtFacingRight());
    // The exact float comparison is sound, because FacedScaleX returns either x itself or -x.
    if (faced != x)
        entity->SetScaleX(faced);
}

// The answer is the return code: handled means a lob.
bool Turret::StateBase::IsLobShot() const { return SendOwn("ArmoryIsLobShot") == kMsgResultHandled; }

void Turret::StateBase::SetGravity(bool on) const
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
        collision->m_gravityEnabled = on;
}

void Turret::StateBase::ChangeUnlessTop(const char* name) const
{
    KyStateStack& stack = m_owner.GetStateStack();
    if (!stack.IsTopState(name))
        stack.ChangeState(name, 0.0f, false);
}

int32_t Turret::StateBase::SendOwn(const char* name) const
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return m_owner.SendMsgToEntity(message);
}

// --- spawn and idle ---------------------------------------------------------------------

void Turret::StateSpawn::OnEnter(const char* previousState)
{
    (void)previousState;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->GetInterface().SetBodyActive(false);
        collision->SetStepSyncEnabled(false);
    }
}

void Turret::StateSpawn::OnExit(const char* nextState)
{
    (void)nextState;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        // Undoes the gravity and body changes of OnEnter; otherwise the turret would stay
        // weightless and its body inactive after spawning.
        collision->m_gravityEnabled = true;
        collision->GetInterface().SetBodyActive(true);
    }
}

void Turret::StateIdle::OnEnter(const char* previousState)
{
    PlayAnimation("idle");
    // The name can be null, so that is tested before it is hashed.
    if (previousState == nullptr || KyHash::Compute(previousState) != KyHash::Compute("turn"))
        return;
    const KyEntity* entity = OwnerEntity();
    Face(entity != nullptr && entity->GetScale().x < 0.0f ? 1 : 2);
}

bool Turret::StateIdle::OnStartShoot()
{
    ChangeUnlessTop("shoot");
    return true;
}

// --- shoot ------------------------------------------------------------------------------

void Turret::StateShoot::OnEnter(const char* previousState)
{
    (void)previousState;
    // Read once on entry, so a modifier that arrives during a cycle counts from the next one.
    m_shotsLeft = m_owner.GetShotsPerAttack();
    BeginShot();
}

void Turret::StateShoot::BeginShot()
{
    if (KyEntity* entity = OwnerEntity())
    {
        Math::KyVector2 target(0.0f, 0.0f);
        KyEnemyUtils::RequestShootTarget(Owner(), Owner(), target);
        // The target is asked for anew for each shot, so the turret can turn between shots. At
        // equal x it faces right: a turret at 10 gets side 2 for a target at 10 and side 1 for one
        // at 4.
        Face(entity->GetWorldPosition().x <= target.x ? 2 : 1);
    }
    m_shotTimer = kShotTimer;
    m_aimAngle = AimAngle(m_owner.IsArtFacingRight(), IsLobShot());
    m_fired = false;
    const KyGraphicComponent* graphic = GraphicOf(OwnerEntity());
    // A clip without a "shoot" label keeps playing what it was playing.
    if (graphic != nullptr && graphic->HasLabel("shoot"))
        PlayAnimation("shoot");
}

void Turret::StateShoot::Tick(float dt)
{
    // A beam is requested again on every tick and skips the shot count and timer below, so this
    // state lasts until something else changes it.
    if (m_owner.UsesBeam())
    {
        KyControlEnemyMessage::Shoot(Owner(), Owner(), kBeamAngle, nullptr, true);
        m_owner.CountShot();
        return;
    }
    // The shot goes out on the first tick after BeginShot. As this comes before the count is
    // tested, a count of 0 still fires once: m_shotsLeft becomes -1 and the state then ends.
    if (!m_fired)
    {
        KyControlEnemyMessage::Shoot(Owner(), Owner(), m_aimAngle, nullptr, false);
        m_owner.CountShot();
        --m_shotsLeft;
        m_fired = true;
        return;
    }
    // The pause runs only while the armory reports its firing complete. With dt = 0.01 the timer
    // goes from about 0.0167 to 0.0067 and then below 0, so the second such tick moves on.
    if (KyArmoryMessage::IsFiringComplete(&m_owner, Owner()))
        m_shotTimer -= dt;
    if (m_shotTimer > 0.0f)
        return;
    // With three shots per attack, m_shotsLeft is 2, 1 and 0 after the shots; the first two start
    // another shot and the last leads to "idle".
    if (m_shotsLeft > 0)
        BeginShot();
    else
        KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "idle");
}

void Turret::StateShoot::OnExit(const char* nextState)
{
    (void)nextState;
    // Sent whichever state comes next, so a beam cut short by death is ended as well.
    if (m_owner.UsesBeam())
        KyControlEnemyMessage::EndBeamShoot(Owner(), Owner());
}

// --- melee ------------------------------------------------------------------------------

bool Turret::StateMeleeAttack::SetLabel(const KyStringFixed<64>& label)
{
    const KyGraphicComponent* graphic = GraphicOf(OwnerEntity());
    // A refused label leaves the old text in m_label, but m_labelValid is then false and keeps it
    // from being played.
    m_labelValid = graphic != nullptr && !label.IsEmpty() && graphic->HasLabel(label.CStr());
    if (m_labelValid)
        m_label = label;
    return m_labelValid;
}

void Turret::StateMeleeAttack::OnEnter(const char* previousState)
{
    (void)previousState;
    if (m_labelValid)
        PlayAnimation(m_label.CStr());
}

void Turret::StateMeleeAttack::Tick(float dt)
{
    (void)dt;
    if (m_labelValid)
    {
        StopAtLastFrame();
        const KyMovieClipRef guy = BodyClip();
        const int32_t frame = guy.IsValid() ? guy.GetCurrentFrame() : 0;
        // The clip can stay on one frame for several ticks. If "attack" is frame 7 and the ticks
        // see 7, 7, 8, the blow is sent once, at the first 7.
        if (frame != m_lastFrame)
        {
            m_lastFrame = frame;
            if (guy.IsValid() && frame == guy.GetFrameNumberFromLabel("attack"))
                SendOwn("ArmoryInflictMeleeAttack");
        }
        if (!IsAnimationStopped())
            return;
    }
    ChangeUnlessTop("idle");
}

void Turret::StateMeleeAttack::OnExit(const char* nextState)
{
    (void)nextState;
    // Sent on every exit, so the armory is told even if the blow was interrupted.
    SendOwn("ArmoryEndMeleeAttack");
}

// --- frozen, recover, turn --------------------------------------------------------------

void Turret::StateFrozen::OnEnter(const char* previousState)
{
    (void)previousState;
    if (OwnerEntity() == nullptr)
        return;
    KyGameEntityUtils::StopEntityAnimation(Owner());
    // A turret frozen in mid-air can still fall.
    SetGravity(true);
}

void Turret::StateRecover::OnEnter(const char* previousState)
{
    (void)previousState;
    m_secondStarted = false;
    PlayAnimation("landing2");
}

void Turret::StateRecover::Tick(float dt)
{
    (void)dt;
    StopAtLastFrame();
    // Comes before the animation tests, so a dead turret does not go on to play "recover" or
    // return to "idle".
    if (!KyHealthUtils::IsAlive(Owner()))
    {
        ChangeUnlessTop("death");
        return;
    }
    if (!IsAnimationStopped())
        return;
    if (m_secondStarted)
    {
        KyStateMachineUtils::GotoState(m_owner.GetStateStack(), "idle");
        return;
    }
    PlayAnimation("recover");
    // Marks the second of two clips, "landing2" and then "recover". Without a body clip both count
    // as stopped, so the state sets this on its first tick and leaves on the second.
    m_secondStarted = true;
}

void Turret::StateTurn::OnEnter(const char* previousState)
{
    (void)previousState;
    PlayAnimation("turn");
}

void Turret::StateTurn::Tick(float dt)
{
    (void)dt;
    StopAtLastFrame();
    // IsAnimationStopped is also true when the entity is gone, hence the separate test for it.
    if (IsAnimationStopped() && OwnerEntity() != nullptr)
        ChangeUnlessTop("idle");
}

// --- death ------------------------------------------------------------------------------

void Turret::StateDeath::OnEnter(const char* previousState)
{
    (void)previousState;
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->GetInterface().SetVolumeMaskBits(0, 0x10, false);
    }
    PlayAnimation("die");
    // HandleMessage calls OnEnter again for a repeated death message, so the delay has to be reset
    // here.
    m_elapsed = 0.0f;
}

void Turret::StateDeath::Tick(float dt)
{
    StopAtLastFrame();
    if (!IsAnimationStopped())
        return;
    // Time counts only once the clip has stopped. With dt = 0.25 it reads 0.25 and then 0.5, so
    // the second such tick passes 0.4 and asks for removal; later ticks ask again while this state
    // still runs.
    m_elapsed += dt;
    if (m_elapsed > kDespawnDelay)
        m_owner.RequestDespawn(true);
}
