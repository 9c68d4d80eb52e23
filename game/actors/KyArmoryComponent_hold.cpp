// The armory's held shots and what the player sees and hears of them: the
// charge build-up and charged visuals, the shoot-press and held-shot sounds,
// the AI's hold and beam messages, and the gun shown in the character's hand.
#include <algorithm>
#include <cmath>

#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyRelicContainer_local.h"
#include "game/online/KySoundMessage.h"

namespace KyArmoryHoldLocal
{
constexpr uint32_t kTrackHeld = KyHash::Compute("EnemyControlTrackHeld");
constexpr uint32_t kEndBeamShoot = KyHash::Compute("EnemyControlEndBeamShoot");
constexpr uint32_t kBeamUpdate = KyHash::Compute("BeamWeaponUpdate");
constexpr uint32_t kBeamManualAim = KyHash::Compute("BeamWeaponSetManualAimDir");
constexpr uint32_t kRemoteCharging = KyHash::Compute("Armory.RemoteCharging");
constexpr uint32_t kRefreshGunDisplay = KyHash::Compute("ArmoryRefreshGunDisplay");
constexpr uint32_t kSetEquipmentDisplay = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr const char* kChargedParticleCaller = "KyArmoryComponent::CreateChargedShotVisualParticle";

// A clip of the export attached to the owner, drawn in world units.
void AttachClip(KyMovieClipHandle& handle, const char* name, KyEntity* owner)
{
    KyMovieClipHandle::NewMovieClip(handle, name);
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
        return;
    // The world-unit flag is added to the clip's existing flags instead of replacing them.
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    owner->AddChild(clip, 0);
}
}  // namespace KyArmoryHoldLocal

namespace ArmH = KyArmoryHoldLocal;

void KyArmoryComponent::SetHold(KyGun& gun, bool on)
{
    // Both flags are set for any gun, while m_shotHold below is set only for beam and pressure
    // guns. Each call with on also restarts the pressure delay from the gun's data.
    gun.m_pressureHold = gun.m_gunArmHold = on;
    if (on)
    {
        gun.m_pressureDelay = gun.GetGunData().basicShot.pressureDelay;
        gun.m_shotHold = gun.IsBeamGun() || gun.IsPressureGun();
    }
    else
    {
        gun.m_shotHold = false;
    }
}

// Clears the hold flags but leaves the pressure delay, which SetHold reloads at the next hold.
void KyArmoryComponent::ClearHold(KyGun& gun) { gun.m_pressureHold = gun.m_gunArmHold = gun.m_shotHold = false; }

// Resets each handle or pointer after releasing it, so it can be called again with nothing left to
// do. UpdateChargeVisuals relies on this and calls it on each update without a charge.
void KyArmoryComponent::ReleaseChargeVisuals()
{
    m_buildChargeClip.RemoveFromParentAndRelease();
    m_chargedClip.RemoveFromParentAndRelease();
    if (m_chargedParticle != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(GetEntityHandle(), GetEntityHandle(), m_chargedParticle);
        m_chargedParticle = nullptr;
    }
    if (!m_chargeSound.IsEmpty())
    {
        KySoundMessage::RequestStopSound(GetEntityHandle(), GetEntityHandle(), m_chargeSound);
        m_chargeSound = KySoundPlayHandle();
    }
}

// Moves through three stages: no charge, which releases everything; building up, which counts
// time; and charged, which keeps the clip, particle and sound present.
void KyArmoryComponent::UpdateChargeVisuals(float dt)
{
    if (!m_charging)
    {
        m_chargeTime = 0.0f;
        ReleaseChargeVisuals();
        return;
    }
    const KyGunData& data = m_currentGun.GetGunData();
    // A gun without a charge time gets -1, so the build-up test fails and the charged stage starts
    // at once.
    const float chargeTime = data.chargeTime > 0.0f ? data.chargeTime : -1.0f;
    KyEntity* owner = GetEntity();
    if (m_chargeTime < chargeTime)
    {
        m_chargeTime += dt;
        // The build-up clip waits for chargeTap, so a short press does not show it. With a tap of
        // 0.2 and a charge time of 1.0 it appears at 0.2, and the charged visuals follow on the
        // update after 1.0 is reached.
        if (m_chargeTime >= data.chargeTap && m_buildChargeClip.IsEmpty() && !m_buildChargeGraphic.IsEmpty() &&
            owner != nullptr)
            ArmH::AttachClip(m_buildChargeClip, m_buildChargeGraphic.CStr(), owner);
        return;
    }
    m_buildChargeClip.RemoveFromParentAndRelease();
    if (owner == nullptr)
        return;
    if (m_chargedClip.IsEmpty() && !m_chargedGraphic.IsEmpty())
        ArmH::AttachClip(m_chargedClip, m_chargedGraphic.CStr(), owner);
    // A null result is not remembered, so creation is tried again on the next update.
    if (m_chargedParticle == nullptr && !m_chargedParticleName.IsEmpty())
    {
        m_chargedParticle = KyParticleMessageDefs::AddEffect(GetEntityHandle(), GetEntityHandle(),
                                                             m_chargedParticleName, ArmH::kChargedParticleCaller);
        // A mirrored owner has a negative scale, so absolute values are compared: (-2, 1.5) gives
        // 2.
        if (m_chargedParticle != nullptr)
            m_chargedParticle->m_scale = std::max(std::fabs(owner->GetScale().x), std::fabs(owner->GetScale().y));
    }
    // The sound is requested again whenever it has stopped, so it lasts as long as the charge. The
    // gun's own charging sound goes before the armory's.
    if (m_chargeSound.IsEmpty() ||
        !KySoundMessage::IsSoundPlaying(GetEntityHandle(), GetEntityHandle(), m_chargeSound))
    {
        const char* name = !data.chargingsound.IsEmpty() ? data.chargingsound.CStr() : m_chargedSoundName.CStr();
        KySoundMessage::RequestPlaySound(m_chargeSound, GetEntityHandle(), GetEntityHandle(), name, true, false,
                                         false);
    }
}

void KyArmoryComponent::PlayShootPressSound(bool charged, const KyGun& gun)
{
    const KyProjectileData& data = charged ? gun.GetGunData().chargeProjectile : gun.GetGunData().basicProjectile;
    if (data.sound.shootpress.IsEmpty())
        return;
    // With restart set, the earlier sound is cut off and the new one is tracked. Without it the
    // sounds may overlap, and the handle of the earlier one is kept until UpdateHeldSound sees
    // that it has ended.
    if (data.sound.shootpressrestart && !m_shootPressSound.IsEmpty())
        KySoundMessage::RequestStopSound(GetEntityHandle(), GetEntityHandle(), m_shootPressSound);
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), data.sound.shootpress.CStr(), true,
                                     false, false);
    if (data.sound.shootpressrestart || m_shootPressSound.IsEmpty())
        m_shootPressSound = handle;
}

void KyArmoryComponent::UpdateHeldSound()
{
    const KyEntityHandle self = GetEntityHandle();
    // Handles of finished sounds are dropped first, because the checks below read an empty handle
    // as silence.
    if (!m_shootPressSound.IsEmpty() && !KySoundMessage::IsSoundPlaying(self, self, m_shootPressSound))
        m_shootPressSound = KySoundPlayHandle();
    if (!m_shootHeldSound.IsEmpty() && !KySoundMessage::IsSoundPlaying(self, self, m_shootHeldSound))
        m_shootHeldSound = KySoundPlayHandle();
    const KyGun* gun = nullptr;
    // The current gun's held sound goes first; otherwise the first listed gun that has one
    // supplies it.
    if (!m_currentGun.GetGunData().basicProjectile.sound.shootheld.IsEmpty())
        gun = &m_currentGun;
    for (size_t i = 0; gun == nullptr && i < m_guns.size(); ++i)
        if (!m_guns[i].GetGunData().basicProjectile.sound.shootheld.IsEmpty())
            gun = &m_guns[i];
    if (gun == nullptr)
        return;
    const KyProjectileSoundData& sound = gun->GetGunData().basicProjectile.sound;
    if (m_triggerHeld)
    {
        // The held sound waits for the press sound to end, and is not started twice.
        if (m_shootPressSound.IsEmpty() && m_shootHeldSound.IsEmpty())
            KySoundMessage::RequestPlaySound(m_shootHeldSound, self, self, sound.shootheld.CStr(), true, false, true);
        return;
    }
    // If the trigger is let go while the press sound still plays, no held sound has started and no
    // release sound follows.
    if (m_shootHeldSound.IsEmpty())
        return;
    KySoundMessage::RequestStopSound(self, self, m_shootHeldSound);
    m_shootHeldSound = KySoundPlayHandle();
    // A local handle is enough, since the release sound is not stopped or checked later.
    KySoundPlayHandle release;
    KySoundMessage::RequestPlaySound(release, self, self, sound.shootheldrelease.CStr(), true, false, false);
}

void KyArmoryComponent::RefreshGunDisplay()
{
    const KyWeaponDisplayData& display = m_currentGun.GetGunData().weapondisplay;
    KyEquipmentDisplayData info;
    info.attachmentName = display.clip;
    info.useNamedClip = display.exportclip ? 1 : 0;
    info.hidden = display.hide ? 1 : 0;
    info.perpetual = display.hasperpetualanim ? 1 : 0;
    // Clamped before narrowing: 300 becomes 255, while a plain cast would give 44, and 256 would
    // turn into 0, which the next check treats as nothing to show.
    info.frame = uint8_t(std::min<uint32_t>(display.frame, 255u));
    if (info.attachmentName.IsEmpty() || info.frame == 0)
        return;
    KyEntityMessage message(ArmH::kSetEquipmentDisplay);
    // The message carries the address of a local, so a receiver must not keep the pointer after
    // the send returns.
    message.SetArgument(&info);
    SendMsgToEntity(message);
}

// The return value tells whether the id belongs here, and result carries the answer to the sender.
// For an unknown id result is already set to handled, so it has meaning only when true is
// returned.
bool KyArmoryComponent::HandleHoldMessage(KyEntityMessage& message, int32_t& result)
{
    const uint32_t id = message.GetId();
    result = kMsgResultHandled;
    const KyEntity* owner = GetEntity();
    const bool authority = owner != nullptr && owner->GetAuthorityState() != kEntityAuthorityRemote;
    if (id == ArmH::kTrackHeld)
    {
        // A remote copy or a missing owner swallows this message as handled, while the end of a
        // beam shot below is reported as not handled.
        if (!authority)
            return true;
        const char* name = message.GetArgument<const char*>();
        KyGun* gun = nullptr;
        // A missing or empty name means the current gun. An unknown name changes nothing but still
        // counts as handled.
        if (name == nullptr || name[0] == '\0')
            gun = &m_currentGun;
        else
            for (KyGun& listed : m_guns)
                if (listed.GetGunData().id == KyStringFixed<64>(name))
                {
                    gun = &listed;
                    break;
                }
        if (gun != nullptr)
        {
            SetHold(*gun, true);
            m_triggerHeld = true;
        }
        return true;
    }
    if (id == ArmH::kEndBeamShoot)
    {
        if (!authority)
        {
            result = kMsgResultNotHandled;
            return true;
        }
        bool changed = false;
        // Guns that are not held are skipped, so changed tells whether a hold really ended and
        // repeated end messages send nothing.
        auto end = [&](KyGun& gun) {
            if (gun.m_pressureHold || gun.m_gunArmHold)
            {
                ClearHold(gun);
                m_triggerHeld = false;
                changed = true;
            }
        };
        end(m_currentGun);
        for (KyGun& gun : m_guns)
            end(gun);
        if (changed)
        {
            // With the timer at zero, HandleEnemyShoot announces the next hold at once instead of
            // waiting out the old interval.
            m_resendTimer = 0.0f;
            m_resendMode = 0;
            m_resendGun = nullptr;
            if (m_currentGun.IsPressureGun() || m_currentGun.IsBeamGun())
                SendShootState(kEventHoldEnd, nullptr);
        }
        return true;
    }
    if (id == ArmH::kBeamUpdate)
    {
        KyEntityMgr* manager = KyEntityMgr::PeekInstance();
        if (m_currentGun.m_beam.IsNull() || manager == nullptr)
        {
            result = kMsgResultNotHandled;
            return true;
        }
        // The beam entity's own answer is passed back. Without a beam or an entity manager the
        // message is not handled.
        result = manager->SendMsg(m_currentGun.m_beam, message);
        return true;
    }
    if (id == ArmH::kBeamManualAim)
    {
        m_currentGun.m_beamManualAim = message.GetArgument<bool>();
        return true;
    }
    if (id == ArmH::kRemoteCharging)
    {
        // A charge needs a gun with a charge time and no active shooting block. If either fails, a
        // request to start also ends a charge in progress, and UpdateChargeVisuals then removes
        // its visuals.
        m_charging = message.GetArgument<bool>() && m_noShootCount.load() <= 0 &&
                     m_currentGun.GetGunData().chargeTime > 0.0f;
        return true;
    }
    if (id == ArmH::kRefreshGunDisplay)
    {
        RefreshGunDisplay();
        return true;
    }
    return false;
}
