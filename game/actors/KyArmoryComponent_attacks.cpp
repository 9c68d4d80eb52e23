// The armory's AI shots of the current or a listed gun, grenade throws with
// the list of this armory's live grenades, the melee attacks (the melee
// state's area hit, sweeps along a path and direct hits on one target), the
// detonation of the gun's projectiles and the AI's melee check. Every damage
// and critical roll draws from the armory's stream, so the machines that
// replay a melee start agree.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyGoreFlags.h"

namespace KyArmoryGrenadeLocal
{
constexpr uint32_t kRequestRemove = KyHash::Compute("Projectile.RequestRemove");
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// A launch point closer than this to the thrower's centre needs no clipping.
constexpr float kMinClipSquared = 1e-6f;
// These caps apply only when m_isPlayer is set. They act on the finished values, after modifiers
// and rolls, and a critical throw has its own, higher damage cap.
constexpr float kPlayerMaxDamage = 6.0f;
constexpr float kPlayerMaxCriticalDamage = 10.5f;
constexpr float kPlayerMaxRadius = 2.5f;
// Any report id other than 0 marks a grenade that counts toward "maxnumactive"; ThrowGrenade lists
// only those.
constexpr uint8_t kGrenadeReport = 64;

float Unit(KyRandomStream& s) { return s.NextUnit(); }
}  // namespace KyArmoryGrenadeLocal

namespace ArmG = KyArmoryGrenadeLocal;

// Turns an AI shoot request into a melee attack, a pending shot of a listed gun or a pending shot
// of the current gun, tried in that order. Nothing is fired here: the request only fills the
// pending-shot fields and sends the matching shoot state. Once the authority check is passed the
// result is "handled", even when the request leads to no shot.
int32_t KyArmoryComponent::HandleEnemyShoot(const KyControlEnemyMessage::tShootData& shoot)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
    {
        // A machine without authority forgets the hold it was repeating, because only the
        // authority sends shoot states.
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        return kMsgResultNotHandled;
    }
    // The AI's plain shot becomes a melee attack when a target is in reach.
    if (shoot.gunName.IsEmpty() && m_pendingShot == 0 && RequestMeleeAttack())
    {
        // RequestMeleeAttack has already moved m_meleeState to 1. What is left is to keep the gun
        // quiet during the attack and to tell the other machines, which replay the start.
        m_meleeBlocksShoot = true;
        m_charging = false;
        ClearHold(m_currentGun);
        SendShootState(kEventMeleeStart, nullptr);
        return kMsgResultHandled;
    }
    const bool continuous = shoot.hold && (m_currentGun.IsPressureGun() || m_currentGun.IsBeamGun());
    // A single shot is dropped while another still waits. A continuous request passes and
    // overwrites the waiting one, so the aim angle follows the AI while the trigger is held.
    if (!continuous && m_pendingShot != 0)
        return kMsgResultHandled;
    if (!shoot.gunName.IsEmpty())
    {
        // Only the listed guns are searched, not the current one. The loop does not stop at a
        // match, so with duplicate ids the last gun in the list is taken.
        KyGun* found = nullptr;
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
        // A pending shot of 3 stands for the gun in m_pendingGun, while 1 stands for the current
        // gun.
        m_pendingShot = 3;
        m_shotFromPress = true;
        // This points into m_guns, so the pointer holds only while that vector is neither refilled
        // nor resized. Code that changes the list has to drop the pointer too.
        m_pendingGun = found;
        m_hasAimValue = true;
        m_aimValue = shoot.aimAngle;
        // A held trigger arrives as repeated requests. The start goes out only when no resend
        // period runs for the same fire mode: with 0.2 left on the timer and an unchanged mode
        // nothing is sent, with 0 left the timer restarts at kResendInterval.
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
    // A single shot is accepted slightly before the gun is ready, as long as the cooldown left
    // fits in the request margin: with a margin of 0.1, a cooldown of 0.08 passes and one of 0.2
    // does not. Continuous fire skips this test, since its gun is in use between requests.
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
    // A gun with a lob angle, positive or negative, ignores the AI's aim and gets an aim value of
    // 0. The value still counts as given, because m_hasAimValue is set.
    m_aimValue = std::fabs(gun.GetGunData().basicShot.lobAngle) > 0.0f ? 0.0f : shoot.aimAngle;
    // Null means the current gun here; a pointer left from an earlier named shot must not survive.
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

// Fills the shot completely but creates nothing. Each call advances the armory's stream, and the
// draws come in a fixed order: angle, speed, range, spin, critical, motion phases, damage,
// alternate damage. Some are made only when the data asks for them. Moving, adding or skipping a
// draw shifts every later roll of this character. When false is returned, neither the shot nor the
// stream has been touched.
bool KyArmoryComponent::BuildGrenadeThrow(uint32_t request, KyProjectileUtil::tShotInfo& shot)
{
    KyEntity* owner = GetEntity();
    const KyGrenadeData& grenade = m_grenadeData;
    if (owner == nullptr || grenade.id.IsEmpty())
        return false;
    const KyProjectileData& pd = grenade.projectile;
    const bool left = owner->GetScale().x < 0.0f;
    // The horizontal offset is mirrored for a thrower facing left, which shows as a negative x
    // scale; the vertical offset is the same for both sides.
    Math::KyVector2 origin(owner->GetPosition().x + (left ? -grenade.launchoffsetx : grenade.launchoffsetx),
                           owner->GetPosition().y + grenade.launchoffsety);
    // A grenade is never thrown through a wall: the launch point comes back to
    // what stands between the thrower's hit volumes and it.
    Math::KyVector2 centre;
    if (const KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
        collision != nullptr && collision->GetInterface().GetVolumeCenter(false, kCollisionVolumeHit, centre))
    {
        const float dx = origin.x - centre.x, dy = origin.y - centre.y;
        uint16_t category = 0, search = 0;
        KyProjectileUtil::GetShapeImpactSearch(pd, category, search);
        // Both sides are squares, so the limit of 1e-6 is a distance of 0.001. The clip runs from
        // the body centre outward and moves origin in place.
        if (dx * dx + dy * dy > ArmG::kMinClipSquared)
            KyProjectileUtil::ClipShotEndToCollision(category, search, centre, origin);
    }
    // The part of the thrower's (or its mount's) velocity the grenade keeps.
    Math::KyVector2 inherited;
    if (pd.velfactor.x > 0.0f || pd.velfactor.y > 0.0f)
    {
        Math::KyVector2 v = MountChainVelocity();
        v = Math::KyVector2(v.x * pd.velfactor.x, v.y * pd.velfactor.y);
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        // The limit shortens the vector and keeps its direction: (6, 8) has length 10, and a limit
        // of 5 makes it (3, 4). It is applied after the velocity factors, and a limit of 0 or less
        // switches it off.
        if (pd.shootervellimit > 0.0f && length > pd.shootervellimit)
            v = Math::KyVector2(v.x * pd.shootervellimit / length, v.y * pd.shootervellimit / length);
        inherited.x = v.x;
        // On the ground the vertical part stays 0, so only the sideways movement of the thrower is
        // passed on.
        if (!OwnerAnswersTrue("RequestIsOnGround"))
            inherited.y = v.y;
        // This bounds the positive side alone: with a limit of 3, a value of 12 becomes 3 while -9
        // stays -9. A negative limit means none.
        if (grenade.vellimity >= 0.0f)
            inherited.y = std::min(inherited.y, grenade.vellimity);
    }
    KyRandomStream& stream = m_randomStream;
    // The data counts angles upward while y grows downward, hence the minus sign. A base angle of
    // 30 with spreadup 5 and spreaddown 2 gives a draw between -35 and -28, and -30 points up with
    // a y of -0.5.
    const float angle = -grenade.baseangle + stream.RangeFloat(-grenade.spreadup, grenade.spreaddown);
    Math::KyVector2 direction(std::cos(angle * ArmG::kDegToRad), std::sin(angle * ArmG::kDegToRad));
    // Mirroring comes after the draw, so one stream position gives the same throw to either side.
    if (left)
        direction.x = -direction.x;
    // The modifiers and draws below change this copy. Writing to the armory's own grenade data
    // would make them pile up from throw to throw.
    KyProjectileData copy = pd;
    if (copy.speedMin != copy.speedMax)
    {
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
        // One draw serves both ends of the range, so they move together: from (2, 4) toward (4, 8)
        // with u = 0.5 gives (3, 6). When minimum and maximum are equal no value is taken from the
        // stream.
        const float u = ArmG::Unit(stream);
        copy.rangeMin.m_from += (pd.rangeMax.m_from - pd.rangeMin.m_from) * u;
        copy.rangeMin.m_to += (pd.rangeMax.m_to - pd.rangeMin.m_to) * u;
    }
    Math::KyVector2 velocity;
    // Speed and upward angle to a velocity: 10 at 30 degrees gives about (8.66, -5), and x turns
    // negative for a thrower facing left.
    auto thrown = [&](float speed, float degrees) {
        velocity = Math::KyVector2(speed * std::cos(degrees * ArmG::kDegToRad), -speed * std::sin(degrees * ArmG::kDegToRad));
        if (left)
            velocity.x = -velocity.x;
    };
    // A negative roll or lob speed means the grenade has no such throw; the request then falls
    // through to the normal throw along the drawn direction.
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
            // The square root keeps the height of the arc. The peak is vy² / 2g, so with a factor
            // of 0.25 vy is halved and gravity is quartered, which leaves the same peak but takes
            // twice as long to reach it. Scaling vy by the full factor would flatten the throw.
            velocity.y *= std::sqrt(m_slowFactor);
            copy.body.gravityscale *= m_slowFactor;
        }
    }
    // The modifier totals have to be in the copy before the critical chance, damage and radius are
    // read from it further down.
    KyProjectileUtil::ScaleStatusPower(m_statusChanceTotal, copy);
    KyProjectileUtil::ScaleDamage(m_grenadeDamageTotal, copy);
    KyProjectileUtil::ScaleRadius(m_grenadeAreaTotal, copy);
    KyProjectileUtil::AddCriticalChance(m_criticalChanceTotal, copy);
    // The inherited part is added after the slow factor, so the thrower's own movement is passed
    // on unslowed.
    velocity = Math::KyVector2(velocity.x + inherited.x, velocity.y + inherited.y);
    float spin = stream.RangeFloat(grenade.minspin, grenade.maxspin) * ArmG::kDegToRad;
    // The sign follows the final velocity, inherited part included, so the grenade turns the way
    // it really travels and not the way the thrower faces.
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
    // The critical roll comes before both damage rolls because they take its outcome, as does the
    // choice of the player's damage cap.
    const bool critical = KyProjectileUtil::RollCriticalHitWith(&stream, copy.critchance);
    shot.shotFlags = uint8_t((critical ? KyProjectileUtil::kShotCritical : 0) | KyProjectileUtil::kShotCopyPalettes |
                             KyProjectileUtil::kShotBullet | KyProjectileUtil::kShotPlaySound);
    if (copy.areadamageaffectsinactivehitshapes)
        shot.shotFlags |= KyProjectileUtil::kShotAreaInactiveShapes;
    if (copy.areadamageaffectsattacker)
        shot.shotFlags |= KyProjectileUtil::kShotAreaAffectsAttacker;
    KyProjectileUtil::PickCosmetics(copy, shot);
    // Two picks share one byte: the rotating motion takes the low four bits and the perpendicular
    // motion the high four. Picks of 3 and 2 give 0x23. A motion without distance or time leaves
    // its bits at 0 and draws nothing.
    uint8_t phases = 0;
    if (copy.rotmotion.radius > 0.0f && copy.rotmotion.time != 0.0f)
        phases = uint8_t(stream.NextInt(5));
    if (copy.perpmotion.dist > 0.0f && copy.perpmotion.time != 0.0f)
        phases = uint8_t(phases | (stream.NextInt(5) << 4));
    shot.motionPhasePicks = phases;
    shot.lifetime = KyProjectileUtil::GetShotLifetime(copy, direction, -1.0f);
    shot.damage = KyProjectileUtil::RollChargedRangeWith(copy, &stream, -1.0f, critical);
    // An otherwise default projectile carries just the alternate damage range, so the same roll
    // function can serve it. It makes its own draw but shares the critical outcome.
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
        // For example, a plain roll of 8 is cut to 6, and a critical one of 12 to 10.5.
        shot.damage = std::min(shot.damage, critical ? ArmG::kPlayerMaxCriticalDamage : ArmG::kPlayerMaxDamage);
        shot.radius = std::min(shot.radius, ArmG::kPlayerMaxRadius);
    }
    return true;
}

void KyArmoryComponent::ThrowGrenade()
{
    // The request is taken and cleared before the build, so a throw that fails is dropped and not
    // tried again.
    const uint32_t request = m_grenadeRequest;
    m_grenadeRequest = 0;
    KyProjectileUtil::tShotInfo shot;
    if (!BuildGrenadeThrow(request, shot))
        return;
    // Homing grenades are retargeted by network id, so their copies are keyed.
    const KyEntityHandle grenade = KyProjectileUtil::CreateReplicatedProjectile(
        shot, m_grenadeRespectsMaxProjectiles, KyProjectileUtil::IsHoming(m_grenadeData.projectile));
    // A grenade without a limit has report id 0 and is not listed. A throw that yields no valid
    // handle is not listed either, though its random draws are spent.
    if (grenade.IsValid() && shot.reportId != 0)
        AddActiveGrenade(grenade);
}

void KyArmoryComponent::AddActiveGrenade(const KyEntityHandle& grenade)
{
    // The clamp comes before the conversion to an unsigned type, where a limit of -1 would become
    // a huge number and let the list grow without end.
    const size_t limit = size_t(std::max(m_grenadeData.maxnumactive, 0));
    if (limit == 0)
        return;
    // The oldest live grenades make room for the new one.
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // Room is made before the new grenade is added, so the list does not exceed the limit: with a
    // limit of 3 and three live grenades, the first is removed and the new one becomes the third.
    while (m_activeGrenades.size() >= limit)
    {
        if (manager != nullptr)
        {
            KyEntityMessage remove(ArmG::kRequestRemove);
            manager->SendMsg(m_activeGrenades.front(), remove);
        }
        // The entry is dropped here without waiting for the grenade to report its end, so the loop
        // also finishes when nobody handles the message or there is no manager.
        m_activeGrenades.erase(m_activeGrenades.begin());
    }
    m_activeGrenades.push_back(grenade);
}

void KyArmoryComponent::RemoveActiveGrenade(uint32_t index)
{
    // Matching is by entity index alone, and an index that is not listed changes nothing. The
    // remaining grenades keep their order, which AddActiveGrenade relies on to find the oldest at
    // the front.
    m_activeGrenades.erase(std::remove_if(m_activeGrenades.begin(), m_activeGrenades.end(),
                                          [index](const KyEntityHandle& h) { return uint32_t(h.GetIndex()) == index; }),
                           m_activeGrenades.end());
}

// --- Melee and detonation ----------------------------------------------------

namespace KyArmoryMeleeLocal
{
constexpr uint32_t kRequestMeleeState = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t kIgnoreMelee = KyHash::Compute("ShouldIgnoreMeleeDueToRelic");
constexpr uint32_t kEndMelee = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr uint32_t kInflictMelee = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kSweep = KyHash::Compute("ArmoryRequestMeleeSweepAttack");
constexpr uint32_t kEndSweep = KyHash::Compute("ArmoryEndMeleeSweepAttack");
constexpr uint32_t kEndTimedSweep = KyHash::Compute("ArmoryEndExpirationMeleeSweepAttack");
constexpr uint32_t kDirectMelee = KyHash::Compute("Armory.GenerateDirectMeleeAttack");
constexpr uint32_t kCheckMelee = KyHash::Compute("EnemyControlCheckMelee");
constexpr uint32_t kDetonateTrigger = KyHash::Compute("ProjectileDetonate.Trigger");
constexpr uint32_t kHitBoxEnabled = KyHash::Compute("RequestCollisionHitBoxEnabled");
constexpr uint32_t kReceiverPosition = KyHash::Compute("GetReceiverPosition");
constexpr int32_t kMaxSweepHits = 32;

bool FacesLeft(const KyEntity* entity) { return entity != nullptr && entity->GetScale().x < 0.0f; }

// The entity must not be null; callers check it first.
Math::KyVector2 PositionOf(const KyEntity* entity)
{
    return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

Math::KyVector2 Normalised(const Math::KyVector2& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Too short a vector has no usable direction and gives the zero vector, which avoids a
    // division by zero. (3, 4) gives (0.6, 0.8).
    return length > 1e-6f ? Math::KyVector2(v.x / length, v.y / length) : Math::KyVector2();
}

// A draw of a damage range: base + unit x span, the span only when positive.
float DrawRange(KyRandomStream& stream, const KyValueRange<float>& range)
{
    // With base 4 and span 2, a unit draw of 0.5 gives 5. A range without a positive span takes
    // nothing from the stream, so how far the stream advances depends on the melee data.
    return range.span > 0.0f ? range.base + stream.NextUnit() * range.span : range.base;
}

// The target's point for a direct hit: the centre of its hit volumes, else
// its answer to "GetReceiverPosition".
bool TargetPoint(const KyEntityHandle& entity, Math::KyVector2& out)
{
    if (KyProjectileUtil::GetBodyCentre(entity, out))
        return true;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !entity.IsValid())
        return false;
    KyEntityMessage message(kReceiverPosition);
    if (manager->SendMsg(entity, message) != kMsgResultHandled)
        return false;
    const Math::KyVector2 position = message.GetArgument<Math::KyVector2>();
    // A position that is not finite would spread into the direction and hit point of the damage,
    // so the target counts as having no point.
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        return false;
    out = position;
    return true;
}
}  // namespace KyArmoryMeleeLocal

namespace ArmM = KyArmoryMeleeLocal;

// Checks for a target and asks the owner to enter its melee state; no damage is dealt yet. The
// later "ArmoryInflictMeleeAttack" message makes the hit due, InflictMeleeHit deals it, and
// "ArmoryEndMeleeAttack" returns the state to 0. Until then further requests are refused. A caller
// that gets true still has to block shooting and send the melee start itself.
bool KyArmoryComponent::RequestMeleeAttack()
{
    KyEntity* owner = GetEntity();
    if (m_meleeState != 0 || !(m_meleeData.attackrange > 0.0f) || owner == nullptr)
        return false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    const Math::KyVector2 offset(ArmM::FacesLeft(owner) ? -m_meleeData.attackoffset.x : m_meleeData.attackoffset.x,
                                 m_meleeData.attackoffset.y);
    const Math::KyVector2 centre(owner->GetPosition().x + offset.x, owner->GetPosition().y + offset.y);
    const uint16_t flag = m_meleeData.overrideAttackFlag != 0 ? m_meleeData.overrideAttackFlag : m_attackFlag;
    // The reach for starting an attack can differ from the reach of the hit, so a character may
    // begin a swing that lands on nobody. Without a check range the attack range serves for both.
    const float radius = m_meleeData.checkrange > 0.0f ? m_meleeData.checkrange : m_meleeData.attackrange;
    KyAreaHitQuery query;
    if (!query.FindFirstInRange(centre, radius, KyProjectileUtil::GetCollisionCategory(flag), flag,
                                GetEntityHandle()))
        return false;
    for (const KyEntityHandle& target : query.GetEntities())
    {
        // Merely handling this question means yes, and a single target that does so calls off the
        // whole attack, even if others are in reach.
        KyEntityMessage ignore(ArmM::kIgnoreMelee);
        if (manager->SendMsg(target, ignore) == kMsgResultHandled)
            return false;
    }
    KyEntityMessage state(ArmM::kRequestMeleeState);
    state.SetArgument(m_meleeData.anim.CStr());
    // The state changes only after the owner has accepted. A refusal leaves it at 0, so a later
    // request can try again.
    if (SendMsgToEntity(state) != kMsgResultHandled)
        return false;
    m_meleeState = 1;
    return true;
}

void KyArmoryComponent::BeginMeleeBlock()
{
    m_meleeBlocksShoot = true;
    // The melee block takes over from a detonation block, so one end of blocking is enough to free
    // the gun.
    m_detonateBlocksShoot = false;
    m_charging = m_triggerHeld = false;
    ClearHold(m_currentGun);
    SendShootState(kEventMeleeStart, nullptr);
}

bool KyArmoryComponent::RequestDetonate()
{
    if (!m_currentGun.GetGunData().basicProjectile.detonate.enabled)
        return false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage trigger(ArmM::kDetonateTrigger);
    // The question goes to all subscribers, and the owner's handle lets a projectile tell whether
    // it belongs to this shooter. The result starts as false, so with no subscribers, or none that
    // answers, no detonation is reported.
    trigger.SetArgument(GetEntityHandle());
    trigger.SetResult(false);
    manager->SendMsgToSubscribers(trigger);
    return trigger.GetResult<bool>();
}

// The common last step of the area hit, the sweeps and the direct hits. Damage arrives final, with
// any critical multiplier already in it; the critical flag is only passed along. The armory's life
// steal and replenish totals are added here, so callers must not add them as well.
void KyArmoryComponent::ApplyMeleeDamage(const KyMeleeData& melee, const KyEntityHandle& attacker,
                                         const KyEntityHandle& target, bool alternate, float damage, bool critical,
                                         const Math::KyVector2& direction, const Math::KyVector2& point,
                                         float armorDamagePercent)
{
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = target;
    info.attacker = attacker;
    info.attackName = KyHash(melee.id.CStr());
    info.sourceType = kDamageSourceMelee;
    info.damage = damage;
    info.statusEffects = alternate ? melee.altApplystatus : melee.applystatus;
    info.impactTint = melee.impacttint;
    info.direction = direction;
    info.hitPoint = point;
    info.knockback = melee.tumbleforce;
    info.lifesteal = m_lifeStealTotal + melee.lifesteal;
    info.replenishLife = m_replenishLifeTotal + melee.replenishlife;
    // The armour share travels in the extra modifier, as for every weapon.
    info.extraModifier = armorDamagePercent;
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(attacker);
    info.goreTypes = ToBits(melee.goretype);
    info.goreAllowed = info.goreTypes != 0;
    info.critical = critical;
    KyDamageMessage::ApplyDamage(info);
}

void KyArmoryComponent::InflictMeleeHit()
{
    // The due hit is used up at once, before any early return, so a swing that finds nobody is not
    // repeated. The state goes back to 1 and not 0 because the attack itself still runs until its
    // end message.
    m_meleeState = 1;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    const KyMeleeData& melee = m_meleeData;
    const Math::KyVector2 point(
        owner->GetPosition().x + (ArmM::FacesLeft(owner) ? -melee.attackoffset.x : melee.attackoffset.x),
        owner->GetPosition().y + melee.attackoffset.y);
    const uint16_t flag = melee.overrideAttackFlag != 0 ? melee.overrideAttackFlag : m_attackFlag;
    const uint16_t altBits = KyProjectileUtil::GetCollisionCategoryBits(melee.altHitCategory);
    KyAreaDamageQuery::tParams params;
    params.source = GetEntityHandle();
    KyAreaDamageQuery query(params);
    // The search covers the normal and the alternate categories together; which of them a target
    // matched decides its damage further down.
    if (!(melee.attackrange > 0.0f) ||
        !query.Run(point, melee.attackrange, uint16_t(KyProjectileUtil::GetCollisionCategory(flag) | altBits), 0))
        return;
    KySoundPlayHandle sound;
    // One sound for the whole swing, played only when the query found something.
    KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                     false);
    // The sum is a percentage and is held to its range: a total of 80 and a melee chance of 35
    // give 100.
    const float critChance = std::clamp(m_criticalChanceTotal + melee.critchance, 0.0f, 100.0f);
    const Math::KyVector2 from = ArmM::PositionOf(owner);
    for (const KyAreaDamageQuery::tHit& hit : query.GetHits())
    {
        const KyEntity* target = hit.entity.Get();
        // A target that no longer exists is skipped before the rolls, so it uses no random values.
        if (target == nullptr)
            continue;
        const Math::KyVector2 direction =
            ArmM::Normalised(Math::KyVector2(target->GetPosition().x - from.x, target->GetPosition().y - from.y));
        const bool alternate = (hit.category & altBits) != 0;
        // Each target gets its own damage draw followed by its own critical roll. The number of
        // draws therefore grows with the number of targets, and their order in the hit list
        // matters to a replay.
        float damage = ArmM::DrawRange(m_randomStream, alternate ? melee.altDamage : melee.damage);
        const bool critical = KyProjectileUtil::RollCriticalHitWith(&m_randomStream, critChance);
        if (critical)
        {
            damage *= KyGameServices::Get().m_damageSettings.critMult;
            KyProjectileUtil::CheckDisplayCriticalHit(true, hit.entity, point);
        }
        ApplyMeleeDamage(melee, GetEntityHandle(), hit.entity, alternate, damage, critical, direction, point, 0.0f);
        if (!melee.impactparticle.IsEmpty())
            KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), point, target->GetDepth() + 1, 0);
    }
}

// Sweeps the named melee attack along a path. One swing may send many sweeps: the two hit lists
// outlive the call, so a target struck by an earlier piece of the path is not struck again until
// its entry expires or an end message clears the list. The melee data is looked up by name and
// need not be the armory's own.
void KyArmoryComponent::MeleeSweep(const KyArmoryMessage::tMeleeSweepAttackInfo& info,
                                   const KyArmoryMessage::tMeleeSweepAttackProxyInfo* proxy)
{
    KyEntity* owner = GetEntity();
    KyMeleeData melee;
    if (owner == nullptr || info.attackName == nullptr ||
        !KyArmoryUtils::GetMeleeData(KyHash(info.attackName), melee) || !std::isfinite(info.start.x) ||
        !std::isfinite(info.start.y) || !std::isfinite(info.end.x) || !std::isfinite(info.end.y))
        return;
    KyEntityHandle attacker = GetEntityHandle();
    uint16_t attackFlag = m_attackFlag;
    if (proxy != nullptr && proxy->attacker.IsValid())
    {
        // The proxy becomes the attacker the damage is credited to. Offset, facing, sounds and
        // life-steal totals still come from this armory's owner. A proxy flag of 0 keeps the
        // armory's attack flag.
        attacker = proxy->attacker;
        if (proxy->attackFlag != 0)
            attackFlag = uint16_t(proxy->attackFlag & 0xFFFF);
    }
    // The offset turns and scales with the owner.
    const float sx = owner->GetScale().x, sy = owner->GetScale().y;
    const float angle = owner->GetRotation() * ArmG::kDegToRad;  // the rotation is kept in degrees
    // Scale first, then rotation. A negative x scale mirrors the offset, so no separate facing
    // test is needed: (2, 0) at scale -1 becomes (-2, 0), and at scale 1 turned by 90 degrees it
    // becomes (0, 2).
    const float ox = melee.attackoffset.x * sx, oy = melee.attackoffset.y * sy;
    const Math::KyVector2 offset(ox * std::cos(angle) - oy * std::sin(angle), ox * std::sin(angle) + oy * std::cos(angle));
    const Math::KyVector2 start(info.start.x + offset.x, info.start.y + offset.y);
    const Math::KyVector2 end(info.end.x + offset.x, info.end.y + offset.y);
    const uint16_t flag = melee.overrideAttackFlag != 0 ? melee.overrideAttackFlag : attackFlag;
    const uint16_t altBits = KyProjectileUtil::GetCollisionCategoryBits(melee.altHitCategory);
    KyHitSweepQuery query;
    // The first hit is not an extra one, hence the minus one.
    query.m_extraHits = ArmM::kMaxSweepHits - 1;
    query.m_skipDeflect = !info.blockTest;
    if (!query.Run(start, end, melee.attackrange, uint16_t(KyProjectileUtil::GetCollisionCategory(flag) | altBits), 0,
                   GetEntityHandle()))
        return;
    // Both amounts are drawn once, before the loop, so all targets of a sweep share them and the
    // number of targets does not affect the stream. A sweep that finds nothing returns earlier and
    // draws nothing.
    const float damage = ArmM::DrawRange(m_randomStream, melee.damage);
    const float altDamage = ArmM::DrawRange(m_randomStream, melee.altDamage);
    const Math::KyVector2 sweep(info.end.x - info.start.x, info.end.y - info.start.y);
    // A sweep that hardly moves has no direction of its own; the push then runs from the start
    // point to the target.
    const bool longSweep = std::sqrt(sweep.x * sweep.x + sweep.y * sweep.y) > 1e-6f;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    bool dealt = false, deflected = false;
    for (const KyHitSweepQuery::tHit& hit : query.GetHits())
    {
        const KyEntity* target = hit.entity.Get();
        if (target == nullptr || hit.blocks)
            continue;
        const Math::KyVector2 at = ArmM::PositionOf(target);
        // The distance is taken from the requested end point, without the attack offset. With a
        // range of 3 and an end at x = 10, a target at x = 14 is left out. A range of 0 switches
        // the test off.
        if (melee.horizontalattackrange > 0.0f && std::fabs(at.x - info.end.x) > melee.horizontalattackrange)
            continue;
        const int32_t index = hit.entity.GetIndex();
        // Both lists are searched because either may hold the target, whatever expiry this sweep
        // has. Targets skipped below for a disabled hit box or a deflection are not entered, so a
        // later sweep can still hit them.
        if (std::any_of(m_meleeSweepHits.begin(), m_meleeSweepHits.end(),
                        [index](const KyEntityHandle& held) { return held.GetIndex() == index; }) ||
            std::any_of(m_meleeSweepTimedHits.begin(), m_meleeSweepTimedHits.end(),
                        [index](const tTimedHit& held) { return held.target.GetIndex() == index; }))
            continue;
        if (manager != nullptr)
        {
            // The target has to answer and say yes. The value starts as false, so neither silence
            // nor handling the message without setting it counts as an enabled hit box.
            KyEntityMessage enabled(ArmM::kHitBoxEnabled);
            enabled.SetArgument(false);
            if (manager->SendMsg(hit.entity, enabled) != kMsgResultHandled || !enabled.GetArgument<bool>())
                continue;
        }
        // Any answered deflection turns the sweep aside, a plain one as well.
        if (hit.deflect != 0)
        {
            deflected = true;
            continue;
        }
        Math::KyVector2 direction;
        // This variant pushes sideways only, toward the start of the sweep: with the start at x =
        // 10 and a target at x = 14 the direction is -1. If the target stands level with the
        // start, the push is opposite to the sweep, and for a vertical sweep opposite to the
        // owner's facing.
        if (melee.useturbinedir)
        {
            if (std::fabs(at.x - info.start.x) > 1e-6f)
                direction = Math::KyVector2(info.start.x - at.x > 0.0f ? 1.0f : -1.0f, 0.0f);
            else if (std::fabs(info.start.x - info.end.x) > 1e-6f)
                direction = Math::KyVector2(info.start.x - info.end.x > 0.0f ? 1.0f : -1.0f, 0.0f);
            else
                direction = Math::KyVector2(ArmM::FacesLeft(owner) ? 1.0f : -1.0f, 0.0f);
        }
        else if (longSweep)
            direction = ArmM::Normalised(sweep);
        else
            direction = ArmM::Normalised(Math::KyVector2(at.x - info.start.x, at.y - info.start.y));
        const bool alternate = (hit.category & altBits) != 0;
        // The extra damage is added to the shared draw, and a sweep does not roll for criticals.
        // The damage reports the end of the sweep as its hit point, while the particle below uses
        // the actual contact point.
        ApplyMeleeDamage(melee, attacker, hit.entity, alternate, (alternate ? altDamage : damage) + info.extraDamage,
                         false, direction, end, melee.armordamagepercent);
        dealt = true;
        if (!melee.impactparticle.IsEmpty())
            KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), hit.point, target->GetDepth() + 1, 0);
        // With an expiry the target can be hit again once the time is up; without one it stays
        // listed until "ArmoryEndMeleeSweepAttack".
        if (info.expiry > 0.0f)
            m_meleeSweepTimedHits.push_back(tTimedHit{hit.entity, info.expiry});
        else
            m_meleeSweepHits.push_back(hit.entity);
    }
    KySoundPlayHandle sound;
    // At most one sound per sweep. Dealt damage wins over a deflection, so a sweep that hits one
    // target and is turned aside by another plays the hit sound.
    if (dealt)
        KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                         false);
    else if (deflected)
        KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(),
                                         melee.deflectsound.IsEmpty() ? "sb_deflect" : melee.deflectsound.CStr(), true,
                                         false, false);
}

// Hits one given victim without searching an area, so categories, deflection, hit boxes and the
// sweep lists play no part. It uses the normal damage range only and does not roll for a critical.
void KyArmoryComponent::DirectMeleeHit(const KyArmoryMessage::tMeleeDirectAttackInfo& info)
{
    // Here the attack name is already a hash value, unlike the text that MeleeSweep hashes itself.
    const KyHash id = KyHash::FromValue(info.attackName);
    KyMeleeData melee;
    if (!id.IsValid() || !info.victim.IsValid() || GetEntity() == nullptr ||
        !KyArmoryUtils::GetMeleeData(id, melee))
        return;
    Math::KyVector2 targetPoint, ownPoint;
    // Both points are needed for the direction. If either is missing the attack is dropped before
    // the damage draw, leaving the stream as it was.
    if (!ArmM::TargetPoint(info.victim, targetPoint) || !ArmM::TargetPoint(GetEntityHandle(), ownPoint))
        return;
    const Math::KyVector2 direction =
        ArmM::Normalised(Math::KyVector2(targetPoint.x - ownPoint.x, targetPoint.y - ownPoint.y));
    const float damage = ArmM::DrawRange(m_randomStream, melee.damage) + info.extraDamage;
    ApplyMeleeDamage(melee, GetEntityHandle(), info.victim, false, damage, false, direction, targetPoint, 0.0f);
    KySoundPlayHandle sound;
    KySoundMessage::RequestPlaySound(sound, GetEntityHandle(), GetEntityHandle(), melee.sound.CStr(), true, false,
                                     false);
    // The victim is looked up only now, after the damage, which may have removed it.
    if (const KyEntity* target = info.victim.Get(); target != nullptr && !melee.impactparticle.IsEmpty())
        KyProjectileUtil::CreateParticleEffect(melee.impactparticle.CStr(), targetPoint, target->GetDepth() + 1, 0);
}

void KyArmoryComponent::TickMeleeSweepHits(float dt)
{
    // An entry is released in the tick that brings its time to 0 or below: an expiry of 0.25 with
    // ticks of 0.1 ends in the third.
    for (tTimedHit& hit : m_meleeSweepTimedHits)
        hit.timeLeft -= dt;
    std::erase_if(m_meleeSweepTimedHits, [](const tTimedHit& hit) { return hit.timeLeft <= 0.0f; });
}

// The return value says whether the message belongs here, and result carries the answer to the
// sender. Result is preset to "handled" even for a foreign message, so it means something only
// when true is returned.
bool KyArmoryComponent::HandleMeleeMessage(KyEntityMessage& message, int32_t& result)
{
    const uint32_t id = message.GetId();
    result = kMsgResultHandled;
    if (id == ArmM::kEndMelee)
    {
        m_meleeState = 0;
        return true;
    }
    if (id == ArmM::kInflictMelee)
    {
        // A hit message that arrives after the attack has ended is ignored; otherwise it would
        // bring the melee state back to life. The damage is not dealt here, the hit is only marked
        // as due.
        if (m_meleeState != 0)
            m_meleeState = 2;
        return true;
    }
    if (id == ArmM::kSweep)
    {
        // A sweep message without its attack data does nothing but still counts as handled.
        if (const KyArmoryMessage::tMeleeSweepAttackInfo* info = KyArmoryMessage::GetMeleeSweepAttackInfo(message))
            MeleeSweep(*info, KyArmoryMessage::GetMeleeSweepAttackProxyInfo(message));
        return true;
    }
    if (id == ArmM::kEndSweep)
    {
        m_meleeSweepHits.clear();
        return true;
    }
    if (id == ArmM::kEndTimedSweep)
    {
        m_meleeSweepTimedHits.clear();
        return true;
    }
    if (id == ArmM::kDirectMelee)
    {
        DirectMeleeHit(KyArmoryMessage::GetMeleeDirectAttackInfo(message));
        return true;
    }
    if (id == ArmM::kCheckMelee)
    {
        const KyEntity* owner = GetEntity();
        if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
        {
            // The message is recognised, so true is returned, but the sender learns that this
            // machine did not decide it.
            result = kMsgResultNotHandled;
            return true;
        }
        // The order matters: RequestMeleeAttack starts the attack as a side effect, so it must not
        // be asked while a shot is waiting. The "no match" result tells the AI that no melee
        // began.
        if (m_pendingShot != 0 || !RequestMeleeAttack())
        {
            result = kMsgResultNoMatch;
            return true;
        }
        BeginMeleeBlock();
        return true;
    }
    return false;
}
