#pragma once

#include "engine/core/KyHash.h"
#include "engine/render/KyLayerManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyArmoryLibrary.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/platform/PlatformAllocationProbe.h"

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

// Stand-in components that answer the deflect question through a test's
// handler count their entities among its answerers, as the game's answerers
// do as they start, for the object's lifetime.
class DeflectAnswerers
{
public:
    void Enter(const KyEntity& entity)
    {
        m_entered.push_back(std::make_unique<KyDeflectAnswerer>());
        m_entered.back()->Enter(entity);
    }

private:
    std::vector<std::unique_ptr<KyDeflectAnswerer>> m_entered;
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

// What a shot finds in the running game around it: a physics world for its
// body and the game's component types (its palette), for the object's lifetime.
struct ShotWorld
{
    ShotWorld()
    {
        KyPhysicsInitParams params;
        params.m_worldScale = 1.0f;
        physics.Initialize(params);
        KyCollisionInterface::SetPhysicsManager(&physics);
        KyGameComponentUtils::RegisterComponentTypes();
    }
    ~ShotWorld()
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        KyCollisionInterface::ClearPhysicsManager();
    }
    ShotWorld(const ShotWorld&) = delete;
    ShotWorld& operator=(const ShotWorld&) = delete;

    // Fires the given number of volleys of shots (fire makes shot i of a
    // volley), each volley ending before the next as the game ends a frame
    // (the shots destroyed, released and unsubscribed, the world stepped):
    // the heap blocks each volley's firing asked for (sanitizer builds; see
    // PlatformAllocationProbe). A shot not made counts as one allocation, so
    // that it cannot pass for a cheap one.
    std::vector<size_t> VolleyAllocations(int volleys, int shots, const std::function<KyEntityHandle(int)>& fire)
    {
        std::vector<size_t> allocations;
        std::vector<KyEntityHandle> made;
        allocations.reserve(size_t(volleys));
        made.reserve(size_t(shots));
        for (int volley = 0; volley < volleys; ++volley)
        {
            {
                PlatformAllocationProbe probe;
                for (int i = 0; i < shots; ++i)
                    made.push_back(fire(i));
                allocations.push_back(probe.GetCount());
            }
            for (const KyEntityHandle& handle : made)
                if (KyEntity* entity = handle.Get())
                    entity->Destroy();
                else
                    ++allocations.back();
            made.clear();
            KyEntityMgr::GetInstance()->ReleasePendingEntities();
            KyEntityMgr::GetInstance()->PurgeSubscriptions();
            KyEntityMgr::GetInstance()->ProcessPostedMsgs();
            physics.Step(1.0f / 60.0f, 8, 3);
        }
        return allocations;
    }

    KyPhysicsManager physics;
};
}  // namespace KyCombatTest
