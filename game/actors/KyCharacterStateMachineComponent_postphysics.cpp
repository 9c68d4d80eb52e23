// The character's work after the physics step ("PostTick") and its visuals:
// graphic tilt and terrain alignment, extraction tint, stationary tracking,
// the insert-beam and assemble requests, the backpack meter and the glow.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "game/actors/KyEntityCreation.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyCombat_local.h"  // the damage messages
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/camera/KyGameplayCameraSettings.h"

namespace KyCharacterPostPhysicsLocal
{
// Converts between radians and the degrees that the clip rotations below are given in.
constexpr float kPostPhysicsPi = 3.14159265358979f;
// In radians. StepTilt sets a tilt smaller than this straight to 0 rather than shrinking it for
// ever.
constexpr float kPostPhysicsTwoDegrees = 0.034906585f;
constexpr float kPostPhysicsMeterFrameTime = 1.0f / 30.0f;
constexpr uint32_t kPostPhysicsMsgRequestDropCarryObject = KyHash::Compute("RequestDropCarryObject");
constexpr uint32_t kPostPhysicsMsgQueryCameraState = KyHash::Compute("QueryGameplayCameraState");
constexpr uint32_t kPostPhysicsMsgQueryCameraSettings = KyHash::Compute("QueryCurrentLevelGameplayCameraSettings");

// The head turns with the aim: the first of the head clips (by export name, in
// the listed order) found in the owner's clip takes the head-look angle.
void PostPhysicsTurnHead(KyCharacterStateMachineComponent& m)
{
    // Frozen head clips keep the rotation they were last given; nothing is reset here.
    KyMovieClipObject* clip = m.GetClip();
    if (clip == nullptr || m.m_headClipsFrozen)
        return;
    for (const KyStringFixed<64>& name : m.GetTuning().headLook.headNames)
    {
        KyMovieClipRef head = clip->FindDescendantBySecondName(name.CStr());
        // The search stops at the first name that is present, so one head is turned per call even
        // if the clip holds several of them.
        if (head.IsValid())
        {
            head.SetRotation(m.GetHeadLookAngle());
            return;
        }
    }
}
}  // namespace KyCharacterPostPhysicsLocal

using namespace KyCharacterPostPhysicsLocal;
using Machine = KyCharacterStateMachineComponent;

// --- pure steps -------------------------------------------------------------------

float KyCharacterVisuals::StepTilt(float tilt)
{
    // Written as a negated "greater than" so that a NaN tilt also leaves here unchanged instead of
    // passing through the arithmetic.
    if (!(std::fabs(tilt) > 0.000001f))
        return tilt;
    // The decay goes by calls, not by time. A tilt of 0.1 becomes 0.0375, then 0.0140625, and the
    // third call returns 0 because that is below two degrees.
    return std::fabs(tilt) >= kPostPhysicsTwoDegrees ? tilt * 0.375f : 0.0f;
}

// Turns a percentage into a frame number counted from 1. With 31 frames, 0 gives frame 1, 50 gives
// 30 * 50 / 100 + 1 = 16, and 100 gives frame 31. A clip without frames gives 0.
uint16_t KyCharacterVisuals::MeterTargetFrame(uint16_t frames, float percent)
{
    if (frames == 0)
        return 0;
    // A percentage that is NaN or infinite counts as 0, so the cast to an integer below gets a
    // number in range.
    const float p = std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
    return uint16_t(float(frames - 1) * p / 100.0f + 1.0f);
}

// Lets the meter climb one frame per thirtieth of a second, while a drop is shown at once. The
// caller keeps counted and timer between calls; moved tells it whether the meter climbed in this
// call.
uint16_t KyCharacterVisuals::StepMeter(uint16_t target, uint16_t& counted, float& timer, float dt, bool& moved)
{
    moved = false;
    // A counted value of 0 means nothing has been shown yet, so the first call jumps to the target
    // without a climb.
    if (counted == 0 || target <= counted)
    {
        counted = target;
        return target;
    }
    timer += dt;
    // One long tick may climb several frames. With counted 5, target 10 and an empty timer, a dt
    // of 0.05 climbs to 6 and leaves about 0.017 seconds in the timer for the next call.
    while (timer >= kPostPhysicsMeterFrameTime && counted < target)
    {
        timer -= kPostPhysicsMeterFrameTime;
        ++counted;
        moved = true;
    }
    return counted;
}

// Blends colours towards white. At amount 1 each colour channel is multiplied by 0.625 and raised
// by 0.375; at 0.5 the values are 0.8125 and 0.1875. The two add up to 1 at each amount, so full
// white stays white while darker colours lighten. The fourth channel keeps its default.
KyColorTransform KyCharacterVisuals::ExtractionTransform(float amount)
{
    const float a = std::clamp(amount, 0.0f, 1.0f);
    KyColorTransform t;
    for (int i = 0; i < 3; ++i)
    {
        t.m_multiply[i] = 1.0f + (0.625f - 1.0f) * a;
        t.m_add[i] = 0.375f * a;
    }
    return t;
}

// --- tick-side steps ------------------------------------------------------------------

void Machine::UpdateExtractionTint(float dt)
{
    // The tint jumps up to a higher target at once but fades down by dt, so a fade from 1 to 0
    // takes one second. While it is above 0, the colour adjustment is replaced on each call.
    Visuals& v = *m_visuals;
    if (v.extractTint == v.extractTintTarget && v.extractTint <= 0.0f)
        return;
    if (v.extractTintTarget > v.extractTint)
        v.extractTint = v.extractTintTarget;
    else if (v.extractTintTarget < v.extractTint)
        v.extractTint = std::max(v.extractTintTarget, v.extractTint - dt);
    const KyEntityHandle self = GetEntityHandle();
    if (v.extractTint > 0.0f)
    {
        // The adjustment is taken off by the value it was added with, which is why the last
        // transform is kept. It has to go before the new one is added, so that one tint at a time
        // is on the graphic. Without an earlier one the tint is just starting, and the beam
        // particle is requested.
        if (v.extractTransformApplied)
            KyGraphicMessage::RemoveColorAdjustment(self, self, v.extractTransform);
        else
            v.beamParticleAction = 1;
        v.extractTransform = KyCharacterVisuals::ExtractionTransform(v.extractTint);
        KyGraphicMessage::AddColorAdjustment(self, self, v.extractTransform);
        v.extractTransformApplied = true;
        return;
    }
    // The tint has run out: the last adjustment comes off and both tint values return to exactly
    // 0, which lets the test at the top skip the following calls.
    if (v.extractTransformApplied)
        KyGraphicMessage::RemoveColorAdjustment(self, self, v.extractTransform);
    v.extractTransformApplied = false;
    v.extractTransform = KyColorTransform::Identity();
    v.extractTint = v.extractTintTarget = 0.0f;
    // Picked up by PostPhysicsUpdateBeamParticle, where 1 asks for the beam effect and 2 for its
    // removal.
    v.beamParticleAction = 2;
}

// --- post-physics -------------------------------------------------------------------------

namespace KyCharacterPostPhysicsLocal
{
// Turns the clip towards the slope under the character, scaled by terrainAlignAngle, and back to 0
// in the air. Both tuning values must be above 0, otherwise the rotation is left alone.
void PostPhysicsAlignToTerrain(Machine& m, float dt)
{
    const KyCharacterTuning& t = m.GetTuning();
    KyMovieClipObject* clip = m.GetClip();
    if (!(t.terrainAlignAngle > 0.0f && t.terrainAlignMinSpeed > 0.0f) || clip == nullptr)
        return;
    float target = 0.0f;
    Math::KyVector2 normal;
    // Up is negative y here: flat ground with the normal (0, -1) gives 0 degrees. A normal of
    // (0.707, -0.707) gives 45 degrees, which a terrainAlignAngle of 0.5 turns into a target of
    // 22.5.
    if (m.IsOwnerOnGround() && m.GetGroundNormal(normal))
        target = std::atan2(normal.x, -normal.y) * 180.0f / kPostPhysicsPi * t.terrainAlignAngle;
    const float current = clip->GetRotation();
    const float diff = target - current;
    // The turn is faster the further the clip is from its target. With 10 degrees to go, a
    // terrainAlignSpeed of 0.1 and a dt of 1/60, the step is 1 degree. The minimum speed, in
    // degrees per second, keeps the last bit from slowing down without end.
    const float step = std::max(std::fabs(diff) * t.terrainAlignSpeed * 60.0f, t.terrainAlignMinSpeed) * dt;
    // A remainder within one step goes straight to the target, so the clip does not swing back and
    // forth around it.
    clip->SetRotation(std::fabs(diff) <= step ? target : current + (diff > 0.0f ? step : -step));
}

void PostPhysicsUpdateBeamParticle(Machine& m)
{
    Machine::Visuals& v = m.GetVisuals();
    KyEntity* owner = m.GetEntity();
    auto* emitter = owner != nullptr ? owner->GetComponent<KyParticleEmitterComponent>() : nullptr;
    // A start request is passed over while an effect is already held, when the tuning names no
    // particle, or when the owner has no emitter.
    if (v.beamParticleAction == 1 && v.beamEffect == nullptr && !m.GetTuning().extractBeamParticle.IsEmpty() &&
        emitter != nullptr)
        v.beamEffect = emitter->AddEffect(m.GetTuning().extractBeamParticle.CStr(),
                                          "KyCharacterStateMachineComponent::CreateExtractBeamParticle");
    else if (v.beamParticleAction == 2 && v.beamEffect != nullptr)
    {
        if (emitter != nullptr)
            emitter->RemoveEffect(v.beamEffect);
        v.beamEffect = nullptr;
    }
    // The request is used up even if it could not be served, so it is not tried again on the next
    // tick.
    v.beamParticleAction = 0;
}

// Leans the clip by the remaining tilt and shifts it to match. It runs after
// PostPhysicsAlignToTerrain and sets the same clip's rotation, so a tilt in progress overrides the
// terrain angle.
void PostPhysicsApplyTilt(Machine& m)
{
    if (!(std::fabs(m.m_graphicTilt) > 0.000001f))
        return;
    KyMovieClipObject* clip = m.GetClip();
    const KyEntity* owner = m.GetEntity();
    if (clip == nullptr || owner == nullptr)
        return;
    // The step comes before the clip is written. The call that brings the tilt to 0 therefore
    // still sets rotation 0 and a position of about (0, 0); later calls return early and leave the
    // clip there.
    m.m_graphicTilt = KyCharacterVisuals::StepTilt(m.m_graphicTilt);
    const float tilt = m.m_graphicTilt;
    clip->SetRotation(tilt * 180.0f / kPostPhysicsPi);
    // Moves the clip along a circle of radius 0.4, measured from its lowest point, so no tilt
    // means no offset. A tilt of 0.2 gives about x = -0.079 and y = -0.008.
    float x = std::cos(tilt + kPostPhysicsPi * 0.5f) * 0.4f;
    const float y = std::sin(tilt + kPostPhysicsPi * 0.5f) * 0.4f - 0.4f;
    // An owner mirrored by a negative x scale needs the sideways offset mirrored too.
    if (owner->GetScale().x < 0.0f)
        x = -x;
    clip->SetPosition(x, y);
}
// Each foley effect drops where the character, on the ground, has gone its
// next distance from where the last one dropped.
void PostPhysicsCustomFoley(Machine& machine, KyEntity& owner)
{
    std::vector<Machine::Visuals::Foley>& entries = machine.GetVisuals().foley;
    const KyComponentCollision* collision = machine.GetCollision();
    if (entries.empty() || collision == nullptr || !collision->IsOnGround())
        return;
    const Math::KyVector2 at(owner.GetPosition().x, owner.GetPosition().y);
    for (Machine::Visuals::Foley& entry : entries)
    {
        const float dx = at.x - entry.last.x;
        const float dy = at.y - entry.last.y;
        // Compares squares to avoid a square root. The distance is the straight line from the last
        // drop, not the path walked, so pacing to and fro within the radius drops nothing.
        if (dx * dx + dy * dy <= entry.next * entry.next)
            continue;
        KyParticleMessageDefs::SpawnEffect(owner.GetHandle(), entry.effect,
                                           "KyCharacterStateMachineComponent::ProcessCustomFoleyParticle");
        // The distance is drawn anew after each drop, so the spacing varies whenever the entry has
        // a spread.
        entry.next = KyCharacterVisuals::DrawFoleyDistance(entry.minimum, entry.spread);
        entry.last = at;
    }
}
}  // namespace KyCharacterPostPhysicsLocal

// Tells whether the pointer still stands for the effect that was stored. The generation is
// compared because an effect object can be alive again as a different effect; a non-null pointer
// alone proves nothing.
bool KyCharacterVisuals::IsCurrent(const Machine::Visuals::HeldEffect& held)
{
    return held.effect != nullptr && held.effect->IsAlive() && held.effect->GetGeneration() == held.generation;
}

namespace KyCharacterPostPhysicsLocal
{
using Held = Machine::Visuals::HeldEffect;

KyParticleEmitterComponent* PostPhysicsEmitter(const Machine& m)
{
    KyEntity* owner = m.GetEntity();
    return owner != nullptr ? owner->GetComponent<KyParticleEmitterComponent>() : nullptr;
}

// Takes a held effect off the owner's emitter (only while it is still the
// effect that was spawned) and forgets it.
void PostPhysicsDrop(KyParticleEmitterComponent* emitter, Held& held)
{
    if (emitter != nullptr && KyCharacterVisuals::IsCurrent(held))
        emitter->RemoveEffect(held.effect);
    // The record is cleared even when nothing was removed, so callers can store a new effect in it
    // straight away.
    held = Held();
}

// Adds the effect and notes its generation for later IsCurrent checks. Without an emitter, a name
// or a resulting effect, the returned record is empty, which callers test through its effect
// pointer.
Held PostPhysicsSpawn(KyParticleEmitterComponent* emitter, const char* name, const char* tag)
{
    Held held;
    if (emitter == nullptr || name == nullptr || name[0] == '\0')
        return held;
    held.effect = emitter->AddEffect(name, tag);
    if (held.effect != nullptr)
        held.generation = held.effect->GetGeneration();
    return held;
}

// Returns null without a collision component; the contacts may hold no material either, so callers
// must test the result.
const KyCollisionMaterial* PostPhysicsGroundMaterial(const Machine& m)
{
    const KyComponentCollision* collision = m.GetCollision();
    return collision != nullptr ? collision->GetContacts().m_groundMaterial : nullptr;
}

// The footstep the run state asked for: the ground material's walk particle.
void PostPhysicsFootstep(Machine& m)
{
    const KyCollisionMaterial* material = PostPhysicsGroundMaterial(m);
    if (material == nullptr || material->m_walkParticle.IsEmpty())
        return;
    KyParticleMessageDefs::SpawnEffect(m.GetEntityHandle(), material->m_walkParticle,
                                       "KyCharacterStateMachineComponent::ProcessRequestFootStepParticle");
}
}  // namespace KyCharacterPostPhysicsLocal

void Machine::AddDigTrail()
{
    // Called on each post tick, also while paused, to bring the trail in line with
    // m_digTrailWanted and the ground below.
    Visuals& v = *m_visuals;
    KyParticleEmitterComponent* emitter = PostPhysicsEmitter(*this);
    if (!m_digTrailWanted)
    {
        PostPhysicsDrop(emitter, v.digTrail);
        v.digTrailName = "";
        return;
    }
    const KyCollisionMaterial* material = PostPhysicsGroundMaterial(*this);
    // The ground material's own dig particle comes first; the character's tuning fills in where
    // the material has none or there is no ground material.
    const KyStringFixed<64> wanted =
        material != nullptr && !material->m_digStepParticle.IsEmpty() ? material->m_digStepParticle : m_tuning.digStepParticle;
    // Moving onto ground with another particle ends the old trail here, and the next test then
    // starts the new one in the same call.
    if (v.digTrail.effect != nullptr && !(v.digTrailName == wanted))
        PostPhysicsDrop(emitter, v.digTrail);
    // Also true when the trail has ended by itself, so digging on restarts it.
    if (!KyCharacterVisuals::IsCurrent(v.digTrail))
    {
        v.digTrail = PostPhysicsSpawn(emitter, wanted.CStr(), "KyCharacterStateMachineComponent::AddDigTrail");
        v.digTrailName = wanted;
    }
}

void Machine::UpdateCompassTimer(float dt)
{
    Visuals& v = *m_visuals;
    KyParticleEmitterComponent* emitter = PostPhysicsEmitter(*this);
    // With no countdown running, the only work left is to notice that the trail has ended and to
    // take the arrow away with it. UpdateGlow shows or hides the arrow from this flag.
    if (!(v.offScreenTimer > 0.0f))
    {
        if (v.offScreenTrail.effect != nullptr && !KyCharacterVisuals::IsCurrent(v.offScreenTrail))
        {
            PostPhysicsDrop(emitter, v.offScreenTrail);
            v.arrow = false;
        }
        return;
    }
    v.offScreenTimer -= dt;
    if (v.offScreenTimer > 0.0f)
        return;
    v.offScreenTimer = 0.0f;
    // The trail marks a player for the others at the machine: it counts the
    // users taking part, not the characters standing in the level.
    if (!IsOwnerLocal() || KyGameEntityUtils::CountActiveUsers() <= 1 || emitter == nullptr)
        return;
    // A trail that is still playing is kept as it is rather than started a second time.
    if (KyCharacterVisuals::IsCurrent(v.offScreenTrail))
        return;
    PostPhysicsDrop(emitter, v.offScreenTrail);
    v.offScreenTrail = PostPhysicsSpawn(emitter, "offscreen_trail", "KyCharacterStateMachineComponent::UpdateCompassTimer");
    if (v.offScreenTrail.effect != nullptr)
        v.offScreenTrail.effect->m_ownerEntity = uint32_t(GetEntityHandle().GetIndex());
    v.arrow = true;
}

void Machine::SetSmokeTrail(KyParticleEffect* effect, float seconds)
{
    // Takes over an effect the caller has already created, after dropping the one held before. A
    // null effect just ends the current trail.
    Visuals& v = *m_visuals;
    PostPhysicsDrop(PostPhysicsEmitter(*this), v.smokeTrail);
    v.smokeTrail.effect = effect;
    v.smokeTrail.generation = effect != nullptr ? effect->GetGeneration() : 0;
    v.smokeTrailTime = seconds;
}

void Machine::UpdateSmokeTrail(float dt)
{
    Visuals& v = *m_visuals;
    if (v.smokeTrail.effect == nullptr)
        return;
    const float decay = m_tuning.smokeTrailGroundDecay;
    // On the ground the time left runs down decay times as fast: with a decay of 3, a dt of 0.1
    // uses up 0.3 seconds. A decay of 0 or less means normal speed everywhere.
    v.smokeTrailTime -= decay > 0.0f && IsOwnerOnGround() ? dt * decay : dt;
    if (v.smokeTrailTime <= 0.0f)
        PostPhysicsDrop(PostPhysicsEmitter(*this), v.smokeTrail);
}

void Machine::SpawnBackpackTrail()
{
    Visuals& v = *m_visuals;
    Visuals::HeldEffect spawned = PostPhysicsSpawn(PostPhysicsEmitter(*this), v.backpackTrailName.CStr(),
                                                   "KyCharacterStateMachineComponent::SpawnBackpackTrail");
    // On failure the held trail and the wanted flag stay as they were. UpdateBackpackTrail, which
    // calls this with the flag already set, therefore tries again on the next tick.
    if (spawned.effect == nullptr)
        return;
    v.backpackTrail = spawned;
    v.backpackTrailWanted = true;
}

void Machine::UpdateBackpackTrail()
{
    Visuals& v = *m_visuals;
    const KyEntity* owner = GetEntity();
    if (!v.backpackTrailWanted || owner == nullptr)
        return;
    // Hiding the owner drops the trail but leaves backpackTrailWanted set, so the trail comes back
    // once the owner is visible again.
    const bool visible = owner->IsVisible();
    if (!visible && v.backpackTrail.effect != nullptr)
        PostPhysicsDrop(PostPhysicsEmitter(*this), v.backpackTrail);
    else if (visible && !KyCharacterVisuals::IsCurrent(v.backpackTrail))
        SpawnBackpackTrail();
}

float KyCharacterVisuals::DrawFoleyDistance(float minimum, float spread)
{
    // A minimum of 2 with a spread of 3 and a draw of 0.5 gives 3.5. Without a spread no random
    // number is drawn.
    return spread > 0.0f ? minimum + spread * KyRandNumManager::GetInstance()->RandUnit() : minimum;
}

// Starts the drop from above when one was requested and, on later ticks, ends its protection at
// landing. It returns true only on the tick that moves the character, and HandlePostTick then
// skips the state's PostTick.
bool Machine::ProcessInsertBeamRequest()
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return false;
    // The exchange reads and clears the request in one step and comes first in the test, so a
    // request that finds the owner dead is discarded rather than kept for later.
    if (m_insertBeamRequest.exchange(0) != 0 && QueryOwnerIsAlive())
    {
        // Above the level's ceiling, standing still in the air, then falling in.
        owner->Teleport(Math::KyVector2(owner->GetPosition().x, KyLevelUtils::GetCeilingHeight() + 1.0f), true);
        if (KyComponentCollision* collision = GetCollision())
        {
            collision->SetVerticalSpeed(0.0f);
            // Only the vertical part is stopped; the horizontal speed carries over into the fall.
            collision->SetLinearVelocity(collision->GetLinearVelocity().x, 0.0f);
        }
        m_tradeShowDrop = !KyBuildMode::IsNotTradeshow();
        // Keeps the no-damage setting below in force until a later call sees the landing.
        m_insertBeamLandingWait = true;
        SetDropInVerticalSmoothing(true);
        KyDamageMessage::SetNoDamageInitialDrop(GetEntityHandle(), GetEntityHandle(), true);
        m_jumpsUsed = 0;
        ChangeState("fall");
        // Returning here keeps the landing test below from running on this tick, when the ground
        // contacts still belong to the old place.
        return true;
    }
    if (!m_insertBeamLandingWait)
        return false;
    // Mounting something or dying ends the wait as well, otherwise the no-damage setting would
    // outlast the drop.
    if (IsOwnerOnGround() || KyCharacterUtils::GetMount(GetEntityHandle()).IsValid() || !QueryOwnerIsAlive())
    {
        KyDamageMessage::SetNoDamageInitialDrop(GetEntityHandle(), GetEntityHandle(), false);
        m_tradeShowDrop = false;
        m_insertBeamLandingWait = false;
    }
    return false;
}

// Runs the post-physics work in a fixed order: terrain and tracking, requests that change the
// state, particles, the top state's own PostTick, then the visuals that build on all of these.
// Only part of it stops while paused.
void Machine::HandlePostTick(float dt, bool paused)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    Visuals& v = *m_visuals;
    // A depth change is stored until this point and applied once, paused or not.
    if (v.depthPending)
    {
        owner->SetDepth(v.depth);
        v.depthPending = false;
    }
    if (!paused)
    {
        PostPhysicsAlignToTerrain(*this, dt);
        PostPhysicsUpdateBeamParticle(*this);
        // Stationary tracking: the smoothed horizontal speed of the bottom of the mount chain.
        const KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(GetEntityHandle());
        // A rider is measured by what carries it at the bottom of the chain; without a valid mount
        // the owner itself is used.
        const KyEntity* tracked = bottom.IsValid() && bottom.Get() != nullptr ? bottom.Get() : owner;
        const Math::KyVector2 position(tracked->GetPosition().x, tracked->GetPosition().y);
        const float speed = dt > 0.0f ? std::fabs(position.x - m_lastStationaryPosition.x) / dt : 0.0f;
        // Each tick keeps seven eighths of the old value. Going from rest to a steady speed of 8
        // gives 1, then 1.875, so a short jolt barely counts. A dt of 0 adds a speed of 0 instead
        // of dividing by it.
        m_smoothedSpeed = m_smoothedSpeed * 0.875f + speed * 0.125f;
        // Adds up the time spent at or below the stationary speed and starts over as soon as the
        // smoothed speed exceeds it.
        m_timeSlow = std::fabs(m_smoothedSpeed) > m_tuning.stationarySpeed ? 0.0f : m_timeSlow + dt;
        m_lastStationaryPosition = position;
        const StateBase* top = GetTopState();
        // Without a top state, or with an answer other than 1, pickup is not permitted.
        m_pickupPermitted = top != nullptr && top->GetPickupPermission() == 1;
        // Contacts with ignored draggers are removed by handle index. The list is good for one
        // unpaused tick and is emptied afterwards; while paused it waits.
        for (const KyEntityHandle& ignored : m_ignoredDraggers)
            m_dragFallContacts.erase(std::remove_if(m_dragFallContacts.begin(), m_dragFallContacts.end(),
                                                    [&](const KyEntityHandle& h) { return h.GetIndex() == ignored.GetIndex(); }),
                                     m_dragFallContacts.end());
        m_ignoredDraggers.clear();
    }
    const bool droppedIn = ProcessInsertBeamRequest();
    if (m_assembleRequest.exchange(0) != 0 && QueryOwnerIsAlive())
    {
        // Sets the jump count to the whole allowance, for example 1 + 2 = 3, with 0 as the floor
        // for a negative sum.
        m_jumpsUsed = std::max(0, m_extraJumps + m_tuning.maxJumpCount);
        ChangeState("assemble");
    }
    // Custom foley replaces the footsteps; off the ground neither is served.
    if (!m_visuals->foley.empty())
    {
        if (!paused)
            PostPhysicsCustomFoley(*this, *owner);
    }
    else if (m_footstepRequest)
        PostPhysicsFootstep(*this);
    // Cleared whether or not a particle was spawned, so a request made in the air or with custom
    // foley does not show up later.
    m_footstepRequest = false;
    AddDigTrail();
    UpdateCompassTimer(dt);
    // The ground contacts are those of the place the beam took the player
    // from until the next physics step: "fall" must not land on them.
    if (StateBase* top = GetTopState(); top != nullptr && !droppedIn)
        top->PostTick(dt, paused);
    // Follows the state's PostTick, so a tilt the state sets there is seen on the same tick.
    PostPhysicsApplyTilt(*this);
    UpdateBackpack(dt);
    UpdateBackpackTrail();
    PostPhysicsTurnHead(*this);
    // Only entries whose second value is true are announced. The list is not changed here; entries
    // leave it in DropCarriedObject.
    if (TakeDropCarriedObjectsRequest() && IsOwnerLocal())
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            for (const auto& carried : m_carriedObjects)
                if (carried.second)
                {
                    KyEntityMessage drop(kPostPhysicsMsgRequestDropCarryObject);
                    drop.SetArgument(carried.first);
                    entities->SendMsgToSubscribers(drop);
                }
    // Landing or death ends the terrain-only fall and switches the volume mask bits back on.
    if (!paused && m_fallOnlyToTerrain && (IsOwnerOnGround() || !QueryOwnerIsAlive()))
    {
        m_fallOnlyToTerrain = false;
        if (KyComponentCollision* collision = GetCollision())
            collision->GetInterface().SetVolumeMaskBits(0, 2, true);
    }
    UpdateGlow();
}

// --- backpack -------------------------------------------------------------------------------

void Machine::SetBackpack(const char* name, const char* trail, int32_t slow)
{
    // Replaces pack, trail and slowdown together, undoing what the previous pack left behind
    // before the new one is applied. A null name becomes empty, which makes UpdateBackpack hide
    // the pack.
    Visuals& v = *m_visuals;
    v.backpackName = name != nullptr ? name : "";
    PostPhysicsDrop(PostPhysicsEmitter(*this), v.backpackTrail);
    // Cleared before the new trail is tried, because SpawnBackpackTrail sets it again only when an
    // effect was created. A pack without a trail thus leaves nothing for UpdateBackpackTrail to
    // revive.
    v.backpackTrailWanted = false;
    if (trail != nullptr && trail[0] != '\0')
    {
        v.backpackTrailName = trail;
        SpawnBackpackTrail();
    }
    // The old slowdown is lifted with the same amount it was applied with, which is why it is
    // stored. Going from 20 to 30 first takes off 20 and then applies 30.
    if (v.backpackSlow != 0.0f)
    {
        KyStatusEffectMessage::SlowCharacterMove(GetEntityHandle(), int32_t(v.backpackSlow), 0.0f, false);
        v.backpackSlow = 0.0f;
    }
    if (slow != 0)
    {
        v.backpackSlow = float(slow);
        KyStatusEffectMessage::SlowCharacterMove(GetEntityHandle(), slow, 0.0f, true);
    }
}

void Machine::UpdateBackpack(float dt)
{
    // Sets the pack's frames anew on each call, so changes to the name, damage, papers or meter
    // need only be stored in the visuals to appear.
    Visuals& v = *m_visuals;
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    KyMovieClipRef guy = clip->GetChildByName("guy");
    if (guy.IsEmpty())
        return;
    KyMovieClipRef pack = guy.FindDescendant("backpack");
    // The instance name is tried first, then the exported clip's name.
    if (pack.IsEmpty())
        pack = guy.FindDescendantByExportName("duvev.backpacks");
    if (pack.IsEmpty())
        return;
    if (v.backpackName.IsEmpty())
    {
        pack.SetVisible(false);
        return;
    }
    pack.GotoLabel(v.backpackName.CStr(), false);
    pack.SetVisible(true);
    pack.GetChild("anim").GotoFrame(v.damageFrame, false);
    KyMovieClipRef papers = pack.GetChild("papers");
    if (papers.IsValid())
    {
        // A frame beyond the last one, such as 11 of 10, clears the pack's name. The pack is then
        // hidden by the next call, not by this one.
        if (v.intelFrame > papers.GetTotalFrames())
        {
            v.backpackName = "";
            v.meterClipName = "";
            return;
        }
        papers.GotoFrame(v.intelFrame, false);
    }
    if (v.meterClipName.IsEmpty())
        return;
    KyMovieClipRef meter = pack.GetChild(v.meterClipName.CStr());
    if (meter.IsEmpty())
        return;
    const uint16_t target = KyCharacterVisuals::MeterTargetFrame(meter.GetTotalFrames(), v.meterPercent);
    bool moved = false;
    // The frame reached and the spare time are kept in the visuals, so the climb goes on from tick
    // to tick.
    const uint16_t frame = KyCharacterVisuals::StepMeter(target, v.meterFrame, v.meterTimer, dt, moved);
    meter.GotoFrame(frame, false);
    if (moved)
        meter.Play();
}

// --- glow --------------------------------------------------------------------------------------

float Machine::GetGlowAlpha() const
{
    // Gives 0 for no glow up to 1 for full glow. The order of the tests matters: suppression and a
    // lone player win over the user's wish to ignore the zoom.
    const Visuals& v = *m_visuals;
    if (m_glowSuppressed || v.glowHidden)
        return 0.0f;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    if (players.count <= 1)
        return 0.0f;
    if (v.glowIgnoresZoom)
        return 1.0f;
    // An empty or reversed fade range gives no glow and would also make the division below
    // meaningless.
    if (!(m_glowFadeEndZoom > m_glowFadeStartZoom))
        return 0.0f;
    // The gameplay camera's zoom; 1 while no camera answers.
    float zoom = 1.0f;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyGameplayCameraState state;
        KyEntityMessage ask(kPostPhysicsMsgQueryCameraState);
        ask.SetArgument<KyGameplayCameraState*>(&state);
        entities->SendMsgToSubscribers(ask);
        if (ask.HasFlag(KyEntityMessage::kFlagHandled))
            zoom = state.zoomFraction;
    }
    // Full glow up to the start zoom, none from the end zoom on. With a range from 0.2 to 0.6, a
    // zoom of 0.4 gives 0.5.
    return 1.0f - std::clamp((zoom - m_glowFadeStartZoom) / (m_glowFadeEndZoom - m_glowFadeStartZoom), 0.0f, 1.0f);
}

void Machine::TakeGameplayCameraSettings(const KyGameplayCameraSettings& settings)
{
    m_glowFadeStartZoom = settings.playerGlowMinZoomFraction;
    m_glowFadeEndZoom = settings.playerGlowMaxZoomFraction;
}

void Machine::SetUpGlowForLevel()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The camera copies its whole record into the answer; an end zoom
        // left below 0 means no camera answered.
        KyGameplayCameraSettings settings;
        settings.playerGlowMaxZoomFraction = -1.0f;
        KyEntityMessage ask(kPostPhysicsMsgQueryCameraSettings);
        ask.SetArgument<KyGameplayCameraSettings*>(&settings);
        entities->SendMsgToSubscribers(ask);
        // Without an answer the fade range stays as it was.
        if (settings.playerGlowMaxZoomFraction >= 0.0f)
            TakeGameplayCameraSettings(settings);
    }
    const IKyGameFlow* game = IKyGameFlow::Peek();
    // A player starts with its user's preference; "InformChangeGlowIgnoresZoom "
    // follows later changes.
    const int32_t playerIndex = KyGameEntityUtils::GetPlayerIndex(GetEntityHandle());
    if (game != nullptr && playerIndex >= 0 && KyGameEntityUtils::IsPlayerEntity(GetEntityHandle()))
        m_visuals->glowIgnoresZoom = KyGameEntityUtils::GetUserGlowIgnoresZoom(playerIndex);
    const int32_t levelType = game != nullptr ? game->GetCurrentLevelType() : 0;
    // These level types turn the glow off in the character's own tuning, so UpdateGlow stops
    // wanting it and releases a clip that exists.
    if (levelType == 4 || levelType == 5)
    {
        m_levelWithoutGlow = true;
        m_tuning.glowActive = false;
    }
}

void Machine::UpdateGlow()
{
    Visuals& v = *m_visuals;
    // Tested on each call, so losing any one of these conditions releases the clip, and meeting
    // them again builds a new one.
    const bool wanted = m_isPlayer && IsOwnerLocal() && m_tuning.glowActive;
    if (!wanted)
    {
        if (v.glowClip.Get() != nullptr)
            v.glowClip.RemoveFromParentAndRelease();
        return;
    }
    KyEntity* owner = GetEntity();
    // The clip is made on the first call that finds a layer manager and the exported clip; until
    // then later calls try again.
    if (v.glowClip.Get() == nullptr && KyGameServices::Get().m_layerManager != nullptr &&
        KyMovieClipHandle::IsExportedClip("duvev.glow"))
    {
        KyMovieClipHandle::NewMovieClip(v.glowClip, "duvev.glow");
        if (KyMovieClipObject* clip = v.glowClip.Get())
        {
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | 8));
            // Hidden until the alpha has been worked out below, which also covers the case where
            // this call ends early.
            clip->SetVisible(false);
            KyGameEntityUtils::AddNodeToGameLayer(1, clip, m_tuning.glowZOrder);
        }
    }
    KyMovieClipObject* clip = v.glowClip.Get();
    if (clip == nullptr || owner == nullptr)
        return;
    // The clip sits in a game layer rather than under the owner, so position and rotation have to
    // be copied over on each tick.
    const Math::KyVector3& world = owner->GetWorldPosition();
    clip->SetPosition(world.x, world.y);
    clip->SetRotation(owner->GetRotation());
    clip->GetChildByName("arrow").SetVisible(v.arrow);
    const float alpha = GetGlowAlpha();
    clip->SetVisible(alpha > 0.0f);
    if (alpha > 0.0f)
    {
        KyColorTransform colour;
        for (int i = 0; i < 3; ++i)
            colour.m_multiply[i] = v.glowColour[i] / 255.0f;
        // The colour channels are scaled from 0..255 to 0..1, so 51 becomes 0.2; the fourth
        // channel carries the fade.
        colour.m_multiply[3] = alpha;
        clip->SetColorTransform(colour);
    }
}

void Machine::RemoveVisuals()
{
    Visuals& v = *m_visuals;
    if (v.glowClip.Get() != nullptr)
        v.glowClip.RemoveFromParentAndRelease();
    // Without an entity there is nothing to send the removal to; the flags are reset all the same.
    if (v.extractTransformApplied && GetEntity() != nullptr)
        KyGraphicMessage::RemoveColorAdjustment(GetEntityHandle(), GetEntityHandle(), v.extractTransform);
    v.extractTransformApplied = false;
    v.extractTint = v.extractTintTarget = 0.0f;
    v.beamEffect = nullptr;
    // The emitter owns the effects: they are forgotten, not removed.
    v.smokeTrail = v.digTrail = v.backpackTrail = Visuals::HeldEffect();
    v.digTrailName = "";
    // Keeps UpdateBackpackTrail from spawning the forgotten trail again.
    v.backpackTrailWanted = false;
}

// --- carried objects --------------------------------------------------------------------

bool Machine::DropCarriedObject(const KyEntityHandle& object, bool flag)
{
    // Returns true only if the object was in the carried list. A null handle or an object not
    // carried changes nothing.
    if (object.IsNull())
        return false;
    auto& carried = m_carriedObjects;
    const auto it = std::find_if(carried.begin(), carried.end(),
                                 [&](const auto& e) { return e.first.GetIndex() == object.GetIndex(); });
    if (it == carried.end())
        return false;
    // Taken off the list before the object is told, so a handler that asks again during the
    // message no longer finds it carried.
    carried.erase(it);
    SetBackpack("");
    if (KyEntity* entity = object.Get(); entity != nullptr && entity->IsAlive())
    {
        KyEntityMessage drop(KyHash::Compute("InformDrop"));
        drop.SetArgument(flag);
        entity->HandleMessage(drop);
        // Asked a second time because handling the message may have ended the entity. A living one
        // is detached from its parent but not destroyed.
        if (entity->IsAlive())
            if (KyDisplayNodeObject* parent = entity->GetParent())
                parent->RemoveChild(entity);
    }
    return true;
}

KyEntityHandle Machine::FindCarriedObjectOfKind(const char* question)
{
    // The question is a message name. The first living carried entity that handles it is the
    // match, so list order decides between several; an empty handle means none did.
    const uint32_t id = KyHash::Compute(question);
    for (const auto& carried : m_carriedObjects)
    {
        KyEntity* entity = carried.first.Get();
        KyEntityMessage ask(id);
        if (entity != nullptr && entity->IsAlive() && entity->HandleMessage(ask) == kMsgResultHandled)
            return carried.first;
    }
    return KyEntityHandle();
}

int32_t Machine::DropCarriedObjectOfKind(const char* question)
{
    const KyEntityHandle object = FindCarriedObjectOfKind(question);
    if (!object.IsValid())
        return kMsgResultNotHandled;
    const bool dropped = DropCarriedObject(object, false);
    // The handle is resolved again since the drop message may already have ended the entity.
    // Unlike DropCarriedObject alone, this destroys what was dropped.
    if (KyEntity* entity = object.Get(); entity != nullptr && entity->IsAlive())
        entity->Destroy();
    return dropped ? kMsgResultHandled : kMsgResultNotHandled;
}
