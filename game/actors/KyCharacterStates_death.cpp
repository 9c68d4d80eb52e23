// The states between an alien's death and its return: the body vanishes and a
// corpse takes its place, the player asks to be revived, and comes back by
// revival, launch pod, assembly or the post-fail spawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyDuvevCorpseComponent.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyLevelRange.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace KyCharacterDeathLocal
{
using Machine = KyCharacterStateMachineComponent;

// Each id is hashed at compile time from the exact text in quotes. Changing a single letter here
// gives a different id, and a receiver that hashes the old text no longer matches it.
constexpr uint32_t kDeathMsgPlayerHasDied = KyHash::Compute("PlayerHasDied");
constexpr uint32_t kDeathMsgRequestSelfRevive = KyHash::Compute("RequestSelfRevive");
constexpr uint32_t kDeathMsgEnteredNoRevive = KyHash::Compute("InformCharacterEnteredDeathNoRevive");
constexpr uint32_t kDeathMsgRefreshCameraTargets = KyHash::Compute("RequestRefreshCameraTargets");
constexpr uint32_t kDeathMsgInformNoRevive = KyHash::Compute("InformNoReviveState");
constexpr uint32_t kDeathMsgQueryEquipment = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kDeathMsgQueryPalettes = KyHash::Compute("QueryPalettes");
constexpr uint32_t kDeathMsgCorpseName = KyHash::Compute("GetCorpseEntityName");
constexpr uint32_t kDeathMsgSetInvincibility = KyHash::Compute("DamageSetInvincibility");
constexpr uint32_t kDeathMsgCannotRideTimer = KyHash::Compute("SetDuvevCannotRideTimer");
constexpr uint32_t kDeathMsgQueryPaletteHandle = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kDeathMsgEnablePlayerControl = KyHash::Compute("RequestEnablePlayerControl");
constexpr uint32_t kDeathMsgBlockJuicePickup = KyHash::Compute("SetPlayerStateBlockJuicePickup");
constexpr uint32_t kDeathMsgToggleAttachedVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t kDeathMsgSilhouette = KyHash::Compute("Sihouette.SetActive");
// The layer the character and its corpse live on ("layerdefault").
constexpr int32_t kDeathCharacterLayer = 1;

void DeathToSubscribers(uint32_t id)
{
    // Without an entity manager the message is dropped silently, so callers need no check of their
    // own.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

void DeathSetOwnerVisible(KyEntity* owner, bool visible)
{
    if (owner != nullptr)
        owner->SetVisible(visible);
}

void DeathSendInvincibility(Machine* machine)
{
    // Tuning holds the length in seconds. The negated comparison rejects zero, negative values and
    // NaN alike, so no message is sent with a useless duration.
    const float seconds = machine->GetTuning().respawnInvincible;
    if (!(seconds > 0.0f))
        return;
    KyEntityMessage message(kDeathMsgSetInvincibility);
    message.SetArgument(seconds);
    machine->SendMsgToEntity(message);
}

void DeathAllowRide(Machine* machine, bool allow)
{
    // The character passes its own handle twice, so the permission it changes is the one on
    // itself. States that forbid riding in OnEnter have to allow it again in OnExit, because
    // nothing here restores it automatically.
    KyDuvevRideMessage::SetStateMachineAllowRide(machine->GetEntityHandle(), machine->GetEntityHandle(), allow);
}

void DeathSetGravity(Machine* machine, bool on)
{
    if (KyComponentCollision* collision = machine->GetCollision())
        collision->m_gravityEnabled = on;
}

bool DeathIsOwnerLocalOrMissing(const Machine* machine, bool& missing)
{
    // A missing entity gives a false result and sets the out parameter, so callers that read only
    // the result treat a missing owner like a remote one.
    missing = machine->GetEntity() == nullptr;
    return !missing && machine->IsOwnerLocal();
}
}  // namespace KyCharacterDeathLocal

using namespace KyCharacterDeathLocal;
using Death = KyCharacterStateMachineComponent::StateDeath;

// --- shared operations ------------------------------------------------------------

void KyCharacterStateMachineComponent::SetInNoReviveState(bool noRevive)
{
    // Only real changes go further. A repeated call with the same value leaves collision and
    // gravity alone and sends no message, which lets the states call this freely on entry and
    // exit.
    if (noRevive == m_inDeathNoReviveState)
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyCharacterStateMachineComponent::SetInNoReviveState",
          "Setting no revive state to %u", unsigned(noRevive));
    // The flag is stored before the owner is looked up, so it stays correct even when there is no
    // entity to inform.
    m_inDeathNoReviveState = noRevive;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (KyComponentCollision* collision = GetCollision())
    {
        // The main volume and gravity switch together. With the volume off but gravity still on,
        // nothing would hold the hidden body up and it would fall out of the level.
        collision->SetMainVolumeEnabled(!noRevive);
        collision->m_gravityEnabled = !noRevive;
    }
    KyEntityMessage inform(kDeathMsgInformNoRevive);
    inform.SetArgument(noRevive);
    owner->HandleMessage(inform);
}

void KyCharacterStateMachineComponent::PlayDeathSound()
{
    // An empty sound name in the tuning means this character dies silently.
    if (m_tuning.deathSound.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), m_tuning.deathSound.CStr(), false,
                                     false, false);
}

void KyCharacterStateMachineComponent::RequestEnablePlayerControl(bool enable)
{
    KyEntityMessage message(kDeathMsgEnablePlayerControl);
    message.SetArgument(enable);
    SendMsgToEntity(message);
}

void KyCharacterStateMachineComponent::StateBase::SetJuicePickupBlocked(bool blocked)
{
    KyEntityMessage message(kDeathMsgBlockJuicePickup);
    message.SetArgument(blocked);
    m_component->SendMsgToEntity(message);
}

void KyCharacterStateMachineComponent::StateBase::SetAttachedVisualsVisible(bool visible)
{
    KyEntityMessage message(kDeathMsgToggleAttachedVisuals);
    message.SetArgument(visible);
    m_component->SendMsgToEntity(message);
}

void KyCharacterStateMachineComponent::StateBase::SetSilhouetteActive(bool active)
{
    KyEntityMessage message(kDeathMsgSilhouette);
    message.SetArgument(active);
    m_component->SendMsgToEntity(message);
}

// --- death ----------------------------------------------------------------------

void Death::OnEnter(const char* previous)
{
    (void)previous;
    // The state object outlives a single death, so everything the timers and one-shot flags
    // remember is reset here. A leftover m_noReviveHandled or m_effectsPlayed would suppress the
    // no-revive step or the death sound on the second death.
    m_corpse = KyEntityHandle();
    m_deathTime = m_noReviveSendTime = 0.0f;
    m_noReviveHandled = m_effectsPlayed = m_destroyRequested = false;
    KyEntity* owner = Owner();
    const KyEntityHandle self = m_component->GetEntityHandle();
    DeathSetOwnerVisible(owner, false);
    // While the target window beam holds the character, the leftover push is zeroed. Tick also
    // leaves the move velocity alone in that case, so this state does not pull against the beam.
    if (m_component->IsHeldByTargetWindowBeam())
        if (KyComponentCollision* collision = m_component->GetCollision())
        {
            KyImpactDirectionSettings settings;
            collision->SetPushVelocity(Math::KyVector2(0.0f, 0.0f), &settings);
        }
    // Corpse data is gathered now, while the owner's scale, position and last push still describe
    // the moment of death. SpawnCorpse uses it later, from PostTick.
    if (m_infoReady)
        PrepareCorpse();
    else
    {
        // This branch makes a death without a corpse: m_spawnPending ends up false, so the
        // defaults below are never spawned. Starting m_deathTime at kNoReviveTime makes the first
        // UpdateTimer find the wait already over, for a local player as well as for a non-player.
        // m_infoReady goes back to true, so the next death takes the normal path.
        ClearCorpseInfo();
        m_corpseTemplate = "duvev_corpse";
        m_position = m_velocity = Math::KyVector2(0.0f, 0.0f);
        m_scale = Math::KyVector2(1.0f, 1.0f);
        m_layer = 0;
        m_deathTime = kNoReviveTime;
        m_infoReady = true;
    }
    KyCharacterUtils::ClearInvulnerability(self);
    m_component->m_controlDisabled = true;
    m_component->SetMoveAccel(m_component->GetTuning().accel[KyCharacterTuning::kAccelIdle]);
    m_component->SetPushBlockFlags(4, true);
    m_component->SetHeadLookAngle(0.0f);
    m_component->SetHeadLookMode(0);
    m_component->ResetSprint();
    m_component->EndLowerGravity();
    // This has to come before the player block below, which may switch the no-revive state on at
    // once. In the reverse order the early no-revive would be undone.
    m_component->SetInNoReviveState(false);
    m_component->SetGlowSuppressed(true);
    m_component->m_dragFallContacts.clear();
    m_component->m_ignoredDraggers.clear();
    // Rides end both ways.
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    // First the case where the dead character sits on another one: the mount is told that the ride
    // ended, then the link is removed.
    if (mount.IsValid())
    {
        KyDuvevRideMessage::PostDuvevRideEnd(mount, self, true);
        KyCharacterUtils::Dismount(self, mount);
    }
    const KyEntityHandle rider = KyCharacterUtils::GetRider(self);
    if (rider.IsValid())
    {
        // Now the case where someone sits on the dead character. The forced dismount is tried
        // first, and the rider is asked for again afterwards; only if the link still exists is it
        // ended by hand, so a ride is not ended twice.
        KyDuvevRideMessage::ForceDismount(self, true, Math::KyVector2(0.0f, 0.0f));
        if (KyCharacterUtils::GetRider(self).IsValid())
        {
            KyDuvevRideMessage::PostDuvevRideEnd(self, rider, true);
            KyCharacterUtils::Dismount(rider, self);
        }
    }
    if (m_component->IsPlayer())
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyPlayerHasDiedMessageData data;
            // Only the two low bits are announced. With m_deathFlags at 7, subscribers receive 3.
            // Bit 4 is internal to this state and is set only after the message has gone out.
            data.flags = uint8_t(m_component->m_deathFlags & 3);
            KyEntityMessage died(kDeathMsgPlayerHasDied);
            died.SetArgument(self);
            died.SetResult(data);
            entities->SendMsgToSubscribers(died);
        }
        // Bit 1 without bit 2 skips the chance of revival and goes to no-revive right away. OnExit
        // sets bit 2, so a later death does not take this branch while that bit remains. Bit 4
        // records the decision, and UpdateTimer relies on it when the owner is not local.
        if ((m_component->m_deathFlags & 1) != 0 && (m_component->m_deathFlags & 2) == 0)
        {
            m_component->SetInNoReviveState(true);
            m_component->m_deathFlags |= 4;
        }
    }
    // OnExit reverses the invulnerability, the ride ban, the interpolation flag and the head look
    // flag, so a change to one of these belongs in both places. The down shot and landing flags
    // are simply cleared and are not set again on exit.
    m_component->SetStateInvulnerable(true);
    m_component->m_downShotAllowed = false;
    DeathAllowRide(m_component, false);
    m_component->m_landingFlag = false;
    m_component->m_allowRemoteInterpolationFacing = false;
    m_component->m_headLookDisabled = true;
}

// The lists a corpse is dressed from go back to the thread's spares, so
// that the next character's death fills them again without allocating.
void Death::ClearCorpseInfo()
{
    GiveCorpseLists();
    m_spawnPending = false;
}

void Death::PrepareCorpse()
{
    // Clearing first also resets m_spawnPending, so leaving early for want of an owner means that
    // no corpse is spawned.
    ClearCorpseInfo();
    KyEntity* owner = Owner();
    if (owner == nullptr)
        return;
    TakeCorpseLists();
    KyEntityMessage equipment(kDeathMsgQueryEquipment);
    // The address of the list is sent, so whoever answers fills this state's own list directly.
    // The lists must therefore be taken from the spares before the query goes out. The palettes
    // work the same way.
    equipment.SetArgument(&m_equipment);
    m_component->SendMsgToEntity(equipment);
    KyEntityMessage palettes(kDeathMsgQueryPalettes);
    palettes.SetArgument(&m_palettes);
    m_component->SendMsgToEntity(palettes);
    KyEntityMessage name(kDeathMsgCorpseName);
    // An empty string goes in as the argument and the answer is read back from the same message.
    // If nobody answers, the template name stays empty and SpawnCorpse creates nothing.
    name.SetArgument(KyStringFixed<64>());
    m_component->SendMsgToEntity(name);
    m_corpseTemplate = name.GetArgument<KyStringFixed<64>>();
    // The corpse faces the side the last hurt push came from.
    const float side = m_component->m_lastHurtPush.x > 0.0f ? -1.0f : 1.0f;
    // The absolute value drops the side the character was facing, so only the push decides. For
    // example, an owner scale of -0.5 with a push of +300 gives 0.5 times -1, which is -0.5; a
    // push of -300 gives +0.5. A push of exactly zero counts as positive facing.
    m_scale = Math::KyVector2(std::fabs(owner->GetScale().x) * side, owner->GetScale().y);
    const Math::KyVector3& world = owner->GetWorldPosition();
    m_position = Math::KyVector2(world.x, world.y);
    m_layer = kDeathCharacterLayer;
    m_spawnPending = true;
    if (const KyComponentCollision* collision = m_component->GetCollision())
    {
        // Running speed and push are added, and the sum is limited to the maximum move speed if
        // there is one. With a cap of 600, a speed of 500 and a push of 300 make 800, which
        // becomes 600. The vertical part is not limited.
        const float cap = collision->m_maxMoveSpeed;
        float x = collision->GetMoveSpeed() + m_component->m_lastHurtPush.x;
        if (cap > 0.0f)
            x = std::clamp(x, -cap, cap);
        m_velocity = Math::KyVector2(x, collision->GetVerticalSpeed() + m_component->m_lastHurtPush.y);
    }
}

void Death::SpawnCorpse()
{
    if (!m_spawnPending)
        return;
    // The request is used up before anything can fail, so there is one attempt for each death and
    // PostTick does not retry every frame.
    m_spawnPending = false;
    // A character that names no corpse (or died at creation) leaves none.
    if (m_corpseTemplate.IsEmpty() || !m_corpseWanted)
        return;
    const float position[2] = {m_position.x, m_position.y};
    KyEntity* corpse =
        KyGameEntityUtils::CreateGenericEntityNonNetworked(position, 0, m_corpseTemplate.CStr(), m_layer, false);
    if (corpse == nullptr)
        return;
    corpse->SetScaleX(m_scale.x);
    // The corpse wears the dead character's equipment and palettes and is
    // thrown with its last velocity; a template without a corpse component
    // stays as it is.
    if (auto* body = corpse->GetComponent<KyDuvevCorpseComponent>())
    {
        KyDuvevCorpseSetupInfo info;
        // The lists are moved into the setup info to avoid copying them, and moved back after
        // Setup. ClearCorpseInfo below can then return their storage to the spares, so it must run
        // after the move back.
        info.equipment = std::move(m_equipment);
        info.palettes = std::move(m_palettes);
        info.scale = m_scale;
        info.velocity = m_velocity;
        info.userIndex = KyGameEntityUtils::GetPlayerIndex(m_component->GetEntityHandle());
        body->Setup(info);
        // The corpse copied what it wears; the lists' room goes back to the spares.
        m_equipment = std::move(info.equipment);
        m_palettes = std::move(info.palettes);
    }
    ClearCorpseInfo();
    // The handle is kept only where the owner is local. Elsewhere m_corpse stays invalid, and Tick
    // holds the hidden character still instead of making it follow.
    if (m_component->IsOwnerLocal())
        m_corpse = corpse->GetHandle();
}

void Death::UpdateTimer(float dt)
{
    m_deathTime += dt;
    m_noReviveSendTime += dt;
    const bool player = m_component->IsPlayer();
    // There is no one-shot flag here: the request goes out on every tick from kReviveRequestTime
    // until the player is alive again or enters the no-revive state.
    if (player && !m_component->m_inDeathNoReviveState && m_deathTime >= kReviveRequestTime)
    {
        KyEntityMessage revive(kDeathMsgRequestSelfRevive);
        m_component->SendMsgToEntity(revive);
    }
    if (!player)
    {
        // Characters that are not players cannot be revived by this state. They only raise a flag
        // here, and PostTick destroys the entity, so it does not vanish in the middle of Tick,
        // where CheckAlive still runs.
        if (m_deathTime >= kNoReviveTime)
            m_destroyRequested = true;
        return;
    }
    bool missing = false;
    const bool local = DeathIsOwnerLocalOrMissing(m_component, missing);
    // A local owner goes by its own clock. For any other owner the clock does not count, and the
    // step waits for bit 4 in the death flags.
    const bool due = local ? m_deathTime >= kNoReviveTime : (m_component->m_deathFlags & 4) != 0;
    if (m_noReviveHandled || !due)
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyCharacterStateMachineComponent::StateDeath::UpdateTimer",
          "Handling no revive state");
    // This flag is separate from m_inDeathNoReviveState because OnEnter may already have set that
    // one. The subscribers still have to be told once, even when SetInNoReviveState below finds
    // nothing to change.
    m_noReviveHandled = true;
    m_component->SetInNoReviveState(true);
    // Both messages follow the state change, so a subscriber that looks at the character while
    // handling them already finds it in no-revive.
    DeathToSubscribers(kDeathMsgEnteredNoRevive);
    DeathToSubscribers(kDeathMsgRefreshCameraTargets);
}

void Death::CheckAlive()
{
    bool missing = false;
    const bool local = DeathIsOwnerLocalOrMissing(m_component, missing);
    // A remote character must have been dead for at least kRemoteMinTime before an alive answer
    // ends the state. A local one may leave on the first tick that reports it alive.
    if ((!local && m_deathTime < kRemoteMinTime) || !m_component->QueryOwnerIsAlive())
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyCharacterStateMachineComponent::StateDeath::CheckAlive",
          "Detected player entity is alive, exiting death state");
    ChangeStateIfNotCurrent("idle");
}

void Death::Tick(float dt)
{
    UpdateGunArm();
    KyComponentCollision* collision = m_component->GetCollision();
    if (!m_noReviveHandled)
    {
        // The invisible character follows its corpse, so the camera does.
        if (collision != nullptr && !m_component->IsHeldByTargetWindowBeam())
        {
            const KyEntity* corpse = m_corpse.Get();
            const KyEntity* owner = Owner();
            if (corpse != nullptr && owner != nullptr && dt > 0.0f)
            {
                // The velocity is chosen to close seven eighths of the gap in one tick, whatever
                // the frame time. With a gap of 80 units and a dt of 1/30, the speed is 80 * 0.875
                // * 30 = 2100, which covers 70 units in that tick and leaves 10. The check that dt
                // is above zero guards this division.
                const float k = 0.875f / dt;
                collision->SetMoveVelocity(Math::KyVector2((corpse->GetPosition().x - owner->GetPosition().x) * k,
                                                           (corpse->GetPosition().y - owner->GetPosition().y) * k));
            }
            else
                collision->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        }
    }
    else
        m_component->SetMoveVelocity(0.0f);
    // The timer runs before the alive check, so a character revived during this tick has already
    // had its time counted when CheckAlive compares it with the remote minimum.
    UpdateTimer(dt);
    CheckAlive();
}

void Death::PostTick(float dt, bool paused)
{
    (void)dt;
    (void)paused;
    // Sound and rumble play once for each death, on the first PostTick. A death that wants no
    // corpse is also silent, but it still rumbles.
    if (!m_effectsPlayed)
    {
        if (m_corpseWanted)
            m_component->PlayDeathSound();
        m_component->PlayRumble("playerdeath");
        m_effectsPlayed = true;
    }
    SpawnCorpse();
    KyEntity* owner = Owner();
    if (m_destroyRequested)
    {
        m_destroyRequested = false;
        if (owner != nullptr)
            owner->Destroy();
        // Returning at once keeps the code below from touching an owner that has just been
        // destroyed.
        return;
    }
    // An invisible body left in the no-revive state stays inside the level's ring.
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (m_component->m_inDeathNoReviveState && owner != nullptr && range != nullptr && range->m_width > 0.0f)
    {
        // The borders are compared in world space, but the shift is applied to the entity's own
        // position. With a left border of 0 and a width of 6000, a body at -50 reappears at 5950.
        const float x = owner->GetWorldPosition().x;
        const float y = owner->GetPosition().y;
        if (x < range->m_left)
            owner->Teleport(Math::KyVector2(owner->GetPosition().x + range->m_width, y), true);
        else if (x > range->m_right)
            owner->Teleport(Math::KyVector2(owner->GetPosition().x - range->m_width, y), true);
    }
    if (m_component->IsPlayer() && m_component->IsOwnerLocal() && m_noReviveSendTime >= kNoReviveResendTime)
    {
        // The local player repeats its current no-revive value at this interval, whether true or
        // false. SetInNoReviveState reports only changes, so this repeat brings a listener that
        // missed one up to date.
        m_noReviveSendTime = 0.0f;
        KyEntityMessage inform(kDeathMsgInformNoRevive);
        inform.SetArgument(m_component->m_inDeathNoReviveState);
        m_component->SendMsgToEntity(inform);
    }
}

void Death::OnHeartAcquired()
{
    if (!m_component->m_inDeathNoReviveState)
        return;
    m_component->SetInNoReviveState(false);
    // Pulling the clock back to kReviveRequestTime takes it below the no-revive limit but keeps it
    // at the request threshold, so the next UpdateTimer asks for revival immediately. A clock that
    // has not yet reached that point is left as it is.
    m_deathTime = std::min(m_deathTime, kReviveRequestTime);
}

void Death::OnExit(const char* next)
{
    (void)next;
    m_corpse = KyEntityHandle();
    // Both options return to their defaults here, so a request for no corpse or for the quick path
    // applies to one death only.
    m_corpseWanted = m_infoReady = true;
    // Control and visibility come back only for an owner that is really alive. If the state is
    // left while still dead, the body stays hidden and without control for the next state to
    // handle.
    if (m_component->QueryOwnerIsAlive())
    {
        m_component->m_controlDisabled = false;
        m_component->ClearPushBlockTimer();
        DeathSetOwnerVisible(Owner(), true);
    }
    m_component->SetStateInvulnerable(false);
    DeathAllowRide(m_component, true);
    m_component->m_allowRemoteInterpolationFacing = true;
    m_component->m_headLookDisabled = false;
    m_component->SetInNoReviveState(false);
    m_component->SetGlowSuppressed(false);
    m_component->m_deathFlags |= 2;
}

// --- setupdead -------------------------------------------------------------------

void KyCharacterStateMachineComponent::StateSetupDead::OnEnter(const char* previous)
{
    (void)previous;
    PlayAnim("faux_die", true, false);
    KyMovieClipRef guy = Guy();
    // Jumping to the last frame shows the finished death pose at once instead of playing the fall.
    if (guy.IsValid())
        guy.GotoFrame(guy.GetTotalFrames(), false);
    m_component->m_jumpsUsed = 0;
    m_component->m_diveAvailable = true;
    m_component->m_downShotAllowed = false;
    m_component->m_shootDirectionOverride = false;
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->m_flipSpeedFactor = 1.0f;
    m_component->SetMoveAccel(m_component->GetTuning().accel[KyCharacterTuning::kAccelIdle]);
    DeathAllowRide(m_component, false);
    SetJuicePickupBlocked(true);
    m_component->SetGlowSuppressed(true);
}

void KyCharacterStateMachineComponent::StateSetupDead::OnExit(const char* next)
{
    (void)next;
    DeathAllowRide(m_component, true);
    SetJuicePickupBlocked(false);
    m_component->SetGlowSuppressed(false);
}

// --- launch pod ----------------------------------------------------------------------

void KyCharacterStateMachineComponent::StateLaunchPodPlanning::OnEnter(const char* previous)
{
    (void)previous;
    m_component->SetStateInvulnerable(true);
    DeathAllowRide(m_component, false);
    SetJuicePickupBlocked(true);
    m_component->m_reviving = true;
    m_component->SetGlowSuppressed(true);
    // The state serves living and dead characters. A living one loses control and is hidden while
    // planning, whereas a dead one stays as it is and is only tinted.
    if (m_component->QueryOwnerIsAlive())
    {
        m_component->m_controlDisabled = true;
        m_component->m_downShotAllowed = false;
        DeathSetOwnerVisible(Owner(), false);
    }
    else
    {
        // A lasting tint on the dead character while the player aims.
        KyImpactTint tint = m_component->GetTuning().impactTint;
        tint.duration = 999.0f;
        tint.decay = 0;
        m_component->RequestImpactTint(tint);
    }
    DeathToSubscribers(kDeathMsgRefreshCameraTargets);
    DeathSetGravity(m_component, false);
}

void KyCharacterStateMachineComponent::StateLaunchPodPlanning::OnExit(const char* next)
{
    // When the pod launch follows, control stays disabled, because StateRebirthLaunchPod gives it
    // back in its own OnExit. A null name is replaced by an empty one, since a string_view must
    // not be built from a null pointer.
    if (m_component->QueryOwnerIsAlive() && std::string_view(next != nullptr ? next : "") != "rebirthlaunchpod")
    {
        m_component->m_controlDisabled = false;
        m_component->ClearPushBlockTimer();
        DeathSendInvincibility(m_component);
    }
    m_component->SetStateInvulnerable(false);
    DeathAllowRide(m_component, true);
    SetJuicePickupBlocked(false);
    m_component->m_reviving = false;
    m_component->SetGlowSuppressed(false);
    // This replaces the 999 second tint from OnEnter, which would otherwise stay on the character
    // long after planning. Multipliers of 255 with nothing added leave the colours unchanged. It
    // is sent for living characters too, where it has nothing to replace.
    KyImpactTint neutral;
    neutral.duration = 0.0f;
    neutral.decay = 25;
    neutral.mulred = neutral.mulgreen = neutral.mulblue = 255;
    neutral.addred = neutral.addgreen = neutral.addblue = 0;
    m_component->RequestImpactTint(neutral);
    DeathSetGravity(m_component, true);
}

void KyCharacterStateMachineComponent::StateRebirthLaunchPod::OnEnter(const char* previous)
{
    (void)previous;
    DeathSetOwnerVisible(Owner(), false);
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        // Speed is cleared before gravity, volume and step sync go off, so the hidden body stays
        // in place instead of drifting through the level. OnExit turns all three on again.
        collision->SetLinearVelocity(0.0f, 0.0f);
        collision->m_gravityEnabled = false;
        collision->SetMainVolumeEnabled(false);
        collision->SetStepSyncEnabled(false);
    }
    m_component->SetStateInvulnerable(true);
    DeathAllowRide(m_component, false);
    SetJuicePickupBlocked(true);
    m_component->m_reviving = true;
    m_component->SetGlowSuppressed(true);
    DeathSendInvincibility(m_component);
}

void KyCharacterStateMachineComponent::StateRebirthLaunchPod::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    // The character is pinned until both conditions hold: its owner is alive and launch pod mode
    // is over. Being alive alone is not enough to leave.
    if (!m_component->QueryOwnerIsAlive() || m_component->IsLaunchPodModeActive())
    {
        m_component->SetMoveVelocity(0.0f);
        m_component->SetVerticalVelocity(0.0f);
        return;
    }
    m_component->SetVerticalVelocity(-1.0f);
    ChangeStateIfNotCurrent("idle");
}

void KyCharacterStateMachineComponent::StateRebirthLaunchPod::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        collision->m_gravityEnabled = true;
        collision->SetMainVolumeEnabled(true);
        collision->SetStepSyncEnabled(true);
    }
    DeathSetOwnerVisible(Owner(), true);
    if (m_component->QueryOwnerIsAlive())
    {
        m_component->m_controlDisabled = false;
        m_component->ClearPushBlockTimer();
    }
    m_component->SetStateInvulnerable(false);
    DeathAllowRide(m_component, true);
    SetJuicePickupBlocked(false);
    m_component->m_reviving = false;
    m_component->SetGlowSuppressed(false);
    // The invincibility is requested on entry and once more here, so the returning player has it
    // when control comes back, not just during the flight.
    DeathSendInvincibility(m_component);
}

// --- assemble ---------------------------------------------------------------------------

void KyCharacterStateMachineComponent::StateAssemble::ReleaseClip()
{
    if (m_assemblyClip.Get() != nullptr)
        m_assemblyClip.RemoveFromParentAndRelease();
}

void KyCharacterStateMachineComponent::StateAssemble::OnEnter(const char* previous)
{
    (void)previous;
    m_materializeTime = 0.0f;
    PlayAnim("idle", true, false);
    KyMovieClipRef guy = Guy();
    if (guy.IsValid())
        guy.GotoFrame(1, false);
    m_component->m_controlDisabled = true;
    m_component->SetGlowSuppressed(true);
    KyEntity* owner = Owner();
    // If any of these is missing, no clip is made. That does not block the player: PostTick then
    // finds no skull animation and goes straight to the follow-up state.
    if (KyGameServices::Get().m_layerManager != nullptr && owner != nullptr && owner->GetParent() != nullptr)
    {
        KyMovieClipHandle::NewMovieClip(m_assemblyClip, "duvev");
        if (KyMovieClipObject* clip = m_assemblyClip.Get())
        {
            clip->GotoAndPlayLabel("assemble");
            clip->SetPlayMode(KyMovieClipObject::ParsePlayMode("holdlastframe"));
            // Flag 8: the clip follows the global interface scale.
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | 8));
            KyGameEntityUtils::AddNodeToGameLayer(1, clip, 0);
        }
    }
    // The body is dissolved at once here, brought back gradually by PlayMaterializeFx, and
    // restored at once in OnExit, so leaving early cannot keep it invisible.
    KyRequestDissolveMessageDefs::Send(m_component->GetEntityHandle(), m_component->GetEntityHandle(), 0.0f, 0.0f);
    DeathAllowRide(m_component, false);
    SetAttachedVisualsVisible(false);
}

void KyCharacterStateMachineComponent::StateAssemble::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    if (KyComponentCollision* collision = m_component->GetCollision())
    {
        // Sideways speed runs down to zero gradually, while vertical speed is cleared every tick,
        // so the character neither falls nor rises while it forms.
        collision->ApproachMoveSpeed(0.0f, 1024.0f);
        collision->SetVerticalSpeed(0.0f);
    }
}

void KyCharacterStateMachineComponent::StateAssemble::PostTick(float dt, bool paused)
{
    (void)paused;
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    KyMovieClipObject* clip = m_assemblyClip.Get();
    KyMovieClipRef skull = clip != nullptr ? clip->GetChildByName("skullform") : KyMovieClipRef();
    // Held under the loading screen or a video: the body forms once play shows.
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // This check comes before the sound and before the fallback, so the sound, the animation and
    // the exit all wait until the screen is free.
    if ((queries != nullptr && queries->IsLoadingScreenShowing()) ||
        (menus != nullptr && menus->IsMenuActive("VideoMenu")))
    {
        skull.Stop();
        return;
    }
    // OnExit arms this again, which gives one sound for each assembly however many frames were
    // spent waiting above.
    if (m_soundPending)
    {
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                         "sb_duvev_assemble", false, false, false);
        m_soundPending = false;
    }
    // Without the skull animation there is nothing to wait for: the body is
    // shown again at once (a missing clip would otherwise hold the player here).
    if (skull.IsEmpty())
    {
        ChangeStateIfNotCurrent(m_followUpState.CStr());
        return;
    }
    if (!skull.IsPlaying())
        skull.Play();
    PlayMaterializeFx(dt);
}

void KyCharacterStateMachineComponent::StateAssemble::PlayMaterializeFx(float dt)
{
    KyMovieClipObject* clip = m_assemblyClip.Get();
    KyEntity* owner = Owner();
    if (clip == nullptr || owner == nullptr)
        return;
    const Math::KyVector3& world = owner->GetWorldPosition();
    // The clip sits on the game layer and not under the character, so its position, scale,
    // rotation and depth have to be copied every frame to keep the two together.
    clip->SetPosition(world.x, world.y);
    clip->SetScale(owner->GetScale().x, owner->GetScale().y);
    clip->SetRotation(owner->GetRotation());
    clip->SetDepth(owner->GetDepth() - 10);
    KyMovieClipRef skull = clip->GetChildByName("skullform");
    if (skull.IsPlaying())
    {
        KyStringFixed<64> label;
        // A zero m_materializeTime means the countdown has not started, so this block runs once,
        // when the skull clip reaches its "dissolve" label.
        if (m_materializeTime == 0.0f && skull.GetCurrentFrameLabel(label) && std::strcmp(label.CStr(), "dissolve") == 0)
        {
            if (owner->IsVisible())
                KyParticleMessageDefs::SpawnEffect(m_component->GetEntityHandle(), KyStringFixed<64>("materialize"),
                                                   "KyCharacterStateMachineComponent::StateAssemble::PlayMaterializeFx");
            const int32_t total = skull.GetTotalFrames();
            const int32_t current = skull.GetCurrentFrame();
            // The remaining frames, counting the current one, are turned into seconds at 30 frames
            // per second. At frame 61 of 90 that is 30 frames, or 1.0 second, and the body fades
            // in over 0.9 seconds, finishing just before the state ends. On the last frame one
            // frame is still counted, so the time cannot be zero and look unstarted.
            m_materializeTime = float(current < total ? total - current + 1 : 1) / 30.0f;
            KyRequestDissolveMessageDefs::Send(m_component->GetEntityHandle(), m_component->GetEntityHandle(), 1.0f,
                                               0.9f * m_materializeTime);
        }
        if (skull.GetCurrentFrame() >= skull.GetTotalFrames())
            skull.Stop();
    }
    clip->SetVisible(owner->IsVisible() && skull.IsPlaying());
    if (m_materializeTime > 0.0f)
    {
        m_materializeTime -= dt;
        if (m_materializeTime <= 0.0f)
        {
            m_materializeTime = 0.0f;
            PlayAnim("idle", true, false);
            ChangeStateIfNotCurrent(m_followUpState.CStr());
        }
    }
}

void KyCharacterStateMachineComponent::StateAssemble::OnExit(const char* next)
{
    (void)next;
    m_soundPending = true;
    // A follow-up state set for one assembly does not carry over to the next.
    m_followUpState = "idle";
    m_component->m_controlDisabled = false;
    m_component->SetGlowSuppressed(false);
    SetAttachedVisualsVisible(true);
    DeathAllowRide(m_component, true);
    ReleaseClip();
    KyRequestDissolveMessageDefs::Send(m_component->GetEntityHandle(), m_component->GetEntityHandle(), 1.0f, 0.0f);
}

void KyCharacterStateMachineComponent::StateAssemble::OnDestroy() { ReleaseClip(); }

// --- postfailspawn -------------------------------------------------------------------------

void KyCharacterStateMachineComponent::StatePostFailSpawn::OnEnter(const char* previous)
{
    (void)previous;
    DeathSetGravity(m_component, false);
    DeathSetOwnerVisible(Owner(), false);
    SetAttachedVisualsVisible(false);
    // These flags carry the sequence: the spawn request starts "born", its last frame starts the
    // descent, and touching the ground ends the state. They must all start false, or a second
    // spawn would skip ahead.
    m_landed = m_descending = m_spawnAnimStarted = m_knittingRequested = m_knittingCreated = false;
    m_descendTime = m_gravityFactor = 0.0f;
    m_knittingEffect = nullptr;
    m_component->SendChangeGravityPercent(0, 0.1f);
    m_component->SetVerticalVelocity(0.0f);
    DeathAllowRide(m_component, false);
    SetJuicePickupBlocked(true);
    m_component->m_controlDisabled = true;
    m_component->RequestEnablePlayerControl(false);
    m_component->SetGlowSuppressed(true);
}

int32_t KyCharacterStateMachineComponent::StatePostFailSpawn::OnRequestSpawnAnim(KyEntityMessage& message)
{
    (void)message;
    // The body stays hidden until this message arrives. Nothing else in this state starts the
    // animation, so without the message the character waits here.
    SetSilhouetteActive(false);
    PlayAnim("born", true, false);
    m_spawnAnimStarted = true;
    DeathSetOwnerVisible(Owner(), true);
    return kMsgResultHandled;
}

void KyCharacterStateMachineComponent::StatePostFailSpawn::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    KyComponentCollision* collision = m_component->GetCollision();
    // Landing is tested before the descent can begin below, so the ground the character stands on
    // while being born does not count. The earliest landing is one tick after the descent starts.
    if (m_descending && collision != nullptr && collision->IsOnGround())
        m_landed = true;
    if (m_spawnAnimStarted && !m_descending && IsAnimOnLastFrame() && collision != nullptr)
    {
        // The small shift of 2 units comes before gravity is switched on, so the descent starts
        // from the moved position.
        if (KyEntity* owner = Owner())
            owner->Teleport(Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y - 2.0f), true);
        collision->m_gravityEnabled = true;
        PlayAnim("descend", true, false);
        SetAttachedVisualsVisible(true);
        m_descending = true;
        m_spawnAnimStarted = false;
        m_descendTime = 0.0f;
    }
    // The effect waits until the character's clip contains a "particle" child. Tick only notes the
    // request; PostTick creates the effect and sets m_knittingCreated, so it happens once for each
    // spawn.
    if (!m_knittingCreated && Guy().IsValid() && Guy().GetChild("particle").IsValid())
        m_knittingRequested = true;
    KyEntityMessage cannotRide(kDeathMsgCannotRideTimer);
    // The timer is set to 1.0 again on every tick, so it does not run down while the spawn is
    // still in progress.
    cannotRide.SetArgument(1.0f);
    m_component->SendMsgToEntity(cannotRide);
}

void KyCharacterStateMachineComponent::StatePostFailSpawn::CreateKnittingEffect()
{
    KyEntity* owner = Owner();
    KyParticleEmitterComponent* emitter = owner != nullptr ? owner->GetComponent<KyParticleEmitterComponent>() : nullptr;
    // Without an emitter the sound is skipped as well, and PostTick still marks the effect as
    // created, so it is not tried again.
    if (emitter == nullptr)
        return;
    if (m_knittingEffect != nullptr)
        emitter->RemoveEffect(m_knittingEffect);
    m_knittingEffect =
        emitter->AddEffect("knitted", "KyCharacterStateMachineComponent::StatePostFailSpawn::CreateKnittingEffect");
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_component->GetEntityHandle(), m_component->GetEntityHandle(),
                                     "sb_mothership_particle_spawn", false, false, false);
}

void KyCharacterStateMachineComponent::StatePostFailSpawn::PostTick(float dt, bool paused)
{
    (void)paused;
    if (m_landed)
    {
        ChangeStateIfNotCurrent("idle");
        return;
    }
    if (m_knittingRequested)
    {
        m_knittingRequested = false;
        CreateKnittingEffect();
        m_knittingCreated = true;
    }
    if (m_descending)
    {
        m_descendTime += dt;
        // Gravity rises evenly from none to full in two seconds: after 0.5 seconds the factor is
        // 0.25, after 1 second 0.5, and from 2 seconds on it stays at 1.
        m_gravityFactor = std::clamp(m_descendTime * 0.5f, 0.0f, 1.0f);
        m_component->SendChangeGravityPercent(0, m_gravityFactor);
    }
}

void KyCharacterStateMachineComponent::StatePostFailSpawn::OnExit(const char* next)
{
    (void)next;
    m_knittingEffect = nullptr;
    m_component->SendChangeGravityPercent(0, -1.0f);
    DeathSetGravity(m_component, true);
    DeathAllowRide(m_component, true);
    SetJuicePickupBlocked(false);
    m_component->m_controlDisabled = false;
    m_component->RequestEnablePlayerControl(true);
    m_component->SetGlowSuppressed(false);
    // This undoes the switch made in OnRequestSpawnAnim, and it is sent even if that message never
    // came.
    SetSilhouetteActive(true);
}
