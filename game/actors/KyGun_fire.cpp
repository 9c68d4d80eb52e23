// The firing half of the gun: one request becomes one or more projectiles.
// Every value that decides a shot is drawn from the shooter's armory stream,
// in a fixed order, so that machines replaying the same shot from the same
// stream position make the same projectiles.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyAimAssistQuery.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyGun.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"

namespace KyGunFireLocal
{
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
// Movement counts as backward only below this small negative value, so a slight drift against the
// facing does not swing the shot round.
constexpr float kBackwardThreshold = -0.06976f;
constexpr uint32_t kPlayerMaxPierce = 8;
constexpr float kPlayerMaxDamage = 6.0f;
constexpr float kPlayerMaxCriticalDamage = 10.5f;
constexpr float kPlayerMaxArea = 2.5f;

// The stream's draws with the fallbacks of a shooter that has no stream: a
// unit draw 0, an integer draw 0, a range draw its lower end.
float Unit(KyRandomStream* s) { return s != nullptr ? s->NextUnit() : 0.0f; }
float Range(KyRandomStream* s, float a, float b)
{
    // Equal ends return without touching the stream, so whether a draw happens depends on the
    // data. Drawing anyway would shift every later value of the same shot.
    if (std::fabs(a - b) <= 1e-6f || s == nullptr)
        return a;
    return s->RangeFloat(a, b);
}
// The result lies in 0 to n - 1, and n of 1 or less draws nothing.
int32_t Int(KyRandomStream* s, int32_t n) { return n <= 1 || s == nullptr ? 0 : s->NextInt(n); }

// Flattens the four ranges into start, end, delay and time, each as from then to, so out[0] and
// out[1] are the two ends of the start speed. SetSpeedValues reads the same order back, so the two
// must change together.
void SpeedValues(const KyProjectileSpeedData& s, float out[8])
{
    const KyFromToRange<float>* parts[4] = {&s.start, &s.end, &s.delay, &s.time};
    for (int i = 0; i < 4; ++i)
    {
        out[i * 2] = parts[i]->m_from;
        out[i * 2 + 1] = parts[i]->m_to;
    }
}

void SetSpeedValues(const float in[8], KyProjectileSpeedData& s)
{
    KyFromToRange<float>* parts[4] = {&s.start, &s.end, &s.delay, &s.time};
    for (int i = 0; i < 4; ++i)
    {
        parts[i]->m_from = in[i * 2];
        parts[i]->m_to = in[i * 2 + 1];
    }
}

// Scales only the start and end speeds; delay and time keep their values.
void ScaleFirstFour(KyProjectileSpeedData& s, float f)
{
    s.start.m_from *= f;
    s.start.m_to *= f;
    s.end.m_from *= f;
    s.end.m_to *= f;
}

// Zero degrees points the way the shooter faces and positive angles turn towards positive y, which
// is down. Mirroring only x keeps up and down the same on both sides: 30 degrees gives about
// (0.87, 0.5) facing right and (-0.87, 0.5) facing left.
Math::KyVector2 Direction(float degrees, bool facingLeft)
{
    const float radians = degrees * kDegToRad;
    Math::KyVector2 d(std::cos(radians), std::sin(radians));
    if (facingLeft)
        d.x = -d.x;
    return d;
}

float Length(const Math::KyVector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The part of the shooter's velocity a shot inherits.
Math::KyVector2 VelocityShare(const KyGunDefs::tShotRequest& request, const KyProjectileData& data)
{
    const Math::KyVector2& v = request.velocity;
    // Only velocity in the facing direction is shared, so a shooter backing away does not slow the
    // shot. Standing still passes for the right-facing case and fails for the left-facing one,
    // with a zero share from both.
    const bool along = request.facingLeft ? v.x < 0.0f : v.x >= 0.0f;
    if (!along)
        return Math::KyVector2();
    Math::KyVector2 share;
    // A downward shot uses the y factor for both components and returns here, before the limit
    // below is applied.
    if (request.mode == 1 && data.velfactor.y > 0.0f)
        return Math::KyVector2(v.x * data.velfactor.y, v.y * data.velfactor.y);
    if (data.velfactor.x > 0.0f)
    {
        // Vertical velocity is passed on only for a level shot with movement input; otherwise the
        // share is horizontal.
        if (request.mode == 0 && Length(request.movement) > 0.0f)
            share = Math::KyVector2(v.x * data.velfactor.x, v.y * data.velfactor.x);
        else
            share = Math::KyVector2(v.x * data.velfactor.x, 0.0f);
    }
    const float length = Length(share);
    // Shortens the share to the limit without turning it: (6, 8) has length 10, and a limit of 5
    // makes it (3, 4). A limit of zero or less means none, which also keeps the division away from
    // zero.
    if (data.shootervellimit > 0.0f && length > data.shootervellimit)
        share = Math::KyVector2(share.x * data.shootervellimit / length, share.y * data.shootervellimit / length);
    return share;
}

// The definition's working copy of a shot being built. Built for every bullet,
// a fresh copy would allocate the definition's lists each time; assigned over
// the thread's last one, it reuses their room. A shot built while another is
// (not expected) gets a copy of its own.
class ShotDefinitionCopy
{
public:
    // Takes the thread's spare if it is free and marks it taken, otherwise allocates a private
    // copy. What Get returns is valid only while this object lives, since the next user overwrites
    // the spare.
    explicit ShotDefinitionCopy(const KyProjectileData& data)
    {
        Spare& spare = LocalSpare();
        if (!spare.inUse)
        {
            spare.inUse = true;
            spare.data = data;
            m_spare = &spare;
            m_data = &spare.data;
        }
        else
        {
            m_own = new KyProjectileData(data);
            m_data = m_own;
        }
    }
    ~ShotDefinitionCopy()
    {
        // Only the mark is cleared. The data stays in place so that the next assignment can reuse
        // the room of its lists.
        if (m_spare != nullptr)
            m_spare->inUse = false;
        delete m_own;
    }
    ShotDefinitionCopy(const ShotDefinitionCopy&) = delete;
    ShotDefinitionCopy& operator=(const ShotDefinitionCopy&) = delete;
    KyProjectileData& Get() { return *m_data; }

private:
    struct Spare
    {
        KyProjectileData data;
        bool inUse = false;
    };
    static Spare& LocalSpare()
    {
        // One spare per thread, so the inUse mark needs no lock.
        thread_local Spare spare;
        return spare;
    }
    Spare* m_spare = nullptr;
    KyProjectileData* m_own = nullptr;
    KyProjectileData* m_data = nullptr;
};
// The damage range of the alternate hit, rolled like the main one.
}  // namespace KyGunFireLocal

namespace GunF = KyGunFireLocal;

// The request's shooter wins and the owner stands in when it is null. The result may refer into
// the request, so it must not be kept longer than the request.
const KyEntityHandle& KyGun::Shooter(const KyGunDefs::tShotRequest& request) const
{
    return request.shooter.IsNull() ? m_owner : request.shooter;
}

float KyGun::GetDoubleShotChance() const
{
    // The definition's switch beats both its own percentage and the modifier, so no bonus can
    // bring the extra shot back.
    if (m_data.disabledoublebulletmodifier)
        return 0.0f;
    return m_data.doublebasicshotpct + m_mod.doubleChance;
}

float KyGun::GetTripleShotChance() const
{
    if (m_data.disabletriplebulletmodifier)
        return 0.0f;
    return m_data.triplebasicshotpercent + m_mod.tripleChance;
}

void KyGun::SpreadBounds(const KyGunDefs::tShotRequest& request, const KyProjectileData& data, bool charged,
                         float& up, float& down) const
{
    // Recoil widens the spread of basic shots only. The accuracy modifier is added to each side,
    // so a negative one narrows it: 3 degrees with 2 of recoil and -4 of accuracy leaves 1, and -6
    // would stop at 0.
    up = std::max(data.inaccuracyUp, 0.0f) + (charged ? 0.0f : m_recoilUp) + m_mod.accuracy;
    up = std::max(up, 0.0f);
    float below = data.inaccuracyDown < 0.0f ? 0.0f : data.inaccuracyDown;
    // The ground value replaces the normal lower bound for a level shot from the ground. Negative
    // means it is not set, while 0 is a real value that removes the definition's downward spread.
    if (request.onGround && request.mode == 0 && data.inaccuracyDownGround >= 0.0f)
        below = data.inaccuracyDownGround;
    down = std::max((charged ? 0.0f : m_recoilDown) + below + m_mod.accuracy, 0.0f);
}

float KyGun::ComputeAimAngle(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                             const KyShotStyleData& modes, bool charged, const KyGunDefs::tShotSetup& setup) const
{
    bool backward = false;
    // Positive angles point down, so the lob angle is subtracted to raise the shot, just as the
    // upward shoot angle is below.
    float angle = request.aim - modes.lobAngle;
    if (request.mode == 1)
        angle += std::max(data.shootAngleDown, 0.0f);
    else if (request.mode == 2 && data.shootAngleUp >= 0.0f)
        angle -= data.shootAngleUp;
    if (request.mode == 0)
    {
        const Math::KyVector2& m = request.movement;
        const float facing = request.facingLeft ? -1.0f : 1.0f;
        // The backward angle is used only when nothing else has tilted the shot; any aim or lob
        // angle already present takes precedence.
        if (std::fabs(angle) <= 1e-6f && GunF::Length(m) > 1e-6f && m.x * facing < GunF::kBackwardThreshold)
        {
            // Both inputs are made one-signed, so the result runs from about -90 to 0 and points
            // level or upwards. A movement of 3 backwards and 4 vertically gives -36.87, which
            // floor turns into -37.
            angle = std::floor(std::atan2(-std::fabs(m.x), std::fabs(m.y)) / GunF::kDegToRad);
            backward = true;
        }
        const KyWaveShotData& wave = modes.wave;
        // The phase blends from the start angle to the end angle, and the result is subtracted, so
        // positive wave angles raise the shot. From -10 to 10 at phase 0.75 the wave is 5, and the
        // shot goes 5 degrees higher.
        if (wave.time > 0.0f)
            angle -= wave.startangle + (wave.endangle - wave.startangle) * m_wavePhase;
    }
    // Both sides must be negative to switch assistance off. The aim modifier alone cannot switch
    // it on, because it is first read in AssistAim.
    if (data.aimUp < 0.0f && data.aimDown < 0.0f)
        return angle;
    return AssistAim(request, data, charged, setup, angle, backward);
}

float KyGun::AssistAim(const KyGunDefs::tShotRequest& request, const KyProjectileData& data, bool charged,
                       const KyGunDefs::tShotSetup& setup, float angle, bool backward) const
{
    // A side left negative counts as 0, but the modifier can still open it. The clamp keeps each
    // half of the cone between 0 and 180 degrees.
    const float coneUp = std::clamp(m_mod.aim + std::max(data.aimUp, 0.0f), 0.0f, 180.0f);
    const float coneDown = std::clamp(m_mod.aim + std::max(data.aimDown, 0.0f), 0.0f, 180.0f);
    // The same override rule as in BuildShot, so that the targets searched for match the category
    // the projectile will carry.
    const uint16_t attack = data.overrideAttackFlag != 0 ? data.overrideAttackFlag : request.attackFlags;
    const uint16_t targets = KyProjectileUtil::GetCollisionCategory(attack);
    float spreadUp = 0.0f, spreadDown = 0.0f;
    SpreadBounds(request, data, charged, spreadUp, spreadDown);

    // How fast and how far the shot goes: the drawn speed and range at the
    // gun's pressure; a shot without a range reaches as far as it flies in its
    // life (4 s when it has none).
    const float pressure = IsPressureGun() ? std::clamp(m_pressure, 0.0f, 1.0f) : 0.0f;
    // Entries 0 and 1 are the start speed at no pressure and at full pressure. With 10 and 20 at
    // pressure 0.5 the speed is 15, and a speed scale of 2 makes it 30.
    float speed = setup.speed[0] + (setup.speed[1] - setup.speed[0]) * pressure;
    if (request.speedScale > 0.0f)
        speed *= request.speedScale;
    const float life = data.life > 0.0f ? data.life : 4.0f;
    float range = setup.range[0] + (setup.range[1] - setup.range[0]) * pressure;
    // Written as a negated test so that a NaN range also takes the fallback. A speed of 30 with no
    // life set then reaches 120 units.
    if (!(range > 0.0f))
        range = std::max(speed, 0.0f) * life;

    const KyEntityHandle& shooter = Shooter(request);
    // A shot with gravity follows an arc, so it needs its own query. That query's answer is used
    // as the whole angle, whereas the straight query below yields a correction that is added to
    // the angle.
    if (data.body.gravityscale > 0.0f)
    {
        float gravityScale = data.body.gravityscale;
        if (request.speedScale > 0.0f)
            gravityScale *= request.speedScale;
        const Math::KyVector2 direction = GunF::Direction(angle, request.facingLeft);
        const Math::KyVector2 aimPoint(setup.muzzle.x + direction.x * range, setup.muzzle.y + direction.y * range);
        // The outer cone adds the spread but at most doubles the inner one: a cone of 10 with a
        // spread of 4 gives 14, and a spread of 25 gives 20.
        KyLobAimAssistQuery lob(setup.muzzle, aimPoint, angle, request.facingLeft, range, coneUp, coneDown,
                                coneUp + std::min(coneUp, spreadUp), coneDown + std::min(coneDown, spreadDown),
                                speed, gravityScale);
        // The shooter has to be excluded before Run.
        lob.m_excluded = shooter;
        lob.Run(targets);
        return lob.GetBestTarget().IsValid() ? lob.GetBestAngle() : angle;
    }
    KyAimAssistQuery straight(angle, request.facingLeft, setup.muzzle, range, coneUp, coneDown, spreadUp, spreadDown,
                              data.allowgreateraimangle);
    straight.m_excluded = shooter;
    straight.Run(targets);
    if (!straight.GetBestTarget().IsValid())
        return angle;
    const float correction = straight.GetBestAngle();
    // A backward shot accepts only upward corrections; one that is zero or turns it downwards is
    // dropped and the original angle stays.
    if (backward && correction >= 0.0f)
        return angle;
    return angle + correction;
}

// Prepares one projectile, drawing in the order speed, range, spread, motion variants. Each draw
// is skipped when the data leaves nothing to choose, so both the order and the conditions belong
// to the replay contract.
void KyGun::DescribeShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                         const KyShotStyleData& modes, bool charged, KyGunDefs::tShotSetup& out) const
{
    KyRandomStream* stream = KyShotRandom::GetStream(Shooter(request), KyShotRandom::GetStreamMessageId());
    out = KyGunDefs::tShotSetup();
    // Without a muzzle position the shot starts half a unit above the request's origin, since y
    // grows downwards.
    if (!GetMuzzlePositionAt(m_muzzleIndex, out.muzzle))
        out.muzzle = Math::KyVector2(request.origin.x, request.origin.y - 0.5f);
    float low[8], high[8];
    GunF::SpeedValues(data.speedMin, low);
    GunF::SpeedValues(data.speedMax, high);
    if (data.speedMin != data.speedMax)
    {
        // One draw serves all eight values, so they move together between the two definitions. A
        // draw of 0.25 puts every speed, delay and time a quarter of the way from low to high.
        const float u = GunF::Unit(stream);
        for (int i = 0; i < 8; ++i)
            out.speed[i] = u > 0.0f ? low[i] + (high[i] - low[i]) * u : low[i];
    }
    else
    {
        std::copy(low, low + 8, out.speed);
    }
    out.range[0] = data.rangeMin.m_from;
    out.range[1] = data.rangeMin.m_to;
    // Again a single draw for both ends, taken only if the minimum and maximum ranges differ.
    if (data.rangeMin.m_from != data.rangeMax.m_from || data.rangeMin.m_to != data.rangeMax.m_to)
    {
        const float u = GunF::Unit(stream);
        if (u > 0.0f)
        {
            out.range[0] += (data.rangeMax.m_from - data.rangeMin.m_from) * u;
            out.range[1] += (data.rangeMax.m_to - data.rangeMin.m_to) * u;
        }
    }
    // Must follow the muzzle, speed and range, because aim assistance reads them from the same
    // setup, and must precede the spread, which is kept separate from the aim.
    out.aim = ComputeAimAngle(request, data, modes, charged, out);
    float up = 0.0f, down = 0.0f;
    SpreadBounds(request, data, charged, up, down);
    // The interval is negative upwards and positive downwards, matching the sign of the aim angle.
    // With both bounds at 0 nothing is drawn.
    out.spread = GunF::Range(stream, -up, down);
    out.sideOffset = 0.0f;
    out.fireInterval = GetFireInterval();
    uint8_t variants = 0;
    // Each active motion gets a pick from 0 to 4, the rotating one in the low four bits and the
    // perpendicular one in the high four. Picks of 3 and 2 give 3 + 32 = 35.
    if (data.rotmotion.radius > 0.0f && data.rotmotion.time != 0.0f)
        variants = uint8_t(GunF::Int(stream, 5));
    if (data.perpmotion.dist > 0.0f && data.perpmotion.time != 0.0f)
        variants = uint8_t(variants | (GunF::Int(stream, 5) << 4));
    out.motionVariants = variants;
}

// Turns a prepared setup into a complete shot description, overwriting whatever `shot` held. It
// draws from the stream itself, in the order critical, damage, alternate damage, detonation, spin,
// ricochet, so calling it twice with one setup gives different shots.
bool KyGun::BuildShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                      const KyGunDefs::tShotSetup& setup, uint8_t flags, bool charged,
                      KyProjectileUtil::tShotInfo& shot) const
{
    using namespace KyGunDefs;
    const KyEntityHandle& shooter = Shooter(request);
    KyRandomStream* stream = KyShotRandom::GetStream(shooter, KyShotRandom::GetStreamMessageId());
    const KyDamageSettings& settings = KyGameServices::Get().m_damageSettings;

    // 1-3: the definition with the setup's draws and the gun's modifiers.
    GunF::ShotDefinitionCopy definition(data);
    KyProjectileData& copy = definition.Get();
    GunF::SetSpeedValues(setup.speed, copy.speedMin);
    // Minimum and maximum are made equal because DescribeShot has already drawn the values,
    // leaving no span for a second draw.
    copy.speedMax = copy.speedMin;
    copy.rangeMin = KyFromToRange<float>{setup.range[0], setup.range[1]};
    copy.rangeMax = copy.rangeMin;
    copy.lifesteal += m_mod.lifeSteal;
    copy.replenishlife += m_mod.replenishLife;
    copy.armordamagepercent += m_mod.deflectNegation;
    if (request.speedScale > 0.0f && copy.body.gravityscale > 0.0f)
        copy.body.gravityscale *= request.speedScale;
    // The pierce count is kept apart from the copy and written to the shot near the end, after
    // SetPierce.
    int32_t pierce = copy.pierce;
    if ((flags & kApplyDamage) != 0 && m_mod.damage != 0.0f)
        KyProjectileUtil::ScaleDamage(m_mod.damage, copy);
    if ((flags & kApplyDamage) != 0)
        pierce += m_mod.piercing;
    // Basic flags 59 are 1 + 2 + 8 + 16 + 32 and charged flags 61 are 1 + 4 + 8 + 16 + 32. A basic
    // shot therefore takes the damage and piercing modifiers, and a charged shot takes the charge
    // damage modifier instead.
    if ((flags & kApplyChargeDamage) != 0)
        KyProjectileUtil::ScaleDamage(m_mod.chargeDamage, copy);
    if ((flags & kApplyRange) != 0)
        KyProjectileUtil::ScaleRange(m_mod.range, copy);
    if ((flags & kApplySpeed) != 0)
        KyProjectileUtil::ScaleSpeed(m_mod.bulletVelocity, copy);
    // Triple is tested first, and -1 stands for an ordinary shot whose speed stays as it is.
    const float extraSpeed = (flags & kTripleShot) != 0   ? settings.tripleBulletSpeed
                             : (flags & kDoubleShot) != 0 ? settings.doubleBulletSpeed
                                                          : -1.0f;
    if (extraSpeed > 0.0f)
    {
        for (KyProjectileSpeedData* s : {&copy.speedMin, &copy.speedMax})
        {
            float values[8];
            GunF::SpeedValues(*s, values);
            for (float& v : values)
                v *= extraSpeed;
            GunF::SetSpeedValues(values, *s);
        }
    }
    float critical = (flags & kApplyCritical) != 0 ? m_mod.criticalChance : 0.0f;
    // The stacking bonus needs only time left, not the critical flag, so it reaches every shot
    // built while it runs.
    if (m_critPerHit.timeLeft > 0.0f)
        critical += m_critPerHit.current;
    // Chances are in percent points: 95 with a bonus of 10 stops at 100.
    if (critical != 0.0f)
        copy.critchance = std::clamp(copy.critchance + critical, 0.0f, 100.0f);

    // 4-5: direction and velocity.
    const Math::KyVector2 direction = GunF::Direction(setup.aim + setup.spread, request.facingLeft);
    if (request.speedScale > 0.0f)
    {
        GunF::ScaleFirstFour(copy.speedMin, request.speedScale);
        GunF::ScaleFirstFour(copy.speedMax, request.speedScale);
    }
    // A gun without pressure uses 0 and so the "from" end of each range.
    const float pressure = IsPressureGun() ? std::clamp(m_pressure, 0.0f, 1.0f) : 0.0f;
    const float forward = copy.speedMin.start.m_from + (copy.speedMin.start.m_to - copy.speedMin.start.m_from) * pressure;
    shot = KyProjectileUtil::tShotInfo();
    // A shot without forward speed gets no share of the shooter's velocity either.
    if (forward > 0.0f)
    {
        shot.velocity = Math::KyVector2(direction.x * forward, direction.y * forward);
        // Gravity was multiplied by the same scale above, so the rise would otherwise change. With
        // a scale of 4 the vertical speed becomes 4 / 2 = 2 times as high under 4 times the
        // gravity, and the height, which goes with speed squared over gravity, stays the same.
        if (request.speedScale > 0.0f && copy.body.gravityscale > 0.0f)
            shot.velocity.y /= std::sqrt(request.speedScale);
        const Math::KyVector2 share = GunF::VelocityShare(request, copy);
        // The inherited share is added only if it points along the flight direction, so it cannot
        // brake the shot.
        if (share.x * direction.x + share.y * direction.y > 0.0f)
            shot.velocity = Math::KyVector2(shot.velocity.x + share.x, shot.velocity.y + share.y);
    }
    // Added after the speed scaling and even when the forward speed is zero; a negative value
    // sends the shot further up.
    if (request.mode == 2)
        shot.velocity.y += copy.shootupextraspeedy;

    // 6: spawn position, moved across the direction by the side offset.
    shot.position = setup.muzzle;
    // The offset runs at right angles to the flight: for a level shot to the right, a positive
    // offset moves the start upwards. FireParallelShots uses the same axis.
    if (std::fabs(setup.sideOffset) > 1e-6f)
        shot.position = Math::KyVector2(setup.muzzle.x + direction.y * setup.sideOffset,
                                        setup.muzzle.y - direction.x * setup.sideOffset);
    // Checked from the shooter's origin, so that a muzzle reaching through a wall does not start
    // the shot on the far side.
    shot.position = PullBackFromWalls(copy, request.origin, shot.position);
    shot.direction = direction;

    // 7-9: who fired what, the critical roll and the cosmetic picks.
    shot.facingScale = KyProjectileUtil::GetShooterFacingScale(shooter, shot.velocity, direction);
    KyProjectileUtil::SetShotMotionFromGunData(pressure, direction, copy, shot);
    shot.reporter = shooter;
    shot.owner = shooter;
    shot.weaponId = KyHash::Compute(m_data.id.CStr());
    shot.attackCategory = copy.overrideAttackFlag != 0 ? copy.overrideAttackFlag : request.attackFlags;
    shot.shotKind = charged ? 2 : 1;
    // The critical roll comes before the damage rolls because they need its result.
    const bool isCritical = KyProjectileUtil::RollCriticalHitWith(stream, copy.critchance);
    shot.shotFlags = KyProjectileUtil::kShotBullet;
    if (isCritical)
        shot.shotFlags |= KyProjectileUtil::kShotCritical;
    if (charged)
        shot.shotFlags |= KyProjectileUtil::kShotCharged;
    if (copy.areadamageaffectsinactivehitshapes)
        shot.shotFlags |= KyProjectileUtil::kShotAreaInactiveShapes;
    if (copy.areadamageaffectsattacker)
        shot.shotFlags |= KyProjectileUtil::kShotAreaAffectsAttacker;
    KyProjectileUtil::PickCosmetics(copy, shot);
    shot.motionPhasePicks = setup.motionVariants;
    shot.reportId = 0;

    // 10-12: life, damage rolls, spin and the ricochet pick.
    shot.lifetime = KyProjectileUtil::GetShotLifetime(copy, shot.velocity, pressure);
    shot.damage = KyProjectileUtil::RollChargedRangeWith(copy, stream, pressure, isCritical);
    shot.altHitDamage = KyProjectileUtil::RollAltChargedRangeWith(copy, stream, pressure, isCritical);
    if (copy.detonate.enabled)
    {
        // This plain draw knows nothing of the critical hit, so the multiplier is applied by hand
        // afterwards.
        shot.detonateDamage = GunF::Range(stream, copy.detonate.damageMin, copy.detonate.damageMax);
        if (isCritical)
            shot.detonateDamage *= settings.critMult;
    }
    // Only basic shots spin. The draw runs from base to base + span and is mirrored for shots
    // going left, so that they turn the same way relative to their flight: 90 degrees becomes -90,
    // about -1.57 radians.
    if (!charged && (m_data.spin.base != 0.0f || m_data.spin.span != 0.0f))
    {
        float spin = GunF::Range(stream, m_data.spin.base, m_data.spin.base + m_data.spin.span);
        if (direction.x < 0.0f)
            spin = -spin;
        if (request.speedScale > 0.0f)
            spin *= request.speedScale;
        shot.spin = spin * GunF::kDegToRad;
    }
    shot.statusPowerPercent = (flags & kApplyStatus) != 0 ? m_mod.statusChance : 0.0f;
    shot.radius = copy.damageRadius;
    KyProjectileUtil::SetPierce(copy, shot);
    // Written after SetPierce so that the count with the gun's piercing modifier is the one that
    // stands.
    shot.pierceCount = pierce;
    shot.lifeSteal = copy.lifesteal;
    shot.replenishLife = copy.replenishlife;
    shot.armorDamagePercent = copy.armordamagepercent;
    shot.roboticBonusPercent = m_mod.bonusRobotDamage;
    shot.gravityScale = copy.body.gravityscale;
    shot.deflectNegationBonus = m_mod.deflectNegation;
    // The last draw, from 0 to 7, made only if the definition uses a random ricochet angle.
    shot.ricochetAnglePick = copy.ricochetoncamerarandangle != 0.0f ? uint8_t(GunF::Int(stream, 8)) : uint8_t(0);

    // 13: the player's caps.
    if (m_ownerIsPlayer)
    {
        // The caps come last so that they hold after all modifiers and the critical multiplier.
        // Other owners' shots keep their full values.
        shot.pierceCount = std::min<int32_t>(shot.pierceCount, int32_t(GunF::kPlayerMaxPierce));
        shot.damage = std::min(shot.damage, isCritical ? GunF::kPlayerMaxCriticalDamage : GunF::kPlayerMaxDamage);
        shot.detonateDamage = std::min(shot.detonateDamage, GunF::kPlayerMaxArea);
        shot.radius = std::min(shot.radius, GunF::kPlayerMaxArea);
    }
    return true;
}

// The stream has already been advanced by BuildShot before the projectile is requested, so the
// draws are spent whatever creation returns.
KyEntityHandle KyGun::CreateShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                                 const KyGunDefs::tShotSetup& setup, uint8_t flags, bool charged) const
{
    KyProjectileUtil::tShotInfo shot;
    if (!BuildShot(request, data, setup, flags, charged, shot))
        return KyEntityHandle();
    return KyProjectileUtil::CreateProjectile(shot, m_respectsProjectileCap);
}

bool KyGun::RollsExtraShot(float chance, const KyGunDefs::tShotRequest& request) const
{
    // A chance of zero or less, or a beam gun, leaves the stream untouched.
    if (!(chance > 0.0f) || IsBeamGun())
        return false;
    KyRandomStream* stream = KyShotRandom::GetStream(Shooter(request), KyShotRandom::GetStreamMessageId());
    // The draw must not exceed the chance: 25 percent succeeds for draws up to 0.25. A shooter
    // without a stream draws 0, so any positive chance succeeds.
    return !(GunF::Unit(stream) > chance / 100.0f);
}

bool KyGun::TryDoubleShot(float chance, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                          uint8_t flags)
{
    if (!RollsExtraShot(chance, request))
        return false;
    KyGunDefs::tShotSetup setup;
    // The extra bullet gets a fresh setup with its own speed, range and spread. It starts from the
    // plain muzzle, without any parallel or cycle offset of the first bullet.
    DescribeShot(request, data, m_data.basicShot, false, setup);
    // The mask clears both extra-shot bits before one is set, so that BuildShot picks a single
    // speed multiplier: 59 becomes 59 + 64 = 123.
    CreateShot(request, data, setup, uint8_t((flags & 0x3Fu) | KyGunDefs::kDoubleShot), false);
    return true;
}

bool KyGun::TryTripleShot(float chance, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                          uint8_t flags, bool doubleFired)
{
    if (!RollsExtraShot(chance, request))
        return false;
    KyGunDefs::tShotSetup setup;
    // A triple shot implies the double one. If the double roll failed, its bullet is made here, so
    // a successful triple roll always asks for two extra bullets in total.
    if (!doubleFired)
    {
        DescribeShot(request, data, m_data.basicShot, false, setup);
        CreateShot(request, data, setup, uint8_t((flags & 0x3Fu) | KyGunDefs::kDoubleShot), false);
    }
    DescribeShot(request, data, m_data.basicShot, false, setup);
    CreateShot(request, data, setup, uint8_t((flags & 0x3Fu) | KyGunDefs::kTripleShot), false);
    return true;
}

float KyGun::GetParallelOffset(uint32_t index, uint32_t count, float dist)
{
    // Odd counts: 0, -d, +d, -2d ...; even counts: -d/2, +d/2, -3d/2 ...
    const bool even = count % 2 == 0;
    // Integer division pairs the indices, so two neighbours share a distance and differ in sign.
    // For 4 shots 2 apart the offsets are -1, +1, -3 and +3; for 3 shots they are 0, -2 and +2.
    const float step = float((index + (even ? 2u : 1u)) / 2u);
    const float sign = (index % 2u == (even ? 0u : 1u)) ? -1.0f : 1.0f;
    if (!even)
        return index == 0 ? 0.0f : sign * step * dist;
    return sign * (step - 0.5f) * dist;
}

bool KyGun::FireParallelShots(bool charged, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                              const KyGunDefs::tShotSetup& setup)
{
    const KyShotStyleData& modes = charged ? m_data.chargeShot : m_data.basicShot;
    // False tells the caller to fire the single main shot itself; when true is returned, that shot
    // is among those fired here.
    if (modes.parallelExtrashot == 0)
        return false;
    uint32_t n = modes.parallelExtrashot + 1;
    // At most 4 parallel shots for a player, counting the main one.
    if (m_ownerIsPlayer)
        n = std::min(n, 4u);
    const Math::KyVector2 direction = GunF::Direction(setup.aim + setup.spread, request.facingLeft);
    const Math::KyVector2 across(direction.y, -direction.x);
    const float d = modes.parallelDist;
    const uint8_t flags = charged ? KyGunDefs::kChargedFlags : KyGunDefs::kBasicFlags;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float offset = GetParallelOffset(i, n, d);
        // Sharing one setup keeps speed, range, aim and spread equal, so the bullets fly side by
        // side. Critical and damage are still rolled for each of them in BuildShot.
        KyGunDefs::tShotSetup moved = setup;
        moved.muzzle = Math::KyVector2(setup.muzzle.x + across.x * offset, setup.muzzle.y + across.y * offset);
        CreateShot(request, data, moved, flags, charged);
        if (!charged)
        {
            // Rolled again for each parallel bullet, so 4 of them can bring up to 8 extra bullets.
            // The double roll must come first, as the triple step depends on its result.
            const bool fired = TryDoubleShot(GetDoubleShotChance(), request, m_data.basicProjectile, flags);
            TryTripleShot(GetTripleShotChance(), request, m_data.basicProjectile, flags, fired);
        }
    }
    return true;
}

void KyGun::FireSpreadShots(bool charged, const KyGunDefs::tShotRequest& request, const KyProjectileData& data)
{
    const KyShotStyleData& modes = charged ? m_data.chargeShot : m_data.basicShot;
    uint32_t k = modes.spreadExtrashot;
    // A player gets at most 3 spread shots.
    if (m_ownerIsPlayer && k > 2)
        k = 3;
    const uint8_t flags = charged ? KyGunDefs::kChargedFlags : KyGunDefs::kBasicFlags;
    for (uint32_t i = 0; i < k; ++i)
    {
        // Offsets alternate and grow in pairs, starting upwards: an angle of 10 gives -10, +10,
        // -20, +20.
        const float offset = (i % 2 == 0 ? -1.0f : 1.0f) * float(i / 2 + 1) * modes.spreadAngle;
        KyGunDefs::tShotRequest copy = request;
        copy.aim += offset;
        KyGunDefs::tShotSetup setup;
        // Each spread shot is described anew from the shifted aim, with its own draws and its own
        // aim assistance.
        DescribeShot(copy, data, modes, charged, setup);
        CreateShot(copy, data, setup, flags, charged);
        if (!charged)
        {
            // The basic step draws one further spread value it does not use,
            // so the stream stays where the other machines expect it.
            float up = 0.0f, down = 0.0f;
            // The bounds still matter for an unused value: if both are 0, Range draws nothing.
            SpreadBounds(copy, m_data.basicProjectile, false, up, down);
            KyRandomStream* stream = KyShotRandom::GetStream(Shooter(copy), KyShotRandom::GetStreamMessageId());
            (void)GunF::Range(stream, -up, down);
            const bool fired = TryDoubleShot(GetDoubleShotChance(), copy, m_data.basicProjectile, flags);
            TryTripleShot(GetTripleShotChance(), copy, m_data.basicProjectile, flags, fired);
        }
    }
}

// The order main shots, extra shots, spread shots is also the order of stream draws and must not
// change. The fire sound plays once, however many bullets leave.
void KyGun::FireBasicProjectiles(const KyGunDefs::tShotRequest& request, const KyGunDefs::tShotSetup& setup)
{
    const KyProjectileData& data = m_data.basicProjectile;
    if (!FireParallelShots(false, request, data, setup))
    {
        CreateShot(request, data, setup, KyGunDefs::kBasicFlags, false);
        const bool fired = TryDoubleShot(GetDoubleShotChance(), request, data, KyGunDefs::kBasicFlags);
        TryTripleShot(GetTripleShotChance(), request, data, KyGunDefs::kBasicFlags, fired);
    }
    PlaySound(data.sound.fire);
    FireSpreadShots(false, request, data);
}

void KyGun::FireChargedProjectiles(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                                   const KyGunDefs::tShotSetup& setup)
{
    // Charged shots never roll for double or triple bullets; parallel and spread shots still
    // apply.
    if (!FireParallelShots(true, request, data, setup))
        CreateShot(request, data, setup, KyGunDefs::kChargedFlags, true);
    PlaySound(data.sound.fire);
    PlayChargeRumble(request);
    FireSpreadShots(true, request, data);
}

void KyGun::PlayChargeRumble(const KyGunDefs::tShotRequest& request) const
{
    KyRumbleManager* rumble = KyRumbleManager::PeekInstance();
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(Shooter(request));
    if (rumble != nullptr && index >= 0)
        rumble->PlayEffectForUser(uint32_t(index), "chargeshot");
}

void KyGun::BuildChargedData(KyProjectileData& out) const
{
    const KyProjectileData& basic = m_data.basicProjectile;
    out = m_data.chargeProjectile;
    // Without a range of its own the charged shot takes the basic one times the distance factor: 8
    // to 12 with a factor of 1.5 becomes 12 to 18. Both bounds are replaced together so that they
    // stay a matching pair.
    if (!(out.rangeMin.m_from > 0.0f))
    {
        const float f = m_data.chargeDistMult;
        out.rangeMin = KyFromToRange<float>{basic.rangeMin.m_from * f, basic.rangeMin.m_to * f};
        out.rangeMax = KyFromToRange<float>{basic.rangeMax.m_from * f, basic.rangeMax.m_to * f};
    }
    // The basic speed is taken over unscaled, again as a pair.
    if (!(out.speedMin.start.m_from > 0.0f))
    {
        out.speedMin = basic.speedMin;
        out.speedMax = basic.speedMax;
    }
    // In these fields a negative value means not set, so 0 is kept as a deliberate choice.
    for (auto [field, from] : {std::pair{&out.shootAngleUp, basic.shootAngleUp},
                               std::pair{&out.shootAngleDown, basic.shootAngleDown},
                               std::pair{&out.aimUp, basic.aimUp}, std::pair{&out.aimDown, basic.aimDown},
                               std::pair{&out.inaccuracyUp, basic.inaccuracyUp},
                               std::pair{&out.inaccuracyDown, basic.inaccuracyDown}})
        if (*field < 0.0f)
            *field = from;
}

// The returned aim cannot tell a refusal from a level shot, because both may give 0.
float KyGun::FireBasicShot(const KyGunDefs::tShotRequest& request)
{
    // Ammunition is settled before anything is drawn, so a refused shot leaves the stream,
    // cool-down and recoil alone.
    if (ConsumeAmmo())
    {
        PlayReloadEmptySound();
        return 0.0f;
    }
    KyGunDefs::tShotSetup setup;
    DescribeShot(request, m_data.basicProjectile, m_data.basicShot, false, setup);
    // Asked only after DescribeShot, so its draws are spent even when a buff replaces the bullet.
    // This path starts the cool-down but no recoil or burst, and keeps the muzzle.
    if (ActivateBuff(m_data.basicShot))
    {
        ShowMuzzleEffect(m_data.basicProjectile, setup);
        PlaySound(m_data.basicProjectile.sound.fire);
        StartCooldown();
        return setup.aim;
    }
    // A beam takes no cycle offset and starts no burst, and it keeps its muzzle, which UpdateBeam
    // goes on following.
    if (IsBeamGun())
    {
        ShowMuzzleEffect(m_data.basicProjectile, setup);
        FireBeam(request, m_data.basicProjectile, setup, KyGunDefs::kBasicFlags);
        PlaySound(m_data.basicProjectile.sound.fire);
        StartCooldown();
        RecoilKick();
        return setup.aim;
    }
    // Has to run before the flare and the projectiles, which both read the setup it changes.
    ApplyCycleShotOffset(setup);
    ShowMuzzleEffect(m_data.basicProjectile, setup);
    FireBasicProjectiles(request, setup);
    StartCooldown();
    // The kick follows the projectiles, so this shot uses the spread from before it and only later
    // shots feel it.
    RecoilKick();
    StartBurst(m_basicBurst, m_data.basicShot, request.mode);
    // Advanced last because the setup, the flare and the extra shots all read the current muzzle
    // index.
    AdvanceMuzzle();
    RaiseDeflector(m_data.basicShot, request);
    return setup.aim;
}

float KyGun::FireChargedShot(const KyGunDefs::tShotRequest& request)
{
    // Only a running reload refuses a charged shot here; its ammunition is taken at the end.
    if (UsesClip() && IsReloading())
    {
        PlayReloadEmptySound();
        return 0.0f;
    }
    KyProjectileData data;
    BuildChargedData(data);
    KyGunDefs::tShotSetup setup;
    DescribeShot(request, data, m_data.chargeShot, true, setup);
    ShowMuzzleEffect(data, setup);
    if (ActivateBuff(m_data.chargeShot))
    {
        PlaySound(data.sound.fire);
        PlayChargeRumble(request);
        StartCooldown();
        RecoilKick();
        // No burst is started on this path, so the argument is true unless one was already
        // running.
        ConsumeChargedAmmo(!IsChargedBurstActive());
        return setup.aim;
    }
    FireChargedProjectiles(request, data, setup);
    StartCooldown();
    RecoilKick();
    StartBurst(m_chargedBurst, m_data.chargeShot, request.mode);
    AdvanceMuzzle();
    RaiseDeflector(m_data.chargeShot, request);
    // Must follow StartBurst: the argument marks the last shot of a burst, which is known only
    // once the burst's remaining shots are set.
    ConsumeChargedAmmo(!IsChargedBurstActive());
    return setup.aim;
}

void KyGun::ShowMuzzleEffect(const KyProjectileData& data, const KyGunDefs::tShotSetup& setup) const
{
    if (data.muzzleparticle.IsEmpty())
        return;
    // The flare follows the node the definition's first asset frame names;
    // without one it follows the muzzle clip it leaves from.
    const char* muzzle = GetMuzzleClipName(m_muzzleIndex);
    const char* follow = !data.assetframes.empty() && !data.assetframes[0].IsEmpty() ? data.assetframes[0].CStr()
                                                                                    : muzzle;
    // The flare is turned by the aim without the random spread, and it is attached to the gun's
    // owner rather than the request's shooter.
    KyProjectileUtil::CreateMuzzleFlare(m_owner, data.muzzleparticle.CStr(), follow, setup.aim, muzzle);
}

Math::KyVector2 KyGun::PullBackFromWalls(const KyProjectileData& data, const Math::KyVector2& from,
                                         const Math::KyVector2& to)
{
    // The shape that searches for impacts decides what stops the shot.
    const uint16_t mask = data.attackImpactSearch != 0 ? data.attackshape.mask : data.physicalshape.mask;
    const uint16_t solid = uint16_t(mask & KyGameCollisionUtil::kCategorySolid);
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Returns early when nothing solid can stop the shot or the two points coincide, which also
    // protects the divisions by length below.
    if (solid == 0 || !(length > 1e-6f))
        return to;
    Math::KyVector2 hit;
    KyRayCastPointParams params;
    params.m_start = from;
    params.m_end = to;
    params.m_categoryBits = solid;
    params.m_outPoint = &hit;
    if (!KyGameCollisionUtil::RayCastPoint(params) || !std::isfinite(hit.x) || !std::isfinite(hit.y))
        return to;
    const float back = 1.0f / 64.0f;
    // Steps back along the line so that the point lies in front of the surface and not on it: from
    // x = 0 to 4 with a hit at 3 the result is 2.984375.
    return Math::KyVector2(hit.x - dx / length * back, hit.y - dy / length * back);
}

void KyGun::FireBeam(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                     const KyGunDefs::tShotSetup& setup, uint8_t flags)
{
    const KyEntityHandle& shooter = Shooter(request);
    const Math::KyVector2 direction = GunF::Direction(setup.aim + setup.spread, request.facingLeft);
    const Math::KyVector2 origin = PullBackFromWalls(data, request.origin, setup.muzzle);
    const float pressure = IsPressureGun() ? std::clamp(m_pressure, 0.0f, 1.0f) : 0.0f;
    float critical = data.critchance + ((flags & KyGunDefs::kApplyCritical) != 0 ? m_mod.criticalChance : 0.0f);
    if (m_critPerHit.timeLeft > 0.0f)
        critical += m_critPerHit.current;
    critical = std::clamp(critical, 0.0f, 100.0f);
    // While a beam is live, each firing only refreshes its origin, direction, level, critical
    // chance and interval. The modifiers put into the definition below are fixed at launch.
    if (!m_beam.IsNull())
    {
        KyBeamWeaponMessage::tBeamInfo info;
        info.origin = origin;
        info.direction = direction;
        // With manual aim the direction is sent but marked as not given.
        info.directionGiven = !m_beamManualAim;
        info.level = pressure;
        info.launchValue = setup.fireInterval;
        info.damageValue = critical;
        KyBeamWeaponMessage::Fire(shooter, m_beam, info);
        return;
    }
    KyProjectileData copy = data;
    copy.lifesteal += m_mod.lifeSteal;
    copy.replenishlife += m_mod.replenishLife;
    copy.armordamagepercent += m_mod.deflectNegation;
    copy.deflectnegation += m_mod.deflectNegation;
    if ((flags & KyGunDefs::kApplyStatus) != 0)
        KyProjectileUtil::ScaleStatusPower(m_mod.statusChance, copy);
    if ((flags & KyGunDefs::kApplyDamage) != 0)
    {
        KyProjectileUtil::ScaleDamage(m_mod.damage, copy);
        copy.pierce += m_mod.piercing;
    }
    if ((flags & KyGunDefs::kApplyRange) != 0)
        KyProjectileUtil::ScaleRange(m_mod.range, copy);
    if ((flags & KyGunDefs::kApplySpeed) != 0)
        KyProjectileUtil::ScaleSpeed(m_mod.bulletVelocity, copy);
    copy.critchance = critical;
    KyBeamLaunchData launch;
    launch.origin = origin;
    launch.direction = direction;
    // Points to a local copy, so the definition may be read only until this function returns.
    launch.definition = &copy;
    launch.graphicWidth = m_data.basicShot.beamGraphicWidth;
    launch.pressureScaleY = m_data.basicShot.beamPressureScaleY;
    launch.armorDamageBonus = m_mod.bonusRobotDamage;
    launch.fireInterval = setup.fireInterval;
    launch.retainImpactGraphic = m_data.basicShot.beamRetainImpactGraphic;
    launch.retainImpactParticle = m_data.basicShot.beamRetainImpactParticle;
    launch.forceHorizontalImpactDir = m_data.basicShot.beamForceHorizontalImpactDir;
    launch.keepShapeCategory = request.beamFlags != 0;
    launch.attackCategory = copy.overrideAttackFlag != 0 ? copy.overrideAttackFlag : request.attackFlags;
    launch.owner = shooter;
    launch.shotKind = 1;
    launch.weaponId = KyHash::Compute(m_data.id.CStr());
    launch.charge = pressure;
    // Keeping the handle makes the next firing update this beam; if it comes back null, the next
    // firing tries to create one again.
    m_beam = KyProjectileUtil::CreateBeamProjectile(launch);
}

void KyGun::RaiseDeflector(const KyShotStyleData& modes, const KyGunDefs::tShotRequest& request) const
{
    if (m_mod.deflector >= 1 && modes.IsDeflectorShot() && m_deflectorCallback != nullptr)
        m_deflectorCallback(m_callbackContext, modes, request);
}

// The callback comes last because a yes from it stands for a started buff, so it must not be asked
// for modes without a name or duration. It gets the context stored by SetDeflectorCallback, so
// that has to be set as well.
bool KyGun::ActivateBuff(const KyShotStyleData& modes) const
{
    return !modes.activateBuffName.IsEmpty() && modes.activateBuffDuration > 0.0f &&
           m_activateBuffCallback != nullptr &&
           m_activateBuffCallback(m_callbackContext, modes.activateBuffName, modes.activateBuffDuration);
}

void KyGun::UpdateBeam(bool cancel)
{
    if (!IsBeamGun() || m_beam.IsNull())
        return;
    // The beam leaves from the muzzle, or from the middle of the owner's body
    // when its collision reports one.
    Math::KyVector2 origin;
    if (!GetMuzzlePositionAt(m_muzzleIndex, origin))
        return;
    // Called after the muzzle lookup so that a reported body centre can replace it.
    KyProjectileUtil::GetBodyCentre(m_owner, origin);
    KyBeamWeaponMessage::tBeamInfo info;
    info.origin = origin;
    info.level = IsPressureGun() ? std::clamp(m_pressure, 0.0f, 1.0f) : 0.0f;
    // The beam ends as soon as the trigger is no longer held, even without a cancel.
    info.end = !m_shotHold || cancel;
    KyBeamWeaponMessage::Update(m_owner, m_beam, info);
    // Forgotten only after the ending message has gone out, so that the next FireBeam launches a
    // new beam.
    if (info.end)
        m_beam = KyEntityHandle();
}
