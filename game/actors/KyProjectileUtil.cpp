// The projectile utilities (declared in KyProjectileUtil.h, read through the
// projectile sources' local header).
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyExplodePushComponent.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/actors/KyProjectileComponent_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KyArmoryUtils.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileDetonateComponent.h"
#include "game/actors/KyProjectileFollowComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyProjectileData.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyBuffShareComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/actors/KySoundEmitterComponent.h"
#include "game/components/KyTriggerResponseComponent.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/components/KyLevelQueries.h"

namespace KyProjectileUtilState
{
// Any negative value means no limit, while 0 refuses each shot that respects the cap.
std::atomic<int32_t> g_projectileCap{-1};
constexpr int32_t kProjectileLayer = 1;
// Used when the shot's owner does not resolve and so gives no depth to start from.
constexpr int32_t kDefaultDepth = 32;
constexpr uint16_t kProjectileCategory = 0x4000;
constexpr uint16_t kTriggerCategory = 8;
constexpr uint32_t kMsgCopyPalettes = KyHash::Compute("CopyPalettes");
// The palette component as the game registers it, looked up once a thread.
KyComponentBase* CreatePalette()
{
    thread_local KyComponentMaker maker("palette");
    return maker.Create();
}
constexpr uint32_t kMsgReportProjectileBegin = KyHash::Compute("ReportProjectileBegin");

// A projectile's entity: a plain entity (its type is the entity's own), made
// and deleted in bursts of fire, so the memory of the last ones deleted is
// kept for the next.
class ShotEntity final : public KyEntity
{
public:
    KY_RECYCLED_BLOCKS(ShotEntity, 256)
    // User-provided, so that "new ShotEntity()" does not zero the whole
    // entity before its constructor runs (as a plain KyEntity is not zeroed).
    ShotEntity() {}
};

// Does not clamp t; callers pass a charge already held between 0 and 1.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float ChargeOf(float charge) { return charge < 0.0f ? 0.0f : std::min(charge, 1.0f); }
// Null while there is no design data, so callers have to test the result.
const KyArmoryLibrary* Library()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}
void MarkGrenadeShot(const KyProjectileData& data, KyRandomStream* stream, bool critical,
                     KyProjectileUtil::tShotInfo& shot);
// A draw between the charged minimum and maximum (0 when the maximum is not
// positive, without drawing), times the critical multiplier.
float RollChargedBetween(const KyFromToRange<float>& minimum, const KyFromToRange<float>& maximum,
                         KyRandomStream* stream, float charge, bool critical);

// One volume of the projectile from a shape its definition gives.
[[gnu::noinline]] void AddGivenShape(KyComponentCollision& collision, const KyShapeData& shape, int32_t kind,
                                     uint16_t category, uint16_t mask, uint16_t impactSearch,
                                     const Math::KyVector2& heading)
{
    KyCollisionShapeInfo info;
    info.m_serial = collision.TakeNextShapeSerial();
    info.m_volumeType = kind;
    info.m_impactSearch = impactSearch;
    info.m_trackContactEdges = false;
    info.m_shape.m_type = static_cast<uint32_t>(shape.type);
    info.m_shape.m_extents = Math::KyVector2(shape.extentx, shape.extenty);
    Math::KyVector2 offset(shape.offsetx, shape.offsety);
    // The offset is turned with the heading. GetDirectionAngle folds left headings onto the right
    // half, so x is mirrored first: for a heading of (-1, 0) the angle is 0 and an offset of (0.5,
    // 0) becomes (-0.5, 0), still ahead of the projectile. A shape without an offset skips the
    // trigonometry.
    if (std::sqrt(offset.x * offset.x + offset.y * offset.y) > 1e-6f)
    {
        if (heading.x < 0.0f)
            offset.x = -offset.x;
        const float angle = KyProjectileUtil::GetDirectionAngle(heading);
        offset = Math::KyVector2(offset.x * std::cos(angle) - offset.y * std::sin(angle),
                                 offset.x * std::sin(angle) + offset.y * std::cos(angle));
    }
    info.m_shape.m_offset = offset;
    info.m_shape.m_friction = shape.friction;
    info.m_shape.m_density = shape.density;
    info.m_shape.m_restitution = shape.restitution;
    info.m_shape.m_categoryBits = category;
    info.m_shape.m_maskBits = mask;
    // Volumes other than the physical one are sensors: they report overlaps but do not push or
    // stop the body.
    if (kind != kCollisionVolumePhysical)
        info.m_shape.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
    collision.AddShapeInfo(info);
}

// The same for any shape of the definition; false for one it leaves out (most
// shots have one or two of their four), checked here without the call.
inline bool AddShape(KyComponentCollision& collision, const KyShapeData& shape, int32_t kind, uint16_t category,
                     uint16_t mask, uint16_t impactSearch, const Math::KyVector2& heading)
{
    // One positive extent is enough, so a shape of 0.5 by 0 is still added; a type of 0 means the
    // definition gives no shape.
    if (shape.type == 0 || !(shape.extentx > 0.0f || shape.extenty > 0.0f))
        return false;
    AddGivenShape(collision, shape, kind, category, mask, impactSearch, heading);
    return true;
}
}  // namespace KyProjectileUtilState

namespace PUState = KyProjectileUtilState;

namespace KyProjectileUtil
{
// The picks are stored as indexes in the shot, so each projectile made from the same shot, such as
// the followers of a train, uses the same names from the definition's lists.
void PickCosmetics(const KyProjectileData& data, tShotInfo& shot)
{
    // Purely visual: the non-deterministic generator, never the shot's stream.
    shot.assetFramePick = uint8_t(KyCollisionQuery::PickRandomIndex(data.assetframes));
    shot.impactAssetPick = uint8_t(KyCollisionQuery::PickRandomIndex(data.impactassets));
    shot.impactFloorAssetPick = uint8_t(KyCollisionQuery::PickRandomIndex(data.impactfloorassets));
    shot.deflectAssetPick = uint8_t(KyCollisionQuery::PickRandomIndex(data.deflectassets));
    shot.impactWallDecalPick = uint8_t(KyCollisionQuery::PickRandomIndex(data.impactwalldecals));
    shot.impactFloorDecalPick = uint8_t(KyCollisionQuery::PickRandomIndex(data.impactfloordecals));
}
}  // namespace KyProjectileUtil

// The flags, cosmetic picks and motion phases of a grenade's shot.
void KyProjectileUtilState::MarkGrenadeShot(const KyProjectileData& data, KyRandomStream* stream, bool critical,
                                            KyProjectileUtil::tShotInfo& shot)
{
    using namespace KyProjectileUtil;
    // This assigns the flags instead of adding to them, so whatever was set before is lost. A
    // caller with flags of its own has to add them after this call, as BuildGrenadeThrow does with
    // the relative position.
    shot.shotFlags = critical ? kShotCritical : 0;
    if (data.areadamageaffectsinactivehitshapes)
        shot.shotFlags |= kShotAreaInactiveShapes;
    if (data.areadamageaffectsattacker)
        shot.shotFlags |= kShotAreaAffectsAttacker;
    PickCosmetics(data, shot);
    uint8_t phases = 0;
    // Each enabled motion takes one draw from the stream, rotation first. A motion that is off
    // takes none, so the definition decides how far the stream has moved when the damage is
    // rolled.
    if (data.rotmotion.IsEnabled() && stream != nullptr)
        phases = uint8_t(stream->NextInt(5));
    // The second pick goes into the upper four bits: picks of 3 and 2 are stored as 3 + 2 * 16 =
    // 35, and CreateProjectile takes them apart again.
    if (data.perpmotion.IsEnabled() && stream != nullptr)
        phases = uint8_t(phases | (stream->NextInt(5) << 4));
    shot.motionPhasePicks = phases;
}

namespace KyProjectileUtil
{
// Takes effect from the next CreateProjectile call; projectiles already flying are not removed
// when the cap drops below their number.
void SetProjectileCap(int32_t cap) { PUState::g_projectileCap = cap; }
int32_t GetProjectileCap() { return PUState::g_projectileCap; }
int32_t GetLiveProjectileCount() { return KyProjectileComponent::GetLiveCount(); }

// Makes room ahead of a burst for the entities, the ride chain lists, the collisions and the
// projectile components. The result speaks only for the entity and projectile component blocks.
// The entity result is kept in a variable so that a failure there does not skip the other
// reservations.
bool ReserveShots(size_t count)
{
    const bool entities = PUState::ShotEntity::ReserveRecycledBlocks(count);
    KyProjectileComponent::ReserveRideChainLists(count);
    KyComponentCollision::ReserveShotCollisions(count);
    return KyProjectileComponent::ReserveRecycledBlocks(count) && entities;
}

// Picks 0 to 4 stand for 0, 45, 90, -90 and -45 degrees, in radians. The four bits a pick is
// stored in can hold up to 15, so larger values fall back to 0.
float MotionPhaseAngle(uint32_t pick)
{
    constexpr float kAngles[5] = {0.0f, 0.7853982f, 1.5707964f, -1.5707964f, -0.7853982f};
    return pick < 5 ? kAngles[pick] : 0.0f;
}

// Gives the slope's angle between -90 and 90 degrees, in radians, and not the full direction: (1,
// 0) and (-1, 0) both give 0. Facing left is expressed by a negative x scale instead, see
// GetShooterFacingScale. A nearly vertical vector is handled apart to avoid dividing by zero, and
// a zero vector comes out as +90 degrees.
float GetDirectionAngle(const Math::KyVector2& v)
{
    if (std::fabs(v.x) <= 1e-6f)
        return v.y < 0.0f ? -1.5707964f : 1.5707964f;
    return std::atan(v.y / v.x);
}

// Unlike GetDirectionAngle this keeps left and right apart. With y pointing down, (0, -1) gives 0,
// (1, 0) gives 90 and (0, 1) gives 180.
float GetAngleDegreesPlus90(const Math::KyVector2& v)
{
    return std::atan2(v.y, v.x) * 57.29578f + 90.0f;
}

// Seconds until a shot has covered the distance, or -1 when there is no answer. The flight has
// three parts: constant speed u0 during the delay, an even change to u1 during the profile's time,
// then constant u1. With length 10, start 10, end 20, time 2 and no delay, u0 is 10, u1 is 20 and
// the change covers 30 units, so a distance of 45 takes 2 + 15 / 20 = 2.75 s.
float GetTravelTime(const Math::KyVector2& vector, const KyProjectileSpeedData& profile, float distance, float charge)
{
    if (distance <= 1e-6f)
        return -1.0f;
    const float c = PUState::ChargeOf(charge);
    const float time = PUState::Lerp(profile.time.m_from, profile.time.m_to, c);
    const float start = PUState::Lerp(profile.start.m_from, profile.start.m_to, c);
    const float end = PUState::Lerp(profile.end.m_from, profile.end.m_to, c);
    const float delay = PUState::Lerp(profile.delay.m_from, profile.delay.m_to, c);
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y);
    const float u0 = 0.75f * length + 0.25f * start;
    // Without a real change of speed the flight is uniform, and the later division by time and by
    // k is avoided.
    if (time <= 0.0f || std::fabs(start - end) <= 1e-6f)
        return u0 > 0.0f ? distance / u0 : -1.0f;
    const float u1 = 0.75f * (length + end - start) + 0.25f * end;
    // The distance is already covered before the speed starts to change.
    if (delay * u0 >= distance)
        return u0 > 0.0f ? distance / u0 : -1.0f;
    const float rest = distance - delay * u0;
    const float during = (u1 + u0) / 2.0f * time;
    // The target lies at or beyond the end of the change. If the final speed is not positive, the
    // remaining distance adds no time.
    if (rest >= during)
        return delay + time + ((rest - during > 0.0f && u1 > 0.0f) ? (rest - during) / u1 : 0.0f);
    // The target is reached during the change, so u0 * t + k * t * t = rest is solved, with k
    // being half the acceleration. For u0 10, u1 20, time 2 and a rest of 12.5, k is 2.5, the
    // discriminant 225 and the positive root 1 s.
    const float k = (u1 - u0) / 2.0f / time;
    const float disc = u0 * u0 + 4.0f * k * rest;
    // A slowing shot would come to a stop before it got that far.
    if (disc <= 0.0f)
        return -1.0f;
    const float r1 = (std::sqrt(disc) - u0) / (2.0f * k);
    const float r2 = (-u0 - std::sqrt(disc)) / (2.0f * k);
    // A slowing shot can pass the same distance twice on paper, once going out and once coming
    // back; the earlier root is the arrival.
    if (r1 > 0.0f && r2 > 0.0f)
        return delay + std::min(r1, r2);
    if (r1 > 0.0f)
        return delay + r1;
    if (r2 > 0.0f)
        return delay + r2;
    return -1.0f;
}

// A fixed life in the definition wins over the range. Otherwise the shot lives as long as it needs
// to fly its charged range, and when GetTravelTime finds no answer the fallback keeps the lifetime
// positive.
float GetShotLifetime(const KyProjectileData& data, const Math::KyVector2& vector, float charge)
{
    if (data.life > 0.0f)
        return data.life;
    const float c = PUState::ChargeOf(charge);
    const float distance = PUState::Lerp(data.rangeMin.m_from, data.rangeMin.m_to, c);
    const float travel = GetTravelTime(vector, data.speedMin, distance, charge);
    return travel > 0.0f ? travel : kFallbackLifetime;
}

// Writes the acceleration fields only when the speed really changes over a positive time, and
// otherwise leaves the shot's values as they were. A profile going from 10 to 4 in 1.5 s gives an
// acceleration of -4 along the direction, starting after the delay. The angle is the full one from
// atan2, so shots to the left need no mirroring here.
void SetShotMotionFromGunData(float charge, const Math::KyVector2& direction, const KyProjectileData& data,
                              tShotInfo& shot)
{
    const float c = PUState::ChargeOf(charge);
    const KyProjectileSpeedData& profile = data.speedMin;
    const float time = PUState::Lerp(profile.time.m_from, profile.time.m_to, c);
    if (!(time > 0.0f))
        return;
    const float start = PUState::Lerp(profile.start.m_from, profile.start.m_to, c);
    const float end = PUState::Lerp(profile.end.m_from, profile.end.m_to, c);
    if (std::fabs(end - start) <= 1e-6f)
        return;
    shot.accelAngle = std::atan2(direction.y, direction.x);
    shot.accel = (end - start) / time;
    shot.accelTime = time;
    shot.accelDelay = PUState::Lerp(profile.delay.m_from, profile.delay.m_to, c);
}

// Advances the stream by one draw at most. Callers that must repeat a shot's values have to keep
// the order of this call among the other rolls.
float RollChargedRangeWith(const KyProjectileData& data, KyRandomStream* stream, float charge, bool critical)
{
    return PUState::RollChargedBetween(data.damageMin, data.damageMax, stream, charge, critical);
}

float RollAltChargedRangeWith(const KyProjectileData& data, KyRandomStream* stream, float charge, bool critical)
{
    return PUState::RollChargedBetween(data.altDamageMin, data.altDamageMax, stream, charge, critical);
}
}  // namespace KyProjectileUtil

// Both bounds are blended by the charge first: with a minimum of 10 to 20, a maximum of 20 to 40
// and a charge of 0.5, the draw lies between 15 and 30. A draw of 20 with a critical multiplier of
// 2 ends as 40.
float KyProjectileUtilState::RollChargedBetween(const KyFromToRange<float>& minimum,
                                                const KyFromToRange<float>& maximum, KyRandomStream* stream,
                                                float charge, bool critical)
{
    const float c = std::clamp(charge, 0.0f, 1.0f);
    const float high = Lerp(maximum.m_from, maximum.m_to, c);
    if (!(high > 0.0f))
        return 0.0f;
    const float low = Lerp(minimum.m_from, minimum.m_to, c);
    float value = low;
    // Equal bounds, or no stream, give the low value and leave the stream untouched.
    if (std::fabs(low - high) > 1e-6f && stream != nullptr)
        value = stream->RangeFloat(low, high);
    if (!(value > 0.0f))
        return 0.0f;
    return critical ? value * KyGameServices::Get().m_damageSettings.critMult : value;
}

namespace KyProjectileUtil
{

// A chance of 25 is met by draws up to 0.25, so 0.2 is critical and 0.3 is not. A chance of zero
// or less returns before drawing and so leaves the stream where it was. Without a stream the draw
// counts as 0, which makes each positive chance a critical hit.
bool RollCriticalHitWith(KyRandomStream* stream, float chancePercent)
{
    if (!(chancePercent > 0.0f))
        return false;
    const float draw = stream != nullptr ? stream->NextUnit() : 0.0f;
    return chancePercent / 100.0f >= draw;
}

// Same test as RollCriticalHitWith, but drawn through the shooter's handle; here too a chance of
// zero uses up no number.
bool RollCriticalHit(const KyEntityHandle& shooter, float chancePercent)
{
    if (!(chancePercent > 0.0f))
        return false;
    return chancePercent / 100.0f >= KyShotRandom::NextUnit(shooter, KyShotRandom::GetStreamMessageId());
}

// The definition's loss per hit counts only for projectiles that pierce; the others get the
// default loss.
void SetPierce(const KyProjectileData& data, tShotInfo& shot)
{
    shot.pierceCount = data.pierce;
    shot.pierceLoss = data.pierce > 0 ? data.lossperhit : kDefaultPierceLoss;
}

// The bonus is added in percentage points, not multiplied: 20 and a bonus of 10 give 30, and 95
// and 10 stop at 100. A bonus of zero skips the clamp as well.
void AddCriticalChance(float percent, KyProjectileData& data)
{
    if (percent != 0.0f)
        data.critchance = std::clamp(data.critchance + percent, 0.0f, 100.0f);
}

// Changes the data in place, so repeated calls multiply: two bonuses of 10 percent give a factor
// of 1.21. Minimum and maximum, uncharged and charged, get the same factor and keep their
// proportions. A percent of -100 brings the damage to 0, for which RollChargedBetween returns 0
// without a draw.
void ScaleDamage(float percent, KyProjectileData& data)
{
    if (percent == 0.0f)
        return;
    const float f = 1.0f + percent / 100.0f;
    for (KyFromToRange<float>* range : {&data.damageMin, &data.damageMax, &data.altDamageMin, &data.altDamageMax})
    {
        range->m_from *= f;
        range->m_to *= f;
    }
    // The detonation has its own damage range, which has to follow the bonus separately.
    if (data.detonate.enabled)
    {
        data.detonate.damageMin *= f;
        data.detonate.damageMax *= f;
    }
}

// A definition without a damage radius does not gain one through a bonus.
void ScaleRadius(float percent, KyProjectileData& data)
{
    if (percent != 0.0f && data.damageRadius > 0.0f)
        data.damageRadius *= 1.0f + percent / 100.0f;
}

// Only the speeds are scaled, while the profile's time and delay stay. At 50 percent, a change
// from 10 to 20 in 2 s becomes one from 15 to 30, still in 2 s.
void ScaleSpeed(float percent, KyProjectileData& data)
{
    if (percent == 0.0f)
        return;
    const float f = 1.0f + percent / 100.0f;
    for (KyProjectileSpeedData* profile : {&data.speedMin, &data.speedMax})
    {
        profile->start.m_from *= f;
        profile->start.m_to *= f;
        profile->end.m_from *= f;
        profile->end.m_to *= f;
    }
}

// The uncharged end decides for each range whether it is scaled at all; if it is not positive, the
// charged end stays too.
void ScaleRange(float percent, KyProjectileData& data)
{
    if (percent == 0.0f)
        return;
    const float f = 1.0f + percent / 100.0f;
    if (data.rangeMin.m_from > 0.0f)
    {
        data.rangeMin.m_from *= f;
        data.rangeMin.m_to *= f;
    }
    if (data.rangeMax.m_from > 0.0f)
    {
        data.rangeMax.m_from *= f;
        data.rangeMax.m_to *= f;
    }
    // A fixed life would hide a longer range, since GetShotLifetime prefers it, so it is stretched
    // by a share of the bonus: 20 percent with a multiplier of 0.5 makes the life 1.1 times as
    // long.
    const float lifetimeMultiplier = KyGameServices::Get().m_damageSettings.deltaRangeLifetimeMultiplier;
    if (data.life > 0.0f && lifetimeMultiplier > 0.0f)
        data.life *= 1.0f + percent * lifetimeMultiplier / 100.0f;
}

// Takes the shooter's size but not its facing: the sign of x comes from where the shot goes. A
// shooter scaled (-2, 1) whose shot flies right gives (2, 1), and one flying left gives (-2, 1).
// The velocity decides if there is any, otherwise the direction. The negative x completes
// GetDirectionAngle, which does not tell left from right.
Math::KyVector2 GetShooterFacingScale(const KyEntityHandle& shooter, const Math::KyVector2& velocity,
                                      const Math::KyVector2& direction)
{
    const KyEntity* entity = shooter.Get();
    if (entity == nullptr)
        return Math::KyVector2(1.0f, 1.0f);
    Math::KyVector2 scale(std::fabs(entity->GetScale().x), std::fabs(entity->GetScale().y));
    const bool moving = velocity.x * velocity.x + velocity.y * velocity.y > 1e-6f;
    if ((moving ? velocity.x : direction.x) < -1e-6f)
        scale.x = -scale.x;
    return scale;
}

// With no angle to vary, no number is drawn and the shooter's stream stays in place.
uint8_t RollRicochetAnglePick(const KyEntityHandle& shooter, float angle)
{
    if (std::fabs(angle) <= 1e-6f)
        return 0;
    return static_cast<uint8_t>(KyShotRandom::NextInt(8, shooter, KyShotRandom::GetStreamMessageId()));
}

// The list is cleared first, so it is empty rather than stale when the result is false. Handles
// are added nearest first, all riders before the mounts.
bool CollectRideChain(const KyEntityHandle& character, std::vector<KyEntityHandle>& out)
{
    out.clear();
    out.reserve(kRideChainRoom);
    // Riders above, then mounts below; a chain that comes back to the
    // character (or runs past any sane length) stops there. Shots ask this of
    // their shooter every tick: the shooter's two links come from one lookup.
    KyEntityHandle first[2];
    KyCharacterUtils::GetRideLinks(character, first[0], first[1]);
    // The order has to match first[]: index 0 walks up through riders, index 1 down through
    // mounts.
    KyEntityHandle (*const next[2])(const KyEntityHandle&) = {&KyCharacterUtils::GetRider, &KyCharacterUtils::GetMount};
    for (int side = 0; side < 2; ++side)
    {
        KyEntityHandle link = first[side];
        // The step limit also ends a loop that does not pass through the character. It counts for
        // each side, so the list holds at most 128 handles.
        for (int32_t steps = 0; !link.IsNull() && link.IsValid() && !(link == character) && steps < 64; ++steps)
        {
            out.push_back(link);
            link = next[side](link);
        }
    }
    return !out.empty();
}

// Tests the first link of each side with the same conditions as CollectRideChain, so it is true
// exactly when that list would not be empty, without building it.
bool HasRideLinks(const KyEntityHandle& character)
{
    KyEntityHandle links[2];
    KyCharacterUtils::GetRideLinks(character, links[0], links[1]);
    for (const KyEntityHandle& link : links)
        if (!link.IsNull() && link.IsValid() && !(link == character))
            return true;
    return false;
}

// Category and search always come from the same shape: the attack shape if it searches for
// impacts, otherwise the physical one, even when that has no search either.
void GetShapeImpactSearch(const KyProjectileData& data, uint16_t& category, uint16_t& impactSearch)
{
    if (data.attackImpactSearch != 0)
    {
        category = data.attackshape.category;
        impactSearch = data.attackImpactSearch;
        return;
    }
    category = data.physicalshape.category;
    impactSearch = data.physicalImpactSearch;
}

void ScaleStatusPower(float percent, KyProjectileData& data)
{
    ScaleStatusList(percent, data.applystatus);
    ScaleStatusList(percent, data.altApplystatus);
}

// Works in place on the list it is given, so calling it twice applies the percentage twice.
void ScaleStatusList(float percent, std::vector<KyApplyStatusEffect>& statuses)
{
    if (percent == 0.0f)
        return;
    const float f = 1.0f + percent / 100.0f;
    for (KyApplyStatusEffect& effect : statuses)
        effect.value *= f;
}

// Builds the entity for one shot and returns its handle, or a null handle when the shot is
// refused. The refusals that need no memory come first. Then the components are created and set
// up, the entity is placed and added to its layer, and only after that are the components
// initialised; work on the clip, palette, spin, sound and report follows that. A component that
// cannot be allocated is left out and the projectile goes on without it, which is why the pointers
// are tested again later.
KyEntityHandle CreateProjectile(const tShotInfo& shot, bool respectCap)
{
    // Read once, so both comparisons see the same cap even if another thread changes it in
    // between.
    const int32_t cap = PUState::g_projectileCap;
    if (respectCap && cap >= 0 && GetLiveProjectileCount() >= cap)
        return KyEntityHandle();
    if (KyGameServices::Get().m_layerManager == nullptr)
        return KyEntityHandle();
    if (shot.shotKind < 1 || shot.shotKind > 3)
        return KyEntityHandle();
    // The definition is read in place in the library, never copied: a shot
    // with a status bonus raises the power of the projectile's own copies of
    // the statuses (the only fields the bonus changes).
    const KyProjectileData* definition = FindWeaponProjectileData(
        KyHash::FromValue(shot.weaponId), shot.shotKind, (shot.shotFlags & kShotCharged) != 0);
    if (definition == nullptr)
        return KyEntityHandle();
    const KyProjectileData& data = *definition;

    KyEntity* entity = new (std::nothrow) PUState::ShotEntity();
    if (entity == nullptr)
        return KyEntityHandle();
    // A shot that is practically at rest is oriented by its direction, since its velocity has no
    // usable angle.
    const bool moving = shot.velocity.x * shot.velocity.x + shot.velocity.y * shot.velocity.y > 1e-6f;
    const Math::KyVector2 heading = moving ? shot.velocity : shot.direction;
    if (data.orienttovel)
        entity->SetRotation(GetDirectionAngle(heading) * 57.29578f);

    KyGraphicComponent* graphic = nullptr;
    if (!data.asset.IsEmpty())
    {
        graphic = new (std::nothrow) KyGraphicComponent();
        if (graphic != nullptr)
        {
            graphic->SetGraphicName(data.asset.CStr());
            entity->AddComponent(graphic);
        }
    }

    KyComponentBase* palette = PUState::CreatePalette();
    if (palette != nullptr)
        entity->AddComponent(palette);
    bool hasTrigger = false;
    auto* collision = new (std::nothrow) KyComponentCollision();
    if (collision != nullptr)
    {
        KyCollisionBodyInfo body;
        body.m_flags = KyCollisionBodyInfo::kFlagStartActive | KyCollisionBodyInfo::kFlagDynamic;
        if ((data.body.flags & KyProjectileBodyData::kFixRotation) != 0)
            body.m_flags |= KyCollisionBodyInfo::kFlagFixedRotation;
        // Only a positive value in the shot overrides the definition; zero means the shot does not
        // set one.
        body.m_gravityScale = shot.gravityScale > 0.0f ? shot.gravityScale : data.body.gravityscale;
        body.m_angularDamping = data.body.angledampen;
        body.m_linearDamping = data.body.lineardampen;
        collision->SetBodyInfo(body);
        const uint16_t physicalCategory =
            data.physicalshape.category != 0 ? data.physicalshape.category : PUState::kProjectileCategory;
        PUState::AddShape(*collision, data.physicalshape, kCollisionVolumePhysical, physicalCategory,
                          data.physicalshape.mask, data.physicalImpactSearch, heading);
        uint16_t attackCategory = shot.attackCategory;
        uint16_t attackMask = data.attackshape.mask;
        // A restricted definition replaces the shot's attack category with a set one and widens
        // its mask. Otherwise the shot's category stays, and an alternative hit category is added
        // to it together with the bits it may touch, so that a single attack volume serves both
        // kinds of target.
        if (data.hitalldamagerestricted)
        {
            attackCategory = 0x240;
            attackMask |= 0x120;
        }
        else
        {
            attackMask |= GetCollisionCategory(shot.attackCategory);
            if (data.altHitCategory != 0)
            {
                attackCategory |= data.altHitCategory;
                attackMask |= GetCollisionCategoryBits(data.altHitCategory);
            }
        }
        PUState::AddShape(*collision, data.attackshape, kCollisionVolumeAttack, attackCategory, attackMask,
                          data.attackImpactSearch, heading);
        // Remembered because the trigger response further down makes sense only if this volume was
        // really added.
        hasTrigger = PUState::AddShape(*collision, data.triggershape, kCollisionVolumeTrigger,
                                       PUState::kTriggerCategory, data.triggershape.mask, 0, heading);
        PUState::AddShape(*collision, data.deflectshape, kCollisionVolumeHit, data.deflectshape.category,
                          data.deflectshape.mask, 0, heading);
        collision->SetZOffset(data.zoffset);
        collision->SetGroundSearchDistance(data.groundsearchdist);
        collision->SetSkipFootHeight(data.skipfootheightcalc);
        collision->SetUpdateZInfrequent(data.zinfrequentstart);
        entity->AddComponent(collision);
    }

    auto* projectile = new (std::nothrow) KyProjectileComponent();
    if (projectile != nullptr)
    {
        // A fixed life, or bouncing off the camera or off targets, frees the projectile from its
        // range limit.
        const bool rangeLimited = !(data.life > 0.0f) && !data.ricochetoncamera && !data.ricochetontargets;
        projectile->SetMotion(shot.velocity, shot.lifetime, rangeLimited,
                              KyGameServices::Get().m_damageSettings.deflectRangeMult);
        projectile->SetFromDefinition(data);
        projectile->SetDeflectNegation(data.deflectnegation + shot.deflectNegationBonus);
        projectile->SetSource(shot.reporter);
        projectile->SetShooter(shot.owner);
        projectile->SetDamage(shot.damage, shot.radius, shot.pierceLoss);
        projectile->SetAttackValues(shot.lifeSteal, shot.replenishLife, shot.armorDamagePercent,
                                    shot.roboticBonusPercent);
        projectile->SetShot(shot.shotKind, shot.weaponId, (shot.shotFlags & kShotCritical) != 0,
                            (shot.shotFlags & kShotCharged) != 0, shot.reportId);
        // Starts from what the shot's own category may hit and widens it for two bits of the
        // alternative category. A value of 576 contains both 64 and 512 and so adds 256 as well as
        // 32.
        uint16_t hitMask = GetCollisionCategory(shot.attackCategory);
        if ((data.altHitCategory & 64) != 0)
            hitMask |= 256;
        if ((data.altHitCategory & 512) != 0)
            hitMask |= 32;
        projectile->SetHitCategory(hitMask, data.hitalldamagerestricted ? hitMask : 0);
        projectile->SetPierce(shot.pierceCount, data.pierceexpire);
        projectile->SetAcceleration(shot.accelAngle, shot.accel, shot.accelTime, shot.accelDelay);
        projectile->SetVisualsFromDefinition(data, shot.impactAssetPick, shot.impactFloorAssetPick,
                                             shot.impactWallDecalPick, shot.impactFloorDecalPick,
                                             shot.deflectAssetPick);
        // Undoes the packing from MarkGrenadeShot: 35 splits into 3 for the rotation, which is -90
        // degrees, and 2 for the sideways motion, which is 90 degrees.
        projectile->SetRotMotion(MotionPhaseAngle(shot.motionPhasePicks & 0x0F), data.rotmotion.radius,
                                 data.rotmotion.time, data.rotmotion.offset, data.rotmotion.lerpframes);
        projectile->SetPerpMotion(MotionPhaseAngle(shot.motionPhasePicks >> 4), data.perpmotion.dist,
                                  data.perpmotion.time, data.perpmotion.offset, data.perpmotion.lerpframes);
        projectile->SetTrailGraphic(data.trailgraphic.asset, data.trailgraphic.posoffsetx,
                                    data.trailgraphic.posoffsety, data.trailgraphic.refwidth,
                                    data.trailgraphic.maxdist);
        projectile->SetRicochet(data.ricochetoncamera, data.ricochetoncamerarandangle, shot.ricochetAnglePick);
        projectile->SetSinePhaseFlip((shot.headingFlags & 1) != 0);
        projectile->SetReflectDamageMult(shot.reflectDamageScale);
        if (data.altHitCategory != 0)
            projectile->SetAltHit(data.altApplystatus, data.altHitCategory,
                                  GetCollisionCategoryBits(data.altHitCategory), shot.altHitDamage);
        // Has to follow the calls that pass the definition and the alternative statuses on,
        // because it scales what the component holds by then.
        projectile->ScaleStatusPower(shot.statusPowerPercent);
        entity->AddComponent(projectile);
    }
    if (data.explodepush.IsEnabled())
        if (auto* push = new (std::nothrow) KyExplodePushComponent())
        {
            push->SetPushData(data.explodepush);
            push->SetSource(shot.owner, KyHash::FromValue(shot.weaponId), shot.shotKind,
                            (shot.shotFlags & kShotCharged) != 0);
            entity->AddComponent(push);
        }
    if (data.detonate.enabled)
        if (auto* detonate = new (std::nothrow) KyProjectileDetonateComponent())
        {
            // A detonation with its own tag is credited to that tag and counted as a hazard.
            // Without one it keeps the shot's kind and weapon, as a direct hit would.
            const bool tagged = !data.detonate.weapontag.IsEmpty();
            detonate->Configure(shot.owner, shot.detonateDamage, data.detonate.damageradius,
                                data.detonate.overrideAttackFlag != 0 ? data.detonate.overrideAttackFlag
                                                                      : shot.attackCategory,
                                tagged ? int32_t(kDamageSourceHazard) : int32_t(shot.shotKind),
                                tagged ? uint32_t(KyHash::Compute(data.detonate.weapontag.CStr())) : shot.weaponId);
            // The order must stay as it is, since the detonate component reads the four values by
            // index.
            const float attackValues[4] = {shot.lifeSteal, shot.replenishLife, shot.armorDamagePercent,
                                           shot.roboticBonusPercent};
            detonate->SetExplosion(data.detonate, data.impacttint, attackValues, data.bonuspropdamage);
            entity->AddComponent(detonate);
        }
    if (data.follow.IsEnabled())
        if (auto* follow = new (std::nothrow) KyProjectileFollowComponent())
        {
            // Passes the definition's full count even when this projectile is itself a follower.
            // The parent's attach message then lowers it; without that step each follower would
            // start a train of full length.
            follow->Configure(shot, data.follow.count, data.follow.time);
            entity->AddComponent(follow);
        }

    if (!data.sharebuff.IsEmpty())
        if (auto* share = new (std::nothrow) KyBuffShareComponent())
        {
            share->SetBuffName(data.sharebuff.CStr());
            entity->AddComponent(share);
        }
    if (auto* emitter = new (std::nothrow) KySoundEmitterComponent())
        entity->AddComponent(emitter);
    if (!data.trailparticle.IsEmpty())
        if (auto* trail = new (std::nothrow) KyParticleEmitterComponent())
        {
            trail->SetEffectName(data.trailparticle.CStr());
            trail->SetParticleManager(GetParticleManager());
            entity->AddComponent(trail);
        }
    // Needs both the volume and a message, as either one alone would have no effect.
    if (hasTrigger && !data.triggerdata.message.IsEmpty())
        if (auto* response = new (std::nothrow) KyTriggerResponseComponent())
        {
            response->SetPropertyString(KyHash::Compute("EnterMessage"), data.triggerdata.message.CStr());
            response->SetPropertyString(KyHash::Compute("EnterParam"), data.triggerdata.param.CStr());
            entity->AddComponent(response);
        }
    if (auto* ephemeral = new (std::nothrow) KyEphemeralComponent())
        entity->AddComponent(ephemeral);

    Math::KyVector2 position = shot.position;
    // A relative position is an offset from the owner, added at the moment of creation. If the
    // owner no longer resolves, the offset is used as a world position.
    if ((shot.shotFlags & kShotRelativePosition) != 0)
        if (const KyEntity* owner = shot.owner.Get())
            position = Math::KyVector2(position.x + owner->GetPosition().x, position.y + owner->GetPosition().y);
    entity->SetPosition(position.x, position.y);
    entity->SetScale(shot.facingScale.x, shot.facingScale.y);
    int32_t depth = PUState::kDefaultDepth;
    if (KyEntity* owner = shot.owner.Get())
    {
        const KyComponentCollision* ownerCollision = owner->GetComponent<KyComponentCollision>();
        // The owner's depth may include its own offset, which is taken out before the projectile's
        // is added: an owner at 40 with an offset of 1 and a projectile offset of 3 give 42.
        depth = static_cast<int32_t>(owner->GetPosition().z) + data.zoffset -
                (ownerCollision != nullptr ? ownerCollision->GetZOffset() : 0);
    }
    // The entity was made here and is in no layer yet, so a failure has to destroy it along with
    // the components added so far.
    if (!KyLevelUtils::AddToGameLayer(entity, PUState::kProjectileLayer, depth))
    {
        entity->Destroy();
        return KyEntityHandle();
    }
    // Has to come after the setters above, because components such as the follower size their
    // state from the configured values when they are initialised.
    entity->InitializeComponents();
    // The clip stops at the label the shot picked; a pick past the list
    // leaves the clip as it is rather than reading past the names.
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip != nullptr && !data.assetframes.empty())
    {
        KyStringFixed<64> label;
        KyShotRandom::GetNameAt(label, data.assetframes, shot.assetFramePick);
        if (!label.IsEmpty())
            clip->GotoAndStopLabel(label.CStr(), false);
    }
    if (clip != nullptr)
        clip->GetChildByName(KyProjectileComponent::kBulletClip).GotoFrame(1, false);
    // Sent straight to the new entity once it is initialised, with the owner as the one to copy
    // from. Without a palette component there is nothing to receive the colours.
    if (palette != nullptr && (shot.shotFlags & kShotCopyPalettes) != 0)
    {
        KyEntityMessage copy(PUState::kMsgCopyPalettes);
        copy.SetArgument(shot.owner);
        entity->HandleMessage(copy);
    }
    if (collision != nullptr && shot.spin != 0.0f)
        collision->SetAngularVelocity(shot.spin);
    if ((shot.shotFlags & kShotPlaySound) != 0 && !data.sound.fire.IsEmpty() && shot.owner.IsValid())
    {
        KySoundPlayHandle sound;
        KySoundMessage::RequestPlaySound(sound, shot.owner, shot.owner, data.sound.fire.CStr(), true, false, false);
    }
    // A report id of 0 means nobody asked. Otherwise the reporter learns which entity belongs to
    // the id, the handle travelling as the argument and the id in the result slot.
    if (shot.reportId != 0 && shot.reporter.IsValid())
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage begin(PUState::kMsgReportProjectileBegin);
            begin.SetArgument(entity->GetHandle());
            begin.SetResult(int32_t(shot.reportId));
            manager->SendMsg(shot.reporter, begin);
        }
    return entity->GetHandle();
}

// Fills a shot for a thrown grenade, or returns false and leaves it untouched when the grenade is
// unknown. The stream is used in the order heading, critical, motion phases, damage; changing that
// order would change each value drawn from the same stream state.
bool BuildGrenadeThrow(uint32_t grenadeId, uint16_t attackCategory, const KyEntityHandle& reporter,
                       const KyEntityHandle& owner, KyRandomStream* stream, const Math::KyVector2& position,
                       float statusBonusPercent, bool relativePosition, tShotInfo& shot)
{
    const KyArmoryLibrary* armory = PUState::Library();
    // The library's own record: a copy would copy its lists at every throw.
    const KyGrenadeData* record = armory != nullptr ? armory->FindGrenadeByHash(grenadeId) : nullptr;
    if (record == nullptr)
        return false;
    const KyGrenadeData& grenade = *record;
    const KyProjectileData& data = grenade.projectile;
    // Clears whatever the caller had in the shot, so settings of its own must be made after this
    // function returns.
    shot = tShotInfo();
    const int32_t step = stream != nullptr ? stream->NextInt(9) : 0;
    // Nine headings fan out upwards, y pointing down: step 0 is -135 degrees, step 4 is -90,
    // straight up, and step 8 is -45, 11.25 degrees apart. Without a stream it is step 0.
    const float angle = (float(step) * 0.0625f - 0.75f) * 3.14159265f;
    shot.direction = Math::KyVector2(std::cos(angle), std::sin(angle));
    // The grenade starts a sixteenth of a unit behind the launch point, measured against its
    // heading.
    shot.position = Math::KyVector2(position.x + grenade.launchoffsetx - shot.direction.x * 0.0625f,
                                    position.y + grenade.launchoffsety - shot.direction.y * 0.0625f);
    shot.facingScale = GetShooterFacingScale(owner, shot.velocity, shot.direction);
    SetShotMotionFromGunData(-1.0f, shot.direction, data, shot);
    shot.reporter = reporter;
    shot.owner = owner;
    shot.weaponId = grenadeId;
    shot.attackCategory = attackCategory;
    shot.shotKind = 3;
    // Rolled before the flags and the damage, as both depend on it.
    const bool critical = RollCriticalHitWith(stream, data.critchance);
    PUState::MarkGrenadeShot(data, stream, critical, shot);
    // Added after MarkGrenadeShot, which overwrites the flags.
    if (relativePosition)
        shot.shotFlags |= kShotRelativePosition;
    shot.lifetime = GetShotLifetime(data, shot.direction, -1.0f);
    shot.damage = RollChargedRangeWith(data, stream, -1.0f, critical);
    shot.statusPowerPercent = statusBonusPercent;
    shot.radius = data.damageRadius;
    SetPierce(data, shot);
    shot.lifeSteal = data.lifesteal;
    shot.replenishLife = 0.0f;  // a thrown grenade never replenishes life
    shot.gravityScale = data.body.gravityscale;
    return true;
}

// Creates the projectile here first and sends the shot on only if that worked, so a shot refused
// by the cap is not replicated. The key is written into the caller's shot before sending; a shot
// that is not keyed carries 0.
KyEntityHandle CreateReplicatedProjectile(tShotInfo& shot, bool respectCap, bool keyed)
{
    const KyEntityHandle projectile = CreateProjectile(shot, respectCap);
    if (!projectile.IsValid())
        return projectile;
    shot.spawnKey = keyed ? KyGameEntityUtils::RegisterRemoteProjectile(projectile) : 0u;
    KyGameEntityUtils::SendReplicationEvent(shot);
    return projectile;
}

// Both values must be positive: a range without a turn rate, or the reverse, does not steer.
bool IsHoming(const KyProjectileData& data)
{
    return data.homing.maxrange > 0.0f && data.homing.turnrate > 0.0f;
}

// BuildGrenadeThrow does not hand out the record it used, so it is looked up again to learn
// whether the grenade homes and needs a key.
KyEntityHandle ThrowGrenade(uint32_t grenadeId, uint16_t attackCategory, const KyEntityHandle& reporter,
                            const KyEntityHandle& owner, KyRandomStream* stream, const Math::KyVector2& position,
                            float statusBonusPercent, bool relativePosition, bool respectCap)
{
    tShotInfo shot;
    if (!BuildGrenadeThrow(grenadeId, attackCategory, reporter, owner, stream, position, statusBonusPercent,
                           relativePosition, shot))
        return KyEntityHandle();
    const KyArmoryLibrary* library = PUState::Library();
    const KyGrenadeData* grenade = library != nullptr ? library->FindGrenadeByHash(grenadeId) : nullptr;
    return CreateReplicatedProjectile(shot, respectCap, grenade != nullptr && IsHoming(grenade->projectile));
}

// Differs from ThrowGrenade in that no heading is drawn and the shot keeps its default direction.
// It rolls the alternative damage as well, and takes life replenishment from the definition. The
// draws come from the thrower's stream in the order critical, motion phases, damage, alternative
// damage.
KyEntityHandle DropGrenadeAtLaunchPoint(uint32_t grenadeId, const KyEntityHandle& thrower, const KyEntityHandle& owner,
                                        const KyEntityHandle& reporter, bool respectCap)
{
    if (!KyHash::FromValue(grenadeId).IsValid())
        return KyEntityHandle();
    // Refuses only when the reporter exists and its authority is remote; a reporter that does not
    // resolve does not stop the drop.
    if (const KyEntity* source = reporter.Get(); source != nullptr &&
                                                 source->GetAuthorityState() == kEntityAuthorityRemote)
        return KyEntityHandle();
    KyEntity* from = thrower.Get();
    const KyArmoryLibrary* library = PUState::Library();
    const KyGrenadeData* grenade = library != nullptr ? library->FindGrenadeByHash(grenadeId) : nullptr;
    if (from == nullptr || grenade == nullptr)
        return KyEntityHandle();
    const KyProjectileData& data = grenade->projectile;
    KyRandomStream* stream = KyShotRandom::GetStream(thrower, KyShotRandom::GetStreamMessageId());
    tShotInfo shot;
    // The launch offset goes through the thrower's transform, whereas BuildGrenadeThrow adds it
    // unturned to the position it is given.
    const Math::KyVector3 at =
        from->LocalToWorld(Math::KyVector3(grenade->launchoffsetx, grenade->launchoffsety, 0.0f));
    shot.position = Math::KyVector2(at.x, at.y);
    shot.facingScale = GetShooterFacingScale(thrower, shot.velocity, shot.direction);
    SetShotMotionFromGunData(-1.0f, shot.direction, data, shot);
    // Without a valid owner the reporter takes the credit for the shot.
    shot.owner = owner.IsValid() ? owner : reporter;
    shot.reporter = reporter;
    shot.weaponId = grenadeId;
    shot.attackCategory = data.overrideAttackFlag != 0 ? data.overrideAttackFlag : uint16_t(64);
    shot.shotKind = 3;
    const bool critical = RollCriticalHitWith(stream, data.critchance);
    PUState::MarkGrenadeShot(data, stream, critical, shot);
    shot.lifetime = GetShotLifetime(data, shot.direction, -1.0f);
    shot.damage = RollChargedRangeWith(data, stream, -1.0f, critical);
    shot.altHitDamage = RollAltChargedRangeWith(data, stream, -1.0f, critical);
    shot.radius = data.damageRadius;
    SetPierce(data, shot);
    shot.lifeSteal = data.lifesteal;
    shot.replenishLife = data.replenishlife;
    shot.gravityScale = data.body.gravityscale;
    return CreateReplicatedProjectile(shot, respectCap, IsHoming(data));
}

// Shortens a line to the first target the ray reports and leaves the end alone if there is none,
// or if both masks are empty.
void ClipShotEndToCollision(uint16_t attackFlags, uint16_t hitMask, const Math::KyVector2& start, Math::KyVector2& end)
{
    if (attackFlags == 0 && hitMask == 0)
        return;
    KyQueryAttackRayCast ray;
    if (!ray.FindTargets(start, end, uint16_t(attackFlags | hitMask), KyEntityHandle()) || ray.GetTargets().empty())
        return;
    end = ray.GetTargets().front().m_point;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float squared = dx * dx + dy * dy;
    // The end is drawn back 1/64 of a unit from the surface: from (0, 0) with a hit at (2, 0) it
    // becomes 1.984375. A hit within 1/64 of the start is not drawn back, as the end would land
    // behind the start.
    if (squared > 1.0f / 4096.0f)
    {
        const float length = std::sqrt(squared);
        end = Math::KyVector2(end.x - dx / length / 64.0f, end.y - dy / length / 64.0f);
    }
}

// On false, neither output has been written. Otherwise the damage comes from the shooter's stream
// and the status list replaces what the caller had in its own.
bool RollMeleeHitValues(uint32_t meleeId, const KyEntityHandle& shooter, float& damage,
                        std::vector<KyApplyStatusEffect>& statusEffects)
{
    if (!KyHash::FromValue(meleeId).IsValid())
        return false;
    const KyArmoryLibrary* library = PUState::Library();
    KyMeleeData melee;
    if (library == nullptr || !library->GetMeleeData(meleeId, melee))
        return false;
    damage = KyShotRandom::RangeFloat(melee.damage.Min(), melee.damage.Max(), shooter,
                                      KyShotRandom::GetStreamMessageId());
    statusEffects = melee.applystatus;
    return true;
}

// The unnamed parameters have no influence on the result. A null or empty name gives no entity, so
// callers may pass an unset asset name.
KyEntity* CreateImpactGraphic(const char* name, const Math::KyVector2& position, const Math::KyVector2&, bool, bool,
                              int32_t depth)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const float at[2] = {position.x, position.y};
    return KyGameEntityUtils::CreateGenericEntityNonNetworked(at, depth, name, 1, true);
}
}  // namespace KyProjectileUtil
