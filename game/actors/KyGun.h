#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyGunData.h"

class KyRandomStream;
struct KyArmoryRemoteShootState;
namespace KyProjectileUtil
{
struct tShotInfo;
}

// What the armory knows about the shooter when it asks a gun to fire; built
// before every firing.
struct KyGunFireContext
{
    KyEntityHandle shooter;
    Math::KyVector2 origin;
    Math::KyVector2 velocity;
    Math::KyVector2 movement;
    uint16_t attackFlags = 0;
    bool facingLeft = false;
    bool onGround = false;
    uint8_t beamFlags = 0;
    int32_t mode = 0;  // 0 level, 1 down, 2 up
    float aim = 0.0f;  // degrees, positive turns the shot downwards
    float speedScale = 0.0f;
};

namespace KyGunDefs
{
using tShotRequest = KyGunFireContext;

// One projectile's prepared values (all zero when made).
struct tShotSetup
{
    Math::KyVector2 muzzle;
    float speed[8] = {};
    float range[2] = {};
    float aim = 0.0f;
    float spread = 0.0f;
    float sideOffset = 0.0f;
    float fireInterval = 0.0f;
    uint8_t motionVariants = 0;
};

// A timed bonus that stacks with each trigger while it runs.
struct tStackingBonus
{
    float amount = 0.0f;
    float current = 0.0f;
    float timeLeft = 0.0f;
};

// What "deltaCritChancePerHitModUpdated" and "coinPickupDeltaAttackModUpdated"
// point to: the share of the bonus time left, and whose bonus it is.
struct tBonusUpdate
{
    float fraction = 0.0f;
    bool active = false;
    int32_t playerIndex = -1;
};

struct tBurst
{
    int32_t shotsLeft = 0;
    float timeToNext = 0.0f;
    int32_t mode = 0;
};

// Bits of the shot flag byte of KyGun::CreateShot.
constexpr uint8_t kApplyStatus = 0x01;
constexpr uint8_t kApplyDamage = 0x02;
constexpr uint8_t kApplyChargeDamage = 0x04;
constexpr uint8_t kApplyRange = 0x08;
constexpr uint8_t kApplySpeed = 0x10;
constexpr uint8_t kApplyCritical = 0x20;
constexpr uint8_t kDoubleShot = 0x40;
constexpr uint8_t kTripleShot = 0x80;
constexpr uint8_t kBasicFlags = 59;
constexpr uint8_t kChargedFlags = 61;
}  // namespace KyGunDefs

// One gun in a character's hands: the live state of a gun definition that the
// armory owns (ammunition and reload, cool-down, recoil, pressure, wave and
// cycle patterns, bursts, the beam of a beam gun, the stat modifiers put on it
// and two stacking bonuses), and the firing that turns one request into
// projectiles. A plain value; every random draw comes from the shooter's
// armory stream ("ArmoryGenerateRand").
class KyGun
{
public:
    static constexpr float kDefaultRequestMargin = 0.03125f;
    static constexpr uint32_t kPlayerMaxClip = 250;
    static constexpr float kPlayerMinInterval = 0.046875f;
    static constexpr float kPlayerMinPressureInterval = 0.015625f;

    // The stat modifiers the armory puts on the gun; percentages unless said.
    struct tModifiers
    {
        float statusChance = 0.0f;
        float damage = 0.0f;
        float chargeDamage = 0.0f;
        float range = 0.0f;
        float bulletVelocity = 0.0f;
        float criticalChance = 0.0f;  // points
        float shotsPerSecond = 0.0f;
        float accuracy = 0.0f;  // degrees
        float aim = 0.0f;       // degrees
        float capacity = 0.0f;
        float doubleChance = 0.0f;
        float tripleChance = 0.0f;
        float reloadSpeed = 0.0f;
        float deflectNegation = 0.0f;
        float lifeSteal = 0.0f;
        float replenishLife = 0.0f;
        float bonusRobotDamage = 0.0f;
        int32_t piercing = 0;
        int32_t deflector = 0;
    };

    // The armory raises a deflector for a gun's "deflectorshot".
    using DeflectorCallback = void (*)(void* context, const KyShotStyleData& modes,
                                       const KyGunDefs::tShotRequest& request);

    // The armory's answer whether a shot's "activatebuff" starts now.
    using ActivateBuffCallback = bool (*)(void* context, const KyStringFixed<64>& name, float duration);

    KyGun() = default;
    // A gun's record lists go back to the thread's spares with the gun, and a
    // new gun's record takes them (agents bring their guns and take them away).
    ~KyGun();
    KyGun(const KyGun&) = default;
    KyGun(KyGun&&) = default;
    KyGun& operator=(const KyGun&) = default;
    KyGun& operator=(KyGun&&) = default;

    void SetGunData(const KyGunData& data, bool respectsProjectileCap);
    // Room for the record lists of `wanted` where `shot` has none, from the
    // thread's spares that guns share; and the lists handed back to them
    // (for other records that are copied from the armory as agents arm).
    static void TakeRecordRoom(KyProjectileData& shot, const KyProjectileData& wanted);
    static void GiveRecordRoom(KyProjectileData& shot);
    // Keeps `lists` spare record lists of room for `records` each on this
    // thread: the guns of a wave of agents armed at once take their room
    // from them. A level's director makes them as the level starts.
    static void ReserveRecordRoom(size_t lists, size_t records);
    void Reset();
    const KyGunData& GetGunData() const { return m_data; }
    bool HasGun() const { return !m_data.id.IsEmpty(); }

    void SetOwner(const KyEntityHandle& owner, bool isPlayer)
    {
        m_owner = owner;
        m_ownerIsPlayer = isPlayer;
    }
    const KyEntityHandle& GetOwner() const { return m_owner; }
    bool IsPlayerGun() const { return m_ownerIsPlayer; }
    void SetReportsToHud(bool reports) { m_reportsToHud = reports; }
    void SetDeflectorCallback(DeflectorCallback callback, void* context)
    {
        m_deflectorCallback = callback;
        m_callbackContext = context;
    }
    void SetActivateBuffCallback(ActivateBuffCallback callback) { m_activateBuffCallback = callback; }
    void SetRequestMargin(float margin) { m_requestMargin = margin; }
    float GetRequestMargin() const { return m_requestMargin; }

    // Firing; the shot's aim angle in degrees, 0 when refused.
    float FireBasicShot(const KyGunDefs::tShotRequest& request);
    float FireChargedShot(const KyGunDefs::tShotRequest& request);

    void Tick(float dt);
    // Steps both bursts and the beam; answers whether the gun has a waveshot.
    bool TickBursts(float dt, bool cancel, bool forced, const KyGunDefs::tShotRequest& request);
    void TickBonuses(float dt);
    void CancelBursts();

    bool IsBasicBurstActive() const { return m_basicBurst.shotsLeft > 0; }
    bool IsChargedBurstActive() const { return m_chargedBurst.shotsLeft > 0; }
    bool IsBurstActive() const { return IsBasicBurstActive() || IsChargedBurstActive(); }
    bool IsIdle() const { return !IsBurstActive(); }
    int32_t GetBasicBurstMode() const { return m_basicBurst.mode; }
    int32_t GetChargedBurstMode() const { return m_chargedBurst.mode; }
    void SetBasicBurstMode(int32_t mode) { m_basicBurst.mode = mode; }
    void SetChargedBurstMode(int32_t mode) { m_chargedBurst.mode = mode; }

    bool IsPressureGun() const { return m_data.basicShot.IsPressureShot(); }
    bool IsBeamGun() const { return m_data.basicShot.IsBeamShot(); }
    bool UsesClip() const { return m_data.basicShot.reloadClip != 0; }
    bool IsReloading() const { return m_reloadLeft > 0.0f; }

    uint32_t GetClipCapacity() const;
    void OnClipCapacityChanged(uint32_t previous);
    void Reload();
    // Basic-shot ammunition: answers true when the shot is refused.
    bool ConsumeAmmo();
    void ConsumeChargedAmmo(bool lastOfBurst);
    void StartReload();

    float GetFireInterval() const;
    float GetLongestFireInterval() const;
    void StartCooldown() { m_cooldown = GetFireInterval(); }
    float GetCooldown() const { return m_cooldown; }
    void SetCooldown(float seconds) { m_cooldown = seconds; }

    void OnHitEnemy();
    void OnCoinPickup();
    void PlayReloadEmptySound() const;
    void UpdateHud() const { InformAmmo(); }

    // The stat modifiers; the armory adds each value it is given.
    tModifiers& Modifiers() { return m_mod; }
    const tModifiers& Modifiers() const { return m_mod; }
    KyGunDefs::tStackingBonus& CritPerHit() { return m_critPerHit; }
    KyGunDefs::tStackingBonus& CoinPickup() { return m_coinPickup; }

    // The gun's fields of the shoot state that goes to the other machines.
    void WriteNetState(KyArmoryRemoteShootState& state) const;
    void ApplyNetState(const KyArmoryRemoteShootState& state);

    // Whether the gun arm shows and its skew step (pressure and beam guns);
    // answers whether the arm may show now (held), true for other guns.
    bool GetGunArmInfo(bool& shown, uint32_t& skewStep) const;

    // The world position of a muzzle clip on the owner; 0.5 above its origin
    // when the owner has no such clip. False without an owner.
    bool GetMuzzlePositionAt(uint32_t index, Math::KyVector2& out) const;
    // The muzzle clip at the index of "muzzleclips"; "muzzle" past the list.
    const char* GetMuzzleClipName(uint32_t index) const;
    // The muzzle flare of the definition's "muzzleparticle" on the owner.
    void ShowMuzzleEffect(const KyProjectileData& data, const KyGunDefs::tShotSetup& setup) const;
    // The point `to`, pulled back to 1/64 unit before the first solid surface
    // the definition's shapes stop at on the way from `from`.
    static Math::KyVector2 PullBackFromWalls(const KyProjectileData& data, const Math::KyVector2& from,
                                             const Math::KyVector2& to);
    // Fires a beam gun: a new beam entity, or "BeamWeaponFire" to the running one.
    void FireBeam(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                  const KyGunDefs::tShotSetup& setup, uint8_t flags);

    // Hold flags the armory sets while the trigger is held.
    bool m_pressureHold = false;
    bool m_gunArmHold = false;
    bool m_shotHold = false;
    bool m_beamManualAim = false;

    // State, exposed for the armory's shoot state and for tests.
    float m_cooldown = 0.0f;
    float m_recoilUp = 0.0f;
    float m_recoilUpPeak = 0.0f;
    float m_recoilDown = 0.0f;
    float m_recoilDownPeak = 0.0f;
    float m_recoilDelay = 0.0f;
    uint32_t m_ammo = 0;
    float m_reloadLeft = 0.0f;
    float m_pressure = 0.0f;
    float m_pressureDelay = 0.0f;
    float m_wavePhase = 0.0f;
    bool m_waveDescending = false;
    int32_t m_cycleStep = 0;
    uint8_t m_muzzleIndex = 0;
    KyEntityHandle m_beam;

    // Pieces of a shot, public for the tests of the shot order.
    void DescribeShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                      const KyShotStyleData& modes, bool charged, KyGunDefs::tShotSetup& out) const;
    // The shot's aim in degrees: the request's aim with the modes' lob and
    // shoot angles, backward motion and the wave, then turned toward the best
    // target in the definition's aiming cone ("aim" up and down). `setup`
    // holds the muzzle, speed and range drawn so far.
    float ComputeAimAngle(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                          const KyShotStyleData& modes, bool charged, const KyGunDefs::tShotSetup& setup) const;
    KyEntityHandle CreateShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                              const KyGunDefs::tShotSetup& setup, uint8_t flags, bool charged) const;
    // Fills the shot description CreateShot hands to projectile creation.
    bool BuildShot(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                   const KyGunDefs::tShotSetup& setup, uint8_t flags, bool charged,
                   KyProjectileUtil::tShotInfo& shot) const;
    float GetDoubleShotChance() const;
    // The sideways offset of parallel shot `index` of `count`, `dist` apart.
    static float GetParallelOffset(uint32_t index, uint32_t count, float dist);
    float GetTripleShotChance() const;

private:
    // A chance in percent of an extra shot, drawn from the shooter's shot stream; never for a beam gun.
    bool RollsExtraShot(float chance, const KyGunDefs::tShotRequest& request) const;
    bool TryDoubleShot(float chance, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                       uint8_t flags);
    bool TryTripleShot(float chance, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                       uint8_t flags, bool doubleFired);
    bool FireParallelShots(bool charged, const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                           const KyGunDefs::tShotSetup& setup);
    void FireSpreadShots(bool charged, const KyGunDefs::tShotRequest& request, const KyProjectileData& data);
    void FireBasicProjectiles(const KyGunDefs::tShotRequest& request, const KyGunDefs::tShotSetup& setup);
    void FireChargedProjectiles(const KyGunDefs::tShotRequest& request, const KyProjectileData& data,
                                const KyGunDefs::tShotSetup& setup);
    void BuildChargedData(KyProjectileData& out) const;
    void ApplyCycleShotOffset(KyGunDefs::tShotSetup& setup);
    void RecoilKick();
    void StartBurst(KyGunDefs::tBurst& burst, const KyShotStyleData& modes, int32_t mode);
    void StepBurst(KyGunDefs::tBurst& burst, bool charged, float dt, bool cancel, bool forced,
                   const KyGunDefs::tShotRequest& request);
    void AdvanceMuzzle();
    // Before a burst shot: the down-shot state for a shot down in the air, and
    // the gun arm raised on the owner.
    void PrepareBurstShot(const KyGunDefs::tShotRequest& request, bool charged) const;
    // Raises the deflector of the shot modes when the gun has one switched on.
    void RaiseDeflector(const KyShotStyleData& modes, const KyGunDefs::tShotRequest& request) const;
    // True when the shot modes' buff was started instead of a shot.
    bool ActivateBuff(const KyShotStyleData& modes) const;
    // Moves a live beam to the muzzle, ending it when the trigger is let go.
    void UpdateBeam(bool cancel);
    void PlaySound(const KyStringFixed<64>& name) const;
    // The "chargeshot" rumble for the shooter's player, after a charged shot.
    void PlayChargeRumble(const KyGunDefs::tShotRequest& request) const;
    void SendBonusUpdate(uint32_t messageId, const KyGunDefs::tStackingBonus& bonus, uint32_t fullTime) const;
    void InformAmmo() const;
    void DisplayReload(bool reloading) const;
    void SpreadBounds(const KyGunDefs::tShotRequest& request, const KyProjectileData& data, bool charged,
                      float& up, float& down) const;
    // Aim assistance: the angle turned toward the best live target of the
    // attack's category inside the aiming cone; unchanged when none is found.
    float AssistAim(const KyGunDefs::tShotRequest& request, const KyProjectileData& data, bool charged,
                    const KyGunDefs::tShotSetup& setup, float angle, bool backward) const;
    const KyEntityHandle& Shooter(const KyGunDefs::tShotRequest& request) const;

    DeflectorCallback m_deflectorCallback = nullptr;
    ActivateBuffCallback m_activateBuffCallback = nullptr;
    void* m_callbackContext = nullptr;
    KyGunData m_data;
    KyEntityHandle m_owner;
    bool m_ownerIsPlayer = false;
    bool m_reportsToHud = false;
    bool m_respectsProjectileCap = true;
    float m_requestMargin = kDefaultRequestMargin;
    tModifiers m_mod;
    KyGunDefs::tBurst m_basicBurst;
    KyGunDefs::tBurst m_chargedBurst;
    KyGunDefs::tStackingBonus m_critPerHit;
    KyGunDefs::tStackingBonus m_coinPickup;
};
