#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tinyxml2.h>

#include "engine/core/KyLogManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/level/KyLevelChunkSerializer.h"
#include "tests/game/level/KyLevelEntityTreeSupport.h"

class KyPhysicsManager;

namespace KyLevelCreationTest
{
// A physics world as the game makes it (gravity 28 down), installed for the
// collision components; and its removal (KyLevelCreationTestSupport.cpp).
KyPhysicsManager* CreatePhysicsWorld();
void DestroyPhysicsWorld(KyPhysicsManager* physics);

// Design files of the test's own, a fresh entity manager with the level's
// network id range, the game's component types and a physics world for the
// bodies of the chunks' collision.
class Fixture : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        KyEntityMgr::GetInstance()->InitializeEntityTable(512);
        KyEntityMgr::GetInstance()->AddNetworkIdRange("LevelEntities", 1, 4990);
        KyGameComponentUtils::RegisterComponentTypes();
        m_physics = CreatePhysicsWorld();
        ASSERT_NE(m_physics, nullptr);
    }
    void TearDown() override
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        DestroyPhysicsWorld(m_physics);  // after the entities, whose bodies it holds
        m_physics = nullptr;
        KyDesignDataTest::TearDown();
    }
    bool HasStatus(const std::string& text) const { return m_log.Has(kLogStatus, text); }

    KyPhysicsManager* m_physics = nullptr;
};

// An entity override made from override XML text (the "entityoverride" element).
inline KyLevelEntityOverride MakeOverride(const char* id, const std::string& text)
{
    KyLevelEntityOverride entry;
    entry.id = id;
    entry.document = std::make_shared<tinyxml2::XMLDocument>();
    entry.document->Parse(text.c_str());
    entry.element = entry.document->RootElement();
    return entry;
}

// Compact XML text of an element.
inline std::string XmlText(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return "";
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}
}  // namespace KyLevelCreationTest
