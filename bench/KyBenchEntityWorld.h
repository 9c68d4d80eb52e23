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
    // A bosses' yard: a long terrain ground under y = 0 and, in rows of 50
    // above it, ledges (platforms) and blocks (terrain) 3 units apart, up to
    // `fixtures` bodies in all.
    void BuildLedgeRows(int fixtures)
    {
        Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape><primary>true</primary>"
              "<category>terrain</category><type>box</type><center><x>0</x><y>1</y></center>"
              "<halfextent><x>200</x><y>1</y></halfextent></shape></shapes></collision>",
              0.0f, 0.0f);
        for (int i = 1; i < fixtures; ++i)
        {
            const float x = float(i % 50) * 3.0f - 75.0f;
            const float y = -1.5f - float(i / 50) * 2.5f;
            const bool ledge = i % 3 != 0;
            Build(std::string("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                              "<primary>true</primary><category>") +
                      (ledge ? "platform" : "terrain") + "</category><type>box</type><center><x>0</x><y>0</y></center>"
                      "<halfextent><x>" + (ledge ? "1" : "0.4") + "</x><y>0.2</y></halfextent></shape></shapes>"
                      "</collision>",
                  x + 1.1f, y);
        }
    }

    KyPhysicsManager physics;
    std::vector<KyEntityHandle> entities;
};
