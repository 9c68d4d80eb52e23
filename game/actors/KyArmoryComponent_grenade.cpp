// The armory's AI shots of the current or a listed gun, and grenade throws
// with the list of this armory's live grenades.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyProjectileUtil.h"

namespace KyArmoryGrenadeLocal
{
// AddActiveGrenade sends this message to the oldest listed grenade when a new one needs its place.
constexpr uint32_t kRequestRemove = KyHash::Compute("Projectile.RequestRemove");
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// The three player caps are applied at the end of BuildGrenadeThrow, after scaling and the damage
// rolls, so bonuses cannot lift a player's grenade above them.
constexpr float kPlayerMaxDamage = 6.0f;
constexpr float kPlayerMaxCriticalDamage = 10.5f;
constexpr float kPlayerMaxRadius = 2.5f;
// A non-zero report id also tells ThrowGrenade to list the new grenade as live.
constexpr uint8_t kGrenadeReport = 64;

float Unit(KyRandomStream& s) { return s.NextUnit(); }
}  // namespace KyArmoryGrenadeLocal

namespace ArmG = KyArmoryGrenadeLocal;

// Records the shot in the pending fields and announces it through SendShootState; no projectile is
// created here. A request that is dropped, because a shot is pending, the gun is unknown or it is
// not ready, still returns handled. Not handled is returned when the owner is missing or remote.
int32_t KyArmoryComponent::HandleEnemyShoot(const KyControlEnemyMessage::tShootData& shoot)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
    {
        // An owner without authority must not keep a hold announcement running, so the resend
        // state is dropped.
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        return kMsgResultNotHandled;
    }
    // The AI's plain shot becomes a melee attack when a target is in reach.
    if (shoot.gunName.IsEmpty() && m_pendingShot == 0 && RequestMeleeAttack())
    {
        // The melee attack replaces the shot, so charge and hold are cleared too; otherwise the
        // current gun would still count as held during the attack.
        m_meleeBlocksShoot = true;
        m_charging = false;
        ClearHold(m_currentGun);
        SendShootState(kEventMeleeStart, nullptr);
        return kMsgResultHandled;
    }
    // A held pressure or beam shot passes the pending-shot check below, so repeated hold requests
    // can refresh it while an earlier one is still waiting.
    const bool continuous = shoot.hold && (m_currentGun.IsPressureGun() || m_currentGun.IsBeamGun());
    if (!continuous && m_pendingShot != 0)
        return kMsgResultHandled;
    if (!shoot.gunName.IsEmpty())
    {
        KyGun* found = nullptr;
        // The search does not stop at a match, so with duplicate ids the last listed gun is used.
        for (KyGun& gun : m_guns)
            if (gun.GetGunData().id == shoot.gunName)
                found = &gun;
        if (found == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyArmoryComponent::FireAlternateGunShot", "Unable to fire gun %s",
                  shoot.gunName.CStr());
            return kMsgResultHandled;
        }
        const bool held = shoot.hold && (found->IsPressureGun() || found->IsBeamGun());
        if (held)
        {
            m_triggerHeld = true;
            SetHold(*found, true);
        }
        m_fireMode = 0;
        // 3 marks a shot of a listed gun and 1, further down, a shot of the current gun. This path
        // does not test cooldown or idle state.
        m_pendingShot = 3;
        m_shotFromPress = true;
        // This points at the element inside m_guns, so it is valid only while that element stays
        // in place.
        m_pendingGun = found;
        m_hasAimValue = true;
        m_aimValue = shoot.aimAngle;
        // A hold is announced again only once the resend timer has run down or the mode differs,
        // which keeps repeated hold requests from sending a message each time. Single shots are
        // announced on each accepted request.
        if (held && !(m_resendTimer > 0.0f && m_resendMode == m_fireMode))
        {
            m_resendTimer = kResendInterval;
            m_resendMode = m_fireMode;
            m_resendGun = found;
            SendShootState(kEventHoldStart, found);
        }
        else if (!held)
        {
            SendShootState(kEventShot, found);
        }
        return kMsgResultHandled;
    }
    KyGun& gun = m_currentGun;
    // A single shot needs an idle gun whose request margin covers the cooldown: with a margin of
    // 0.1, a cooldown of 0.05 passes and 0.2 is dropped. Held shots skip this test.
    if (!((gun.GetRequestMargin() >= gun.GetCooldown() && gun.IsIdle()) || continuous))
        return kMsgResultHandled;
    if (continuous)
    {
        m_triggerHeld = true;
        SetHold(gun, true);
    }
    m_fireMode = 0;
    m_pendingShot = 1;
    m_shotFromPress = !continuous;
    m_hasAimValue = true;
    // A gun with a lob angle of either sign ignores the AI's aim and gets 0.
    m_aimValue = std::fabs(gun.GetGunData().basicShot.lobAngle) > 0.0f ? 0.0f : shoot.aimAngle;
    // Null stands for the current gun, and clears a listed gun left from an earlier request.
    m_pendingGun = nullptr;
    if (continuous)
    {
        if (!(m_resendTimer > 0.0f && m_resendMode == m_fireMode))
        {
            m_resendTimer = kResendInterval;
            m_resendMode = m_fireMode;
            m_resendGun = nullptr;
            SendShootState(kEventHoldStart, nullptr);
        }
    }
    else
    {
        SendShootState(kEventShot, nullptr);
    }
    return kMsgResultHandled;
}

// Fills the shot from the grenade data, the armory's totals and m_randomStream. The draws run in a
// fixed order (angle, speed, range, spin, critical, motion phases, damage), and some are skipped
// when their data is unset, so moving or adding one changes the later results for the same seed.
// Without an owner or a grenade id it returns false and leaves the shot untouched.
bool KyArmoryComponent::BuildGrenadeThrow(uint32_t request, KyProjectileUtil::tShotInfo& shot)
{
    KyEntity* owner = GetEntity();
    const KyGrenadeData& grenade = m_grenadeData;
    if (owner == nullptr || grenade.id.IsEmpty())
        return false;
    const KyProjectileData& pd = grenade.projectile;
    // A negative x scale means the thrower faces left; the launch offset and the throw are
    // mirrored to match.
    const bool left = owner->GetScale().x < 0.0f;
    const Math::KyVector2 origin(owner->GetPosition().x + (left ? -grenade.launchoffsetx : grenade.launchoffsetx),
                                 owner->GetPosition().y + grenade.launchoffsety);
    // The part of the thrower's velocity the grenade keeps.
    Math::KyVector2 inherited;
    if (pd.velfactor.x > 0.0f || pd.velfactor.y > 0.0f)
    {
        Math::KyVector2 v;
        if (const KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
            v = collision->GetLinearVelocity();
        v = Math::KyVector2(v.x * pd.velfactor.x, v.y * pd.velfactor.y);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // Shortens the vector but keeps its direction: (3, 4) has length 5, and a limit of 2.5
        // gives (1.5, 2). A limit of zero or less means no limit.
        if (pd.shootervellimit > 0.0f && length > pd.shootervellimit)
            v = Math::KyVector2(v.x * pd.shootervellimit / length, v.y * pd.shootervellimit / length);
        inherited.x = v.x;
        KyEntityMessage ground(KyHash::Compute("RequestIsOnGround"));
        // The vertical part is kept only if nothing confirms that the thrower is on the ground.
        if (SendMsgToEntity(ground) != kMsgResultHandled)
            inherited.y = v.y;
        // Caps from above only: with a limit of 2, 5 becomes 2 while -5 stays. A negative limit
        // turns the cap off.
        if (grenade.vellimity >= 0.0f)
            inherited.y = std::min(inherited.y, grenade.vellimity);
    }
    KyRandomStream& stream = m_randomStream;
    // The base angle is negated, so spreadup widens the negative side. A base of 40 with spreadup
    // 5 and spreaddown 10 gives -45 to -30 degrees.
    const float angle = -grenade.baseangle + stream.RangeFloat(-grenade.spreadup, grenade.spreaddown);
    Math::KyVector2 direction(std::cos(angle * ArmG::kDegToRad), std::sin(angle * ArmG::kDegToRad));
    if (left)
        direction.x = -direction.x;
    // Rolled and scaled values go into this copy, so m_grenadeData stays unchanged for the next
    // throw.
    KyProjectileData copy = pd;
    if (copy.speedMin != copy.speedMax)
    {
        // One draw moves all the speed values together, so they stay in proportion: at 0.25, a
        // range of 10 to 20 gives 12.5.
        const float u = ArmG::Unit(stream);
        auto lerp = [u](KyFromToRange<float>& a, const KyFromToRange<float>& b) {
            a.m_from += (b.m_from - a.m_from) * u;
            a.m_to += (b.m_to - a.m_to) * u;
        };
        lerp(copy.speedMin.start, pd.speedMax.start);
        lerp(copy.speedMin.end, pd.speedMax.end);
        lerp(copy.speedMin.delay, pd.speedMax.delay);
        lerp(copy.speedMin.time, pd.speedMax.time);
    }
    if (copy.rangeMin.m_from != copy.rangeMax.m_from || copy.rangeMin.m_to != copy.rangeMax.m_to)
    {
        const float u = ArmG::Unit(stream);
        copy.rangeMin.m_from += (pd.rangeMax.m_from - pd.rangeMin.m_from) * u;
        copy.rangeMin.m_to += (pd.rangeMax.m_to - pd.rangeMin.m_to) * u;
    }
    Math::KyVector2 velocity;
    // Positive degrees give a negative y: speed 10 at 30 degrees is about (8.66, -5), with x
    // negated when facing left.
    auto thrown = [&](float speed, float degrees) {
        velocity = Math::KyVector2(speed * std::cos(degrees * ArmG::kDegToRad), -speed * std::sin(degrees * ArmG::kDegToRad));
        if (left)
            velocity.x = -velocity.x;
    };
    // Requests 2 and 3 use their own speed and angle without the random spread. A negative speed
    // means unset and falls back to the normal throw; zero counts as set.
    if (request == 2 && grenade.rollspeed >= 0.0f)
        thrown(grenade.rollspeed, grenade.rollangle);
    else if (request == 3 && grenade.lobspeed >= 0.0f)
        thrown(grenade.lobspeed, grenade.lobangle);
    else
        velocity = Math::KyVector2(direction.x * pd.speedMin.start.m_from, direction.y * pd.speedMin.start.m_from);
    if (m_slowFactor > 0.0f)
    {
        velocity.x *= m_slowFactor;
        if (pd.body.gravityscale > 0.0f)
        {
            // The square root keeps the height of the arc: a factor of 0.25 halves the vertical
            // speed and quarters gravity, so speed squared over gravity is unchanged.
            velocity.y *= std::sqrt(m_slowFactor);
            copy.body.gravityscale *= m_slowFactor;
        }
    }
    // The totals must be applied before the critical, damage and radius values are read from the
    // copy below.
    KyProjectileUtil::ScaleStatusPower(m_statusChanceTotal, copy);
    KyProjectileUtil::ScaleDamage(m_grenadeDamageTotal, copy);
    KyProjectileUtil::ScaleRadius(m_grenadeAreaTotal, copy);
    KyProjectileUtil::AddCriticalChance(m_criticalChanceTotal, copy);
    // Added after the slow factor, so the thrower's own motion is not slowed.
    velocity = Math::KyVector2(velocity.x + inherited.x, velocity.y + inherited.y);
    float spin = stream.RangeFloat(grenade.minspin, grenade.maxspin) * ArmG::kDegToRad;
    // The spin follows the final horizontal motion, inherited velocity included, rather than the
    // facing.
    if (velocity.x < 0.0f)
        spin = -spin;
    if (m_slowFactor > 0.0f)
        spin *= m_slowFactor;

    shot = KyProjectileUtil::tShotInfo();
    shot.position = origin;
    shot.velocity = velocity;
    shot.direction = direction;
    shot.facingScale = KyProjectileUtil::GetShooterFacingScale(GetEntityHandle(), velocity, direction);
    shot.reporter = shot.owner = GetEntityHandle();
    shot.weaponId = KyHash::Compute(grenade.id.CStr());
    shot.attackCategory = copy.overrideAttackFlag != 0 ? copy.overrideAttackFlag : m_attackFlag;
    shot.shotKind = 3;
    shot.reportId = grenade.maxnumactive > 0 ? ArmG::kGrenadeReport : 0;
    // Rolled once, so the shot flag, both damage rolls and the player's damage cap agree.
    const bool critical = KyProjectileUtil::RollCriticalHitWith(&stream, copy.critchance);
    shot.shotFlags = uint8_t((critical ? KyProjectileUtil::kShotCritical : 0) | KyProjectileUtil::kShotCopyPalettes |
                             KyProjectileUtil::kShotBullet | KyProjectileUtil::kShotPlaySound);
    if (copy.areadamageaffectsinactivehitshapes)
        shot.shotFlags |= KyProjectileUtil::kShotAreaInactiveShapes;
    if (copy.areadamageaffectsattacker)
        shot.shotFlags |= KyProjectileUtil::kShotAreaAffectsAttacker;
    KyProjectileUtil::PickCosmetics(copy, shot);
    uint8_t phases = 0;
    if (copy.rotmotion.radius > 0.0f && copy.rotmotion.time != 0.0f)
        phases = uint8_t(stream.NextInt(5));
    // The two picks share one byte, rotation in the low four bits and perpendicular motion in the
    // high four: picks 3 and 2 give 3 | 32 = 35.
    if (copy.perpmotion.dist > 0.0f && copy.perpmotion.time != 0.0f)
        phases = uint8_t(phases | (stream.NextInt(5) << 4));
    shot.motionPhasePicks = phases;
    shot.lifetime = KyProjectileUtil::GetShotLifetime(copy, direction, -1.0f);
    shot.damage = KyProjectileUtil::RollChargedRangeWith(copy, &stream, -1.0f, critical);
    // The alternate damage range is put into temporary data so that the same roll function can be
    // used for it.
    KyProjectileData alt;
    alt.damageMin = copy.altDamageMin;
    alt.damageMax = copy.altDamageMax;
    shot.altHitDamage = KyProjectileUtil::RollChargedRangeWith(alt, &stream, -1.0f, critical);
    shot.spin = spin;
    shot.statusPowerPercent = m_statusChanceTotal;
    shot.radius = copy.damageRadius;
    KyProjectileUtil::SetPierce(copy, shot);
    shot.lifeSteal = copy.lifesteal;
    shot.replenishLife = copy.replenishlife;
    shot.gravityScale = copy.body.gravityscale;
    if (m_isPlayer)
    {
        shot.damage = std::min(shot.damage, critical ? ArmG::kPlayerMaxCriticalDamage : ArmG::kPlayerMaxDamage);
        shot.radius = std::min(shot.radius, ArmG::kPlayerMaxRadius);
    }
    return true;
}

void KyArmoryComponent::ThrowGrenade()
{
    const uint32_t request = m_grenadeRequest;
    // Cleared before the build, so a throw that fails is not tried again with the old request.
    m_grenadeRequest = 0;
    KyProjectileUtil::tShotInfo shot;
    if (!BuildGrenadeThrow(request, shot))
        return;
    // Homing grenades are retargeted by network id, so their copies are keyed.
    const KyEntityHandle grenade = KyProjectileUtil::CreateReplicatedProjectile(
        shot, m_grenadeRespectsMaxProjectiles, KyProjectileUtil::IsHoming(m_grenadeData.projectile));
    // A grenade type without a live limit has report id 0 and is not listed.
    if (grenade.IsValid() && shot.reportId != 0)
        AddActiveGrenade(grenade);
}

void KyArmoryComponent::AddActiveGrenade(const KyEntityHandle& grenade)
{
    // A negative limit is raised to 0 before the cast, since it would otherwise become a huge
    // unsigned number.
    const size_t limit = size_t(std::max(m_grenadeData.maxnumactive, 0));
    if (limit == 0)
        return;
    // The oldest live grenades make room for the new one.
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // Leaves room for one: with a limit of 3 and 5 listed, three are removed and the new one makes
    // 3. The loop also covers a limit that has become smaller.
    while (m_activeGrenades.size() >= limit)
    {
        if (manager != nullptr)
        {
            KyEntityMessage remove(ArmG::kRequestRemove);
            manager->SendMsg(m_activeGrenades.front(), remove);
        }
        // Erased even without a manager; otherwise the loop would never end.
        m_activeGrenades.erase(m_activeGrenades.begin());
    }
    m_activeGrenades.push_back(grenade);
}

void KyArmoryComponent::RemoveActiveGrenade(uint32_t index)
{
    // Matches by handle index alone, and an index that is not listed changes nothing. The
    // remaining order is kept, which AddActiveGrenade needs to find the oldest at the front.
    m_activeGrenades.erase(std::remove_if(m_activeGrenades.begin(), m_activeGrenades.end(),
                                          [index](const KyEntityHandle& h) { return uint32_t(h.GetIndex()) == index; }),
                           m_activeGrenades.end());
}
