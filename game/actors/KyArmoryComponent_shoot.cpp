// The armory's shots: what its owner answers about them, the fire mode and
// context of a shot, the shoot request and the shot it leaves pending, and
// the armory's tick and the tick after physics that fire it.
#include "game/actors/KyArmoryComponent_local.h"

namespace KyArmoryLocal
{
// Shots leave from the centre of the shooter's hit volumes.
constexpr int32_t kShooterVolumeKind = 1;
// The ray that finds the slope just ahead of a standing shooter: from a unit
// above its position down to it, this far in front.
constexpr float kSlopeRayAhead = 0.625f;
// Y grows downwards here, so the height is subtracted to start the ray above the ground. For a
// shooter at (10, 5) facing left the ray runs from (9.375, 4) to (9.375, 5).
constexpr float kSlopeRayHeight = 1.0f;
constexpr uint16_t kSlopeRayCategories = 1 | 2 | 4;  // terrain, platform, dig-through

// The normal of the ground just ahead of an entity standing on ground; zero
// in the air, on flat ground the ray does not reach, or without a body.
Math::KyVector2 SlopeAhead(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr || !collision->IsOnGround())
        return Math::KyVector2();
    const float x = entity->GetWorldPosition().x, y = entity->GetWorldPosition().y;
    // A negative x scale means the entity faces left, so the probe moves to that side.
    // BuildFireContext reads the facing in the same way.
    const float ahead = entity->GetScale().x < 0.0f ? -kSlopeRayAhead : kSlopeRayAhead;
    KyQueryAttackRayCast ray;
    if (!ray.FindTargets(Math::KyVector2(x + ahead, y - kSlopeRayHeight), Math::KyVector2(x + ahead, y),
                         kSlopeRayCategories, handle) ||
        ray.GetTargets().empty())
        return Math::KyVector2();
    return ray.GetTargets().front().m_normal;
}
}  // namespace KyArmoryLocal

// The answer comes back in the same argument that the question carries. It is preset to true, so a
// receiver that handles the message without changing the argument counts as a yes. An invalid
// target, a missing manager or an unhandled message counts as a no.
bool KyArmoryComponent::AnswersYes(const KyEntityHandle& target, const char* question)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !target.IsValid())
        return false;
    KyEntityMessage message(KyHash::Compute(question));
    message.SetArgument(true);
    return manager->SendMsg(target, message) == kMsgResultHandled && message.GetArgument<bool>();
}

bool KyArmoryComponent::OwnerAnswersTrue(const char* name) const
{
    return AnswersYes(GetEntityHandle(), name);
}

// Returns 1 for down, 2 for up and 0 for neither. Down wins over up, but needs the owner's
// consent. With both flags set and the owner refusing, the result is 2. The owner is asked only
// when aimDown is set.
uint32_t KyArmoryComponent::GetFireMode(bool aimDown, bool aimUp) const
{
    if (aimDown && OwnerAnswersTrue("QueryAllowDownShoot"))
        return 1;
    return aimUp ? 2u : 0u;
}

// Asks whether the owner may shoot downwards and, when firing is true, asks it to act on that.
// HandleShoot calls it with firing false to test whether a running burst may turn down, while
// FirePendingShot calls it with firing true as the shot leaves.
bool KyArmoryComponent::RequestDownShoot(bool charged, bool firing, const KyGun& gun)
{
    const KyShotStyleData& modes = charged ? gun.GetGunData().chargeShot : gun.GetGunData().basicShot;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    // A style that moves the shooter by force needs no consent, so this path returns true without
    // asking. The range may be negative, so its size is what is tested, as in ForceMove.
    if (modes.forceMoveSpeed > 0.0f && std::fabs(modes.forceMoveRange) > 1e-6f)
    {
        if (firing)
        {
            KyEntityMessage drop(KyHash::Compute("RequestDropDownState"));
            manager->SendMsg(GetEntityHandle(), drop);
        }
        return true;
    }
    KyEntityMessage message(KyHash::Compute("RequestDownShootState"));
    message.SetArgument(charged);
    message.SetResult(firing);
    return manager->SendMsg(GetEntityHandle(), message) == kMsgResultHandled;
}

// Fills the context that the guns fire and tick their bursts with. It starts from defaults, so a
// missing owner entity leaves just the shooter set. It sends messages to gather its answers, which
// is why HandlePostTick builds it only while some gun is bursting.
void KyArmoryComponent::BuildFireContext(KyGunFireContext& out) const
{
    out = KyGunFireContext();
    const KyEntityHandle self = GetEntityHandle();
    // A vehicle's shots are its rider's.
    out.shooter = self;
    if (m_ownerIsVehicle)
        if (const KyEntityHandle rider = KyCharacterUtils::GetRider(self); rider.IsValid())
            out.shooter = rider;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    // The entity's position is the fallback origin, kept when there is no collision component or
    // no volume centre is found.
    out.origin = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y);
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    if (collision != nullptr)
    {
        Math::KyVector2 centre;
        if (collision->GetInterface().GetVolumeCenter(false, ArmL::kShooterVolumeKind, centre))
            out.origin = centre;
        // Standing on ground it could drop through does not count.
        out.onGround = collision->IsOnGround() && !collision->GetContacts().m_onDropDownEdge;
    }
    out.velocity = MountChainVelocity();
    // The slope is probed from the lowest mount, because that is what stands on the ground when
    // the shooter is riding.
    KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(self);
    if (!bottom.IsValid())
        bottom = self;
    out.attackFlags = m_attackFlag;
    out.facingLeft = owner->GetScale().x < 0.0f;
    if (!m_hasAimValue)
        out.movement = ArmL::SlopeAhead(bottom);
    out.beamFlags = OwnerAnswersTrue("Armory.IsFiringVisualOnly") ? 1 : 0;
    // An explicit aim value takes precedence over the owner's rotation. Otherwise the rotation is
    // mirrored for a left-facing owner: a rotation of 30 gives an aim of -30 when facing left and
    // 30 when facing right.
    if (m_hasAimValue)
        out.aim = m_aimValue;
    else if (std::fabs(owner->GetRotation()) > 1e-6f)
        out.aim = out.facingLeft ? -owner->GetRotation() : owner->GetRotation();
    out.speedScale = m_slowFactor;
}

// A rider is carried by whatever is at the bottom of its mount chain, so the velocity is asked of
// that entity, or of the owner itself when it has no mount.
Math::KyVector2 KyArmoryComponent::MountChainVelocity() const
{
    KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(GetEntityHandle());
    if (!bottom.IsValid())
        bottom = GetEntityHandle();
    Math::KyVector2 velocity;
    KyCollisionMessage::RequestCachedPhysicsVelocity(bottom, velocity, false);
    return velocity;
}

// --- The shoot request ----------------------------------------------------------

bool KyArmoryComponent::RequestBasicShot(bool aimDown, bool aimUp, bool fromPress)
{
    // While reloading, the request fails with a sound and leaves the pending shot fields
    // untouched.
    if (m_currentGun.IsReloading())
    {
        m_currentGun.PlayReloadEmptySound();
        return false;
    }
    // The direction is settled now, not when the shot leaves. FirePendingShot may run later, once
    // the cooldown has ended, and still uses this mode.
    m_fireMode = GetFireMode(aimDown, aimUp);
    m_shotFromPress = fromPress;
    m_pendingShot = 1;
    // Clearing the aim value makes BuildFireContext take the aim from the owner's rotation and
    // look up the slope ahead.
    m_hasAimValue = false;
    m_aimValue = 0.0f;
    m_pendingGun = nullptr;
    return true;
}

// Turns the trigger flags into at most one pending shot and at most one shoot event. Nothing is
// fired here: FirePendingShot does that after physics. The order matters: blocked states come
// first, then melee and detonation, then the hold state, and last the shot itself.
int32_t KyArmoryComponent::HandleShoot(uint32_t flags)
{
    const bool pressed = (flags & 1u) != 0, held = (flags & 2u) != 0, released = (flags & 4u) != 0;
    const bool aimDown = (flags & 8u) != 0, aimUp = (flags & 16u) != 0;
    KyGun& gun = m_currentGun;
    const KyGunData& data = gun.GetGunData();
    const float chargeTime = data.chargeTime;
    const float tapTime = data.chargeTap;
    const bool holdGun = gun.IsPressureGun() || gun.IsBeamGun();
    const KyEntity* owner = GetEntity();
    // For a remote owner just the charging flag follows the trigger. No shot is requested and no
    // event is sent from here, and the resend state is reset.
    if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
    {
        m_charging = held && chargeTime > 0.0f && !gun.IsReloading() && !OwnerAnswersTrue("QueryControlDisabled") &&
                     m_meleeState == 0;
        m_resendTimer = 0.0f;
        m_resendMode = 0;
        m_resendGun = nullptr;
        return kMsgResultNotHandled;
    }
    const bool disabled = OwnerAnswersTrue("QueryControlDisabled");
    const KyEntityHandle mount = KyCharacterUtils::GetMount(GetEntityHandle());
    const bool onVehicle = mount.IsValid() && AnswersYes(mount, "Vehicle.RequestIsVehicle");
    if (disabled || onVehicle || m_meleeBlocksShoot || m_meleeState != 0 || m_detonateBlocksShoot ||
        m_noShootCount.load() > 0)
    {
        // One block at most is changed per call. A melee or detonation block lasts until the
        // trigger is released, so a button still held from that action does not go on to shoot. On
        // a vehicle the flags are passed on unchanged for the mount to interpret.
        if (onVehicle)
        {
            m_meleeBlocksShoot = false;
            if (!disabled)
                if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
                {
                    KyEntityMessage forward(KyHash::Compute("Vehicle.ForwardPlayerShoot"));
                    forward.SetArgument(KyControlCharacterMessage::tShootData{flags});
                    manager->SendMsg(mount, forward);
                }
        }
        else if (m_meleeBlocksShoot && released)
            m_meleeBlocksShoot = false;
        else if (m_meleeState != 0 && pressed)
            m_meleeBlocksShoot = true;
        else if (m_detonateBlocksShoot && released)
            m_detonateBlocksShoot = false;
        if (gun.m_pressureHold || gun.m_gunArmHold)
        {
            KyEntityMessage end(ArmL::kEndGunArmHold);
            SendMsgToEntity(end);
        }
        m_charging = m_triggerHeld = false;
        ClearHold(gun);
        // A full charge is kept while the character is underground.
        if (chargeTime > 0.0f && m_chargeTime >= chargeTime && OwnerAnswersTrue("QueryCharacterUnderground"))
            m_charging = held && !gun.IsReloading();
        // A running resend timer means a hold start was sent recently. Clearing it here keeps
        // further blocked calls from sending the end again.
        if (holdGun && m_resendTimer > 0.0f)
        {
            m_resendTimer = 0.0f;
            m_resendMode = 0;
            m_resendGun = nullptr;
            SendShootState(kEventHoldEnd, nullptr);
        }
        // The sound follows the press alone, so holding the trigger in a no-shoot state does not
        // repeat it.
        if (m_noShootCount.load() > 0 && pressed)
        {
            KySoundPlayHandle handle;
            KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), "sound_ui_cannot", true,
                                             false, false);
        }
        return kMsgResultHandled;
    }
    // A fresh press is offered to melee first, then to detonation, and becomes a shot only if both
    // decline. With a shot already pending neither is tried.
    if (pressed && m_pendingShot == 0)
    {
        if (RequestMeleeAttack())
        {
            BeginMeleeBlock();
            return kMsgResultHandled;
        }
        if (RequestDetonate())
        {
            m_detonateBlocksShoot = true;
            m_meleeBlocksShoot = false;
            m_charging = m_triggerHeld = false;
            ClearHold(gun);
            SendShootState(kEventDetonate, nullptr);
            return kMsgResultHandled;
        }
    }
    // Zero means there is nothing to send. Later steps may replace an earlier event, as when a
    // release first sets the hold end and then requests a shot.
    uint8_t event = 0;
    // This handler starts and stops charging but only reads m_chargeTime.
    if (held && !gun.IsReloading())
    {
        m_triggerHeld = true;
        m_charging = chargeTime > 0.0f;
    }
    else
    {
        m_triggerHeld = m_charging = false;
        if (gun.m_pressureHold || gun.m_gunArmHold)
        {
            event = kEventHoldEnd;
            KyEntityMessage end(ArmL::kEndGunArmHold);
            SendMsgToEntity(end);
        }
    }
    // The old hold flags were tested just above to detect the end of a hold, so they must not be
    // overwritten any earlier.
    gun.m_pressureHold = gun.m_gunArmHold = m_triggerHeld;
    if (m_triggerHeld)
    {
        gun.m_pressureDelay = data.basicShot.pressureDelay;
        gun.m_shotHold = holdGun;
    }
    else
    {
        gun.m_shotHold = false;
    }
    // A shot may be requested slightly before the gun is ready. With a request margin of 0.1 and a
    // cooldown of 0.08 the press is accepted, and the shot stays pending until the cooldown
    // reaches zero.
    if (m_pendingShot == 0 && gun.GetRequestMargin() >= gun.GetCooldown() && gun.IsIdle())
    {
        // A clip gun that can charge holds its basic shot back until release, since the press may
        // be the start of a charge. With a charge time of 1.0 and 0.4 charged, the press does
        // nothing and the release fires.
        bool fire = pressed;
        if (gun.UsesClip() && chargeTime > 0.0f && m_chargeTime < chargeTime)
            fire = released;
        if (fire && RequestBasicShot(aimDown, aimUp, true))
        {
            PlayShootPressSound(false, gun);
            event = kEventShot;
        }
        else if (!fire && gun.IsPressureGun() && held && !gun.IsReloading() && RequestBasicShot(aimDown, aimUp, false))
            event = kEventShot;
        else if (!fire && released && chargeTime > 0.0f && tapTime > 0.0f && m_chargeTime >= tapTime)
        {
            // With a tap time of 0.2 and a charge time of 1.0, a release at 0.5 gives a basic shot
            // and one at 1.2 a charged shot. A release at 0.1 does not reach this branch.
            if (m_chargeTime >= chargeTime)
            {
                if (gun.IsReloading())
                {
                    gun.PlayReloadEmptySound();
                }
                else
                {
                    m_fireMode = GetFireMode(aimDown, aimUp);
                    m_pendingShot = 2;
                    m_shotFromPress = false;
                    m_hasAimValue = false;
                    m_pendingGun = nullptr;
                    PlayShootPressSound(true, gun);
                    event = kEventChargedShot;
                }
            }
            else if (RequestBasicShot(aimDown, aimUp, false))
            {
                PlayShootPressSound(false, gun);
                event = kEventShot;
            }
        }
    }
    else if (!gun.IsReloading())
    {
        // When no new shot can be requested, a running burst can still be turned to the new
        // direction. Turning down needs RequestDownShoot to agree, and firing is false there so
        // that asking does not drop the owner.
        const uint32_t mode = GetFireMode(aimDown, aimUp);
        if (gun.IsBasicBurstActive() && uint32_t(gun.GetBasicBurstMode()) != mode &&
            (mode != 1 || RequestDownShoot(false, false, gun)))
        {
            gun.SetBasicBurstMode(int32_t(mode));
            m_fireMode = mode;
            event = kEventBasicBurstMode;
        }
        else if (gun.IsChargedBurstActive() && uint32_t(gun.GetChargedBurstMode()) != mode &&
                 (mode != 1 || RequestDownShoot(true, false, gun)))
        {
            gun.SetChargedBurstMode(int32_t(mode));
            m_fireMode = mode;
            event = kEventChargedBurstMode;
        }
    }
    if (event == 0)
        return kMsgResultHandled;
    // Pressure and beam guns report the start and end of a hold instead of single shots. A start
    // is repeated only when the resend timer has run out or the fire mode has changed.
    if (holdGun)
    {
        if (event == kEventHoldEnd)
        {
            m_resendTimer = 0.0f;
            m_resendMode = 0;
            m_resendGun = nullptr;
            SendShootState(kEventHoldEnd, nullptr);
        }
        else if (!(m_resendTimer > 0.0f && m_fireMode == m_resendMode))
        {
            m_resendTimer = kResendInterval;
            m_resendGun = nullptr;
            m_resendMode = m_fireMode;
            SendShootState(kEventHoldStart, nullptr);
        }
    }
    else if (event != kEventHoldEnd)
    {
        SendShootState(event, nullptr);
    }
    return kMsgResultHandled;
}

// --- Firing ---------------------------------------------------------------------

void KyArmoryComponent::ForceMove(const KyShotStyleData& modes, float angle, bool facingLeft)
{
    // Written as negated comparisons so that a NaN speed or range also returns here. The checks
    // also keep the division below from dividing by zero.
    if (!(modes.forceMoveSpeed > 0.0f) || !(std::fabs(modes.forceMoveRange) > 1e-6f))
        return;
    // The angle is in degrees. At angle 0 facing left with speed 8 and range -2, the velocity is
    // (-8, 0) and the third value is 0.25: the sign of the range does not affect the direction.
    Math::KyVector2 direction(std::cos(angle * ArmL::kDegToRad), std::sin(angle * ArmL::kDegToRad));
    if (facingLeft)
        direction.x = -direction.x;
    // The record the collision component reads; a message carrying any other
    // type is passed over there.
    const tCharMotionForceMove info(direction.x * modes.forceMoveSpeed, direction.y * modes.forceMoveSpeed,
                                    std::fabs(modes.forceMoveRange / modes.forceMoveSpeed));
    KyEntityMessage message(ArmL::kForceMove);
    // The argument is the address of a local, so it is valid only until this method returns.
    message.SetArgument(&info);
    SendMsgToEntity(message);
}

// Returns true only when a shot has left. A gun that is cooling down or busy keeps its shot
// pending for the next call, while a shot without a gun is dropped.
bool KyArmoryComponent::FirePendingShot()
{
    if (m_pendingShot == 0)
        return false;
    // Kind 1 is a basic shot and kind 2 a charged one, both from the current gun. Kind 3 is a
    // basic shot from m_pendingGun, which is not counted in the player statistics.
    KyGun* gun = m_pendingShot == 3 ? m_pendingGun : &m_currentGun;
    if (gun == nullptr)
    {
        m_pendingShot = 0;
        return false;
    }
    if (gun->GetCooldown() > 0.0f || !gun->IsIdle())
        return false;
    KyGunFireContext context;
    BuildFireContext(context);
    if (m_fireMode == 1)
    {
        // The reply is ignored because the mode was already settled by the request. The call is
        // made for its effect on the owner.
        RequestDownShoot(m_pendingShot == 2, true, *gun);
        context.mode = 1;
    }
    else if (OwnerAnswersTrue("QueryShootDirection") && !OwnerAnswersTrue("RequestIsOnGround"))
    {
        context.mode = 1;
    }
    else
    {
        context.mode = m_fireMode == 2 ? 2 : 0;
    }
    // The gun arm raises with the shot (held for pressure and beam guns).
    bool hold = false;
    uint32_t skew = 0;
    if (m_currentGun.GetGunArmInfo(hold, skew))
    {
        KyGunArmMessage::tGunArmInfo arm;
        arm.raised = hold;
        arm.secondFlag = context.mode == 1;
        // Upward angles are negative, in keeping with y growing downwards.
        arm.angle = context.mode == 2 ? -m_shootAngleUp : 0.0f;
        arm.restartPeriod = int32_t(skew);
        KyEntityMessage activate(ArmL::kActivateGunArm);
        KyGunArmMessage::SetGunArmInfo(&arm, activate);
        SendMsgToEntity(activate);
    }
    const uint32_t kind = m_pendingShot;
    const bool fromPress = m_shotFromPress;
    if (kind == 2)
    {
        // The gun returns the angle it fired at, and the forced move uses that angle with the same
        // style's speed and range.
        const float angle = gun->FireChargedShot(context);
        ForceMove(gun->GetGunData().chargeShot, angle, context.facingLeft);
        KyMetricsPlayerStatsMessage::ChargeShot(GetEntityHandle());
    }
    else
    {
        const float angle = gun->FireBasicShot(context);
        ForceMove(gun->GetGunData().basicShot, angle, context.facingLeft);
        if (kind == 1)
            KyMetricsPlayerStatsMessage::BasicShot(GetEntityHandle(), fromPress);
    }
    m_pendingShot = 0;
    m_pendingGun = nullptr;
    return true;
}

int32_t KyArmoryComponent::HandlePostTick(float dt, bool paused)
{
    if (paused || GetEntity() == nullptr)
        return kMsgResultNotHandled;
    // A slow factor of 0.5 halves the time the guns see. Zero or less means no slowing, not a
    // stop.
    const float scaled = m_slowFactor > 0.0f ? dt * m_slowFactor : dt;
    UpdateChargeVisuals(scaled);
    // On a tick that fires a pending shot, the bursts and the active buff are not advanced. The
    // bonuses below run down either way.
    if (!FirePendingShot())
    {
        bool bursting = m_currentGun.IsBurstActive();
        for (const KyGun& gun : m_guns)
            bursting = bursting || gun.IsBurstActive();
        KyGunFireContext context;
        if (bursting)
            BuildFireContext(context);
        const bool disabled = bursting && OwnerAnswersTrue("QueryControlDisabled");
        const bool forced = bursting && OwnerAnswersTrue("QueryShootDirection");
        m_currentGun.TickBursts(scaled, disabled, forced, context);
        for (KyGun& gun : m_guns)
            gun.TickBursts(scaled, disabled, forced, context);
        TickActiveBuff(scaled);
    }
    m_currentGun.TickBonuses(scaled);
    for (KyGun& gun : m_guns)
        gun.TickBonuses(scaled);
    if (m_grenadeRequest != 0)
        ThrowGrenade();
    if (m_meleeState == 2)
        InflictMeleeHit();
    return kMsgResultHandled;
}

void KyArmoryComponent::Tick(float dt)
{
    // A vehicle applies the shoot state after its guns have ticked.
    if (!m_ownerIsVehicle)
        ApplyAuthoritativeNetState(dt);
    // The slow factor applies to the guns alone. The net state and the melee sweep take the
    // unscaled time.
    const float scaled = m_slowFactor > 0.0f ? dt * m_slowFactor : dt;
    m_currentGun.Tick(scaled);
    for (KyGun& gun : m_guns)
        gun.Tick(scaled);
    UpdateHeldSound();
    TickMeleeSweepHits(dt);
    if (m_ownerIsVehicle)
        ApplyAuthoritativeNetState(dt);
}
