#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/data/KyWeaponRecords.h"

// An entity an alien can ride ("vehicle"), a player's or an enemy's. It
// follows who rides it: turns its collision categories, masks and attacks to
// the rider's side, shows the player palette while a player rides, plays the
// enter and driving sounds, passes shots on to its guns, flashes when hurt,
// throws a player off on a strong enough hit and answers the driving AI.
class KyVehicleComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "vehicle";

    enum RiderKind : int32_t
    {
        kRiderNone = 0,
        kRiderAi = 1,
        kRiderPlayer = 2,
    };

    explicit KyVehicleComponent(int32_t priority = 0);
    ~KyVehicleComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Turns the vehicle to the new rider's side (see the .cpp).
    void SetRider(int32_t newKind, int32_t oldKind, const KyEntityHandle& rider);

    int32_t GetRiderKind() const { return m_riderKind.load(); }
    const KySoundPlayHandle& GetDrivingSound() const { return m_drivingSound; }
    const KyPaletteHandle& GetOwnPalette() const { return m_ownPalette; }
    const KyPaletteHandle& GetPlayerPalette() const { return m_playerPalette; }
    const KyStringFixed<64>& GetPlayerGun() const { return m_playerGun; }
    const KyImpactTint& GetPlayerImpactTint() const { return m_playerImpactTint; }
    const KyImpactTint& GetEnemyImpactTint() const { return m_enemyImpactTint; }
    int32_t GetAiRideZAdjust() const { return m_aiRideZAdjust; }

private:
    int32_t OnRideStart(const KyEntityHandle& rider);
    int32_t OnRideEnd();
    int32_t OnHurt(const KyEntityMessage& message);
    int32_t OnDrivingState(bool driving);
    int32_t OnAiDrivingInfo(KyEntityMessage& message);
    int32_t OnSetFacing(const KyEntityMessage& message);
    void StopDrivingSound();

    KyStringFixed<64> m_playerGun;
    KyStringFixed<64> m_enemyGun;
    KyStringFixed<64> m_drivingSoundName;
    KyStringFixed<64> m_playerEnterSound;
    KyStringFixed<64> m_playerPaletteName;
    KyImpactTint m_playerImpactTint;
    KyImpactTint m_enemyImpactTint;
    bool m_allowDownShoot = true;
    float m_minShootDistance = 0.0f;
    float m_flipSideBaseChance = 0.0f;
    float m_flipSideIncChance = 0.0f;
    float m_enemyExitInvincible = 0.0f;
    float m_dismountTumbleForce = 0.0f;
    int32_t m_aiRideZAdjust = 0;

    std::atomic<int32_t> m_riderKind{kRiderNone};
    KySoundPlayHandle m_drivingSound;
    KyPaletteHandle m_ownPalette;
    KyPaletteHandle m_playerPalette;
};
