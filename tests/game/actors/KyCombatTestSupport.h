#pragma once

#include "engine/core/KyHash.h"
#include "engine/render/KyLayerManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyArmoryLibrary.h"

namespace KyCombatTest
{
// Design data with one gun ("pistol", the definition as given) and three
// screen layers, installed as the game's for the object's lifetime, so that
// KyProjectileUtil::CreateProjectile can build projectiles.
struct Weapons
{
    explicit Weapons(const KyGunData& gun)
    {
        design.GetArmoryLibrary()->AddGunData(gun);
        KyGameDesignData::SetInstance(&design);
        layers.CreateLayers(3);
        KyGameServices::Get().m_layerManager = &layers;
    }
    ~Weapons()
    {
        KyGameServices::Get().m_layerManager = nullptr;
        KyGameDesignData::SetInstance(nullptr);
    }
    Weapons(const Weapons&) = delete;
    Weapons& operator=(const Weapons&) = delete;

    // A melee weapon of the given damage with that many (default) statuses.
    void AddMelee(const char* id, float damage, size_t statuses)
    {
        KyMeleeData melee;
        melee.id = id;
        melee.damage.base = damage;
        melee.applystatus.resize(statuses);
        design.GetArmoryLibrary()->AddMeleeData(melee);
    }

    static KyGunData Pistol()
    {
        KyGunData gun;
        gun.id = "pistol";
        gun.basicProjectile.pierce = 2;
        gun.basicProjectile.life = 0.5f;
        return gun;
    }

    KyGameDesignData design;
    KyLayerManager layers;
};

// A basic shot of the named gun by the owner, set to explode for the damage
// when its shooter detonates it.
inline KyProjectileUtil::tShotInfo DetonatingShot(const char* gun, const KyEntityHandle& owner, float damage)
{
    KyProjectileUtil::tShotInfo shot;
    shot.weaponId = KyHash::Compute(gun);
    shot.shotKind = 1;
    shot.owner = owner;
    shot.detonateDamage = damage;
    return shot;
}
}  // namespace KyCombatTest
