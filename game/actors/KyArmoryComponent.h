#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "engine/media/KySoundTypes.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyGun.h"
#include "game/data/KyGrenadeData.h"
#include "game/online/KyReplicationRecords.h"

struct KyStatModifier;
class KyParticleEffect;
struct KyDeflectData;
struct KyDeflectResponseData;
namespace KyControlEnemyMessage
{
struct tShootData;
}
namespace KyArmoryMessage
{
struct tMeleeSweepAttackInfo;
struct tMeleeSweepAttackProxyInfo;
struct tMeleeDirectAttackInfo;
}

// The weapons of a character ("armory"): the current gun, further listed guns,
// a grenade and a melee definition, and the seeded random stream every shot of
// the character draws from. Shoot requests ("CharacterControlShoot") become a
// pending shot that fires at the next "PostTick"; only the machine with
// authority decides shots and sends them as shoot states (game message 72),
// which the other machines replay from the same stream position. It also
// throws grenades, runs the melee attacks (the melee state's area hit, sweeps
// along a path and direct hits), detonates the gun's projectiles on request,
// shows the charge of a charged shot and plays the held-shot sound.
class KyArmoryComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "armory";
    // Larger than the components' shared sizes: each agent's is kept for the next agent's.
    KY_RECYCLED_BLOCKS(KyArmoryComponent, 64)
    static constexpr float kResendInterval = 0.375f;
    static constexpr uint32_t kCurrentGunHash = 0xFFFFFFFFu;

    // Shoot-state events (game message 72).
    enum eShootEvent : uint8_t
    {
        kEventHoldStart = 1,
        kEventHoldRepeat = 2,
        kEventHoldEnd = 3,
        kEventShot = 4,
        kEventChargedShot = 5,
        kEventMeleeStart = 6,
        kEventDetonate = 7,
        kEventBasicBurstMode = 8,
        kEventChargedBurstMode = 9,
        kEventCancel = 10,
    };

    explicit KyArmoryComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // How the armory reads a yes/no question it asks an entity (its owner, the
    // owner's mount). The question goes out with its first value set to yes;
    // the answer is yes when the entity handled it and left that value yes.
    // So an answerer that says yes by handling the question alone (the
    // collision's "RequestIsOnGround", a vehicle's "Vehicle.RequestIsVehicle")
    // and one that writes its yes/no into the first value ("QueryControlDisabled")
    // are both read as meant; a question nobody handles is no.
    static bool AnswersYes(const KyEntityHandle& target, const char* question);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // An "armory" element with the settings that differ from their defaults;
    // "guns", "updatehud" and "deflectsound" are not written.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Enters the entity among those that answer the deflect question.
    void Initialize() override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;
    void SetEntity(const KyEntityHandle& handle) override;

    // Two values whose ratio the armory compares.
    struct tRatioPair
    {
        float first = 0.0f;
        float second = 0.0f;
    };
    // |second / first|; 0 when first is 0 (no ratio to speak of).
    static float GetAbsoluteRatio(const tRatioPair& pair);

    // The gun the armory carries ("gun"); character creation may replace it
    // before the weapons are created.
    const KyStringFixed<64>& GetGunName() const { return m_gunId; }
    void SetGunName(const KyStringFixed<64>& name) { m_gunId = name; }
    // The further guns ("guns"): the only ones a shot that names its gun fires.
    const std::vector<KyStringFixed<64>>& GetListedGunIds() const { return m_gunIds; }

    KyGun& GetCurrentGun() { return m_currentGun; }
    const std::vector<KyGun>& GetGuns() const { return m_guns; }
    KyRandomStream& GetRandomStream() { return m_randomStream; }
    uint32_t GetPendingShot() const { return m_pendingShot; }
    int32_t GetNoShootCount() const { return m_noShootCount.load(); }
    float GetResendTimer() const { return m_resendTimer; }
    uint16_t GetAttackFlag() const { return m_attackFlag; }
    const KyEntityHandle& GetDeflector() const { return m_deflector; }
    const KyStringFixed<64>& GetActiveBuff() const { return m_activeBuff; }
    bool AreWeaponsCreated() const { return m_weaponsCreated; }

    // The shooter information of the next firing.
    void BuildFireContext(KyGunFireContext& out) const;
    // Fires the pending shot when its gun is ready; true when one fired.
    bool FirePendingShot();
    // The shoot state of an event, as it goes to the other machines.
    void BuildShootState(uint8_t event, const KyGun* gun, KyArmoryRemoteShootState& out) const;
    // False (logged) for a state no peer should send: an unknown event or a
    // value that is not a finite number.
    static bool IsValidShootState(const KyArmoryRemoteShootState& state);

    // A grenade throw of the request (1 level, 2 down, 3 up) from the
    // current grenade; false without a grenade or an owner.
    bool BuildGrenadeThrow(uint32_t request, KyProjectileUtil::tShotInfo& shot);
    const std::vector<KyEntityHandle>& GetActiveGrenades() const { return m_activeGrenades; }
    // Counts a new live grenade; past "maxnumactive" the oldest are removed.
    void AddActiveGrenade(const KyEntityHandle& grenade);
    uint32_t GetGrenadeRequest() const { return m_grenadeRequest; }

    // Melee: 0 none, 1 the melee attack state runs, 2 its hit is due.
    uint32_t GetMeleeState() const { return m_meleeState; }
    bool IsMeleeBlockingShoot() const { return m_meleeBlocksShoot; }
    bool IsDetonateBlockingShoot() const { return m_detonateBlocksShoot; }
    const KyMeleeData& GetMeleeData() const { return m_meleeData; }
    // Starts the melee attack state when a live target is in reach.
    bool RequestMeleeAttack();
    // Asks the gun's detonating projectiles to go off; true when one did.
    bool RequestDetonate();
    // The melee state's hit: every target around the attack point.
    void InflictMeleeHit();
    void MeleeSweep(const KyArmoryMessage::tMeleeSweepAttackInfo& info,
                    const KyArmoryMessage::tMeleeSweepAttackProxyInfo* proxy);
    void DirectMeleeHit(const KyArmoryMessage::tMeleeDirectAttackInfo& info);
    size_t GetMeleeSweepHitCount() const { return m_meleeSweepHits.size(); }
    size_t GetMeleeSweepTimedHitCount() const { return m_meleeSweepTimedHits.size(); }

    // Charge visuals and held-shot sounds, for tests.
    float GetChargeTime() const { return m_chargeTime; }
    bool IsCharging() const { return m_charging; }
    const KyMovieClipHandle& GetBuildChargeClip() const { return m_buildChargeClip; }
    const KyMovieClipHandle& GetChargedClip() const { return m_chargedClip; }
    const KyParticleEffect* GetChargedParticle() const { return m_chargedParticle; }
    const KySoundPlayHandle& GetChargeSound() const { return m_chargeSound; }
    const KySoundPlayHandle& GetShootHeldSound() const { return m_shootHeldSound; }
    // Sends the current gun's "weapondisplay" to the owner's equipment display.
    void RefreshGunDisplay();

    // The modifier totals of the armory itself.
    float GetRangeTotal() const { return m_rangeTotal; }
    float GetDeflectChance(bool chargedShot) const;
    // "QueryDeflectProjectile": a roll of the deflect chance less the shot's
    // negation; 1 when deflected, 0 when not.
    int32_t QueryDeflectProjectile(const KyDeflectData& data, KyDeflectResponseData* response);

private:
    struct Handlers;
    friend struct Handlers;

    void CreateWeapons();
    // "Armory.InformWeaponDataChanged": the weapons read again from the library.
    void ReloadWeaponData();
    void ClearWeapons();
    void SetUpGun(KyGun& gun, const KyStringFixed<64>& id);
    void ResetShooting();
    int32_t HandleShoot(uint32_t flags);
    int32_t HandleEnemyShoot(const KyControlEnemyMessage::tShootData& shoot);
    void ThrowGrenade();
    void RemoveActiveGrenade(uint32_t index);
    int32_t HandlePostTick(float dt, bool paused);
    int32_t HandleStatModifier(const KyStatModifier& modifier, bool apply);
    void ChangeWeapon(const KyStringFixed<64>& id);
    bool RequestBasicShot(bool aimDown, bool aimUp, bool fromPress);
    uint32_t GetFireMode(bool aimDown, bool aimUp) const;
    bool RequestDownShoot(bool charged, bool firing, const KyGun& gun);
    void SendShootState(uint8_t event, const KyGun* gun);
    void ApplyAuthoritativeNetState(float dt);
    void ForceMove(const KyShotStyleData& modes, float angle, bool facingLeft);
    // The velocity the bottom of the owner's mount chain (the owner when it
    // rides nothing) moved with in the last physics step.
    Math::KyVector2 MountChainVelocity() const;
    // AnswersYes asked of the owner.
    bool OwnerAnswersTrue(const char* message) const;
    KyGun* FindGun(uint32_t idHash);
    // The current or listed gun of that id; null when none has it.
    const KyGun* FindGunById(const char* id) const;
    // The queries and property messages; false for another message.
    bool HandleQuery(KyEntityMessage& message, int32_t& result);
    int32_t HandleProperty(KyEntityMessage& message, bool set);
    // A gun's deflector shot: a deflector volume beside the owner, or a
    // refresh of the one it has.
    static void RaiseDeflector(void* armory, const KyShotStyleData& modes, const KyGunDefs::tShotRequest& request);
    // A gun's "activatebuff": the running buff ends and this one starts on
    // the owner ("Player.InvokeBuff") for its duration of ticks without a shot.
    static bool ActivateBuff(void* armory, const KyStringFixed<64>& name, float duration);
    void InvokeActiveBuff(bool on);
    void TickActiveBuff(float dt);
    // The melee and detonation messages; false for another message.
    bool HandleMeleeMessage(KyEntityMessage& message, int32_t& result);
    // The beam and hold messages of the AI; false for another message.
    bool HandleHoldMessage(KyEntityMessage& message, int32_t& result);
    // A melee start that clears the hold and tells the other machines.
    void BeginMeleeBlock();
    void SetHold(KyGun& gun, bool on);
    static void ClearHold(KyGun& gun);
    // Charge visuals, first step of "PostTick".
    void UpdateChargeVisuals(float dt);
    void ReleaseChargeVisuals();
    void PlayShootPressSound(bool charged, const KyGun& gun);
    // The held-shot loop of the gun that names one.
    void UpdateHeldSound();
    void TickMeleeSweepHits(float dt);
    // Deals one melee hit; the damage is already drawn.
    void ApplyMeleeDamage(const KyMeleeData& melee, const KyEntityHandle& attacker, const KyEntityHandle& target,
                          bool alternate, float damage, bool critical, const Math::KyVector2& direction,
                          const Math::KyVector2& point, float armorDamagePercent);

    // Configuration.
    KyStringFixed<64> m_buildChargeGraphic;
    KyStringFixed<64> m_chargedGraphic;
    KyStringFixed<64> m_chargedParticleName;
    KyStringFixed<64> m_chargedSoundName;
    KyStringFixed<64> m_gunId;
    KyStringFixed<64> m_grenadeId;
    KyStringFixed<64> m_meleeId;
    std::vector<KyStringFixed<64>> m_gunIds;
    KyStringFixed<64> m_deflectSound;
    // "deflectoroffset": "side", "sideheight", "above", "below".
    float m_deflectorOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    KyEntityHandle m_deflector;
    KyStringFixed<64> m_activeBuff;
    float m_activeBuffTime = 0.0f;
    float m_basicShotDeflectChance = 0.0f;
    uint16_t m_attackFlag = 0;
    float m_shootAngleUp = 45.0f;
    float m_shootAngleDown = 45.0f;
    bool m_updateHud = false;
    float m_requestShootMargin = -1.0f;
    bool m_gunRespectsMaxProjectiles = true;
    bool m_grenadeRespectsMaxProjectiles = true;

    // Weapons.
    KyGun m_currentGun;
    std::vector<KyGun> m_guns;
    KyGrenadeData m_grenadeData;
    KyMeleeData m_meleeData;
    uint32_t m_meleeState = 0;
    bool m_meleeBlocksShoot = false;
    bool m_detonateBlocksShoot = false;
    std::vector<KyEntityHandle> m_meleeSweepHits;
    struct tTimedHit
    {
        KyEntityHandle target;
        float timeLeft = 0.0f;
    };
    std::vector<tTimedHit> m_meleeSweepTimedHits;
    uint32_t m_grenadeRequest = 0;
    std::vector<KyEntityHandle> m_activeGrenades;
    KyRandomStream m_randomStream;
    bool m_weaponsCreated = false;
    bool m_isPlayer = false;
    bool m_subscribed = false;

    // The shoot request.
    uint32_t m_pendingShot = 0;
    uint32_t m_fireMode = 0;
    KyGun* m_pendingGun = nullptr;
    bool m_hasAimValue = false;
    float m_aimValue = 0.0f;
    bool m_shotFromPress = false;
    bool m_triggerHeld = false;
    bool m_charging = false;
    float m_chargeTime = 0.0f;
    float m_slowFactor = -1.0f;
    bool m_ownerIsVehicle = false;
    std::atomic<int32_t> m_noShootCount{0};

    // Charge visuals and sounds.
    KyMovieClipHandle m_buildChargeClip;
    KyMovieClipHandle m_chargedClip;
    KyParticleEffect* m_chargedParticle = nullptr;
    KySoundPlayHandle m_chargeSound;
    KySoundPlayHandle m_shootPressSound;
    KySoundPlayHandle m_shootHeldSound;
    const KyGun* m_shootHeldGun = nullptr;

    // Shoot states between machines.
    float m_resendTimer = 0.0f;
    uint32_t m_resendMode = 0;
    KyGun* m_resendGun = nullptr;
    KyArmoryRemoteShootState m_remoteShootState;
    bool m_remoteShootStatePending = false;
    KyGun* m_remoteHoldGun = nullptr;
    float m_remoteHoldAim = 0.0f;
    uint32_t m_remoteHoldMode = 0;

    // Modifier totals: kept in the armory, and pending until the guns exist.
    float m_statusChanceTotal = 0.0f;
    float m_rangeTotal = 0.0f;
    float m_criticalChanceTotal = 0.0f;
    float m_lifeStealTotal = 0.0f;
    float m_replenishLifeTotal = 0.0f;
    float m_grenadeDamageTotal = 0.0f;
    float m_grenadeAreaTotal = 0.0f;
    float m_deflectChanceTotal = 0.0f;
    float m_untrackedDeflectChance = 0.0f;
    KyGun::tModifiers m_pending;
    float m_pendingCritPerHit = 0.0f;
    float m_pendingCoinPickup = 0.0f;
    // Entered as it starts: the sweeps ask the deflect question of its entity.
    KyDeflectAnswerer m_deflectAnswerer;
};
