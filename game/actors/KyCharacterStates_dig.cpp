// Dive, torpedo, dig and dig burst: the alien dodges through the air, keeps
// flying while the dodge is held, burrows along diggable ground and bursts out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace KyDigStatesLocal
{
using Machine = KyCharacterStateMachineComponent;

// Both message ids are hashed from their names at compile time, so sending one costs no string
// work.
constexpr uint32_t kDigMsgDisableHarmful = KyHash::Compute("DisableHarmfulStatusEffects");
constexpr uint32_t kDigMsgGrenadeAttack = KyHash::Compute("ArmoryGenerateGrenadeAttack");
constexpr uint16_t kDigBurstAttackCategory = 64;
// The push-block bit a dig sets, and the mask bit its body loses underground.
constexpr uint32_t kDigPushBlock = 2;
constexpr uint16_t kDigMaskBit = 4;

// Without a stats component the speed is zero, so callers need no null check of their own.
float DigSpeed(const Machine* m, KyMovementStatsComponent::eSpeed which)
{
    const KyMovementStatsComponent* stats = m->GetMovementStats();
    return stats != nullptr ? stats->GetSpeed(which) : 0.0f;
}

// The side comes from the sign of the entity's horizontal scale. A missing owner counts as facing
// right.
bool DigFacesLeft(const Machine* m)
{
    const KyEntity* owner = m->GetEntity();
    return owner != nullptr && owner->GetScale().x < 0.0f;
}

// Turns a plain speed into a signed horizontal one: 300 stays 300 facing right and becomes -300
// facing left.
float DigSigned(const Machine* m, float speed) { return DigFacesLeft(m) ? -speed : speed; }

// Dive switches this on only while power dives are held, torpedo without that condition. Each
// clears it again in its OnExit.
void DigSetDropThrough(Machine* m, bool on)
{
    if (KyComponentCollision* collision = m->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, on);
}

// The flags the air dodges set on entry and clear on exit.
void DigAirFlags(Machine* m, bool on)
{
    m->m_shootDirectionOverride = on;
    m->m_headClipsFrozen = on;
    m->m_headLookDisabled = on;
}

// Shared start of dive and torpedo. It spends the dive, and each state's OnExit has to call
// DigAirExit to release the control flags set here.
void DigAirEntry(Machine* m)
{
    m->m_diveAvailable = false;
    m->m_downShotAllowed = false;
    DigAirFlags(m, true);
    m->SetMoveAccel(m->GetTuning().accel[KyCharacterTuning::kAccelRoll]);
    m->SetSprintFromMove();
}

// Leaving an air dodge on the ground starts the dive cooldown.
void DigAirExit(Machine* m)
{
    // Leaving in mid-air, as in a switch between dive and torpedo, clears the flags but leaves the
    // cooldown untouched.
    DigAirFlags(m, false);
    if (m->IsOwnerOnGround())
        m->m_diveCooldown = m->GetTuning().diveCooldown;
}

// Inside the extraction beam an air dodge gives up after a while.
bool DigBeamTimeout(Machine* m, float airTimer)
{
    // Both the beam and the time limit must hold. The timer counts from entry into the state, not
    // from entry into the beam, so an alien caught late in a dodge may drop out at once. A timer
    // parked at -1 never passes.
    if (!(m->GetVisuals().extractTintTarget > 0.0f) || !(airTimer > Machine::StateDive::kExtractionBeamTime))
        return false;
    // The dive is handed back and at most one jump stays spent: two used jumps become one, while
    // zero stays zero.
    m->m_diveAvailable = true;
    m->m_jumpsUsed = std::min(m->m_jumpsUsed, 1);
    m->ChangeState("fall");
    // True tells the calling Tick that the state has already changed, so it must return without
    // setting velocity.
    return true;
}

bool DigTouchingNonCeiling(const Machine* m)
{
    // A contact counts only when no ceiling normal was recorded, so brushing a ceiling does not
    // end a dodge. Touching a wall and a ceiling together counts as the ceiling. Ground is not
    // told apart here, which is why the Ticks test for it first.
    const KyComponentCollision* collision = m->GetCollision();
    return collision != nullptr && collision->GetContacts().m_hadContact &&
           collision->GetContacts().m_ceilingNormal.LengthSquared() <= 0.0f;
}

// An empty name in the tuning means no effect is wanted.
void DigSpawnOnce(Machine* m, const KyStringFixed<64>& name, const char* caller)
{
    if (!name.IsEmpty())
        KyParticleMessageDefs::SpawnEffect(m->GetEntityHandle(), name, caller);
}

// Digroll and digburst both forbid riding on entry and allow it again on exit, so the two calls
// must stay paired.
void DigAllowRide(Machine* m, bool allow)
{
    KyDuvevRideMessage::SetStateMachineAllowRide(m->GetEntityHandle(), m->GetEntityHandle(), allow);
}
}  // namespace KyDigStatesLocal

namespace DSL = KyDigStatesLocal;
using Machine = KyCharacterStateMachineComponent;

// --- dive -----------------------------------------------------------------------------

bool Machine::StateDive::IsTouchingNonCeiling() const { return DSL::DigTouchingNonCeiling(m_component); }

// Sets up the dodge according to where it came from. A hold timer that reaches digActivate turns
// the dive into a torpedo, and the previous state decides how much of that time is already
// credited.
void Machine::StateDive::OnEnter(const char* previous)
{
    // strcmp needs a real string, so a null previous state is compared as an empty one.
    const char* from = previous != nullptr ? previous : "";
    const KyCharacterTuning& t = m_component->GetTuning();
    // A dive that begins inside the extraction beam gets -1. Tick advances only timers of zero or
    // more, so such a dive never times out.
    m_airTimer = m_component->GetVisuals().extractTintTarget > 0.0f ? -1.0f : 0.0f;
    m_dodgeHoldTimer = 0.0f;
    m_dodgeHeldInAir = false;
    m_fromTorpedo = std::strcmp(from, "torpedo") == 0;
    PlayAnim("airdive", false, false);
    DSL::DigAirEntry(m_component);
    if (m_component->m_powerDives > 0)
        DSL::DigSetDropThrough(m_component, true);
    // A dive out of a roll counts as held already and starts at 0.625 of the activation time. With
    // digActivate at 0.4 the timer starts at 0.25, so 0.15 more seconds bring the torpedo. Only a
    // dive from neither a roll nor a torpedo gets the vertical dive speed.
    const bool fromGround = std::strcmp(from, "roll") == 0 || std::strcmp(from, "digroll") == 0;
    if (fromGround)
    {
        m_dodgeHeldInAir = true;
        m_dodgeHoldTimer = t.digActivate * 0.625f;
    }
    else if (m_fromTorpedo)
        m_dodgeHoldTimer = t.digActivate * 0.375f;
    else
        m_component->SetVerticalVelocity(DSL::DigSpeed(m_component, KyMovementStatsComponent::kDiveVert));
    // Dropping back from a torpedo grants no new immunity. Otherwise, switching between the two
    // states by tapping the dodge would renew it each time.
    if (!m_fromTorpedo)
    {
        m_component->AddDiveInvulnerability(true);
        m_component->SetBulletDodgerActive(true);
        m_component->m_bulletDodgerTime = t.diveImmunity;
        KySoundMessage::PlayRollSound(m_component->GetEntityHandle(), m_component->GetEntityHandle(), false);
    }
    // Sent on each entry, a return from torpedo included.
    KyMetricsPlayerStatsMessage::Dive(m_component->GetEntityHandle());
}

// The checks run in order of priority: torpedo, tractor beam, landing, contact, beam timeout. Each
// one that changes state returns, so the dive speed at the end is applied only while the dive goes
// on.
void Machine::StateDive::Tick(float dt)
{
    UpdateGunArm();
    m_component->SetSprintFromMove();
    HoldAnimOnLastFrame();
    const float activate = m_component->GetTuning().digActivate;
    if (m_dodgeHeldInAir)
    {
        m_dodgeHoldTimer += dt;
        if (m_dodgeHoldTimer >= activate)
        {
            // Torpedo's entry sets no horizontal speed itself, so the signed dive speed is set
            // here to carry the alien until torpedo's first Tick.
            m_component->SetMoveVelocity(DSL::DigSigned(m_component, m_component->GetDiveSpeed()));
            ChangeStateIfNotCurrent("torpedo");
            return;
        }
    }
    else
        m_dodgeHoldTimer = m_fromTorpedo ? activate * 0.375f : 0.0f;
    // The -1 set on entry fails this test and so stays put for the whole dive.
    if (m_airTimer >= 0.0f && dt > 0.0f)
        m_airTimer += dt;
    if (TryHeavyTractorBeamInfluence())
        return;
    // Must come before the contact test, since a landing may also register as a contact and would
    // then end in "fall" instead of Land.
    if (m_component->IsOwnerOnGround())
    {
        Land();
        return;
    }
    if (IsTouchingNonCeiling())
    {
        ChangeStateIfNotCurrent("fall");
        return;
    }
    if (DSL::DigBeamTimeout(m_component, m_airTimer))
        return;
    // Reapplied on each tick, which keeps the dodge at full speed in the facing direction. The
    // move message is read only for the hold flag, so the player cannot steer.
    m_component->SetMoveVelocity(DSL::DigSigned(m_component, m_component->GetDiveSpeed()));
}

void Machine::StateDive::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // Overwrites the credit given on entry: once a message arrives without hold, the next Tick
    // resets the timer. That reset goes to 0.375 of the activation time after a torpedo and to
    // zero otherwise.
    m_dodgeHeldInAir = move.hold && !m_component->IsOwnerOnGround();
}

void Machine::StateDive::OnExit(const char* next)
{
    (void)next;
    DSL::DigAirExit(m_component);
    if (m_component->m_powerDives > 0)
        DSL::DigSetDropThrough(m_component, false);
}

// --- torpedo ------------------------------------------------------------------------------

void Machine::StateTorpedo::OnEnter(const char* previous)
{
    (void)previous;
    // As in dive, -1 switches off the beam timeout for a torpedo that starts inside the beam.
    m_airTimer = m_component->GetVisuals().extractTintTarget > 0.0f ? -1.0f : 0.0f;
    m_particlePending = true;
    // Assumed held until the first move message says otherwise. If it started false, the first
    // Tick would fall straight back to "dive".
    m_dodgeHeld = true;
    PlayAnim("airdive", false, false);
    DSL::DigAirEntry(m_component);
    // The first melee sweep starts from the entry position, not from where an earlier torpedo
    // ended.
    if (const KyEntity* owner = Owner())
        m_sweepStart = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y);
    KyMetricsPlayerStatsMessage::Torpedo(m_component->GetEntityHandle());
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                     "sb_duvev_torpedo", true, false, true);
    // Removes an effect still held from an earlier run, because PostTick will overwrite the
    // pointer.
    if (m_effect != nullptr)
    {
        if (KyEntity* owner = Owner())
            if (auto* emitter = owner->GetComponent<KyParticleEmitterComponent>())
                emitter->RemoveEffect(m_effect);
        m_effect = nullptr;
    }
    DSL::DigSetDropThrough(m_component, true);
}

void Machine::StateTorpedo::Tick(float dt)
{
    UpdateGunArm();
    if (m_airTimer >= 0.0f && dt > 0.0f)
        m_airTimer += dt;
    m_component->SetSprintFromMove();
    HoldAnimOnLastFrame();
    const KyComponentCollision* collision = m_component->GetCollision();
    if (m_component->IsOwnerOnGround())
    {
        // A torpedo into diggable ground carries on underground. Other ground, or an extraction
        // beam, makes it a normal landing.
        if (!m_component->m_extractionBeam && collision != nullptr && collision->GetContacts().m_onDiggableGround)
            ChangeStateIfNotCurrent("digroll");
        else
            Land();
        return;
    }
    if (DSL::DigTouchingNonCeiling(m_component))
    {
        ChangeStateIfNotCurrent("fall");
        return;
    }
    if (DSL::DigBeamTimeout(m_component, m_airTimer))
        return;
    m_component->SetMoveVelocity(DSL::DigSigned(m_component, m_component->GetTorpedoSpeed()));
    // Releasing the dodge returns to "dive", which recognises the torpedo as its source and starts
    // with a partly filled hold timer.
    if (!m_dodgeHeld)
        ChangeStateIfNotCurrent("dive");
}

void Machine::StateTorpedo::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    m_dodgeHeld = move.hold;
}

void Machine::StateTorpedo::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    KyEntity* owner = Owner();
    if (owner == nullptr)
        return;
    const KyStringFixed<64>& particle = m_component->GetTuning().torpedoParticle;
    // The effect is added once per entry, on the first unpaused frame. The flag clears even when
    // the owner has no emitter, so the search is not repeated.
    if (m_particlePending && !particle.IsEmpty())
    {
        m_particlePending = false;
        if (auto* emitter = owner->GetComponent<KyParticleEmitterComponent>())
            m_effect = emitter->AddEffect(particle.CStr(), "KyCharacterStateMachineComponent::StateBase::AttachParticle");
    }
    // Each sweep runs from the last position to the present one, so a fast torpedo skips nothing
    // in between: positions 0, 10 and 25 give sweeps 0 to 10 and 10 to 25. A pause leaves the
    // start where it was, and the next sweep covers the gap.
    const Math::KyVector2 at(owner->GetPosition().x, owner->GetPosition().y);
    KyArmoryMessage::RequestMeleeSweepAttack(m_component->GetEntityHandle(), "digtorpedoattack", at, m_sweepStart, 0.0f,
                                             true, 0.0f);
    m_sweepStart = at;
}

void Machine::StateTorpedo::OnExit(const char* next)
{
    (void)next;
    DSL::DigAirExit(m_component);
    // PostTick keeps requesting sweeps while the torpedo flies, so the attack has to be closed on
    // the way out.
    KyArmoryMessage::EndMeleeSweepAttack(m_component->GetEntityHandle(), m_component->GetEntityHandle());
    if (m_effect != nullptr)
    {
        if (KyEntity* owner = Owner())
            if (auto* emitter = owner->GetComponent<KyParticleEmitterComponent>())
                emitter->RemoveEffect(m_effect);
        m_effect = nullptr;
    }
    DSL::DigSetDropThrough(m_component, false);
}

// --- digroll ---------------------------------------------------------------------------------

void Machine::StateDigRoll::OnEnter(const char* previous)
{
    (void)previous;
    const KyCharacterTuning& t = m_component->GetTuning();
    PlayAnim("digin", true, false);
    // Digging again during the cooldown starts with less time.
    if (m_component->m_digCooldown > 0.0f)
        m_component->m_digTimeBudget =
            std::max(0.0f, m_component->m_digTimeBudget - std::max(0.0f, t.digTimeDecay * 0.01f * t.digMaxTime));
    m_timeLeft = m_component->m_digTimeBudget;
    m_timeDug = 0.0f;
    m_walking = false;
    m_particlePending = true;
    m_dodgeHeld = false;
    // From here on the state changes many settings on the component that outlive it. Whatever is
    // switched here for the time underground needs its counterpart in OnExit.
    m_component->m_underground = true;
    m_component->m_controlDisabled = true;
    m_component->SetMoveAccel(t.accel[KyCharacterTuning::kAccelRun]);
    m_component->AddDiveInvulnerability(false);
    m_component->m_digTrailWanted = true;
    m_component->SetPushBlockFlags(DSL::kDigPushBlock, true);
    m_component->ResetSprint();
    m_component->SetGlowSuppressed(true);
    m_component->SetStateInvulnerable(true);
    m_component->m_landingFlag = false;
    m_component->m_downShotAllowed = false;
    // Digging gives back the dive that the air dodge spent, so the alien can dodge again after
    // leaving the ground.
    m_component->m_diveAvailable = true;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->GetInterface().SetVolumeMaskBits(0, DSL::kDigMaskBit, false);
    SetAttachedVisualsVisible(false);
    DSL::DigAllowRide(m_component, false);
    KyEntityMessage harmless(DSL::kDigMsgDisableHarmful);
    m_component->SendMsgToEntity(harmless);
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->m_flipSpeedFactor = 1.0f;
    KyMetricsPlayerStatsMessage::Dig(m_component->GetEntityHandle());
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                     "sb_duvev_digin", true, false, true);
    m_component->RequestDropCarriedObjects();
}

// An empty handle means no dig sound is playing. Clearing it after the stop makes repeated calls
// harmless and lets Tick start the sound again.
void Machine::StateDigRoll::StopDigSound()
{
    if (m_digSound.IsEmpty())
        return;
    KySoundMessage::RequestStopSound(m_component->GetEntityHandle(), m_component->GetEntityHandle(), m_digSound);
    m_digSound = KySoundPlayHandle();
}

void Machine::StateDigRoll::Tick(float dt)
{
    UpdateGunArm();
    // Running off an edge ends the dig without a burst. The jumps are restored, and a held dodge
    // goes directly into a dive.
    if (!m_component->IsOwnerOnGround())
    {
        m_component->m_jumpsUsed = 0;
        ChangeStateIfNotCurrent(m_dodgeHeld ? "dive" : "fall");
        return;
    }
    // Time also runs during the dig-in animation, so that animation uses up part of the budget.
    m_timeLeft -= dt;
    const KyGraphicComponent* graphic = m_component->GetGraphic();
    const bool diggingIn = graphic != nullptr && graphic->IsOnLabel("digin");
    const char* walk = m_walking ? "digwalk" : "digidle";
    // The burst conditions are not looked at until the dig-in animation has finished. A jump
    // pressed during it therefore bursts only afterwards. Without a graphic component the dig-in
    // counts as over.
    if (diggingIn)
    {
        if (IsAnimOnLastFrame())
            PlayAnim(walk, false, false);
    }
    else
    {
        const KyComponentCollision* collision = m_component->GetCollision();
        const bool diggable = collision != nullptr && collision->GetContacts().m_onDiggableGround;
        // Staying underground needs time left, no extraction beam and diggable ground. Losing any
        // one of them brings the burst.
        if (m_timeLeft > 0.0f && !m_component->m_extractionBeam && diggable)
            PlayAnim(walk, false, false);
        else
        {
            ChangeStateIfNotCurrent("digburst");
            return;
        }
    }
    // The empty handle keeps the sound from being requested again on each tick of walking.
    if (m_walking && m_digSound.IsEmpty())
        KySoundMessage::RequestPlaySound(m_digSound, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                         "sb_duvev_dig", true, false, false);
    else if (!m_walking)
        StopDigSound();
    if (m_component->m_underground)
        m_timeDug += dt;
}

void Machine::StateDigRoll::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // A roll press only expires the timer. Tick then makes the change to "digburst", so all bursts
    // take the same path.
    if (move.roll != 0)
        m_timeLeft = 0.0f;
    m_dodgeHeld = move.hold;
    const float dig = DSL::DigSpeed(m_component, KyMovementStatsComponent::kDig);
    // Move value 1 is left and 2 is right; anything else stands still. With a dig speed of 200
    // they give -200, 200 and 0.
    const float speed = move.move == 1 ? -dig : (move.move == 2 ? dig : 0.0f);
    // Read before the new speed is set, because the test at the end needs it to detect a start
    // from rest.
    const float old = m_component->GetMoveVelocityX();
    m_component->SetMoveVelocity(speed);
    if (move.move == 1 || move.move == 2)
    {
        const int32_t before = FacingSide();
        m_component->FaceSide(move.move, Owner());
        m_walking = true;
        if (FacingSide() != before)
            SendMoveActionMetric();
    }
    else
        m_walking = false;
    if (std::fabs(old) < 0.001f && std::fabs(speed) >= 0.001f)
        SendMoveActionMetric();
}

void Machine::StateDigRoll::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // Like a roll press, a jump runs out the clock and leaves the burst to Tick.
    m_timeLeft = 0.0f;
}

void Machine::StateDigRoll::PostTick(float dt, bool paused)
{
    (void)dt;
    // The particle waits out a pause and then appears once per entry.
    if (!m_particlePending || paused)
        return;
    m_particlePending = false;
    DSL::DigSpawnOnce(m_component, m_component->GetTuning().digInParticle,
                      "KyCharacterStateMachineComponent::StateDigRoll::PostTick");
}

// Undoes what OnEnter switched, whichever state follows. Skipping a part would leave the alien
// invulnerable, hidden or without control after the dig.
void Machine::StateDigRoll::OnExit(const char* next)
{
    const KyCharacterTuning& t = m_component->GetTuning();
    m_component->m_digTrailWanted = false;
    m_component->m_underground = false;
    m_component->m_controlDisabled = false;
    m_component->SetPushBlockFlags(DSL::kDigPushBlock, false);
    m_component->m_rollCooldown = t.rollCooldown;
    // While this cooldown runs, another dig starts with a reduced time budget.
    m_component->m_digCooldown = t.digCooldown;
    m_component->SetGlowSuppressed(false);
    m_component->SetStateInvulnerable(false);
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->GetInterface().SetVolumeMaskBits(0, DSL::kDigMaskBit, true);
    SetAttachedVisualsVisible(true);
    DSL::DigAllowRide(m_component, true);
    StopDigSound();
    // Death would otherwise begin on a digging clip, so the animation is switched to "jump" first.
    if (next != nullptr && std::strcmp(next, "death") == 0)
        PlayAnim("jump", true, false);
    KyMetricsPlayerStatsMessage::DigTime(m_component->GetEntityHandle(), m_timeDug);
}

// --- digburst -------------------------------------------------------------------------------

void Machine::StateDigBurst::OnEnter(const char* previous)
{
    (void)previous;
    // The burst is counted in ticks, not seconds, and Tick, OnControlMove and OnControlJump all
    // read this counter.
    m_launchCountdown = kLaunchTicks;
    m_particlePending = true;
    PlayAnim("digburst", true, false);
    m_component->m_jumpsUsed = 0;
    m_component->SetMoveAccel(m_component->GetTuning().accel[KyCharacterTuning::kAccelJump]);
    // Digroll's exit switches invulnerability off, so the burst asks for it again.
    m_component->SetStateInvulnerable(true);
    m_component->m_downShotAllowed = true;
    DSL::DigAllowRide(m_component, false);
    KyEntityMessage blast(DSL::kDigMsgGrenadeAttack);
    blast.SetArgument(KyHash::Compute("digburstattack"));
    // The result field carries the attack category along with the request.
    blast.SetResult(DSL::kDigBurstAttackCategory);
    m_component->SendMsgToEntity(blast);
}

void Machine::StateDigBurst::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    HoldAnimOnLastFrame();
    if (m_launchCountdown > 0)
    {
        // The launch comes on the tick that brings the counter to 2, and the next two ticks also
        // return early. From 3 the counter goes to 2 with the launch, then 1, then 0, and only
        // after that is the ground tested. Testing sooner could send the alien to "idle" before it
        // has left the ground.
        if (--m_launchCountdown == 2)
        {
            PlayAnim("doublejump", true, false);
            m_component->SetVerticalVelocity(-DSL::DigSpeed(m_component, KyMovementStatsComponent::kDigBurst));
        }
        return;
    }
    // In the air the state lasts until the animation stops. The tractor beam is tried only then,
    // and "fall" follows only if it does not take over.
    if (m_component->IsOwnerOnGround())
        ChangeStateIfNotCurrent("idle");
    else if (IsAnimStopped() && !TryHeavyTractorBeamInfluence())
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateDigBurst::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    m_component->SetMoveVelocity(GetAirMoveSpeed(move));
    m_component->FaceSide(move.move, Owner());
    // A dive is accepted only once the counter is at 2 or below, so it cannot cancel the burst
    // before the launch.
    if (m_launchCountdown < 3)
        TryDive(move.roll);
}

void Machine::StateDigBurst::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // A jump has to wait for the whole countdown, a little longer than a dive.
    if (m_launchCountdown == 0)
        ChangeStateIfNotCurrent("jump");
}

void Machine::StateDigBurst::PostTick(float dt, bool paused)
{
    (void)dt;
    if (!m_particlePending || paused)
        return;
    m_particlePending = false;
    DSL::DigSpawnOnce(m_component, m_component->GetTuning().digBurstParticle,
                      "KyCharacterStateMachineComponent::StateDigBurst::PostTick");
}

void Machine::StateDigBurst::OnExit(const char* next)
{
    (void)next;
    // Protection ends with the burst, whether it leads to idle, a fall, a jump or a dive.
    m_component->SetStateInvulnerable(false);
    DSL::DigAllowRide(m_component, true);
}
