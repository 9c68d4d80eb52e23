#pragma once

// Entities built from component XML in a game physics world, all destroyed
// with it: the physics world, entity table and component factory go when the
// world does. Include after the physics headers (as KyBenchGamePhysics.h).
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "bench/KyBenchGamePhysics.h"

struct KyBenchEntityWorld
{
    KyBenchEntityWorld() = default;
    KyBenchEntityWorld(const KyBenchEntityWorld&) = delete;
    KyBenchEntityWorld& operator=(const KyBenchEntityWorld&) = delete;
    ~KyBenchEntityWorld()
    {
        for (const KyEntityHandle& handle : entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyBenchGamePhysics::Stop(physics);
        KyEntityMgr::DestroyInstance();
        KyComponentFactory::Shutdown();
    }
    // An entity of the components' XML at (x, y), its components initialised.
    KyEntity* Build(const std::string& components, float x, float y)
    {
        const std::string text = "<entity>" + components + "</entity>";
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        auto* entity = new KyEntity();
        entities.push_back(entity->GetHandle());
        entity->SetPosition(x, y);
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->InitializeComponents();
        return entity;
    }

    KyPhysicsManager physics;
    std::vector<KyEntityHandle> entities;
};
