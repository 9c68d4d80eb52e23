// The destructible manager: which debris a break makes and how it collides.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <memory>

#include "engine/entity/KyEntity.h"
#include "game/data/KyDestructibleLibrary.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "game/level/KyDestructibleManagerComponent.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyLifetimeComponent.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// Wires the manager by hand to a library and layers the fixture owns; both are declared before the
// manager and so outlive it.
class DestructibleTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        m_layers.CreateLayers(4);
        m_manager.m_library = &m_library;
        m_manager.m_layers = &m_layers;
    }
    void TearDown() override
    {
        // Every piece is ephemeral: this is how a level clears them.
        KyEphemeralMessage::DestroyEphemeral();
        // Has to stay between the clear above and the base TearDown, so that the pieces given up
        // there are released before the fixture goes.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        ComponentCollisionFixture::TearDown();
    }
    void AddTemplate(const char* xml)
    {
        tinyxml2::XMLDocument document;
        // A failed ASSERT leaves only this helper, not the calling test, which would then run
        // without its template and get 0 pieces from the spawn.
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        KyDestructibleSerializer::ParseTemplate(0, document.RootElement(), KyDestructibleItem(), &m_library);
    }
    KyLayerManager m_layers;
    KyDestructibleLibrary m_library;
    KyDestructibleManagerComponent m_manager;
};

TEST_F(DestructibleTest, DebrisCollidesAsItsOwnCategoryWithTheGroundOnly)
{
    KyDestructibleItem item;
    EXPECT_EQ(KyDestructibleManagerComponent::CreateItemCollision(item), nullptr) << "no shape, no collision";
    item.collisionType = 1;
    item.radius = 0.25f;
    item.friction = -3.0f;
    // The function returns a raw pointer that the caller has to free, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<KyComponentCollision> collision(KyDestructibleManagerComponent::CreateItemCollision(item));
    ASSERT_NE(collision, nullptr);
    ASSERT_EQ(collision->GetShapeInfos().size(), 1u);
    const KyPhysicsShapeDefinition& shape = collision->GetShapeInfos()[0].m_shape;
    EXPECT_EQ(shape.m_categoryBits, 0x0400);
    // The mask holds the three lowest category bits. Debris's own bit 0x0400 is not among them, so
    // a piece's mask leaves other pieces out.
    EXPECT_EQ(shape.m_maskBits, 0x0007);
    EXPECT_EQ(shape.m_friction, -1.0f);
    EXPECT_TRUE(collision->GetBodyInfo().IsDynamic());
}

TEST_F(DestructibleTest, RequiredItemsComeFirstAndTheRestIsFilledFromTheOthers)
{
    AddTemplate("<template><id>crate</id><numtospawn>5</numtospawn>"
                "<item><asset>lid</asset><requirespawn>2</requirespawn><lifetime>1</lifetime></item>"
                "<item><asset>plank</asset><lifetime>1</lifetime></item></template>");
    // The two required lids count towards the five, which leaves three places to fill: 2 + 3 = 5.
    const int32_t made = m_manager.SpawnDestructible("crate", {1.0f, 2.0f}, {0.0f, 0.0f});
    EXPECT_EQ(made, 5);
    EXPECT_EQ(m_manager.SpawnDestructible("nothing", {0.0f, 0.0f}, {0.0f, 0.0f}), 0);
    // The library is set and knows "crate", so the missing layers alone bring the result down to
    // 0.
    KyDestructibleManagerComponent noLayers;
    noLayers.m_library = &m_library;
    EXPECT_EQ(noLayers.SpawnDestructible("crate", {0.0f, 0.0f}, {0.0f, 0.0f}), 0);
}

TEST_F(DestructibleTest, AHugeCountIsCapped)
{
    AddTemplate("<template><id>dust</id><numtospawn>100000</numtospawn>"
                "<item><asset>mote</asset><lifetime>1</lifetime></item></template>");
    EXPECT_EQ(m_manager.SpawnDestructible("dust", {0.0f, 0.0f}, {0.0f, 0.0f}),
              KyDestructibleManagerComponent::kMaxPiecesPerSpawn);
}
}  // namespace
