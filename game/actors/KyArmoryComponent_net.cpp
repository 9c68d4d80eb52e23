// The armory's shoot states between machines: those its owner sends, those a
// copy checks and applies from the authority, and its snapshot.
#include "game/actors/KyArmoryComponent_local.h"

// Carries shooting from the machine that controls the owner to its copies elsewhere. The sender
// packs the gun, the random stream's position, the fire mode and the aim into one state. The
// receiver checks it on arrival and stores it, and ApplyAuthoritativeNetState then turns it into a
// pending shot, a burst or a hold that goes on between messages. The snapshot functions carry just
// the gun and the random stream. The seed and the counter travel together in both, so that a copy
// goes on drawing from the same point.
KyGun* KyArmoryComponent::FindGun(uint32_t idHash)
{
    for (KyGun& gun : m_guns)
        if (KyHash::Compute(gun.GetGunData().id.CStr()) == idHash)
            return &gun;
    return nullptr;
}

// Fills the whole state from the component and one gun. A null gun means the current gun, marked
// with kCurrentGunHash so that the receiver uses its own current gun and skips the list search.
void KyArmoryComponent::BuildShootState(uint8_t event, const KyGun* gun, KyArmoryRemoteShootState& out) const
{
    out = KyArmoryRemoteShootState();
    out.owner = GetEntityHandle();
    out.values[0] = gun != nullptr ? uint32_t(KyHash::Compute(gun->GetGunData().id.CStr())) : kCurrentGunHash;
    out.values[1] = m_randomStream.m_seed;
    out.values[2] = m_randomStream.m_counter;
    out.shootState = event;
    // Only the low seven bits are sent, and the receiver masks the same way. Fire modes must stay
    // below 128.
    out.bytes[0] = uint8_t(m_fireMode & 0x7Fu);
    // Zero stands for no aim value, and the receiver rebuilds m_hasAimValue from that.
    out.aimAngle = m_hasAimValue ? m_aimValue : 0.0f;
    (gun != nullptr ? *gun : m_currentGun).WriteNetState(out);
}

void KyArmoryComponent::SendShootState(uint8_t event, const KyGun* gun)
{
    const KyEntity* owner = GetEntity();
    // An owner without a network id has no copies to inform.
    if (owner == nullptr || owner->GetNetworkId() == -1)
        return;
    KyArmoryRemoteShootState state;
    BuildShootState(event, gun, state);
    KyGameEntityUtils::SendArmoryShootState(state);
}

// Rejects events outside the range from kEventHoldStart to kEventCancel and any aim or fraction
// that is infinite or NaN. New events must be numbered inside that range or they are dropped.
bool KyArmoryComponent::IsValidShootState(const KyArmoryRemoteShootState& state)
{
    bool finite = std::isfinite(state.aimAngle);
    for (float value : state.fractions)
        finite = finite && std::isfinite(value);
    if (state.shootState < kEventHoldStart || state.shootState > kEventCancel || !finite)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyArmoryComponent::ApplyAuthoritativeNetState",
              "Dropped shoot state with event %u", unsigned(state.shootState));
        return false;
    }
    return true;
}

// Runs one step on either side. The controlling machine repeats its hold message on a timer, while
// a copy applies the stored state and then keeps a held gun firing.
void KyArmoryComponent::ApplyAuthoritativeNetState(float dt)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (owner->GetAuthorityState() != kEntityAuthorityRemote)
    {
        // Zero means no resend is running. When the countdown ends, the timer restarts at the full
        // interval, so repeats go on until something sets it to zero.
        if (m_resendTimer > 0.0f)
        {
            m_resendTimer -= dt;
            if (!(m_resendTimer > 0.0f))
            {
                m_resendTimer = kResendInterval;
                SendShootState(kEventHoldRepeat, m_resendGun);
            }
        }
        // Remote state is dropped while this machine is in control, so nothing old gets applied if
        // control later moves away.
        m_remoteShootStatePending = false;
        m_remoteHoldGun = nullptr;
        m_remoteHoldAim = 0.0f;
        m_remoteHoldMode = 0;
        return;
    }
    const bool visible = true;
    if (m_remoteShootStatePending)
    {
        // Cleared before any return below, so a state is applied once at most.
        m_remoteShootStatePending = false;
        m_triggerHeld = false;
        m_currentGun.m_pressureHold = m_currentGun.m_gunArmHold = m_currentGun.m_shotHold = false;
        const KyArmoryRemoteShootState& state = m_remoteShootState;
        KyGun* gun = &m_currentGun;
        const bool listed = state.values[0] != kCurrentGunHash;
        // A gun this copy doesn't carry drops the state before the random stream, fire mode or aim
        // are changed.
        if (listed && (gun = FindGun(state.values[0])) == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyArmoryComponent::ApplyAuthoritativeNetState",
                  "Failed to find alternate weapon in armory");
            return;
        }
        gun->ApplyNetState(state);
        m_randomStream = KyRandomStream(state.values[1], state.values[2]);
        m_fireMode = state.bytes[0] & 0x7Fu;
        m_hasAimValue = state.aimAngle != 0.0f;
        m_aimValue = state.aimAngle;
        const uint8_t event = state.shootState;
        // A shot or burst event from the held gun ends its hold. The test depends on the order of
        // the event numbers.
        if (event >= kEventShot && event <= kEventChargedBurstMode && gun == m_remoteHoldGun)
            m_remoteHoldGun = nullptr;
        // Worked out after ApplyNetState, because the state just applied may decide whether the
        // gun is reloading.
        const bool canQueue = m_pendingShot == 0 && m_currentGun.GetRequestMargin() >= m_currentGun.GetCooldown() &&
                              !gun->IsReloading() && visible;
        switch (event)
        {
        case kEventHoldEnd:
            if (m_remoteHoldGun != nullptr)
            {
                m_remoteHoldGun->m_pressureHold = m_remoteHoldGun->m_shotHold = false;
                m_remoteHoldGun = nullptr;
                KyEntityMessage end(ArmL::kEndGunArmHold);
                SendMsgToEntity(end);
            }
            return;
        case kEventShot:
            if (canQueue)
            {
                // A pending shot of 1 is a normal shot of the current gun, 2 a charged one and 3 a
                // shot of the listed gun in m_pendingGun.
                m_pendingShot = listed ? 3 : 1;
                m_pendingGun = listed ? gun : nullptr;
            }
            break;
        case kEventChargedShot:
            if (canQueue)
                m_pendingShot = 2;
            break;
        case kEventMeleeStart:
        case kEventDetonate:
            break;
        case kEventBasicBurstMode:
            // Only fire mode 1 has to pass RequestDownShoot. For other modes the call is skipped.
            if (gun->IsBasicBurstActive() && (m_fireMode != 1 || RequestDownShoot(false, false, *gun)))
                gun->SetBasicBurstMode(int32_t(m_fireMode));
            break;
        case kEventChargedBurstMode:
            if (gun->IsChargedBurstActive() && (m_fireMode != 1 || RequestDownShoot(true, false, *gun)))
                gun->SetChargedBurstMode(int32_t(m_fireMode));
            break;
        case kEventCancel:
            ResetShooting();
            if (m_remoteHoldGun != nullptr)
            {
                m_remoteHoldGun = nullptr;
                KyEntityMessage end(ArmL::kEndGunArmHold);
                SendMsgToEntity(end);
            }
            return;
        // Hold events land here. The gun that started the hold is kept, while each repeat
        // refreshes the aim and the mode.
        default:
            if (m_remoteHoldGun == nullptr)
                m_remoteHoldGun = gun;
            m_remoteHoldAim = state.aimAngle;
            m_remoteHoldMode = m_fireMode;
            break;
        }
    }
    if (m_remoteHoldGun == nullptr)
        return;
    const bool isAlive = OwnerAnswersTrue("HealthIsAlive");
    KyGun& holdGun = *m_remoteHoldGun;
    if (isAlive)
    {
        // Read before the flag is set, because m_shotFromPress should mark only a shot queued
        // while the trigger was up.
        const bool wasHeld = m_triggerHeld;
        m_triggerHeld = true;
        holdGun.m_pressureHold = holdGun.m_shotHold = true;
        if (m_pendingShot == 0 && holdGun.GetRequestMargin() >= holdGun.GetCooldown() && visible &&
            !holdGun.IsReloading())
        {
            // The remembered aim and mode are put back for each queued shot, since the live fields
            // may have changed since the last message.
            m_hasAimValue = m_remoteHoldAim != 0.0f;
            m_aimValue = m_remoteHoldAim;
            m_fireMode = m_remoteHoldMode;
            const bool current = &holdGun == &m_currentGun;
            m_pendingShot = current ? 1 : 3;
            m_pendingGun = current ? nullptr : &holdGun;
            m_shotFromPress = !wasHeld;
        }
        return;
    }
    // A dead owner can't hold a trigger, so the hold ends here without waiting for a message.
    m_triggerHeld = false;
    holdGun.m_pressureHold = holdGun.m_shotHold = false;
    m_remoteHoldGun = nullptr;
    KyEntityMessage end(ArmL::kEndGunArmHold);
    SendMsgToEntity(end);
}

// Writes ten bytes: the serial, the gun's net id, the seed and the counter. FromSnapshot begins at
// the gun id, so the serial must have been read by then. Field order and sizes must match on both
// sides.
bool KyArmoryComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 0)
        return true;
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(KyArmoryUtils::GunNetIdFromName(m_gunId));
    stream.WriteU32(m_randomStream.m_seed);
    stream.WriteU32(m_randomStream.m_counter);
    return true;
}

bool KyArmoryComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    const uint8_t id = stream.ReadU8();
    const uint32_t seed = stream.ReadU32();
    const uint32_t counter = stream.ReadU32();
    m_randomStream = KyRandomStream(seed, counter);
    // An id with no name (an unknown or unregistered gun) changes no gun.
    const KyStringFixed<64> name = KyArmoryUtils::GunNameFromNetId(id);
    // The same gun isn't changed again, so ChangeWeapon runs only for a real switch.
    if (!name.IsEmpty() && !(name == m_gunId))
        ChangeWeapon(name);
    return true;
}
