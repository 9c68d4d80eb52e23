#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/online/KyProjectileShotInfo.h"

class KyEntity;
class KyParticleEffect;
class KyRandomStream;
struct KyApplyStatusEffect;
struct KyProjectileData;
struct KyProjectileReflectParams;
struct KyProjectileSpeedData;

// What a beam entity is made from: where it starts and points, the prepared
// definition (read during creation only), how it is drawn and what it sweeps.
struct KyBeamLaunchData
{
    Math::KyVector2 origin;
    Math::KyVector2 direction{1.0f, 0.0f};
    const KyProjectileData* definition = nullptr;
    float graphicWidth = 0.0f;
    float pressureScaleY = 0.0f;
    float armorDamageBonus = 0.0f;
    float fireInterval = 0.0f;
    bool retainImpactGraphic = false;
    bool retainImpactParticle = false;
    bool forceHorizontalImpactDir = false;
    bool keepShapeCategory = false;  // sweep with the attack shape's mask alone
    uint16_t attackCategory = 0;
    KyEntityHandle owner;
    int32_t shotKind = 1;
    uint32_t weaponId = 0;
    float charge = 0.0f;  // the pressure 0..1 at launch
    KyEntityHandle source;  // the beam that asks for a reflection of itself (none for a gun's beam)
};

// Projectiles made from a shot description: every shooter fills a tShotInfo
// and CreateProjectile builds the projectile entity from the weapon's
// projectile definition. The shot-randomness and collision-category helpers
// of the namespace live in KyProjectileShotUtils.h.
namespace KyProjectileUtil
{
// The layer a projectile's spawn-on-remove entity is made in, on every machine.
constexpr int32_t kSpawnOnRemoveLayer = 1;
// The projectile entity of the shot, or an empty handle (full cap, no layer
// manager or armory library, a weapon the library lacks, another shot kind).
KyEntityHandle CreateProjectile(const tShotInfo& shot, bool respectCap);
// CreateProjectile for a shot this machine fires for its own entities, which
// then goes to the other machines so that they build the same projectile
// (game message 71). With `keyed` (homing shots, which are later retargeted
// by network id) the shot carries a spawn key under which every copy takes
// the id the host chooses.
KyEntityHandle CreateReplicatedProjectile(tShotInfo& shot, bool respectCap, bool keyed);
// True when the definition homes (a range and a turn rate above 0).
bool IsHoming(const KyProjectileData& data);
// Throws the grenade at one of nine angles from -0.75 pi to -0.25 pi (up and
// to either side), every draw but the cosmetic list picks from the stream;
// the projectile's handle, or an empty one (unknown grenade, full cap).
// A created grenade goes to the other machines (game message 71).
KyEntityHandle ThrowGrenade(uint32_t grenadeId, uint16_t attackCategory, const KyEntityHandle& reporter,
                            const KyEntityHandle& owner, KyRandomStream* stream, const Math::KyVector2& position,
                            float statusBonusPercent, bool relativePosition, bool respectCap);
// The shot a throw makes, without creating it; false for an unknown grenade.
bool BuildGrenadeThrow(uint32_t grenadeId, uint16_t attackCategory, const KyEntityHandle& reporter,
                       const KyEntityHandle& owner, KyRandomStream* stream, const Math::KyVector2& position,
                       float statusBonusPercent, bool relativePosition, tShotInfo& shot);
// Drops the grenade at the thrower's launch point (its "launchoffsetx/y" in the
// thrower's frame), still, owned by the owner or else the reporter, with its
// draws from the thrower's stream; empty for an unknown grenade, a missing
// thrower or a reporter another machine has authority over.
KyEntityHandle DropGrenadeAtLaunchPoint(uint32_t grenadeId, const KyEntityHandle& thrower, const KyEntityHandle& owner,
                                        const KyEntityHandle& reporter, bool respectCap);
// Moves `end` to the first thing an attack ray from `start` meets under the
// flags and mask, 1/64 unit back towards `start`; nothing for 0 and 0.
void ClipShotEndToCollision(uint16_t attackFlags, uint16_t hitMask, const Math::KyVector2& start, Math::KyVector2& end);
// The damage (a draw between "damage" and damage + spread from the shooter's
// stream) and the status list of the melee weapon; false for an unknown one.
bool RollMeleeHitValues(uint32_t meleeId, const KyEntityHandle& shooter, float& damage,
                        std::vector<KyApplyStatusEffect>& statusEffects);

// The cap on live projectiles (negative: none, the default) and the count.
void SetProjectileCap(int32_t cap);
int32_t GetProjectileCap();
int32_t GetLiveProjectileCount();
// Keeps the memory of this many shots' entities and projectile components
// on the calling thread before the first is fired, so that the most shots
// in flight at once so far (up to this many) never take memory from the heap
// on the frame that fires one; false when memory runs out.
bool ReserveShots(size_t count);
// The shots reserved for the game thread as the world starts.
constexpr size_t kReservedShots = 128;

// "life" when positive, else the travel time over the charged minimum range,
// else kFallbackLifetime.
float GetShotLifetime(const KyProjectileData& data, const Math::KyVector2& vector, float charge);
// Seconds to travel `distance` under the speed profile; -1 when it never does.
float GetTravelTime(const Math::KyVector2& vector, const KyProjectileSpeedData& profile, float distance,
                    float charge);
void SetShotMotionFromGunData(float charge, const Math::KyVector2& direction, const KyProjectileData& data,
                              tShotInfo& shot);
// A draw between the charged minimum and maximum damage (0 when the maximum
// is not positive, without drawing), times the critical multiplier.
float RollChargedRangeWith(const KyProjectileData& data, KyRandomStream* stream, float charge, bool critical);
// The cosmetic list picks of a shot (asset, impacts, decals), from the
// non-deterministic generator.
void PickCosmetics(const KyProjectileData& data, tShotInfo& shot);
// The same over the "althit" damage ranges.
float RollAltChargedRangeWith(const KyProjectileData& data, KyRandomStream* stream, float charge, bool critical);
bool RollCriticalHitWith(KyRandomStream* stream, float chancePercent);
bool RollCriticalHit(const KyEntityHandle& shooter, float chancePercent);
// The pierce count and loss of a definition: loss 0.6 when it pierces nothing.
void SetPierce(const KyProjectileData& data, tShotInfo& shot);

// The absolute display scale of the shooter ((1, 1) without one), x negated
// when the velocity (or, when it is near zero, the direction) points left.
Math::KyVector2 GetShooterFacingScale(const KyEntityHandle& shooter, const Math::KyVector2& velocity,
                                      const Math::KyVector2& direction);
// 0 for an angle within 1e-6 of zero, else a draw 0-7 of the shooter's stream.
uint8_t RollRicochetAnglePick(const KyEntityHandle& shooter, float angle);
// The room a ride chain's list takes at first: chains are a link or two.
constexpr size_t kRideChainRoom = 4;
// The riders above and the mounts below the character; true when any.
bool CollectRideChain(const KyEntityHandle& character, std::vector<KyEntityHandle>& out);
// Whether the character has a rider or rides something: whether
// CollectRideChain would find any.
bool HasRideLinks(const KyEntityHandle& character);
// (category, impact search) of the attack shape when it searches, else of the physical shape.
void GetShapeImpactSearch(const KyProjectileData& data, uint16_t& category, uint16_t& impactSearch);

float GetDirectionAngle(const Math::KyVector2& vector);
// The start angle of a weave by its phase pick: 0, pi/4, pi/2, -pi/2, -pi/4
// for 0-4, else 0.
float MotionPhaseAngle(uint32_t pick);
float GetAngleDegreesPlus90(const Math::KyVector2& vector);

// Gun bonuses on a copy of a definition; each does nothing for percent 0.
void AddCriticalChance(float percent, KyProjectileData& data);
void ScaleDamage(float percent, KyProjectileData& data);
void ScaleRadius(float percent, KyProjectileData& data);
void ScaleSpeed(float percent, KyProjectileData& data);
void ScaleRange(float percent, KyProjectileData& data);
void ScaleStatusPower(float percent, KyProjectileData& data);
// The same on one status list (what ScaleStatusPower does to each of the
// definition's two lists).
void ScaleStatusList(float percent, std::vector<KyApplyStatusEffect>& statuses);

// The centre of the entity's body volume that its collision reports; false
// (out unchanged) without one.
bool GetBodyCentre(const KyEntityHandle& entity, Math::KyVector2& out);

// Shot effects. Each does nothing (null or empty handle) without its manager,
// a name or the entity it needs.
// A particle effect at a point; the tag is recorded as the effect's owner id.
KyParticleEffect* CreateParticleEffect(const char* name, const Math::KyVector2& point, int32_t depth, uint32_t tag);
// The muzzle flare on the shooter, at its child clip (default "muzzle"),
// following the named node, mirrored with the angle negated when it faces left.
KyParticleEffect* CreateMuzzleFlare(const KyEntityHandle& shooter, const char* name, const char* followNode,
                                    float angle, const char* childClip);
// A one-shot graphic of an exported clip, gone when it has played. Rotation
// mode 1: direction angle + 90 degrees; 2: the direction angle; else 0.
KyEntityHandle CreateImpactGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                                   int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                                   int32_t rotationMode, bool occluder);
// The same, kept until its entity is removed.
KyEntityHandle CreateEffectGraphic(const Math::KyVector2& position, const Math::KyVector2& direction, bool flip,
                                   int32_t depth, const char* asset, uint32_t startFrame, const char* label,
                                   int32_t rotationMode);
// "crithit" (and "sb_crit_hit") on a living target that shows critical hits;
// true when shown.
bool CheckDisplayCriticalHit(bool critical, const KyEntityHandle& target, const Math::KyVector2& point);
// "multiplier" on a living character for a multiplier above 0.
KyParticleEffect* DisplayScoreMultiplierIncreaseOnCharacter(const KyEntityHandle& character, int32_t multiplier);
// The beam entity of a beam gun ("beamweapon" with the definition).
KyEntityHandle CreateBeamProjectile(const KyBeamLaunchData& shot);
// Sensor circles beside the owner (player shields with flag bit 6): a
// deflector for `time` seconds with its sound, or a reflector.
KyEntityHandle CreateDeflectorVolume(const KyEntityHandle& owner, const Math::KyVector2& point,
                                     const Math::KyVector2& direction, uint32_t flags, float time, float radius,
                                     const char* sound);
KyEntityHandle CreateReflectorVolume(const KyEntityHandle& owner, const Math::KyVector2& point, uint32_t flags,
                                     const KyProjectileReflectParams& params);

// A one-shot graphic (an entity template such as "fx.poweruppickup") at a
// point, unreplicated; direction, flip and rotation are not used yet. Null
// when the template does not exist.
KyEntity* CreateImpactGraphic(const char* name, const Math::KyVector2& position, const Math::KyVector2& direction,
                              bool flipped, bool rotate, int32_t depth);
}  // namespace KyProjectileUtil
