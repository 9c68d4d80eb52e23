/*
 * Checks that snapping an entity to the ground moves a falling one onto the terrain and clears its
 * downward speed, and leaves others where they were. The fixture builds one terrain box before
 * each test, and a helper supplies characters already in motion at a chosen position. Y grows
 * downward, so a positive vertical speed means falling.
 */
#include <gtest/gtest.h>

#include "game/actors/KyGameEntityUtils.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

using namespace KyPhysicsTest;

namespace
{
// Terrain whose top lies at y = 45 between x = -50 and x = 50.
class SnapToGroundTest : public ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><mask>playercollide</mask>"
              "<type>box</type><halfextent><x>50</x><y>5</y></halfextent></shape></shapes></collision>",
              Math::KyVector2(0.0f, 50.0f));
    }
    // Writes vy to the step velocity, linear velocity and vertical speed alike, so the entity
    // counts as falling or rising whichever one is read. The x values differ, 1 against 3, so a
    // mix-up of step and linear velocity would show.
    KyEntity* Falling(const Math::KyVector2& position, float vy, bool characterMotion)
    {
        KyEntity* entity = BuildCharacter(position);
        KyComponentCollision* c = CollisionOf(entity);
        c->m_characterMotion = characterMotion;
        c->CacheStepVelocity(Math::KyVector2(1.0f, vy));
        c->SetLinearVelocity(Math::KyVector2(3.0f, vy));
        c->SetVerticalSpeed(vy);
        return entity;
    }
};
}  // namespace

TEST_F(SnapToGroundTest, FallingEntitiesLandOnTheTerrainAndStopFalling)
{
    struct Case
    {
        bool raise;
        bool characterMotion;
        float y;
    };
    // With raise set the entity ends 2 units higher, at 43 instead of 45, in either motion mode.
    const Case cases[] = {{false, true, 45.0f}, {true, true, 43.0f}, {false, false, 45.0f}, {true, false, 43.0f}};
    for (const Case& k : cases)
    {
        KyEntity* entity = Falling(Math::KyVector2(10.0f, 0.0f), 4.0f, k.characterMotion);
        KyComponentCollision* c = CollisionOf(entity);
        KyGameEntityUtils::SnapEntityToGround(entity, k.raise);
        EXPECT_NEAR(entity->GetPosition().y, k.y, 0.02f) << k.raise << k.characterMotion;
        EXPECT_EQ(entity->GetPosition().x, 10.0f);
        if (k.characterMotion)
        {
            EXPECT_EQ(c->GetVerticalSpeed(), 0.0f);
        }
        else
        {
            EXPECT_EQ(c->GetLinearVelocity().y, 0.0f);
            // Only the vertical part is cleared; sideways motion survives the landing.
            EXPECT_NEAR(c->GetLinearVelocity().x, 3.0f, 1e-4f);
        }
    }
}

TEST_F(SnapToGroundTest, RisingEntitiesAndOnesWithoutGroundStayPut)
{
    // Terrain does lie below x = 10, so only the upward speed keeps this entity in place.
    KyEntity* rising = Falling(Math::KyVector2(10.0f, 0.0f), -4.0f, true);
    KyGameEntityUtils::SnapEntityToGround(rising, false);
    EXPECT_EQ(rising->GetPosition().y, 0.0f);
    EXPECT_EQ(CollisionOf(rising)->GetVerticalSpeed(), -4.0f);

    // x = 300 is far past the terrain's right edge at 50, so there is nothing to land on.
    KyEntity* beyond = Falling(Math::KyVector2(300.0f, 0.0f), 4.0f, true);
    KyGameEntityUtils::SnapEntityToGround(beyond, false);
    EXPECT_EQ(beyond->GetPosition().y, 0.0f);
    EXPECT_EQ(CollisionOf(beyond)->GetVerticalSpeed(), 4.0f);

    // A plain entity, given no collision setup here, must keep its position.
    auto* bare = new KyEntity();
    bare->SetPosition(10.0f, 0.0f);
    KyGameEntityUtils::SnapEntityToGround(bare, false);
    EXPECT_EQ(bare->GetPosition().y, 0.0f);
    // Passes if the call simply returns.
    KyGameEntityUtils::SnapEntityToGround(nullptr, false);
}
